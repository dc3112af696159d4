// The banded grid view itself: construction, its items (bands and columns, sorting and
// grouping), geometry, focus, hit tests and input, best fit, and the calls it hands on to
// its jobs: the painter (GridViewPainter), the find panel (GridFindPanel), the filter panel
// (GridFilterPanel), the editing controller (GridEditController) and the layout store
// (GridLayoutStore). The navigator and the drawing hooks have their own sources.
#include "platform/grid/GridBandedView.h"
#include "platform/grid/GridBandedView.Private.h"
#include "platform/grid/GridLayoutStore.h"
#include "platform/grid/GridCellEditorFactory.h"
#include "platform/grid/GridStoreEnvelope.h"
#include "platform/grid/GridValueText.h"
#include "platform/grid/GridFilterWidgets.h"

#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/data/ValueCompare.h"
#include "platform/ui/EventBoundary.h"
#include "platform/ui/PlainText.h"
#include "platform/widgets/KitControls.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>

// Turns bands and columns into screen geometry, gives the data controller its sorting, grouping
// and find fields, and translates mouse and keyboard input back into changes of these. Column
// changes run through ItemsChanged, which syncs the controller and then lets Relayout rebuild the
// slots; cell rectangles, hit tests, sizing and arrow keys read those slots. BeginUpdate and
// EndUpdate hold that back for a batch. The controller reports back through callbacks that have to
// be set again when it is replaced. A header press is merely recorded; the release decides between
// a click, a move and a change of grouping.
TGridBandedView::TPrivate::TPrivate(TGridBandedView& view)
    : q(view)
    , find(view)
    , filter(view)
    , editing(view)
    , painter(view)
{
}

TGridBandedView::TGridBandedView(QWidget* parent) : QAbstractScrollArea(parent), m_impl(std::make_unique<TPrivate>(*this))
{
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(false);
    m_impl->controller = CreateDataController(); // the base factory: a derived one is not built yet
    // Needs the controller from the line above, because it writes the callbacks straight into it.
    m_impl->ControllerLayoutChanged();
    // The first band exists from the start so that CreateColumn has a valid range to clamp its
    // band index to; with this one band every index ends up as 0.
    m_impl->bands.push_back(TGridBand{});
    m_impl->filter.AttachBox();
}

TGridBandedView::~TGridBandedView()
{
    // These callbacks capture the private part and repaint the viewport, so they are cut before
    // the members they use are destroyed.
    m_impl->controller->OnLayoutChanged = nullptr;
    m_impl->controller->OnDataChanged = nullptr;
    m_impl->controller->OnFocusedRowChanged = nullptr;
    m_impl->controller->OnSelectionChanged = nullptr;
}

std::unique_ptr<TGridDataController> TGridBandedView::CreateDataController()
{
    return std::make_unique<TGridDataController>();
}

// Swaps the controller under a living view and carries the data source over. The source is read
// before the assignment destroys the old controller, and set after the callbacks are hooked, so
// that the view hears what the new one reports while attaching. The new controller must not be
// null: it is dereferenced as soon as it is in place.
void TGridBandedView::ReplaceDataController(std::unique_ptr<TGridDataController> controller)
{
    TDataSource* source = m_impl->controller->DataSource();
    // The old controller is silenced first, so nothing it reports on its way out reaches the view
    // during the swap.
    m_impl->controller->OnLayoutChanged = nullptr;
    m_impl->controller->OnDataChanged = nullptr;
    m_impl->controller->OnFocusedRowChanged = nullptr;
    m_impl->controller->OnSelectionChanged = nullptr;
    m_impl->controller->OnActiveChanged = nullptr;
    m_impl->controller = std::move(controller);
    m_impl->filter.AttachBox();
    m_impl->ControllerLayoutChanged();
    if (source)
        m_impl->controller->SetDataSource(source);
    // The new controller does not know the columns' sorting, grouping and find fields yet; this
    // pushes them and lays the view out again.
    ItemsChanged();
}

// Installs the controller's callbacks rather than reacting to an event. It runs once for each
// controller, from the constructor and from ReplaceDataController.
void TGridBandedView::TPrivate::ControllerLayoutChanged()
{
    // A new row count or group depth changes the scroll ranges and the left indent, but not the
    // slots, which are relative to the band area. Updating the scroll bars is therefore enough,
    // without a full Relayout.
    controller->OnLayoutChanged = [this] {
        UpdateScrollBars();
        filter.UpdateBox();
        q.viewport()->update();
    };
    controller->OnDataChanged = [this] { q.viewport()->update(); };
    // The flag is cleared before anyone is told, so a handler that asks FocusedRow gets the real
    // row and not -1. The view's own hook runs ahead of the outside handler.
    controller->OnFocusedRowChanged = [this] {
        noFocusedRow = false;
        q.MakeRowVisible(controller->FocusedRow());
        q.viewport()->update();
        q.FocusedRecordChanged();
        if (q.OnFocusedRecordChanged)
            q.OnFocusedRecordChanged(q);
    };
    controller->OnSelectionChanged = [this] { q.viewport()->update(); };
    // Sorting and grouping of columns whose fields were unknown while the dataset was closed
    // take effect once it opens.
    controller->OnActiveChanged = [this] {
        // Inside a BeginUpdate batch the sync is left to the closing EndUpdate.
        if (updateCount == 0 && controller->DataSet() && controller->DataSet()->Active())
            SyncControllerFromItems();
    };
    controller->DisplayTextHook = nullptr;
}

TGridDataController& TGridBandedView::DataController()
{
    return *m_impl->controller;
}

const TGridDataController& TGridBandedView::DataController() const
{
    return *m_impl->controller;
}

TDataSource* TGridBandedView::DataSource() const
{
    return m_impl->controller->DataSource();
}

void TGridBandedView::SetDataSource(TDataSource* source)
{
    m_impl->controller->SetDataSource(source);
    ItemsChanged();
}

TGridViewOptions& TGridBandedView::Options() { return m_impl->options; }

int TGridBandedView::BandCount() const { return int(m_impl->bands.size()); }

TGridBand& TGridBandedView::Band(int i) { return m_impl->bands[size_t(i)]; }

int TGridBandedView::ColumnCount() const { return int(m_impl->columns.size()); }

TGridColumn& TGridBandedView::Column(int i) { return *m_impl->columns[size_t(i)]; }

const TGridColumn& TGridBandedView::Column(int i) const { return *m_impl->columns[size_t(i)]; }

int TGridBandedView::FocusedRow() const { return m_impl->ShownFocusedRow(); }

// The controller keeps its row while the view shows none, so key presses, which ask the
// controller, still start from the last focused row.
int TGridBandedView::TPrivate::ShownFocusedRow() const { return noFocusedRow ? -1 : controller->FocusedRow(); }

// Changes what the view shows and nothing else: the controller is not told and keeps its focused
// row. The next focus change it reports clears the flag again.
void TGridBandedView::SetNoFocusedRow(bool none)
{
    if (m_impl->noFocusedRow == none)
        return;
    m_impl->noFocusedRow = none;
    viewport()->update();
}

bool TGridBandedView::NoFocusedRow() const { return m_impl->noFocusedRow; }

int TGridBandedView::FocusedColumn() const { return m_impl->focusedColumn; }

QHash<QString, TGridStyle>& TGridBandedView::Styles() { return m_impl->styles; }

TNavigatorBar* TGridBandedView::NavigatorBar() const { return m_impl->navigator.bar; }

TGridEditRepository& TGridBandedView::EditRepository() { return m_impl->editRepository; }

QString TGridBandedView::StoreName() const { return m_impl->storeName.isEmpty() ? objectName() : m_impl->storeName; }

