// The tree list itself: its item model over the nodes, the bound mode (nodes from a dataset's
// key and parent fields), nodes, focus and selection, cells and their painting, sorting and
// the geometry of the find panel and footer beside the rows. Its other jobs have their own
// sources: the find panel (TreeList.Find.cpp), best fit (TreeList.BestFit.cpp), editing
// (TreeList.Edit.cpp), the footer summaries (TreeList.Summary.cpp) and the stored
// arrangement (TreeList.Store.cpp).
#include "platform/grid/TreeList.Private.h"
#include "platform/grid/GridStoreEnvelope.h"
#include "platform/grid/GridSummary.h"
#include "platform/grid/GridValueText.h"

#include "platform/core/Decimal.h"
#include "platform/core/TimeOfDay.h"
#include "platform/core/Timestamp.h"
#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/data/SortKeyColumn.h"
#include "platform/grid/GridFindText.h"
#include "platform/data/ValueCompare.h"
#include "platform/grid/GridNumberFormat.h"
#include "platform/grid/GridExactSum.h"
#include "platform/ui/EventBoundary.h"

#include <QAbstractItemModel>
#include <limits>
#include <numeric>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

// Names in log lines and errors as they are set; an empty one is said so, not left out.
QString TreeLabel(const QString& name)
{
    return name.isEmpty() ? QStringLiteral("TTreeList (ohne Namen)") : QStringLiteral("TTreeList \"%1\"").arg(name);
}

QString DataSetLabel(const TDataSet& ds)
{
    return ds.Name().isEmpty() ? QStringLiteral("die Datenmenge ohne Namen") : QStringLiteral("die Datenmenge \"%1\"").arg(ds.Name());
}

QString MissingField(const TDataSet& ds, const QString& role, const QString& fieldName)
{
    // The role is the first half of a German compound: "Schlüssel" becomes "Schlüsselfeld". A
    // field name that was not set and one the dataset does not have get different sentences.
    if (fieldName.isEmpty())
        return QStringLiteral("für %2 ist kein %1feld gesetzt").arg(role, DataSetLabel(ds));
    return QStringLiteral("%1 hat kein %2feld \"%3\"").arg(DataSetLabel(ds), role, fieldName);
}

} // namespace

namespace {

// Keys of different integer types (an int key, a bigint parent) must meet in the hash, so
// integral values share one form; anything else keys by its text. Integral keys need no
// text at all (the common case, and the one a large tree is built on).
TTreeListKey KeyText(const QVariant& value)
{
    TTreeListKey k;
    // NULL leaves the key as constructed. Rebuild() tests for that with isEmpty() and reads it as
    // "no parent" or "no key to look up".
    if (value.isNull())
        return k;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::SChar:
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
        // An int 7 and a bigint 7 both end as kind 'i' with Number 7, so a child finds its parent
        // although the two columns differ in type.
        k.Kind = 'i';
        k.Number = value.toLongLong();
        return k;
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        // Unsigned values up to the qint64 maximum join the other integers. A larger one would
        // turn negative in Number, so it leaves the switch and is keyed by its text.
        if (value.toULongLong() <= quint64(std::numeric_limits<qint64>::max())) {
            k.Kind = 'i';
            k.Number = value.toLongLong();
            return k;
        }
        break;
    default: break;
    }
    if (value.metaType() == QMetaType::fromType<TDecimal>()) {
        const QString text = value.value<TDecimal>().ToString();
        bool ok = false;
        // A decimal whose text is a whole number, such as "7", becomes an integer key and meets
        // the int keys. One such as "7.5" fails to parse and keeps its text under kind 'd'.
        const qint64 n = text.toLongLong(&ok);
        if (ok) {
            k.Kind = 'i';
            k.Number = n;
            return k;
        }
        k.Kind = 'd';
        k.Text = text;
        return k;
    }
    k.Kind = 's';
    k.Text = value.toString();
    return k;
}

} // namespace

// ---------------------------------------------------------------- item model over the nodes

class TTreeListModel : public QAbstractItemModel
{
public:
    explicit TTreeListModel(TTreeList& tree)
        : QAbstractItemModel(&tree)
        , m_tree(tree)
    {
    }

    TTreeListNode* Node(const QModelIndex& index) const
    {
        // An invalid index stands for the invisible root, as Qt's models have it. NodeOf() of the
        // tree differs here and gives null.
        return index.isValid() ? static_cast<TTreeListNode*>(index.internalPointer()) : m_tree.m_impl->root.get();
    }

    QModelIndex index(int row, int column, const QModelIndex& parent) const override
    {
        const TTreeListNode* p = Node(parent);
        // Children hang below column 0 alone; rowCount() answers 0 for the other columns to match.
        if (parent.isValid() && parent.column() != 0)
            return {};
        if (row < 0 || row >= p->Count() || column < 0 || column >= columnCount({}))
            return {};
        // The node pointer travels inside the index, and NodeOf() reads it back. Deleting nodes
        // therefore has to happen inside a reset or a row removal, so that the view lets go of its
        // indexes.
        return createIndex(row, column, p->Item(row));
    }

    QModelIndex parent(const QModelIndex& child) const override
    {
        if (!child.isValid())
            return {};
        TTreeListNode* p = Node(child)->Parent();
        // The root has no index of its own, so a top-level node reports an invalid parent.
        if (!p || p->IsRoot())
            return {};
        return createIndex(p->Index(), 0, p);
    }

    int rowCount(const QModelIndex& parent) const override
    {
        if (parent.isValid() && parent.column() != 0)
            return 0;
        return Node(parent)->Count();
    }

    // A tree without columns still reports one. data(), headerData() and PaintCell() compare with
    // ColumnCount() and give nothing for it.
    int columnCount(const QModelIndex&) const override { return std::max(1, m_tree.ColumnCount()); }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.column() >= m_tree.ColumnCount())
            return {};
        const TTreeListNode* node = Node(index);
        switch (role) {
        case Qt::DisplayRole: return m_tree.NodeText(node, index.column());
        case Qt::EditRole: return m_tree.NodeValue(node, index.column());
        case Qt::DecorationRole:
            // ImageIndex is free for the caller to set, so it is checked against the image list;
            // the picture belongs to the first column.
            if (index.column() == 0 && node->ImageIndex >= 0 && node->ImageIndex < m_tree.m_impl->images.size())
                return m_tree.m_impl->images[node->ImageIndex];
            return {};
        default: return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || section >= m_tree.ColumnCount())
            return {};
        const TGridColumn& column = m_tree.Column(section);
        if (role == Qt::DisplayRole)
            return m_tree.ColumnCaption(column);
        if (role == Qt::ToolTipRole && m_tree.m_impl->options.HeaderHints)
            return column.Hint.isEmpty() ? m_tree.ColumnCaption(column) : column.Hint;
        if (role == Qt::DecorationRole) {
            const QPixmap* glyph = nullptr;
            // The glyph comes from a method a subclass may supply. Run() keeps its exceptions from
            // passing through Qt, and glyph stays null if it fails.
            EventBoundary::Run([&] { glyph = m_tree.HeaderGlyph(section); });
            return glyph && !glyph->isNull() ? QVariant(QIcon(*glyph)) : QVariant();
        }
        return {};
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        if (!index.isValid())
            return {};
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        // A cell can be edited when the tree allows editing and the column's editor is not
        // read-only. Without this flag the view opens no editor, whatever the edit triggers say.
        if (index.column() < m_tree.ColumnCount() && m_tree.m_impl->options.Editing && !m_tree.Column(index.column()).Editor.ReadOnly)
            f |= Qt::ItemIsEditable;
        return f;
    }

    void Reset()
    {
        // Nothing changes between the two calls. This one is for changes that are already made and
        // makes the view read everything again; BeginReset() and EndReset() enclose changes still
        // to come.
        beginResetModel();
        endResetModel();
    }
    // The begin and end calls are protected in QAbstractItemModel, so the tree reaches them
    // through these wrappers. Each begin needs its end, with the change to the nodes or columns in
    // between.
    void BeginReset() { beginResetModel(); }
    void EndReset() { endResetModel(); }
    void BeginInsertColumn(int column) { beginInsertColumns({}, column, column); }
    void EndInsertColumn() { endInsertColumns(); }
    // Makes the index without the range checks of index(); row has to be the node's present
    // position among its siblings.
    QModelIndex MakeIndex(int row, int column, TTreeListNode* node) const { return createIndex(row, column, node); }
    void BeginInsert(const QModelIndex& parent, int row) { beginInsertRows(parent, row, row); }
    void EndInsert() { endInsertRows(); }
    void BeginRemove(const QModelIndex& parent, int row) { beginRemoveRows(parent, row, row); }
    void EndRemove() { endRemoveRows(); }
    void RowChanged(const QModelIndex& first, const QModelIndex& last) { Q_EMIT dataChanged(first, last); }
    void ColumnsChanged() { Q_EMIT headerDataChanged(Qt::Horizontal, 0, columnCount({}) - 1); }

