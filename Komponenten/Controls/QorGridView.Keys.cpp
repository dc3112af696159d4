// Keys of the grid view's in-place editor: Ctrl+Enter opens the memo window of a blob or
// memo cell, keyboard shortcuts insert their texts into text cells, F5 brings back the
// value last entered in the column, typing in the grid control's fast-search column fills
// its look-up popup (Up and Down page through it into the editor), and a cell's value is
// remembered once when its editor closes with a posted value (never that of a password cell).
#include "Komponenten/Controls/QorGridView.h"
#include "platform/grid/GridCellEditorFactory.h"

#include "Komponenten/Controls/QorDBControls.h"
#include "Komponenten/Controls/QorDBGrid2.h"
#include "Komponenten/TavrinUtils.FormValues.h"
#include "Komponenten/UFastSearch.h"
#include "outside/Fendril280/UTavrinClasses.h"
#include "outside/Gorvath280/QorQuery.h"
#include "rtl/ULogHelper.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/TavrinCommon.Settings.h"
#include "platform/core/VirtualKeys.h"
#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/data/ValueCompare.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace {

// The live editor is asked first, then the column's description. An echo mode other than Normal
// counts, so a field that shows nothing at all is a password cell too. With a null editor, or one
// that is no line edit, the properties alone decide. Shortcut texts, F5 and the remembering of
// values all depend on this test.
bool IsPasswordCell(const TGridColumn& column, const QWidget* editor)
{
    if (const auto* edit = qobject_cast<const QLineEdit*>(editor); edit && edit->echoMode() != QLineEdit::Normal)
        return true;
    const QVariantMap& p = column.Editor.Properties;
    return column.Editor.Kind == u"password" || !p.value(QStringLiteral("PasswordChar")).toString().isEmpty()
        || p.value(QStringLiteral("EchoMode")).toString().compare(QLatin1String("password"), Qt::CaseInsensitive) == 0;
}

bool IsBlobKind(const TGridEditorDescription& editor)
{
    return editor.Kind == GridEditorKind::Blob || editor.Kind == GridEditorKind::Memo;
}

// Keys that change a text (Backspace, Space, Delete, digits, letters and the number pad).
bool IsSearchKey(int vk)
{
    // Up (38), Down (40), Enter (13) and F5 (116) lie outside these codes, so they start no search
    // through this test. FastSearchKeyUp lets F5 in by a condition of its own.
    return vk == 8 || vk == 32 || vk == 46 || (vk >= 48 && vk <= 105);
}

TDataSet* FastSearchDataSet(const TQorDBGrid2& grid)
{
    return grid.FastSearchQuery ? grid.FastSearchQuery->DataSetOf() : nullptr;
}

} // namespace

// RestoreLastCellValue and EditorClosed both build their key here, so a change of the scheme cuts
// off the values already remembered. A column "colPrice" of view "gvItems" gives
// "<module>~gvItems~colPrice". The column's name comes first, so two named columns over one field
// remember separate values; the field name only stands in for an empty name.
QString TQorGridView::CellValueKey(const TGridColumn& column) const
{
    return ModuleName() + u'~' + objectName() + u'~' + (column.Name.isEmpty() ? column.FieldName : column.Name);
}

// Climbs the chain of QObject parents to the nearest grid control. Null means that the view stands
// outside of one, and the callers then go without popup and fast search.
TQorDBGrid2* TQorGridView::OwningGrid() const
{
    for (QObject* owner = parent(); owner; owner = owner->parent())
        if (auto* grid = qobject_cast<TQorDBGrid2*>(owner))
            return grid;
    return nullptr;
}

