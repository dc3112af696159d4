#include "platform/grid/GridBandedView.h"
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

namespace {

const QString kStoreFormat = QStringLiteral("qor.gridview");

QString SortOrderName(TGridSortOrder order)
{
    switch (order) {
    case TGridSortOrder::Ascending: return QStringLiteral("asc");
    case TGridSortOrder::Descending: return QStringLiteral("desc");
    case TGridSortOrder::None: break;
    }
    return QStringLiteral("none");
}

QString SummaryKindName(TGridSummaryKind kind)
{
    switch (kind) {
    case TGridSummaryKind::Sum: return QStringLiteral("sum");
    case TGridSummaryKind::Min: return QStringLiteral("min");
    case TGridSummaryKind::Max: return QStringLiteral("max");
    case TGridSummaryKind::Count: return QStringLiteral("count");
    case TGridSummaryKind::Average: return QStringLiteral("avg");
    case TGridSummaryKind::None: break;
    }
    return QStringLiteral("none");
}

// The plain editor's text when it opened, kept on the editor itself.
constexpr const char* kEditStartText = "qorEditStartText";

[[noreturn]] void StoreFail(const QString& view, const QString& what)
{
    throw EGridStoreError(QStringLiteral("Stored view \"%1\" cannot be read: %2").arg(view, what));
}

const GridStoreEnvelope::TFormat& StoreFormat()
{
    static const GridStoreEnvelope::TFormat format{kStoreFormat, TGridBandedView::kStoreVersion, TGridBandedView::kMaxStoreBytes};
    return format;
}

} // namespace

// ------------------------------------------------------------------ construction

TGridBandedView::TGridBandedView(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(false);
    m_controller = CreateDataController(); // the base factory: a derived one is not built yet
    ControllerLayoutChanged();
    m_findEdit = new QLineEdit(this);
    m_findEdit->setPlaceholderText(tr("Find..."));
    m_findEdit->hide();
    ConnectGuarded(m_findEdit, &QLineEdit::textChanged, this, [this](const QString& text) { ApplyFindText(text); });
    m_bands.push_back(TGridBand{});
    m_filterBox = new TGridFilterBox(*m_controller, this);
    m_filterBox->OnCustomize = [this] { ShowFilterBuilder(); };
    m_filterBox->hide();
}

TGridBandedView::~TGridBandedView()
{
    m_controller->OnLayoutChanged = nullptr;
    m_controller->OnDataChanged = nullptr;
    m_controller->OnFocusedRowChanged = nullptr;
    m_controller->OnSelectionChanged = nullptr;
}

std::unique_ptr<TGridDataController> TGridBandedView::CreateDataController()
{
    return std::make_unique<TGridDataController>();
}

void TGridBandedView::ReplaceDataController(std::unique_ptr<TGridDataController> controller)
{
    TDataSource* source = m_controller->DataSource();
    m_controller->OnLayoutChanged = nullptr;
    m_controller->OnDataChanged = nullptr;
    m_controller->OnFocusedRowChanged = nullptr;
    m_controller->OnSelectionChanged = nullptr;
    m_controller = std::move(controller);
    delete m_filterBox;
    m_filterBox = new TGridFilterBox(*m_controller, this);
    m_filterBox->OnCustomize = [this] { ShowFilterBuilder(); };
    m_filterBox->hide();
    ControllerLayoutChanged();
    if (source)
        m_controller->SetDataSource(source);
    ItemsChanged();
}

void TGridBandedView::ControllerLayoutChanged()
{
    m_controller->OnLayoutChanged = [this] {
        UpdateScrollBars();
        UpdateFilterBox();
        viewport()->update();
    };
    m_controller->OnDataChanged = [this] { viewport()->update(); };
    m_controller->OnFocusedRowChanged = [this] {
        MakeRowVisible(m_controller->FocusedRow());
        viewport()->update();
        FocusedRecordChanged();
        if (OnFocusedRecordChanged)
            OnFocusedRecordChanged(*this);
    };
    m_controller->OnSelectionChanged = [this] { viewport()->update(); };
    m_controller->DisplayTextHook = nullptr;
}

TGridDataController& TGridBandedView::DataController()
{
    return *m_controller;
}

const TGridDataController& TGridBandedView::DataController() const
{
    return *m_controller;
}

TDataSource* TGridBandedView::DataSource() const
{
    return m_controller->DataSource();
}

void TGridBandedView::SetDataSource(TDataSource* source)
{
    m_controller->SetDataSource(source);
    ItemsChanged();
}

// ------------------------------------------------------------------ items

void TGridBandedView::OptionsChanged()
{
    Relayout();
}

TGridBand& TGridBandedView::AddBand(const QString& caption)
{
    TGridBand band;
    band.Caption = caption;
    band.Position = int(m_bands.size());
    band.Name = QStringLiteral("Band%1").arg(m_bands.size());
    m_bands.push_back(band);
    Relayout();
    return m_bands.back();
}

TGridColumn& TGridBandedView::CreateColumn(const QString& fieldName, int bandIndex)
{
    auto column = std::make_unique<TGridColumn>();
    column->FieldName = fieldName;
    QString base = objectName() + fieldName;
    if (base.isEmpty())
        base = QStringLiteral("Column");
    column->Name = base;
    for (int n = 1; ColumnByName(column->Name); ++n)
        column->Name = base + QString::number(n);
    column->BandIndex = std::clamp(bandIndex, 0, int(m_bands.size()) - 1);
    int col = 0;
    for (const auto& c : m_columns)
        if (c->BandIndex == column->BandIndex && c->RowIndex == 0)
            col = std::max(col, c->ColIndex + 1);
    column->ColIndex = col;
    if (const TField* field = m_controller->Field(fieldName)) {
        column->Editor = DefaultEditorFor(field->DataType());
        column->Width = std::clamp(field->DisplayWidth() * fontMetrics().averageCharWidth() + 8, 40, 300);
        column->Visible = field->Visible();
        if (ValueCompare::IsNumeric(field->DataType()))
            column->Alignment = Qt::AlignRight | Qt::AlignVCenter;
    }
    m_columns.push_back(std::move(column));
    ItemsChanged();
    return *m_columns.back();
}

void TGridBandedView::DeleteColumn(int i)
{
    if (i < 0 || i >= ColumnCount())
        return;
    HideEditor(false);
    m_columns.erase(m_columns.begin() + i);
    if (m_focusedColumn >= ColumnCount())
        m_focusedColumn = ColumnCount() - 1;
    ItemsChanged();
}

int TGridBandedView::ColumnIndex(const TGridColumn* column) const
{
    for (size_t i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].get() == column)
            return int(i);
    return -1;
}

TGridColumn* TGridBandedView::ColumnByFieldName(const QString& fieldName) const
{
    for (const auto& c : m_columns)
        if (c->FieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return c.get();
    return nullptr;
}

TGridColumn* TGridBandedView::ColumnByName(const QString& name) const
{
    for (const auto& c : m_columns)
        if (c->Name.compare(name, Qt::CaseInsensitive) == 0)
            return c.get();
    return nullptr;
}

void TGridBandedView::CreateAllColumns(bool onlyMissing)
{
    const TDataSet* ds = m_controller->DataSet();
    if (!ds && m_controller->DataSource())
        ds = m_controller->DataSource()->DataSet();
    if (!ds)
        return;
    BeginUpdate();
    for (const TField* field : ds->Fields())
        if (!onlyMissing || !ColumnByFieldName(field->FieldName()))
            CreateColumn(field->FieldName());
    EndUpdate();
}

void TGridBandedView::BeginUpdate()
{
    ++m_updateCount;
}

void TGridBandedView::EndUpdate()
{
    if (m_updateCount > 0 && --m_updateCount == 0)
        ItemsChanged();
}

QString TGridBandedView::ColumnCaption(const TGridColumn& column) const
{
    if (!column.Caption.isEmpty())
        return column.Caption;
    if (const TField* field = m_controller->Field(column.FieldName))
        return field->DisplayLabel();
    return column.FieldName;
}

void TGridBandedView::ItemsChanged()
{
    if (m_updateCount > 0)
        return;
    SyncControllerFromItems();
    Relayout();
}

void TGridBandedView::SyncControllerFromItems()
{
    QList<TGridSortItem> sorting;
    for (TGridColumn* c : SortedColumns())
        if (m_controller->Field(c->FieldName))
            sorting.append({c->FieldName, c->SortOrder == TGridSortOrder::Descending});
    QStringList grouping;
    for (TGridColumn* c : GroupedColumns())
        if (m_controller->Field(c->FieldName))
            grouping.append(c->FieldName);
    QStringList findFields, findCaptions;
    for (const auto& c : m_columns)
        if (c->Visible && !c->FieldName.isEmpty()) {
            findFields.append(c->FieldName);
            findCaptions.append(ColumnCaption(*c));
        }
    if (sorting != m_controller->Sorting())
        m_controller->SetSorting(sorting);
    if (grouping != m_controller->Grouping())
        m_controller->SetGrouping(grouping);
    m_controller->SetFindFields(findFields, findCaptions);
}

QList<TGridColumn*> TGridBandedView::GroupedColumns() const
{
    QList<TGridColumn*> grouped;
    for (const auto& c : m_columns)
        if (c->GroupIndex >= 0)
            grouped.append(c.get());
    std::stable_sort(grouped.begin(), grouped.end(), [](auto* a, auto* b) { return a->GroupIndex < b->GroupIndex; });
    return grouped;
}

QList<TGridColumn*> TGridBandedView::SortedColumns() const
{
    QList<TGridColumn*> sorted;
    for (const auto& c : m_columns)
        if (c->SortOrder != TGridSortOrder::None)
            sorted.append(c.get());
    std::stable_sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->SortIndex < b->SortIndex; });
    return sorted;
}

void TGridBandedView::SetColumnSortOrder(TGridColumn& column, TGridSortOrder order, bool addToSorting)
{
    if (!addToSorting)
        for (const auto& c : m_columns)
            if (c.get() != &column && c->GroupIndex < 0) {
                c->SortOrder = TGridSortOrder::None;
                c->SortIndex = -1;
            }
    if (column.SortOrder == TGridSortOrder::None && order != TGridSortOrder::None) {
        int next = 0;
        for (const auto& c : m_columns)
            if (c->SortOrder != TGridSortOrder::None)
                next = std::max(next, c->SortIndex + 1);
        column.SortIndex = next;
    }
    column.SortOrder = order;
    if (order == TGridSortOrder::None)
        column.SortIndex = -1;
    // Renumber so the indexes stay 0..n-1.
    int i = 0;
    for (TGridColumn* c : SortedColumns())
        c->SortIndex = i++;
    ItemsChanged();
}