private:
    TTreeList& m_tree;
};

// ---------------------------------------------------------------- data link of a bound tree

class TTreeListLink : public TDataLink
{
public:
    explicit TTreeListLink(TTreeList& tree)
        : m_tree(tree)
    {
    }

protected:
    void ActiveChanged() override
    {
        // Rebuild() returns at once while settingSource is set, and DataSetOpened() is held back
        // too. SetDataSource() does its own build afterwards, and the destructor wants neither.
        m_tree.Rebuild();
        if (Active() && !m_tree.m_impl->settingSource)
            EventBoundary::Run([this] { m_tree.DataSetOpened(); });
    }
    void LayoutChanged() override { m_tree.Rebuild(); }
    // A null field means the change is not tied to one field. RecordChanged() decides whether
    // refreshing one node will do, and with null it also brings the focus in line.
    void DataSetChanged() override { m_tree.RecordChanged(nullptr); }
    void DataSetScrolled(int) override { m_tree.SyncFocusFromDataSet(); }
    void RecordChanged(TField* field) override { m_tree.RecordChanged(field); }

private:
    TTreeList& m_tree;
};

// ---------------------------------------------------------------- painting and simple editors

class TTreeListDelegate : public QStyledItemDelegate
{
public:
    explicit TTreeListDelegate(TTreeList& tree)
        : QStyledItemDelegate(&tree)
        , m_tree(tree)
    {
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        m_tree.PaintCell(*painter, option, index);
    }

    // A row with a preview line is one line taller; the cells keep their own height.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // Each row grows by the same amount, which uniform row heights rely on: the view measures
        // one row and uses its height for all.
        if (m_tree.m_impl->previewColumn >= 0)
            size.rheight() += m_tree.PreviewLineHeight();
        return size;
    }

    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::updateEditorGeometry(editor, option, index);
        // The row is taller than its cells while there is a preview line; without this the editor
        // would cover that line.
        if (m_tree.m_impl->previewColumn >= 0)
            editor->setGeometry(editor->geometry().adjusted(0, 0, 0, -m_tree.PreviewLineHeight()));
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        if (index.column() >= 0 && index.column() < m_tree.ColumnCount()) {
            const TGridColumn& column = m_tree.Column(index.column());
            std::unique_ptr<TGridCellEditor> cell;
            // A null result, an editor without a widget or an exception all end at the plain line
            // edit below.
            EventBoundary::Run([&] { cell = m_tree.CreateCellEditor(column, m_tree.ColumnField(column), parent); });
            if (cell && cell->Widget()) {
                QWidget* widget = cell->Widget();
                // The callback is kept in the cell editor and runs long after createEditor() has
                // returned, so it captures the tree's address by value and no local.
                cell->OnCommit = [tree = &m_tree] {
                    EventBoundary::Run([tree] {
                        tree->HideEditor(true);
                        tree->setFocus();
                    });
                };
                // The tree takes over the editor object, while the view gets the widget. The
                // QPointer beside it becomes null by itself when the widget is destroyed.
                m_tree.m_impl->cellEditor = std::move(cell);
                m_tree.m_impl->cellEditorWidget = widget;
                return widget;
            }
        }
        auto* edit = new QLineEdit(parent);
        edit->setFrame(false);
        return edit;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        // Comparing the widget as well keeps a stored cell editor from being filled on behalf of
        // another editor widget.
        if (m_tree.m_impl->cellEditor && editor == m_tree.m_impl->cellEditorWidget) {
            TTreeListNode* node = m_tree.NodeOf(index);
            m_tree.m_impl->cellEditor->SetValue(node ? m_tree.NodeValue(node, index.column()) : QVariant());
            return;
        }
        if (auto* edit = qobject_cast<QLineEdit*>(editor))
            edit->setText(GridValueText::EditText(index.data(Qt::EditRole), m_tree.ColumnType(index.column())));
    }

    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex&) const override
    {
        // The edited value goes to the tree, not through the model: TTreeListModel has no
        // setData() of its own.
        m_tree.CommitEditor(editor);
    }

private:
    TTreeList& m_tree;
};

// The footer strip under the rows; the tree paints it.
class TTreeListFooter : public QWidget
{
public:
    explicit TTreeListFooter(TTreeList& tree) : QWidget(&tree), m_tree(tree) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // An exception from computing or painting a summary must not run out through Qt's paint
        // event.
        EventBoundary::Run([&] { m_tree.PaintFooter(painter); });
    }

private:
    TTreeList& m_tree;
};

// ---------------------------------------------------------------- the tree list

TTreeList::TTreeList(QWidget* parent)
    : QTreeView(parent)
    , m_impl(std::make_unique<TPrivate>())
{
    // The root has to exist before setModel(), since the view then asks the model for its rows and
    // the model reads them from the root.
    m_impl->root.reset(new TTreeListNode(this));
    m_impl->link = std::make_unique<TTreeListLink>(*this);
    m_impl->root->m_expanded = true;
    m_impl->model = new TTreeListModel(*this);
    setModel(m_impl->model);
    setItemDelegate(new TTreeListDelegate(*this));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    // What the user opens and closes is written back to the nodes. RestoreViewState() and
    // Rebuild() work from m_expanded, as the view's own record is lost with each reset.
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        if (TTreeListNode* n = NodeOf(index))
            n->m_expanded = true;
    });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        if (TTreeListNode* n = NodeOf(index))
            n->m_expanded = false;
    });
    header()->setSectionsClickable(true);
    connect(header(), &QHeaderView::sectionClicked, this, [this](int column) {
        EventBoundary::Run([&] {
            // The first click on a column sorts ascending, the second descending, the third
            // ascending again; a click on another column starts with ascending.
            const bool again = column == m_impl->sortColumn && m_impl->sortOrder == Qt::AscendingOrder;
            SetSortColumn(column, again ? Qt::DescendingOrder : Qt::AscendingOrder);
        });
    });
    header()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header(), &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        EventBoundary::Run([&] {
            const int column = header()->logicalIndexAt(pos);
            // A menu of the application's own goes before the built-in one; with neither, the
            // right click does nothing.
            QMenu* menu = m_impl->popupMenus.ColumnHeaderMenu.UserMenu;
            if (!menu && m_impl->popupMenus.ColumnHeaderMenu.UseBuiltInMenu)
                menu = BuiltInHeaderMenu(column);
            if (menu) // popup, never exec: nothing waits on the menu
                menu->popup(header()->mapToGlobal(pos));
        });
    });
    m_impl->findEdit = new QLineEdit(this);
    m_impl->findEdit->setPlaceholderText(QStringLiteral("Suchen..."));
    m_impl->findEdit->setClearButtonEnabled(true);
    m_impl->findEdit->hide();
    // Typing and a call to ApplyFindFilterText() take the same way; the call blocks this signal
    // while it sets the text.
    connect(m_impl->findEdit, &QLineEdit::textChanged, this, [this](const QString& text) { EventBoundary::Run([&] { ApplyFindFilterText(text); }); });
}

TTreeList::~TTreeList()
{
    m_impl->settingSource = true; // no rebuild and no handler calls while going away
    // No log handler is called from here on; what it refers to may be gone already.
    OnLog = nullptr;
    m_impl->link->SetDataSource(nullptr);
    // m_impl is destroyed before the QTreeView base, but the model, a child of the tree, lives
    // until the base goes. Detached, the view no longer asks it for rows that would be read from
    // m_impl.
    setModel(nullptr);
}

// --- columns

int TTreeList::ColumnCount() const { return int(m_impl->columns.size()); }
// Not range checked: i must lie between 0 and ColumnCount() - 1. Callers holding an index from
// outside check it first.
TGridColumn& TTreeList::Column(int i) { return *m_impl->columns[size_t(i)]; }
const TGridColumn& TTreeList::Column(int i) const { return *m_impl->columns[size_t(i)]; }
TTreeListOptions& TTreeList::Options() { return m_impl->options; }
bool TTreeList::IsUpdateLocked() const { return m_impl->updateCount > 0; }
QHash<QString, TGridStyle>& TTreeList::Styles() { return m_impl->styles; }
QList<QIcon>& TTreeList::Images() { return m_impl->images; }
TTreeListPopupMenus& TTreeList::PopupMenus() { return m_impl->popupMenus; }