void TGridBandedView::SetStoreName(const QString& name) { m_impl->storeName = name; }

// Options hands out a plain reference and cannot notice a write. Call this after changing options,
// so that slots, viewport margins and scroll ranges follow.
void TGridBandedView::OptionsChanged()
{
    m_impl->Relayout();
}

// The returned reference points into a vector and is valid until the next band is added. Name and
// position come from the count before the insertion: next to the default band the first added one
// is Band1 at position 1.
TGridBand& TGridBandedView::AddBand(const QString& caption)
{
    TGridBand band;
    band.Caption = caption;
    band.Position = int(m_impl->bands.size());
    band.Name = QStringLiteral("Band%1").arg(m_impl->bands.size());
    m_impl->bands.push_back(band);
    m_impl->Relayout();
    return m_impl->bands.back();
}

// Adds a column at the right end of the first row of its band, with defaults taken from the field.
// The list owns columns by pointer, so the returned reference survives later additions and ends
// with DeleteColumn.
TGridColumn& TGridBandedView::CreateColumn(const QString& fieldName, int bandIndex)
{
    auto column = std::make_unique<TGridColumn>();
    column->FieldName = fieldName;
    QString base = objectName() + fieldName;
    if (base.isEmpty())
        base = QStringLiteral("Column");
    // The name has to be unique, ignoring case as ColumnByName does. In a grid called G a second
    // column for ID is tried as GID, which is taken, and becomes GID1. The new column is not in
    // the list yet, so it cannot collide with itself.
    column->Name = base;
    for (int n = 1; ColumnByName(column->Name); ++n)
        column->Name = base + QString::number(n);
    // An index out of range is pulled to the nearest band: 5 becomes 1 when there are two bands.
    column->BandIndex = std::clamp(bandIndex, 0, int(m_impl->bands.size()) - 1);
    // One past the highest ColIndex in that row, gaps included: existing indexes 0, 1 and 4 give
    // 5.
    int col = 0;
    for (const auto& c : m_impl->columns)
        if (c->BandIndex == column->BandIndex && c->RowIndex == 0)
            col = std::max(col, c->ColIndex + 1);
    column->ColIndex = col;
    // A field that is unknown, for instance while the dataset is closed, leaves the column's own
    // defaults in place. Otherwise the width follows the field: 10 characters of 7 pixels plus 8
    // give 78, while 2 characters give 22 and are raised to 40, and 60 give 428 and are cut to
    // 300.
    if (const TField* field = m_impl->controller->Field(fieldName)) {
        column->Editor = DefaultEditorFor(field->DataType());
        column->Width = std::clamp(field->DisplayWidth() * fontMetrics().averageCharWidth() + 8, 40, 300);
        column->Visible = field->Visible();
        if (ValueCompare::IsNumeric(field->DataType()))
            column->Alignment = Qt::AlignRight | Qt::AlignVCenter;
    }
    m_impl->columns.push_back(std::move(column));
    ItemsChanged();
    return *m_impl->columns.back();
}

void TGridBandedView::DeleteColumn(int i)
{
    if (i < 0 || i >= ColumnCount())
        return;
    // The editor is closed while the indexes still hold; after the erase the columns behind this
    // one move down by one.
    HideEditor(false);
    m_impl->columns.erase(m_impl->columns.begin() + i);
    // With the focus on 2 of three columns, deleting the last one moves it to 1. Without any
    // column left it becomes -1, and Relayout picks a column again as soon as one has a slot.
    if (m_impl->focusedColumn >= ColumnCount())
        m_impl->focusedColumn = ColumnCount() - 1;
    ItemsChanged();
}

int TGridBandedView::ColumnIndex(const TGridColumn* column) const
{
    for (size_t i = 0; i < m_impl->columns.size(); ++i)
        if (m_impl->columns[i].get() == column)
            return int(i);
    return -1;
}

// Several columns may show the same field; the one with the lowest index is returned. Case is
// ignored.
TGridColumn* TGridBandedView::ColumnByFieldName(const QString& fieldName) const
{
    for (const auto& c : m_impl->columns)
        if (c->FieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return c.get();
    return nullptr;
}

TGridColumn* TGridBandedView::ColumnByName(const QString& name) const
{
    for (const auto& c : m_impl->columns)
        if (c->Name.compare(name, Qt::CaseInsensitive) == 0)
            return c.get();
    return nullptr;
}

// Adds a column for each field of the dataset. With onlyMissing unset, fields that already have a
// column get a further one.
void TGridBandedView::CreateAllColumns(bool onlyMissing)
{
    const TDataSet* ds = m_impl->controller->DataSet();
    // When the controller reports no dataset, the one of its data source is taken instead.
    if (!ds && m_impl->controller->DataSource())
        ds = m_impl->controller->DataSource()->DataSet();
    if (!ds)
        return;
    // Each CreateColumn ends in ItemsChanged; the batch turns these into one sync and one layout
    // at the end.
    BeginUpdate();
    for (const TField* field : ds->Fields())
        if (!onlyMissing || !ColumnByFieldName(field->FieldName()))
            CreateColumn(field->FieldName());
    EndUpdate();
}

// Batches may nest: just the outermost EndUpdate applies the changes. Each call needs its
// EndUpdate, or ItemsChanged stays without effect.
void TGridBandedView::BeginUpdate()
{
    ++m_impl->updateCount;
}

void TGridBandedView::EndUpdate()
{
    // A surplus EndUpdate finds the count at 0 and does nothing, so the count cannot become
    // negative.
    if (m_impl->updateCount > 0 && --m_impl->updateCount == 0)
        ItemsChanged();
}

QString TGridBandedView::ColumnCaption(const TGridColumn& column) const
{
    if (!column.Caption.isEmpty())
        return column.Caption;
    if (const TField* field = m_impl->controller->Field(column.FieldName))
        return field->DisplayLabel();
    return column.FieldName;
}

// The controller comes first because Relayout reads its row count and group depth for the scroll
// ranges. Callers that affect geometry alone, such as AddBand and ApplyBestFit, go to Relayout
// directly and are not held back by a batch.
void TGridBandedView::ItemsChanged()
{
    if (m_impl->updateCount > 0)
        return;
    m_impl->SyncControllerFromItems();
    m_impl->Relayout();
}

// The columns hold the wanted sorting and grouping; this derives the controller's lists from them.
// A column whose field is unknown is left out but keeps its settings, so the next sync after the
// dataset opens picks it up.
void TGridBandedView::TPrivate::SyncControllerFromItems()
{
    QList<TGridSortItem> sorting;
    for (TGridColumn* c : q.SortedColumns())
        if (controller->Field(c->FieldName))
            sorting.append({c->FieldName, c->SortOrder == TGridSortOrder::Descending});
    QStringList grouping;
    for (TGridColumn* c : q.GroupedColumns())
        if (controller->Field(c->FieldName))
            grouping.append(c->FieldName);
    // The find panel searches visible columns bound to a field, under the captions the user sees.
    QStringList findFields, findCaptions;
    for (const auto& c : columns)
        if (c->Visible && !c->FieldName.isEmpty()) {
            findFields.append(c->FieldName);
            findCaptions.append(q.ColumnCaption(*c));
        }
    // Set only when different, because ItemsChanged also runs for plain layout changes: dragging a
    // header edge calls it for each new width and would otherwise set the same sorting again each
    // time.
    if (sorting != controller->Sorting())
        controller->SetSorting(sorting);
    if (grouping != controller->Grouping())
        controller->SetGrouping(grouping);
    controller->SetFindFields(findFields, findCaptions);
}

QList<TGridColumn*> TGridBandedView::GroupedColumns() const
{
    QList<TGridColumn*> grouped;
    for (const auto& c : m_impl->columns)
        if (c->GroupIndex >= 0)
            grouped.append(c.get());
    // Columns with equal group indexes keep their order in the column list, so the result is the
    // same on each call.
    std::stable_sort(grouped.begin(), grouped.end(), [](auto* a, auto* b) { return a->GroupIndex < b->GroupIndex; });
    return grouped;
}

QList<TGridColumn*> TGridBandedView::SortedColumns() const
{
    QList<TGridColumn*> sorted;
    for (const auto& c : m_impl->columns)
        if (c->SortOrder != TGridSortOrder::None)
            sorted.append(c.get());
    std::stable_sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->SortIndex < b->SortIndex; });
    return sorted;
}