void TGridBandedView::ClearSorting()
{
    for (const auto& c : m_columns) {
        c->SortOrder = TGridSortOrder::None;
        c->SortIndex = -1;
    }
    ItemsChanged();
}

void TGridBandedView::GroupByColumn(TGridColumn& column, int groupIndex)
{
    QList<TGridColumn*> grouped = GroupedColumns();
    grouped.removeOne(&column);
    grouped.insert(std::clamp(groupIndex, 0, int(grouped.size())), &column);
    for (int i = 0; i < grouped.size(); ++i)
        grouped[i]->GroupIndex = i;
    if (column.SortOrder == TGridSortOrder::None)
        SetColumnSortOrder(column, TGridSortOrder::Ascending, true);
    else
        ItemsChanged();
}

void TGridBandedView::UngroupColumn(TGridColumn& column)
{
    column.GroupIndex = -1;
    int i = 0;
    for (TGridColumn* c : GroupedColumns())
        c->GroupIndex = i++;
    ItemsChanged();
}

// ------------------------------------------------------------------ geometry

int TGridBandedView::LineHeight() const
{
    return fontMetrics().height() + 6;
}

int TGridBandedView::RecordHeight() const
{
    return m_columnRows * LineHeight() + (m_options.ShowPreview ? LineHeight() : 0);
}

int TGridBandedView::GroupRowHeight() const
{
    return LineHeight() + 4;
}

int TGridBandedView::IndentLevels() const
{
    return m_controller->GroupLevelCount();
}

int TGridBandedView::DataLeft() const
{
    return (m_options.ShowIndicator ? m_options.IndicatorWidth : 0) + IndentLevels() * m_options.IndentWidth;
}

int TGridBandedView::GroupByBoxHeight() const
{
    return m_options.ShowGroupByBox ? LineHeight() + 8 : 0;
}

int TGridBandedView::HeaderHeight() const
{
    int h = 0;
    if (m_options.ShowBandHeaders)
        h += LineHeight();
    if (m_options.ShowHeaders)
        h += m_columnRows * LineHeight();
    return h + FilterRowHeight();
}

int TGridBandedView::FilterRowHeight() const
{
    return m_options.ShowFilterRow ? LineHeight() : 0;
}

int TGridBandedView::FilterRowTop() const
{
    return DataTop() - FilterRowHeight();
}

int TGridBandedView::FilterBoxHeight() const
{
    return m_filterBox && m_options.ShowFilterBox && m_filterBox->HasContent() ? m_filterBox->sizeHint().height() : 0;
}

int TGridBandedView::FooterHeight() const
{
    return m_options.ShowFooter ? LineHeight() + 2 : 0;
}

int TGridBandedView::NavigatorHeight() const
{
    return m_options.ShowNavigator ? qMax(LineHeight() + 2, 24) : 0;
}

int TGridBandedView::FindPanelHeight() const
{
    return m_findEdit && m_findEdit->isVisible() ? m_findEdit->sizeHint().height() + 6 : 0;
}

int TGridBandedView::DataTop() const
{
    return GroupByBoxHeight() + HeaderHeight();
}

int TGridBandedView::DataBottom() const
{
    return viewport()->height() - FooterHeight() - NavigatorHeight();
}

int TGridBandedView::RowHeight(int row) const
{
    const TGridRowInfo info = m_controller->RowInfo(row);
    return info.IsGroup() ? GroupRowHeightOf(info.GroupIndex) : RecordHeight();
}

int TGridBandedView::GroupRowHeightOf(int groupIndex) const
{
    if (OnGetGroupRowHeight) {
        const int h = OnGetGroupRowHeight(const_cast<TGridBandedView&>(*this), groupIndex);
        if (h > 0)
            return h;
    }
    return GroupRowHeight();
}

int TGridBandedView::TopRow() const
{
    return verticalScrollBar()->value();
}

int TGridBandedView::RowTop(int row) const
{
    int y = DataTop();
    const int rows = m_controller->RowCount();
    for (int r = TopRow(); r < rows && y < DataBottom(); ++r) {
        if (r == row)
            return y;
        y += RowHeight(r);
    }
    return -1;
}

int TGridBandedView::RowAt(int y) const
{
    int top = DataTop();
    if (y < top || y >= DataBottom())
        return -1;
    const int rows = m_controller->RowCount();
    for (int r = TopRow(); r < rows && top < DataBottom(); ++r) {
        const int h = RowHeight(r);
        if (y < top + h)
            return r;
        top += h;
    }
    return -1;
}

void TGridBandedView::Relayout()
{
    // Bands in their order; columns of a band row left to right; a band is as wide as its
    // widest row, and the last column of every row takes up what is left.
    m_bandSlots.clear();
    m_cellSlots.clear();
    m_columnRows = 1;
    for (const auto& c : m_columns)
        if (c->Visible)
            m_columnRows = std::max(m_columnRows, c->RowIndex + 1);
    std::vector<int> bandOrder;
    for (size_t b = 0; b < m_bands.size(); ++b)
        if (m_bands[b].Visible)
            bandOrder.push_back(int(b));
    std::stable_sort(bandOrder.begin(), bandOrder.end(), [&](int a, int b) { return m_bands[size_t(a)].Position < m_bands[size_t(b)].Position; });
    const int line = LineHeight();
    int x = 0;
    for (int b : bandOrder) {
        std::vector<std::vector<int>> rows;
        rows.resize(size_t(m_columnRows));
        for (size_t i = 0; i < m_columns.size(); ++i) {
            const TGridColumn& c = *m_columns[i];
            if (c.Visible && c.BandIndex == b && (c.GroupIndex < 0 || !m_options.ColumnHidingOnGrouping))
                rows[size_t(c.RowIndex)].push_back(int(i));
        }
        int width = m_bands[size_t(b)].Width;
        for (auto& row : rows) {
            std::stable_sort(row.begin(), row.end(), [&](int a, int c) { return m_columns[size_t(a)]->ColIndex < m_columns[size_t(c)]->ColIndex; });
            int w = 0;
            for (int i : row)
                w += m_columns[size_t(i)]->Width;
            if (m_bands[size_t(b)].Width <= 0)
                width = std::max(width, w);
        }
        bool any = false;
        for (size_t r = 0; r < rows.size(); ++r) {
            int cx = x;
            for (size_t k = 0; k < rows[r].size(); ++k) {
                const int i = rows[r][k];
                int w = m_columns[size_t(i)]->Width;
                if (k + 1 == rows[r].size())
                    w = std::max(w, x + width - cx);
                m_cellSlots.push_back({i, QRect(cx, int(r) * line, w, line)});
                cx += w;
                any = true;
            }
        }
        if (!any && width <= 0)
            width = 80;
        m_bandSlots.push_back({b, x, width});
        x += width;
    }
    m_bandAreaWidth = x;
    if (m_focusedColumn < 0 && !m_cellSlots.empty())
        m_focusedColumn = m_cellSlots.front().column;
    setViewportMargins(0, FindPanelHeight(), 0, FilterBoxHeight());
    if (m_findEdit->isVisible())
        m_findEdit->setGeometry(3, 3, std::min(width() - 6, 320), m_findEdit->sizeHint().height());
    if (m_filterBox) {
        const bool show = FilterBoxHeight() > 0;
        m_filterBox->CustomizeButton = m_options.FilterBoxCustomizeButton;
        if (show) {
            const QRect vp = viewport()->geometry();
            m_filterBox->setGeometry(vp.left(), vp.bottom() + 1, vp.width(), FilterBoxHeight());
        }
        m_filterBox->setVisible(show);
    }
    UpdateScrollBars();
    viewport()->update();
}

void TGridBandedView::UpdateScrollBars()
{
    const int rows = m_controller->RowCount();
    const int visible = std::max(1, (DataBottom() - DataTop()) / std::max(1, RecordHeight()));
    verticalScrollBar()->setPageStep(visible);
    verticalScrollBar()->setRange(0, std::max(0, rows - visible));
    const int total = DataLeft() + m_bandAreaWidth;
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setRange(0, std::max(0, total - viewport()->width()));
}

QRect TGridBandedView::CellRect(int row, int column) const
{
    const int top = RowTop(row);
    if (top < 0 || m_controller->RowInfo(row).IsGroup())
        return {};
    const int left = DataLeft() - horizontalScrollBar()->value();
    for (const TCellSlot& slot : m_cellSlots)
        if (slot.column == column)
            return slot.rect.translated(left, top);
    return {};
}

QRect TGridBandedView::HeaderRect(int column) const
{
    if (!m_options.ShowHeaders)
        return {};
    const int top = GroupByBoxHeight() + (m_options.ShowBandHeaders ? LineHeight() : 0);
    const int left = DataLeft() - horizontalScrollBar()->value();
    for (const TCellSlot& slot : m_cellSlots)
        if (slot.column == column)
            return slot.rect.translated(left, top);
    return {};
}

// ------------------------------------------------------------------ painting

QColor TGridBandedView::IndentColor(int level) const
{
    return palette().color(QPalette::Window).darker(100 + 6 * (level + 1));
}

QString TGridBandedView::DisplayText(const TGridColumn& column, int recordIndex, const QVariant& value) const
{
    auto& self = const_cast<TGridBandedView&>(*this);
    QString text;
    if (OnGetDisplayText) {
        text = self.OnGetDisplayText(self, column, recordIndex, value);
    } else {
        const TField* field = m_controller->Field(column.FieldName);
        text = field ? m_controller->DisplayText(*field, value) : QString();
    }
    if (column.OnGetDisplayText)
        column.OnGetDisplayText(self, column, recordIndex, value, text);
    return text;
}

void TGridBandedView::DefaultDrawCell(QPainter& painter, const TGridCellDrawInfo& info, TGridDrawParts parts)
{
    if (parts & gdpBackground) {
        painter.fillRect(info.Bounds, info.BrushColor);
    }
    if (parts & gdpContent) {
        painter.save();
        painter.setFont(info.Font);
        painter.setPen(info.FontColor);
        const QRect text = info.Bounds.adjusted(3, 0, -3, 0);
        if (info.Item && info.Item->Editor.Kind == GridEditorKind::Check && (info.Value.typeId() == QMetaType::Bool || info.Value.isNull())) {
            const int s = std::min(text.height() - 6, 13);
            const QRect box(text.center().x() - s / 2, text.center().y() - s / 2, s, s);
            painter.drawRect(box);
            if (info.Value.toBool()) {
                painter.drawLine(box.left() + 2, box.center().y(), box.center().x(), box.bottom() - 2);
                painter.drawLine(box.center().x(), box.bottom() - 2, box.right() - 2, box.top() + 2);
            }
        } else {
            // A number or date is shown whole or as a '###' mark (its value in the hint), never in part.
            const QString shown = GridValueText::FitText(info.Text, info.Value, painter.fontMetrics(), text.width());
            painter.drawText(text, int(info.Alignment) | Qt::TextSingleLine, shown);
        }
        painter.restore();
    }
    if ((parts & gdpFocus) && info.Focused) {
        painter.save();
        QPen pen(info.FontColor);
        pen.setStyle(Qt::DotLine);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(info.Bounds.adjusted(0, 0, -1, -1));
        painter.restore();
    }
}