TGridColumn& TTreeList::CreateColumn(const QString& fieldName)
{
    auto column = std::make_unique<TGridColumn>();
    column->FieldName = fieldName;
    // A column with a field is named after the tree and the field. Without one it gets its number:
    // the third column of a tree named "Tree" becomes "TreeColumn3".
    column->Name = objectName() + (fieldName.isEmpty() ? QStringLiteral("Column%1").arg(m_impl->columns.size() + 1) : fieldName);
    // With an open route to the dataset's field, the column starts with the editor that suits the
    // field's type; otherwise it keeps the editor it was constructed with.
    if (TField* field = m_impl->dataSource && m_impl->dataSource->DataSet() ? m_impl->dataSource->DataSet()->FindField(fieldName) : nullptr)
        column->Editor = DefaultEditorFor(field->DataType());
    // The reference stays good when the vector grows, because the vector moves the unique_ptr and
    // not the column.
    TGridColumn& ref = *column;
    m_impl->model->BeginInsertColumn(int(m_impl->columns.size()));
    m_impl->columns.push_back(std::move(column));
    m_impl->model->EndInsertColumn();
    ApplyColumnsToHeader();
    return ref;
}

int TTreeList::ColumnIndex(const TGridColumn* column) const
{
    for (size_t i = 0; i < m_impl->columns.size(); ++i)
        if (m_impl->columns[i].get() == column)
            return int(i);
    // -1 also answers for null and for a column of another tree; SetPreviewColumn() uses this to
    // refuse foreign columns.
    return -1;
}

TGridColumn* TTreeList::ColumnByFieldName(const QString& fieldName) const
{
    for (const auto& c : m_impl->columns)
        if (!c->FieldName.isEmpty() && c->FieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return c.get();
    return nullptr;
}

TGridColumn* TTreeList::ColumnByName(const QString& name) const
{
    for (const auto& c : m_impl->columns)
        if (c->Name.compare(name, Qt::CaseInsensitive) == 0)
            return c.get();
    return nullptr;
}

void TTreeList::ItemsChanged()
{
    // To be called after columns were changed through their references, which tell nobody: it
    // brings width and visibility to the header, announces the captions and repaints.
    ApplyColumnsToHeader();
    m_impl->model->ColumnsChanged();
    viewport()->update();
}

QString TTreeList::ColumnCaption(const TGridColumn& column) const
{
    // The column's own caption comes first, then the label of its field, then the bare field name,
    // which is what remains while no dataset is attached.
    if (!column.Caption.isEmpty())
        return column.Caption;
    if (const TField* field = ColumnField(column))
        return field->DisplayLabel();
    return column.FieldName;
}

void TTreeList::ApplyColumnsToHeader()
{
    for (int i = 0; i < ColumnCount(); ++i) {
        const TGridColumn& c = Column(i);
        // The preview column is hidden here as well, although its Visible stays true:
        // ColumnShown() leaves it out.
        setColumnHidden(i, !ColumnShown(i));
        // Sections that already have the right width are not resized again. The width set is at
        // least MinWidth.
        if (ColumnShown(i) && header()->sectionSize(i) != c.Width)
            header()->resizeSection(i, std::max(c.Width, c.MinWidth));
    }
}

void TTreeList::OptionsChanged()
{
    // Options() gives out a plain reference, so selection mode, edit triggers and the footer's
    // room follow a changed option when this is called.
    setSelectionMode(m_impl->options.MultiSelect ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    setEditTriggers(m_impl->options.Editing ? (QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed)
                                      : QAbstractItemView::NoEditTriggers);
    updateGeometries();
    if (m_impl->footer)
        m_impl->footer->update();
    viewport()->update();
}

void TTreeList::BeginUpdate()
{
    // Calls may be nested. While the count is above 0, nodes are added and removed without row
    // signals, and one reset at the end makes up for them.
    ++m_impl->updateCount;
}

void TTreeList::EndUpdate()
{
    // After two BeginUpdate() calls the first EndUpdate() leaves 1 and does nothing more; the
    // second reaches 0 and resets if something is pending. An EndUpdate() too many leaves the
    // count at 0.
    if (m_impl->updateCount > 0 && --m_impl->updateCount == 0 && m_impl->resetPending)
        ResetModel();
}

int TTreeList::SortColumn() const { return m_impl->sortColumn; }
Qt::SortOrder TTreeList::SortOrder() const { return m_impl->sortOrder; }

void TTreeList::SetSortColumn(int column, Qt::SortOrder order)
{
    // An index past the last column means "not sorted", like any negative one. The indicator goes
    // away and the nodes stay in the order they have.
    if (column >= ColumnCount())
        column = -1;
    m_impl->sortColumn = column;
    m_impl->sortOrder = order;
    header()->setSortIndicatorShown(column >= 0);
    if (column >= 0)
        header()->setSortIndicator(column, order);
    if (column < 0)
        return;
    // The running edit is ended first, since the row it belongs to is about to move.
    HideEditor(true);
    // The reset clears the current index. Sorting moves the owning pointers and leaves the nodes
    // at their addresses, so this pointer still serves to set the focus again.
    TTreeListNode* focused = FocusedNode();
    m_impl->model->BeginReset();
    SortChildren(m_impl->root.get());
    m_impl->model->EndReset();
    // The view has lost its open and hidden rows with the reset above; ResetModel() gives them
    // back.
    ResetModel();
    if (focused)
        SetFocusedNode(focused);
}

TFieldType TTreeList::ColumnType(int column) const
{
    if (const TField* field = ColumnField(Column(column)))
        return field->DataType();
    // Unbound: the values say what they are.
    for (TTreeListNode* n = FirstNode(); n; n = n->GetNext()) {
        // The first value of a known type decides for the whole column: with NULL in the first
        // node and an int in the second the result is ftLargeint. A column without such a value
        // costs a full walk and ends as ftUnknown.
        switch (NodeValue(n, column).typeId()) {
        case QMetaType::QString: return ftString;
        case QMetaType::Int: case QMetaType::LongLong: return ftLargeint;
        case QMetaType::Double: return ftFloat;
        case QMetaType::QDate: return ftDate;
        default: break;
        }
    }
    return ftUnknown;
}

void TTreeList::SortChildren(TTreeListNode* node)
{
    // Iterative over the levels: deep trees need no deep recursion.
    if (m_impl->sortColumn < 0 || m_impl->sortColumn >= ColumnCount())
        return;
    std::vector<TTreeListNode*> pending{node};
    // Asked once for the whole tree; for an unbound column the answer may take a walk over the
    // nodes.
    const TFieldType type = ColumnType(m_impl->sortColumn);
    while (!pending.empty()) {
        TTreeListNode* parent = pending.back();
        pending.pop_back();
        auto& children = parent->m_children;
        if (children.size() > 1) {
            // The sort's own key column, so the tree orders as the grid does.
            TSortKeyColumn key;
            // Case ignored: the UI locale's order (umlauts with their letters); case counting: by code unit.
            key.textOrder = m_impl->options.CaseInsensitive ? TSortKeyColumn::TextOrder::Collated : TSortKeyColumn::TextOrder::CaseSensitive;
            key.descending = m_impl->sortOrder == Qt::DescendingOrder;
            // The keys are prepared once per group of siblings, so the comparisons below do not
            // fetch node values again.
            key.Prepare(type, children.size());
            for (size_t i = 0; i < children.size(); ++i)
                key.Set(i, NodeValue(children[i].get(), m_impl->sortColumn));
            std::vector<size_t> order(children.size());
            std::iota(order.begin(), order.end(), size_t(0));
            // Positions are sorted, not nodes: the values 3, 1, 2 give the order 1, 2, 0. Being
            // stable, the sort leaves siblings with equal keys in the order they had.
            std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return key.Compare(a, b) < 0; });
            std::vector<std::unique_ptr<TTreeListNode>> sorted;
            sorted.reserve(children.size());
            for (size_t i : order)
                sorted.push_back(std::move(children[i]));
            children.swap(sorted);
            // IndexOf() takes m_index as the row, so the siblings need their new positions before
            // the view asks again.
            parent->Renumber(0);
        }
        // Only nodes with children are put on the stack, so leaves cost nothing further.
        for (const auto& child : children)
            if (child->HasChildren())
                pending.push_back(child.get());
    }
}

void TTreeList::ResetModel()
{
    // Cleared first: this reset covers what was pending so far.
    m_impl->resetPending = false;
    m_impl->model->Reset();
    // The view forgets expansion and hidden rows with a reset: give them back.
    RestoreViewState(true);
    ApplyColumnsToHeader();
}

void TTreeList::RestoreViewState(bool hiddenRows)
{
    // One walk in pre-order that carries each node's level (no climb to the root per
    // node), then the opens deepest first: a node is opened while its parent is still
    // closed, so no open lays out again what lies below it. Linear in the nodes.
    std::vector<TTreeListNode*> open;
    std::vector<std::pair<TTreeListNode*, int>> pending;
    // Pushed in reverse, so the first sibling is popped first and the walk runs in pre-order, from
    // top to bottom.
    for (auto it = m_impl->root->m_children.rbegin(); it != m_impl->root->m_children.rend(); ++it)
        pending.emplace_back(it->get(), 0);
    while (!pending.empty()) {
        const auto [n, level] = pending.back();
        pending.pop_back();
        // Rebuild() passes false here: its nodes are new, and ApplyFindFilterText() has hidden the
        // filtered ones just before.
        if (hiddenRows && (!n->m_visible || n->m_filtered))
            setRowHidden(n->m_index, IndexOf(n->m_parent), true);
        // In a tree that is too deep, nodes from level kMaxShownDepth on stay closed on screen but
        // keep m_expanded.
        if (n->m_expanded && n->HasChildren() && (!m_impl->depthLimited || level < kMaxShownDepth))
            open.push_back(n);
        for (auto it = n->m_children.rbegin(); it != n->m_children.rend(); ++it)
            pending.emplace_back(it->get(), level + 1);
    }
    // Read backwards, the pre-order list gives descendants before their ancestors.
    for (auto it = open.rbegin(); it != open.rend(); ++it)
        setExpanded(IndexOf(*it), true);
}

