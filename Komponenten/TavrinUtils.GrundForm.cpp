/*
 * Implements a base form that is started with name=value lines, can be given its owner through a
 * text id, and reports failed focus changes in detail. The constructors that take parameters run
 * Prepare before the base class is built, so the filter, the alternative class name and the owner
 * are settled by then. The parameter functions take a plain QObject: reading from something else
 * than this form gives an empty result, writing to it raises an error. The focus methods call
 * FocusError_Init before they act and FocusError_Exec inside their catch block, because the latter
 * needs the exception in flight.
 */
#include "Komponenten/TavrinUtils.GrundForm.h"

#include "platform/ui/Application.h"
#include "platform/ui/Component.h"
#include "platform/ui/Focus.h"
#include "rtl/UQorRtl.Exception.h"

#include <QApplication>
#include <QHash>
#include <QRandomGenerator>
#include <QWidget>

namespace {

const QString kAlternativeClassName = QStringLiteral("AlternativeClassName");
const QString kModulOwner = QStringLiteral("ModulOwner");

// The QPointer turns null when the component is destroyed, so an entry cannot dangle even if it is
// still in the table.
struct LiveEntry
{
    QPointer<QObject> component;
};

// Created on first use and shared by Issue and Resolve. There is no lock, so both belong on the
// same thread.
QHash<QString, LiveEntry>& liveIds()
{
    static QHash<QString, LiveEntry> table;
    return table;
}

// A line without "=" is all name, and lineValue then gives an empty text for it.
QString lineName(const QString& line)
{
    const qsizetype eq = line.indexOf(u'=');
    return eq < 0 ? line : line.left(eq);
}

// Splits at the first "=", so a value may itself contain more of them: "a=b=c" gives "b=c".
QString lineValue(const QString& line)
{
    const qsizetype eq = line.indexOf(u'=');
    return eq < 0 ? QString() : line.mid(eq + 1);
}

// Ignores case and returns the first hit. A later line with the same name stays in the list but is
// never read.
qsizetype indexOfName(const QStringList& lines, const QString& name)
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lineName(lines[i]).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString valueOf(const QStringList& lines, const QString& name)
{
    const qsizetype i = indexOfName(lines, name);
    return i < 0 ? QString() : lineValue(lines[i]);
}

// Removes the first matching line only; a duplicate further down would then become visible.
void removeName(QStringList& lines, const QString& name)
{
    const qsizetype i = indexOfName(lines, name);
    if (i >= 0)
        lines.removeAt(i);
}

// The filter entries, each starting with "+" (keep) or "-" (drop).
QStringList filterEntries(const QString& paramsFilter, bool addDefaultFilter)
{
    // The default entries go behind those of the caller. Since the first matching entry decides, a
    // "-HideToolForm" from the caller overrides the default that would keep it.
    QString filter = paramsFilter;
    if (addDefaultFilter)
        filter += TZ48GrundForm::DefaultParamsFilter;
    // Normalizes separators and signs step by step. "a;-b, +c" becomes "|a|-b|+c", then
    // "|+a|+-b|++c", and after the two corrections "|+a|-b|+c", which splits into "+a", "-b" and
    // "+c".
    filter = u'|' + filter;
    filter.remove(u' ');
    filter.replace(u';', u'|').replace(u',', u'|');
    filter.replace(QStringLiteral("|"), QStringLiteral("|+"));
    filter.replace(QStringLiteral("|++"), QStringLiteral("|+"));
    filter.replace(QStringLiteral("|+-"), QStringLiteral("|-"));
    return filter.split(u'|', Qt::SkipEmptyParts);
}

// The first character is the sign and is skipped. "+ModulPosition*" matches any name that starts
// with "ModulPosition", and a lone "*" matches every name.
bool entryMatches(const QString& entry, const QString& name)
{
    const QString text = entry.mid(1);
    const qsizetype star = text.indexOf(u'*');
    if (star >= 0) {
        // A star is understood only at the end. The error is raised when a parameter is actually
        // compared with the entry, not while the filter is being split.
        if (star != text.size() - 1)
            throw EQorBaseUserNotify(QStringLiteral("TZ48GrundForm.Create ParamsFilter: unbekannter Filter \"")
                                     + entry + u'"');
        return name.startsWith(text.left(star), Qt::CaseInsensitive);
    }
    return name.compare(text, Qt::CaseInsensitive) == 0;
}

// isWidgetType makes the static cast valid, and null is passed through as null.
QWidget* asWidget(QObject* o)
{
    return o && o->isWidgetType() ? static_cast<QWidget*>(o) : nullptr;
}

// The control a form would focus: its focus widget (the last focused child).
QWidget* activeControlOf(const QWidget* form)
{
    if (!form)
        return nullptr;
    QWidget* focus = form->focusWidget();
    // If the form itself holds the focus, no child counts as active.
    return focus == form ? nullptr : focus;
}

// An empty result means that nothing stands in the way at this widget, and the error report then
// leaves it out.
QString controlFlags(const QWidget* w)
{
    QString flags;
    // A widget hidden by an ancestor is "visible" itself but has no visible window.
    if (w->isHidden())
        flags += QStringLiteral("Hidden ");
    else if (!w->isVisible())
        flags += QStringLiteral("Hidden** ");
    if (w->testAttribute(Qt::WA_Disabled))
        flags += QStringLiteral("Disabled ");
    else if (!w->isEnabled())
        flags += QStringLiteral("Disabled** ");
    return flags.trimmed();
}

QString controlLabel(const QWidget* w)
{
    if (!w->objectName().isEmpty())
        return w->objectName();
    const QString cls = QLatin1String(w->metaObject()->className());
    // Takes the name of the parent for unnamed widgets whose class name contains "Inner", so that
    // the report shows a name found on the form.
    if (cls.contains(QLatin1String("Inner")) && w->parentWidget() && !w->parentWidget()->objectName().isEmpty())
        return w->parentWidget()->objectName();
    return TavrinUtils::SecureFullName(w);
}

QString boolText(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

} // namespace

// ---- live component ids ----

QString TLiveComponentIds::Issue(QObject* component)
{
    // Null gets an empty id and no entry.
    if (!component)
        return {};
    // A component keeps its first id for as long as it lives, so asking twice gives the same text.
    for (auto it = liveIds().cbegin(); it != liveIds().cend(); ++it) {
        if (it->component == component)
            return it.key();
    }
    QString id;
    do {
        // Writes 64 random bits as 16 hexadecimal digits padded with zeros, so 255 would give
        // "lc-00000000000000ff". The loop draws again if the id is already taken.
        id = QStringLiteral("lc-%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
    } while (liveIds().contains(id));
    liveIds().insert(id, {component});
    // The lambda holds its own copy of the id and removes the entry when the component dies, which
    // keeps the table from growing.
    QObject::connect(component, &QObject::destroyed, [id] { liveIds().remove(id); });
    return id;
}

// Surrounding blanks are ignored. Null means that the id is unknown or that its component no
// longer exists.
QObject* TLiveComponentIds::Resolve(const QString& id)
{
    auto it = liveIds().constFind(id.trimmed());
    return it == liveIds().cend() ? nullptr : it->component.data();
}

// ---- the form ----

const QString TZ48GrundForm::DefaultParamsFilter = QStringLiteral(
    "|ModulPopupParent|ModulPosition*|HideToolForm|EmbeddedToolForm|AlternativeClassName|HideWVOD|HideDokVerw"
    "|HideHistorie|HideEigenschaften|HideAuditLog|HideSoftlink|HideAllStatus");

TZ48GrundForm::TZ48GrundForm(QObject* owner, QWidget* parent)
    : TQorBaseForm(owner, parent)
{
}

// Commas, semicolons and line breaks all separate parameters, so "a=1;b=2" gives two lines. A
// value that contains one of these characters has to use the constructor with a string list.
TZ48GrundForm::TZ48GrundForm(QObject* owner, const QString& params, const QString& paramsFilter,
                             bool addDefaultFilter)
    : TZ48GrundForm(owner, QString(params).replace(u',', u'\n').replace(u';', u'\n').split(u'\n'), paramsFilter,
                    addDefaultFilter)
{
}

// Prepare runs before any part of the form exists. It can therefore still replace the owner handed
// to the base class, and an exception from it leaves no half-built form behind.
TZ48GrundForm::TZ48GrundForm(QObject* owner, const QStringList& params, const QString& paramsFilter,
                             bool addDefaultFilter)
    : TZ48GrundForm(Prepare(owner, params, paramsFilter, addDefaultFilter))
{
}

TZ48GrundForm::TZ48GrundForm(TPrepared prepared)
    : TQorBaseForm(prepared.owner, nullptr)
    , m_alternativeClassName(prepared.alternativeClassName)
    , m_parameters(std::move(prepared.parameters))
{
}

TZ48GrundForm::~TZ48GrundForm() = default;

// The first entry that matches a name decides, and a name without a match is dropped. With an
// empty filter and no default filter nothing is kept. Kept lines are rewritten as name=value, so
// "HideWVOD" becomes "HideWVOD=".
QStringList TZ48GrundForm::FilterParameters(const QStringList& params, const QString& paramsFilter,
                                            bool addDefaultFilter)
{
    QStringList kept;
    bool any = false;
    for (const QString& line : params)
        any = any || !line.isEmpty();
    // Without any parameter the filter is not even split.
    if (!any)
        return kept;
    const QStringList entries = filterEntries(paramsFilter, addDefaultFilter);
    for (const QString& line : params) {
        if (line.isEmpty())
            continue;
        const QString name = lineName(line);
        for (const QString& entry : entries) {
            // A doubled separator or an empty filter leaves an entry that is only a sign, and such
            // an entry must not match anything.
            if (entry.size() <= 1)
                continue;
            if (entryMatches(entry, name)) {
                if (entry.at(0) == u'+')
                    kept.append(name + u'=' + lineValue(line));
                break;
            }
        }
    }
    return kept;
}

namespace {
// A forged id can be of any length: the message quotes its start and gives its length.
QString quotedId(const QString& id)
{
    constexpr int shown = 60;
    if (id.size() <= shown)
        return id;
    // If the 60th unit is the first half of a surrogate pair, the cut moves to 59 so that the pair
    // is not torn apart.
    const int cut = id[shown - 1].isHighSurrogate() ? shown - 1 : shown;
    return id.left(cut) + QStringLiteral("... (%1 Zeichen)").arg(id.size());
}
} // namespace

// Filters the lines and takes out the two that steer construction itself, so they are no longer
// visible as start parameters afterwards.
TZ48GrundForm::TPrepared TZ48GrundForm::Prepare(QObject* owner, const QStringList& params,
                                                const QString& paramsFilter, bool addDefaultFilter)
{
    TPrepared prepared;
    prepared.owner = owner;
    // Filtering comes first, so a parameter works only if the filter lets it through. ModulOwner
    // is not among the default entries and has to be admitted by the caller.
    prepared.parameters = FilterParameters(params, paramsFilter, addDefaultFilter);

    const QString alternative = valueOf(prepared.parameters, kAlternativeClassName);
    if (!alternative.isEmpty()) {
        prepared.alternativeClassName = alternative;
        removeName(prepared.parameters, kAlternativeClassName);
    }
    const QString ownerId = valueOf(prepared.parameters, kModulOwner);
    if (!ownerId.isEmpty()) {
        // An owner given both as an argument and by id would be ambiguous, so this is refused even
        // if both name the same component.
        if (owner)
            throw EQorBaseUserNotify(QStringLiteral("TZ48GrundForm.Create: Parameter \"") + kModulOwner
                                     + QStringLiteral("\" definiert, aber Owner bereits zugewiesen"));
        QObject* live = TLiveComponentIds::Resolve(ownerId);
        // An id whose component has been destroyed is an error, so the form is never created
        // without the owner it was told to have.
        if (!live)
            throw EQorBaseUserNotify(QStringLiteral("TZ48GrundForm.Create: Parameter \"") + kModulOwner
                                     + QStringLiteral("\" nennt keine vorhandene Komponente: ") + quotedId(ownerId));
        prepared.owner = live;
        removeName(prepared.parameters, kModulOwner);
    }
    return prepared;
}

// ---- parameters ----

const QStringList* TZ48GrundForm::GetParameters(const QObject* form)
{
    // The cast gives null for null and for other classes. The getters turn that into an empty
    // result, so they can be called with any object.
    const auto* f = qobject_cast<const TZ48GrundForm*>(form);
    return f ? &f->m_parameters : nullptr;
}

// A missing parameter and one with an empty value both return an empty text.
QString TZ48GrundForm::GetParameterStr(const QObject* form, const QString& name)
{
    const QStringList* lines = GetParameters(form);
    return lines ? valueOf(*lines, name) : QString();
}

// Returns Null for an empty text, which is the signal for GetValueFromEdit to go on and search the
// controls.
QVariant TZ48GrundForm::GetParameter(const QObject* form, const QString& name)
{
    const QString value = GetParameterStr(form, name);
    return value.isEmpty() ? QVariant() : QVariant(value);
}

// A missing or blank parameter is 0, but a text that is no integer raises an error instead of
// passing for 0.
int TZ48GrundForm::GetParameterInt(const QObject* form, const QString& name)
{
    const QString value = GetParameterStr(form, name).trimmed();
    if (value.isEmpty())
        return 0;
    bool ok = false;
    const int result = value.toInt(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' ist kein gültiger Integerwert").arg(value));
    return result;
}

// Accepts true and false in any case and otherwise a number, where anything but zero is true: "0"
// is false, "-1" and "0.5" are true. A missing parameter is false, and other text raises an error.
bool TZ48GrundForm::GetParameterBool(const QObject* form, const QString& name)
{
    const QString value = GetParameterStr(form, name).trimmed();
    if (value.isEmpty())
        return false;
    if (value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (value.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' ist kein gültiger boolescher Wert").arg(value));
    return number != 0;
}

// A line such as "Name=" counts as absent, because only the value is tested.
bool TZ48GrundForm::ParameterExists(const QObject* form, const QString& name)
{
    return !GetParameterStr(form, name).isEmpty();
}

// Unlike the getters, this raises an error for an object of another class, because the value would
// otherwise be lost silently. An existing line keeps its position and the spelling of its name.
void TZ48GrundForm::SetParameterStr(QObject* form, const QString& name, const QString& value)
{
    auto* f = qobject_cast<TZ48GrundForm*>(form);
    if (!f)
        throw EQorException(QStringLiteral("Assertion failed: TZ48GrundForm.SetParameter: ")
                            + TavrinUtils::SecureFullName(form) + QStringLiteral(" ist kein TZ48GrundForm"));
    const qsizetype i = indexOfName(f->m_parameters, name);
    const QString line = name + u'=' + value;
    if (i < 0)
        f->m_parameters.append(line);
    else
        f->m_parameters[i] = lineName(f->m_parameters[i]) + u'=' + value;
}

// Null is stored as "Name=", so the parameter reads as absent afterwards while its line stays in
// the list.
void TZ48GrundForm::SetParameter(QObject* form, const QString& name, const QVariant& value)
{
    SetParameterStr(form, name, value.isNull() ? QString() : value.toString());
}

void TZ48GrundForm::SetParameterInt(QObject* form, const QString& name, int value)
{
    SetParameterStr(form, name, QString::number(value));
}

// Writes "True" or "False", which GetParameterBool reads back without regard to case.
void TZ48GrundForm::SetParameterBool(QObject* form, const QString& name, bool value)
{
    SetParameterStr(form, name, boolText(value));
}

// ---- tab order and focus ----

QWidget* TZ48GrundForm::FindNextControl(QWidget* curControl, bool goForward, bool checkTabStop,
                                        bool checkParent) const
{
    return TavrinUtils::FindNextControlIn(this, curControl, goForward, checkTabStop, checkParent);
}

// Returns false when no control qualifies. The target is not known when FocusError_Init runs, so
// the report is written without a destination.
bool TZ48GrundForm::TryFocusToNext(QWidget* curControl, bool goForward, bool checkTabStop, bool checkParent)
{
    QWidget* last = nullptr;
    QWidget* lastGlobal = nullptr;
    FocusError_Init(this, nullptr, last, lastGlobal);
    try {
        QWidget* next = FindNextControl(curControl, goForward, checkTabStop, checkParent);
        if (!next)
            return false;
        // The focus reason tells the control from which direction it was entered.
        Focus::Set(next, goForward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    } catch (...) {
        FocusError_Exec(QStringLiteral("TZ48GrundForm"), QStringLiteral(".TryFocusToNext"), this, nullptr, last,
                        lastGlobal, true);
    }
}

// Gives the focus back to the child that had it last, or to the form itself if there is none.
void TZ48GrundForm::SetFocus()
{
    QWidget* last = nullptr;
    QWidget* lastGlobal = nullptr;
    FocusError_Init(this, this, last, lastGlobal);
    try {
        // Checked first, so that the error can list what blocks the focus before the window is
        // activated.
        const QStringList obstacles = Focus::Obstacles(this);
        if (!obstacles.isEmpty())
            throw EInvalidOperation(QStringLiteral("Cannot focus a disabled or invisible window\r\n")
                                    + obstacles.join(QStringLiteral("\r\n")));
        activateWindow();
        if (QWidget* active = activeControlOf(this))
            Focus::Set(active);
        else
            setFocus(Qt::OtherFocusReason);
    } catch (...) {
        FocusError_Exec(QStringLiteral("TZ48GrundForm"), QStringLiteral(".SetFocus"), this, this, last, lastGlobal,
                        false);
    }
}

// Null is not an error here and simply returns false.
bool TZ48GrundForm::SetFocusedControl(QWidget* control)
{
    QWidget* last = nullptr;
    QWidget* lastGlobal = nullptr;
    FocusError_Init(this, control, last, lastGlobal);
    try {
        if (!control)
            return false;
        Focus::Set(control);
        return true;
    } catch (...) {
        FocusError_Exec(QStringLiteral("TZ48GrundForm"), QStringLiteral(".SetFocus/SetFocusedControl"), this,
                        control, last, lastGlobal, false);
    }
}

QWidget* TZ48GrundForm::ActiveControl() const
{
    return activeControlOf(this);
}

// Null takes the focus away from the current child, while SetFocusedControl leaves it where it is.
void TZ48GrundForm::SetActiveControl(QWidget* control)
{
    QWidget* last = nullptr;
    QWidget* lastGlobal = nullptr;
    FocusError_Init(this, control, last, lastGlobal);
    try {
        if (control)
            Focus::Set(control);
        else if (QWidget* focus = focusWidget())
            focus->clearFocus();
    } catch (...) {
        FocusError_Exec(QStringLiteral("TZ48GrundForm"), QStringLiteral(".SetFocus/SetActiveControl"), this,
                        control, last, lastGlobal, false);
    }
}

// Records where the focus is, so it has to run before the change that may fail. The results serve
// only the error text of FocusError_Exec.
void TZ48GrundForm::FocusError_Init(QObject* cOwner, QObject* control, QWidget*& lastControl,
                                    QWidget*& lastGlobalControl)
{
    lastControl = nullptr;
    lastGlobalControl = nullptr;
    if (!cOwner)
        cOwner = control;
    lastGlobalControl = QorApplication::ActiveControl();
    // Errors while collecting are swallowed, since they must not prevent the focus change itself.
    try {
        if (auto* form = qobject_cast<TForm*>(cOwner))
            lastControl = activeControlOf(form);
        // Outward through the enclosing forms: the outermost form's choice counts.
        QObject* o = cOwner;
        // Widgets are followed by their parent, other objects by their owner. The walk also ends
        // when an enclosing form has no active control, and the fallback below then takes the
        // application's active control.
        while (o && lastControl) {
            QWidget* w = asWidget(o);
            o = w ? static_cast<QObject*>(w->parentWidget()) : Components::Owner(o);
            if (auto* form = qobject_cast<TForm*>(o))
                lastControl = activeControlOf(form);
        }
    } catch (...) {
    }
    if (!lastControl)
        lastControl = lastGlobalControl;
}

// Turns the current exception into a report of where the focus was meant to go, where it came from
// and what blocks the way. It must be called from inside a catch block, because it reads the
// exception in flight and may rethrow it.
void TZ48GrundForm::FocusError_Exec(const QString& objectClass, const QString& funcName, QObject* cOwner,
                                    QObject* control, QWidget* lastControl, QWidget* lastGlobalControl,
                                    bool withoutDest)
{
    std::unique_ptr<Exception> current = Exception::FromCurrent();
    if (!current)
        throw EQorException(
            QStringLiteral("Assertion failed: TZ48GrundForm.FocusError_Exec wurde nicht innerhalb von except-end aufgerufen"));
    if (!cOwner)
        cOwner = control;
    // An EAbort passes on unchanged, without a report.
    if (current->InheritsFrom(QStringLiteral("EAbort")))
        throw;

    const QString prefix = cOwner ? QLatin1String(cOwner->metaObject()->className()) : objectClass;
    // When focus calls are nested, the inner one has already worded the error. Its message starts
    // with the same class name and ".SetFocus", so it is passed on without a second heading.
    if (funcName.startsWith(QLatin1String(".SetFocus"))
        && current->Message().startsWith(prefix + QStringLiteral(".SetFocus")))
        throw;

    // The heading grows to something like "TfrmA.SetFocus to X from Y [Z] now on W:". The parts in
    // brackets and after "now on" appear only when they add a different control.
    QString text = prefix + funcName;
    if (!withoutDest)
        text += QStringLiteral(" to ") + TavrinUtils::SecureFullName(control);
    text += QStringLiteral(" from ") + TavrinUtils::SecureFullName(lastControl);
    if (lastGlobalControl && lastGlobalControl != lastControl)
        text += QStringLiteral(" [") + TavrinUtils::SecureFullName(lastGlobalControl) + u']';
    QWidget* now = QorApplication::ActiveControl();
    if (now && now != control && now != lastGlobalControl)
        text += QStringLiteral(" now on ") + TavrinUtils::SecureFullName(now);
    text += QStringLiteral(":\n");

    // A failure while describing the widgets costs only the remaining detail lines, and the
    // original error is still reported.
    try {
        // Goes from the target up to its window, because a hidden or disabled container blocks the
        // focus just as the control itself would.
        for (QWidget* w = asWidget(control); w; w = w->isWindow() ? nullptr : w->parentWidget()) {
            const QString flags = controlFlags(w);
            if (!flags.isEmpty())
                text += controlLabel(w) + QStringLiteral(" = ") + flags + u'\n';
        }
    } catch (...) {
    }
    TQorExceptionHelper::InsertStackInfo(text, current.get());
}

namespace TavrinUtils {

// Gathers the controls that can take the focus in focus chain order and then steps from the
// current one, wrapping at both ends. With A, B, C the control after C is A and the one before A
// is C. A single candidate is returned even if it is the current one.
QWidget* FindNextControlIn(const QWidget* form, QWidget* curControl, bool goForward, bool checkTabStop,
                           bool checkParent)
{
    if (!form)
        return nullptr;
    QList<QWidget*> order;
    // The chain is a ring through the whole window, so the walk ends on returning to the form, and
    // widgets outside the form are skipped.
    for (QWidget* w = form->nextInFocusChain(); w && w != form; w = w->nextInFocusChain()) {
        if (w->window() != form->window() || !form->isAncestorOf(w))
            continue;
        if (w->isHidden() || !w->isEnabled() || w->focusPolicy() == Qt::NoFocus)
            continue;
        // Without checkTabStop, controls that take the focus only by a click qualify too.
        if (checkTabStop && !(w->focusPolicy() & Qt::TabFocus))
            continue;
        if (checkParent && w->parentWidget() != form)
            continue;
        // Children of hidden containers cannot take the focus either.
        bool reachable = true;
        // Stops below the form, so the state of the form itself is not tested.
        for (QWidget* p = w->parentWidget(); p && p != form; p = p->parentWidget())
            reachable = reachable && !p->isHidden() && p->isEnabled();
        if (reachable)
            order.append(w);
    }
    if (order.isEmpty())
        return nullptr;
    const qsizetype at = curControl ? order.indexOf(curControl) : -1;
    // Null, or a control that is not a candidate, starts at the first control going forward and at
    // the last going backward.
    if (at < 0)
        return goForward ? order.first() : order.last();
    if (goForward)
        return at + 1 < order.size() ? order[at + 1] : order.first();
    return at > 0 ? order[at - 1] : order.last();
}

// Installs a function through which TavrinCommonVcl can ask for the parameter without knowing this
// class. For a form of another class it returns an empty text.
void InitializeGrundForm()
{
    TavrinCommonVcl::FormAlternativeClassName = [](const QWidget* form) {
        return TZ48GrundForm::GetParameterStr(form, QStringLiteral("LastVal_AlternativeClassName"));
    };
}

// The counterpart of InitializeGrundForm: afterwards the function is empty, so a caller has to
// test it before use.
void FinalizeGrundForm()
{
    TavrinCommonVcl::FormAlternativeClassName = nullptr;
}

// Never returns an empty text, so it can be put into messages without a check: "nil" for null, and
// the class name in angle brackets, such as <TPanel>, for a component without a name.
QString SecureFullName(const QObject* component)
{
    if (!component)
        return QStringLiteral("nil");
    const QString name = Components::FullName(component);
    if (!name.isEmpty())
        return name;
    return u'<' + QLatin1String(component->metaObject()->className()) + u'>';
}

} // namespace TavrinUtils