// Sets one column's direction and its place among the sorted columns. An already sorted column
// keeps its place when just the direction changes; turning it off closes the gap it leaves.
void TGridBandedView::SetColumnSortOrder(TGridColumn& column, TGridSortOrder order, bool addToSorting)
{
    // Replacing the sorting spares grouped columns, since their order is what the groups are
    // listed in.
    if (!addToSorting)
        for (const auto& c : m_impl->columns)
            if (c.get() != &column && c->GroupIndex < 0) {
                c->SortOrder = TGridSortOrder::None;
                c->SortIndex = -1;
            }
    // A newly sorted column becomes the least significant one: beside indexes 0 and 1 it gets 2.
    if (column.SortOrder == TGridSortOrder::None && order != TGridSortOrder::None) {
        int next = 0;
        for (const auto& c : m_impl->columns)
            if (c->SortOrder != TGridSortOrder::None)
                next = std::max(next, c->SortIndex + 1);
        column.SortIndex = next;
    }
    column.SortOrder = order;
    if (order == TGridSortOrder::None)
        column.SortIndex = -1;
    // Renumber so the indexes stay 0..n-1.
    int i = 0;
    // Taking index 1 out of 0, 1, 2 leaves 0 and 2, which become 0 and 1.
    for (TGridColumn* c : SortedColumns())
        c->SortIndex = i++;
    ItemsChanged();
}

// Unlike a replacing SetColumnSortOrder, this clears the order of grouped columns too; their group
// indexes stay as they are.
void TGridBandedView::ClearSorting()
{
    for (const auto& c : m_impl->columns) {
        c->SortOrder = TGridSortOrder::None;
        c->SortIndex = -1;
    }
    ItemsChanged();
}

// Groups by a column, or moves one that is already grouped. The index counts places among the
// other grouped columns, since the column is taken out first: moving A to 2 in A, B, C leaves B, C
// and gives B, C, A. Too large an index means the end.
void TGridBandedView::GroupByColumn(TGridColumn& column, int groupIndex)
{
    QList<TGridColumn*> grouped = GroupedColumns();
    grouped.removeOne(&column);
    grouped.insert(std::clamp(groupIndex, 0, int(grouped.size())), &column);
    for (int i = 0; i < grouped.size(); ++i)
        grouped[i]->GroupIndex = i;
    // A grouped column needs a sort order. SetColumnSortOrder ends in ItemsChanged itself, so each
    // branch applies the change once; adding to the sorting leaves the other sorted columns alone.
    if (column.SortOrder == TGridSortOrder::None)
        SetColumnSortOrder(column, TGridSortOrder::Ascending, true);
    else
        ItemsChanged();
}

// The sort order stays, so the column remains sorted after leaving the groups. The remaining group
// indexes close up to run from 0.
void TGridBandedView::UngroupColumn(TGridColumn& column)
{
    column.GroupIndex = -1;
    int i = 0;
    for (TGridColumn* c : GroupedColumns())
        c->GroupIndex = i++;
    ItemsChanged();
}

// The unit most heights are built from: a font 16 pixels high gives lines of 22.
int TGridBandedView::LineHeight() const
{
    return fontMetrics().height() + 6;
}

// The same for each data row. With lines of 22 pixels, two rows of cells and the preview line make
// 66.
int TGridBandedView::RecordHeight() const
{
    return m_impl->geometry.columnRows * LineHeight() + (m_impl->options.ShowPreview ? LineHeight() : 0);
}

int TGridBandedView::GroupRowHeight() const
{
    return LineHeight() + 4;
}

int TGridBandedView::TPrivate::IndentLevels() const
{
    return controller->GroupLevelCount();
}

// Where the band area starts before horizontal scrolling: an indicator of 20 pixels and two group
// levels of 18 give 56. It depends on the number of group levels, not on the level of a single
// row.
int TGridBandedView::DataLeft() const
{
    return (m_impl->options.ShowIndicator ? m_impl->options.IndicatorWidth : 0) + m_impl->IndentLevels() * m_impl->options.IndentWidth;
}

int TGridBandedView::TPrivate::GroupByBoxHeight() const
{
    return options.ShowGroupByBox ? q.LineHeight() + 8 : 0;
}

// The filter row counts as part of the header block, so it pushes the data rows down through
// DataTop.
int TGridBandedView::TPrivate::HeaderHeight() const
{
    int h = 0;
    if (options.ShowBandHeaders)
        h += q.LineHeight();
    if (options.ShowHeaders)
        h += geometry.columnRows * q.LineHeight();
    return h + filter.RowHeight();
}




int TGridBandedView::TPrivate::FooterHeight() const
{
    return options.ShowFooter ? q.LineHeight() + 2 : 0;
}

int TGridBandedView::TPrivate::NavigatorHeight() const
{
    return options.ShowNavigator ? qMax(q.LineHeight() + 2, 24) : 0;
}


int TGridBandedView::TPrivate::DataTop() const
{
    return GroupByBoxHeight() + HeaderHeight();
}

// From top to bottom the viewport holds the group box, headers, data rows, footer and navigator.
// With a height of 400 and 24 each for footer and navigator the rows end at 352, and that pixel no
// longer belongs to them.
int TGridBandedView::TPrivate::DataBottom() const
{
    return q.viewport()->height() - FooterHeight() - NavigatorHeight();
}

int TGridBandedView::TPrivate::RowHeight(int row) const
{
    const TGridRowInfo info = controller->RowInfo(row);
    return info.IsGroup() ? q.GroupRowHeightOf(info.GroupIndex) : q.RecordHeight();
}

// The handler may answer 0 or less to keep the default height. Group rows can therefore differ in
// height, which is why rows are located by walking and not by multiplying.
int TGridBandedView::GroupRowHeightOf(int groupIndex) const
{
    if (OnGetGroupRowHeight) {
        const int h = OnGetGroupRowHeight(const_cast<TGridBandedView&>(*this), groupIndex);
        if (h > 0)
            return h;
    }
    return GroupRowHeight();
}

// The vertical scroll bar counts rows, not pixels; the horizontal one counts pixels.
int TGridBandedView::TopRow() const
{
    return verticalScrollBar()->value();
}

// Adds up heights from the top row down to the row asked for, so the cost depends on the rows on
// screen and not on the row number. A row cut off by the bottom edge still has a top; rows above
// the top row and below the data area give -1.
int TGridBandedView::TPrivate::RowTop(int row) const
{
    int y = DataTop();
    const int rows = controller->RowCount();
    for (int r = q.TopRow(); r < rows && y < DataBottom(); ++r) {
        if (r == row)
            return y;
        y += RowHeight(r);
    }
    return -1;
}