// --- bound mode

QString TTreeList::KeyField() const { return m_impl->keyField; }
QString TTreeList::ParentField() const { return m_impl->parentField; }
// dataSource is a QPointer, so a source that has been destroyed makes the tree count as unbound.
bool TTreeList::IsBound() const { return m_impl->dataSource != nullptr; }

TDataSource* TTreeList::DataSource() const
{
    return m_impl->dataSource;
}

void TTreeList::SetDataSource(TDataSource* source)
{
    if (m_impl->dataSource == source)
        return;
    // Set before the link is told, so that the link's notifications already find the new source.
    m_impl->dataSource = source;
    m_impl->settingSource = true; // the link's activation would build a first time
    m_impl->link->SetDataSource(source);
    m_impl->settingSource = false;
    Rebuild();
    DataSourceChanged();
}

void TTreeList::SetKeyField(const QString& name)
{
    m_impl->keyField = name;
    // Without active data there is nothing to build from; the name is kept and used by the build
    // that follows the activation. SetParentField() does the same.
    if (m_impl->link->Active())
        Rebuild();
}

void TTreeList::SetParentField(const QString& name)
{
    m_impl->parentField = name;
    if (m_impl->link->Active())
        Rebuild();
}

TField* TTreeList::ColumnField(const TGridColumn& column) const
{
    if (!m_impl->dataSource || !m_impl->dataSource->DataSet() || column.FieldName.isEmpty())
        return nullptr;
    // Looked up by name on each call and not stored, so a dataset that replaces its fields leaves
    // no stale pointer here.
    return m_impl->dataSource->DataSet()->FindField(column.FieldName);
}

int TTreeList::ResolveFieldIndex(const TGridColumn& column) const
{
    const TField* field = ColumnField(column);
    return field ? field->Index() : -1;
}

void TTreeList::FullRefresh()
{
    if (IsBound()) {
        TDataSet* ds = m_impl->dataSource->DataSet();
        // A direct call reports a missing key or parent field as an exception, where Rebuild()
        // logs it and leaves the tree empty. A closed dataset is not checked, as it need not have
        // fields yet.
        if (ds && ds->Active()) {
            if (m_impl->keyField.isEmpty() || !ds->FindField(m_impl->keyField))
                throw ETreeListError(TreeLabel(objectName()) + QStringLiteral(": ") + MissingField(*ds, QStringLiteral("Schlüssel"), m_impl->keyField));
            if (m_impl->parentField.isEmpty() || !ds->FindField(m_impl->parentField))
                throw ETreeListError(TreeLabel(objectName()) + QStringLiteral(": ") + MissingField(*ds, QStringLiteral("Eltern"), m_impl->parentField));
        }
    }
    Rebuild();
}

void TTreeList::Log(const QString& text)
{
    if (OnLog)
        OnLog(text);
}

void TTreeList::Rebuild()
{
    if (!IsBound() || m_impl->settingSource)
        return;
    // Remember what the user sees, by key, to give it back after the new build.
    QSet<TTreeListKey> expandedKeys;
    // Remembered by key because every node is replaced below. The text form makes the keys
    // comparable even if a field's integer type has changed.
    for (TTreeListNode* n = FirstNode(); n; n = n->GetNext())
        if (n->m_expanded)
            expandedKeys.insert(KeyText(n->m_key));

    // The editor belongs to a row that is about to disappear.
    HideEditor(false);
    m_impl->model->BeginReset();
    // Frees all old nodes. The two hashes hold bare pointers to them and are emptied before
    // anything looks one up.
    m_impl->root.reset(new TTreeListNode(this));
    m_impl->root->m_expanded = true;
    m_impl->byRow.clear();
    m_impl->byKey.clear();
    m_impl->nodeCount = 0;

    TDataSet* ds = m_impl->dataSource ? m_impl->dataSource->DataSet() : nullptr;
    const TField* keyField = ds && ds->Active() && !m_impl->keyField.isEmpty() ? ds->FindField(m_impl->keyField) : nullptr;
    const TField* parentField = ds && ds->Active() && !m_impl->parentField.isEmpty() ? ds->FindField(m_impl->parentField) : nullptr;
    // Without both fields there is no hierarchy to build. ds is set to null so the build is
    // skipped, while the reset still ends properly and shows an empty tree.
    if (ds && ds->Active() && (!keyField || !parentField)) {
        Log(TreeLabel(objectName()) + QStringLiteral(": ")
            + MissingField(*ds, keyField ? QStringLiteral("Eltern") : QStringLiteral("Schlüssel"), keyField ? m_impl->parentField : m_impl->keyField)
            + QStringLiteral("; der Baum bleibt leer"));
        ds = nullptr;
    }
    if (ds && ds->Active()) {
        const int count = ds->RecordCount();
        const TFields& fields = ds->Fields();
        const int fieldCount = fields.Count();
        const int keyIndex = keyField->Index();
        const int parentIndex = parentField->Index();
        // nodes owns the new nodes until they are adopted; raw keeps their addresses in record
        // order, which still work after nodes has been emptied.
        std::vector<std::unique_ptr<TTreeListNode>> nodes(static_cast<size_t>(count));
        std::vector<TTreeListNode*> raw(static_cast<size_t>(count));
        std::vector<TTreeListKey> parentKeys(static_cast<size_t>(count));
        m_impl->byKey.reserve(count);
        m_impl->byRow.reserve(count);
        for (int i = 0; i < count; ++i) {
            auto node = std::unique_ptr<TTreeListNode>(new TTreeListNode(this));
            // One slot for each field of the dataset, in field order and not in column order.
            // NodeValue() finds the slot through the field's index, so columns can come and go
            // without a rebuild.
            node->m_values.resize(size_t(fieldCount));
            for (int f = 0; f < fieldCount; ++f)
                node->m_values[size_t(f)] = ds->RecordValue(i, *fields[f]);
            node->m_bookmark = ds->RecordBookmark(i);
            node->m_key = node->m_values[size_t(keyIndex)];
            node->m_expanded = false;
            parentKeys[size_t(i)] = KeyText(node->m_values[size_t(parentIndex)]);
            raw[size_t(i)] = node.get();
            const TTreeListKey key = KeyText(node->m_key);
            // If a key occurs twice, the first record keeps it and gets the children. The second
            // still has its node and is found through byRow. An empty key is not entered, so it
            // cannot become a parent.
            if (!key.isEmpty() && !m_impl->byKey.contains(key))
                m_impl->byKey.insert(key, node.get());
            m_impl->byRow.insert(node->m_bookmark.Row, node.get());
            nodes[size_t(i)] = std::move(node);
        }
        // Parents by index: -1 for a root (NULL or unknown parent). Until the nodes are
        // adopted, a node's sibling index holds its record index.
        for (int i = 0; i < count; ++i)
            raw[size_t(i)]->m_index = i;
        std::vector<int> parentOf(static_cast<size_t>(count), -1);
        for (int i = 0; i < count; ++i) {
            if (parentKeys[size_t(i)].isEmpty())
                continue;
            // Looked up in a second pass, since a parent record may come after its children. A key
            // nobody has leaves -1, and the node is shown at the top level.
            if (const TTreeListNode* p = m_impl->byKey.value(parentKeys[size_t(i)]))
                parentOf[size_t(i)] = p->m_index;
        }
        // Circles in the parent links: their members become roots (their other children
        // stay below them); walking with three states keeps it linear.
        std::vector<char> state(static_cast<size_t>(count), 0);
        std::vector<int> path;
        QStringList loopKeys;
        for (int i = 0; i < count; ++i) {
            if (state[size_t(i)] != 0)
                continue;
            path.clear();
            int j = i;
            // State 0 is unseen, 1 lies on the path being walked, 2 is finished. The climb ends at
            // a root, at a finished node or at one of its own path.
            while (j >= 0 && state[size_t(j)] == 0) {
                state[size_t(j)] = 1;
                path.push_back(j);
                j = parentOf[size_t(j)];
            }
            // Ending on state 1 means a circle. With parents 0→1, 1→2, 2→1 the path from 0 is 0,
            // 1, 2 and j is 1: records 1 and 2 become roots, while 0, which merely leads into the
            // circle, stays below 1. A record that is its own parent is a circle of one.
            if (j >= 0 && state[size_t(j)] == 1) {
                bool inCycle = false;
                for (int p : path) {
                    inCycle = inCycle || p == j;
                    if (inCycle) {
                        parentOf[size_t(p)] = -1;
                        // At most 20 keys are named, so a badly broken table does not flood the
                        // log.
                        if (loopKeys.size() < 20)
                            loopKeys << TTreeList::ValueText(raw[size_t(p)]->m_key);
                    }
                }
            }
            for (int p : path)
                state[size_t(p)] = 2;
        }
        for (int i = 0; i < count; ++i) {
            TTreeListNode* parent = parentOf[size_t(i)] < 0 ? m_impl->root.get() : raw[size_t(parentOf[size_t(i)])];
            // With the circles cut, every node hangs from the root by one path, and ownership
            // passes to its parent here. Going through the records in order leaves siblings in
            // record order until a sort. Adopt() is also where a node gets its place among its
            // siblings, replacing the record index.
            parent->Adopt(std::move(nodes[size_t(i)]));
        }
        m_impl->nodeCount = count;
        // RecordChanged() compares these two with the dataset to see whether the nodes still match
        // its records.
        m_impl->builtViewVersion = ds->ViewVersion();
        // Levels in one walk from the root, not one climb per node.
        m_impl->depthLimited = false;
        std::vector<std::pair<const TTreeListNode*, int>> walk;
        for (const auto& child : m_impl->root->m_children)
            walk.emplace_back(child.get(), 0);
        while (!walk.empty() && !m_impl->depthLimited) {
            const auto [n, level] = walk.back();
            walk.pop_back();
            // One node at level kMaxShownDepth is enough to set the flag, and it ends the walk.
            m_impl->depthLimited = level >= kMaxShownDepth;
            for (const auto& child : n->m_children)
                walk.emplace_back(child.get(), level + 1);
        }
        // The same circle is told once, not on every rebuild that meets it again.
        const QString loopText = loopKeys.isEmpty() ? QString()
                                                    : QStringLiteral("%1: die Elternverweise von %2 bilden einen Kreis (Schlüssel %3); diese Knoten werden auf der obersten Ebene gezeigt")
                                                          .arg(TreeLabel(objectName()), DataSetLabel(*ds), loopKeys.join(QStringLiteral(", ")));
        if (!loopText.isEmpty() && loopText != m_impl->loopLogged)
            Log(loopText);
        // Stored even when empty, so a circle that was repaired and then comes back is logged
        // again.
        m_impl->loopLogged = loopText;
        for (TTreeListNode* n : raw)
            if (expandedKeys.contains(KeyText(n->m_key)))
                n->m_expanded = true;
    }
    // Sorted while the reset is still open, so the view sees the final order straight away.
    if (m_impl->sortColumn >= 0)
        SortChildren(m_impl->root.get());
    m_impl->model->EndReset();
    // Hiding rows has to wait for the end of the reset, since the view drops its hidden rows with
    // it. The find text outlives the nodes and is applied to the new ones.
    if (!m_impl->findText.isEmpty())
        ApplyFindFilterText(m_impl->findText);
    RestoreViewState(false);
    ApplyColumnsToHeader();
    SyncFocusFromDataSet();
}

