/*
 * Guards the way into a group of registered controls whose data depends on up to six key edits.
 * Focus events arrive in DoEnter and DoExit, text changes in DoChange; CheckControlEdits decides
 * which key is still missing, Load searches or inserts the record once the keys are complete, and
 * Close takes it away again when a key changes. FLastControl and m_entered remember where the
 * focus was between these calls, and m_disableUpdate keeps DoChange from answering changes the
 * code makes itself. With NewControlMode set, per-key options steer the checks; without it,
 * simpler rules based on the neighbouring key apply. An area can hang behind another one through
 * m_before, whose keys must be valid before this one may be entered.
 */
#include "Komponenten/Z48Control.h"

#include "Komponenten/TavrinUtils.Dialogs.h"
#include "Komponenten/TavrinUtils.FormLookup.h"
#include "Komponenten/TavrinUtils.GrundForm.h"
#include "Komponenten/UFastSearch.h"
#include "outside/Fendril280/UUserRights.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/TavrinCommon.Text.h"
#include "platform/ui/Component.h"
#include "platform/ui/EventBoundary.h"
#include "platform/ui/Focus.h"
#include "rtl/ULogHelper.h"
#include "rtl/UQorRtl.Exception.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QVariant>

using namespace TavrinUtils;

namespace {

QString fullName(const QObject* o)
{
    return TZ48ClassControl::SecureFullName(o);
}

// Matches the project's edit classes by class name. Null gives false, so an unassigned key edit
// counts as not being a text edit.
bool isTextEdit(const QObject* c)
{
    return c && (qobject_cast<const QLineEdit*>(c) || c->inherits("TQorEdit") || c->inherits("TQorDBEdit"));
}

// Composite edits are no QLineEdit themselves but hold one as a child, so the search goes inside.
// The result is null for a control without one, and callers then fall back to a property or to
// Clear.
QLineEdit* lineEditOf(QWidget* c)
{
    if (auto* e = qobject_cast<QLineEdit*>(c))
        return e;
    return c ? c->findChild<QLineEdit*>() : nullptr;
}

// Rethrows the stored exception to look at its type. Anything not derived from Exception counts as
// a real error, not as a quiet abort.
bool isAbort(const std::exception_ptr& p)
{
    try {
        std::rethrow_exception(p);
    } catch (const Exception& e) {
        return EventBoundary::IsQuiet(e);
    } catch (...) {
        return false;
    }
}

// Options of key k (1..5): AllowEmpty, DoOnEnterIfEmpty, ClearIfPrevChanged, NotCloseAtChange, LoadAfterChange.
quint32 allowEmptyOf(int k) { return k == 1 ? 0 : (AllowEmptyControl1 << (k - 2)); }
// The flags of one option family lie on neighbouring bits, so the key number becomes a shift: key
// 3 gives DoOnEnterIfEmpty << 2. Valid for k from 1 to 5.
quint32 doOnEnterIfEmptyOf(int k) { return DoOnEnterIfEmpty << (k - 1); }
// Key 1 has no previous key and therefore no flag. The family starts at key 2, so k = 2 shifts by
// 0 and k = 5 by 3.
quint32 clearIfPrevChangedOf(int k) { return k == 1 ? 0 : (ClearIfPrevChanged1 << (k - 2)); }
quint32 notCloseAtChangeOf(int k) { return NotCloseAtChange << (k - 1); }
quint32 loadAfterChangeOf(int k) { return LoadAfterChange << (k - 1); }

} // namespace

// The cast from void* holds because qt_metacast returns a pointer already adjusted to the
// interface with this id; the string must stay identical to the id declared for ITavrinControl. A
// class that does not declare the interface yields null.
ITavrinControl* SupportsTavrinControl(QObject* control)
{
    return control ? static_cast<ITavrinControl*>(control->qt_metacast("{E82A48D8-A84B-4E95-9132-E1DC79860E65}"))
                   : nullptr;
}

// ---------------------------------------------------------------- TZ48ControlLink

TZ48ControlLink::~TZ48ControlLink()
{
    if (m_controller)
        m_controller->DeleteControl(m_control);
}

// Leaves the old controller before joining the new one. Setting the same controller again removes
// and re-adds the control, so it stays listed once although AddControl does not look for
// duplicates.
void TZ48ControlLink::Set(TZ48Control* value)
{
    if (m_controller)
        m_controller->DeleteControl(m_control);
    m_controller = value;
    if (value)
        value->AddControl(m_control);
}

// ---------------------------------------------------------------- TZ48Control

TZ48Control::TZ48Control(QObject* owner)
    : TZ48ClassControl(nullptr)
{
    Components::SetOwner(this, owner);
}

// The references to the edits go first, then the QorClass is released, then the registered
// controls. Errors are logged instead of passed on, because an exception leaving a destructor
// would end the program.
TZ48Control::~TZ48Control()
{
    for (auto& e : m_edits)
        e = nullptr;
    m_save = nullptr;
    try {
        SetQorClass(nullptr);
    } catch (const std::exception& e) {
        TDM1::LogEvent(fullName(this) + QStringLiteral(".Destroy"), e);
    }
    m_before = nullptr;
    // Takes the first entry each round instead of iterating, since the control's setter changes
    // the list meanwhile. The removeAll below makes sure the list shrinks even when a control has
    // no such property or its setter raised an error, so the loop ends.
    while (!m_registered.isEmpty()) {
        QObject* c = m_registered.first();
        try {
            // The control's setter unregisters it.
            if (c->metaObject()->indexOfProperty("Z48Control") >= 0)
                c->setProperty("Z48Control", QVariant::fromValue<TZ48Control*>(nullptr));
        } catch (const std::exception& e) {
            TDM1::LogEvent(fullName(this) + QStringLiteral(".Destroy"), e);
        }
        m_registered.removeAll(c);
        Components::RemoveFreeNotification(c, this);
    }
}