// The order of the tests decides who gets the key: Enter closes the popup, Up and Down page
// through an open popup, Ctrl+Enter goes to the memo window, and what remains may be a keyboard
// shortcut. False can also come back after the popup was hidden.
bool TQorGridView::EditKeyDown(QWidget* editor, QKeyEvent& event)
{
    const int column = EditColumn();
    if (column < 0)
        return false;
    const TGridColumn& c = Column(column);
    TQorDBGrid2* grid = OwningGrid();
    const bool enter = event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
    // No return follows: Enter closes the popup and still goes through the tests below.
    if (enter && grid && grid->FastSearchForm)
        grid->FastSearchForm->hide();
    // With the popup hidden, the arrow keys are not taken here and fall through to the shortcut
    // test.
    if ((event.key() == Qt::Key_Up || event.key() == Qt::Key_Down) && grid && grid->FastSearchForm
        && grid->FastSearchForm->isVisible())
        return FastSearchPage(*grid, editor, event.key() == Qt::Key_Up);
    if (enter && (event.modifiers() & Qt::ControlModifier)) {
        // The editor is asked for with the focused record, not for the column alone.
        if (!IsBlobKind(EditorFor(c, DataController().FocusedRecordIndex())))
            return false;
        // The window is created at the first Ctrl+Enter on such a cell and reused afterwards,
        // whereas the handler below runs at each opening.
        if (!m_memoForm)
            m_memoForm = QorDBControls::CreateMemoForm(this);
        if (OnBlobInitPopup)
            OnBlobInitPopup(this, c);
        return true;
    }
    auto* edit = qobject_cast<QLineEdit*>(editor);
    if (!edit || IsPasswordCell(c, editor))
        return false;
    // F5 is kept out of the shortcuts because EditKeyUp uses its release to bring back the last
    // value.
    const int vk = VirtualKeys::VirtualKeyFromQtKey(event.key(), event.modifiers());
    if (vk <= 0 || vk == VirtualKeys::VK_F5)
        return false;
    // The text goes into the editor only: the editor posts it like typed text.
    return QorDBControls::InsertShortcutText(edit, vk, event.modifiers());
}

// Both ways out return true, so an arrow key counts as handled while the popup is open, even if
// there is no row to take.
bool TQorGridView::FastSearchPage(TQorDBGrid2& grid, QWidget* editor, bool up)
{
    TDataSet* ds = FastSearchDataSet(grid);
    auto* edit = qobject_cast<QLineEdit*>(editor);
    if (!ds || !ds->Active() || ds->IsEmpty() || ds->Fields().Count() == 0 || !edit)
        return true;
    TField* first = ds->Fields().Field(0);
    // The first key takes the popup's current row; the next ones move from it.
    if (edit->text() == first->AsString()) {
        // With "abc" typed and "abcd" as the current row, the first Down writes "abcd" into the
        // editor. The second finds both equal and moves to the next row before it reads the value.
        if (up)
            ds->Prior();
        else
            ds->Next();
    }
    const QString value = first->AsString();
    edit->setText(value);
    // QLineEdit::setText() resets the modified mark, so it is set again by hand to make the value
    // look typed.
    edit->setModified(true);
    edit->selectAll();
    // The release of this same key reaches FastSearchKeyUp, which starts no search for a text
    // equal to the last one while the popup is visible. Without this line paging would reload the
    // list under the user.
    grid.FastSearchLastText = value;
    return true;
}

// F5 is handled before the fast search, so the search already sees the restored text in the
// editor.
void TQorGridView::EditKeyUp(QWidget* editor, QKeyEvent& event)
{
    const int column = EditColumn();
    if (column < 0)
        return;
    if (event.key() == Qt::Key_F5)
        RestoreLastCellValue(editor);
    if (TQorDBGrid2* grid = OwningGrid(); grid && grid->FastSearchForm)
        FastSearchKeyUp(*grid, editor, event);
}