// The inverse of RowTop: with data starting at 66 and rows of 22, y = 90 lies past the first row,
// which ends at 88, and yields TopRow() + 1. Empty space below the last row gives -1.
int TGridBandedView::TPrivate::RowAt(int y) const
{
    int top = DataTop();
    if (y < top || y >= DataBottom())
        return -1;
    const int rows = controller->RowCount();
    for (int r = q.TopRow(); r < rows && top < DataBottom(); ++r) {
        const int h = RowHeight(r);
        if (y < top + h)
            return r;
        top += h;
    }
    return -1;
}

void TGridBandedView::TPrivate::Relayout()
{
    // Bands in their order; columns of a band row left to right; a band is as wide as its
    // widest row, and the last column of every row takes up what is left.
    geometry.bandSlots.clear();
    geometry.cellSlots.clear();
    geometry.columnRows = 1;
    // The deepest visible column sets the number of cell rows for all bands, so that records and
    // headers have one common height: a highest RowIndex of 1 gives two rows.
    for (const auto& c : columns)
        if (c->Visible)
            geometry.columnRows = std::max(geometry.columnRows, c->RowIndex + 1);
    std::vector<int> bandOrder;
    for (size_t b = 0; b < bands.size(); ++b)
        if (bands[b].Visible)
            bandOrder.push_back(int(b));
    // Sorts band indexes, not the bands, since columns refer to bands by index. Bands with equal
    // positions stay in index order.
    std::stable_sort(bandOrder.begin(), bandOrder.end(), [&](int a, int b) { return bands[size_t(a)].Position < bands[size_t(b)].Position; });
    const int line = q.LineHeight();
    int x = 0;
    for (int b : bandOrder) {
        std::vector<std::vector<int>> rows;
        rows.resize(size_t(geometry.columnRows));
        for (size_t i = 0; i < columns.size(); ++i) {
            const TGridColumn& c = *columns[i];
            // A grouped column loses its slot when the option hides it, and with the slot its cell
            // and header rectangles. RowIndex is used as a subscript here and must not be
            // negative.
            if (c.Visible && c.BandIndex == b && (c.GroupIndex < 0 || !options.ColumnHidingOnGrouping))
                rows[size_t(c.RowIndex)].push_back(int(i));
        }
        // A positive band width is fixed; 0 or less means as wide as the widest row. Rows with
        // columns of 100 + 60 and of 120 give a band of 160.
        int width = bands[size_t(b)].Width;
        for (auto& row : rows) {
            std::stable_sort(row.begin(), row.end(), [&](int a, int c) { return columns[size_t(a)]->ColIndex < columns[size_t(c)]->ColIndex; });
            int w = 0;
            for (int i : row)
                w += columns[size_t(i)]->Width;
            if (bands[size_t(b)].Width <= 0)
                width = std::max(width, w);
        }
        bool any = false;
        for (size_t r = 0; r < rows.size(); ++r) {
            int cx = x;
            for (size_t k = 0; k < rows[r].size(); ++k) {
                const int i = rows[r][k];
                int w = columns[size_t(i)]->Width;
                // In that band of 160 the lone column of 120 is stretched to 160. A column is
                // widened here but not made narrower than its own width, and the Width stored in
                // the column is left untouched.
                if (k + 1 == rows[r].size())
                    w = std::max(w, x + width - cx);
                geometry.cellSlots.push_back({i, QRect(cx, int(r) * line, w, line)});
                cx += w;
                any = true;
            }
        }
        // A band without columns and without a width of its own still gets a place for its header.
        if (!any && width <= 0)
            width = 80;
        geometry.bandSlots.push_back({b, x, width});
        x += width;
    }
    geometry.bandAreaWidth = x;
    // The first focus goes to the leftmost column of the first band shown, which need not be
    // column 0.
    if (focusedColumn < 0 && !geometry.cellSlots.empty())
        focusedColumn = geometry.cellSlots.front().column;
    // The find panel above and the filter box below take their room from the viewport. This comes
    // before UpdateScrollBars, which computes the page from the viewport's height.
    q.setViewportMargins(0, find.Height(), 0, filter.BoxHeight());
    find.Place(q.width());
    filter.PlaceBox();
    UpdateScrollBars();
    q.viewport()->update();
}

// Counts a page in records: a data area of 300 pixels with records of 22 shows 13, so 100 rows
// scroll up to 87. The lower bounds of 1 avoid a division by zero and an empty page. Group rows of
// another height make this an estimate, which MakeRowVisible evens out for a given row.
void TGridBandedView::TPrivate::UpdateScrollBars()
{
    const int rows = controller->RowCount();
    const int visible = std::max(1, (DataBottom() - DataTop()) / std::max(1, q.RecordHeight()));
    q.verticalScrollBar()->setPageStep(visible);
    q.verticalScrollBar()->setRange(0, std::max(0, rows - visible));
    const int total = q.DataLeft() + geometry.bandAreaWidth;
    q.horizontalScrollBar()->setPageStep(q.viewport()->width());
    q.horizontalScrollBar()->setRange(0, std::max(0, total - q.viewport()->width()));
}

// Empty for a group row, a row off screen or a column without a slot. A cell scrolled out sideways
// still gets its rectangle, which then lies outside the viewport.
QRect TGridBandedView::CellRect(int row, int column) const
{
    const int top = m_impl->RowTop(row);
    if (top < 0 || m_impl->controller->RowInfo(row).IsGroup())
        return {};
    const int left = DataLeft() - horizontalScrollBar()->value();
    for (const TGridCellSlot& slot : m_impl->geometry.cellSlots)
        if (slot.column == column)
            return slot.rect.translated(left, top);
    return {};
}

QRect TGridBandedView::HeaderRect(int column) const
{
    if (!m_impl->options.ShowHeaders)
        return {};
    // Cell slots and headers share their layout, so the same slot is moved below the group box and
    // band headers here and to the row's top in CellRect.
    const int top = m_impl->GroupByBoxHeight() + (m_impl->options.ShowBandHeaders ? LineHeight() : 0);
    const int left = DataLeft() - horizontalScrollBar()->value();
    for (const TGridCellSlot& slot : m_impl->geometry.cellSlots)
        if (slot.column == column)
            return slot.rect.translated(left, top);
    return {};
}

// The view's handler replaces the controller's text altogether; the column's handler comes last
// and can amend whichever text was made. Hints and best fit measure this same text.
QString TGridBandedView::DisplayText(const TGridColumn& column, int recordIndex, const QVariant& value) const
{
    auto& self = const_cast<TGridBandedView&>(*this);
    QString text;
    if (OnGetDisplayText) {
        text = self.OnGetDisplayText(self, column, recordIndex, value);
    } else {
        const TField* field = m_impl->controller->Field(column.FieldName);
        text = field ? m_impl->controller->DisplayText(*field, value) : QString();
    }
    if (column.OnGetDisplayText)
        column.OnGetDisplayText(self, column, recordIndex, value, text);
    return text;
}

// Item i belongs to column i of GroupedColumns; the mouse handlers pair the two lists by index, so
// both must keep the same order. A caption 40 pixels wide gives an item of 56 starting at 6, and
// the next one starts at 70.
QList<QRect> TGridBandedView::GroupByBoxItemRects() const
{
    QList<QRect> items;
    if (!m_impl->options.ShowGroupByBox)
        return items;
    const QFontMetrics metrics(viewport()->font());
    int x = 6;
    for (const TGridColumn* c : GroupedColumns()) {
        const int w = metrics.horizontalAdvance(ColumnCaption(*c)) + 16;
        items.append(QRect(x, 4, w, LineHeight()));
        x += w + 8;
    }
    return items;
}