void TZ48Control::watch(QObject* component)
{
    if (component)
        Components::FreeNotification(component, this, [this](QObject* c) { freeNotify(c); });
}

// Called through watch when a watched component goes away. One component can play several roles,
// for example key edit and registered control, so the tests are independent and not an else chain.
void TZ48Control::freeNotify(QObject* component)
{
    for (auto& e : m_edits)
        if (e == component)
            e = nullptr;
    if (m_save == component)
        m_save = nullptr;
    if (m_qorClass == component)
        m_qorClass = nullptr;
    if (m_before == component)
        m_before = nullptr;
    m_registered.removeAll(component);
}

// The index here is 0 to 5, while keyIndex and the option helpers count from 1. Out of range gives
// null instead of an error, unlike the setter.
QWidget* TZ48Control::ControlEdit(int index) const
{
    return index >= 0 && index < 6 ? m_edits[index].data() : nullptr;
}

void TZ48Control::SetControlEdit(int index, QWidget* control)
{
    if (index < 0 || index >= 6)
        throw EQorException(QStringLiteral("%1: ControlEdit%2 gibt es nicht").arg(fullName(this)).arg(index));
    m_edits[index] = control;
    watch(control);
    // Reapplies the unchanged options: at design time applyOptions then drops the per-key flags
    // that no longer fit the edit now in this place. At run time this changes nothing.
    SetOptions(m_options);
}

void TZ48Control::SetSaveControl(QWidget* control)
{
    m_save = control;
    watch(control);
    SetOptions(m_options);
}

// Stops at the first gap: with edits 0, 1 and 3 assigned the list holds two entries.
QList<QWidget*> TZ48Control::EditControlsList() const
{
    QList<QWidget*> list;
    for (const auto& e : m_edits) {
        if (!e)
            break;
        list << e.data();
    }
    return list;
}

// Looks at the state of the owner as well as its own. While either of them is loading or reading
// this is false, so options being read in are stored as they come, before the edits they refer to
// need to exist.
bool TZ48Control::isDesigning() const
{
    const QObject* o = Components::Owner(this);
    const auto st = Components::State(this) | Components::State(o);
    return (st & Components::csDesigning) && !(st & (Components::csLoading | Components::csReading));
}

// The consistency rules run at design time only. Code that sets options at run time must pass a
// consistent set itself.
void TZ48Control::SetOptions(TZ48ControlOptions value)
{
    if (!isDesigning()) {
        m_options = value;
        return;
    }
    applyOptions(value, m_options);
}

// Brings a new option set into a consistent state; old is needed to see that NewControlMode has
// just been switched off. The order of the steps matters, as later ones react to what earlier ones
// left standing.
void TZ48Control::applyOptions(TZ48ControlOptions value, TZ48ControlOptions old)
{
    constexpr quint32 newModeOnly = AllowEmptyControl1 | AllowEmptyControl2 | AllowEmptyControl3 | AllowEmptyControl4
        | DoOnEnterIfEmpty | DoOnEnterIfEmpty1 | DoOnEnterIfEmpty2 | DoOnEnterIfEmpty3 | DoOnEnterIfEmpty4
        | ClearIfPrevChanged1 | ClearIfPrevChanged2 | ClearIfPrevChanged3 | ClearIfPrevChanged4;
    // Switching the mode off has to take its dependent flags along, otherwise the step on bits 8
    // to 20 below could switch the mode on again at once.
    if ((old & NewControlMode) && !(value & NewControlMode))
        value &= ~newModeOnly;
    for (int k = 1; k <= 5; ++k) {
        // An unassigned edit also fails this test, so flags of empty places are dropped too.
        if (isTextEdit(m_edits[k - 1]))
            continue;
        // allowEmptyOf(1) is 0, so for key 1 the general AllowEmptyControl is removed in its
        // place.
        value &= ~(doOnEnterIfEmptyOf(k) | clearIfPrevChangedOf(k) | loadAfterChangeOf(k)
                   | (k == 1 ? quint32(AllowEmptyControl) : allowEmptyOf(k)));
    }
    // The mask covers bits 8 to 20. Any of them still set turns NewControlMode on, so choosing
    // such an option is enough to choose the mode.
    constexpr quint32 members8to20 = 0x1FFF00;
    if (value & members8to20)
        value |= NewControlMode;
    // Inserting is the fallback of a search that found nothing, so it cannot stand without
    // AutoSearch.
    if (!(value & AutoSearch))
        value &= ~quint32(AutoInsert);
    if (value & NoAutoSave)
        value |= NoAutoSaveOnEnter;
    m_options = value;
}

// A QorClass belongs to one Z48Control at most. The check stands before any change, so a refused
// assignment leaves the old link intact.
void TZ48Control::SetQorClass(TQorClass* value)
{
    if (value == m_qorClass)
        return;
    if (value && value->Z48Control() && value->Z48Control() != this)
        throw EQorException(fullName(this) + QStringLiteral(": bei ") + fullName(value)
                            + QStringLiteral(" ist bereits ein Z48Control registriert (") + fullName(value->Z48Control())
                            + u')');
    // The old QorClass is released only while it still points here; otherwise the link of another
    // controller would be cut.
    if (m_qorClass && m_qorClass->Z48Control() == this)
        m_qorClass->SetZ48Control(nullptr);
    // Assigned before SetZ48Control is called, so a call back into this setter would end at the
    // equality test above.
    m_qorClass = value;
    if (value) {
        value->SetZ48Control(this);
        watch(value);
    }
}

