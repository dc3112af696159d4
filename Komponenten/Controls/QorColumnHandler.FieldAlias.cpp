// Column set-up from the field aliases: captions, hints, visibility, focus, editors and
// read-only states of every column of a banded view, from its field and its alias row.
#include "Komponenten/Controls/QorColumnHandler.h"
#include "Komponenten/UPrintSettings.h"
#include "Komponenten/Controls/QorGridSpecialColumns.h"

#include "Komponenten/Controls/QorDBControls.h"
#include "Komponenten/Controls/QorGridView.h"
#include "Komponenten/TavrinUtils.Dialogs.h"
#include "Komponenten/TavrinUtils.FormLookup.h"
#include "Komponenten/UDataModul_Brevant.h"
#include "outside/Fendril280/UTavrinClasses.h"
#include "outside/Fendril280/UUserRights.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/GorvathUtils.h"
#include "outside/Gorvath280/TavrinCommon.Text.h"
#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/grid/GridBandedView.h"
#include "platform/grid/GridCellEditorFactory.h"
#include "platform/query/PgQuery.h"
#include "platform/ui/Graphics.h"
#include "rtl/UQorRtl.Utils.h"

#include <QLocale>
#include <QMutexLocker>

namespace {

// kClass and kButtons are keys of a column's Editor.Properties map. The other names are values
// stored under kClass, so the kind of editor a column has is decided by comparing these strings.
const QString kClass = QStringLiteral("Class");
const QString kButtons = QStringLiteral("Buttons");
const QString kButtonEdit = QStringLiteral("TcxButtonEditProperties");
const QString kBlobEdit = QStringLiteral("TcxBlobEditProperties");
const QString kDateEdit = QStringLiteral("TcxDateEditProperties");
const QString kCheckBox = QStringLiteral("TcxCheckBoxProperties");
const QString kMemo = QStringLiteral("TcxMemoProperties");

// Pairs a properties class name with the kind that SetEditorClass writes into the description.
struct TEditorClass
{
    QString name;
    QString kind;
};

// The properties classes the set-up hands out or recognises, with the editor kind the
// cell-editor factory knows them by.
const QList<TEditorClass>& EditorClasses()
{
    namespace K = GridEditorKind;
    // A class name missing from this table can still be given to a column; SetEditorClass then
    // stores the name but leaves the kind at Default.
    static const QList<TEditorClass> classes{
        {kButtonEdit, K::Button},
        {QStringLiteral("TcxCustomCheckBoxProperties"), K::Check},
        {kCheckBox, K::Check},
        {kDateEdit, K::Date},
        {QStringLiteral("TcxTimeEditProperties"), K::Time},
        {QStringLiteral("TcxTextEditProperties"), K::Text},
        {QStringLiteral("TcxMaskEditProperties"), K::Mask},
        {kBlobEdit, K::Blob},
        {kMemo, K::Memo},
        {QStringLiteral("TcxComboBoxProperties"), K::Combo},
        {QStringLiteral("TcxLookupComboBoxProperties"), K::Lookup},
        {QStringLiteral("TcxCalcEditProperties"), K::Calc},
        {QStringLiteral("TcxProgressBarProperties"), K::Progress},
        {QStringLiteral("TcxImageProperties"), K::Image},
    };
    return classes;
}

// An empty result means that no editor has been chosen yet. The set-up methods rely on this to
// tell a column they may assign from one that must keep its editor.
QString EditorClass(const TGridColumn& column)
{
    return column.Editor.Properties.value(kClass).toString();
}

bool IsClass(const TGridColumn& column, const QString& name)
{
    return EditorClass(column).compare(name, Qt::CaseInsensitive) == 0;
}

bool IsOneOf(const TGridColumn& column, std::initializer_list<const char*> names)
{
    const QString cls = EditorClass(column);
    for (const char* n : names)
        if (cls.compare(QLatin1String(n), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool IsDropDown(const TGridColumn& column)
{
    return IsOneOf(column, {"TcxDateEditProperties", "TcxComboBoxProperties", "TcxLookupComboBoxProperties",
                            "TcxBlobEditProperties", "TcxCalcEditProperties", "TcxPopupEditProperties",
                            "TcxImageComboBoxProperties"});
}

// Builds a fresh description and replaces the old one whole, so earlier properties, handlers and
// the read-only flag are lost. Callers therefore insert their own properties after this call, not
// before it.
void SetEditorClass(TGridColumn& column, const QString& name)
{
    TGridEditorDescription d;
    d.Kind = GridEditorKind::Default;
    for (const TEditorClass& c : EditorClasses())
        if (c.name == name)
            d.Kind = c.kind;
    d.Properties.insert(kClass, name);
    // The one button put in here has no action. RemoveIdleButtons takes it out again unless a
    // click handler has been set by then, which turns the cell into plain text.
    if (name == kButtonEdit)
        d.Properties.insert(kButtons, QVariantList{QVariantMap{{QStringLiteral("Kind"), QStringLiteral("Glyph")},
                                                               {QStringLiteral("Visible"), true},
                                                               {QStringLiteral("HasAction"), false}}});
    column.Editor = d;
}

QVariantList Buttons(const TGridColumn& column)
{
    return column.Editor.Properties.value(kButtons).toList();
}

// A handler can be stored in two ways, as a method name or as a code address kept as an integer.
// Either one counts, and an address of 0 means none.
bool HasButtonHandler(const TGridColumn& column)
{
    return !column.Editor.Properties.value(QStringLiteral("OnButtonClick")).toString().isEmpty()
        || column.Editor.Properties.value(QStringLiteral("OnButtonClickCode")).toULongLong() != 0;
}

// A button edit whose first button has no action and no click handler is a plain text cell.
void RemoveIdleButtons(TGridColumn& column)
{
    // The first button alone is tested, but the whole list is emptied. An empty list is stored
    // rather than the key removed, so the column keeps its button class.
    const QVariantList buttons = Buttons(column);
    if (!buttons.isEmpty() && !buttons.first().toMap().value(QStringLiteral("HasAction")).toBool() && !HasButtonHandler(column))
        column.Editor.Properties.insert(kButtons, QVariantList());
}

bool IsMemoField(const TField* field)
{
    return field && (field->DataType() == ftMemo || field->DataType() == ftWideMemo);
}

bool IsBlobField(const TField* field)
{
    return field && (IsMemoField(field) || field->DataType() == ftBlob);
}

// Returns null when a link in the chain of grid, source and dataset is missing, or when the name
// is empty, so callers need just one null check.
TField* FieldOf(TGridBandedView* grid, const QString& fieldName)
{
    TDataSource* source = grid ? grid->DataSource() : nullptr;
    TDataSet* ds = source ? source->DataSet() : nullptr;
    return ds && !fieldName.isEmpty() ? ds->FindField(fieldName) : nullptr;
}

// A grid control of the class that offers the text and code editor dialogs.
bool OnDBGrid2(const TGridBandedView* grid)
{
    // The search starts at the view's parent and climbs to the top, so the view may sit at a
    // deeper level inside the control. The inherits call also accepts classes derived from the
    // named one.
    for (const QObject* p = grid ? grid->parent() : nullptr; p; p = p->parent())
        if (p->inherits("TQorDBGrid2"))
            return true;
    return false;
}

// Reads one flag of the current user's rights. A missing data module or a standard exception
// counts as the right not being granted, so the set-up goes on with the restricted behaviour.
bool RightsFlag(bool (TUserRights::*flag)() const)
{
    try {
        return DM1 && (CurrentRights().*flag)();
    } catch (const std::exception&) {
        return false;
    }
}

// Develop hints met while the text lock is held are shown after it is released.
thread_local int t_setupDepth = 0;
// Both variables are per thread, so a set-up running in one thread does not collect or hold back
// the hints of another.
thread_local QStringList t_pendingHints;

void ShowDevelopHint(const QString& text)
{
    // A depth above zero means that InternalLoadFieldAlias is running in this thread and will show
    // the text at its end. When SetColumnReadOnly is called on its own, the hint appears at once.
    if (t_setupDepth > 0)
        t_pendingHints.append(text);
    else
        TavrinUtils::RaiseInformation(text);
}

bool HasOption(const QStringList& options, const char* name)
{
    return options.contains(QLatin1String(name), Qt::CaseInsensitive);
}

// The content style of read-only columns, copied into the view from the package data module.
void EnsureInfoStyle(TGridBandedView* grid)
{
    // The style is copied once per view. Later calls find the name and leave the entry as it is,
    // so a later change in the data module does not reach a view that already has it.
    if (!grid || grid->Styles().contains(TQorColumnHandler::StyleInfoBkName))
        return;
    TGridStyle style;
    if (QorDM_Brevant && QorDM_Brevant->StyleInfoBk) {
        const TcxStyle& info = *QorDM_Brevant->StyleInfoBk;
        // Colours are taken over only where the source style has them assigned; otherwise the new
        // style keeps its default for that part.
        if (info.ColorAssigned())
            style.Color = Graphics::ToQColor(info.Color());
        if (info.TextColorAssigned())
            style.TextColor = Graphics::ToQColor(info.TextColor());
        style.HasFont = info.FontAssigned();
        style.Font = info.Font();
    } else {
        style.Color = Graphics::ToQColor(clInfoBk);
    }
    grid->Styles().insert(TQorColumnHandler::StyleInfoBkName, style);
}

} // namespace

bool TQorColumnHandler::HasF2ButtonCode(const TGridColumn& column)
{
    // Recognises the code address that InternalLoadFieldAlias stores for the editor dialogs. The
    // null test matters because a column without a handler reads as 0 and would otherwise equal an
    // unset F2ButtonCode.
    const quintptr code = quintptr(column.Editor.Properties.value(QStringLiteral("OnButtonClickCode")).toULongLong());
    return F2ButtonCode && code == quintptr(F2ButtonCode);
}

// ------------------------------------------------------------------ editors

void TQorColumnHandler::SetPropertiesClass(TGridColumn* column, TField* field, TGridBandedView* grid)
{
    // Picks an editor from the field type if the column has none, then runs InitPropertiesClass in
    // either case. For example, an ftInteger column without a class becomes a button edit with one
    // idle button, and InitPropertiesClass empties that list, leaving a plain text cell.
    if (!column || !field)
        return;
    if (EditorClass(*column).isEmpty()) {
        switch (field->DataType()) {
        case ftString: case ftSmallint: case ftInteger: case ftFloat: case ftWideString: case ftLargeint:
            SetEditorClass(*column, kButtonEdit);
            break;
        case ftBoolean: SetEditorClass(*column, QStringLiteral("TcxCustomCheckBoxProperties")); break;
        case ftDate: case ftDateTime: SetEditorClass(*column, kDateEdit); break;
        case ftTime: SetEditorClass(*column, QStringLiteral("TcxTimeEditProperties")); break;
        default: break; // no field type of this data layer plays the kit's text type
        }
        // Noted only for a date editor assigned here. InitPropertiesClass reads the mark to decide
        // whether the cell shows a time part.
        if (IsClass(*column, kDateEdit))
            column->Editor.Properties.insert(QStringLiteral("DateOnly"), field->DataType() == ftDate);
    }
    InitPropertiesClass(column, field, grid);
}

void TQorColumnHandler::AssignPropertiesClass(TGridColumn* column, const QString& className)
{
    if (column)
        SetEditorClass(*column, className);
}

// Completes the editor a column already has, and chooses one itself just for memo fields. It fills
// most settings only where they are empty, so it can run again on the same column, as happens when
// SetPropertiesClass follows it in the set-up.
void TQorColumnHandler::InitPropertiesClass(TGridColumn* column, TField* field, TGridBandedView* grid)
{
    if (!column)
        return;
    // A memo field gets the popup editor if its dataset is open, the view does not show blobs as
    // text, and the query knows a source table for the column. PostgreSQL reports table OID 0 for
    // a computed column, so such text gets no editor here.
    if (EditorClass(*column).isEmpty() && field && field->DataSet() && field->DataSet()->Active() && IsMemoField(field)) {
        auto* view = qobject_cast<TQorGridView*>(grid);
        auto* query = qobject_cast<TPgQuery*>(field->DataSet());
        if (!(view && view->_BlobAsText) && query && query->ColumnTableOid(field->FieldName()) != 0) {
            SetEditorClass(*column, kBlobEdit);
            column->Editor.Properties.insert(QStringLiteral("BlobEditKind"), QStringLiteral("memo"));
        }
    }
    if (!column->Editable)
        column->ShowEditButtons = 1;
    if (IsClass(*column, kButtonEdit))
        RemoveIdleButtons(*column);
    QVariantMap& p = column->Editor.Properties;
    // Also catches the popup assigned a few lines above in the same call. In a TQorDBGrid2 the
    // text dialog takes the place of the drop-down, but a handler that is already set stays.
    if (IsClass(*column, kBlobEdit) && p.value(QStringLiteral("BlobEditKind")).toString() == u"memo"
        && p.value(QStringLiteral("OnInitPopup")).toString().isEmpty() && OnDBGrid2(grid)) {
        p.insert(QStringLiteral("DropDownWhenActivated"), false);
        p.insert(QStringLiteral("OnInitPopup"), QStringLiteral("FieldEditTxtBtClick"));
    }
    if (IsClass(*column, kDateEdit)) {
        p.insert(QStringLiteral("ShowWeekNumbers"), true);
        p.insert(QStringLiteral("DateButtons"), QStringList{QStringLiteral("Clear"), QStringLiteral("Today")});
        // Shows time unless the field is a date and the column is marked date-only.
        const bool showsTime = field ? (field->DataType() != ftDate || !p.value(QStringLiteral("DateOnly")).toBool())
                                     : !p.value(QStringLiteral("DateOnly")).toBool();
        // The registered date format goes in only for cells without a time part and without a
        // format of their own. An ftDate field marked DateOnly gets it; an ftDateTime field counts
        // as showing time whatever the mark says, so it does not.
        const QString registered = DefaultEditorFor(ftDate).Properties.value(QStringLiteral("DisplayFormat")).toString();
        if (!showsTime && p.value(QStringLiteral("DisplayFormat")).toString().isEmpty() && !registered.isEmpty())
            p.insert(QStringLiteral("DisplayFormat"), registered);
    }
    if (IsClass(*column, kCheckBox))
        column->Editor.ImmediatePost = true;
}

// Locks or unlocks one column. Locking prefers the column's editor and falls back to the field's
// own read-only flag where the editor class offers no known way, so the result depends on the
// class and the caller should settle that first.
void TQorColumnHandler::SetColumnReadOnly(TGridBandedView* grid, TGridColumn* column, TField* field, bool value)
{
    if (!column)
        return;
    QVariantMap& p = column->Editor.Properties;
    // Unlocking resets the column alone and does not touch the field. The style is cleared only if
    // it is the read-only one, so a style set by others survives.
    if (!value) {
        column->Editable = true;
        if (column->StyleName == StyleInfoBkName)
            column->StyleName.clear();
        column->ShowEditButtons = 0;
        column->Editor.ReadOnly = false;
        return;
    }
    // An editor open on this very column is closed first, since its description is about to
    // change.
    if (grid && grid->Editing() && grid->FocusedColumn() == grid->ColumnIndex(column))
        grid->HideEditor(false);
    // A column with its own style keeps it. The style is put into the view before the column
    // refers to it by name.
    if (column->StyleName.isEmpty()) {
        EnsureInfoStyle(grid);
        column->StyleName = StyleInfoBkName;
    }
    column->ShowEditButtons = 1;
    // SetEditorClass assigns into the same Editor member, so the reference p taken above stays
    // valid. The column then passes through the button branch below, which removes the idle
    // button.
    if (!column->Editable && EditorClass(*column).isEmpty()) {
        // Editable with a read-only editor: the text can still be selected and copied.
        SetEditorClass(*column, kButtonEdit);
        column->Editable = true;
        column->Editor.ReadOnly = true;
    }
    const bool memo = field && (field->DataType() == ftMemo || field->DataType() == ftWideMemo);
    if (IsOneOf(*column, {"TcxCheckBoxProperties", "TcxCustomCheckBoxProperties"})) {
        column->Editor.ReadOnly = true;
    } else if (IsDropDown(*column)) {
        // A locked date-time cell without an edit format gets the locale's short date and short
        // time joined by a space, in a German locale a pattern such as dd.MM.yy HH:mm. A format
        // already set is kept.
        if (field && field->DataType() == ftDateTime && IsClass(*column, kDateEdit) && p.value(QStringLiteral("EditFormat")).toString().isEmpty()) {
            const QLocale locale;
            p.insert(QStringLiteral("EditFormat"), QString(locale.dateFormat(QLocale::ShortFormat) + u' ' + locale.timeFormat(QLocale::ShortFormat)));
        }
        column->Editor.ReadOnly = true;
    } else if (IsClass(*column, kButtonEdit)) {
        RemoveIdleButtons(*column);
        column->Editor.ReadOnly = true;
    } else if (!memo) {
        // What arrives here is neither check box, drop-down nor button edit, and its field is no
        // memo. Text and mask editors are locked in the column.
        if (IsOneOf(*column, {"TcxMaskEditProperties", "TcxTextEditProperties"})) {
            column->Editor.ReadOnly = true;
        } else if (IsOneOf(*column, {"TcxProgressBarProperties", "TcxImageProperties"})) {
            // Nothing to edit in them.
        } else if (field && field->DataType() == ftBlob) {
            // Binary content is not edited in the cell anyway.
        } else {
            // Last resort: the field itself is locked, which reaches beyond this column to
            // whatever else uses the field object. An ftTime column ends here, because its
            // TcxTimeEditProperties class matches none of the tests above.
            if (field)
                field->SetReadOnly(true);
            if (UQorRtl::Utils::IsDevelopSystem())
                ShowDevelopHint(QStringLiteral("[Develop-Hint] TQorColumnHandler.InitColumns: SetColumnReadOnly/SetPropertiesClass für\n"
                                               "DataType=%1 und Properties=%2 ist nicht implementiert.\n"
                                               "Das Feld %3 ist möglicherweise nicht schreibgeschützt.\n"
                                               "Diese Meldung wird nur auf einer Develop-Datenbank angezeigt.")
                                    .arg(field ? FieldTypeName(field->DataType()) : QString(),
                                         EditorClass(*column).isEmpty() ? QStringLiteral("nil") : EditorClass(*column),
                                         field ? field->FieldName() : column->FieldName));
        }
    } else if (IsClass(*column, kBlobEdit)) {
        column->Editor.ReadOnly = true;
    } else if (field) {
        // A memo field whose editor is not the popup, for example the memo class given by the
        // TextField option, is locked through the field.
        field->SetReadOnly(true);
    }
}

// ------------------------------------------------------------------ the set-up

void TQorColumnHandler::InternalLoadFieldAlias(TGridBandedView* grid, const QString& fieldAliasTableName, TDisplayModes mode)
{
    // Walks over the columns once and applies to each, in fixed order, editor, special column,
    // caption, visibility, focus, read-only state and width. Later steps override earlier ones, so
    // moving a block changes which rule wins. Nothing is done at design time.
    if (!grid || (Components::State(grid) & Components::csDesigning))
        return;
    const bool isAdmin = RightsFlag(&TUserRights::GetIsAdmin);
    const bool adminUser = RightsFlag(&TUserRights::GetAdmin_User);
    // Auto beats the explicit caption bits: they are cleared and exactly one is set. For example,
    // Auto together with MixedQC ends as DisplayName alone for an ordinary user outside a develop
    // system, and no alternate caption is written either.
    if (mode & dmCaption_Auto) {
        mode &= ~(dmCaption_Auto | dmCaption_FieldName | dmCaption_DisplayName | dmCaption_Mixed | dmCaption_DisplayNameQC | dmCaption_MixedQC);
        // Administrators work with field names; the admin user and developers see both.
        if (isAdmin)
            mode |= dmCaption_FieldName;
        else if (adminUser || UQorRtl::Utils::IsDevelopSystem())
            mode |= dmCaption_Mixed;
        else
            mode |= dmCaption_DisplayName;
    }
    const bool mixed = mode & (dmCaption_Mixed | dmCaption_MixedQC);
    const bool dbAdmin = DM1 && DM1->FIsAdmin;
    const bool inIde = UQorRtl::Utils::IsIDEProcess();

    // Declared outside the block so that it outlives the guards inside, which fill it on leaving.
    QStringList hints;
    {
        grid->BeginUpdate();
        // Guards run in reverse order of declaration: first the hints are collected, then the text
        // lock is released, and last the grid update ends. EndUpdate therefore runs without the
        // lock held by this call.
        const auto endUpdate = qScopeGuard([grid] { grid->EndUpdate(); });
        // SelectFieldAlias and SelectedFieldAlias are two steps on shared TDM1 data. Holding the
        // lock over the whole loop keeps another thread that takes it from selecting a different
        // row in between.
        QMutexLocker textLock(&TDM1::FTextBlock);
        ++t_setupDepth;
        // Only the outermost call in a thread takes the waiting hints. A nested call leaves them
        // in the list, because an outer call still holds the lock.
        const auto leave = qScopeGuard([&hints] {
            --t_setupDepth;
            if (t_setupDepth == 0)
                hints = std::exchange(t_pendingHints, {});
        });

        auto* view = qobject_cast<TQorGridView*>(grid);
        // A loaded layout carries the user's own choice of visible columns, so several of the
        // visibility steps below are skipped when there is one.
        const bool hasLayout = view && !view->LoadedGridLayout().isEmpty();
        const bool alwaysCustomize = view && view->ColumnHandler() && view->ColumnHandler()->Active()
            && view->ColumnHandler()->Settings()->FAlwaysCustomize;
        TDataSource* source = grid->DataSource();
        // The field's display label is used for captions only if the source is a business object;
        // with other sources the caption starts from the field name.
        const bool business = qobject_cast<TQorClass*>(source) != nullptr;

        bool printSettingsColumnMet = false;
        // Runs from the last column down because DeleteColumn shifts the ones behind it. Those
        // have been handled already, so no column is skipped.
        for (int i = grid->ColumnCount() - 1; i >= 0; --i) {
            TGridColumn* column = &grid->Column(i);
            TField* field = FieldOf(grid, column->FieldName);
            // The field's own spelling of the name is preferred. A column whose field is not in
            // the dataset keeps its configured name and is still set up, with field being null.
            const QString fieldName = field ? field->FieldName() : column->FieldName;

            const bool hasAlias = TDM1::SelectFieldAlias(fieldName, fieldAliasTableName);
            const std::optional<TFieldAliasRow> alias = hasAlias ? TDM1::SelectedFieldAlias() : std::nullopt;
            // The alias row's options are a comma-separated list. " ReadOnly, Hidden" gives
            // "ReadOnly" and "Hidden" after trimming. HasOption compares whole entries without
            // regard to case, so "ReadOnlyForNonAdmin" does not count as "ReadOnly". Without an
            // alias row the list is empty and no option applies.
            const QStringList options = alias ? alias->Constraints.split(u',', Qt::SkipEmptyParts) : QStringList();
            QStringList opts;
            for (const QString& o : options)
                opts.append(o.trimmed());

            // In this mode memo fields keep their editor, and the read-only and upper-case steps
            // leave them alone too. Captions, visibility and widths are still set.
            const bool ignoreBlob = (mode & dmProperties_NoBlobs) && IsMemoField(field);

            // A column bound to no field name is removed unless it has a change handler or is the
            // one named here. A column with a name but no matching field stays.
            if (fieldName.isEmpty() && column->Editor.Properties.value(QStringLiteral("OnEditValueChanged")).toString().isEmpty()
                && column->Name != u"FieldsViewRealVisible") {
                grid->DeleteColumn(i);
                continue;
            }

            // Editors.
            if (!ignoreBlob) {
                InitPropertiesClass(column, field, grid);
                // InitPropertiesClass assigns no class to dates, so they get theirs here. Other
                // types may stay without a class until the read-only or upper-case step needs one.
                if (field && (field->DataType() == ftDate || field->DataType() == ftDateTime) && EditorClass(*column).isEmpty())
                    SetPropertiesClass(column, field, grid);
                if (HasOption(opts, "TextField")) {
                    // Replaces whatever editor was chosen so far. Blob and memo fields get the
                    // memo; others get a button edit with an empty button list, which acts as a
                    // plain text cell.
                    if (IsBlobField(field)) {
                        SetEditorClass(*column, kMemo);
                    } else {
                        SetEditorClass(*column, kButtonEdit);
                        column->Editor.Properties.insert(kButtons, QVariantList());
                    }
                }
                if (HasOption(opts, "TextPopup")) {
                    if (!IsClass(*column, kBlobEdit))
                        SetEditorClass(*column, kBlobEdit);
                    // Handlers are removed so that the popup itself opens. This includes the text
                    // dialog that InitPropertiesClass may have just entered as OnInitPopup.
                    column->Editor.Properties.remove(QStringLiteral("OnButtonClick"));
                    column->Editor.Properties.remove(QStringLiteral("OnButtonClickCode"));
                    column->Editor.Properties.remove(QStringLiteral("OnButtonClickObject"));
                    column->Editor.Properties.remove(QStringLiteral("OnInitPopup"));
                    column->Editor.Properties.insert(QStringLiteral("DropDownWhenActivated"), true);
                }
                static const QList<QPair<const char*, QString>> editorDialogs{
                    {"SQLEditor", QStringLiteral("FieldEditSqlBtClick")},   {"PascalEditor", QStringLiteral("FieldEditPasBtClick")},
                    {"DFMEditor", QStringLiteral("FieldEditDfmBtClick")},   {"PythonEditor", QStringLiteral("FieldEditPyBtClick")},
                    {"XMLEditor", QStringLiteral("FieldEditXmlBtClick")},   {"INIEditor", QStringLiteral("FieldEditIniBtClick")},
                    {"Text2Editor", QStringLiteral("FieldEditTxt2BtClick")}, {"TextEditor", QStringLiteral("FieldEditTxtBtClick")},
                };
                // The first match in the table's order wins, not the order in the alias row:
                // "TextEditor,SQLEditor" picks the SQL dialog, because SQLEditor stands earlier in
                // the table.
                QString dialog;
                for (const auto& [option, handler] : editorDialogs)
                    if (dialog.isEmpty() && HasOption(opts, option))
                        dialog = handler;
                // The dialogs exist in a TQorDBGrid2 only, so elsewhere the option has no effect.
                // Since this step follows TextPopup, a dialog option wins when both are given.
                if (!dialog.isEmpty() && OnDBGrid2(grid)) {
                    if (!IsClass(*column, kBlobEdit))
                        SetEditorClass(*column, kBlobEdit);
                    QVariantMap& p = column->Editor.Properties;
                    QVariantList buttons = p.value(kButtons).toList();
                    // An empty list becomes one ellipsis button. A list with one button has it
                    // hidden and the ellipsis added at index 1, so the old button keeps its index.
                    // Longer lists are left as they are.
                    if (buttons.size() <= 1) {
                        if (!buttons.isEmpty()) {
                            QVariantMap first = buttons.first().toMap();
                            first.insert(QStringLiteral("Visible"), false);
                            buttons[0] = first;
                        }
                        buttons.append(QVariantMap{{QStringLiteral("Kind"), QStringLiteral("Ellipsis")},
                                                   {QStringLiteral("Visible"), true},
                                                   {QStringLiteral("HasAction"), false}});
                        p.insert(kButtons, buttons);
                    }
                    // A handler set elsewhere has priority, and then the popup settings stay
                    // untouched too. The function address is stored as an integer, the form
                    // HasF2ButtonCode compares against.
                    if (!HasButtonHandler(*column)) {
                        p.insert(QStringLiteral("OnButtonClickCode"), qulonglong(quintptr(F2ButtonCode)));
                        p.insert(QStringLiteral("OnButtonClickObject"), QVariant::fromValue<QObject*>(TavrinUtils::TavrinGetForm(grid, true)));
                        p.insert(QStringLiteral("DropDownWhenActivated"), false);
                        p.insert(QStringLiteral("OnInitPopup"), dialog);
                    }
                }
                // The preview field needs the full text in view, so its popup editor gives way to
                // the memo. As SetEditorClass drops the old description, dialog settings made just
                // above go with it.
                if (grid->Options().ShowPreview && grid->Options().PreviewFieldName.compare(column->FieldName, Qt::CaseInsensitive) == 0
                    && (EditorClass(*column).isEmpty() || IsClass(*column, kBlobEdit)))
                    SetEditorClass(*column, kMemo);
            }

            // The view's special columns: percent done, typed parameters, order type, print
            // settings and icon status.
            if (view) {
                // These run after the general editor choice so that a special column can replace
                // the editor it was given.
                view->InitFieldProzFertigColumn(*column);
                view->InitRecnoParamColumns(*column);
                view->InitAbZuTypeColumn(*column);
                const QString printSettings = TPrintSettings::GetFieldName();
                // The print settings column is recognised by its field or by its own name. The
                // flag keeps the call after the loop from asking for a second one.
                if (fieldName.compare(printSettings, Qt::CaseInsensitive) == 0
                    || column->Name.compare(printSettings, Qt::CaseInsensitive) == 0) {
                    view->InitPrintSettingsColumn(column);
                    printSettingsColumnMet = true;
                }
                if (TQorGridSpecialColumns::IsIconStatusColumn(fieldName))
                    view->InitIconStatusColumn(*column);
            }

            // Captions and hints.
            if (inIde) {
                column->ImageIndex = -1;
                column->Hint.clear();
                if (field)
                    column->Caption = field->DisplayLabel().isEmpty() ? fieldName : field->DisplayLabel();
                column->AlternateCaption.clear();
            } else {
                if (alias && alias->ImageIndex >= 0 && HasOption(opts, "ShowIcon") && QorDBControls::DBControlsImagesList)
                    column->ImageIndex = alias->ImageIndex;
                column->Hint.clear();
                column->AlternateCaption.clear();
                // In field name mode texts and labels are not looked up. A column without a name
                // keeps the caption it has.
                if (mode & dmCaption_FieldName) {
                    if (!fieldName.isEmpty())
                        column->Caption = fieldName;
                } else {
                    QString label = business && field ? field->DisplayLabel() : QString();
                    while (!label.isEmpty() && label.back().isSpace())
                        label.chop(1);
                    // Two lookups in rising priority: a text code found in the field name, then
                    // the alias row's text number. Without a hit the display label stays.
                    if (!dbAdmin) {
                        if (TavrinCommon::makeTextCheck(fieldName))
                            label = TavrinCommon::makeText(fieldName, QStringLiteral("*"));
                        if (alias && alias->TextNo > 0) {
                            const QString text = TavrinCommon::makeText(alias->TextNo, QStringLiteral("*"));
                            // A result with this prefix is not taken as a text, so the label found
                            // before remains.
                            if (!text.startsWith(QLatin1String("?xtt")))
                                label = text;
                        }
                    }
                    // With the label "Preis" and the field "vk_preis" the hint reads "Preis
                    // (vk_preis)". If the label is empty or equals the field name, the name stands
                    // alone.
                    if (mixed)
                        column->Hint = label.isEmpty() || label.compare(fieldName, Qt::CaseInsensitive) == 0
                            ? fieldName
                            : label + QStringLiteral(" (") + fieldName + u')';
                    QString caption = label.isEmpty() ? fieldName : label;
                    // The caption can itself hold a text code, for instance one from the display
                    // label, so it is resolved once more. This check also runs when the lookups
                    // above were skipped.
                    if (TavrinCommon::makeTextCheck(caption))
                        caption = TavrinCommon::makeText(caption, QStringLiteral("*"));
                    column->Caption = caption;
                }
                const QString aliasHint = alias ? TDM1::GetFieldAliasHint(fieldName, fieldAliasTableName) : QString();
                // In the mixed modes the alias hint goes below the name line built above;
                // otherwise it is the whole hint.
                if (!aliasHint.isEmpty()) {
                    if (mixed)
                        column->Hint = (column->Hint.isEmpty() ? fieldName : column->Hint) + QStringLiteral("\n\n") + aliasHint;
                    else
                        column->Hint = aliasHint;
                }
                if (field && (mode & (dmCaption_DisplayNameQC | dmCaption_MixedQC)))
                    column->AlternateCaption = fieldName;
            }

            // Visibility.
            if (mode & dmVisible_ReloadFromField) {
                // Starts from the field's own setting; the steps below then narrow or widen it.
                // With a loaded layout the column's visibility is kept, and a column without a
                // field is shown.
                column->VisibleForCustomization = true;
                if (!hasLayout)
                    column->Visible = !field || field->Visible();
            }
            static const QStringList hiddenNames{QStringLiteral("p_me"), QStringLiteral("ekp_source_table"),
                                                 QStringLiteral("ekp_source_dbrid"), QStringLiteral("DummyCalc")};
            // Hides technical columns from non-administrators, even with a loaded layout. The
            // tests look at the end of the name, so "kunde_id" is hidden but a plain "id" is not.
            // Steps further down, such as the Visible option, can still turn one on.
            if (!isAdmin
                && (fieldName.endsWith(QLatin1String("_id"), Qt::CaseInsensitive) || fieldName.endsWith(QLatin1String("_rtf"), Qt::CaseInsensitive)
                    || fieldName.endsWith(QLatin1String("tablename"), Qt::CaseInsensitive)
                    || fieldName.endsWith(QLatin1String("dbrid"), Qt::CaseInsensitive) || hiddenNames.contains(fieldName, Qt::CaseInsensitive))) {
                column->Visible = false;
                column->VisibleForCustomization = false;
            }
            // The display mode goes first and the alias options second, so an option beats the
            // mode. Of the two options, Hidden beats Visible.
            if (!hasLayout) {
                const bool control = IsControlColumn(fieldName);
                if ((mode & dmVisible_ShowControl) && control)
                    column->Visible = true;
                else if ((mode & dmVisible_ShowAll) && !control)
                    column->Visible = true;
                if (!isAdmin) {
                    if (HasOption(opts, "Hidden"))
                        column->Visible = false;
                    else if (HasOption(opts, "Visible"))
                        column->Visible = true;
                }
            }
            // Unlike the block above, these two rules also override a loaded layout.
            if (HasOption(opts, "HiddenForNonAdmin") && !adminUser && !isAdmin)
                column->Visible = false;
            if (HasOption(opts, "VisibleForAdmin") && (adminUser || isAdmin))
                column->Visible = true;
            // A reason to offer the column outranks HideCustomize, so administrators can reach a
            // column hidden from customization further up.
            if (HasOption(opts, "ShowCustomize") || alwaysCustomize || isAdmin)
                column->VisibleForCustomization = true;
            else if (HasOption(opts, "HideCustomize"))
                column->VisibleForCustomization = false;

            // Focus.
            if (mode & dmVisible_ResetAccess)
                column->Focusable = true;
            if (HasOption(opts, "NotFocusable") && !isAdmin)
                column->Focusable = false;

            // Read-only.
            if (!ignoreBlob) {
                // Unlocks first, so that a lock left by an earlier run does not remain when the
                // alias no longer asks for it.
                if (mode & dmVisible_ResetAccess)
                    SetColumnReadOnly(grid, column, field, false);
                // The dbrid column is locked for all but administrators. ReadOnly binds the admin
                // user as well, while ReadOnlyForNonAdmin exempts that user.
                if (!isAdmin
                    && (fieldName.compare(QLatin1String("dbrid"), Qt::CaseInsensitive) == 0 || HasOption(opts, "ReadOnly")
                        || (HasOption(opts, "ReadOnlyForNonAdmin") && !adminUser))) {
                    // Must come before the lock. A string column without a class gets a button
                    // edit here and is locked in its editor; without this step the lock would fall
                    // on the field itself.
                    SetPropertiesClass(column, field, grid);
                    SetColumnReadOnly(grid, column, field, true);
                }
            }

            // Changes the field rather than the column, so it applies wherever this field object
            // is used.
            if (HasOption(opts, "Nullable") && field)
                field->SetRequired(false);

            if (HasOption(opts, "UpperCase") && !ignoreBlob) {
                // The setting needs an editor class to hold it. A string column without one
                // becomes a button edit, which is among the classes accepted below.
                SetPropertiesClass(column, field, grid);
                if (IsOneOf(*column, {"TcxTextEditProperties", "TcxMaskEditProperties", "TcxButtonEditProperties", "TcxComboBoxProperties"}))
                    column->Editor.Properties.insert(QStringLiteral("CharCase"), QStringLiteral("upper"));
            }

            // Widths.
            if (column->Width > 1000)
                column->Width = 100;
            // Oversized widths are cut first: 1500 becomes 100 for any column, and 250 becomes 100
            // for a popup editor.
            if (IsClass(*column, kBlobEdit) && column->Width > 100)
                column->Width = 100;
            // Fixed widths for known fields come after the caps and replace whatever width the
            // column had.
            if (fieldName.compare(QLatin1String("me"), Qt::CaseInsensitive) == 0 || fieldName.compare(QLatin1String("artstatus"), Qt::CaseInsensitive) == 0
                || fieldName.compare(QLatin1String("adkstatus"), Qt::CaseInsensitive) == 0)
                column->Width = 40;
            if (fieldName.compare(QLatin1String("adressename"), Qt::CaseInsensitive) == 0
                || fieldName.compare(QLatin1String("adressebez"), Qt::CaseInsensitive) == 0)
                column->Width = 100;
            // A band index outside the view's bands falls back to the first one, for example index
            // 3 in a view with two bands.
            if (column->BandIndex < 0 || column->BandIndex >= grid->BandCount())
                column->BandIndex = 0;
        }
        // Creates the print-settings column when the dataset has the field but no column.
        if (view && !printSettingsColumnMet)
            view->InitPrintSettingsColumn(nullptr);
    }
    // By now the text lock is free and the grid update has ended, so a message does not hold up
    // other threads waiting for the texts. In a nested call the list is empty.
    for (const QString& hint : hints)
        TavrinUtils::RaiseInformation(hint);
}