void TTreeList::RecordChanged(TField* field)
{
    TDataSet* ds = m_impl->dataSource ? m_impl->dataSource->DataSet() : nullptr;
    if (!ds || !ds->Active())
        return Rebuild();
    // A different view version or record count means records came, went or moved, and one
    // refreshed node would not be enough.
    if (ds->ViewVersion() != m_impl->builtViewVersion || ds->RecordCount() != m_impl->nodeCount)
        return Rebuild();
    const int current = ds->CurrentIndex();
    if (current < 0)
        return;
    TTreeListNode* node = m_impl->byRow.value(ds->RecordBookmark(current).Row);
    if (!node)
        return Rebuild();
    // The current record's values (an edit in progress shows as typed).
    const TFields& fields = ds->Fields();
    const TField* parentField = ds->FindField(m_impl->parentField);
    const TField* keyField = ds->FindField(m_impl->keyField);
    const QVariant parentValue = parentField ? parentField->Value() : QVariant();
    // The old parent is read from the tree itself. It is empty for a top-level node, also for one
    // whose parent key is unknown.
    const TTreeListKey oldParentKey = node->m_parent && !node->m_parent->IsRoot() ? KeyText(node->m_parent->m_key) : TTreeListKey();
    const TTreeListKey newParentKey = KeyText(parentValue);
    const bool keyChanged = keyField && KeyText(keyField->Value()) != KeyText(node->m_key);
    // Decided in browse state, so the tree does not jump while a key is being typed. A top-level
    // node whose parent key 99 exists nowhere differs from its empty old key, yet it stays put: 99
    // is unknown and the node had no parent, so a rebuild would change nothing.
    if (ds->State() == dsBrowse && (keyChanged || (newParentKey != oldParentKey && (m_impl->byKey.contains(newParentKey) || !oldParentKey.isEmpty()))))
        return Rebuild(); // the node moves in the hierarchy
    for (int f = 0; f < fields.Count() && size_t(f) < node->m_values.size(); ++f)
        node->m_values[size_t(f)] = fields[f]->Value();
    // The whole row is announced, as a changed field may be shown in several columns.
    m_impl->model->RowChanged(IndexOf(node, 0), IndexOf(node, std::max(0, ColumnCount() - 1)));
    if (field == nullptr)
        SyncFocusFromDataSet();
}

TTreeListNode* TTreeList::FindNodeByBookmark(const TBookmark& bookmark) const
{
    return m_impl->byRow.value(bookmark.Row);
}

TTreeListNode* TTreeList::FindNodeByKey(const QVariant& key) const
{
    // The value goes through KeyText(), so the caller's integer type need not match the field's.
    // NULL and unknown keys give null.
    return m_impl->byKey.value(KeyText(key));
}

void TTreeList::SyncFocusFromDataSet()
{
    // Dataset and focus follow each other. The syncing flag marks the side that started, so the
    // echo coming back from the other one is ignored.
    if (m_impl->syncing || !IsBound())
        return;
    TDataSet* ds = m_impl->dataSource->DataSet();
    // During an insert the focus is left where it is.
    if (!ds || !ds->Active() || ds->State() == dsInsert)
        return;
    const int current = ds->CurrentIndex();
    TTreeListNode* node = current >= 0 ? m_impl->byRow.value(ds->RecordBookmark(current).Row) : nullptr;
    if (!node || node == FocusedNode())
        return;
    m_impl->syncing = true;
    OpenParents(node);
    // The focus stays in its column; max() turns the -1 of an invalid index into column 0.
    const QModelIndex index = IndexOf(node, std::max(0, currentIndex().column()));
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Below the shown depth the scroll is left out, as it would open the very levels that must
    // stay closed.
    if (!m_impl->depthLimited || node->Level() <= kMaxShownDepth)
        scrollTo(index); // scrolling opens every parent
    m_impl->syncing = false;
}

void TTreeList::SyncDataSetFromFocus(TTreeListNode* node)
{
    if (m_impl->syncing || !IsBound() || !node || node->m_bookmark.IsNull())
        return;
    TDataSet* ds = m_impl->dataSource->DataSet();
    if (!ds || !ds->Active())
        return;
    const int current = ds->CurrentIndex();
    // Already on that record: moving there again could disturb an edit in progress for nothing.
    if (current >= 0 && ds->RecordBookmark(current) == node->m_bookmark)
        return;
    m_impl->syncing = true;
    try {
        ds->GotoBookmark(node->m_bookmark);
    } catch (...) {
        // If the flag stayed set, focus and dataset would stop following each other for good. The
        // caller still gets the exception.
        m_impl->syncing = false;
        throw;
    }
    m_impl->syncing = false;
}

// --- nodes

TTreeListNode* TTreeList::Root() const { return m_impl->root.get(); }
int TTreeList::Count() const { return m_impl->root->Count(); }
TTreeListNode* TTreeList::Items(int i) const { return m_impl->root->Item(i); }
int TTreeList::AbsoluteCount() const { return m_impl->nodeCount; }
TTreeListNode* TTreeList::FirstNode() const { return m_impl->root->GetFirstChild(); }

TTreeListNode* TTreeList::Add()
{
    return AddNodeTo(m_impl->root.get());
}