void TZ48Control::SetBeforeControl(TZ48Control* value)
{
    m_before = value;
    watch(value);
}

// Takes over properties under their former names. The position in the list is the edit index, so
// "ControlEd" sets edit 0 and "ControlEd2" edit 2; a value that is no widget clears that edit.
bool TZ48Control::ReadOldProperty(const QString& name, const QVariant& value)
{
    static const QStringList old = {QStringLiteral("ControlEd"), QStringLiteral("ControlEd1"),
                                    QStringLiteral("ControlEd2"), QStringLiteral("ControlEd3")};
    const int i = int(old.indexOf(name));
    if (i >= 0) {
        SetControlEdit(i, qobject_cast<QWidget*>(value.value<QObject*>()));
        return true;
    }
    // AutoTabControl is accepted and its value dropped. Returning false tells the caller that the
    // name is unknown here.
    return name == QLatin1String("AutoTabControl");
}

void TZ48Control::AddControl(QObject* control)
{
    if (!control)
        return;
    m_registered.append(control);
    watch(control);
}

void TZ48Control::DeleteControl(QObject* control)
{
    m_registered.removeAll(control);
}

// Tests the control and up to three of its parents, so the inner line edit of a registered
// composite edit counts as registered. Controls nested deeper, null and objects that are no
// widgets give false.
bool TZ48Control::isRegistered(QObject* control) const
{
    auto* w = qobject_cast<QWidget*>(control);
    for (int level = 0; w && level < 4; ++level, w = w->parentWidget())
        if (m_registered.contains(w))
            return true;
    return false;
}

// Returns 1 to 6 for a key edit and 0 for anything else, so m_edits[2] gives 3. Comparisons such
// as "missing key before the focused key" rely on this order, and 0 must be told apart from a real
// position.
int TZ48Control::keyIndex(const QObject* control) const
{
    if (!control)
        return 0;
    const QObject* c = TavrinFixInnerControl(const_cast<QObject*>(control), false);
    for (int i = 0; i < 6; ++i)
        if (m_edits[i] && m_edits[i] == c)
            return i + 1;
    return 0;
}

bool TZ48Control::isControlEdit(QObject* control) const
{
    return keyIndex(control) > 0;
}

int TZ48Control::GetControlEditIndex(QObject* control) const
{
    return keyIndex(control);
}

QWidget* TZ48Control::activeControl() const
{
    return TavrinGetActiveControl(this, false);
}

bool TZ48Control::ControlEditFocused() const
{
    return isControlEdit(activeControl());
}

// Wider than ControlEditFocused: true for every registered control of the area, not just its key
// edits.
bool TZ48Control::Focused() const
{
    return isRegistered(activeControl());
}

// The focus often sits in a child, such as the line edit inside a composite edit, so an ancestor
// of the active control counts as focused too.
bool TZ48Control::hasFocus(const QWidget* control) const
{
    if (!control)
        return false;
    const QWidget* a = activeControl();
    return a == control || (a && control->isAncestorOf(a));
}

// Tries the line edit itself, then a "text" property, then an inner line edit. Null and controls
// without any text read as empty, so callers that must tell a missing edit from an empty one test
// the pointer first.
QString TZ48Control::ControlText(const QWidget* control)
{
    if (!control)
        return {};
    if (auto* e = qobject_cast<const QLineEdit*>(control))
        return e->text();
    const QVariant v = control->property("text");
    if (v.isValid())
        return v.toString();
    if (auto* e = control->findChild<QLineEdit*>())
        return e->text();
    return {};
}

void TZ48Control::selectAll(QWidget* control)
{
    if (!isTextEdit(control))
        return;
    if (QLineEdit* e = lineEditOf(control))
        e->selectAll();
}

void TZ48Control::showAndFocus(QWidget* control)
{
    if (!control)
        return;
    // isVisibleTo is also true while the window itself is not yet shown, provided nothing between
    // control and window is hidden. The focus is requested in either case.
    if (control->isVisibleTo(control->window()) || control->isVisible())
        MakeControlVisible(control);
    Focus::Set(control, Qt::OtherFocusReason);
}

// Cancels a pending record edit before the fields are emptied. The class tests run from special to
// general and the first match wins, so a TQorDBEdit is left alone even if it would match a later
// branch.
void TZ48Control::ClearEdits()
{
    if (m_qorClass)
        m_qorClass->Cancel();
    for (QObject* c : m_registered) {
        if (c->inherits("TQorDBEdit"))
            continue;
        // The date edit's own Clear empties its value, not only its text.
        if (c->inherits("TQorDateEdit"))
            QMetaObject::invokeMethod(c, "Clear");
        else if (auto* e = qobject_cast<QLineEdit*>(c))
            e->clear();
        else if (c->inherits("TQorEdit"))
            QMetaObject::invokeMethod(c, "Clear");
    }
}

// Remembers where the focus is before a save. The next MainCtrlFocus moves the focus only if it is
// still there, so a focus change made in between is respected.
void TZ48Control::CheckEditBeforeCommit()
{
    m_checkEdit = activeControl();
}