// Places a column before or after another by renumbering ColIndex in the target's row. The column
// list itself is not reordered, so column indexes held elsewhere remain valid. A bad index throws;
// moving a column onto itself does nothing.
void TGridBandedView::MoveColumn(int column, int target, bool after)
{
    if (column < 0 || column >= ColumnCount() || target < 0 || target >= ColumnCount())
        throw EGridError(QStringLiteral("Das Raster hat keine Spalte %1, die neben Spalte %2 verschoben werden kann").arg(column).arg(target));
    if (column == target)
        return;
    TGridColumn& moved = Column(column);
    const TGridColumn& anchor = Column(target);
    moved.BandIndex = anchor.BandIndex;
    moved.RowIndex = anchor.RowIndex;
    std::vector<int> row;
    for (int i = 0; i < ColumnCount(); ++i)
        if (i != column && Column(i).BandIndex == anchor.BandIndex && Column(i).RowIndex == anchor.RowIndex)
            row.push_back(i);
    std::stable_sort(row.begin(), row.end(), [&](int a, int b) { return Column(a).ColIndex < Column(b).ColIndex; });
    // The target is found for certain, because it differs from the moved column and lies in its
    // own band and row. In A, B, C, moving A before C leaves B, C and gives B, A, C, numbered 0 to
    // 2.
    auto at = std::find(row.begin(), row.end(), target);
    row.insert(after ? at + 1 : at, column);
    for (size_t i = 0; i < row.size(); ++i)
        Column(row[i]).ColIndex = int(i);
    ItemsChanged();
    // The hook runs after the new layout is in place, so it can ask for rectangles at once.
    ColumnPosChanged(column);
}

void TGridBandedView::ColumnPosChanged(int) {}

void TGridBandedView::ColumnSizeChanged(int) {}

int TGridBandedView::TPrivate::SizingColumnAt(const QPoint& p) const
{
    if (!options.ColumnSizing || !options.ShowHeaders)
        return -1;
    // A few pixels either side of a header's right edge; the rightmost column wins where
    // a narrow one's edges overlap.
    constexpr int kGrip = 3;
    int found = -1;
    for (int c = 0; c < int(columns.size()); ++c) {
        // A column without a slot has an empty header rectangle and offers no edge to grab.
        const QRect r = q.HeaderRect(c);
        if (!r.isEmpty() && p.y() >= r.top() && p.y() <= r.bottom() && std::abs(p.x() - r.right()) <= kGrip)
            found = c;
    }
    return found;
}

void TGridBandedView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (m_impl->drag.sizingColumn >= 0) {
        // The column may have been deleted since the press; the index is checked before it is
        // used.
        if (m_impl->drag.sizingColumn < ColumnCount()) {
            TGridColumn& c = Column(m_impl->drag.sizingColumn);
            // Measured from the press and not from the last move, so the edge finds the mouse
            // again after hitting the minimum: from width 100, 50 pixels to the left give 50, held
            // at a MinWidth of 60, and 30 pixels to the right of the press give 130.
            const int width = std::max(c.MinWidth, m_impl->drag.sizingStartWidth + at.x() - m_impl->drag.sizingStartX);
            if (width != c.Width) {
                c.Width = width;
                ItemsChanged();
            }
        }
        return;
    }
    if (!(event->buttons() & Qt::LeftButton)) {
        if (m_impl->SizingColumnAt(at) >= 0)
            viewport()->setCursor(Qt::SplitHCursor);
        else
            viewport()->unsetCursor();
    }
    // A few pixels of jitter remain a click. Once the distance is reached the flag holds until the
    // release, even if the mouse returns to where it started.
    if (m_impl->drag.pressColumn >= 0 && !m_impl->drag.dragging && (event->buttons() & Qt::LeftButton)
        && (event->position().toPoint() - m_impl->drag.pressPos).manhattanLength() >= QApplication::startDragDistance())
        m_impl->drag.dragging = true;
    QAbstractScrollArea::mouseMoveEvent(event);
}

void TGridBandedView::mouseReleaseEvent(QMouseEvent* event)
{
    EventBoundary::Run([&] {
        if (const int sized = m_impl->drag.sizingColumn; sized >= 0) {
            // Ended before the hook is called, so that a move arriving meanwhile does not resize
            // the column further. Without a change in width the hook is not called.
            m_impl->drag.sizingColumn = -1;
            if (sized < ColumnCount() && Column(sized).Width != m_impl->drag.sizingStartWidth)
                ColumnSizeChanged(sized);
            return;
        }
        // The press is copied and cleared before anything acts on it, so an early return or an
        // exception cannot leave a header pressed.
        const int column = m_impl->drag.pressColumn;
        const bool fromGroupBox = m_impl->drag.inGroupBox;
        const bool dragged = m_impl->drag.dragging;
        m_impl->drag.pressColumn = -1;
        m_impl->drag.inGroupBox = false;
        m_impl->drag.dragging = false;
        if (column < 0 || column >= ColumnCount() || event->button() != Qt::LeftButton)
            return;
        if (!dragged) {
            // A click on an item in the group box changes nothing; a click on a header sorts, with
            // the modifiers held at the press and not those at the release.
            if (!fromGroupBox)
                m_impl->ClickHeader(column, m_impl->drag.modifiers);
            return;
        }
        const QPoint at = event->position().toPoint();
        const TGridHitTest hit = HitTest(at);
        TGridColumn& c = Column(column);
        if (hit.Type == TGridHitType::GroupByBox) {
            if (!c.Groupable)
                return;
            // The new place among the grouped columns: before the first item right of the drop point.
            const QList<QRect> items = GroupByBoxItemRects();
            // The dragged column itself is not counted, which matches GroupByColumn taking it out
            // first. Among A, B, C, dropping A between the centres of B and C gives index 1 and
            // the order B, A, C.
            const QList<TGridColumn*> grouped = GroupedColumns();
            int index = 0;
            for (qsizetype i = 0; i < items.size(); ++i)
                if (grouped[i] != &c && at.x() > items[i].center().x())
                    ++index;
            GroupByColumn(c, index);
            return;
        }
        // Dragging an item out of the group box ungroups the column wherever it lands; the drop
        // point does not move it among the headers.
        if (fromGroupBox) {
            UngroupColumn(c);
            return;
        }
        // The filter button sits inside a header and counts as one. Dropping right of the header's
        // centre puts the column after it, otherwise before it.
        if ((hit.Type == TGridHitType::ColumnHeader || hit.Type == TGridHitType::FilterButton) && hit.Column != column)
            MoveColumn(column, hit.Column, at.x() > HeaderRect(hit.Column).center().x());
    });
}