// Works in two stages. First the popup is hidden if cell, row or text no longer belong to it; then
// a row of conditions decides whether this key is worth a query.
void TQorGridView::FastSearchKeyUp(TQorDBGrid2& grid, QWidget* editor, const QKeyEvent& event)
{
    const int column = EditColumn();
    if (column < 0)
        return;
    TFormFastSearch* popup = grid.FastSearchForm;
    const TGridColumn& c = Column(column);
    auto* edit = qobject_cast<QLineEdit*>(editor);
    const QString text = edit ? edit->text() : QString();
    TDataSet* ds = DataController().DataSet();
    const bool inColumn = !c.Name.isEmpty() && c.Name == grid.FastSearchColumn;
    // The popup belongs to the record for which it was last shown, so a move to another row closes
    // it even within the same column.
    if (!(inColumn && ds && ds->RecNo() == grid.FastSearchRow && !text.isEmpty()))
        popup->hide();
    if (!inColumn || grid.FastSearchSQL.isEmpty() || text.isEmpty() || !ds) {
        popup->hide();
        return;
    }
    if (ds->State() != dsEdit && ds->State() != dsInsert)
        return;
    const int vk = VirtualKeys::VirtualKeyFromQtKey(event.key(), event.modifiers());
    const bool ctrlQ = vk == 81 && (event.modifiers() & Qt::ControlModifier);
    // A search needs a new text or a hidden popup, more than two characters or a visible popup,
    // and a text key or F5 other than Ctrl+Q. So "ab" starts nothing while the popup is closed and
    // "abc" does; once it is open, going back to "ab" searches again.
    if (!(text != grid.FastSearchLastText || !popup->isVisible()) || !(text.size() > 2 || popup->isVisible())
        || !(IsSearchKey(vk) || vk == VirtualKeys::VK_F5) || ctrlQ)
        return;

    PlaceFastSearchPopup(grid, *popup);
    TDataSet* lookUp = FastSearchDataSet(grid);
    grid.FastSearchQuery->Close();
    if (auto* query = qobject_cast<TQorQuery2*>(lookUp)) {
        query->SetSQL(QorDBControls::WithRowLimit(grid.FastSearchSQL));
        // Cleared before the form fills them, so a parameter the form has no value for does not
        // keep an old one.
        for (TPgParam& p : query->Params())
            p.Clear();
        TavrinUtils::FillQueryParamsWithFormValues(query, editor, QStringLiteral("OwnerForm"), true, true);
        if (TTavrinLog::FCurrentLogLevel >= pllInfo) {
            QStringList lines{QStringLiteral("FillQueryParamsWithFormValues TQorGridView.DoEditKeyUp:"),
                              QStringLiteral("[Source] ") + FullName(),
                              QStringLiteral("[Dest] ") + Components::FullName(query),
                              QStringLiteral("[Info] Parent: ") + (parent() ? parent()->objectName() : QString()),
                              QStringLiteral("[Info] Owner: ") + grid.objectName(),
                              QStringLiteral("Self: ") + Components::FullName(editor),
                              QStringLiteral("OwnerForm: ") + grid.objectName(), QStringLiteral("=")};
            // Parameter values may hold secrets: only their names are logged.
            lines << query->ParamNames();
            TTavrinLog::LogMessage(pllInfo, lines.join(u'\n'));
        }
    }
    // Noted before the open. If the open fails, the popup is hidden, and a hidden popup lets the
    // same text be searched again.
    grid.FastSearchLastText = text;
    try {
        grid.FastSearchQuery->OpenTable(TQorQuery2::QueryInThreads);
    } catch (...) {
        popup->hide();
        throw;
    }
    if (!lookUp || lookUp->IsEmpty()) {
        grid.FastSearchRow = -1;
        return;
    }
    popup->show();
    popup->raise();
    grid.FastSearchRow = ds->RecNo();
}