void TGridBandedView::paintEvent(QPaintEvent*)
{
    EventBoundary::Run([&] {
        QPainter painter(viewport());
        painter.fillRect(viewport()->rect(), palette().color(QPalette::Base));
        const int rows = m_controller->RowCount();
        int y = DataTop();
        const int bottom = DataBottom();
        painter.save();
        painter.setClipRect(QRect(0, DataTop(), viewport()->width(), bottom - DataTop()));
        for (int r = TopRow(); r < rows && y < bottom; ++r) {
            const TGridRowInfo info = m_controller->RowInfo(r);
            const int h = RowHeight(r);
            const QRect rect(0, y, viewport()->width(), h);
            if (info.IsGroup())
                DrawGroupRow(painter, r, info, rect);
            else
                DrawDataRow(painter, r, info, rect);
            y += h;
        }
        painter.restore();
        PaintGroupByBox(painter);
        PaintHeaders(painter);
        PaintFilterRow(painter);
        PaintFooter(painter);
        PaintNavigator(painter);
    });
}

void TGridBandedView::PaintIndicator(QPainter& painter, int row, const QRect& rect, bool group)
{
    if (!m_options.ShowIndicator)
        return;
    const QRect box(0, rect.top(), m_options.IndicatorWidth, rect.height());
    painter.fillRect(box, palette().color(QPalette::Button));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(box.topRight(), box.bottomRight());
    painter.drawLine(box.bottomLeft(), box.bottomRight());
    if (m_options.CheckBoxSelection && !group) {
        const int s = std::min(box.width() - 4, 10);
        const QRect check(box.center().x() - s / 2, box.center().y() - s / 2, s, s);
        painter.setPen(palette().color(QPalette::ButtonText));
        painter.drawRect(check);
        if (m_controller->IsRowSelected(row))
            painter.fillRect(check.adjusted(2, 2, -1, -1), palette().color(QPalette::ButtonText));
    } else if (row == m_controller->FocusedRow()) {
        painter.setBrush(palette().color(QPalette::ButtonText));
        painter.setPen(Qt::NoPen);
        const QPoint c = box.center();
        const QPoint tri[3] = {QPoint(c.x() - 2, c.y() - 4), QPoint(c.x() + 2, c.y()), QPoint(c.x() - 2, c.y() + 4)};
        painter.drawPolygon(tri, 3);
        painter.setBrush(Qt::NoBrush);
    }
}

void TGridBandedView::DrawIndentPart(QPainter& painter, int row, const TGridRowInfo& info, int level, const QRect& rect)
{
    painter.fillRect(rect, IndentColor(level));
    bool done = false;
    if (!m_options.LevelIndentBackground.isNull()) {
        painter.drawTiledPixmap(rect, QPixmap::fromImage(m_options.LevelIndentBackground));
    } else if (OnCustomDrawIndentArea) {
        TGridIndentInfo indent{row, info, level};
        painter.save();
        OnCustomDrawIndentArea(*this, painter, indent, rect, done);
        painter.restore();
    }
    // The level separator and the horizontal line belong to the grid, whatever the handler did.
    DrawIndentLines(painter, info, level, rect);
}

void TGridBandedView::DrawIndentLines(QPainter& painter, const TGridRowInfo& info, int level, const QRect& rect)
{
    // Filled one-pixel rectangles: they land inside the part (a 1-pixel pen would fall
    // half a pixel to the right, onto the first cell).
    const QColor line = palette().color(QPalette::Mid);
    painter.fillRect(QRect(rect.right(), rect.top(), 1, rect.height()), line);
    if (info.IsGroup() || level + 1 == IndentLevels())
        painter.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), line);
}

void TGridBandedView::CustomDrawCell(const TGridColumn& column, TGridCellDrawInfo& cell, bool& done)
{
    if (column.OnCustomDrawCell)
        column.OnCustomDrawCell(*this, cell, done);
    if (!done && OnCustomDrawCell)
        OnCustomDrawCell(*this, cell, done);
}

void TGridBandedView::DrawDataRow(QPainter& painter, int row, const TGridRowInfo& info, const QRect& rect)
{
    PaintIndicator(painter, row, rect, false);
    const int indentLeft = m_options.ShowIndicator ? m_options.IndicatorWidth : 0;
    for (int level = 0; level < info.Level; ++level)
        DrawIndentPart(painter, row, info, level,
                       QRect(indentLeft + level * m_options.IndentWidth, rect.top(), m_options.IndentWidth, rect.height()));
    const int left = DataLeft() - horizontalScrollBar()->value();
    const bool selected = m_controller->IsRowSelected(row);
    const bool focusedRow = row == m_controller->FocusedRow();
    const QPalette& pal = palette();
    painter.save();
    painter.setClipRect(QRect(DataLeft(), rect.top(), viewport()->width() - DataLeft(), rect.height()), Qt::IntersectClip);
    for (const TCellSlot& slot : m_cellSlots) {
        const QRect bounds = slot.rect.translated(left, rect.top());
        if (bounds.right() < DataLeft() || bounds.left() > viewport()->width())
            continue;
        const TGridColumn& column = *m_columns[size_t(slot.column)];
        TGridCellDrawInfo cell;
        cell.Canvas = &painter;
        cell.Bounds = bounds;
        cell.Row = row;
        cell.RecordIndex = info.RecordIndex;
        cell.Column = slot.column;
        cell.Item = &column;
        const TField* field = m_controller->Field(column.FieldName);
        cell.Value = field ? m_controller->RecordValue(info.RecordIndex, *field) : QVariant();
        cell.Text = DisplayText(column, info.RecordIndex, cell.Value);
        cell.Font = font();
        cell.Alignment = column.Alignment;
        cell.Selected = selected || (focusedRow && !m_controller->MultiSelect());
        cell.Focused = focusedRow && slot.column == m_focusedColumn;
        cell.GridFocused = hasFocus();
        cell.BrushColor = pal.color(QPalette::Base);
        cell.FontColor = pal.color(QPalette::Text);
        if (const auto style = m_styles.constFind(column.StyleName); !column.StyleName.isEmpty() && style != m_styles.constEnd()) {
            if (style->Color.isValid())
                cell.BrushColor = style->Color;
            if (style->TextColor.isValid())
                cell.FontColor = style->TextColor;
            if (style->HasFont)
                cell.Font = style->Font;
        }
        if (cell.Selected) {
            cell.BrushColor = pal.color(cell.GridFocused ? QPalette::Active : QPalette::Inactive, QPalette::Highlight);
            cell.FontColor = pal.color(cell.GridFocused ? QPalette::Active : QPalette::Inactive, QPalette::HighlightedText);
        }
        bool done = false;
        CustomDrawCell(column, cell, done);
        if (!done)
            DefaultDrawCell(painter, cell, gdpBackground | gdpContent | gdpFocus);
        if (m_options.GridLines) {
            painter.setPen(pal.color(QPalette::Midlight));
            painter.drawLine(bounds.topRight(), bounds.bottomRight());
            painter.drawLine(bounds.bottomLeft(), bounds.bottomRight());
        }
    }
    if (m_options.ShowPreview && !m_options.PreviewFieldName.isEmpty()) {
        const QRect preview(left, rect.top() + m_columnRows * LineHeight(), m_bandAreaWidth, LineHeight());
        const TField* field = m_controller->Field(m_options.PreviewFieldName);
        const QString text = field ? m_controller->DisplayText(*field, m_controller->RecordValue(info.RecordIndex, *field)) : QString();
        painter.fillRect(preview, selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base));
        painter.setPen(selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::PlaceholderText));
        painter.drawText(preview.adjusted(12, 0, -3, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         painter.fontMetrics().elidedText(text, Qt::ElideRight, preview.width() - 15));
        painter.setPen(pal.color(QPalette::Midlight));
        painter.drawLine(preview.bottomLeft(), preview.bottomRight());
    }
    painter.restore();
}

void TGridBandedView::DrawGroupRow(QPainter& painter, int row, const TGridRowInfo& info, const QRect& rect)
{
    PaintIndicator(painter, row, rect, true);
    const int indentLeft = m_options.ShowIndicator ? m_options.IndicatorWidth : 0;
    for (int level = 0; level < info.Level; ++level)
        DrawIndentPart(painter, row, info, level,
                       QRect(indentLeft + level * m_options.IndentWidth, rect.top(), m_options.IndentWidth, rect.height()));
    const QPalette& pal = palette();
    const int x = indentLeft + info.Level * m_options.IndentWidth;
    const QRect area(x, rect.top(), rect.width() - x, rect.height());
    const bool selected = m_controller->IsRowSelected(row) || row == m_controller->FocusedRow();
    painter.fillRect(area, selected ? pal.color(QPalette::Highlight) : IndentColor(info.Level));
    // Expand button.
    const QRect button(x + 4, rect.center().y() - 4, 9, 9);
    painter.setPen(selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::WindowText));
    painter.drawRect(button);
    painter.drawLine(button.left() + 2, button.center().y(), button.right() - 2, button.center().y());
    if (!info.Expanded)
        painter.drawLine(button.center().x(), button.top() + 2, button.center().x(), button.bottom() - 2);
    // "Caption : value (summaries)"
    QString caption;
    const QList<TGridColumn*> grouped = GroupedColumns();
    const TGridColumn* column = info.Level < grouped.size() ? grouped[info.Level] : nullptr;
    const QVariant value = m_controller->GroupValue(info.GroupIndex);
    if (column) {
        caption = ColumnCaption(*column) + QStringLiteral(" : ") + DisplayText(*column, -1, value);
    }
    QStringList summaries;
    for (int i = 0; i < m_controller->GroupSummaries().size(); ++i) {
        const QString text = m_controller->GroupSummaryText(info.GroupIndex, i);
        if (!text.isEmpty())
            summaries.append(text);
    }
    if (!summaries.isEmpty())
        caption += QStringLiteral(" (") + summaries.join(QStringLiteral(", ")) + u')';
    QFont bold = font();
    bold.setBold(true);
    painter.setFont(bold);
    painter.drawText(area.adjusted(20, 0, -3, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(caption, Qt::ElideRight, area.width() - 23));
    painter.setFont(font());
    painter.setPen(pal.color(QPalette::Mid));
    painter.drawLine(area.bottomLeft(), area.bottomRight());
}