// Keeps the lowest key position that was generated, 0 meaning none. Calls for keys 3, 2 and 5
// leave 2. A control that is no key edit has index 0 and resets the mark.
void TZ48Control::MakeInsertWithoutQuestion(QWidget* forControlEdit, bool createImmediatly)
{
    const int index = keyIndex(forControlEdit);
    if (m_autogenerated == 0 || index < m_autogenerated)
        m_autogenerated = index;
    if (createImmediatly && m_autogenerated != 0)
        Load(forControlEdit, false);
}

// Sets a text without DoChange reacting, as m_disableUpdate is above zero meanwhile. With
// disableControlOnChange the line edit's own signals are held back too, so its other listeners
// hear nothing either.
void TZ48Control::SetControlEditWithoutChanges(QWidget* control, const QString& value, bool disableControlOnChange)
{
    ++m_disableUpdate;
    try {
        QLineEdit* e = lineEditOf(control);
        // Keeps the previous blocking state, so a block set by the caller is still in force
        // afterwards.
        const bool blocked = disableControlOnChange && e ? e->blockSignals(true) : false;
        // An equal text is not set again, which leaves cursor and selection as they are.
        if (ControlText(control) != value) {
            if (e)
                e->setText(value);
            else if (control)
                control->setProperty("text", value);
        }
        if (disableControlOnChange && e)
            e->blockSignals(blocked);
    } catch (...) {
        --m_disableUpdate;
        TQorExceptionHelper::InsertStackInfo(fullName(this) + QStringLiteral(".SetControlEditWithoutChanges(")
                                             + fullName(control) + u')');
    }
    --m_disableUpdate;
}

void TZ48Control::DoEnable()
{
    if (OnEnable)
        OnEnable(this);
}

void TZ48Control::DoDisable()
{
    if (OnDisable)
        OnDisable(this);
}

void TZ48Control::DoAfterScroll()
{
    if (OnAfterScroll)
        OnAfterScroll(this);
}

// Goes back to the main key edit when the cancel left no record and no key edit has the focus. In
// an area behind another one, a focus inside this area stays where it is.
void TZ48Control::DoAfterCancel()
{
    if (!(m_before && Focused())) {
        if (m_qorClass && m_qorClass->IsEmpty(false) && !ControlEditFocused())
            MainCtrlFocus();
    }
    if (OnAfterCancel)
        OnAfterCancel(this);
}

void TZ48Control::DoBeforeEnter(QObject* sender)
{
    if (OnBeforeEnter)
        OnBeforeEnter(this, sender, isControlEdit(sender));
}

void TZ48Control::ShowControlWindow(TZ48Control* control)
{
    if (!control)
        throw EQorException(QStringLiteral(
            "TTopLabelFrame.moBearbeitenSondfuncClick/TZ48Control.ShowControlWindow: QorClass.Z48Control nicht zugewiesen"));
    TAbstractControlWindow* w = control->FControlWindow;
    if (!w)
        return;
    const QPoint p = QCursor::pos();
    // Puts the window slightly up and to the left so that the mouse ends up over it: a cursor at
    // (500, 400) gives (480, 370). CorrectWindowPosition follows before the window is shown.
    w->move(p.x() - 20, p.y() - 30);
    TavrinCommonVcl::CorrectWindowPosition(w);
    QString table = control->m_qorClass ? GetSqlTableName(control->m_qorClass->DataSetOf()) : QString();
    w->SqlTable = table.isEmpty() ? QStringLiteral("ShowControlWindow=>SqlTable=NULL") : table;
    w->Show();
}

// ---------------------------------------------------------------- key-field logic

bool TZ48Control::isKeyRequired(int k) const
{
    if (!m_edits[k - 1])
        return false;
    // Keys 1 and 6 have no option of their own to stay empty, so they are required as soon as they
    // are assigned. allowEmptyOf is defined for keys 2 to 5 of this test.
    return k == 1 || k == 6 || !(m_options & allowEmptyOf(k));
}

// Returns the first required key that is empty, or null when the keys are complete or
// AllowEmptyControl waives the check. This is more than a query: OnEnter handlers may run to fill
// empty keys, and DoChange may follow. Callers that need a plain check pass true for both
// switches.
QWidget* TZ48Control::CheckControlEdits(QObject* lastControlEdit, bool disableOnEnterIfEmpty, bool disableOnChange)
{
    const int last = keyIndex(lastControlEdit);
    QWidget* changed = nullptr;
    if (!(m_options & AllowEmptyControl)) {
        for (int k = 1; k <= 5; ++k) {
            QWidget* key = m_edits[k - 1];
            if (!isKeyRequired(k))
                continue;
            // Handlers run only for keys up to the one passed in: with lastControlEdit at key 2,
            // keys 1 and 2 may be filled, key 3 may not. Null gives position 0 and so starts no
            // handler.
            if (ControlText(key).isEmpty() && (m_options & doOnEnterIfEmptyOf(k)) && !disableOnEnterIfEmpty
                && last >= k) {
                const QVariant ownOnEnter = key->property("OnEnterAssigned");
                if (OnEnter || ownOnEnter.toBool()) {
                    // The handler's own text changes must not start DoChange for each key; one
                    // DoChange at the end covers them.
                    ++m_disableUpdate;
                    try {
                        const QString before = ControlText(key);
                        if (OnEnter)
                            OnEnter(this, key, true);
                        if (ownOnEnter.toBool())
                            QMetaObject::invokeMethod(key, "FireOnEnter", Q_ARG(QObject*, this));
                        if (ControlText(key) != before)
                            changed = key;
                    } catch (...) {
                        --m_disableUpdate;
                        throw;
                    }
                    --m_disableUpdate;
                }
            }
            // Read again, because the handler may have filled the key. Returning here also skips
            // the DoChange below, so it runs only with complete keys.
            if (ControlText(key).isEmpty())
                return key;
        }
        // Key 6 has no option flags, so it is checked last and no handler is started for it.
        if (m_edits[5] && ControlText(m_edits[5]).isEmpty())
            return m_edits[5];
    }
    // Reports the last key a handler changed. When the check was called from within DoChange, the
    // raised m_disableUpdate makes this call return at once.
    if (changed && !disableOnChange)
        DoChange(changed);
    return nullptr;
}