// Below the cell is preferred. The popup goes above only if it does not fit below and its top
// would not become negative; if neither side has room, it stays below.
void TQorGridView::PlaceFastSearchPopup(TQorDBGrid2& grid, QWidget& popup) const
{
    const QRect cell = CellRect(EditRow(), EditColumn());
    QWidget* holder = popup.parentWidget();
    if (cell.isEmpty())
        return;
    // The cell in the grid control's co-ordinates and the grid in the popup's parent.
    const QPoint cellInGrid = viewport()->mapTo(&grid, cell.topLeft());
    const QPoint gridPos = holder && holder != &grid ? grid.mapTo(holder, QPoint(0, 0)) : QPoint(0, 0);
    const int left = gridPos.x() + cellInGrid.x();
    // For a cell 20 pixels high the popup ends at the cell's top edge: grid at 100, cell at 200
    // and popup height 150 give 100 + 200 + 20 - 150 - 20 = 150, and 150 + 150 = 300.
    const int candidate = gridPos.y() + cellInGrid.y() + 20 - popup.height() - cell.height();
    // Both edges are taken in screen co-ordinates, since the grid and the viewport each count from
    // their own origin.
    const int gridBottom = grid.mapToGlobal(QPoint(0, grid.height())).y();
    const int cellBottom = viewport()->mapToGlobal(cell.bottomLeft()).y() + 1;
    // With the grid's bottom at 500 and a popup of 150, a cell bottom up to 348 still fits: 499 is
    // not less than 348 + 151.
    const bool fitsBelow = !(gridBottom - 1 < cellBottom + popup.height() + 1);
    if (candidate >= 0 && !fitsBelow)
        popup.move(left, candidate);
    else
        popup.move(left, gridPos.y() + cellInGrid.y() + 23);
}

// The caller must have checked that a column is being edited, as EditKeyUp does. The value goes
// into the field first and then into the editor.
void TQorGridView::RestoreLastCellValue(QWidget* editor)
{
    const int column = EditColumn();
    const TGridColumn& c = Column(column);
    TDataSource* source = DataSource();
    TDataSet* ds = DataController().DataSet();
    TField* field = DataController().Field(c.FieldName);
    if (!source || !source->AutoEdit() || !ds || !field || IsPasswordCell(c, editor))
        return;
    const QString key = CellValueKey(c);
    // Existence is asked apart from the value, because a remembered empty text is a value too and
    // empties the cell.
    if (!TavrinCommon::ExistsLastVal(key))
        return; // nothing remembered: the cell keeps its value
    const QString text = TavrinCommon::LoadLastVal(key);
    // A record already being edited or inserted keeps its state; only a browsing dataset is
    // switched.
    if (ds->State() != dsEdit && ds->State() != dsInsert)
        ds->Edit();
    // A number or date has no empty text, so it becomes Null, while a text field takes the empty
    // text itself.
    if (text.isEmpty() && !ValueCompare::IsText(field->DataType()))
        field->Clear();
    else
        field->SetAsString(text);
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        edit->setText(text); // the editor posts its text: it must be the value just loaded
        edit->selectAll();
    }
}

// Only line edits are remembered, and only after a post; a cancelled edit leaves the earlier value
// for F5.
void TQorGridView::EditorClosed(QWidget* editor, bool posted)
{
    const int column = EditColumn();
    auto* edit = qobject_cast<QLineEdit*>(editor);
    if (!posted || column < 0 || !edit || !DM1)
        return;
    const TGridColumn& c = Column(column);
    if (IsPasswordCell(c, editor))
        return;
    try {
        TavrinCommon::SaveLastVal(CellValueKey(c), edit->text(), true);
    } catch (const std::exception& e) {
        // A value that cannot be remembered is no reason to lose the edit.
        TDM1::LogEvent(QStringLiteral("TQorGridView.EditorClosed"), e);
    }
}

// The popup's rows were looked up for the record just left, so they must not be offered for the
// next one.
void TQorGridView::FocusedRecordChanged()
{
    if (TQorDBGrid2* grid = OwningGrid(); grid && grid->FastSearchForm)
        grid->FastSearchForm->hide();
}

void TQorGridView::FocusedItemChanged()
{
    if (TQorDBGrid2* grid = OwningGrid(); grid && grid->FastSearchForm)
        grid->FastSearchForm->hide();
}

// Null until the first Ctrl+Enter on a blob or memo cell has created the window.
TAbstractMemoForm* TQorGridView::MemoForm() const
{
    return m_memoForm;
}