void TGridBandedView::PaintGroupByBox(QPainter& painter)
{
    if (!m_options.ShowGroupByBox)
        return;
    const QRect box(0, 0, viewport()->width(), GroupByBoxHeight());
    const QPalette& pal = palette();
    painter.fillRect(box, pal.color(QPalette::Dark));
    int x = 6;
    const QList<TGridColumn*> grouped = GroupedColumns();
    if (grouped.isEmpty()) {
        painter.setPen(pal.color(QPalette::BrightText));
        painter.drawText(box.adjusted(6, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, tr("Drag a column header here to group by that column"));
        return;
    }
    const QList<QRect> items = GroupByBoxItemRects();
    for (qsizetype i = 0; i < grouped.size(); ++i) {
        const QString text = ColumnCaption(*grouped[i]);
        const QRect item = items[i];
        painter.fillRect(item, pal.color(QPalette::Button));
        painter.setPen(pal.color(QPalette::ButtonText));
        painter.drawRect(item.adjusted(0, 0, -1, -1));
        painter.drawText(item, Qt::AlignCenter, text);
    }
    Q_UNUSED(x);
}

QList<QRect> TGridBandedView::GroupByBoxItemRects() const
{
    QList<QRect> items;
    if (!m_options.ShowGroupByBox)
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

void TGridBandedView::MoveColumn(int column, int target, bool after)
{
    if (column < 0 || column >= ColumnCount() || target < 0 || target >= ColumnCount())
        throw EGridError(QStringLiteral("The grid has no column %1 to move next to column %2").arg(column).arg(target));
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
    auto at = std::find(row.begin(), row.end(), target);
    row.insert(after ? at + 1 : at, column);
    for (size_t i = 0; i < row.size(); ++i)
        Column(row[i]).ColIndex = int(i);
    ItemsChanged();
    ColumnPosChanged(column);
}

void TGridBandedView::ColumnPosChanged(int) {}

void TGridBandedView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_pressColumn >= 0 && !m_dragging && (event->buttons() & Qt::LeftButton)
        && (event->position().toPoint() - m_pressPos).manhattanLength() >= QApplication::startDragDistance())
        m_dragging = true;
    QAbstractScrollArea::mouseMoveEvent(event);
}

void TGridBandedView::mouseReleaseEvent(QMouseEvent* event)
{
    EventBoundary::Run([&] {
        const int column = m_pressColumn;
        const bool fromGroupBox = m_pressInGroupBox;
        const bool dragged = m_dragging;
        m_pressColumn = -1;
        m_pressInGroupBox = false;
        m_dragging = false;
        if (column < 0 || column >= ColumnCount() || event->button() != Qt::LeftButton)
            return;
        if (!dragged) {
            if (!fromGroupBox)
                ClickHeader(column, m_pressModifiers);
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
            const QList<TGridColumn*> grouped = GroupedColumns();
            int index = 0;
            for (qsizetype i = 0; i < items.size(); ++i)
                if (grouped[i] != &c && at.x() > items[i].center().x())
                    ++index;
            GroupByColumn(c, index);
            return;
        }
        if (fromGroupBox) {
            UngroupColumn(c);
            return;
        }
        if ((hit.Type == TGridHitType::ColumnHeader || hit.Type == TGridHitType::FilterButton) && hit.Column != column)
            MoveColumn(column, hit.Column, at.x() > HeaderRect(hit.Column).center().x());
    });
}

void TGridBandedView::PaintHeaders(QPainter& painter)
{
    const QPalette& pal = palette();
    const int top = GroupByBoxHeight();
    const int line = LineHeight();
    const int left = DataLeft() - horizontalScrollBar()->value();
    const QRect all(0, top, viewport()->width(), HeaderHeight());
    if (all.height() <= 0)
        return;
    painter.fillRect(all, pal.color(QPalette::Button));
    painter.save();
    painter.setClipRect(QRect(DataLeft(), top, viewport()->width() - DataLeft(), HeaderHeight()));
    int y = top;
    if (m_options.ShowBandHeaders) {
        for (const TBandSlot& slot : m_bandSlots) {
            const QRect r(left + slot.x, y, slot.width, line);
            painter.setPen(pal.color(QPalette::Mid));
            painter.drawRect(r.adjusted(0, 0, -1, -1));
            painter.setPen(pal.color(QPalette::ButtonText));
            painter.drawText(r.adjusted(3, 0, -3, 0), Qt::AlignCenter | Qt::TextSingleLine, m_bands[size_t(slot.band)].Caption);
        }
        y += line;
    }
    if (m_options.ShowHeaders) {
        for (const TCellSlot& slot : m_cellSlots) {
            const TGridColumn& c = *m_columns[size_t(slot.column)];
            QRect r = slot.rect.translated(left, y);
            painter.setPen(pal.color(QPalette::Mid));
            painter.drawRect(r.adjusted(0, 0, -1, -1));
            painter.setPen(pal.color(QPalette::ButtonText));
            QRect text = r.adjusted(3, 0, -3, 0);
            if (m_options.ShowFilterButtons && c.Filterable) {
                // The filter button: a funnel-like triangle, filled while the column filters.
                const QRect button(r.right() - 13, r.top() + 1, 12, r.height() - 2);
                const QPoint m = button.center();
                const QPoint tri[3] = {QPoint(m.x() - 4, m.y() - 2), QPoint(m.x() + 4, m.y() - 2), QPoint(m.x(), m.y() + 3)};
                const bool filtered = GridColumnFilter::IsFiltered(m_controller->Filter(), c.FieldName);
                painter.setBrush(filtered ? pal.color(QPalette::Highlight) : Qt::NoBrush);
                painter.drawPolygon(tri, 3);
                painter.setBrush(Qt::NoBrush);
                r.setRight(button.left() - 1);
                text.setRight(r.right() - 3);
            }
            if (c.SortOrder != TGridSortOrder::None) {
                // Sort mark: a small triangle at the right, pointing up for ascending.
                const QPoint m(r.right() - 8, r.center().y());
                const bool up = c.SortOrder == TGridSortOrder::Ascending;
                const QPoint tri[3] = {QPoint(m.x() - 4, up ? m.y() + 2 : m.y() - 2), QPoint(m.x() + 4, up ? m.y() + 2 : m.y() - 2),
                                       QPoint(m.x(), up ? m.y() - 3 : m.y() + 3)};
                painter.setBrush(pal.color(QPalette::ButtonText));
                painter.drawPolygon(tri, 3);
                painter.setBrush(Qt::NoBrush);
                text.setRight(text.right() - 14);
            }
            if (const QPixmap* glyph = HeaderGlyph(slot.column); glyph && !glyph->isNull()) {
                const QSize size = glyph->deviceIndependentSize().toSize();
                painter.drawPixmap(QPoint(text.left(), r.top() + (r.height() - size.height()) / 2), *glyph);
                text.setLeft(text.left() + size.width() + 2);
            }
            painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                             painter.fontMetrics().elidedText(ColumnCaption(c), Qt::ElideRight, text.width()));
        }
    }
    painter.restore();
    if (m_options.ShowIndicator) {
        const QRect corner(0, top, DataLeft(), HeaderHeight());
        painter.fillRect(corner, pal.color(QPalette::Button));
        painter.setPen(pal.color(QPalette::Mid));
        painter.drawRect(corner.adjusted(0, 0, -1, -1));
    }
}