// Does not return. The EAbort stops the running focus step after the focus has been sent
// elsewhere; the catch blocks of the callers let quiet exceptions pass instead of reporting them.
void TZ48Control::abortLogged(const char* step)
{
    TDM1::LogEvent(fullName(this) + QStringLiteral(": EAbort in ") + QLatin1String(step));
    throw EAbort(QString());
}

// The rule without NewControlMode: key 1 must be filled even when disabled, while keys 2 to 6
// count only when enabled.
bool TZ48Control::allKeysValidOld() const
{
    if (m_edits[0] && ControlText(m_edits[0]).isEmpty())
        return false;
    for (int k = 2; k <= 6; ++k) {
        QWidget* e = m_edits[k - 1];
        if (e && ControlText(e).isEmpty() && e->isEnabled())
            return false;
    }
    return true;
}

// Works in four steps: the area before this one must be valid, a record still shown is saved or
// closed when the focus comes back to the keys, the focus is sent to a missing key, and then
// OnEnter runs. Each step may move the focus, so the active control is read anew where it matters.
void TZ48Control::DoEnter(QObject* sender)
{
    QWidget* lastControl = nullptr;
    QWidget* lastGlobal = nullptr;
    try {
        DoBeforeEnter(sender);
        TZ48GrundForm::FocusError_Init(this, sender, lastControl, lastGlobal);
        if (!m_entered) {
            TTavrinLog::LogMessage(pllDebugVerbose, QStringLiteral("EnterControl:") + SecureName(this));
            if (TZ48Control* master = m_before) {
                // DoExit clears FLastControl as its last act, so a value here means that the
                // master's exit has not been completed. It is caught up before its keys are
                // judged.
                if (master->FLastControl)
                    master->DoExit(nullptr);
                bool invalid = false;
                if (!master->HasOption(NewControlMode)) {
                    TTavrinLog::LogMessage(pllDebugVerbose, QStringLiteral("EnterControl:FoundBeforeControl") + SecureName(this)
                                                                + u':' + SecureName(master));
                    TQorClass* mq = master->m_qorClass;
                    // Without NewControlMode the master is invalid when its first key is empty, or
                    // when its record is newly created or its QorClass is not enabled.
                    invalid = (master->m_edits[0] && ControlText(master->m_edits[0]).isEmpty())
                        || (mq && (mq->FGetNeuAngelegt() || !mq->Enabled()));
                    if (invalid)
                        TTavrinLog::LogMessage(pllDebugVerbose,
                                               QStringLiteral("EnterControl:BeforeControlFound-NotValid-FocusToBeforeControl:")
                                                   + SecureName(m_qorClass));
                } else {
                    invalid = master->CheckControlEdits(sender, false, false) != nullptr;
                }
                if (invalid) {
                    // A record just begun here depends on a master that is not valid, so it is
                    // cancelled before the focus goes back.
                    if (m_qorClass && m_qorClass->FGetNeuAngelegt())
                        m_qorClass->Cancel();
                    master->MainCtrlFocus();
                    abortLogged("DoEnter");
                }
                // The focus came straight from the master's key edits and its record is not loaded
                // yet, so it is loaded before this area goes on.
                if (!FLastControl && master->isControlEdit(master->FLastControl) && master->m_qorClass
                    && master->m_qorClass->IsEmpty(true))
                    master->Load(this, false);
            }
        }
        QWidget* real = activeControl();
        // True only when the focus moves onto a key edit from elsewhere; going from one key to the
        // next neither saves nor closes.
        if (!isControlEdit(FLastControl) && isControlEdit(real)) {
            if (m_qorClass && !m_qorClass->IsEmpty(true) && !(m_options & (NoAutoSaveOnEnter | NoAutoSave))) {
                if (m_qorClass->FInEdit())
                    m_qorClass->DoAskBeforePost(this);
                m_qorClass->Post(true);
            }
            // Saving can ask questions or run handlers that move the focus. This enter is then
            // outdated and ends here.
            if (activeControl() != real)
                return;
            // Close calls OnEnterCtrlEdit itself when a record was shown, hence the else: the
            // event must not fire twice.
            if ((m_options & CloseOnEnter) && m_qorClass && !m_qorClass->IsEmpty(true))
                Close(false);
            else if (OnEnterCtrlEdit)
                OnEnterCtrlEdit(this);
        }
        if (m_options & NewControlMode) {
            QWidget* missing = CheckControlEdits(sender, false, false);
            // With key 2 empty and the focus on key 3 the focus goes back to key 2, as 2 < 3. With
            // the focus on key 2 itself it stays, since that is where the user fills it.
            if (missing && (keyIndex(missing) < keyIndex(real) || !isControlEdit(real))) {
                showAndFocus(missing);
                abortLogged("DoEnter");
            } else if (!m_entered && !isControlEdit(real) && m_edits[0] && !hasFocus(m_edits[0])
                       && (!m_qorClass || m_qorClass->IsEmpty(true))) {
                showAndFocus(m_edits[0]);
            }
        } else {
            if (!m_entered && !isControlEdit(real) && m_edits[0] && ControlText(m_edits[0]).isEmpty()
                && !hasFocus(m_edits[0]))
                showAndFocus(m_edits[0]);
            // Without NewControlMode just the direct predecessor is checked: on key 4 an empty key
            // 3 pulls the focus back.
            for (int k = 2; k <= 6; ++k) {
                if (m_edits[k - 1] && hasFocus(m_edits[k - 1]) && m_edits[k - 2]
                    && ControlText(m_edits[k - 2]).isEmpty()) {
                    showAndFocus(m_edits[k - 2]);
                    abortLogged("DoEnter");
                }
            }
        }
        // Taken after the steps above, so it names the control that really ended up with the
        // focus.
        FLastControl = activeControl();
        // Without NewControlMode OnEnter runs once per stay in the area; with it, on every enter.
        if (m_entered && !(m_options & NewControlMode))
            return;
        if (OnEnter)
            OnEnter(this, sender, isControlEdit(sender));
        if ((m_options & SelectAllOnEnter) && isControlEdit(sender)) {
            if (QLineEdit* e = lineEditOf(qobject_cast<QWidget*>(sender)); e && isTextEdit(sender)) {
                e->setCursorPosition(0);
                e->selectAll();
            }
        }
        m_entered = true;
    } catch (...) {
        // Quiet aborts go on to the caller unchanged. Other errors are handed over together with
        // the controls that FocusError_Init recorded at the start.
        if (isAbort(std::current_exception()))
            throw;
        TZ48GrundForm::FocusError_Exec(QStringLiteral("TZ48Control"), QStringLiteral(".DoEnter"), this, sender,
                                       lastControl, lastGlobal, false);
    }
}