TTreeListNode* TTreeList::AddNodeTo(TTreeListNode* parent)
{
    // The nodes of a bound tree mirror records, and the next rebuild would lose an added one
    // without a word.
    if (IsBound())
        throw ETreeListError(QStringLiteral("TTreeList %1: die Knoten eines gebundenen Baums kommen aus seiner Datenmenge").arg(objectName()));
    auto child = std::unique_ptr<TTreeListNode>(new TTreeListNode(this));
    TTreeListNode* raw = child.get();
    if (m_impl->updateCount > 0) {
        // Under an update lock the node is attached without a signal to the view, and the pending
        // reset announces it later.
        parent->Adopt(std::move(child));
        m_impl->resetPending = true;
    } else {
        // The new row goes behind the last child, so the present count is its index. The view has
        // to be told before Adopt() changes that count.
        m_impl->model->BeginInsert(parent->IsRoot() ? QModelIndex() : IndexOf(parent), parent->Count());
        parent->Adopt(std::move(child));
        m_impl->model->EndInsert();
    }
    ++m_impl->nodeCount;
    return raw;
}

void TTreeList::Clear()
{
    if (IsBound())
        throw ETreeListError(QStringLiteral("TTreeList %1: die Knoten eines gebundenen Baums kommen aus seiner Datenmenge").arg(objectName()));
    HideEditor(false);
    m_impl->model->BeginReset();
    m_impl->root.reset(new TTreeListNode(this));
    m_impl->root->m_expanded = true;
    m_impl->nodeCount = 0;
    m_impl->model->EndReset();
}

void TTreeList::DeleteNode(TTreeListNode* node)
{
    if (!node || node->IsRoot())
        return;
    if (IsBound())
        throw ETreeListError(QStringLiteral("TTreeList %1: den Datensatz eines gebundenen Knotens löschen, nicht den Knoten").arg(objectName()));
    HideEditor(false);
    int removed = 0;
    // Counted while the subtree still hangs in the tree; in GetNext() order its nodes are
    // contiguous, so the first one outside ends the count.
    for (const TTreeListNode* n = node; n && n->HasAsParent(node); n = n->GetNext())
        ++removed;
    TTreeListNode* parent = node->m_parent;
    if (m_impl->updateCount > 0) {
        // The returned owner is dropped at once, so node and its subtree are gone after this line.
        parent->Release(node->m_index);
        m_impl->resetPending = true;
    } else {
        m_impl->model->BeginRemove(parent->IsRoot() ? QModelIndex() : IndexOf(parent), node->m_index);
        // gone keeps the subtree alive until EndRemove() is through, since indexes the view still
        // holds at that point carry pointers to its nodes.
        std::unique_ptr<TTreeListNode> gone = parent->Release(node->m_index);
        m_impl->model->EndRemove();
    }
    m_impl->nodeCount -= removed;
}

TTreeListNode* TTreeList::LastNode() const
{
    // Null for an empty tree, so a backward walk such as the one in ApplyFindFilterText() ends
    // before it starts.
    return m_impl->root->HasChildren() ? m_impl->root->LastDescendant() : nullptr;
}

void TTreeList::FullExpand()
{
    // The nodes are marked first, so the state also holds for those the depth limit keeps closed
    // on screen.
    for (TTreeListNode* n = FirstNode(); n; n = n->GetNext())
        n->m_expanded = true;
    if (m_impl->depthLimited)
        expandRecursively(QModelIndex(), kMaxShownDepth);
    else
        expandAll();
}

void TTreeList::FullCollapse()
{
    for (TTreeListNode* n = FirstNode(); n; n = n->GetNext())
        n->m_expanded = false;
    collapseAll();
}

QVariant TTreeList::NodeFieldValue(const TTreeListNode* node, const TField& field) const
{
    TDataSet* ds = m_impl->dataSource ? m_impl->dataSource->DataSet() : nullptr;
    // A field of another dataset gives nothing: its index would pick an unrelated slot.
    if (!node || !ds || field.DataSet() != ds)
        return {};
    const int slot = field.Index();
    // The node's stored values are those of the last refresh; the record being edited is read from
    // the field itself.
    if (ds->State() == dsEdit && ds->CurrentIndex() >= 0 && ds->RecordBookmark(ds->CurrentIndex()) == node->m_bookmark)
        return field.Value();
    return slot >= 0 && size_t(slot) < node->m_values.size() ? node->m_values[size_t(slot)] : QVariant();
}

const QPixmap* TTreeList::HeaderGlyph(int) const
{
    return nullptr;
}

QVariant TTreeList::NodeValue(const TTreeListNode* node, int column) const
{
    if (!node || column < 0 || column >= ColumnCount())
        return {};
    // In an unbound tree slot and column number are the same. In a bound one the slot is the
    // field's index, and a column without a field has no value.
    int slot = column;
    if (IsBound()) {
        slot = ResolveFieldIndex(Column(column));
        if (slot < 0)
            return {};
        // The focused record while it is being edited shows what is typed.
        TDataSet* ds = m_impl->dataSource->DataSet();
        if (ds && (ds->State() == dsEdit) && ds->CurrentIndex() >= 0 && ds->RecordBookmark(ds->CurrentIndex()) == node->m_bookmark)
            return ds->Fields()[slot]->Value();
    }
    // A node may hold fewer values than the tree has columns; the rest read as empty.
    return size_t(slot) < node->m_values.size() ? node->m_values[size_t(slot)] : QVariant();
}

QString TTreeList::ValueText(const QVariant& value)
{
    if (value.isNull())
        return {};
    if (value.metaType() == QMetaType::fromType<TDecimal>())
        return value.value<TDecimal>().ToString();
    if (value.metaType() == QMetaType::fromType<TTimestamp>())
        return value.value<TTimestamp>().ToString();
    if (value.metaType() == QMetaType::fromType<TTimeOfDay>())
        return value.value<TTimeOfDay>().ToString();
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    // 17 significant digits bring every double back exactly, at the price of texts like
    // 0.10000000000000001 for 0.1.
    if (value.typeId() == QMetaType::Double)
        return QString::number(value.toDouble(), 'g', 17);
    return value.toString();
}

QString TTreeList::NodeText(const TTreeListNode* node, int column) const
{
    // NodeValue() copes with a column out of range, but ColumnType() does not, so column has to be
    // valid here.
    return DisplayText(NodeValue(node, column), ColumnType(column));
}

QString TTreeList::DisplayText(const QVariant& value, TFieldType type)
{
    const QLocale ui;
    return GridValueText::Display(value, type, TGridNumberFormatSettings::FromLocale(ui), ui);
}

QModelIndex TTreeList::IndexOf(const TTreeListNode* node, int column) const
{
    // Null and the root give the invalid index, which Qt reads as the top level. That is why
    // IndexOf(n->m_parent) also works for top-level nodes.
    if (!node || node->IsRoot())
        return {};
    return m_impl->model->MakeIndex(node->m_index, column, const_cast<TTreeListNode*>(node));
}

TTreeListNode* TTreeList::NodeOf(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<TTreeListNode*>(index.internalPointer()) : nullptr;
}

void TTreeList::NodeExpandedChanged(TTreeListNode* node)
{
    if (m_impl->updateCount > 0 || node->IsRoot())
        return;
    if (node->m_expanded && m_impl->depthLimited && node->Level() >= kMaxShownDepth)
        return; // the view lays out open levels recursively: deeper ones stay closed on screen
    setExpanded(IndexOf(node), node->m_expanded);
}

void TTreeList::NodeVisibilityChanged(TTreeListNode* node)
{
    if (!node || node->IsRoot() || m_impl->updateCount > 0)
        return;
    // Two independent reasons hide a row: the node's own visibility and the find filter. Both are
    // weighed each time, so lifting one does not undo the other.
    setRowHidden(node->m_index, IndexOf(node->m_parent), !node->m_visible || node->m_filtered);
}

void TTreeList::NodeValuesChanged(TTreeListNode* node)
{
    if (m_impl->updateCount > 0 || !node || node->IsRoot())
        return;
    m_impl->model->RowChanged(IndexOf(node, 0), IndexOf(node, std::max(0, ColumnCount() - 1)));
}

// --- focus and selection

void TTreeList::OpenParents(TTreeListNode* node)
{
    // Opening the parents of such a node would make the view lay out more levels than the limit
    // allows, so they stay closed.
    if (node->Level() > kMaxShownDepth)
        return;
    for (TTreeListNode* p = node->m_parent; p && !p->IsRoot(); p = p->m_parent)
        p->SetExpanded(true);
}

TTreeListNode* TTreeList::FocusedNode() const
{
    return NodeOf(currentIndex());
}

bool TTreeList::SetFocusedNode(TTreeListNode* node)
{
    if (node == FocusedNode())
        return true;
    // The veto is asked for null as well, so a handler must cope with being given no node.
    if (!DoCanFocusNode(node))
        return false;
    if (!node) {
        selectionModel()->clearCurrentIndex();
        return true;
    }
    OpenParents(node);
    m_impl->forceFocus = true;
    const QModelIndex index = IndexOf(node, std::max(0, currentIndex().column()));
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_impl->forceFocus = false;
    return true;
}

int TTreeList::FocusedColumnIndex() const
{
    return currentIndex().isValid() ? currentIndex().column() : -1;
}