// Decides by height first, walking the parts from top to bottom, and by x within the part found. A
// point over nothing returns the defaults set so far; over empty space beside the cells of a
// record the row alone is known.
TGridHitTest TGridBandedView::HitTest(const QPoint& p) const
{
    TGridHitTest hit;
    if (p.y() < m_impl->GroupByBoxHeight()) {
        hit.Type = TGridHitType::GroupByBox;
        return hit;
    }
    const int left = DataLeft() - horizontalScrollBar()->value();
    if (p.y() < m_impl->DataTop()) {
        int y = m_impl->GroupByBoxHeight();
        if (m_impl->options.ShowBandHeaders) {
            if (p.y() < y + LineHeight()) {
                for (const TGridBandSlot& slot : m_impl->geometry.bandSlots)
                    if (p.x() >= left + slot.x && p.x() < left + slot.x + slot.width) {
                        hit.Type = TGridHitType::BandHeader;
                        hit.Band = slot.band;
                    }
                return hit;
            }
            y += LineHeight();
        }
        // Tested before the column headers, since the filter row belongs to the same header block.
        // Only columns in the first row of cells have a filter cell, so the others cannot be hit
        // here.
        if (m_impl->options.ShowFilterRow && p.y() >= m_impl->filter.RowTop()) {
            for (const TGridCellSlot& slot : m_impl->geometry.cellSlots)
                if (slot.rect.top() == 0 && p.x() >= left + slot.rect.left() && p.x() <= left + slot.rect.right()) {
                    hit.Type = TGridHitType::FilterRow;
                    hit.Column = slot.column;
                }
            return hit;
        }
        for (const TGridCellSlot& slot : m_impl->geometry.cellSlots)
            if (slot.rect.translated(left, y).contains(p)) {
                hit.Type = FilterButtonRect(slot.column).contains(p) ? TGridHitType::FilterButton : TGridHitType::ColumnHeader;
                hit.Column = slot.column;
            }
        return hit;
    }
    if (p.y() >= m_impl->DataBottom()) {
        hit.Type = p.y() < m_impl->DataBottom() + m_impl->FooterHeight() ? TGridHitType::Footer : TGridHitType::Navigator;
        return hit;
    }
    const int row = m_impl->RowAt(p.y());
    if (row < 0)
        return hit;
    hit.Row = row;
    const TGridRowInfo info = m_impl->controller->RowInfo(row);
    const int indentLeft = m_impl->options.ShowIndicator ? m_impl->options.IndicatorWidth : 0;
    // Indicator and indents are tested without the horizontal scroll offset and ahead of the
    // cells, because a cell scrolled to the left can reach under them.
    if (p.x() < indentLeft) {
        hit.Type = TGridHitType::Indicator;
        return hit;
    }
    if (p.x() < indentLeft + info.Level * m_impl->options.IndentWidth) {
        hit.Type = TGridHitType::Indent;
        return hit;
    }
    if (info.IsGroup()) {
        // The first 16 pixels after the group's own indent are the expand button; the rest of the
        // row counts as the group row.
        const int x = indentLeft + info.Level * m_impl->options.IndentWidth;
        hit.Type = p.x() < x + 16 ? TGridHitType::ExpandButton : TGridHitType::GroupRow;
        return hit;
    }
    const int top = m_impl->RowTop(row);
    // The preview line lies below all cell rows: with two rows of 22 it starts 44 pixels under the
    // top of the record.
    if (m_impl->options.ShowPreview && p.y() >= top + m_impl->geometry.columnRows * LineHeight()) {
        hit.Type = TGridHitType::Preview;
        return hit;
    }
    for (const TGridCellSlot& slot : m_impl->geometry.cellSlots)
        if (slot.rect.translated(left, top).contains(p)) {
            hit.Type = TGridHitType::Cell;
            hit.Column = slot.column;
        }
    return hit;
}

// The option turns group rows away before the handler is asked; without a handler the remaining
// rows are accepted.
bool TGridBandedView::CanFocusRecord(int row)
{
    if (!m_impl->options.FocusGroupRows && m_impl->controller->RowInfo(row).IsGroup())
        return false;
    return !OnCanFocusRecord || OnCanFocusRecord(*this, row);
}

// A row out of range or refused leaves focus and editor as they were, without an error; callers
// such as MoveFocus compare the focused row afterwards to find out.
void TGridBandedView::SetFocusedRow(int row)
{
    if (row < 0 || row >= m_impl->controller->RowCount() || !CanFocusRecord(row))
        return;
    // Done here as well as in the callback, so the mark returns even when the controller already
    // stands on this row and reports no change.
    SetNoFocusedRow(false);
    // The editor closes while the old row is still the focused one.
    HideEditor(true);
    m_impl->controller->SetFocusedRow(row);
    m_impl->anchorRow = row;
    MakeRowVisible(row);
}

void TGridBandedView::SetFocusedColumn(int column)
{
    if (column == m_impl->focusedColumn || column < 0 || column >= ColumnCount())
        return;
    HideEditor(true);
    m_impl->focusedColumn = column;
    viewport()->update();
    FocusedItemChanged();
    if (OnFocusedItemChanged)
        OnFocusedItemChanged(*this);
}

void TGridBandedView::FocusedRecordChanged() {}

void TGridBandedView::FocusedItemChanged() {}

// Scrolls down by the distance the page size suggests: from top row 0 with a page of 13, row 20
// needs 8, which puts it 12 rows below the top. At least one row is scrolled per pass, so the loop
// ends when the row shows or the bar is at its end.
void TGridBandedView::MakeRowVisible(int row)
{
    if (row < 0)
        return;
    if (row < TopRow()) {
        verticalScrollBar()->setValue(row);
        return;
    }
    // Scroll down until the row fits.
    while (row >= TopRow() && m_impl->RowTop(row) < 0 && TopRow() < verticalScrollBar()->maximum())
        verticalScrollBar()->setValue(TopRow() + std::max(1, row - TopRow() - verticalScrollBar()->pageStep() + 1));
    // The row may show its top and still be cut off at the bottom, in which case one more step
    // follows. A row already at the top is left there, or a record taller than the data area would
    // scroll out of view.
    const int top = m_impl->RowTop(row);
    if (top >= 0 && top + m_impl->RowHeight(row) > m_impl->DataBottom() && TopRow() < row)
        verticalScrollBar()->setValue(std::min(TopRow() + 1, verticalScrollBar()->maximum()));
}

// Moves the focus and brings the selection along by the modifiers. A target beyond either end is
// clamped, so paging past the last row lands on it.
void TGridBandedView::TPrivate::MoveFocus(int row, Qt::KeyboardModifiers modifiers)
{
    const int rows = controller->RowCount();
    if (rows == 0)
        return;
    row = std::clamp(row, 0, rows - 1);
    const int previous = controller->FocusedRow();
    // Saved now because SetFocusedRow overwrites the anchor. With the focus on 3, Shift to 5
    // selects 3 to 5, and Shift on to 6 selects 3 to 6, since the anchor is put back to 3.
    const int anchor = anchorRow >= 0 ? anchorRow : previous;
    q.SetFocusedRow(row);
    if (controller->FocusedRow() != row)
        return; // refused
    if (controller->MultiSelect()) {
        if (modifiers & Qt::ShiftModifier) {
            anchorRow = anchor; // a range grows from where it started
            controller->BeginSelectionUpdate();
            controller->ClearSelection();
            controller->SelectRange(anchor, row, true);
            controller->EndSelectionUpdate();
            return;
        }
        // With Ctrl or check box selection the focus moves on its own and the selection stays;
        // mousePressEvent toggles the clicked row for Ctrl afterwards.
        if (!(modifiers & Qt::ControlModifier) && !options.CheckBoxSelection) {
            controller->BeginSelectionUpdate();
            controller->ClearSelection();
            controller->SelectRow(row, true);
            controller->EndSelectionUpdate();
        }
    }
    anchorRow = row;
}