// When this runs, the focus is already on its new place, and the result depends on where that is:
// still on a key, elsewhere in the area, or outside. Leaving the keys loads the record; leaving
// the area fires OnExit and saves.
void TZ48Control::DoExit(QObject* sender)
{
    QWidget* lastControl = nullptr;
    QWidget* lastGlobal = nullptr;
    try {
        TZ48GrundForm::FocusError_Init(this, sender, lastControl, lastGlobal);
        QWidget* active = activeControl();
        // Focus into the look-up popup or onto a page tab is no exit from the area.
        QWidget* global = QApplication::focusWidget();
        for (QWidget* w : {active, global})
            if (w && (qobject_cast<TFormFastSearch*>(w->window()) || qobject_cast<QTabWidget*>(w)
                      || qobject_cast<QTabBar*>(w)))
                return;
        if (CurrentRights().GetIsAdmin())
            TDM1::LogEvent(QStringLiteral("ExitControl: ") + fullName(this) + QStringLiteral(" -> ")
                           + fullName(active ? active->parentWidget() : nullptr));
        if (m_options & NewControlMode) {
            if (isRegistered(active)) {
                // With the focus still on a key edit, empty keys are not filled by handlers, as
                // the user is typing there.
                QWidget* missing = CheckControlEdits(active, isControlEdit(active), false);
                if (missing && (keyIndex(missing) < keyIndex(active) || !isControlEdit(active))) {
                    showAndFocus(missing);
                    abortLogged("DoExit");
                }
            }
        } else {
            QWidget* last = FLastControl;
            // The user left the area from an empty first key or from a pick edit, so there is
            // nothing to load. Clearing m_entered makes the next enter count as a new one.
            if (last && last == m_edits[0] && !isRegistered(active)
                && ((isTextEdit(last) && ControlText(last).isEmpty()) || last->inherits("TQorPickEdit"))) {
                m_entered = false;
                return;
            }
            const bool valid = allKeysValidOld();
            // Sending the focus to key 1 is the last resort, used when a key is empty and the
            // focus is neither on a key here nor on one of the area before.
            if (valid || isControlEdit(active) || (m_before && m_before->isControlEdit(active))) {
                for (int k = 2; k <= 6; ++k) {
                    if (m_edits[k - 1] && hasFocus(m_edits[k - 1]) && m_edits[k - 2]
                        && ControlText(m_edits[k - 2]).isEmpty()) {
                        showAndFocus(m_edits[k - 2]);
                        abortLogged("DoExit");
                    }
                }
            } else if (m_edits[0]) {
                showAndFocus(m_edits[0]);
            }
        }
        // Leaving the key edits means the keys are final, so the record is loaded. Going back to
        // the area before this one does not load.
        if ((!FLastControl || isControlEdit(FLastControl)) && !isControlEdit(active)
            && !(m_before && m_before->isRegistered(active)))
            Load(this, false);
        if (isRegistered(active))
            return;
        QWidget* form = TavrinGetForm(this, true, false);
        // Another window of the application has become active, a dialog for instance. The area is
        // not left then, so FLastControl and m_entered keep their values.
        if (form && QApplication::activeWindow() && form->window() != QApplication::activeWindow())
            return;
        if (OnExit && (m_entered || (m_options & NewControlMode)))
            OnExit(this, sender, isControlEdit(sender));
        m_entered = false;
        if (m_qorClass && m_qorClass->DataSetOf()->Active() && m_qorClass->DataSetOf()->Modified()
            && !(m_options & NoAutoSave)) {
            try {
                m_qorClass->DoAskBeforePost(this);
                m_qorClass->Post(true);
            } catch (...) {
                // A failed save keeps the user at the record: the focus returns to the last
                // control before the error goes on. FLastControl is therefore cleared only after
                // the save succeeded.
                if (FLastControl && Focus::CanFocus(FLastControl))
                    FLastControl->setFocus(Qt::OtherFocusReason);
                throw;
            }
        }
        FLastControl = nullptr;
    } catch (...) {
        if (isAbort(std::current_exception()))
            throw;
        TZ48GrundForm::FocusError_Exec(QStringLiteral("TZ48Control"), QStringLiteral(".DoExit"), this, sender,
                                       lastControl, lastGlobal, false);
    }
}

