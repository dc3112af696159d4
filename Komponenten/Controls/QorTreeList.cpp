/*
 * Gives two tree-list controls their text search, F2 look-up buttons, memo editing and stored
 * column layouts. The search, the button rules, the controller link and the cell-editor set-up are
 * free routines that both trees call, while each tree keeps its own layout methods. LoadF2 reads
 * the F2 rows of the tree's module and rewrites the editor description of each column;
 * CreateCellEditor later builds the live editor from such a description. Layouts travel as bytes
 * between the tree and the store that the LayoutStore hook returns, under a key of module, item
 * and owner. TQorDBTreeView2 knows global and private layouts and tracks which one is loaded,
 * while TQorTreeView2 handles private ones only.
 */
#include "Komponenten/Controls/QorTreeList.h"
#include "Komponenten/Controls/QorDBGrid2.h"
#include "Komponenten/Controls/QorCellEditors.h"
#include "platform/grid/GridCellEditorFactory.h"
#include "Komponenten/Controls/QorColumnHandler.h"
#include "Komponenten/Controls/QorControls.Find.h"

#include "Komponenten/Controls/QorDBControls.h"
#include "Komponenten/TavrinUtils.Colors.h"
#include "Komponenten/TavrinUtils.Dialogs.h"
#include "Komponenten/TavrinUtils.FormLookup.h"
#include "Komponenten/TavrinUtils.GrundForm.h"
#include "Komponenten/TavrinUtils.Rtf.h"
#include "Komponenten/QorMainMenu.h"
#include "Komponenten/QorMenuTarget.h"
#include "Komponenten/UFastSearch.h"
#include "Komponenten/UMigration.h"
#include "outside/Fendril280/UTavrinClasses.h"
#include "outside/Fendril280/UUserRights.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/QorQuery.h"
#include "outside/Gorvath280/TavrinCommon.Text.h"
#include "platform/core/Decimal.h"
#include "platform/core/Timestamp.h"
#include "platform/data/DataSet.h"
#include "platform/data/Field.h"
#include "platform/ui/Component.h"
#include "platform/ui/EventBoundary.h"
#include "platform/ui/Graphics.h"
#include "rtl/UQorRtl.Dialogs.h"
#include "rtl/UQorRtl.Exception.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QTableView>

namespace {

// The session's stored layouts (the item cache's gridlayout query of the grid control)
// seen through the tree lists' store interface.
class TSessionLayoutStore final : public IQorGridLayoutStore
{
public:
    void RefreshCache() override { TQorGridLayoutStore::Reload(); }
    // The flag is negated on the way through, because the interface asks whether deleted rows
    // count and the underlying call takes the opposite sense. On a hit the field values are read
    // from the current record of the shared cache query, so the lookup has to succeed before any
    // field is touched.
    std::optional<TQorGridLayoutRow> Locate(const TQorGridLayoutKey& key, bool includeDeleted) override
    {
        if (!TQorGridLayoutStore::Locate(Key(key), !includeDeleted))
            return std::nullopt;
        TQorQuery2& q = TQorGridLayoutStore::Cache();
        TQorGridLayoutRow row;
        row.Layout = q.FieldByName(QStringLiteral("gl_layout"))->Value().toByteArray();
        row.Default = q.FieldByName(QStringLiteral("gl_default"))->AsBoolean();
        row.Deleted = q.FieldByName(QStringLiteral("gl_deleted"))->AsBoolean();
        return row;
    }
    bool ExistsAnyOwner(const QString& module, const QString& item) override
    {
        return TQorGridLayoutStore::ExistsAnyOwner(module, item);
    }
    void Write(const TQorGridLayoutKey& key, const QByteArray& layout, bool asDefault) override
    {
        TQorGridLayoutStore::Write(Key(key), layout, asDefault, QStringLiteral(".GridLayoutSave"));
    }
    void SetDefault(const TQorGridLayoutKey& key, bool asDefault) override
    {
        TQorGridLayoutStore::WriteDefault(Key(key), asDefault, QStringLiteral(".SetLayoutLocalFavor"));
    }
    void Delete(const TQorGridLayoutKey& key) override
    {
        TQorGridLayoutStore::Delete(Key(key), QStringLiteral(".GridLayoutDelete"));
    }

private:
    // The members are matched by position, so a change to the field order of either key type has
    // to be repeated here.
    static TGridLayoutKey Key(const TQorGridLayoutKey& key) { return {key.Module, key.Item, key.MiNr, key.DetailView}; }
};

// Built on first use and kept until the program ends; callers get a reference and do not own the
// store.
IQorGridLayoutStore& SessionLayoutStore()
{
    static TSessionLayoutStore store;
    return store;
}

} // namespace

namespace QorTreeList {
// A replaceable hook. It may be empty or return null; Store() and StoreFor() check for both and
// throw before a caller sees a null store.
std::function<IQorGridLayoutStore*()> LayoutStore = [] { return &SessionLayoutStore(); };
// Without DM1 there is no session to ask, and the list stays empty. The loop moves the cursor of
// the query it gets from F2Query and copies the three fields, so the result no longer depends on
// that query.
std::function<QList<TQorF2Row>(const QString& moduleName)> F2Rows = [](const QString& moduleName) {
    QList<TQorF2Row> rows;
    if (!DM1)
        return rows;
    TQorQuery2& q = TQorDBGrid2::F2Query(moduleName);
    for (q.First(); !q.Eof(); q.Next())
        rows.append({q.FieldByName(QStringLiteral("feldname"))->AsString(), q.FieldByName(QStringLiteral("fastf2"))->AsBoolean(),
                     q.FieldByName(QStringLiteral("f2_query"))->AsString()});
    return rows;
};
} // namespace QorTreeList