void TGridBandedView::PaintFooter(QPainter& painter)
{
    if (!m_options.ShowFooter)
        return;
    const QPalette& pal = palette();
    const QRect footer(0, DataBottom(), viewport()->width(), FooterHeight());
    painter.fillRect(footer, pal.color(QPalette::Button));
    painter.setPen(pal.color(QPalette::Mid));
    painter.drawLine(footer.topLeft(), footer.topRight());
    const int left = DataLeft() - horizontalScrollBar()->value();
    painter.save();
    painter.setClipRect(QRect(DataLeft(), footer.top(), viewport()->width() - DataLeft(), footer.height()));
    const auto& items = m_controller->FooterSummaries();
    // Texts first: a sum wider than its column may use the empty footer room to its left.
    struct TFooterCell
    {
        QRect rect;
        QString text;
    };
    std::vector<TFooterCell> cells;
    for (const TCellSlot& slot : m_cellSlots) {
        if (slot.rect.top() != 0)
            continue; // the footer shows one line: the columns of the first band row
        const TGridColumn& c = *m_columns[size_t(slot.column)];
        QStringList texts;
        for (int i = 0; i < items.size(); ++i) {
            const QString owner = items[i].ColumnName.isEmpty() ? items[i].FieldName : items[i].ColumnName;
            if (owner.compare(c.Name, Qt::CaseInsensitive) == 0 || owner.compare(c.FieldName, Qt::CaseInsensitive) == 0)
                texts.append(m_controller->FooterSummaryText(i));
        }
        cells.push_back({QRect(left + slot.rect.left(), footer.top() + 1, slot.rect.width(), footer.height() - 2),
                         texts.join(QStringLiteral("; "))});
    }
    std::sort(cells.begin(), cells.end(), [](const TFooterCell& a, const TFooterCell& b) { return a.rect.left() < b.rect.left(); });
    painter.setPen(pal.color(QPalette::ButtonText));
    for (size_t i = 0; i < cells.size(); ++i) {
        if (cells[i].text.isEmpty())
            continue;
        QRect r = cells[i].rect.adjusted(3, 0, -3, 0);
        const int needed = painter.fontMetrics().horizontalAdvance(cells[i].text);
        // Widen over the empty cells to the left (never over another sum, never into the indicator).
        const int floor = i > 0 && !cells[i - 1].text.isEmpty() ? cells[i - 1].rect.right() + 4 : DataLeft() + 3;
        int reach = r.left();
        for (size_t j = i; j-- > 0 && needed > r.right() - reach + 1;) {
            if (!cells[j].text.isEmpty())
                break;
            reach = cells[j].rect.left() + 3;
        }
        r.setLeft(std::max(std::min(reach, r.left()), std::min(floor, r.left())));
        const QString shown = GridValueText::FitText(cells[i].text, QVariant(0), painter.fontMetrics(), r.width());
        painter.drawText(r, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }
    painter.restore();
}

void TGridBandedView::PaintNavigator(QPainter& painter)
{
    if (!m_options.ShowNavigator) {
        if (m_nav)
            m_nav->hide();
        return;
    }
    const QRect bar(0, DataBottom() + FooterHeight(), viewport()->width(), NavigatorHeight());
    painter.fillRect(bar, palette().color(QPalette::Button));
    SyncNavigator();
}

QString TGridBandedView::NavigatorText() const
{
    const int rows = m_controller->RowCount();
    const int focused = rows > 0 ? m_controller->FocusedRow() + 1 : 0;
    return QStringLiteral("%1 / %2").arg(focused).arg(rows);
}

void TGridBandedView::SyncNavigator()
{
    if (!m_nav) {
        m_nav = new QWidget(viewport());
        auto* layout = new QHBoxLayout(m_nav);
        layout->setContentsMargins(2, 0, 2, 0);
        layout->setSpacing(4);
        m_navBar = new TNavigatorBar(m_nav);
        m_navBar->SetVisibleButtons({nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh});
        m_navInfo = new QLabel(m_nav);
        m_navInfo->setTextFormat(Qt::PlainText);
        layout->addWidget(m_navBar);
        layout->addWidget(m_navInfo);
        layout->addStretch(1);
        ConnectGuarded(m_navBar, &TNavigatorBar::ButtonClicked, this, [this](int kind, Qt::KeyboardModifiers) {
            NavigatorClick(kind);
        });
    }
    m_nav->setGeometry(0, DataBottom() + FooterHeight(), viewport()->width(), NavigatorHeight());
    const int rows = m_controller->RowCount();
    const int row = m_controller->FocusedRow();
    TDataSet* ds = m_controller->DataSet();
    const bool editing = ds && (ds->State() == dsEdit || ds->State() == dsInsert);
    const bool browse = ds && ds->State() == dsBrowse;
    const bool canModify = ds && m_options.Editing && ds->CanModify();
    const bool hasRecord = ds && !ds->IsEmpty();
    m_navBar->SetButtonEnabled(nbFirst, rows > 0 && row > 0);
    m_navBar->SetButtonEnabled(nbPrior, rows > 0 && row > 0);
    m_navBar->SetButtonEnabled(nbNext, rows > 0 && row < rows - 1);
    m_navBar->SetButtonEnabled(nbLast, rows > 0 && row < rows - 1);
    m_navBar->SetButtonEnabled(nbInsert, canModify);
    m_navBar->SetButtonEnabled(nbDelete, canModify && hasRecord);
    m_navBar->SetButtonEnabled(nbEdit, canModify && browse && hasRecord);
    m_navBar->SetButtonEnabled(nbPost, editing);
    m_navBar->SetButtonEnabled(nbCancel, editing);
    m_navBar->SetButtonEnabled(nbRefresh, browse);
    m_navInfo->setText(NavigatorText());
    m_nav->show();
}

void TGridBandedView::NavigatorClick(int kind)
{
    TDataSet* ds = m_controller->DataSet();
    const int rows = m_controller->RowCount();
    const int row = m_controller->FocusedRow();
    switch (kind) {
    case nbFirst: if (rows > 0) SetFocusedRow(0); break;
    case nbPrior: if (row > 0) SetFocusedRow(row - 1); break;
    case nbNext: if (row < rows - 1) SetFocusedRow(row + 1); break;
    case nbLast: if (rows > 0) SetFocusedRow(rows - 1); break;
    case nbInsert: HideEditor(true); if (ds) ds->Insert(); break;
    case nbDelete:
        HideEditor(false);
        if (!(OnNavigatorDelete && OnNavigatorDelete(*this)) && ds && !ds->IsEmpty())
            ds->Delete();
        break;
    case nbEdit: if (ds) ds->Edit(); break;
    case nbPost: HideEditor(true); if (ds && (ds->State() == dsEdit || ds->State() == dsInsert)) ds->Post(); break;
    case nbCancel: HideEditor(false); if (ds) ds->Cancel(); break;
    case nbRefresh: HideEditor(true); if (ds) ds->Refresh(); break;
    default: break;
    }
    if (m_nav)
        SyncNavigator();
    viewport()->update();
}

// ------------------------------------------------------------------ hit test and input

TGridHitTest TGridBandedView::HitTest(const QPoint& p) const
{
    TGridHitTest hit;
    if (p.y() < GroupByBoxHeight()) {
        hit.Type = TGridHitType::GroupByBox;
        return hit;
    }
    const int left = DataLeft() - horizontalScrollBar()->value();
    if (p.y() < DataTop()) {
        int y = GroupByBoxHeight();
        if (m_options.ShowBandHeaders) {
            if (p.y() < y + LineHeight()) {
                for (const TBandSlot& slot : m_bandSlots)
                    if (p.x() >= left + slot.x && p.x() < left + slot.x + slot.width) {
                        hit.Type = TGridHitType::BandHeader;
                        hit.Band = slot.band;
                    }
                return hit;
            }
            y += LineHeight();
        }
        if (m_options.ShowFilterRow && p.y() >= FilterRowTop()) {
            for (const TCellSlot& slot : m_cellSlots)
                if (slot.rect.top() == 0 && p.x() >= left + slot.rect.left() && p.x() <= left + slot.rect.right()) {
                    hit.Type = TGridHitType::FilterRow;
                    hit.Column = slot.column;
                }
            return hit;
        }
        for (const TCellSlot& slot : m_cellSlots)
            if (slot.rect.translated(left, y).contains(p)) {
                hit.Type = FilterButtonRect(slot.column).contains(p) ? TGridHitType::FilterButton : TGridHitType::ColumnHeader;
                hit.Column = slot.column;
            }
        return hit;
    }
    if (p.y() >= DataBottom()) {
        hit.Type = p.y() < DataBottom() + FooterHeight() ? TGridHitType::Footer : TGridHitType::Navigator;
        return hit;
    }
    const int row = RowAt(p.y());
    if (row < 0)
        return hit;
    hit.Row = row;
    const TGridRowInfo info = m_controller->RowInfo(row);
    const int indentLeft = m_options.ShowIndicator ? m_options.IndicatorWidth : 0;
    if (p.x() < indentLeft) {
        hit.Type = TGridHitType::Indicator;
        return hit;
    }
    if (p.x() < indentLeft + info.Level * m_options.IndentWidth) {
        hit.Type = TGridHitType::Indent;
        return hit;
    }
    if (info.IsGroup()) {
        const int x = indentLeft + info.Level * m_options.IndentWidth;
        hit.Type = p.x() < x + 16 ? TGridHitType::ExpandButton : TGridHitType::GroupRow;
        return hit;
    }
    const int top = RowTop(row);
    if (m_options.ShowPreview && p.y() >= top + m_columnRows * LineHeight()) {
        hit.Type = TGridHitType::Preview;
        return hit;
    }
    for (const TCellSlot& slot : m_cellSlots)
        if (slot.rect.translated(left, top).contains(p)) {
            hit.Type = TGridHitType::Cell;
            hit.Column = slot.column;
        }
    return hit;
}

bool TGridBandedView::CanFocusRecord(int row)
{
    if (!m_options.FocusGroupRows && m_controller->RowInfo(row).IsGroup())
        return false;
    return !OnCanFocusRecord || OnCanFocusRecord(*this, row);
}

void TGridBandedView::SetFocusedRow(int row)
{
    if (row < 0 || row >= m_controller->RowCount() || !CanFocusRecord(row))
        return;
    HideEditor(true);
    m_controller->SetFocusedRow(row);
    m_anchorRow = row;
    MakeRowVisible(row);
}

void TGridBandedView::SetFocusedColumn(int column)
{
    if (column == m_focusedColumn || column < 0 || column >= ColumnCount())
        return;
    HideEditor(true);
    m_focusedColumn = column;
    viewport()->update();
    FocusedItemChanged();
    if (OnFocusedItemChanged)
        OnFocusedItemChanged(*this);
}

void TGridBandedView::FocusedRecordChanged() {}

void TGridBandedView::FocusedItemChanged() {}

void TGridBandedView::MakeRowVisible(int row)
{
    if (row < 0)
        return;
    if (row < TopRow()) {
        verticalScrollBar()->setValue(row);
        return;
    }
    // Scroll down until the row fits.
    while (row >= TopRow() && RowTop(row) < 0 && TopRow() < verticalScrollBar()->maximum())
        verticalScrollBar()->setValue(TopRow() + std::max(1, row - TopRow() - verticalScrollBar()->pageStep() + 1));
    const int top = RowTop(row);
    if (top >= 0 && top + RowHeight(row) > DataBottom() && TopRow() < row)
        verticalScrollBar()->setValue(std::min(TopRow() + 1, verticalScrollBar()->maximum()));
}

void TGridBandedView::MoveFocus(int row, Qt::KeyboardModifiers modifiers)
{
    const int rows = m_controller->RowCount();
    if (rows == 0)
        return;
    row = std::clamp(row, 0, rows - 1);
    const int previous = m_controller->FocusedRow();
    const int anchor = m_anchorRow >= 0 ? m_anchorRow : previous;
    SetFocusedRow(row);
    if (m_controller->FocusedRow() != row)
        return; // refused
    if (m_controller->MultiSelect()) {
        if (modifiers & Qt::ShiftModifier) {
            m_anchorRow = anchor; // a range grows from where it started
            m_controller->BeginSelectionUpdate();
            m_controller->ClearSelection();
            m_controller->SelectRange(anchor, row, true);
            m_controller->EndSelectionUpdate();
            return;
        }
        if (!(modifiers & Qt::ControlModifier) && !m_options.CheckBoxSelection) {
            m_controller->BeginSelectionUpdate();
            m_controller->ClearSelection();
            m_controller->SelectRow(row, true);
            m_controller->EndSelectionUpdate();
        }
    }
    m_anchorRow = row;
}

void TGridBandedView::keyPressEvent(QKeyEvent* event)
{
    EventBoundary::Run([&] {
        if (OnKeyDown) {
            event->ignore();
            OnKeyDown(*this, *event);
            if (event->isAccepted())
                return;
        }
        event->accept();
        const int focused = m_controller->FocusedRow();
        const TGridRowInfo info = m_controller->RowInfo(focused);
        const Qt::KeyboardModifiers mods = event->modifiers();
        switch (event->key()) {
        case Qt::Key_Up: MoveFocus(focused - 1, mods); return;
        case Qt::Key_Down: MoveFocus(focused + 1, mods); return;
        case Qt::Key_PageUp: MoveFocus(focused - verticalScrollBar()->pageStep(), mods); return;
        case Qt::Key_PageDown: MoveFocus(focused + verticalScrollBar()->pageStep(), mods); return;
        case Qt::Key_Home:
            if (mods & Qt::ControlModifier)
                MoveFocus(0, mods);
            else if (!m_cellSlots.empty())
                SetFocusedColumn(m_cellSlots.front().column);
            return;
        case Qt::Key_End:
            if (mods & Qt::ControlModifier)
                MoveFocus(m_controller->RowCount() - 1, mods);
            else if (!m_cellSlots.empty())
                SetFocusedColumn(m_cellSlots.back().column);
            return;
        case Qt::Key_Left:
        case Qt::Key_Right: {
            const bool right = event->key() == Qt::Key_Right;
            if (info.IsGroup()) {
                m_controller->SetExpanded(focused, right);
                return;
            }
            for (size_t i = 0; i < m_cellSlots.size(); ++i)
                if (m_cellSlots[i].column == m_focusedColumn) {
                    const size_t next = right ? std::min(i + 1, m_cellSlots.size() - 1) : (i > 0 ? i - 1 : 0);
                    SetFocusedColumn(m_cellSlots[next].column);
                    break;
                }
            return;
        }
        case Qt::Key_Plus:
        case Qt::Key_Minus:
            if (info.IsGroup())
                m_controller->SetExpanded(focused, event->key() == Qt::Key_Plus);
            return;
        case Qt::Key_Space:
            if (m_controller->MultiSelect() && focused >= 0) {
                m_controller->SelectRow(focused, !m_controller->IsRowSelected(focused));
                return;
            }
            break;
        case Qt::Key_A:
            if (mods & Qt::ControlModifier) {
                m_controller->SelectAll();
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
                m_controller->SetExpanded(focused, !info.Expanded);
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
        event->ignore();
        QAbstractScrollArea::keyPressEvent(event);
    });
}

void TGridBandedView::ClickHeader(int column, Qt::KeyboardModifiers modifiers)
{
    TGridColumn& c = Column(column);
    if (!c.Sortable)
        return;
    if (modifiers & Qt::ControlModifier) {
        SetColumnSortOrder(c, TGridSortOrder::None, true);
        return;
    }
    const TGridSortOrder next = c.SortOrder == TGridSortOrder::Ascending ? TGridSortOrder::Descending : TGridSortOrder::Ascending;
    SetColumnSortOrder(c, next, modifiers & Qt::ShiftModifier);
}

void TGridBandedView::mousePressEvent(QMouseEvent* event)
{
    EventBoundary::Run([&] {
        setFocus(Qt::MouseFocusReason);
        if (event->button() != Qt::LeftButton)
            return;
        const TGridHitTest hit = HitTest(event->position().toPoint());
        const Qt::KeyboardModifiers mods = event->modifiers();
        switch (hit.Type) {
        case TGridHitType::ColumnHeader:
            // Sorting waits for the release: the press may start dragging the column instead.
            m_pressColumn = hit.Column;
            m_pressInGroupBox = false;
            m_pressPos = event->position().toPoint();
            m_pressModifiers = mods;
            m_dragging = false;
            return;
        case TGridHitType::GroupByBox: {
            const QList<QRect> items = GroupByBoxItemRects();
            const QList<TGridColumn*> grouped = GroupedColumns();
            for (qsizetype i = 0; i < items.size(); ++i)
                if (items[i].contains(event->position().toPoint())) {
                    m_pressColumn = ColumnIndex(grouped[i]);
                    m_pressInGroupBox = true;
                    m_pressPos = event->position().toPoint();
                    m_dragging = false;
                }
            return;
        }
        case TGridHitType::FilterButton: ShowFilterDropDown(hit.Column); return;
        case TGridHitType::FilterRow: ShowFilterRowEditor(hit.Column); return;
        case TGridHitType::ExpandButton: {
            const TGridRowInfo info = m_controller->RowInfo(hit.Row);
            m_controller->SetExpanded(hit.Row, !info.Expanded);
            return;
        }
        case TGridHitType::Indicator:
            if (m_options.CheckBoxSelection && m_controller->MultiSelect()) {
                m_controller->SelectRow(hit.Row, !m_controller->IsRowSelected(hit.Row));
                return;
            }
            MoveFocus(hit.Row, mods);
            return;
        case TGridHitType::Cell:
        case TGridHitType::GroupRow:
        case TGridHitType::Preview:
        case TGridHitType::Indent:
            if (hit.Column >= 0)
                SetFocusedColumn(hit.Column);
            MoveFocus(hit.Row, mods);
            if ((mods & Qt::ControlModifier) && m_controller->MultiSelect())
                m_controller->SelectRow(hit.Row, !m_controller->IsRowSelected(hit.Row));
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
            m_controller->SetExpanded(hit.Row, !m_controller->RowInfo(hit.Row).Expanded);
        } else if (hit.Type == TGridHitType::Cell) {
            ShowEditor();
        }
    });
}

const QPixmap* TGridBandedView::HeaderGlyph(int) const
{
    return nullptr;
}

void TGridBandedView::SetPopupMenu(QMenu* menu, quint32 hitTypes)
{
    if (menu)
        m_popupMenus.insert(hitTypes, menu);
    else
        m_popupMenus.remove(hitTypes);
}

QMenu* TGridBandedView::PopupMenuFor(TGridHitType type) const
{
    for (auto it = m_popupMenus.begin(); it != m_popupMenus.end(); ++it)
        if ((it.key() & (1u << int(type))) && it.value())
            return it.value();
    return nullptr;
}

void TGridBandedView::contextMenuEvent(QContextMenuEvent* event)
{
    EventBoundary::Run([&] {
        const TGridHitTest hit = HitTest(viewport()->mapFrom(this, event->pos()));
        if (hit.Row >= 0 && hit.Row != m_controller->FocusedRow())
            MoveFocus(hit.Row, {});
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
                const TGridRowInfo info = m_controller->RowInfo(hit.Row);
                const TGridColumn& column = Column(hit.Column);
                const TField* field = info.IsGroup() ? nullptr : m_controller->Field(column.FieldName);
                if (field) {
                    const QString text = DisplayText(column, info.RecordIndex, m_controller->RecordValue(info.RecordIndex, *field));
                    if (fontMetrics().horizontalAdvance(text) > CellRect(hit.Row, hit.Column).width() - 6) {
                        QToolTip::showText(help->globalPos(), PlainText::ToolTip(text), viewport());
                        return;
                    }
                }
            }
            QToolTip::hideText();
        });
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void TGridBandedView::scrollContentsBy(int, int)
{
    if (m_editor)
        HideEditor(true);
    viewport()->update();
}

void TGridBandedView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    EventBoundary::Run([&] { Relayout(); });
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

// ------------------------------------------------------------------ find panel

void TGridBandedView::ShowFindPanel()
{
    m_findEdit->show();
    Relayout();
    m_findEdit->setFocus();
}

void TGridBandedView::HideFindPanel()
{
    m_findEdit->clear();
    m_findEdit->hide();
    Relayout();
    setFocus();
}

bool TGridBandedView::FindPanelVisible() const
{
    return m_findEdit->isVisible();
}

void TGridBandedView::ApplyFindText(const QString& text)
{
    m_controller->SetFindText(text, m_options.ExtendedFindSyntax);
}

// ------------------------------------------------------------------ best fit

int TGridBandedView::BestFitWidth(const TGridColumn& column) const
{
    const QFontMetrics fm = fontMetrics();
    int width = fm.horizontalAdvance(ColumnCaption(column)) + (column.SortOrder != TGridSortOrder::None ? 14 : 0);
    const TField* field = m_controller->Field(column.FieldName);
    if (field) {
        auto measure = [&](int record) {
            width = std::max(width, fm.horizontalAdvance(DisplayText(column, record, m_controller->RecordValue(record, *field))));
        };
        // The rows on screen ...
        int y = DataTop();
        for (int r = TopRow(); r < m_controller->RowCount() && y < DataBottom(); ++r) {
            const TGridRowInfo info = m_controller->RowInfo(r);
            if (!info.IsGroup())
                measure(info.RecordIndex);
            y += RowHeight(r);
        }
        // ... and an evenly spread, bounded sample of the others.
        const int n = m_controller->FilteredRecordCount();
        const int step = std::max(1, n / kBestFitSample);
        for (int p = 0; p < n; p += step)
            measure(m_controller->FilteredRecordIndex(p));
    }
    return std::max(column.MinWidth, width + 10);
}

void TGridBandedView::ApplyBestFit(TGridColumn* column)
{
    for (const auto& c : m_columns)
        if ((!column || c.get() == column) && c->Visible)
            c->Width = BestFitWidth(*c);
    Relayout();
}

// ------------------------------------------------------------------ editing

const TGridEditorDescription& TGridBandedView::EditorFor(const TGridColumn& column, int recordIndex) const
{
    auto& self = const_cast<TGridBandedView&>(*this);
    if (column.OnGetProperties)
        if (const TGridEditorDescription* d = column.OnGetProperties(self, column, recordIndex))
            return *d;
    if (OnGetProperties)
        if (const TGridEditorDescription* d = self.OnGetProperties(self, column, recordIndex))
            return *d;
    return column.Editor;
}

QWidget* TGridBandedView::Editor() const
{
    return m_editor;
}

bool TGridBandedView::ShowEditor()
{
    const int row = m_controller->FocusedRow();
    const TGridRowInfo info = m_controller->RowInfo(row);
    if (!m_options.Editing || info.IsGroup() || row < 0 || m_focusedColumn < 0)
        return false;
    TGridColumn& column = Column(m_focusedColumn);
    TField* field = m_controller->Field(column.FieldName);
    TDataSet* ds = m_controller->DataSet();
    const TGridEditorDescription& editor = EditorFor(column, info.RecordIndex);
    if (!field || !ds || editor.ReadOnly || field->ReadOnly() || !ds->CanModify() || !column.Focusable || !column.Editable)
        return false;
    if (editor.Kind == GridEditorKind::Check) { // toggles in place, no editor window
        if (ds->State() != dsEdit && ds->State() != dsInsert)
            ds->Edit();
        field->SetValue(!field->Value().toBool());
        if (editor.ImmediatePost)
            ds->Post();
        return true;
    }
    const QRect rect = CellRect(row, m_focusedColumn);
    if (rect.isEmpty())
        return false;
    if (std::unique_ptr<TGridCellEditor> cell = CreateCellEditor(column, editor, field, viewport()))
        return ShowCellEditor(std::move(cell), row, rect, field->Value());
    auto* edit = new QLineEdit(viewport());
    // The exact form of the value (every digit, a four-digit year, seconds): a text the
    // user leaves as it is reads back to the same value, and is not written at all.
    const QString startText = GridValueText::EditText(field->Value(), field->DataType());
    edit->setText(startText);
    edit->setProperty(kEditStartText, startText);
    edit->setGeometry(rect);
    edit->setFrame(false);
    m_editor = edit;
    m_editRow = row;
    m_editColumn = m_focusedColumn;
    // The first typed change puts the record into edit state, as any data-aware edit does.
    ConnectGuarded(edit, &QLineEdit::textEdited, this, [this] {
        TDataSet* ds = m_controller->DataSet();
        TDataSource* source = m_controller->DataSource();
        if (ds && source && source->AutoEdit() && ds->State() != dsEdit && ds->State() != dsInsert)
            ds->Edit();
    });
    ConnectGuarded(edit, &QLineEdit::returnPressed, this, [this] {
        HideEditor(true);
        setFocus();
    });
    edit->installEventFilter(this);
    if (OnInitEdit)
        OnInitEdit(*this, edit);
    edit->show();
    edit->setFocus();
    edit->selectAll();
    return true;
}

std::unique_ptr<TGridCellEditor> TGridBandedView::CreateCellEditor(const TGridColumn&, const TGridEditorDescription&,
                                                                   TField*, QWidget*)
{
    return nullptr;
}

bool TGridBandedView::ShowCellEditor(std::unique_ptr<TGridCellEditor> cell, int row, const QRect& rect, const QVariant& value)
{
    QWidget* widget = cell->Widget();
    if (!widget)
        return false;
    m_cellEditor = std::move(cell);
    m_cellEditor->SetValue(value);
    m_cellEditor->OnCommit = [this] {
        EventBoundary::Run([this] {
            HideEditor(true);
            setFocus();
        });
    };
    widget->setGeometry(rect);
    m_editor = widget;
    m_editRow = row;
    m_editColumn = m_focusedColumn;
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        // Typed edits: the first change puts the record into edit state.
        ConnectGuarded(edit, &QLineEdit::textEdited, this, [this] {
            TDataSet* ds = m_controller->DataSet();
            TDataSource* source = m_controller->DataSource();
            if (ds && source && source->AutoEdit() && ds->State() != dsEdit && ds->State() != dsInsert)
                ds->Edit();
        });
    }
    widget->installEventFilter(this);
    if (OnInitEdit)
        OnInitEdit(*this, widget);
    widget->show();
    widget->setFocus();
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        edit->selectAll();
    return true;
}

void TGridBandedView::CommitEditor()
{
    if (m_cellEditor && m_editColumn >= 0) {
        TDataSet* ds = m_controller->DataSet();
        TGridColumn& column = Column(m_editColumn);
        TField* field = m_controller->Field(column.FieldName);
        if (!ds || !field)
            return;
        bool ok = true;
        const QVariant value = m_cellEditor->Value(ok);
        if (!ok)
            throw EGridError(QStringLiteral("%1: the entered text is no valid value").arg(column.FieldName));
        if (value == field->Value() && value.isNull() == field->Value().isNull())
            return; // unchanged: the record stays as it is
        if (ds->State() != dsEdit && ds->State() != dsInsert)
            ds->Edit();
        if (value.isNull())
            field->Clear();
        else
            field->SetValue(value);
        if (EditorFor(column, m_controller->RowInfo(m_editRow).RecordIndex).ImmediatePost)
            ds->Post();
        return;
    }
    auto* edit = qobject_cast<QLineEdit*>(m_editor);
    TDataSet* ds = m_controller->DataSet();
    if (!edit || !ds || m_editColumn < 0)
        return;
    TGridColumn& column = Column(m_editColumn);
    TField* field = m_controller->Field(column.FieldName);
    if (!field)
        return;
    const QString text = edit->text();
    if (text == edit->property(kEditStartText).toString())
        return; // unchanged: no edit state, nothing posted
    const std::optional<QVariant> value = GridValueText::Parse(text, field->DataType());
    if (!value)
        throw EGridError(QStringLiteral("'%1' ist kein gültiger Wert für das Feld \"%2\"").arg(text, field->DisplayLabel()));
    if (ds->State() != dsEdit && ds->State() != dsInsert)
        ds->Edit();
    if (value->isNull())
        field->Clear();
    else
        field->SetValue(*value);
    if (EditorFor(column, m_controller->RowInfo(m_editRow).RecordIndex).ImmediatePost)
        ds->Post();
}

void TGridBandedView::HideEditor(bool post)
{
    if (!m_editor)
        return;
    QWidget* editor = m_editor;
    m_editor = nullptr; // first: committing may scroll, which hides the editor again
    if (post) {
        // A text that does not read keeps the editor open with what was typed; the error
        // travels on to the caller and nothing is written.
        m_editor = editor;
        CommitEditor();
        m_editor = nullptr;
    }
    editor->hide();
    editor->deleteLater();
    EditorClosed(editor, post);
    m_cellEditor.reset(); // the widget itself goes with TDrop
    m_editRow = -1;
    m_editColumn = -1;
    viewport()->update();
}

// ------------------------------------------------------------------ store

void TGridBandedView::Log(const QString& text)
{
    if (OnLog)
        OnLog(text);
}

QByteArray TGridBandedView::StoreToJson() const
{
    QJsonObject o;
    o[u"storeName"] = StoreName();
    QJsonArray bands;
    for (const TGridBand& b : m_bands)
        bands.append(QJsonObject{{QStringLiteral("name"), b.Name}, {QStringLiteral("caption"), b.Caption}, {QStringLiteral("width"), b.Width},
                                 {QStringLiteral("visible"), b.Visible}, {QStringLiteral("position"), b.Position}});
    o[u"bands"] = bands;
    QJsonArray columns;
    for (const auto& c : m_columns)
        columns.append(QJsonObject{{QStringLiteral("name"), c->Name}, {QStringLiteral("field"), c->FieldName}, {QStringLiteral("width"), c->Width},
                                   {QStringLiteral("visible"), c->Visible}, {QStringLiteral("band"), c->BandIndex}, {QStringLiteral("row"), c->RowIndex},
                                   {QStringLiteral("col"), c->ColIndex}, {QStringLiteral("sortOrder"), SortOrderName(c->SortOrder)},
                                   {QStringLiteral("sortIndex"), c->SortIndex}, {QStringLiteral("groupIndex"), c->GroupIndex}});
    o[u"columns"] = columns;
    auto summaries = [](const QList<TGridSummaryItem>& items) {
        QJsonArray a;
        for (const TGridSummaryItem& s : items)
            a.append(QJsonObject{{QStringLiteral("field"), s.FieldName}, {QStringLiteral("kind"), SummaryKindName(s.Kind)}, {QStringLiteral("format"), s.Format},
                                 {QStringLiteral("column"), s.ColumnName}});
        return a;
    };
    o[u"footerSummaries"] = summaries(m_controller->FooterSummaries());
    o[u"groupSummaries"] = summaries(m_controller->GroupSummaries());
    return GridStoreEnvelope::Write(o, StoreFormat());
}

void TGridBandedView::RestoreFromJson(const QByteArray& bytes)
{
    const QString view = StoreName();
    const QJsonObject o = GridStoreEnvelope::Read(bytes, StoreFormat(), [&](GridStoreEnvelope::TFault fault, const QString& detail) {
        switch (fault) {
        case GridStoreEnvelope::TFault::TooLarge: StoreFail(view, QStringLiteral("%1 bytes").arg(detail));
        case GridStoreEnvelope::TFault::NotOurs: StoreFail(view, QStringLiteral("not a stored view of this program"));
        case GridStoreEnvelope::TFault::Version: StoreFail(view, QStringLiteral("format version %1 is not known").arg(detail));
        }
    });

    auto intOf = [&](const QJsonObject& item, const char16_t* key, int lo, int hi, int fallback) {
        const QJsonValue v = item.value(QStringView(key));
        if (v.isUndefined())
            return fallback;
        if (!v.isDouble() || v.toDouble() != double(v.toInt()) || v.toInt() < lo || v.toInt() > hi)
            StoreFail(view, QStringLiteral("\"%1\" out of range").arg(QStringView(key)));
        return v.toInt();
    };
    auto stringOf = [&](const QJsonObject& item, const char16_t* key) {
        const QJsonValue v = item.value(QStringView(key));
        if (!v.isUndefined() && !v.isString())
            StoreFail(view, QStringLiteral("\"%1\" is no text").arg(QStringView(key)));
        return v.toString();
    };
    auto boolOf = [&](const QJsonObject& item, const char16_t* key, bool fallback) {
        const QJsonValue v = item.value(QStringView(key));
        if (v.isUndefined())
            return fallback;
        if (!v.isBool())
            StoreFail(view, QStringLiteral("\"%1\" is no flag").arg(QStringView(key)));
        return v.toBool();
    };
    auto arrayOf = [&](const char16_t* key, int max) {
        const QJsonValue v = o.value(QStringView(key));
        if (v.isUndefined())
            return QJsonArray();
        if (!v.isArray() || v.toArray().size() > max)
            StoreFail(view, QStringLiteral("\"%1\"").arg(QStringView(key)));
        return v.toArray();
    };

    // Read everything first, then apply: bytes that fail half way change nothing.
    std::vector<TGridBand> bands;
    for (const QJsonValue& v : arrayOf(u"bands", 1000)) {
        if (!v.isObject())
            StoreFail(view, QStringLiteral("a band is no object"));
        const QJsonObject b = v.toObject();
        TGridBand band;
        band.Name = stringOf(b, u"name");
        band.Caption = stringOf(b, u"caption");
        band.Width = intOf(b, u"width", 0, 100000, 0);
        band.Visible = boolOf(b, u"visible", true);
        band.Position = intOf(b, u"position", 0, 1000, int(bands.size()));
        bands.push_back(band);
    }
    std::vector<TGridColumn> columns;
    for (const QJsonValue& v : arrayOf(u"columns", 10000)) {
        if (!v.isObject())
            StoreFail(view, QStringLiteral("a column is no object"));
        const QJsonObject c = v.toObject();
        TGridColumn column;
        column.Name = stringOf(c, u"name");
        column.FieldName = stringOf(c, u"field");
        if (column.Name.isEmpty() && column.FieldName.isEmpty())
            StoreFail(view, QStringLiteral("a column without name and field"));
        column.Width = intOf(c, u"width", 0, 100000, 100);
        column.Visible = boolOf(c, u"visible", true);
        column.BandIndex = intOf(c, u"band", 0, std::max(int(bands.size()), 1) - 1, 0);
        column.RowIndex = intOf(c, u"row", 0, 100, 0);
        column.ColIndex = intOf(c, u"col", 0, 10000, 0);
        const QString order = stringOf(c, u"sortOrder");
        if (order == u"asc")
            column.SortOrder = TGridSortOrder::Ascending;
        else if (order == u"desc")
            column.SortOrder = TGridSortOrder::Descending;
        else if (!order.isEmpty() && order != u"none")
            StoreFail(view, QStringLiteral("sort order \"%1\"").arg(order));
        column.SortIndex = intOf(c, u"sortIndex", -1, 10000, -1);
        column.GroupIndex = intOf(c, u"groupIndex", -1, 10000, -1);
        columns.push_back(column);
    }
    auto readSummaries = [&](const char16_t* key) {
        QList<TGridSummaryItem> items;
        for (const QJsonValue& v : arrayOf(key, 10000)) {
            if (!v.isObject())
                StoreFail(view, QStringLiteral("a summary is no object"));
            const QJsonObject s = v.toObject();
            TGridSummaryItem item;
            item.FieldName = stringOf(s, u"field");
            item.Format = stringOf(s, u"format");
            item.ColumnName = stringOf(s, u"column");
            const QString kind = stringOf(s, u"kind");
            bool known = false;
            for (TGridSummaryKind k : {TGridSummaryKind::None, TGridSummaryKind::Sum, TGridSummaryKind::Min, TGridSummaryKind::Max,
                                       TGridSummaryKind::Count, TGridSummaryKind::Average})
                if (kind == SummaryKindName(k)) {
                    item.Kind = k;
                    known = true;
                }
            if (!known)
                StoreFail(view, QStringLiteral("summary kind \"%1\"").arg(kind));
            items.append(item);
        }
        return items;
    };
    const QList<TGridSummaryItem> footer = readSummaries(u"footerSummaries");
    const QList<TGridSummaryItem> group = readSummaries(u"groupSummaries");

    HideEditor(false);
    BeginUpdate();
    for (size_t i = 0; i < bands.size(); ++i) {
        if (i < m_bands.size()) {
            TGridBand& b = m_bands[i];
            b.Caption = bands[i].Caption.isEmpty() ? b.Caption : bands[i].Caption;
            b.Width = bands[i].Width;
            b.Visible = bands[i].Visible;
            b.Position = bands[i].Position;
            if (!bands[i].Name.isEmpty())
                b.Name = bands[i].Name;
        } else {
            m_bands.push_back(bands[i]);
        }
    }
    // Which fields exist is known only with a dataset that has its fields; without one
    // every stored column is kept.
    const TDataSource* source = m_controller->DataSource();
    const TDataSet* fieldsOf = source ? source->DataSet() : nullptr;
    const bool fieldsKnown = fieldsOf && fieldsOf->Fields().Count() > 0;
    QStringList skipped;
    for (const TGridColumn& stored : columns) {
        TGridColumn* column = stored.Name.isEmpty() ? nullptr : ColumnByName(stored.Name);
        if (!column && !stored.FieldName.isEmpty())
            column = ColumnByFieldName(stored.FieldName);
        if (!column && fieldsKnown && !stored.FieldName.isEmpty() && !fieldsOf->FindField(stored.FieldName)) {
            skipped.append(stored.FieldName);
            continue;
        }
        if (!column) {
            column = &CreateColumn(stored.FieldName, stored.BandIndex);
            if (!stored.Name.isEmpty())
                column->Name = stored.Name;
        }
        column->Width = stored.Width;
        column->Visible = stored.Visible;
        column->BandIndex = std::min(stored.BandIndex, int(m_bands.size()) - 1);
        column->RowIndex = stored.RowIndex;
        column->ColIndex = stored.ColIndex;
        column->SortOrder = stored.SortOrder;
        column->SortIndex = stored.SortOrder == TGridSortOrder::None ? -1 : stored.SortIndex;
        column->GroupIndex = stored.GroupIndex;
    }
    for (const TGridSummaryItem& s : footer)
        if (!m_controller->FooterSummaries().contains(s))
            m_controller->FooterSummaries().append(s);
    for (const TGridSummaryItem& s : group)
        if (!m_controller->GroupSummaries().contains(s))
            m_controller->GroupSummaries().append(s);
    m_controller->SummariesChanged();
    EndUpdate();
    if (!skipped.isEmpty()) {
        const QStringList shown = skipped.mid(0, 10);
        Log(QStringLiteral("Stored view \"%1\": %2 columns skipped, their fields are not in the dataset (%3%4)")
                .arg(view)
                .arg(skipped.size())
                .arg(shown.join(QStringLiteral(", ")), skipped.size() > shown.size() ? QStringLiteral(", ...") : QString()));
    }
}

// ------------------------------------------------------------------ filter UI

QRect TGridBandedView::FilterButtonRect(int column) const
{
    if (!m_options.ShowFilterButtons || column < 0 || column >= ColumnCount() || !Column(column).Filterable)
        return {};
    const QRect header = HeaderRect(column);
    if (header.isEmpty())
        return {};
    return QRect(header.right() - 13, header.top() + 1, 12, header.height() - 2);
}

QRect TGridBandedView::FilterRowRect(int column) const
{
    if (!m_options.ShowFilterRow)
        return {};
    const int left = DataLeft() - horizontalScrollBar()->value();
    for (const TCellSlot& slot : m_cellSlots)
        if (slot.column == column && slot.rect.top() == 0)
            return QRect(left + slot.rect.left(), FilterRowTop(), slot.rect.width(), FilterRowHeight());
    return {};
}

QString TGridBandedView::FilterRowText(int column) const
{
    const TField* field = m_controller->Field(Column(column).FieldName);
    return field ? GridColumnFilter::FilterRowText(m_controller->Filter(), *field) : QString();
}

void TGridBandedView::PaintFilterRow(QPainter& painter)
{
    if (!m_options.ShowFilterRow)
        return;
    const QPalette& pal = palette();
    const QRect row(0, FilterRowTop(), viewport()->width(), FilterRowHeight());
    painter.fillRect(row, pal.color(QPalette::Base));
    painter.save();
    painter.setClipRect(QRect(DataLeft(), row.top(), viewport()->width() - DataLeft(), row.height()));
    for (const TCellSlot& slot : m_cellSlots) {
        if (slot.rect.top() != 0)
            continue; // one line: the columns of the first band row
        const QRect r = FilterRowRect(slot.column);
        painter.setPen(pal.color(QPalette::Mid));
        painter.drawRect(r.adjusted(0, 0, -1, -1));
        painter.setPen(pal.color(QPalette::Text));
        painter.drawText(r.adjusted(3, 0, -3, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         painter.fontMetrics().elidedText(FilterRowText(slot.column), Qt::ElideRight, r.width() - 6));
    }
    painter.restore();
}

TGridFilterDropDown* TGridBandedView::ShowFilterDropDown(int column)
{
    if (column < 0 || column >= ColumnCount() || !Column(column).Filterable || !m_controller->Field(Column(column).FieldName))
        return nullptr;
    if (m_filterDropDown)
        m_filterDropDown->close();
    auto* dropDown = new TGridFilterDropDown(*m_controller, Column(column).FieldName, this);
    dropDown->OnCustomize = [this] { ShowFilterBuilder(); };
    const QRect header = HeaderRect(column);
    dropDown->resize(std::max(header.width(), 180), 240);
    dropDown->move(viewport()->mapToGlobal(header.bottomLeft()));
    m_filterDropDown = dropDown;
    dropDown->show(); // a popup: it closes on any click outside, nothing waits on it
    return dropDown;
}

TGridFilterDropDown* TGridBandedView::FilterDropDown() const
{
    return m_filterDropDown;
}

bool TGridBandedView::ShowFilterRowEditor(int column)
{
    const QRect rect = FilterRowRect(column);
    if (rect.isEmpty() || !Column(column).Filterable || !m_controller->Field(Column(column).FieldName))
        return false;
    HideFilterRowEditor();
    m_filterRowError.clear();
    m_filterRowColumn = column;
    m_filterRowEditor = new QLineEdit(viewport());
    m_filterRowEditor->setObjectName(QStringLiteral("edFilterRow"));
    m_filterRowEditor->setGeometry(rect);
    m_filterRowEditor->setText(FilterRowText(column));
    m_filterRowEditor->show();
    m_filterRowEditor->setFocus();
    ConnectGuarded(m_filterRowEditor, &QLineEdit::returnPressed, this, [this] {
        if (ApplyFilterRowText(m_filterRowColumn, m_filterRowEditor->text()))
            HideFilterRowEditor();
    });
    return true;
}

QLineEdit* TGridBandedView::FilterRowEditor() const
{
    return m_filterRowEditor;
}

void TGridBandedView::HideFilterRowEditor()
{
    if (!m_filterRowEditor)
        return;
    m_filterRowEditor->hide();
    m_filterRowEditor->deleteLater();
    m_filterRowEditor = nullptr;
    m_filterRowColumn = -1;
    setFocus();
}

bool TGridBandedView::ApplyFilterRowText(int column, const QString& text)
{
    if (column < 0 || column >= ColumnCount())
        throw EGridError(QStringLiteral("The grid has no column %1").arg(column));
    const TField* field = m_controller->Field(Column(column).FieldName);
    if (!field)
        throw EGridError(QStringLiteral("The grid has no column \"%1\" to filter").arg(Column(column).FieldName));
    try {
        GridColumnFilter::ApplyFilterRowText(m_controller->Filter(), *field, text);
    } catch (const EGridFilterError& e) {
        m_filterRowError = e.Message();
        if (m_filterRowEditor)
            m_filterRowEditor->setToolTip(PlainText::ToolTip(m_filterRowError));
        return false;
    }
    m_filterRowError.clear();
    viewport()->update();
    return true;
}

bool TGridBandedView::ShowFilterBuilder()
{
    if (!m_controller->Active())
        return false;
    return TGridFilterBuilder::Execute(*m_controller, this);
}

void TGridBandedView::UpdateFilterBox()
{
    if (!m_filterBox)
        return;
    const bool wasShown = !m_filterBox->isHidden();
    m_filterBox->UpdateFromFilter();
    if (wasShown != (FilterBoxHeight() > 0))
        Relayout();
}

// ------------------------------------------------------------------ editor keys

bool TGridBandedView::EditKeyDown(QWidget*, QKeyEvent&)
{
    return false;
}

void TGridBandedView::EditKeyUp(QWidget*, QKeyEvent&) {}

void TGridBandedView::EditorClosed(QWidget*, bool) {}

bool TGridBandedView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_editor && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        bool consumed = false;
        EventBoundary::Run([&] {
            auto& key = static_cast<QKeyEvent&>(*event);
            if (event->type() == QEvent::KeyPress)
                consumed = EditKeyDown(m_editor, key);
            else
                EditKeyUp(m_editor, key);
        });
        if (consumed)
            return true;
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}