void TGridBandedView::keyPressEvent(QKeyEvent* event)
{
    EventBoundary::Run([&] {
        if (OnKeyDown) {
            // Qt delivers key events accepted, so the flag is cleared first; afterwards it tells
            // whether the handler took the key. A handler that does not accept lets the normal
            // handling go on.
            event->ignore();
            OnKeyDown(*this, *event);
            if (event->isAccepted())
                return;
        }
        event->accept();
        const int focused = m_impl->controller->FocusedRow();
        const TGridRowInfo info = m_impl->controller->RowInfo(focused);
        const Qt::KeyboardModifiers mods = event->modifiers();
        switch (event->key()) {
        case Qt::Key_Up: m_impl->MoveFocus(focused - 1, mods); return;
        case Qt::Key_Down: m_impl->MoveFocus(focused + 1, mods); return;
        case Qt::Key_PageUp: m_impl->MoveFocus(focused - verticalScrollBar()->pageStep(), mods); return;
        case Qt::Key_PageDown: m_impl->MoveFocus(focused + verticalScrollBar()->pageStep(), mods); return;
        case Qt::Key_Home:
            if (mods & Qt::ControlModifier)
                m_impl->MoveFocus(0, mods);
            else if (!m_impl->geometry.cellSlots.empty())
                SetFocusedColumn(m_impl->geometry.cellSlots.front().column);
            return;
        case Qt::Key_End:
            if (mods & Qt::ControlModifier)
                m_impl->MoveFocus(m_impl->controller->RowCount() - 1, mods);
            else if (!m_impl->geometry.cellSlots.empty())
                SetFocusedColumn(m_impl->geometry.cellSlots.back().column);
            return;
        case Qt::Key_Left:
        case Qt::Key_Right: {
            const bool right = event->key() == Qt::Key_Right;
            if (info.IsGroup()) {
                // On a group row Right expands and Left collapses; the focused column stays where
                // it is.
                m_impl->controller->SetExpanded(focused, right);
                return;
            }
            // Steps through the slots, that is band by band and row by row as laid out, not by
            // column index. It stops at both ends, and a focused column without a slot does not
            // move.
            for (size_t i = 0; i < m_impl->geometry.cellSlots.size(); ++i)
                if (m_impl->geometry.cellSlots[i].column == m_impl->focusedColumn) {
                    const size_t next = right ? std::min(i + 1, m_impl->geometry.cellSlots.size() - 1) : (i > 0 ? i - 1 : 0);
                    SetFocusedColumn(m_impl->geometry.cellSlots[next].column);
                    break;
                }
            return;
        }
        case Qt::Key_Plus:
        case Qt::Key_Minus:
            if (info.IsGroup())
                m_impl->controller->SetExpanded(focused, event->key() == Qt::Key_Plus);
            return;
        case Qt::Key_Space:
            // Without multiple selection the space bar is not used here and goes on to the base
            // class.
            if (m_impl->controller->MultiSelect() && focused >= 0) {
                m_impl->controller->SelectRow(focused, !m_impl->controller->IsRowSelected(focused));
                return;
            }
            break;
        case Qt::Key_A:
            if (mods & Qt::ControlModifier) {
                m_impl->controller->SelectAll();
                return;
            }
            break;
        case Qt::Key_F:
            if (mods & Qt::ControlModifier) {
                ShowFindPanel();
                return;
            }
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_F2:
            if (info.IsGroup())
                m_impl->controller->SetExpanded(focused, !info.Expanded);
            else
                ShowEditor();
            return;
        case Qt::Key_Escape:
            if (FindPanelVisible()) {
                HideFindPanel();
                return;
            }
            break;
        default: break;
        }
        // Keys left over are marked unhandled again before the base class sees them, so they can
        // travel on to the parent widget.
        event->ignore();
        QAbstractScrollArea::keyPressEvent(event);
    });
}

// A plain click sorts by this column, ascending first and then alternating; Shift adds it to the
// existing sorting, and Ctrl takes it out while the other columns keep theirs.
void TGridBandedView::TPrivate::ClickHeader(int column, Qt::KeyboardModifiers modifiers)
{
    TGridColumn& c = q.Column(column);
    if (!c.Sortable)
        return;
    if (modifiers & Qt::ControlModifier) {
        q.SetColumnSortOrder(c, TGridSortOrder::None, true);
        return;
    }
    const TGridSortOrder next = c.SortOrder == TGridSortOrder::Ascending ? TGridSortOrder::Descending : TGridSortOrder::Ascending;
    q.SetColumnSortOrder(c, next, modifiers & Qt::ShiftModifier);
}

void TGridBandedView::mousePressEvent(QMouseEvent* event)
{
    EventBoundary::Run([&] {
        setFocus(Qt::MouseFocusReason);
        if (event->button() != Qt::LeftButton)
            return;
        // Tested before the hit test, because the grip lies on the headers and the press would
        // otherwise count as one on a header.
        if (const int sizing = m_impl->SizingColumnAt(event->position().toPoint()); sizing >= 0) {
            m_impl->drag.sizingColumn = sizing;
            m_impl->drag.sizingStartX = event->position().toPoint().x();
            m_impl->drag.sizingStartWidth = Column(sizing).Width;
            return;
        }
        const TGridHitTest hit = HitTest(event->position().toPoint());
        const Qt::KeyboardModifiers mods = event->modifiers();
        switch (hit.Type) {
        case TGridHitType::ColumnHeader:
            // Sorting waits for the release: the press may start dragging the column instead.
            m_impl->drag.pressColumn = hit.Column;
            m_impl->drag.inGroupBox = false;
            m_impl->drag.pressPos = event->position().toPoint();
            m_impl->drag.modifiers = mods;
            m_impl->drag.dragging = false;
            return;
        case TGridHitType::GroupByBox: {
            // Recorded with inGroupBox set, so that the release can tell a drag out of the box
            // from a header drag. The modifiers are not kept, as a plain click here has no effect.
            const QList<QRect> items = GroupByBoxItemRects();
            const QList<TGridColumn*> grouped = GroupedColumns();
            for (qsizetype i = 0; i < items.size(); ++i)
                if (items[i].contains(event->position().toPoint())) {
                    m_impl->drag.pressColumn = ColumnIndex(grouped[i]);
                    m_impl->drag.inGroupBox = true;
                    m_impl->drag.pressPos = event->position().toPoint();
                    m_impl->drag.dragging = false;
                }
            return;
        }
        case TGridHitType::FilterButton: ShowFilterDropDown(hit.Column); return;
        case TGridHitType::FilterRow: ShowFilterRowEditor(hit.Column); return;
        case TGridHitType::ExpandButton: {
            const TGridRowInfo info = m_impl->controller->RowInfo(hit.Row);
            m_impl->controller->SetExpanded(hit.Row, !info.Expanded);
            return;
        }
        case TGridHitType::Indicator:
            // With check boxes a press on the indicator toggles the row and leaves the focus
            // alone.
            if (m_impl->options.CheckBoxSelection && m_impl->controller->MultiSelect()) {
                m_impl->controller->SelectRow(hit.Row, !m_impl->controller->IsRowSelected(hit.Row));
                return;
            }
            m_impl->MoveFocus(hit.Row, mods);
            return;
        case TGridHitType::Cell:
        case TGridHitType::GroupRow:
        case TGridHitType::Preview:
        case TGridHitType::Indent:
            // Of these hits a cell alone carries a column; on the others the focused column stays.
            if (hit.Column >= 0)
                SetFocusedColumn(hit.Column);
            m_impl->MoveFocus(hit.Row, mods);
            // MoveFocus left the selection alone because of Ctrl, so the clicked row can be
            // toggled by itself.
            if ((mods & Qt::ControlModifier) && m_impl->controller->MultiSelect())
                m_impl->controller->SelectRow(hit.Row, !m_impl->controller->IsRowSelected(hit.Row));
            return;
        default: return;
        }
    });
}

void TGridBandedView::mouseDoubleClickEvent(QMouseEvent* event)
{
    EventBoundary::Run([&] {
        const TGridHitTest hit = HitTest(event->position().toPoint());
        if (hit.Type == TGridHitType::GroupRow) {
            m_impl->controller->SetExpanded(hit.Row, !m_impl->controller->RowInfo(hit.Row).Expanded);
        } else if (hit.Type == TGridHitType::Cell) {
            // The first press of the double click has already tried to focus this cell, so no row
            // or column is passed.
            ShowEditor();
        }
    });
}

