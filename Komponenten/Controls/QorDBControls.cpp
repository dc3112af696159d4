/*
 * Gives the data-aware controls what they have in common: reacting to enter, exit and change,
 * naming and saving last values, setting focus, inserting shortcut texts, placing the fast-search
 * list, limiting the rows of a query and opening memo windows. Enter, exit and change find a
 * control's TZ48Control through ITavrinControl and hand the event on; exit and saving first post
 * what the edit still holds. Both row-limit functions share one stripping step and one pattern, so
 * they judge a query alike. The memo hook is shared state and must be filled before CreateMemoForm
 * is called.
 */
#include "Komponenten/Controls/QorDBControls.h"
#include "Komponenten/QorControls.h"

#include "Komponenten/TavrinUtils.Dialogs.h"
#include "Komponenten/TavrinUtils.GrundForm.h"
#include "Komponenten/UFastSearch.h"
#include "Komponenten/Z48Control.h"
#include "Komponenten/Controls/QorControls.Timer.h"
#include "outside/Fendril280/UTavrinClasses.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/QorDM_Gorvath.h"
#include "outside/Gorvath280/TavrinCommon.Settings.h"
#include "outside/Gorvath280/TavrinCommon.Text.h"
#include "platform/core/VirtualKeys.h"
#include "platform/data/Field.h"
#include "platform/db/PgSqlText.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Component.h"
#include "platform/ui/EventBoundary.h"
#include "platform/ui/Focus.h"
#include "platform/widgets/KitControls.h"
#include "platform/widgets/KitEdit.h"
#include "rtl/UQorRtl.Exception.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>