void TTreeList::SetFocusedColumn(int column)
{
    // NoUpdate moves the current cell along the row and leaves the selection alone.
    if (TTreeListNode* node = FocusedNode())
        selectionModel()->setCurrentIndex(IndexOf(node, column), QItemSelectionModel::NoUpdate);
}

TGridColumn* TTreeList::FocusedColumn()
{
    const int c = FocusedColumnIndex();
    return c >= 0 && c < ColumnCount() ? &Column(c) : nullptr;
}

void TTreeList::MakeNodeVisible(TTreeListNode* node)
{
    if (!node)
        return;
    OpenParents(node);
    if (!m_impl->depthLimited || node->Level() <= kMaxShownDepth)
        scrollTo(IndexOf(node));
}

QList<TTreeListNode*> TTreeList::GetSelections() const
{
    QList<TTreeListNode*> result;
    if (!selectionModel())
        return result;
    QSet<TTreeListNode*> selected;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        selected.insert(NodeOf(index));
    if (selected.isEmpty())
        return result;
    // The result is in tree order, whatever order the rows were selected in, and the walk ends
    // once all selected nodes are found.
    for (TTreeListNode* n = FirstNode(); n && result.size() < selected.size(); n = n->GetNext())
        if (selected.contains(n))
            result << n;
    return result;
}

int TTreeList::SelectionCount() const
{
    return selectionModel() ? int(selectionModel()->selectedRows().size()) : 0;
}

void TTreeList::SelectNode(TTreeListNode* node, bool select)
{
    if (!node || node->IsRoot())
        return;
    // Changes the selection and not the focus, so no focus handler runs and the dataset stays on
    // its record.
    selectionModel()->select(IndexOf(node), (select ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) | QItemSelectionModel::Rows);
}

void TTreeList::ClearSelection()
{
    selectionModel()->clearSelection();
}

bool TTreeList::DoCanFocusNode(TTreeListNode* node)
{
    return OnCanFocusNode ? OnCanFocusNode(*this, node) : true;
}

QModelIndex TTreeList::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex target = QTreeView::moveCursor(cursorAction, modifiers);
    TTreeListNode* node = NodeOf(target);
    if (node && node != FocusedNode()) {
        bool allowed = false;
        // A handler that refuses and one that fails both leave the cursor where it is. Moving
        // within the focused node is not asked about.
        if (!EventBoundary::Run([&] { allowed = DoCanFocusNode(node); }) || !allowed)
            return currentIndex();
    }
    return target;
}

void TTreeList::mousePressEvent(QMouseEvent* event)
{
    TTreeListNode* node = NodeOf(indexAt(event->position().toPoint()));
    if (node && node != FocusedNode()) {
        bool allowed = false;
        if (!EventBoundary::Run([&] { allowed = DoCanFocusNode(node); }) || !allowed) {
            // The press is swallowed whole. Passed on, it would select or open the node although
            // the focus was refused.
            event->accept();
            return;
        }
    }
    QTreeView::mousePressEvent(event);
}

void TTreeList::keyPressEvent(QKeyEvent* event)
{
    // While an editor is open the keys are left to it and to the base class.
    if (state() != EditingState && currentIndex().isValid()
        && ((event->key() == Qt::Key_Tab && m_impl->options.GoToNextCellOnTab) || ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_impl->options.GoToNextCellOnEnter))) {
        // Looks for the next shown and focusable column to the right by index. When there is none
        // the key goes on to the base class, so Tab can still leave the tree from the last cell.
        for (int c = currentIndex().column() + 1; c < ColumnCount(); ++c)
            if (ColumnShown(c) && Column(c).Focusable) {
                SetFocusedColumn(c);
                event->accept();
                return;
            }
    }
    QTreeView::keyPressEvent(event);
}

void TTreeList::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTreeView::currentChanged(current, previous);
    // A step to another column of the same node does not concern the dataset or the handler.
    if (NodeOf(current) == NodeOf(previous))
        return;
    EventBoundary::Run([&] {
        // The dataset moves first, so OnFocusedNodeChanged already finds it on the new record.
        SyncDataSetFromFocus(NodeOf(current));
        if (OnFocusedNodeChanged)
            OnFocusedNodeChanged(*this);
    });
}

// --- cells

QRect TTreeList::CellRect(const TTreeListNode* node, int column) const
{
    if (!node)
        return {};
    QRect rect = visualRect(IndexOf(node, column));
    if (m_impl->previewColumn >= 0 && rect.isValid())
        rect.setBottom(rect.bottom() - PreviewLineHeight());
    return rect;
}

// --- preview line

bool TTreeList::ColumnShown(int column) const
{
    // The preview column is left out because its text is painted below the cells and not in one.
    return column >= 0 && column < ColumnCount() && Column(column).Visible && column != m_impl->previewColumn;
}

void TTreeList::SetPreviewColumn(TGridColumn* column)
{
    const int index = column ? ColumnIndex(column) : -1;
    // Null turns the preview line off; a column that is not in this tree is refused before
    // anything changes.
    if (column && index < 0)
        throw ETreeListError(TreeLabel(objectName()) + QStringLiteral(": die Vorschauspalte gehört nicht zu dieser Baumliste"));
    if (index == m_impl->previewColumn)
        return;
    m_impl->previewColumn = index;
    ItemsChanged();
    doItemsLayout(); // the rows' height changes with the line
}

TGridColumn* TTreeList::PreviewColumn() const
{
    return m_impl->previewColumn >= 0 ? m_impl->columns[size_t(m_impl->previewColumn)].get() : nullptr;
}

int TTreeList::PreviewLineHeight() const
{
    return fontMetrics().height() + 4;
}

QString TTreeList::PreviewText(const TTreeListNode* node) const
{
    if (m_impl->previewColumn < 0 || !node || node->IsRoot())
        return {};
    QString text = NodeText(node, m_impl->previewColumn);
    // One line: breaks and tabs would cut it or paint boxes.
    for (QChar& ch : text)
        if (ch == u'\n' || ch == u'\r' || ch == u'\t' || ch == QChar::LineSeparator || ch == QChar::ParagraphSeparator)
            ch = u' ';
    return text;
}

namespace {
constexpr int kPreviewLeftMargin = 4;
constexpr int kPreviewRightMargin = 3;
} // namespace

QString TTreeList::PreviewShownText(const TTreeListNode* node) const
{
    const QRect rect = PreviewRect(node);
    if (rect.isEmpty())
        return {};
    // Uses the same width and the same eliding as drawRow(), so the result is the text seen on
    // screen.
    return fontMetrics().elidedText(PreviewText(node), Qt::ElideRight, rect.width() - kPreviewLeftMargin - kPreviewRightMargin);
}

QRect TTreeList::PreviewRectOf(const TTreeListNode* node, const QRect& rowRect) const
{
    int first = -1;
    int right = -1;
    for (int v = 0; v < header()->count(); ++v) {
        const int logical = header()->logicalIndex(v);
        if (isColumnHidden(logical))
            continue;
        if (first < 0)
            first = logical;
        // The right edge is the largest over all shown columns. The -1 gives the last pixel
        // inside, as QRect built from two points includes both.
        right = std::max(right, columnViewportPosition(logical) + columnWidth(logical) - 1);
    }
    if (first < 0)
        return {};
    int left = columnViewportPosition(first);
    const int treeColumn = treePosition() < 0 ? header()->logicalIndex(0) : treePosition();
    // With an indentation of 20, a node at level 2 and a decorated root, the line begins 60 pixels
    // further in. If the tree column is not the first shown one, no indent is added.
    if (first == treeColumn) // the line starts where the node's cells start, past its indent
        left += indentation() * (node->Level() + (rootIsDecorated() ? 1 : 0));
    const int height = PreviewLineHeight();
    // The strip at the foot of the row: with a row bottom of 99 and a height of 20 it runs from 80
    // to 99.
    return QRect(QPoint(left, rowRect.bottom() - height + 1), QPoint(right, rowRect.bottom()));
}

QRect TTreeList::PreviewRect(const TTreeListNode* node) const
{
    if (m_impl->previewColumn < 0 || !node || node->IsRoot() || !node->IsVisible())
        return {};
    int shown = -1;
    for (int c = 0; c < ColumnCount() && shown < 0; ++c)
        if (!isColumnHidden(c))
            shown = c;
    if (shown < 0)
        return {};
    // Any shown column will do for finding the row, as just its bottom edge is used. The rectangle
    // is invalid when a closed parent hides the node.
    const QRect row = visualRect(IndexOf(node, shown));
    if (!row.isValid())
        return {};
    return PreviewRectOf(node, row);
}

int TTreeList::CellHeight(const TTreeListNode* node) const
{
    return node ? rowHeight(IndexOf(node)) : 0;
}