// An empty control is left untouched so that it sends no change. Controls without a line edit are
// cleared through their invokable Clear.
void TZ48Control::clearKey(QWidget* control)
{
    if (!control || ControlText(control).isEmpty())
        return;
    if (QLineEdit* e = lineEditOf(control))
        e->clear();
    else
        QMetaObject::invokeMethod(control, "Clear");
}

// A changed key makes the shown record outdated. It is closed first, then OnChange runs, then
// dependent keys are emptied, and finally the new record may be loaded. m_disableUpdate stays
// raised throughout, so emptying a key does not start this method again.
void TZ48Control::DoChange(QObject* sender)
{
    if (m_disableUpdate)
        return;
    ++m_disableUpdate;
    try {
        const int index = keyIndex(sender);
        if (index > 0) {
            if (m_options & NewControlMode) {
                // NotCloseAtChange keeps the record open for keys 1 to 5, but not once the key has
                // become empty. Key 6 has no such flag and is tested first, so it closes in any
                // case.
                if (index == 6 || !(m_options & notCloseAtChangeOf(index))
                    || ControlText(m_edits[index - 1]).isEmpty())
                    Close(false);
            } else if (index == 1 && sender->inherits("TQorEdit") && hasFocus(m_edits[0]) && m_qorClass
                       && !m_qorClass->IsEmpty(true)) {
                Close(false);
            }
            // The permission to insert without asking belongs to the generated key: with the mark
            // at 2, a change in key 1 or 2 ends it, a change in key 3 does not.
            if (m_autogenerated >= index)
                ResetInsertWithoutQuestion();
        }
        if (OnChange)
            OnChange(this, sender, isControlEdit(sender));
        if (m_options & NewControlMode) {
            // Empties later keys only: a change in key 2 can clear keys 3 to 5. A key with
            // DoOnEnterIfEmpty must be empty for its handler to fill it anew on the next enter.
            for (int k = 2; k <= 5; ++k)
                if (index >= 1 && index < k && (m_options & (doOnEnterIfEmptyOf(k) | clearIfPrevChangedOf(k))))
                    clearKey(m_edits[k - 1]);
        }
        // Both switches are true, so this is a plain check without handlers. The focus condition
        // keeps a text set by code in an unfocused key from starting a load.
        if (index >= 1 && index <= 5 && (m_options & loadAfterChangeOf(index))
            && CheckControlEdits(sender, true, true) == nullptr && hasFocus(qobject_cast<QWidget*>(sender)))
            Load(sender, false);
    } catch (...) {
        --m_disableUpdate;
        TQorExceptionHelper::InsertStackInfo(fullName(this) + QStringLiteral(".DoChange"));
    }
    --m_disableUpdate;
}

// Loads the record for the present keys. An incomplete set closes the data instead, so no record
// stays on view that does not belong to the keys.
void TZ48Control::Load(QObject* sender, bool setControlFocus)
{
    QWidget* lastControl = nullptr;
    QWidget* lastGlobal = nullptr;
    try {
        TZ48GrundForm::FocusError_Init(this, sender, lastControl, lastGlobal);
        QWidget* missing = CheckControlEdits(nullptr, true, false);
        if (missing) {
            Close(false);
            if (setControlFocus && !hasFocus(missing)) {
                showAndFocus(missing);
                selectAll(missing);
            }
            return;
        }
        if (m_options & AutoSearch) {
            if (!m_qorClass)
                throw EQorException(QStringLiteral("TZ48Control.AutoSearch: QorClass fehlt"));
            // A newly created record is not searched for; the search would look up keys that are
            // not stored yet.
            if (!m_qorClass->FGetNeuAngelegt()) {
                if (!m_edits[0])
                    throw EQorException(QStringLiteral("TZ48Control.AutoSearch: ControlEdit fehlt"));
                QVariantList values;
                // Unassigned edits are skipped, so edits 0 and 2 give two values in that order.
                for (int i = 0; i < 3; ++i)
                    if (m_edits[i])
                        values << ControlText(m_edits[i]);
                if (m_edits[3] || m_edits[4] || m_edits[5])
                    throw EQorException(QStringLiteral("TZ48Control.AutoSearch: maximal 3 ControlEdits"));
                if (m_options & AutoInsert) {
                    auto* q2 = qobject_cast<TQorClass2*>(m_qorClass.data());
                    bool ok = q2 != nullptr;
                    for (int i = 0; ok && i < 3; ++i) {
                        if (!m_edits[i])
                            continue;
                        // With AutoInsert each assigned key needs a field parameter in the query,
                        // unless its option allows it to stay empty. Key 1 has no such exception.
                        const bool allowEmpty = (i == 1 && (m_options & AllowEmptyControl1))
                            || (i == 2 && (m_options & AllowEmptyControl2));
                        if (q2->GetFieldIsParam(i).isEmpty() && !allowEmpty)
                            ok = false;
                    }
                    if (!ok)
                        throw EQorException(QStringLiteral("TZ48Control.AutoSearch: Query.FieldIsParamX fehlt"));
                }
                if (!m_qorClass->Search(values, TQorSearchOptions(so_disable_onempty_in) | so_refresh_if_empty)) {
                    if (!(m_options & AutoInsert)) {
                        MainCtrlFocus();
                        return;
                    }
                    // A key marked by MakeInsertWithoutQuestion skips the question. A refusal
                    // sends the focus back to the main key.
                    if (!IsInsertWithoutQuestion()
                        && !RaiseQuestion(TavrinCommon::makeText(10207, QStringLiteral("Keine Daten gefunden. Neu anlegen?")),
                                          true)) {
                        MainCtrlFocus();
                        return;
                    }
                    // The QorClass must be enabled and its table open before a record can be
                    // inserted.
                    m_qorClass->QorEnable();
                    if (!m_qorClass->FGetActive())
                        m_qorClass->OpenTable(false);
                    m_qorClass->Insert();
                }
            }
        }
        if (OnLeaveCtrlEdit) {
            OnLeaveCtrlEdit(this);
            ResetInsertWithoutQuestion();
        }
        QWidget* a = activeControl();
        if (isRegistered(a))
            selectAll(a);
    } catch (...) {
        if (isAbort(std::current_exception()))
            throw;
        TZ48GrundForm::FocusError_Exec(QStringLiteral("TZ48Control"), QStringLiteral(".Load"), this, sender,
                                       lastControl, lastGlobal, false);
    }
}