namespace {

// Markers kept in FLoadedGridLayout; GetGridLayoutState compares against them to tell a global
// layout from a private one.
const QString kLayoutGlobal = QStringLiteral("Global");
const QString kLayoutLocal = QStringLiteral("Local");

// Packs red into the lowest byte and blue into the third, and drops alpha. Red 255, green 128,
// blue 0 gives 255 + 128 * 256 = 33023.
TColor ToTColor(const QColor& c)
{
    return TColor(c.red() | (c.green() << 8) | (c.blue() << 16));
}

// The tree set-up both trees share (look and feel, font, options, built-in menus).
void SetUpTree(TTreeList& tree)
{
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(9);
    tree.setFont(f);
    TTreeListOptions& o = tree.Options();
    o.ShowIndicator = true;
    o.ShowEditButtonsFocused = true;
    o.GridLines = true;
    o.GoToNextCellOnEnter = true;
    o.GoToNextCellOnTab = true;
    o.ImmediateEditor = true;
    o.FocusCellOnCycle = false;
    o.HeaderHints = true;
    o.DragDropText = true;
    o.DragFocusing = true;
    o.ColumnsQuickCustomization = true;
    // The options above are set one by one, and the tree is told once after the last of them.
    tree.OptionsChanged();
    tree.PopupMenus().ColumnHeaderMenu.UseBuiltInMenu = true;
    tree.PopupMenus().FooterMenu.UseBuiltInMenu = true;
    tree.PopupMenus().GroupFooterMenu.UseBuiltInMenu = true;
}

void SetBuiltInMenus(TTreeList& tree, bool on)
{
    tree.PopupMenus().ColumnHeaderMenu.UseBuiltInMenu = on;
    tree.PopupMenus().FooterMenu.UseBuiltInMenu = on;
    tree.PopupMenus().GroupFooterMenu.UseBuiltInMenu = on;
}

// Moves a tree from one controller to another. The early return keeps a repeated assignment from
// registering the tree twice, and the old controller is left before the new one is joined. A null
// value only detaches.
void SetController(QObject* self, QPointer<TZ48Control>& slot, TZ48Control* value)
{
    if (slot == value)
        return;
    if (slot)
        slot->DeleteControl(self);
    slot = value; // the QPointer clears itself when the controller goes away
    if (value)
        value->AddControl(self);
}

// Runs in the destructors, where an escaping exception would end the program. The slot is emptied
// whether or not the controller let go.
void LeaveController(QObject* self, QPointer<TZ48Control>& slot)
{
    try {
        if (slot)
            slot->DeleteControl(self);
    } catch (...) {
        // going away: a controller that cannot let go is no reason to fail
    }
    slot = nullptr;
}

// The comparison is strict: 1 January 1910 at midnight is still no value, one second later is. A
// timestamp that is not finite counts only if its text begins with "i", and a variant of any other
// type gives false.
bool IsDateAfter1910(const QVariant& v)
{
    static const QDateTime limit(QDate(1910, 1, 1), QTime(0, 0));
    if (v.metaType() == QMetaType::fromType<TTimestamp>()) {
        const TTimestamp ts = v.value<TTimestamp>();
        return !ts.IsFinite() ? ts.ToString().startsWith(u'i') : ts.ToDateTime() > limit;
    }
    if (v.typeId() == QMetaType::QDate)
        return QDateTime(v.toDate(), QTime(0, 0)) > limit;
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime() > limit;
    return false;
}

// Text that is no whole number becomes 0, so "" and "abc" give 0 while " 12 " gives 12. This lets
// one "empty" text serve both string and number columns in CountsAsValue.
long long IntOf(const QString& text)
{
    bool ok = false;
    const long long n = text.trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

// Whether a value counts as a value for the hiding of empty columns.
bool CountsAsValue(TFieldType type, const QVariant& v, const QString& emptyIs)
{
    // Null is never a value, whatever the type; the cases below only judge values that are
    // present.
    if (v.isNull())
        return false;
    switch (type) {
    case ftString:
    case ftMemo:
    case ftWideString:
    // The cell text is trimmed before the comparison, so with an empty emptyIs a cell holding only
    // blanks counts as having no value.
    case ftWideMemo: return v.toString().trimmed() != emptyIs;
    case ftSmallint:
    case ftInteger: return v.toLongLong() != IntOf(emptyIs);
    // False is treated like an empty cell; a column needs at least one true to stay visible.
    case ftBoolean: return v.toBool();
    case ftFloat:
    case ftLargeint:
    case ftBCD:
    case ftFMTBCD: {
        // Text and number must both differ. A decimal printing as "0.00" differs from "0" as text
        // but equals 0 as a number, so it is rightly taken as empty.
        if (v.metaType() == QMetaType::fromType<TDecimal>())
            return v.value<TDecimal>().ToString() != QString::number(IntOf(emptyIs))
                   && v.value<TDecimal>().ToDouble() != double(IntOf(emptyIs));
        // Compared as integers, because a double can no longer tell neighbouring values apart
        // above 2^53.
        if (type == ftLargeint)
            return v.toLongLong() != IntOf(emptyIs);
        return v.toDouble() != double(IntOf(emptyIs));
    }
    case ftDate:
    case ftDateTime:
    case ftTimeStamp: return IsDateAfter1910(v);
    // For types not listed, being non-null is enough.
    default: return true;
    }
}

// Falls back to the class name, so that log and error texts still identify the kind of control
// when it has no name.
QString ControlFullName(const QObject* o, const char* className)
{
    const QString name = Components::FullName(o);
    return name.isEmpty() ? QString::fromLatin1(className) : name;
}

} // namespace

// ---------------------------------------------------------------- shared routines

TTreeListNode* QorTreeList::FindNextData(TTreeList& tree, const QString& searchText, bool matchCase, bool searchDown,
                                         bool onlyVisibleCols, bool doFocusNode, QObject* startNode)
{
    // A start node of another type or from another tree is ignored, and the focused node takes its
    // place.
    TTreeListNode* start = qobject_cast<TTreeListNode*>(startNode);
    if (start && start->TreeList() != &tree)
        start = nullptr;
    if (!start)
        start = tree.FocusedNode();
    // With a start node the search begins at its neighbour, so repeating the same search moves on
    // instead of finding the same node again. Without one, the first node itself is examined too.
    TTreeListNode* node = start ? (searchDown ? start->GetNext() : start->GetPrev()) : tree.FirstNode();
    const Qt::CaseSensitivity cs = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (; node; node = searchDown ? node->GetNext() : node->GetPrev()) {
        // Hidden columns and nodes the user cannot see do not count with OnlyVisibleCols.
        if (onlyVisibleCols && !node->IsVisible())
            continue;
        // Columns are examined from the last to the first: if columns 1 and 3 of a node both
        // contain the text, column 3 gets the focus. The test is "contains", not "equals", so "an"
        // finds "Hand".
        for (int c = tree.ColumnCount() - 1; c >= 0; --c) {
            if (onlyVisibleCols && !tree.Column(c).Visible)
                continue;
            if (!tree.NodeText(node, c).contains(searchText, cs))
                continue;
            // Without doFocusNode the caller only gets the node; focus and scroll position stay as
            // they were.
            if (doFocusNode) {
                tree.SetFocusedNode(node);
                tree.SetFocusedColumn(c);
                tree.MakeNodeVisible(node);
            }
            return node;
        }
    }
    return nullptr;
}

// Adapts the column's editor description in place. A column with a look-up row gets a drop-down
// button wired to the F2 handler; one without is only tidied. Both LoadF2 methods call it for the
// columns they do not hand to MakeMemoEditor.
void QorTreeList::ApplyButtonRules(TGridColumn& column, bool lookupRow, bool alwaysNoImmediatePopup, const QString& ownerForm)
{
    TGridEditorDescription& ed = column.Editor;
    // Returns a copy of the list. A change to it takes effect only when it is written back under
    // "Buttons", as addButton does.
    auto buttons = [&] { return ed.Properties.value(QStringLiteral("Buttons")).toList(); };
    auto addButton = [&](const QString& kind) {
        QVariantList list = buttons();
        list << QVariantMap{{QStringLiteral("Kind"), kind}, {QStringLiteral("Visible"), true}};
        ed.Properties[QStringLiteral("Buttons")] = list;
    };
    // Both entries are stored as text: the name of the handler and the object name of the owning
    // form.
    auto assignF2 = [&] {
        ed.Properties[QStringLiteral("OnButtonClick")] = QStringLiteral("TQorColumnHandler.F2ButtonCode");
        ed.Properties[QStringLiteral("OnButtonClickObject")] = ownerForm;
    };
    // A plain text editor without properties means the column was never configured. This is worked
    // out before the description is replaced below.
    const bool noProperties = ed.Kind == GridEditorKind::Text && ed.Properties.isEmpty();
    if (lookupRow) {
        // A mask editor with no mask counts as unconfigured as well. The whole description is
        // reset, so no property of the former editor survives in the new button editor.
        if (noProperties || (ed.Kind == GridEditorKind::Mask && ed.Properties.value(QStringLiteral("EditMask")).toString().isEmpty())) {
            ed = TGridEditorDescription{};
            ed.Kind = QStringLiteral("button");
        }
        if (ed.Kind == GridEditorKind::Button) {
            // A new button editor has an empty list and gets one "down" button; a list that
            // already begins with "down" is left as it is.
            const QVariantList list = buttons();
            if (list.isEmpty() || list.first().toMap().value(QStringLiteral("Kind")).toString() != u"down")
                addButton(QStringLiteral("down"));
            // A handler configured for the column takes precedence over the F2 handler.
            if (ed.Properties.value(QStringLiteral("OnButtonClick")).toString().isEmpty())
                assignF2();
            return; // a fresh look-up button keeps its handler
        }
        if (ed.Kind == GridEditorKind::Blob) {
            QVariantList list = buttons();
            // An empty list becomes ellipsis and down. A single button is hidden and followed by
            // those two, giving three entries; two buttons get a third, down; three or more stay
            // untouched.
            if (list.size() <= 1) {
                if (!list.isEmpty()) {
                    QVariantMap first = list.first().toMap();
                    first[QStringLiteral("Visible")] = false;
                    list[0] = first;
                    // Has to be written back before addButton runs, because addButton reads the
                    // list again from the properties and the hidden flag would otherwise be lost.
                    ed.Properties[QStringLiteral("Buttons")] = list;
                }
                addButton(QStringLiteral("ellipsis"));
                addButton(QStringLiteral("down"));
            } else if (list.size() == 2) {
                addButton(QStringLiteral("down"));
            }
            // The popup settings go together with the F2 handler: a column with its own click
            // handler keeps its own OnInitPopup here.
            if (ed.Properties.value(QStringLiteral("OnButtonClick")).toString().isEmpty()) {
                assignF2();
                ed.Properties[QStringLiteral("OnInitPopup")] = QStringLiteral("FieldEditTxtBtClick");
                ed.Properties[QStringLiteral("ImmediateDropDownWhenActivated")] = false;
            }
            // Applies even when the column has its own click handler. TQorTreeView2 asks for this,
            // TQorDBTreeView2 does not.
            if (alwaysNoImmediatePopup)
                ed.Properties[QStringLiteral("ImmediateDropDownWhenActivated")] = false;
        }
    }
    // Only button columns without a look-up row get here, since look-up buttons have returned
    // above. If the first button has no action and the editor has no click handler, the buttons
    // would do nothing and are removed.
    if (ed.Kind == GridEditorKind::Button) {
        const QVariantList list = buttons();
        const QVariantMap first = list.isEmpty() ? QVariantMap() : list.first().toMap();
        if (!list.isEmpty() && first.value(QStringLiteral("Action")).toString().isEmpty()
            && ed.Properties.value(QStringLiteral("OnButtonClick")).toString().isEmpty())
            ed.Properties[QStringLiteral("Buttons")] = QVariantList();
    } else if (ed.Kind == GridEditorKind::Blob && ed.Properties.value(QStringLiteral("BlobEditKind")).toString() == u"memo") {
        // Holds for memo blobs with and without a look-up row, and replaces an OnInitPopup set
        // earlier.
        ed.Properties[QStringLiteral("ImmediateDropDownWhenActivated")] = false;
        ed.Properties[QStringLiteral("OnInitPopup")] = QStringLiteral("FieldEditTxtBtClick");
    }
}

namespace {

// Discards the former editor description completely, so it is meant for columns that have no
// editor settings of their own. FieldEditTxtBtClick opens the text window in place of an immediate
// drop-down.
void MakeMemoEditor(TGridColumn& column)
{
    column.Editor = TGridEditorDescription{};
    column.Editor.Kind = GridEditorKind::Blob;
    column.Editor.Properties[QStringLiteral("BlobEditKind")] = QStringLiteral("memo");
    column.Editor.Properties[QStringLiteral("ImmediateDropDownWhenActivated")] = false;
    column.Editor.Properties[QStringLiteral("OnInitPopup")] = QStringLiteral("FieldEditTxtBtClick");
}

// Accepts null, since a column need not be bound to a field.
bool IsMemoField(const TField* field)
{
    return field && (field->DataType() == ftMemo || field->DataType() == ftWideMemo);
}

// The F2 rows of the module of a tree; a failing look-up ends LoadF2 with its error.
QList<TQorF2Row> F2RowsOf(const QObject* tree)
{
    // An empty hook means no F2 rows; the columns are then still tidied by the rules for columns
    // without look-up.
    if (!QorTreeList::F2Rows)
        return {};
    const QWidget* form = TavrinUtils::TavrinGetForm(tree, true, false);
    return QorTreeList::F2Rows(TavrinUtils::FindModulName(form, tree));
}

// The first row with the same field name, ignoring case, and the same fast flag wins. The result
// points into the list passed in, so that list must outlive it and stay unchanged.
const TQorF2Row* FindF2(const QList<TQorF2Row>& rows, const QString& name, bool fast)
{
    for (const TQorF2Row& r : rows)
        if (r.FastF2 == fast && r.FeldName.compare(name, Qt::CaseInsensitive) == 0)
            return &r;
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------- TQorDBTreeViewBase

TQorDBTreeViewBase::TQorDBTreeViewBase(QWidget* parent)
    : TQorFindTreeList(parent)
{
    Options().ExtendedFindSyntax = true;
}

QString TQorDBTreeViewBase::FullName() const
{
    return ControlFullName(this, "TQorDBTreeView2");
}

TQorFindTreeList::TQorFindTreeList(QWidget* parent) : TQorTreeListTarget(parent) {}

QObject* TQorFindTreeList::FindNextData(const QString& searchText, bool matchCase, bool searchDown, bool onlyVisibleCols,
                                          bool doFocusNode, QObject* startNode)
{
    return QorTreeList::FindNextData(*this, searchText, matchCase, searchDown, onlyVisibleCols, doFocusNode, startNode);
}

namespace {

// The shared find dialog of a tree, opened with the focused cell's text and the tree's search.
void OpenFindDialog(TTreeList& tree, QWidget* posComp, int posX, int posY, bool onlyVisibleCols)
{
    // Without a focused column or node the dialog starts with an empty text.
    const int c = tree.FocusedColumnIndex();
    const QString initial = c >= 0 && tree.FocusedNode() ? tree.NodeText(tree.FocusedNode(), c) : QString();
    // The callback holds the tree by reference and must not be run once the tree is gone.
    TGlobalFindNextData::FindNext(
        &tree,
        [&tree](const QString& text, bool matchCase, bool down, bool onlyVisible, bool doFocusNode, QObject* startNode) {
            return QorTreeList::FindNextData(tree, text, matchCase, down, onlyVisible, doFocusNode, startNode);
        },
        onlyVisibleCols, posComp, QPoint(posX, posY), initial);
}

} // namespace

void TQorFindTreeList::FindNextData(QWidget* posComp, int posX, int posY, bool onlyVisibleCols)
{
    OpenFindDialog(*this, posComp, posX, posY, onlyVisibleCols);
}

void TQorFindTreeList::FindExit()
{
    TGlobalFindNextData::FindExit(this);
}

void TQorFindTreeList::FindPanelShow(bool)
{
    ShowFindPanel();
}

void TQorFindTreeList::FindPanelHide()
{
    HideFindPanel();
}

// The qualified call reaches the base class; an unqualified one would call this method again
// without end. The same goes for FindPanelFocused.
bool TQorFindTreeList::FindPanelVisible()
{
    return TTreeList::FindPanelVisible();
}

bool TQorFindTreeList::FindPanelFocused()
{
    return TTreeList::FindPanelFocused();
}

// The panel is opened first because the filter text belongs to it. If the panel does not become
// visible, the value is dropped.
void TQorFindTreeList::SetFullTextFilter(const QString& value)
{
    ShowFindPanel();
    if (TTreeList::FindPanelVisible())
        ApplyFindFilterText(value);
}

// Reads the text as it stands in the panel's edit field, which is touched only while the panel is
// visible; a hidden panel gives an empty text.
QString TQorFindTreeList::GetFullTextFilter()
{
    return TTreeList::FindPanelVisible() ? FindEdit()->text() : QString();
}

// ---------------------------------------------------------------- TQorDBTreeView2

TQorDBTreeView2::TQorDBTreeView2(QWidget* parent)
    : TQorDBTreeViewBase(parent)
{
    SetUpTree(*this);
}

TQorDBTreeView2::~TQorDBTreeView2()
{
    LeaveController(this, FMyControl);
}

void TQorDBTreeView2::SetMyControl(TZ48Control* value)
{
    SetController(this, FMyControl, value);
}

void TQorDBTreeView2::SetPopupUseBuiltInMenus(bool on)
{
    SetBuiltInMenus(*this, on);
}

void TQorDBTreeView2::Log(const QString& text)
{
    TTreeList::Log(text);
    TDM1::LogEvent(text);
}

// The index counts from 0 within the current selection: with two nodes selected, 0 and 1 are
// valid. Anything else throws rather than returning null, so callers may use the result unchecked.
TTreeListNode* TQorDBTreeView2::SelectedRowNode(int selNoItem) const
{
    const QList<TTreeListNode*> nodes = GetSelections();
    if (selNoItem < 0 || selNoItem >= nodes.size())
        throw Exception(QStringLiteral("%1: selected node %2 of %3 does not exist").arg(FullName()).arg(selNoItem).arg(nodes.size()));
    return nodes[selNoItem];
}

QVariant TQorDBTreeView2::SelectedRowValueByFieldName(int selNoItem, const QString& fieldName) const
{
    try {
        // An unknown column is raised inside the try block, so that error gets the method name
        // added like any other.
        const TGridColumn* column = ColumnByFieldName(fieldName);
        if (!column)
            throw Exception(QStringLiteral("%1: Spalte \"%2\" nicht gefunden.").arg(FullName(), fieldName));
        return NodeValue(SelectedRowNode(selNoItem), ColumnIndex(column));
    } catch (const EAbort&) {
        throw; // a stop the user was told about passes unchanged
    } catch (const Exception& e) {
        // No return value follows on this path, so the method relies on InsertStackInfo leaving by
        // an exception.
        TQorExceptionHelper::InsertStackInfo(FullName() + QStringLiteral(".SelectedRowValueByFieldName"), &e);
    }
}

// An open line editor takes precedence, because text being typed may not have reached the node
// yet. Otherwise the stored text of the focused node in the column last edited is used, or an
// empty text if there is none.
QString TQorDBTreeView2::GetCellValue() const
{
    if (auto* edit = qobject_cast<QLineEdit*>(InplaceEditor()))
        return edit->text();
    if (FAColumn < 0 || !FocusedNode())
        return {};
    return NodeText(FocusedNode(), FAColumn);
}

// Depends on FAColumn, which DoInitEdit sets; before any edit the rectangle is empty.
QRect TQorDBTreeView2::CellEditRect() const
{
    return FAColumn >= 0 ? CellRect(FocusedNode(), FAColumn) : QRect();
}

int TQorDBTreeView2::CellHeight() const
{
    return TTreeList::CellHeight(FocusedNode());
}

TField* TQorDBTreeView2::FocusedField() const
{
    const int c = FocusedColumnIndex();
    return c >= 0 ? ColumnField(Column(c)) : nullptr;
}

void TQorDBTreeView2::OptimalWidth()
{
    BeginUpdate();
    // The best fit sets the widths, so the cap has to come after it: a column fitted to 850 ends
    // at 600, one at 420 stays.
    ApplyBestFit(-1);
    for (int c = 0; c < ColumnCount(); ++c)
        if (Column(c).Width > 600)
            Column(c).Width = 600;
    EndUpdate();
    ItemsChanged();
}

// Shows the column if at least one node holds a value, and otherwise hides it; the result is the
// new visibility. For an integer column with "0" as the empty value, cells 0, 0, 5 keep it visible
// and the walk stops at the 5, while 0, 0 hides it. A column without a field, or a tree without
// nodes, ends up hidden.
bool TQorDBTreeView2::Column_Hide_IfNoValue(TGridColumn& column, const QString& emptyStringValueIs)
{
    try {
        const TField* field = ColumnField(column);
        bool found = false;
        if (field) {
            const int c = ColumnIndex(&column);
            const TFieldType type = field->DataType();
            for (const TTreeListNode* n = FirstNode(); n && !found; n = n->GetNext())
                found = CountsAsValue(type, NodeValue(n, c), emptyStringValueIs);
        }
        column.Visible = found;
        ItemsChanged();
        return found;
    } catch (const EAbort&) {
        throw; // a stop the user was told about passes unchanged
    } catch (const Exception& e) {
        TQorExceptionHelper::InsertStackInfo(FullName() + QStringLiteral(".Column_Hide_IfNoValue"), &e);
    }
}

// Moving to another node first finishes a pending edit of the data source, provided that source is
// a TQorClass. An exception from asking or posting leaves before the base class is consulted. The
// log lines are written for administrators only.
bool TQorDBTreeView2::DoCanFocusNode(TTreeListNode* node)
{
    auto* cls = qobject_cast<TQorClass*>(DataSource());
    if (cls && CurrentRights().GetIsAdmin()) {
        TDM1::LogEvent(QStringLiteral("Treeview: ") + objectName() + QStringLiteral(" - ") + cls->objectName() + QStringLiteral(".DoCanFocusNode"));
        TDM1::LogEvent(node ? QStringLiteral("DEBUG: Node = %1").arg(node->Index()) : QStringLiteral("DEBUG: Node = nil"));
    }
    // The edit is left alone when the focus stays on the same node or when FGetNeuAngelegt reports
    // true.
    if (node != FocusedNode() && cls && cls->FInEdit() && !cls->FGetNeuAngelegt()) {
        cls->DoAskBeforePost(cls);
        if (cls->FInEdit()) // a No cancelled the edit: nothing to post
            cls->Post();
    }
    return TQorDBTreeViewBase::DoCanFocusNode(node);
}

// Starts the fast-search popup when editing begins in the column LoadF2 picked out for it. The
// popup's query runs the stored SQL with the cell's value as a prefix, and the form appears only
// if rows come back.
void TQorDBTreeView2::DoInitEdit(int column, QWidget* editor)
{
    // Must be set first, because GetCellValue and CellEditRect both read FAColumn.
    FAColumn = column;
    FOldFastF2Filter = GetCellValue();
    TQorDBTreeViewBase::DoInitEdit(column, editor);
    if (column >= 0 && column < ColumnCount() && Column(column).Name == FastSearchColumn && !FastSearchSQL.isEmpty()) {
        QorDBControls::TavrinEnter(this);
        QorDBControls::InitPubFastSearchForm(this, FastSearchForm, FastSearchQuery);
        if (FastSearchForm) {
            const QRect r = CellEditRect();
            // Places the popup below the cell: a cell at 40/100 in a tree at 10/20 gives 40 + 10 -
            // 2 = 48 and 100 + 20 + 18 = 138.
            FastSearchForm->move(r.left() + x() - 2, r.top() + y() + 18);
        }
        if (!FastSearchQuery)
            return;
        // An earlier result is closed before the SQL and its parameter are changed.
        FastSearchQuery->Close();
        auto* query = qobject_cast<TQorQuery2*>(FastSearchQuery->DataSetOf());
        if (query) {
            query->SetSQL(QorDBControls::WithRowLimit(FastSearchSQL));
            const QVariant value = FocusedNode() ? NodeValue(FocusedNode(), column) : QVariant();
            // Filled only if the SQL has such a parameter and the cell is not null. A cell "Mey"
            // becomes "Mey%", which as a LIKE pattern finds everything beginning with it.
            if (query->ParamNames().contains(QStringLiteral("Self"), Qt::CaseInsensitive) && !value.isNull())
                query->ParamByName(QStringLiteral("Self")).SetValue(QString(TTreeList::ValueText(value) + u'%'));
        }
        FOldFastF2Filter.clear();
        try {
            // If the query cannot be opened, a popup left over from an earlier edit must not stay
            // on screen; the error itself still goes to the caller.
            FastSearchQuery->OpenTable(TQorQuery2::QueryInThreads);
        } catch (...) {
            if (FastSearchForm)
                FastSearchForm->hide();
            throw;
        }
        if (FastSearchForm) {
            TDataSet* ds = FastSearchQuery->DataSetOf();
            if (!ds || ds->IsEmpty())
                FastSearchForm->hide();
            else
                FastSearchForm->show();
        }
    } else if (FastSearchForm && FastSearchForm->isVisible()) {
        // Editing has moved to a column without fast search, so the popup of the previous column
        // goes away.
        FastSearchForm->hide();
    }
}

void TQorDBTreeView2::DoEdited(int column)
{
    try {
        // Returning here skips both TavrinExit and the base class, so the edit remains open while
        // the user picks a row in the popup.
        if (FastSearchForm && FastSearchForm->FastSearchGrid()
            && TavrinUtils::TavrinGetActiveControl(this, true) == FastSearchForm->FastSearchGrid())
            return; // the focus only moved into the popup
        // Taken before the base class handles the end of the edit, while GetCellValue can still
        // read an open editor.
        FOldFastF2Filter = GetCellValue();
        QorDBControls::TavrinExit(this);
        TQorDBTreeViewBase::DoEdited(column);
    } catch (const EAbort&) {
        throw; // a stop the user was told about passes unchanged
    } catch (const Exception& e) {
        TQorExceptionHelper::InsertStackInfo(FullName() + QStringLiteral(".DoEdited"), &e);
    }
}

void TQorDBTreeView2::CustomDrawCell(TGridCellDrawInfo& info, bool& done)
{
    // The base class runs first, so the contrast is worked out from the colours it has settled on.
    // If it reports the cell as done, or the row is negative, the colours are left alone.
    TQorDBTreeViewBase::CustomDrawCell(info, done);
    if (done || info.Row < 0)
        return;
    // A coloured cell keeps a readable font.
    const TColor font = TavrinUtils::CheckContrastTextColor(ToTColor(info.BrushColor), ToTColor(info.FontColor), info.Selected,
                                                            info.Focused, info.GridFocused);
    info.FontColor = Graphics::ToQColor(font);
}

// Prepares the columns from the F2 rows of the module. Each column has its own try block, so a
// column that fails is logged and the others are still set up.
void TQorDBTreeView2::LoadF2()
{
    const QList<TQorF2Row> rows = F2RowsOf(this);
    const QWidget* form = TavrinUtils::TavrinGetForm(this, true, false);
    const QString formName = form ? form->objectName() : QString();
    for (int i = 0; i < ColumnCount(); ++i) {
        TGridColumn& column = Column(i);
        try {
            // The tree has room for one fast-search column; if several columns have a fast row,
            // the last one wins.
            if (const TQorF2Row* fast = FindF2(rows, column.Name, true)) {
                FastSearchColumn = column.Name;
                FastSearchSQL = fast->F2Query;
            }
            // The ordinary F2 row is looked up separately from the fast one, so a column can have
            // both a popup search and a look-up button.
            const bool lookup = FindF2(rows, column.Name, false) != nullptr;
            const TField* field = ColumnField(column);
            const bool noProperties = column.Editor.Kind == GridEditorKind::Text && column.Editor.Properties.isEmpty();
            // The memo editor is given only to memo columns with neither editor settings nor a
            // look-up row; the rest go through the button rules.
            if (noProperties && IsMemoField(field) && !lookup)
                MakeMemoEditor(column);
            else
                QorTreeList::ApplyButtonRules(column, lookup, false, formName);
            if (!column.FieldName.isEmpty()) {
                // A missing alias, or one equal to the field name, leaves the caption as
                // configured.
                const QString alias = TDM1::GetFieldAlias(column.FieldName);
                if (!alias.isEmpty() && alias != column.FieldName)
                    column.Caption = alias;
            }
        } catch (const Exception& e) {
            TDM1::LogEvent(QStringLiteral("ERROR: TQorDBTreeView2.LoadF2"), e);
        }
    }
    Options().AnsiSort = true;
    Options().CaseInsensitive = true;
    ItemsChanged();
}

// Opens the text window for the focused field and writes the result back. It never returns
// normally: each path ends in an exception, in the ordinary case EAbort, so code after a call to
// it does not run.
void TQorDBTreeView2::FieldEditTxtBtClick(QObject*)
{
    TDataSet* ds = DataSource() ? DataSource()->DataSet() : nullptr;
    TField* field = FocusedField();
    // An empty data set has no record to edit, except while a new one is being inserted.
    if (!ds || !field || (ds->IsEmpty() && ds->State() != dsInsert))
        throw EAbort();
    const bool readOnly = (qobject_cast<TQorQuery2*>(ds) && ds->ReadOnly()) || field->ReadOnly();
    const QString caption = QorDBControls::MemoCaption(field);
    if (!MemoForm)
        MemoForm = QorDBControls::CreateMemoForm(this);
    MemoForm->setWindowTitle(caption);
    // A rich-text twin is found by name: for a field "note" it is "note_rtf". Without one, only
    // plain text is edited and stored.
    TField* rtfField = ds->FindField(field->FieldName() + QStringLiteral("_rtf"));
    QString text = field->AsString();
    QString rtf = rtfField ? rtfField->AsString() : QString();
    // A source without AutoEdit also opens the window read-only, since the edit below is started
    // on the user's behalf.
    const bool writable = !readOnly && DataSource()->AutoEdit();
    const bool ok = RtlDialog::EditText(field->FieldName(), text, rtf, !writable, rtfField != nullptr, QChar(0), 99999, false);
    if (ok && writable) {
        // The plain field gets plain text, never the markup of the rich text.
        if (text.isEmpty() && !rtf.isEmpty())
            text = TavrinUtils::RTFToPlainText(rtf);
        // Only a browsing data set is switched to editing; one already in edit or insert state
        // goes on as it is.
        if (ds->State() == dsBrowse)
            DataSource()->Edit();
        // An emptied text clears the field instead of storing an empty string.
        if (text.isEmpty())
            field->Clear();
        else
            field->SetAsString(text);
        if (rtfField)
            rtfField->SetAsString(TavrinUtils::TrimEx(rtf));
    }
    throw EAbort();
}

void TQorDBTreeView2::SetFocus()
{
    // The focus diagnosis of the module base form with this class's text and ".SetFocus".
    QorDBControls::GuardedSetFocus(this, QStringLiteral("TQorDBTreeView2"));
}

// --- layouts

IQorGridLayoutStore& TQorDBTreeView2::Store() const
{
    // Turns a missing store into an exception, so the layout methods can use the reference
    // unchecked. GetGridLayoutState catches it and reports glsError.
    IQorGridLayoutStore* store = QorTreeList::LayoutStore ? QorTreeList::LayoutStore() : nullptr;
    if (!store)
        throw Exception(FullName() + QStringLiteral(": no stored-layout store in this session"));
    return *store;
}

namespace {

// The cell editor of a tree column; its buttons run the column's code with its object.
std::unique_ptr<TGridCellEditor> TreeCellEditor(TTreeList& tree, const TGridColumn& column, TField* field, QWidget* parent,
                                                std::function<void()> memoWindow,
                                                std::function<void(const QString&)> log)
{
    // A copy of the properties goes into the click callback, so an editor already open is not
    // affected when the column's description is replaced. The tree is held by reference and must
    // outlive the editor.
    const QVariantMap p = column.Editor.Properties;
    return QorCellEditors::Create(
        column.Editor, field, parent,
        [&tree, p](int index) {
            // The handler is kept in the properties as a number holding a function address. If the
            // entry is missing the number is 0, the pointer is null and the click does nothing.
            if (const auto code = reinterpret_cast<TQorColumnHandler::TButtonClickCode>(
                    quintptr(p.value(QStringLiteral("OnButtonClickCode")).toULongLong())))
                code(p.value(QStringLiteral("OnButtonClickObject")).value<QObject*>(), &tree, index);
        },
        std::move(memoWindow), column.Name.isEmpty() ? column.FieldName : column.Name, std::move(log));
}

} // namespace

// The memo callback leads to FieldEditTxtBtClick, which ends in an exception, so whoever runs the
// callback must be ready for EAbort.
std::unique_ptr<TGridCellEditor> TQorDBTreeView2::CreateCellEditor(const TGridColumn& column, TField* field, QWidget* parent)
{
    return TreeCellEditor(*this, column, field, parent, [this] { FieldEditTxtBtClick(this); },
                          [this](const QString& text) { Log(text); });
}

// Passes no memo window: this tree has no text window of its own.
std::unique_ptr<TGridCellEditor> TQorTreeView2::CreateCellEditor(const TGridColumn& column, TField* field, QWidget* parent)
{
    return TreeCellEditor(*this, column, field, parent, nullptr, [this](const QString& text) { Log(text); });
}

// Layouts are filed under the translated class name of the form; without a form the translation
// gets an empty text.
QString TQorDBTreeView2::ModuleName() const
{
    const QWidget* form = TavrinUtils::TavrinGetForm(this, true, false);
    return TFormClassTranslate::TranslateModulNames(form ? QString::fromLatin1(form->metaObject()->className()) : QString());
}


// A null owner stands for the global layout. Every other type, gltDefault included, maps to the
// number of the current user.
QVariant TQorDBTreeView2::OwnerValue(TGridLayoutType typ) const
{
    return typ == gltGlobal ? QVariant() : QVariant(CurrentUser().GetMitNr());
}

// Global layouts, with a null owner, and users with a number above 0 pass. A number of 0 or less
// means nobody is logged in to own a private layout, and the error text carries login, number and
// database.
void TQorDBTreeView2::CheckOwner(const QVariant& owner, const QString& step) const
{
    if (owner.isNull() || owner.toInt() > 0)
        return;
    TavrinUtils::RaiseCriticalError(
        TavrinCommon::makeText(17553, QStringLiteral("Benutzer ohne Login können keine privaten Filter/Layouts anlegen.")) + QStringLiteral("\r\n")
        + FullName() + step + QStringLiteral("\r\n") + QStringLiteral("CurrentUser: LoginName=") + CurrentUser().GetLoginName()
        + QStringLiteral(" MitNr=") + QString::number(CurrentUser().GetMitNr()) + QStringLiteral(" Database=")
        + (DM1 ? DM1->FGetDB() : QString()));
}

// Settles gltDefault from what is stored: a single existing kind is taken, and with both the local
// favour decides. The favour alone counts as local, so with only a global layout stored it still
// gives gltUser, and GridLayoutLoad then falls back to the global one. With neither kind the type
// stays gltDefault.
TGridLayoutType TQorDBTreeView2::Resolve(TGridLayoutType typ)
{
    if (typ != gltDefault)
        return typ;
    const bool global = GridLayoutExists(gltGlobal);
    const bool local = FLayoutLocalFavor || GridLayoutExists(gltUser);
    if (global && !local)
        return gltGlobal;
    if (local && !global)
        return gltUser;
    if (local && global)
        return FLayoutLocalFavor ? gltUser : gltGlobal;
    return gltDefault;
}

// Applies the wanted layout, or else the global one. If nothing is stored, a request for
// gltDefault looks under the user's number, then calls itself for gltGlobal, fires OnLayoutLoaded
// there and returns false. For a private layout without a valid user number it returns false at
// once, with no fallback and no event.
bool TQorDBTreeView2::GridLayoutLoad(TGridLayoutType typ, bool)
{
    const TGridLayoutType asked = typ;
    typ = Resolve(typ);
    const QVariant owner = OwnerValue(typ);
    if (!owner.isNull() && owner.toInt() <= 0)
        return false;
    const TQorGridLayoutKey key{ModuleName(), GridLayoutSaveName(), owner, QVariant()};
    // Rows marked as deleted are passed over.
    if (const auto row = Store().Locate(key, false)) {
        // Name and bytes are remembered together; GetGridLayoutState later compares the tree with
        // these bytes to detect changes.
        FLoadedGridLayout = typ == gltGlobal ? kLayoutGlobal : kLayoutLocal;
        FLoadedGridLayoutData = row->Layout;
        SetLayoutData(row->Layout);
        if (OnLayoutLoaded)
            OnLayoutLoaded(this);
        return true;
    }
    if (typ != gltGlobal)
        return GridLayoutLoad(gltGlobal); // the fallback fires the event
    // Reached if gltDefault had resolved to global but the row was not found. The private attempt
    // cannot loop: its own fallback asks for gltGlobal explicitly, and that request ends below.
    if (asked == gltDefault)
        return GridLayoutLoad(gltUser);
    if (OnLayoutLoaded)
        OnLayoutLoaded(this);
    return false;
}

// Stores the tree's present layout for the chosen owner; gltDefault is saved as the user's private
// layout. Only global layouts need administrator rights, and only when checkRights is set.
void TQorDBTreeView2::GridLayoutSave(TGridLayoutType typ, bool checkRights, bool asDefault)
{
    IQorGridLayoutStore& store = Store();
    try {
        store.RefreshCache();
        const QVariant owner = OwnerValue(typ);
        CheckOwner(owner, QStringLiteral(".GridLayoutSave"));
        if (checkRights && typ == gltGlobal && !CurrentRights().GetIsAdmin())
            CurrentRights().DoAcceesError();
        const QByteArray data = GetLayoutData();
        store.Write({ModuleName(), GridLayoutSaveName(), owner, QVariant()}, data, asDefault);
        // The bytes just written become the comparison base, so the tree counts as unmodified from
        // here on.
        FLoadedGridLayout = typ == gltGlobal ? kLayoutGlobal : kLayoutLocal;
        FLoadedGridLayoutData = data;
    } catch (const EAbort&) {
        throw; // a stop the user was told about passes unchanged
    } catch (const Exception& e) {
        TQorExceptionHelper::InsertStackInfo(FullName() + QStringLiteral(".GridLayoutSave"), &e);
    }
    // Fired outside the try block, so an error in the handler is not reported as a failed save.
    if (OnLayoutSaved)
        OnLayoutSaved(this);
}

void TQorDBTreeView2::GridLayoutDelete(TGridLayoutType typ, bool checkRights)
{
    IQorGridLayoutStore& store = Store();
    try {
        store.RefreshCache();
        const QVariant owner = OwnerValue(typ);
        CheckOwner(owner, QStringLiteral(".GridLayoutDelete"));
        // Forgotten even if no stored row is found below, so the state no longer refers to a
        // loaded layout until the reload at the end.
        FLoadedGridLayout.clear();
        FLoadedGridLayoutData.clear();
        const TQorGridLayoutKey key{ModuleName(), GridLayoutSaveName(), owner, QVariant()};
        if (store.Locate(key, false)) {
            // Rights are checked only when there is a row to delete; deleting a global layout that
            // does not exist raises no rights error.
            if (checkRights && typ == gltGlobal && !CurrentRights().GetIsAdmin())
                CurrentRights().DoAcceesError();
            store.Delete(key);
        }
    } catch (const EAbort&) {
        throw; // a stop the user was told about passes unchanged
    } catch (const Exception& e) {
        TQorExceptionHelper::InsertStackInfo(FullName() + QStringLiteral(".GridLayoutDelete"), &e);
    }
    // Applies what remains: once the private layout is gone, a global one takes over if it exists.
    GridLayoutLoad(gltDefault, true);
}

bool TQorDBTreeView2::GridLayoutExists(TGridLayoutType typ)
{
    return Store().Locate({ModuleName(), GridLayoutSaveName(), OwnerValue(typ), QVariant()}, false).has_value();
}

bool TQorDBTreeView2::GridLayoutExistsAndDefault(TGridLayoutType typ)
{
    const auto row = Store().Locate({ModuleName(), GridLayoutSaveName(), OwnerValue(typ), QVariant()}, false);
    return row && row->Default;
}

// Writes only the default flag of the private layout; the layout bytes are not touched.
void TQorDBTreeView2::GridLayoutLocalSave(bool asDefault)
{
    IQorGridLayoutStore& store = Store();
    try {
        store.RefreshCache();
        const QVariant owner = OwnerValue(gltUser);
        CheckOwner(owner, QStringLiteral(".GridLayoutSave"));
        store.SetDefault({ModuleName(), GridLayoutSaveName(), owner, QVariant()}, asDefault);
    } catch (const EAbort&) {
        throw; // a stop the user was told about passes unchanged
    } catch (const Exception& e) {
        TQorExceptionHelper::InsertStackInfo(FullName() + QStringLiteral(".GridLayoutLocalSave"), &e);
    }
}

void TQorDBTreeView2::SetLayoutLocalFavor(bool value)
{
    if (FLayoutLocalFavor == value)
        return;
    // Set before the reload because Resolve reads it: with both kinds stored, true brings the
    // private layout and false the global one.
    FLayoutLocalFavor = value;
    GridLayoutLocalSave(value);
    GridLayoutLoad(gltDefault);
}

// A layout that cannot be loaded is logged and not passed on, so the caller can carry on with the
// columns as they are.
void TQorDBTreeView2::InitLayout()
{
    try {
        GridLayoutLoad(gltDefault);
    } catch (const std::exception& e) {
        TDM1::LogEventFmt(QStringLiteral("TQorDBTreeView2.InitLayout(%s.%s): Fehler beim Laden der GridLayout"), {ModuleName(), objectName()});
        TDM1::LogEvent(QStringLiteral("TQorDBTreeView2.InitLayout"), e);
    }
}

// Compares the tree's present layout byte by byte with the one last loaded or saved. If none is
// remembered but a stored layout of any owner exists, the answer is glsModifiedLayout. Any
// failure, a missing store included, becomes glsError instead of an exception.
TQorDBTreeView2::TGridLayoutState TQorDBTreeView2::GetGridLayoutState()
{
    try {
        if (!FLoadedGridLayout.isEmpty()) {
            if (GetLayoutData() == FLoadedGridLayoutData)
                return FLoadedGridLayout == kLayoutGlobal ? glsGlobalLayout : glsLayout;
            return glsModifiedLayout;
        }
        return Store().ExistsAnyOwner(ModuleName(), GridLayoutSaveName()) ? glsModifiedLayout : glsNoLayoutLoaded;
    } catch (...) {
        return glsError;
    }
}

// StoringName is set only while the layout is written. The fixed name is used here and in
// SetLayoutData, so what is stored does not depend on the name of the control.
QByteArray TQorDBTreeView2::GetLayoutData()
{
    StoringName = QStringLiteral("TreeView");
    const QByteArray bytes = StoreToStream(StoringName);
    StoringName.clear();
    return bytes;
}

void TQorDBTreeView2::SetLayoutData(const QByteArray& bytes)
{
    StoringName = QStringLiteral("TreeView");
    try {
        RestoreFromStream(bytes, StoringName);
    } catch (const Exception& e) {
        // Cleared before InsertStackInfo, since the line after the try block is not reached when
        // that call throws.
        StoringName.clear();
        TQorExceptionHelper::InsertStackInfo(FullName() + QStringLiteral(".SetLayoutData"), &e);
    }
    StoringName.clear();
}

// ---------------------------------------------------------------- TQorTreeView2

TQorTreeView2::TQorTreeView2(QWidget* parent)
    : TQorFindTreeList(parent)
{
    SetUpTree(*this);
}

TQorTreeView2::~TQorTreeView2()
{
    LeaveController(this, FMyControl);
}

QString TQorTreeView2::FullName() const
{
    return ControlFullName(this, "TQorTreeView2");
}

void TQorTreeView2::Log(const QString& text)
{
    TTreeList::Log(text);
    TDM1::LogEvent(text);
}

void TQorTreeView2::SetMyControl(TZ48Control* value)
{
    SetController(this, FMyControl, value);
}

void TQorTreeView2::SetPopupUseBuiltInMenus(bool on)
{
    SetBuiltInMenus(*this, on);
}

void TQorTreeView2::DoEnter()
{
    QorDBControls::TavrinEnter(this);
    QorDBControls::InitPubFastSearchForm(this, FastSearchForm, FastSearchQuery);
    // The hand cursor hints at the context menu, so it is set only if there is one.
    if (PopupMenu)
        setCursor(Qt::PointingHandCursor);
}

// If the focus went into the fast-search grid, the tree is not treated as left; closing the popup
// here would take it away before the user can pick a row.
void TQorTreeView2::DoExit()
{
    if (FastSearchForm && FastSearchForm->FastSearchGrid()
        && TavrinUtils::TavrinGetActiveControl(this, true) == FastSearchForm->FastSearchGrid())
        return;
    QorDBControls::TavrinExit(this);
    if (FastSearchForm)
        FastSearchForm->close();
}

// The base class handles the event first on entering and last on leaving. DoEnter and DoExit run
// inside EventBoundary because Qt does not support exceptions escaping from event handlers.
void TQorTreeView2::focusInEvent(QFocusEvent* event)
{
    TTreeList::focusInEvent(event);
    EventBoundary::Run([&] { DoEnter(); });
}

void TQorTreeView2::focusOutEvent(QFocusEvent* event)
{
    EventBoundary::Run([&] { DoExit(); });
    TTreeList::focusOutEvent(event);
}

// Decides per column as TQorDBTreeView2 does, but passes true for alwaysNoImmediatePopup, so blob
// look-ups do not drop down on activation. A failing column is logged and the loop goes on.
void TQorTreeView2::LoadF2()
{
    const QList<TQorF2Row> rows = F2RowsOf(this);
    const QWidget* form = TavrinUtils::TavrinGetForm(this, true, false);
    const QString formName = form ? form->objectName() : QString();
    for (int i = 0; i < ColumnCount(); ++i) {
        TGridColumn& column = Column(i);
        try {
            // No fast-search column here: fast rows change nothing; no captions from aliases.
            const bool lookup = FindF2(rows, column.Name, false) != nullptr;
            const bool noProperties = column.Editor.Kind == GridEditorKind::Text && column.Editor.Properties.isEmpty();
            if (noProperties && !lookup && IsMemoField(ColumnField(column)))
                MakeMemoEditor(column);
            else
                QorTreeList::ApplyButtonRules(column, lookup, true, formName);
        } catch (const Exception& e) {
            TDM1::LogEvent(QStringLiteral("ERROR: TQorTreeView2.LoadF2"), e);
        }
    }
    Options().AnsiSort = true;
    Options().CaseInsensitive = true;
    ItemsChanged();
}

void TQorTreeView2::SetFocus()
{
    QorDBControls::GuardedSetFocus(this, QStringLiteral("TQorTreeView2"));
}

// Uses the untranslated class name of the form and the object name of the tree. Renaming either
// makes the layouts stored so far unreachable.
TQorGridLayoutKey TQorTreeView2::UserKey(int miNr) const
{
    const QWidget* form = TavrinUtils::TavrinGetForm(this, true, false);
    return {form ? QString::fromLatin1(form->metaObject()->className()) : QString(), objectName(), QVariant(miNr), QVariant()};
}

namespace {
// Takes the name for the error text as a parameter, so that the message tells which tree found no
// store.
IQorGridLayoutStore& StoreFor(const QString& who)
{
    IQorGridLayoutStore* store = QorTreeList::LayoutStore ? QorTreeList::LayoutStore() : nullptr;
    if (!store)
        throw Exception(who + QStringLiteral(": no stored-layout store in this session"));
    return *store;
}
} // namespace

// The argument is ignored. Only the private layout of the current user is tried; without a valid
// user number or a stored row the tree stays as it is and the result is false.
bool TQorTreeView2::GridLayoutLoad(const QString&)
{
    const int miNr = CurrentUser().GetMitNr();
    if (miNr <= 0)
        return false;
    if (const auto row = StoreFor(FullName()).Locate(UserKey(miNr), false)) {
        SetLayoutData(row->Layout);
        return true;
    }
    return false;
}

// Unlike loading and deleting, which quietly do nothing without a valid user number, saving raises
// an error, so the user learns that the layout was not kept.
void TQorTreeView2::GridLayoutSave(const QString&)
{
    const int miNr = CurrentUser().GetMitNr();
    if (miNr <= 0)
        TavrinUtils::RaiseCriticalError(
            TavrinCommon::makeText(17553, QStringLiteral("Benutzer ohne Login können keine privaten Filter/Layouts anlegen.")) + QStringLiteral("\r\n")
            + FullName() + QStringLiteral(".GridLayoutSave") + QStringLiteral("\r\n") + QStringLiteral("CurrentUser: LoginName=")
            + CurrentUser().GetLoginName() + QStringLiteral(" MitNr=") + QString::number(miNr) + QStringLiteral(" Database=")
            + (DM1 ? DM1->FGetDB() : QString()));
    IQorGridLayoutStore& store = StoreFor(FullName());
    try {
        store.RefreshCache();
        // A layout saved here is never marked as default.
        store.Write(UserKey(miNr), GetLayoutData(), false);
    } catch (const EAbort&) {
        throw; // a stop the user was told about passes unchanged
    } catch (const Exception& e) {
        TQorExceptionHelper::InsertStackInfo(FullName() + QStringLiteral(".GridLayoutSave"), &e);
    }
}

void TQorTreeView2::GridLayoutDelete(const QString&)
{
    const int miNr = CurrentUser().GetMitNr();
    if (miNr <= 0)
        return;
    IQorGridLayoutStore& store = StoreFor(FullName());
    store.RefreshCache();
    // Only a row not already marked as deleted is removed. The tree keeps its present appearance,
    // as no other layout is loaded afterwards.
    if (store.Locate(UserKey(miNr), false))
        store.Delete(UserKey(miNr));
}

bool TQorTreeView2::GridLayoutExists(const QString&)
{
    // The 0 is a filler, as only the module name of the key is used. Any owner counts, so this can
    // be true while GridLayoutLoad finds nothing for the current user.
    return StoreFor(FullName()).ExistsAnyOwner(UserKey(0).Module, objectName());
}

QByteArray TQorTreeView2::GetLayoutData()
{
    StoringName = QStringLiteral("TreeView");
    const QByteArray bytes = StoreToStream(StoringName);
    StoringName.clear();
    return bytes;
}

void TQorTreeView2::SetLayoutData(const QByteArray& bytes)
{
    StoringName = QStringLiteral("TreeView");
    try {
        RestoreFromStream(bytes, StoringName);
    } catch (const Exception& e) {
        // The name must not outlast a failed restore, so it is cleared before the error is passed
        // on.
        StoringName.clear();
        TQorExceptionHelper::InsertStackInfo(FullName() + QStringLiteral(".SetLayoutData"), &e);
    }
    StoringName.clear();
}