namespace QorDBControls {

Hook<TDoStartModuleByClassProc> DoStartModuleByClass;

int UseSkin = 0;
// The image list, styles and icons start as null and are not filled in this unit, so code that
// runs early can still meet null pointers.
TImageList* DBControlsImagesList = nullptr;
TcxStyle* StyleLink = nullptr;
TcxStyle* StyleInfoBk = nullptr;
TcxStyle* StyleInfoBk_Link = nullptr;
QPixmap* StyleLinkIcon = nullptr;
QPixmap* StyleInfoHeaderIcon = nullptr;
Hook<TMemoFormConstructor> GetMemoFormConstructor;
const QString PalettePage = QStringLiteral("Tavrin-Controls");

// The color is also a mark: TAVRIN_GetDisabled compares an edit's style color with exactly this
// value. An edit colored in another gray is not recognised.
QColor DisabledQColor()
{
    return QColor(235, 234, 236);
}

namespace {

ITavrinControl* tavrinControl(QObject* component)
{
    return component ? SupportsTavrinControl(component) : nullptr;
}

// An edit of the kit: it holds a pending editing value that leaving posts.
bool postPending(QObject* control)
{
    if (auto* e = qobject_cast<TKitEdit*>(control)) {
        if (e->ModifiedAfterEnter() && !e->isReadOnly())
            e->PostEditValue();
        return true;
    }
    // These kinds take part in exit and saving but have nothing posted here. The last three are
    // matched by class name through the meta-object, which also accepts derived classes.
    return qobject_cast<TPickCombo*>(control) || qobject_cast<TLookupCombo*>(control)
        || qobject_cast<TCheckEdit*>(control) || control->inherits("TRadioGroupBox")
        || control->inherits("TCheckComboBox") || control->inherits("TQorMemo");
}

QString formClass(const QObject* component)
{
    const QWidget* form = TavrinUtils::TavrinGetForm(component, true, false);
    return form ? QString::fromLatin1(form->metaObject()->className()) : QString();
}

// The component owning the control's neighbours: its owner, else its form.
QObject* neighbourOwner(const QObject* component)
{
    if (QObject* owner = Components::Owner(component))
        return owner;
    return TavrinUtils::TavrinGetForm(component, true, false);
}

// Each failure gives an empty string: no owner, no such component, or one that is no TQorPickEdit.
// Callers can therefore not tell a missing pick edit from one without text, and treat both as no
// addition to the key.
QString pickEditText(const QObject* component, const QString& name)
{
    QObject* owner = neighbourOwner(component);
    if (!owner)
        return {};
    QObject* pick = Components::FindComponent(owner, name);
    // The list of owned components is asked first; the search through QObject children catches a
    // control that sits on the form without being owned by it.
    if (!pick)
        pick = owner->findChild<QObject*>(name);
    if (!pick || !pick->inherits("TQorPickEdit"))
        return {};
    return pick->property("currentText").toString();
}

} // namespace

// A component without the interface or without a TZ48Control is passed over silently, so this can
// be hooked to any control.
void TavrinEnter(QObject* component)
{
    try {
        if (ITavrinControl* c = tavrinControl(component))
            if (TZ48Control* ctrl = c->GetMyControl())
                ctrl->DoEnter(component);
    } catch (...) {
        TQorExceptionHelper::InsertStackInfo(QStringLiteral("TavrinEnter~") + Components::FullName(component));
    }
}

// The order matters: the pending value is posted first, so DoExit works with the posted value, and
// the last value is saved after DoExit has run.
void TavrinExit(QObject* component)
{
    try {
        QObject* control = TavrinUtils::TavrinFixInnerControl(component, false);
        // Grids, tree lists and buttons are no edits of the kit: leaving them runs nothing here.
        if (!control || !postPending(control))
            return;
        if (ITavrinControl* c = tavrinControl(control)) {
            // On a form being designed DoExit is left out, but the last value is still saved.
            if (formClass(control) != QLatin1String("TfrmToDesign"))
                if (TZ48Control* ctrl = c->GetMyControl())
                    ctrl->DoExit(control);
            if (c->isModifiedByUser())
                c->SaveLastValue();
        }
    } catch (...) {
        TQorExceptionHelper::InsertStackInfo(QStringLiteral("TavrinExit~") + Components::FullName(component));
    }
}

// Unlike leaving, a change posts nothing; the typed value stays pending in the edit. The component
// is also used as given, without the step from inner to outer control.
void TavrinChange(QObject* component)
{
    try {
        if (ITavrinControl* c = tavrinControl(component))
            if (TZ48Control* ctrl = c->GetMyControl())
                ctrl->DoChange(component);
    } catch (...) {
        TQorExceptionHelper::InsertStackInfo(QStringLiteral("TavrinChange~") + Components::FullName(component));
    }
}

// Gives the first part of a last-value key. A TfrmToDesign named Order gives "Order", a TF2Form
// named Sel with tag 7 gives "Sel7", a TMenuForm owned by Main gives "Main~TMenuForm". Other forms
// give their class name, so all windows of such a class share their last values.
QString LastValueModulName(const QObject* component)
{
    const QWidget* form = TavrinUtils::TavrinGetForm(component, false, false);
    if (!form)
        return {};
    const QString cls = QString::fromLatin1(form->metaObject()->className());
    if (cls == QLatin1String("TfrmToDesign"))
        return form->objectName().isEmpty() ? cls : form->objectName();
    if (cls == QLatin1String("TF2Form"))
        return form->objectName() + QString::number(Components::Tag(form));
    if (cls == QLatin1String("TMenuForm")) {
        const QObject* owner = Components::Owner(form);
        if (owner && !owner->objectName().isEmpty())
            return owner->objectName() + u'~' + cls;
    }
    return cls;
}

// Builds the key as form part, tilde, control name. An empty result means that the control keeps
// no last value. Stored values are found by this text, so a changed format or a renamed control
// loses them.
QString Tavrin_LastValueName_Get(QObject* component, bool alternativeLoad)
{
    if (!component)
        return {};
    const QString name = component->objectName();
    auto key = [&]() -> QString { return LastValueModulName(component) + u'~' + name; };
    if (component->inherits("TQorEdit")) {
        QString result = key();
        QString pick;
        // These two numbers keep one last value per choice in the neighbouring pick edit. With "A"
        // picked, ag_nr on TOrderForm gets the key TOrderForm~ag_nr"A"; with nothing picked the
        // suffix and its quotes are left out.
        if (name.compare(QLatin1String("ag_nr"), Qt::CaseInsensitive) == 0)
            pick = pickEditText(component, QStringLiteral("ag_astat"));
        else if (name.compare(QLatin1String("ld_auftg"), Qt::CaseInsensitive) == 0)
            pick = pickEditText(component, QStringLiteral("ld_code"));
        if (!pick.isEmpty())
            result += u'"' + pick + u'"';
        return result;
    }
    if (component->inherits("TQorCheckBox")) {
        const QString own = component->property("_LastValName").toString();
        // A name set on the check box replaces the usual key. When loading with alternativeLoad it
        // does so only if a value is stored under it; otherwise the usual key is used.
        if (!own.isEmpty() && (!alternativeLoad || TavrinCommon::ExistsLastVal(own)))
            return own;
        return key();
    }
    static const char* const keyed[] = {"TQorDBEdit", "TQorDBCalcEdit", "TQorDateEdit", "TQorDBDateEdit",
        "TQorDBPickEdit", "TQorPickEdit", "TQorRadioGroup"};
    for (const char* cls : keyed)
        if (component->inherits(cls))
            return key();
    return {};
}

// Posts and saves as TavrinExit does, but without DoExit, so a value can be kept while the user
// stays in the control. It also requires a TZ48Control, which saving on exit does not.
void Tavrin_LastValue_Save(QObject* component)
{
    try {
        QObject* control = TavrinUtils::TavrinFixInnerControl(component, false);
        if (!control || !postPending(control))
            return;
        if (ITavrinControl* c = tavrinControl(control))
            if (c->GetMyControl() && c->isModifiedByUser())
                c->SaveLastValue();
    } catch (...) {
        TQorExceptionHelper::InsertStackInfo(QStringLiteral("Tavrin_LastValue_Save~") + Components::FullName(component));
    }
}

void TAVRIN_SetDisabled(TKitEdit* edit)
{
    if (edit && edit->isEnabled())
        edit->setEnabled(false);
}

// Recognises an edit that only looks disabled: still enabled for Qt, but gray, read-only and
// without focus. One that went through setEnabled(false) gives false.
bool TAVRIN_GetDisabled(const TKitEdit* edit)
{
    return edit && edit->StyleColor() == DisabledQColor() && edit->focusPolicy() == Qt::NoFocus && edit->isReadOnly()
        && edit->isEnabled();
}

void GuardedSetFocus(QWidget* control, const QString& className)
{
    QObject* owner = TavrinUtils::TavrinGetForm(control, true, false);
    QWidget* last = nullptr;
    QWidget* lastGlobal = nullptr;
    // Has to run before the focus attempt, because the two widgets recorded here are what
    // FocusError_Exec receives when setting the focus throws.
    TZ48GrundForm::FocusError_Init(owner, control, last, lastGlobal);
    try {
        Focus::Set(control, Qt::OtherFocusReason);
    } catch (...) {
        TZ48GrundForm::FocusError_Exec(className, QStringLiteral(".SetFocus"), owner, control, last, lastGlobal, false);
    }
}

void TAVRIN_SetFocusSelectAll_Error(QWidget* control, int errorTxtNr, bool doException)
{
    try {
        Focus::Set(control, Qt::OtherFocusReason);
        // The control may be a line edit itself or, like an editable combo box, contain one.
        // Without either, only the focus is set.
        QLineEdit* e = qobject_cast<QLineEdit*>(control);
        if (!e && control)
            e = control->findChild<QLineEdit*>();
        if (e) {
            e->setCursorPosition(int(e->text().size()));
            e->selectAll();
        }
        // Number 0 means focus and selection without a message. The message comes last because
        // raising it leaves the function, and the user should find the faulty input already
        // selected. It is raised inside the try, so it also gets the stack information.
        if (errorTxtNr != 0) {
            const QString text = TavrinCommon::makeText(errorTxtNr, QStringLiteral("*"));
            if (doException)
                TavrinUtils::RaiseCriticalError(text);
            TavrinUtils::RaiseError(text);
        }
    } catch (...) {
        TQorExceptionHelper::InsertStackInfo(QStringLiteral("TAVRIN_SetFocusSelectAll_Error~") + Components::FullName(control));
    }
}

// ---------------------------------------------------------------- row limit

namespace {

struct TStripped
{
    QString text;
    int codeFrom = 0; // the limit must start at or after this position (after the last literal)
};

// Cuts a query down to where a row limit would have to end. "SELECT 1 LIMIT 5; -- x" becomes
// "SELECT 1 LIMIT 5". The scanner's pieces are used instead of a text search, so that a semicolon
// or dashes inside a literal are not taken for the end.
TStripped stripTail(const QString& sql)
{
    const QList<TPgSqlPiece> pieces = PgSqlText::Scan(sql, PgSqlText::ScanFor::Params);
    int end = int(sql.size());
    int codeFrom = 0;
    // Drop trailing comments, semicolons and blanks, piece by piece from the end.
    for (int i = int(pieces.size()) - 1; i >= 0; --i) {
        const TPgSqlPiece& p = pieces[i];
        if (p.kind == TPgSqlPiece::Comment || p.kind == TPgSqlPiece::Semicolon) {
            end = p.start;
            continue;
        }
        // The piece is measured only up to the current end, so text that was already dropped does
        // not count as code. The first piece with real content stops the walk.
        const QString part = sql.mid(p.start, qMin(p.length, end - p.start));
        if (p.kind == TPgSqlPiece::Code && part.trimmed().isEmpty()) {
            end = p.start;
            continue;
        }
        break;
    }
    // The last quoted piece within the kept text wins, as later ones overwrite earlier ones.
    for (const TPgSqlPiece& p : pieces)
        if (p.kind == TPgSqlPiece::Quoted && p.start + p.length <= end)
            codeFrom = p.start + p.length;
    QString text = sql.left(end);
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return {text, codeFrom};
}

// Matches a limit only at the very end of the text, so one inside a subquery does not count.
// Numbers may be digits or a named parameter such as :n. The character demanded in front keeps a
// name like MYLIMIT from matching. LIMIT ALL counts as a limit, so an explicit wish for all rows
// is respected. The pattern is built once, on first use.
const QRegularExpression& limitTail()
{
    static const QString num = QStringLiteral("(?:\\d+|:[A-Za-z_][A-Za-z0-9_]*)");
    static const QString rows = QStringLiteral("(?:\\s+ROWS?)?");
    static const QString limit = QStringLiteral("LIMIT\\s+(?:") + num + QStringLiteral("|ALL)");
    static const QString offset = QStringLiteral("OFFSET\\s+") + num + rows;
    static const QString fetch = QStringLiteral("FETCH\\s+(?:FIRST|NEXT)(?:\\s+") + num + QStringLiteral(")?\\s+ROWS?\\s+ONLY");
    // An OFFSET alone bounds nothing: it counts only together with LIMIT or FETCH.
    static const QRegularExpression re(QStringLiteral("(?:^|[^A-Za-z0-9_])(?:") + limit + QStringLiteral("(?:\\s+")
            + offset + QStringLiteral(")?|") + offset + QStringLiteral("\\s+(?:") + limit + u'|' + fetch
            + QStringLiteral(")|") + fetch + QStringLiteral("(?:\\s+") + offset + QStringLiteral(")?)$"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

} // namespace

bool HasRowLimit(const QString& sql)
{
    const TStripped s = stripTail(sql);
    const QRegularExpressionMatch m = limitTail().match(s.text);
    // The match includes the one character before the keyword, hence the plus one. In "SELECT
    // 'x'LIMIT 5" it starts at the closing quote, position 9, while codeFrom is 10: 9 + 1 is
    // enough and the limit counts.
    return m.hasMatch() && m.capturedStart() + 1 >= s.codeFrom;
}

// Returns the stripped text in both cases, because a limit added after a semicolon or a trailing
// line comment would not belong to the statement. "SELECT * FROM t;" gives "SELECT * FROM t" and
// LIMIT 100 on a new line. A query ending in OFFSET 20 alone also gets the limit, which PostgreSQL
// accepts in that order.
QString WithRowLimit(const QString& sql)
{
    const TStripped s = stripTail(sql);
    const QRegularExpressionMatch m = limitTail().match(s.text);
    if (m.hasMatch() && m.capturedStart() + 1 >= s.codeFrom)
        return s.text;
    return s.text + QStringLiteral("\nLIMIT 100");
}

// ---------------------------------------------------------------- shortcuts

QString ShortcutTextFor(int virtualKey, Qt::KeyboardModifiers modifiers, bool* found)
{
    // Packs the modifiers into one number for the lookup: Shift 1, Alt 2, Ctrl 4, so Ctrl+Shift is
    // 5. Other modifiers are ignored.
    int state = 0;
    if (modifiers & Qt::ShiftModifier)
        state |= 1;
    if (modifiers & Qt::AltModifier)
        state |= 2;
    if (modifiers & Qt::ControlModifier)
        state |= 4;
    if (found)
        *found = false;
    // Without the data module there is nothing to look up; found is already false at this point.
    if (!DM1 || virtualKey <= 0)
        return {};
    try {
        return QorDM_Gorvath()->ShortcutText(virtualKey, state, found);
    } catch (const std::exception& e) {
        // A cache that cannot be read inserts nothing; the key goes on as typed.
        TDM1::LogEvent(QStringLiteral("ShortcutTextFor: "), e);
        // Reset once more, since the lookup may have set it before it failed.
        if (found)
            *found = false;
        return {};
    }
}

// True means that the key goes on to the control. The handler swallows a key by setting it to 0,
// and a run that reports failure swallows it too. A key without a virtual key code goes on without
// the handler being asked.
bool RunKeyDown(QKeyEvent* event, const TKeyDownHandler& handler)
{
    const int vk = VirtualKeys::VirtualKeyFromQtKey(event->key(), event->modifiers());
    // The upper bound protects the narrowing to 16 bits: 0x10000 would become 0 and look like a
    // swallowed key.
    if (vk <= 0 || vk > 0xFFFF)
        return true;
    quint16 key = quint16(vk);
    const bool ok = EventBoundary::Run([&] { handler(key, event->modifiers()); });
    return ok && key != 0;
}

bool InsertShortcutText(QLineEdit* edit, int virtualKey, Qt::KeyboardModifiers modifiers)
{
    // Only a normal echo mode is served, so no stored text lands in a password field, where the
    // user could not see it.
    if (!edit || edit->isReadOnly() || edit->echoMode() != QLineEdit::Normal)
        return false;
    bool found = false;
    const QString text = ShortcutTextFor(virtualKey, modifiers, &found);
    if (!found)
        return false;
    QString t = edit->text();
    int start = edit->cursorPosition();
    int length = 0;
    // The caret can stand at either end of a selection, so the start is taken from the selection.
    // With "cd" selected in "abcdef" and the text "XYZ", start is 2 and length 2: the result is
    // "abXYZef" with the caret at 5.
    if (edit->hasSelectedText()) {
        start = edit->selectionStart();
        length = int(edit->selectedText().size());
    }
    t.replace(start, length, text);
    edit->setText(t);
    edit->setCursorPosition(start + int(text.size()));
    return true;
}

// ---------------------------------------------------------------- fast search

void InitPubFastSearchForm(QWidget* edit, TFormFastSearch*& form, TServSQL2*& query)
{
    const QString who = Components::FullName(edit);
    try {
        // Form and query are the caller's own pointers and are created only once; later calls just
        // place the existing form again. The query comes first because the form takes its data
        // set. Each stage has its own try block, so the stack information names the step that
        // failed.
        if (!query) {
            query = new TServSQL2(edit);
            Components::SetName(query, edit->objectName() + QStringLiteral("_FastSearchQuery"));
            query->DoReadOnly = true;
        }
    } catch (...) {
        TQorExceptionHelper::InsertStackInfo(QStringLiteral("InitPubFastSearchForm~") + who + QStringLiteral("~FastSearchQuery"));
    }
    QWidget* holder = nullptr;
    try {
        if (!form) {
            QWidget* outer = TavrinUtils::TavrinGetForm(edit, true, true);
            const QObject* owner = outer ? Components::Owner(outer) : nullptr;
            // On the palette no search form is made. The form pointer stays null although the
            // query exists, so callers must test it.
            if (owner && QLatin1String(owner->metaObject()->className()) == QLatin1String("TfrmPalette"))
                return;
            form = new TFormFastSearch(edit, nullptr);
            // The list must not take the focus, as the user goes on typing in the edit.
            form->setFocusPolicy(Qt::NoFocus);
            form->SetDataSet(query->DataSetOf());
        }
    } catch (...) {
        TQorExceptionHelper::InsertStackInfo(QStringLiteral("InitPubFastSearchForm~") + who + QStringLiteral("~FastSearchForm"));
    }
    try {
        // The two edits place their list on the whole form, so it can reach beyond a narrow panel;
        // other controls keep it within their direct parent.
        holder = edit->inherits("TQorEdit") || edit->inherits("TQorDBEdit") ? TavrinUtils::TavrinGetForm(edit, true, false)
                                                                             : edit->parentWidget();
    } catch (...) {
        TQorExceptionHelper::InsertStackInfo(QStringLiteral("InitPubFastSearchForm~") + who + QStringLiteral("~GetParentForm"));
    }
    try {
        if (!holder)
            return;
        // Changing the parent hides a widget in Qt, so it is done only when the holder differs.
        // Clearing the window flag makes the list a child inside the holder instead of a window of
        // its own.
        if (form->parentWidget() != holder)
            form->setParent(holder, form->windowFlags() & ~Qt::Window);
        if (edit->inherits("TQorEdit") || edit->inherits("TQorDBEdit")) {
            // For an edit at 20, 30 with height 21 the lower left corner is 20, 51 and the list
            // goes to 21, 50, overlapping the edit's lower edge by one pixel.
            const QPoint p = edit->mapTo(holder, QPoint(0, edit->height()));
            form->move(p.x() + 1, p.y() - 1);
        } else {
            form->resize(400, 100);
        }
    } catch (...) {
        TQorExceptionHelper::InsertStackInfo(QStringLiteral("InitPubFastSearchForm~") + who + QStringLiteral("~Parent"));
    }
}

QFont QorLabelFont()
{
    // The shared font is returned as a copy, so changing the result does not affect other labels.
    // Arial 8 stands in as long as no shared font exists.
    if (const QFont* shared = QorControls::LabelFont())
        return *shared;
    return QFont(QStringLiteral("Arial"), 8);
}

QList<QStringList> PaletteGroups()
{
    // The first group holds the edits, the second the lists, grids and helpers. The names are
    // plain strings, so the compiler does not notice when a class is renamed.
    return {
        {QStringLiteral("TQorDBEdit"), QStringLiteral("TQorEdit"), QStringLiteral("TQorDBCheckBox"),
         QStringLiteral("TQorCheckBox"), QStringLiteral("TQorDBDateEdit"), QStringLiteral("TQorDateEdit"),
         QStringLiteral("TQorDBLookupEdit"), QStringLiteral("TQorLookupEdit"), QStringLiteral("TQorDBPickEdit"),
         QStringLiteral("TQorPickEdit"), QStringLiteral("TQorDBTimeEdit"), QStringLiteral("TQorTimeEdit"),
         QStringLiteral("TQorDBCalcEdit"), QStringLiteral("TQorDBMemo")},
        {QStringLiteral("TQorDBTreeView2"), QStringLiteral("TQorTreeView2"), QStringLiteral("TQorDBGrid2"),
         QStringLiteral("TQorDBPivotGrid"), QStringLiteral("TQorDBNavigator"), QStringLiteral("TQorDataSource"),
         QStringLiteral("TQorDocumentViewer"), QStringLiteral("TQorColumnHandler")},
    };
}

// ---------------------------------------------------------------- memo windows

TAbstractMemoForm* CreateMemoForm(QObject* owner)
{
    // Both ways to end without a window throw, so callers can use the result without a null test.
    if (!GetMemoFormConstructor)
        throw Exception(QStringLiteral("No memo window is installed (GetMemoFormConstructor is empty)"));
    TAbstractMemoForm* form = GetMemoFormConstructor(owner);
    if (!form)
        throw Exception(QStringLiteral("The memo window constructor returned no window"));
    return form;
}

QString MemoCaption(const TField* field)
{
    if (!field)
        return {};
    // A label equal to the field name says nothing to the user, so a general text is put in front:
    // a field note without its own label gives "Zusatztext  ~ note", or the wording stored under
    // 3108.
    if (field->DisplayLabel() == field->FieldName())
        return TavrinCommon::makeText(3108, QStringLiteral("Zusatztext")) + QStringLiteral("  ~ ") + field->FieldName();
    return field->DisplayLabel();
}

} // namespace QorDBControls

TAbstractMemoForm::TAbstractMemoForm(QObject* owner, QWidget* parent)
    : TQorBaseForm(owner, parent)
{
}

QString TAbstractMemoForm::GetModulName()
{
    // The virtual metaObject gives the class of the actual window, not this base class. A set
    // AlternativeClassName takes precedence, so a window can go by another module name.
    return AlternativeClassName.isEmpty() ? QString::fromLatin1(metaObject()->className()) : AlternativeClassName;
}
