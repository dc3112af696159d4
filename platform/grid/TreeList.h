#pragma once
#include "QorPlatformGridExport.h"
// The tree list: nodes in a hierarchy, shown with the grid kit's columns, editor
// descriptions, styles, custom cell drawing, find panel, selection, best fit and a stored
// arrangement (store section "TreeView").
//
// Two modes:
//  - bound: a data source plus a key field and a parent field. The hierarchy is built in
//    one pass over the records with a hash of the keys; a record whose parent is NULL or
//    not present becomes a root node; records whose parent links run in a circle are put
//    at the root and the tree logs that once per build. The focused node follows the
//    dataset's cursor and the cursor follows the focused node; inserts, edits and deletes
//    of the dataset reach the tree.
//  - unbound: the form adds nodes and sets their values per column and an image index.
#include "platform/grid/GridBandedView.h"
#include "platform/grid/GridItems.h"
#include "platform/grid/TreeListNode.h"
#include "platform/data/DataSource.h"

#include <QHash>
#include <QIcon>
#include <QPointer>
#include <QTreeView>
#include <functional>
#include <memory>
#include <vector>

class QLineEdit;
class QMenu;
class QPixmap;
class TField;
class TTreeListModel;
class TTreeListLink;

// Bound tree set-up that cannot work (a missing key or parent field).
class QORPLATFORMGRID_EXPORT ETreeListError : public Exception
{
    QOR_EXCEPTION(ETreeListError, Exception)
};

// One of the tree's popup menus (column header, footer, group footer): the built-in menu
// can be switched on; a form's own menu takes precedence when set.
struct QORPLATFORMGRID_EXPORT TTreeListPopupMenu
{
    bool UseBuiltInMenu = false;
    QPointer<QMenu> UserMenu;
};

struct QORPLATFORMGRID_EXPORT TTreeListPopupMenus
{
    TTreeListPopupMenu ColumnHeaderMenu;
    TTreeListPopupMenu FooterMenu;
    TTreeListPopupMenu GroupFooterMenu;
};

struct QORPLATFORMGRID_EXPORT TTreeListOptions
{
    bool ShowIndicator = false;
    bool ShowEditButtonsFocused = false;
    bool GridLines = false;
    bool GoToNextCellOnEnter = false;
    bool GoToNextCellOnTab = false;
    bool ImmediateEditor = false;
    bool FocusCellOnCycle = true;
    bool HeaderHints = false;
    bool DragDropText = false;
    bool DragFocusing = false;
    bool ColumnsQuickCustomization = false;
    bool ColumnVertSizing = true;
    bool MultiSelect = true;
    bool Editing = true;
    bool ExtendedFindSyntax = true;
    bool ShowFooter = false;
    bool AnsiSort = false;
    bool CaseInsensitive = false;
};

// A key of a bound tree in the form its hash compares (integers as integers, else text).
struct TTreeListKey
{
    char Kind = 0; // 0: null, 'i': integral, 'd': decimal text, 's': text
    qint64 Number = 0;
    QString Text;
    bool isEmpty() const { return Kind == 0; }
    bool operator==(const TTreeListKey& o) const { return Kind == o.Kind && Number == o.Number && Text == o.Text; }
};
inline size_t qHash(const TTreeListKey& k, size_t seed = 0)
{
    return k.Kind == 'i' ? ::qHash(k.Number, seed) : ::qHash(k.Text, seed ^ size_t(k.Kind));
}

class QORPLATFORMGRID_EXPORT TTreeList : public QTreeView
{
    Q_OBJECT

public:
    explicit TTreeList(QWidget* parent = nullptr);
    ~TTreeList() override;

    // --- columns (the grid kit's column items)
    int ColumnCount() const;
    TGridColumn& Column(int i);
    const TGridColumn& Column(int i) const;
    TGridColumn& CreateColumn(const QString& fieldName = {});
    int ColumnIndex(const TGridColumn* column) const;
    // The first column whose field name equals fieldName ignoring case; null when none.
    TGridColumn* ColumnByFieldName(const QString& fieldName) const;
    TGridColumn* ColumnByName(const QString& name) const;
    // Call after changing column items directly (visibility, width, caption).
    void ItemsChanged();
    QString ColumnCaption(const TGridColumn& column) const;
    TTreeListOptions& Options();
    void OptionsChanged();
    void BeginUpdate();
    void EndUpdate();
    bool IsUpdateLocked() const;