// hitTypes is a set of bits, one per hit type, counted from the type's value. The whole set is the
// key, so removing a menu with null takes the same set it was added with.
void TGridBandedView::SetPopupMenu(QMenu* menu, quint32 hitTypes)
{
    if (menu)
        m_impl->popupMenus.insert(hitTypes, menu);
    else
        m_impl->popupMenus.remove(hitTypes);
}

QMenu* TGridBandedView::PopupMenuFor(TGridHitType type) const
{
    // A menu deleted elsewhere has turned its QPointer null and is passed over. Where two sets
    // share a bit, the hash order decides which menu is found, so sets should not overlap.
    for (auto it = m_impl->popupMenus.begin(); it != m_impl->popupMenus.end(); ++it)
        if ((it.key() & (1u << int(type))) && it.value())
            return it.value();
    return nullptr;
}

void TGridBandedView::contextMenuEvent(QContextMenuEvent* event)
{
    EventBoundary::Run([&] {
        const TGridHitTest hit = HitTest(viewport()->mapFrom(this, event->pos()));
        // The clicked row is focused first so that the menu's actions apply to it. A click on the
        // row already focused skips this and so keeps a multiple selection.
        if (hit.Row >= 0 && hit.Row != m_impl->controller->FocusedRow())
            m_impl->MoveFocus(hit.Row, {});
        if (QMenu* menu = PopupMenuFor(hit.Type))
            menu->popup(event->globalPos());
    });
}

bool TGridBandedView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        EventBoundary::Run([&] {
            auto* help = static_cast<QHelpEvent*>(event);
            const TGridHitTest hit = HitTest(help->pos());
            if (hit.Type == TGridHitType::ColumnHeader && !Column(hit.Column).Hint.isEmpty()) {
                QToolTip::showText(help->globalPos(), PlainText::ToolTip(Column(hit.Column).Hint), viewport());
                return;
            }
            if (hit.Type == TGridHitType::Cell) {
                // A cell too narrow for its text shows the whole text as the hint.
                const TGridRowInfo info = m_impl->controller->RowInfo(hit.Row);
                const TGridColumn& column = Column(hit.Column);
                const TField* field = info.IsGroup() ? nullptr : m_impl->controller->Field(column.FieldName);
                if (field) {
                    const QString text = DisplayText(column, info.RecordIndex, m_impl->controller->RecordValue(info.RecordIndex, *field));
                    // The 6 pixels are the text margins of DefaultDrawCell, 3 on each side: in a
                    // cell 80 wide a text of more than 74 gets the hint.
                    if (fontMetrics().horizontalAdvance(text) > CellRect(hit.Row, hit.Column).width() - 6) {
                        QToolTip::showText(help->globalPos(), PlainText::ToolTip(text), viewport());
                        return;
                    }
                }
            }
            // Takes away a hint left over from the previous spot when this one has none.
            QToolTip::hideText();
        });
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

// Repaints the whole viewport instead of shifting its pixels, because a vertical step is a row and
// not a pixel. An open editor is closed, as its cell moves away from under it.
void TGridBandedView::scrollContentsBy(int, int)
{
    if (m_impl->editing.Editing())
        HideEditor(true);
    viewport()->update();
}

void TGridBandedView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The base class goes first, so the viewport has its new size when slots and scroll ranges are
    // computed.
    EventBoundary::Run([&] { m_impl->Relayout(); });
}

void TGridBandedView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void TGridBandedView::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

// Measures the caption and the display texts of a bounded number of records. Without a known field
// the caption alone counts. The result is an estimate: a longer text in a record not measured may
// still not fit.
int TGridBandedView::BestFitWidth(const TGridColumn& column) const
{
    const QFontMetrics fm = fontMetrics();
    int width = fm.horizontalAdvance(ColumnCaption(column)) + (column.SortOrder != TGridSortOrder::None ? 14 : 0);
    const TField* field = m_impl->controller->Field(column.FieldName);
    if (field) {
        auto measure = [&](int record) {
            width = std::max(width, fm.horizontalAdvance(DisplayText(column, record, m_impl->controller->RecordValue(record, *field))));
        };
        // The rows on screen ...
        int y = m_impl->DataTop();
        for (int r = TopRow(); r < m_impl->controller->RowCount() && y < m_impl->DataBottom(); ++r) {
            const TGridRowInfo info = m_impl->controller->RowInfo(r);
            if (!info.IsGroup())
                measure(info.RecordIndex);
            y += m_impl->RowHeight(r);
        }
        // ... and an evenly spread, bounded sample of the others.
        const int n = m_impl->controller->FilteredRecordCount();
        // Rounded down, so fewer than twice kBestFitSample records are measured. If there are
        // fewer records than that constant, the division gives 0, the step becomes 1 and all of
        // them are measured.
        const int step = std::max(1, n / kBestFitSample);
        for (int p = 0; p < n; p += step)
            measure(m_impl->controller->FilteredRecordIndex(p));
    }
    // Adds 10 pixels around the widest text: 90 gives 100, unless MinWidth is larger.
    return std::max(column.MinWidth, width + 10);
}

// A null column stands for all visible ones. Widths do not concern the controller, so a Relayout
// is enough.
void TGridBandedView::ApplyBestFit(TGridColumn* column)
{
    for (const auto& c : m_impl->columns)
        if ((!column || c.get() == column) && c->Visible)
            c->Width = BestFitWidth(*c);
    m_impl->Relayout();
}

void TGridBandedView::Log(const QString& text)
{
    if (OnLog)
        OnLog(text);
}

QByteArray TGridBandedView::StoreToJson() const
{
    return TGridLayoutStore::Write(*this);
}

void TGridBandedView::RestoreFromJson(const QByteArray& bytes)
{
    TGridLayoutStore::Read(*this, bytes);
}

// --- the find panel

QLineEdit* TGridBandedView::FindEdit() const { return m_impl->find.Edit(); }

void TGridBandedView::ShowFindPanel() { m_impl->find.Show(); }

void TGridBandedView::HideFindPanel() { m_impl->find.Hide(); }

bool TGridBandedView::FindPanelVisible() const { return m_impl->find.Visible(); }

void TGridBandedView::ApplyFindText(const QString& text) { m_impl->find.Apply(text); }

// --- the filter panel

TGridFilterDropDown* TGridBandedView::ShowFilterDropDown(int column) { return m_impl->filter.ShowDropDown(column); }

TGridFilterDropDown* TGridBandedView::FilterDropDown() const { return m_impl->filter.DropDown(); }

// HitTest asks this for each header under the mouse, to tell a press on the button from one on the
// rest of the header.
QRect TGridBandedView::FilterButtonRect(int column) const { return m_impl->filter.ButtonRect(column); }

QRect TGridBandedView::FilterRowRect(int column) const { return m_impl->filter.RowRect(column); }

QString TGridBandedView::FilterRowText(int column) const { return m_impl->filter.RowText(column); }

bool TGridBandedView::ShowFilterRowEditor(int column) { return m_impl->filter.ShowRowEditor(column); }

QLineEdit* TGridBandedView::FilterRowEditor() const { return m_impl->filter.RowEditor(); }

bool TGridBandedView::ApplyFilterRowText(int column, const QString& text) { return m_impl->filter.ApplyRowText(column, text); }

const QString& TGridBandedView::FilterRowError() const { return m_impl->filter.RowError(); }

TGridFilterBox* TGridBandedView::FilterBox() const { return m_impl->filter.Box(); }

bool TGridBandedView::ShowFilterBuilder() { return m_impl->filter.ShowBuilder(); }