void TZ48Control::Close(bool enterControlEdit)
{
    // Noted before the data is closed, because OnEnterCtrlEdit below must still know whether a
    // record had been on view.
    const bool shown = m_qorClass && !m_qorClass->IsEmpty(true);
    if (shown)
        ResetInsertWithoutQuestion();
    if (m_qorClass) {
        if (m_qorClass->FInEdit()) {
            // Typed changes are not dropped silently: the business layer's question decides.
            if (m_qorClass->_AskBeforePost && m_qorClass->DataSetOf()->Modified()) {
                m_qorClass->DoAskBeforePost(this);
                // The question may already have ended the edit, so Post follows only if it is
                // still running.
                if (m_qorClass->FInEdit())
                    m_qorClass->Post(true);
            } else {
                m_qorClass->Cancel();
            }
        }
        QWidget* key = m_edits[0];
        // True when the first key edit is bound to this very QorClass. It then takes its data from
        // there, so the QorClass is reopened instead of disabled.
        const bool dbKey = key
            && (key->inherits("TQorDBEdit") || key->inherits("TQorDBLookupEdit") || key->inherits("TQorDBPickEdit")
                || key->inherits("TQorDBDateEdit") || key->inherits("TQorDBTimeEdit"))
            && key->property("DataSource").value<QObject*>() == static_cast<QObject*>(m_qorClass.data());
        if (dbKey)
            m_qorClass->ReOpen();
        else
            m_qorClass->QorDisable();
    }
    if (shown && OnEnterCtrlEdit)
        OnEnterCtrlEdit(this);
    if (enterControlEdit && !ControlEditFocused())
        MainCtrlFocus();
}

// Picks the place to go on from: the save control when the keys are complete, else the first key
// edit, else the area before this one.
void TZ48Control::MainCtrlFocus()
{
    QWidget* lastControl = nullptr;
    QWidget* lastGlobal = nullptr;
    try {
        TZ48GrundForm::FocusError_Init(this, nullptr, lastControl, lastGlobal);
        if (!m_checkEdit || hasFocus(m_checkEdit)) {
            QWidget* save = m_save;
            if (save && save->isEnabled() && !ControlEditFocused() && !hasFocus(save)
                && (!CheckControlEdits(save, false, false) || CheckControlEdits(save, false, false) == save)) {
                showAndFocus(save);
                selectAll(save);
            } else if (m_edits[0] && m_edits[0]->isEnabled()) {
                if (!hasFocus(m_edits[0])) {
                    showAndFocus(m_edits[0]);
                    selectAll(m_edits[0]);
                }
            } else if (m_before) {
                m_before->MainCtrlFocus();
            }
        }
        m_checkEdit = nullptr;
    } catch (...) {
        // Cleared on the error path as well; a leftover value would keep later calls from moving
        // the focus.
        m_checkEdit = nullptr;
        if (isAbort(std::current_exception())) {
            TDM1::LogEvent(fullName(this) + QStringLiteral(": EAbort in MainCtrlFocus"));
            throw;
        }
        TZ48GrundForm::FocusError_Exec(QStringLiteral("TZ48Control"), QStringLiteral(".MainCtrlFocus"), this, nullptr,
                                       lastControl, lastGlobal, false);
    }
}

// ---------------------------------------------------------------- windows

TAbstractControlWindow::TAbstractControlWindow(QObject* owner, QWidget* parent)
    : TQorBaseForm(owner, parent)
{
    // Object names count from 1 while the array counts from 0, so sonderLb[0] is named
    // "sonderLb1". Plain text format shows markup characters in a caption literally. The window is
    // the parent and deletes the labels.
    for (int i = 0; i < 6; ++i) {
        sonderLb[i] = new QLabel(this);
        sonderLb[i]->setTextFormat(Qt::PlainText);
        sonderLb[i]->setObjectName(QStringLiteral("sonderLb%1").arg(i + 1));
    }
}