    // --- bound mode
    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* source);
    QString KeyField() const;
    QString ParentField() const;
    void SetKeyField(const QString& name);
    void SetParentField(const QString& name);
    bool IsBound() const;
    // The field of a column in a bound tree; null when unbound or without such field.
    TField* ColumnField(const TGridColumn& column) const;
    // Rebuilds the hierarchy from the dataset (bound) keeping expanded nodes and focus.
    void FullRefresh();
    // The node of a record (bound); null when not in the tree.
    TTreeListNode* FindNodeByBookmark(const TBookmark& bookmark) const;
    TTreeListNode* FindNodeByKey(const QVariant& key) const;

    // --- nodes
    TTreeListNode* Root() const;
    int Count() const;
    TTreeListNode* Items(int i) const;
    // Unbound: a new last root node.
    TTreeListNode* Add();
    void Clear();
    // Deletes a node and its children (unbound; bound trees delete records instead).
    void DeleteNode(TTreeListNode* node);
    int AbsoluteCount() const;
    TTreeListNode* FirstNode() const;
    TTreeListNode* LastNode() const; // last in pre-order
    void FullExpand();
    void FullCollapse();

    // The footer (Options().ShowFooter): summaries over every node, collapsed ones
    // included, each under the column it names (ColumnName, else the column of its field).
    QList<TGridSummaryItem>& FooterSummaries();
    QVariant FooterValue(int index) const;
    QString FooterText(int index) const; // in the item's number syntax ("#,##0.00")
    QWidget* Footer() const;

    // Sorting inside the tree: the children of every node ordered by one column (stable,
    // nulls first, text without case when CaseInsensitive is set); kept over rebuilds and
    // toggled by clicks on a column header. -1: the nodes keep the order they were built in.
    void SetSortColumn(int column, Qt::SortOrder order = Qt::AscendingOrder);
    int SortColumn() const;
    Qt::SortOrder SortOrder() const;
    QVariant NodeValue(const TTreeListNode* node, int column) const;
    QString NodeText(const TTreeListNode* node, int column) const;
    // The value of a field of the dataset in a bound node's record, whether or not a column
    // shows it (null for unbound trees and fields of another dataset).
    QVariant NodeFieldValue(const TTreeListNode* node, const TField& field) const;
    QList<QIcon>& Images();

    // --- focus and selection
    TTreeListNode* FocusedNode() const;
    // Moves the focus (asking CanFocusNode first); false when refused.
    bool SetFocusedNode(TTreeListNode* node);
    int FocusedColumnIndex() const;
    void SetFocusedColumn(int column);
    TGridColumn* FocusedColumn();
    void MakeNodeVisible(TTreeListNode* node);
    // Selected nodes in tree order.
    QList<TTreeListNode*> GetSelections() const;
    int SelectionCount() const;
    void SelectNode(TTreeListNode* node, bool select = true);
    void ClearSelection();

    // --- cells
    QRect CellRect(const TTreeListNode* node, int column) const; // viewport co-ordinates
    int CellHeight(const TTreeListNode* node) const;

    // --- preview line: one line of plain text under every node's cells, across the columns
    // from the node's indent to the last column, taken from a column that is then not shown
    // as a column (the column keeps its own Visible flag). Null switches the line off. The
    // rows grow by the line's height; a NULL value leaves the line empty.
    void SetPreviewColumn(TGridColumn* column);
    TGridColumn* PreviewColumn() const;
    // The whole text of a node's preview line (line breaks and tabs as spaces).
    QString PreviewText(const TTreeListNode* node) const;
    // The text as painted: elided on the right to the line's width.
    QString PreviewShownText(const TTreeListNode* node) const;
    // Viewport co-ordinates; empty when the line is off or the node is not shown.
    QRect PreviewRect(const TTreeListNode* node) const;
    int PreviewLineHeight() const;

    // --- find panel (its filter hides nodes without a match in any of their children)
    void ShowFindPanel();
    void HideFindPanel();
    bool FindPanelVisible() const;
    bool FindPanelFocused() const;
    QLineEdit* FindEdit() const;
    void ApplyFindFilterText(const QString& text);
    QString FindFilterText() const;

    // --- best fit: header text and the texts of the nodes shown (bounded sample)
    int BestFitWidth(int column) const;
    void ApplyBestFit(int column = -1);
    static constexpr int kBestFitSample = 2000;

    // --- styles and painting
    QHash<QString, TGridStyle>& Styles();
    std::function<void(TTreeList&, TGridCellDrawInfo&, bool& done)> OnCustomDrawCell;

    // --- editing
    TGridEditRepository& EditRepository();
    std::function<void(TTreeList&, int column, QWidget* editor)> OnInitEdit;
    std::function<void(TTreeList&, int column)> OnEdited;
    std::function<bool(TTreeList&, TTreeListNode* node)> OnCanFocusNode;
    std::function<void(TTreeList&)> OnFocusedNodeChanged;
    bool IsEditing() const;
    QWidget* InplaceEditor() const;
    // Starts the in-place editor of the focused cell; false when the cell cannot edit.
    bool ShowEditor();
    void HideEditor(bool post);

    // --- popup menus
    TTreeListPopupMenus& PopupMenus();
    // The built-in column-header menu (built on demand, owned by the tree).
    QMenu* BuiltInHeaderMenu(int column);

    // --- stored arrangement (versioned JSON; section "TreeView")
    QString StoringName;
    QByteArray StoreToStream(const QString& storeName) const;
    // Raises EGridStoreError and changes nothing for bytes it cannot read completely.
    void RestoreFromStream(const QByteArray& bytes, const QString& storeName);
    static constexpr int kStoreVersion = 1;
    static constexpr qsizetype kMaxStoreBytes = 4 << 20;

    // --- log lines of the tree (a parent loop); the owner routes them to its event log
    std::function<void(const QString& text)> OnLog;
    // The exact text of a value (editing, keys, look-ups).
    static QString ValueText(const QVariant& value);
    // The text a cell shows: the grid's display text in the UI locale.
    static QString DisplayText(const QVariant& value, TFieldType type);
    // Open levels the view shows at most (it lays them out recursively); nodes below stay
    // in the tree, in traversal, search and selection, but are not opened on screen.
    static constexpr int kMaxShownDepth = 1000;