void TTreeList::PaintCell(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (index.column() >= ColumnCount())
        return;
    const TGridColumn& column = Column(index.column());
    const TTreeListNode* node = NodeOf(index);
    TGridCellDrawInfo info;
    info.Canvas = &painter;
    info.Bounds = option.rect;
    // Bounds shrink before anything else uses them, so picture, content and custom drawing keep to
    // the cells' part of the row.
    if (m_impl->previewColumn >= 0) // the preview line lies under the cells; drawRow paints it
        info.Bounds.setBottom(info.Bounds.bottom() - PreviewLineHeight());
    info.Row = node ? node->m_index : -1;
    info.Column = index.column();
    info.Item = &column;
    info.Value = NodeValue(node, index.column());
    info.Text = DisplayText(info.Value, ColumnType(index.column()));
    info.Alignment = column.Alignment;
    info.Selected = option.state & QStyle::State_Selected;
    info.GridFocused = hasFocus();
    info.Focused = index == currentIndex();
    info.Font = font();
    info.BrushColor = palette().color(QPalette::Base);
    info.FontColor = palette().color(QPalette::Text);
    // Colours build up in order: palette, then the column's style where it sets something, then
    // the selection. A style name that is not registered changes nothing.
    if (const auto style = m_impl->styles.constFind(column.StyleName); !column.StyleName.isEmpty() && style != m_impl->styles.constEnd()) {
        if (style->Color.isValid())
            info.BrushColor = style->Color;
        if (style->TextColor.isValid())
            info.FontColor = style->TextColor;
        if (style->HasFont)
            info.Font = style->Font;
    }
    // The selection overrides the style's colours but keeps its font. Without the keyboard focus
    // the inactive highlight is used.
    if (info.Selected) {
        info.BrushColor = palette().color(info.GridFocused ? QPalette::Active : QPalette::Inactive, QPalette::Highlight);
        info.FontColor = palette().color(info.GridFocused ? QPalette::Active : QPalette::Inactive, QPalette::HighlightedText);
    }
    if (index.column() == 0 && node && node->ImageIndex >= 0 && node->ImageIndex < m_impl->images.size()) {
        // In a cell 20 pixels high s is 16: the picture starts 1 pixel in and 2 down, and the text
        // area begins 18 pixels further right. In lower cells it shrinks with the height.
        const int s = std::min(16, info.Bounds.height());
        // The strip behind the picture is filled here because Bounds then moves past it, and the
        // later drawing no longer reaches it.
        painter.fillRect(QRect(info.Bounds.left(), info.Bounds.top(), s + 2, info.Bounds.height()), info.BrushColor);
        m_impl->images[node->ImageIndex].paint(&painter, QRect(info.Bounds.left() + 1, info.Bounds.top() + (info.Bounds.height() - s) / 2, s, s));
        info.Bounds.setLeft(info.Bounds.left() + s + 2);
    }
    bool done = false;
    // The handler gets info by reference: it may change colours or text and leave the drawing to
    // the default, or draw itself and set done.
    EventBoundary::Run([&] { const_cast<TTreeList*>(this)->CustomDrawCell(info, done); });
    if (!done)
        TGridBandedView::DefaultDrawCell(painter, info, gdpBackground | gdpContent | gdpFocus);
}

void TTreeList::CustomDrawCell(TGridCellDrawInfo& info, bool& done)
{
    if (OnCustomDrawCell)
        OnCustomDrawCell(*this, info, done);
}

void TTreeList::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The base draws the cells first; the preview line and then the grid lines go on top.
    QTreeView::drawRow(painter, option, index);
    if (const TTreeListNode* node = NodeOf(index); node && m_impl->previewColumn >= 0) {
        const QRect line = PreviewRectOf(node, option.rect);
        if (line.isValid()) {
            const bool selected = selectionModel() && selectionModel()->isSelected(index);
            const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
            painter->save();
            painter->fillRect(line, palette().color(group, selected ? QPalette::Highlight : QPalette::Base));
            painter->setPen(palette().color(group, selected ? QPalette::HighlightedText : QPalette::PlaceholderText));
            painter->setFont(font());
            // Plain text, one line, elided: drawText never interprets markup.
            const QString text = fontMetrics().elidedText(PreviewText(node), Qt::ElideRight,
                                                          line.width() - kPreviewLeftMargin - kPreviewRightMargin);
            // The rectangle is narrowed by the same two margins the eliding has taken off, so the
            // shortened text fits it.
            painter->drawText(line.adjusted(kPreviewLeftMargin, 0, -kPreviewRightMargin, 0),
                              Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
            painter->restore();
        }
    }
    if (m_impl->options.GridLines) {
        painter->save();
        painter->setPen(palette().color(QPalette::Mid));
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        for (int c = 0; c < ColumnCount(); ++c)
            if (!isColumnHidden(c)) {
                // The line lies on the last pixel inside the column, not on the first one of its
                // neighbour.
                const int x = columnViewportPosition(c) + columnWidth(c) - 1;
                painter->drawLine(x, option.rect.top(), x, option.rect.bottom());
            }
        painter->restore();
    }
}

void TTreeList::drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const
{
    // The open/close mark belongs to the cells' line, not to the middle of cells and preview.
    QTreeView::drawBranches(painter, m_impl->previewColumn >= 0 ? rect.adjusted(0, 0, 0, -PreviewLineHeight()) : rect, index);
}

// --- geometry: the find panel and the footer strip beside the rows

void TTreeList::updateGeometries()
{
    QTreeView::updateGeometries();
    // Also called while the constructor is still setting up the view, before the find edit exists.
    const bool find = m_impl->findEdit && !m_impl->findEdit->isHidden();
    const int footerHeight = m_impl->options.ShowFooter ? fontMetrics().height() + 6 : 0;
    // Changing the margins resizes the viewport, which leads back here through resizeEvent();
    // inGeometry stops that round. With no panel, no footer and no footer left to hide, the layout
    // of the base class stands.
    if (m_impl->inGeometry || (!find && !footerHeight && !(m_impl->footer && m_impl->footer->isVisible())))
        return;
    m_impl->inGeometry = true;
    const int headerHeight = header()->isHidden() ? 0 : header()->sizeHint().height();
    const int findHeight = find ? m_impl->findEdit->sizeHint().height() : 0;
    // The margins make the room into which edit, header and footer are placed. With a header of 24
    // and an edit of 22 the top margin is 46: the edit sits 46 above the rows, the header 24 above
    // them.
    setViewportMargins(0, find ? headerHeight + findHeight : viewportMargins().top(), 0, footerHeight);
    // Read after the margins are set, since everything below is placed relative to the new
    // viewport.
    const QRect vg = viewport()->geometry();
    if (find) {
        m_impl->findEdit->setGeometry(vg.left(), vg.top() - headerHeight - findHeight, vg.width(), findHeight);
        header()->setGeometry(vg.left(), vg.top() - headerHeight, vg.width(), headerHeight);
    }
    if (footerHeight) {
        if (!m_impl->footer)
            m_impl->footer = new TTreeListFooter(*this);
        // bottom() is the viewport's last pixel row, so the strip starts one below it.
        m_impl->footer->setGeometry(vg.left(), vg.bottom() + 1, vg.width(), footerHeight);
        m_impl->footer->show();
        m_impl->footer->update();
    } else if (m_impl->footer) {
        m_impl->footer->hide();
    }
    m_impl->inGeometry = false;
}

void TTreeList::resizeEvent(QResizeEvent* event)
{
    QTreeView::resizeEvent(event);
    updateGeometries();
}

// --- popup menus

QMenu* TTreeList::BuiltInHeaderMenu(int column)
{
    if (!m_impl->builtInHeaderMenu)
        m_impl->builtInHeaderMenu = new QMenu(this);
    QMenu* menu = m_impl->builtInHeaderMenu;
    // One menu object is kept and filled anew for each click, as its entries depend on the column
    // and on whether the panel is shown.
    menu->clear();
    if (column >= 0 && column < ColumnCount()) {
        // The column number is captured by value, because the action runs after this method has
        // returned.
        menu->addAction(QStringLiteral("Optimale Breite"), this, [this, column] { EventBoundary::Run([&] { ApplyBestFit(column); }); });
        menu->addAction(QStringLiteral("Spalte ausblenden"), this, [this, column] {
            EventBoundary::Run([&] {
                Column(column).Visible = false;
                ItemsChanged();
            });
        });
    }
    menu->addAction(QStringLiteral("Optimale Breite (alle Spalten)"), this, [this] { EventBoundary::Run([&] { ApplyBestFit(-1); }); });
    // The label is fixed when the menu is built; the action asks again when it is chosen and goes
    // by the state it finds then.
    menu->addAction(FindPanelVisible() ? QStringLiteral("Suchfeld ausblenden") : QStringLiteral("Suchfeld anzeigen"), this,
                    [this] { EventBoundary::Run([&] { FindPanelVisible() ? HideFindPanel() : ShowFindPanel(); }); });
    return menu;
}