protected:
    // What the derived trees refine: the focus decision, the editor initialisation, the
    // end of an edit and the cell painting.
    virtual bool DoCanFocusNode(TTreeListNode* node);
    virtual void DoInitEdit(int column, QWidget* editor);
    virtual void DoEdited(int column);
    virtual void CustomDrawCell(TGridCellDrawInfo& info, bool& done);
    // A bound tree's data source changed (after it was taken).
    virtual void DataSourceChanged() {}
    // The dataset of a bound tree was opened (after the tree was built from it); not when
    // the data source itself changes, which DataSourceChanged tells.
    virtual void DataSetOpened() {}
    // The picture shown in a column's header before its caption (null: none).
    virtual const QPixmap* HeaderGlyph(int column) const;
    // The editor of a cell: null for the plain line edit (the kit's default).
    virtual std::unique_ptr<TGridCellEditor> CreateCellEditor(const TGridColumn& column, TField* field, QWidget* parent);
    virtual void Log(const QString& text);

    void keyPressEvent(QKeyEvent* event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void mousePressEvent(QMouseEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void updateGeometries() override;
    void resizeEvent(QResizeEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;

private:
    friend class TTreeListNode;
    friend class TTreeListModel;
    friend class TTreeListLink;
    friend class TTreeListDelegate;

    QModelIndex IndexOf(const TTreeListNode* node, int column = 0) const;
    TTreeListNode* NodeOf(const QModelIndex& index) const;
    void NodeExpandedChanged(TTreeListNode* node);
    void NodeVisibilityChanged(TTreeListNode* node);
    void NodeValuesChanged(TTreeListNode* node);
    TTreeListNode* AddNodeTo(TTreeListNode* parent);
    void ResetModel();
    // Gives the view back the nodes' open state (and hidden rows) after a model reset.
    void RestoreViewState(bool hiddenRows);
    void SortChildren(TTreeListNode* node);
    TFieldType ColumnType(int column) const;
    void PaintFooter(QPainter& painter);
    friend class TTreeListFooter;
    void OpenParents(TTreeListNode* node);
    void Rebuild();
    void SyncFocusFromDataSet();
    void SyncDataSetFromFocus(TTreeListNode* node);
    // Writes an edited cell: a bound tree edits the node's record and lets assign fill the
    // field; an unbound tree keeps nodeValue in the node.
    void WriteCell(TTreeListNode* node, int column, const QVariant& nodeValue, const std::function<void(TField&)>& assign);
    void RecordChanged(TField* field);
    void ApplyColumnsToHeader();
    void ApplyRowHiding(TTreeListNode* from);
    bool MatchesFind(const TTreeListNode* node) const;
    void PaintCell(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void CommitEditor(QWidget* editor);
    int ResolveFieldIndex(const TGridColumn& column) const;
    // A column that takes part as a column (visible, and not the preview line's).
    bool ColumnShown(int column) const;
    QRect PreviewRectOf(const TTreeListNode* node, const QRect& rowRect) const;

    // The state, behind the header (TreeList.Private.h); the jobs in TreeList.*.cpp reach it.
    struct TPrivate;
    std::unique_ptr<TPrivate> m_impl;
};
