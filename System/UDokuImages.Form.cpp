/*
 * Builds the DMS settings form with its tabs for seals, document types, archives, keyword
 * categories and document trees. Selecting a tab runs PageControlChange, which loads that tab's
 * data and rebuilds its grid columns. Dataset events carry the rules for posting, deleting and
 * inserting, and moving to another seal or tree reloads what depends on it. On the last tab
 * LoadItems fills a TDokuNodeTree, which colours differences from the base tree and turns drags
 * into changes of dtn_parentid. The registration at the end makes the form available under an
 * entry name.
 */
#include "System/UDokuImages.Form.h"

#include "Komponenten/Controls/QorColumnHandler.h"
#include "Komponenten/Controls/QorGridView.h"
#include "Komponenten/UQorDialogAnswerer.h"
#include "Komponenten/USysModule.h"
#include "System/LExportsHalvek.h"
#include "outside/Fendril280/UDokument.h"
#include "outside/Fendril280/UUserRights.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/QorDB.h"
#include "outside/Gorvath280/TavrinCommon.Settings.h"
#include "outside/Gorvath280/TavrinCommon.Text.h"
#include "platform/ui/EventBoundary.h"
#include "rtl/UQorRtl.Dialogs.h"
#include "rtl/UQorRtl.Exception.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QFileInfo>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

using namespace UDokuImages;

namespace {

QLabel* legend(QWidget* parent, const QString& text, bool redBold = false)
{
    auto* l = new QLabel(text, parent);
    // Keeps Qt from reading a legend as rich text.
    l->setTextFormat(Qt::PlainText);
    if (redBold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        l->setStyleSheet(QStringLiteral("color: red;"));
    }
    return l;
}

const QString kCacheLegend = QStringLiteral(" Nach Änderungen Cache leeren, bzw. Tavrin neu starten!");

// The column handler stays off unless asked for, and refreshColumns initialises the columns
// through it only when it is active.
TQorGridView* makeGrid(QWidget* parent, const QString& name, TDataSource* source, bool handler)
{
    auto* g = new TQorGridView(parent);
    g->SetName(name);
    if (handler && g->ColumnHandler())
        g->ColumnHandler()->SetActive(true);
    g->SetDataSource(source);
    return g;
}

// Throws away the columns and creates them again, so visibility, masks, bands and editors set on
// the old ones are lost. Callers load the dataset first and apply such settings afterwards, as
// PageControlChange does.
void refreshColumns(TQorGridView* g)
{
    // Deleting from the end keeps the indexes of the remaining columns unchanged.
    while (g->ColumnCount() > 0)
        g->DeleteColumn(g->ColumnCount() - 1);
    g->CreateAllColumns();
    if (g->ColumnHandler() && g->ColumnHandler()->Active())
        g->ColumnHandler()->InitColumns();
}

TQorConnection& connection()
{
    return DM1->GetConnection();
}

} // namespace

// ---------------------------------------------------------------- the node tree

namespace {

// The image picker in a cell: one row per image of the hot list, its number as value.
class TImagePickEditor final : public TGridCellEditor
{
public:
    // Each entry carries its number twice: as text for the user and as item data, which SetValue
    // searches and Value returns.
    TImagePickEditor(const QList<QPair<QIcon, int>>& items, QWidget* parent)
        : m_combo(new QComboBox(parent))
        , m_guard(std::make_unique<QObject>())
    {
        m_combo->setMaxVisibleItems(30);
        for (const auto& [icon, value] : items)
            m_combo->addItem(icon, QString::number(value), value);
        // Qt emits activated for a choice by the user but not for setCurrentIndex, so SetValue
        // does not trigger a commit.
        QObject::connect(m_combo, &QComboBox::activated, m_guard.get(), [this](int) {
            if (OnCommit)
                OnCommit();
        });
    }
    QWidget* Widget() const override { return m_combo; }
    // Null and a number without a picture both select nothing. With 100 pictures and the value
    // 250, m_start is -1; if the user picks nothing, Value gives back 250 rather than null.
    void SetValue(const QVariant& value) override
    {
        m_original = value;
        m_start = value.isNull() ? -1 : m_combo->findData(value.toInt());
        m_combo->setCurrentIndex(m_start);
    }
    QVariant Value(bool& ok) override
    {
        ok = true;
        // An untouched picker gives back exactly what it got.
        return m_combo->currentIndex() == m_start ? m_original : m_combo->currentData();
    }

private:
    // The parent widget owns the combo and may delete it before this editor goes; the pointer then
    // turns null instead of dangling.
    QPointer<QComboBox> m_combo;
    std::unique_ptr<QObject> m_guard; // ends the connection with the editor
    QVariant m_original;
    // Index set by SetValue, against which Value tells whether the user changed the choice.
    int m_start = -1;
};

} // namespace

// Allows drops and fills Images and PickerItems side by side, so that number i means the same
// picture in both. That number is what dtn_image stores. Without a hot image list both stay empty
// and the picker offers no entries.
TDokuNodeTree::TDokuNodeTree(QWidget* parent)
    : TQorDBTreeView2(parent)
{
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setRootIsDecorated(false);
    Options().CaseInsensitive = true;
    OptionsChanged();
    if (DMSys && DMSys->ImageListHot) {
        for (int i = 0; i < DMSys->ImageListHot->Count(); ++i) {
            const QIcon icon = DMSys->ImageListHot->Icon(i);
            Images() << icon;
            PickerItems << qMakePair(icon, i);
        }
    }
}

// A missing node, dataset or field gives a null value, so callers handle it like an empty database
// field.
QVariant TDokuNodeTree::FieldOf(TTreeListNode* node, const QString& field) const
{
    TDataSet* ds = DataSource() ? DataSource()->DataSet() : nullptr;
    const TField* f = ds ? ds->FindField(field) : nullptr;
    return node && f ? NodeFieldValue(node, *f) : QVariant();
}

// Finds the row by height alone, so a point beside the text still hits it. Returns null when no
// row lies there, for instance below the last one, and MoveNode takes a null target as the top
// level.
TTreeListNode* TDokuNodeTree::NodeAt(const QPoint& viewportPos) const
{
    // Any column that is not hidden will do, since just the top and bottom of its rectangle are
    // used.
    int shown = -1;
    for (int i = 0; i < ColumnCount() && shown < 0; ++i)
        if (!header()->isSectionHidden(i))
            shown = i;
    if (shown < 0)
        return nullptr;
    for (TTreeListNode* n = FirstNode(); n; n = n->GetNext()) {
        if (!n->IsVisible())
            continue;
        const QRect r = CellRect(n, shown);
        if (r.isValid() && viewportPos.y() >= r.top() && viewportPos.y() <= r.bottom())
            return n;
    }
    return nullptr;
}

// Makes dragged a child of target, or a root when target is null, and returns false if nothing was
// changed. The parent is stored as the target's dtn_id, not as its node number.
bool TDokuNodeTree::MoveNode(TTreeListNode* dragged, TTreeListNode* target)
{
    TDataSet* ds = DataSource() ? DataSource()->DataSet() : nullptr;
    // A target below the dragged node is refused, because the node would become its own ancestor
    // and the branch would lose its root.
    if (!ds || !dragged || (target && target->HasAsParent(dragged)))
        return false;
    const QVariant parent = target ? FieldOf(target, QStringLiteral("dtn_id")) : QVariant();
    const QVariant key = FieldOf(dragged, QStringLiteral("dtn_id"));
    // Edit works on the current record, so the dataset must first stand on the dragged node, which
    // need not be the focused one.
    if (key.isNull() || !ds->Locate(QStringLiteral("dtn_id"), key))
        return false;
    ds->Edit();
    TField* f = ds->FieldByName(QStringLiteral("dtn_parentid"));
    if (parent.isNull())
        f->Clear();
    else
        f->SetValue(parent);
    ds->Post();
    return true;
}

// Applies the same rule as CustomDrawCell but reads the values from the node's dataset fields. An
// invalid colour means no highlight; that is the result for the picker column and whenever
// CompareOn is off.
QColor TDokuNodeTree::CompareColour(TTreeListNode* node, int column) const
{
    if (!CompareOn || !node || column < 0 || column >= ColumnCount() || Column(column).Name == PickerColumn)
        return {};
    const auto c = UDokuImages::NodeCompareColour(Column(column).FieldName,
                                                  [&](const QString& f) { return FieldOf(node, f); });
    return c ? QColor::fromRgb(*c) : QColor();
}

// Copies dtn_image into the nodes, with -1 for no picture. The nodes do not follow the field by
// themselves here, so the form calls this after loading, posting, deleting and refreshing.
void TDokuNodeTree::ApplyImages()
{
    for (TTreeListNode* n = FirstNode(); n; n = n->GetNext()) {
        const QVariant v = FieldOf(n, QStringLiteral("dtn_image"));
        n->ImageIndex = v.isNull() ? -1 : v.toInt();
    }
    viewport()->update();
}

// dtn_image is shown by two columns, so the column name decides and not the field: the one named
// PickerColumn gets the picture list, the other keeps the inherited editor.
std::unique_ptr<TGridCellEditor> TDokuNodeTree::CreateCellEditor(const TGridColumn& column, TField* field, QWidget* parent)
{
    if (column.Name == PickerColumn)
        return std::make_unique<TImagePickEditor>(PickerItems, parent);
    return TQorDBTreeView2::CreateCellEditor(column, field, parent);
}

// The inherited drawing goes first and may finish the cell. The picker column is painted here
// completely, while for compared columns just the font colour is changed and done stays false.
void TDokuNodeTree::CustomDrawCell(TGridCellDrawInfo& info, bool& done)
{
    TQorDBTreeView2::CustomDrawCell(info, done);
    if (done || !info.Item)
        return;
    if (info.Item->Name == PickerColumn) {
        // The picture of the number, then the number.
        bool ok = false;
        const int image = info.Value.toInt(&ok);
        info.Canvas->fillRect(info.Bounds, info.BrushColor);
        QRect text = info.Bounds.adjusted(2, 0, 0, 0);
        if (ok && image >= 0 && image < PickerItems.size()) {
            // The picture is at most 16 pixels high and centred: in a row of 20 it starts 2 pixels
            // down, and the number follows 2 + 16 + 4 = 22 pixels from the cell's left edge. A
            // number outside the list is shown as text without a picture.
            const int s = std::min(16, info.Bounds.height());
            PickerItems[image].first.paint(info.Canvas, QRect(text.left(), text.top() + (text.height() - s) / 2, s, s));
            text.setLeft(text.left() + s + 4);
        }
        info.Canvas->setPen(info.FontColor);
        info.Canvas->drawText(text, int(Qt::AlignLeft | Qt::AlignVCenter), info.Text);
        done = true;
        return;
    }
    if (!CompareOn)
        return;
    // The partner values come from the same row of the model (every compared field is a
    // column of the tree, shown or not).
    const QModelIndex index = indexAt(info.Bounds.center());
    // Without a model row there is nothing to compare, and the cell keeps its normal colour.
    if (!index.isValid())
        return;
    const auto colour = UDokuImages::NodeCompareColour(info.Item->FieldName, [&](const QString& f) {
        const TGridColumn* c = ColumnByFieldName(f);
        // A field without a column counts as null, which would colour a filled partner. This is
        // why the form creates even the hidden org_ columns.
        return c ? index.siblingAtColumn(ColumnIndex(c)).data(Qt::EditRole) : QVariant();
    });
    if (colour)
        info.FontColor = QColor::fromRgb(*colour);
}

// Remembers where and on which node a left press began; mouseMoveEvent measures the distance from
// there and dropEvent moves that node. A press of another button clears it, so no drag can start
// from it.
void TDokuNodeTree::mousePressEvent(QMouseEvent* event)
{
    TQorDBTreeView2::mousePressEvent(event);
    m_pressPos = event->position().toPoint();
    m_pressNode = event->button() == Qt::LeftButton ? NodeAt(m_pressPos) : nullptr;
}

void TDokuNodeTree::mouseMoveEvent(QMouseEvent* event)
{
    // Small movements and movements inside an open editor stay with the inherited handler; a drag
    // begins only after the distance set by the platform.
    if (!(event->buttons() & Qt::LeftButton) || !m_pressNode || IsEditing()
        || (event->position().toPoint() - m_pressPos).manhattanLength() < QApplication::startDragDistance()) {
        TQorDBTreeView2::mouseMoveEvent(event);
        return;
    }
    auto* mime = new QMimeData();
    // The dtn_id goes along as text under the tree's own type. dropEvent checks for that type but
    // takes the node itself from m_pressNode.
    mime->setData(MimeType, FieldOf(m_pressNode, QStringLiteral("dtn_id")).toString().toUtf8());
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    // Blocks until the drop or its cancellation; a drop on this tree is handled in dropEvent
    // before the call returns. The QDrag owns the mime data.
    drag->exec(Qt::MoveAction);
}

// Both the source and the tree's own mime type must fit, and dragMoveEvent and dropEvent test the
// same pair.
void TDokuNodeTree::dragEnterEvent(QDragEnterEvent* event)
{
    if (AcceptsDropFrom(event->source()) && event->mimeData()->hasFormat(MimeType))
        event->acceptProposedAction();
    else
        event->ignore();
}

// Qt asks again on each move during a drag, so the answer from dragEnterEvent has to be repeated.
void TDokuNodeTree::dragMoveEvent(QDragMoveEvent* event)
{
    if (AcceptsDropFrom(event->source()) && event->mimeData()->hasFormat(MimeType))
        event->acceptProposedAction();
    else
        event->ignore();
}

// Moves the node remembered at the press under the node at the drop point, or to the top level if
// no row is there.
void TDokuNodeTree::dropEvent(QDropEvent* event)
{
    if (!AcceptsDropFrom(event->source()) || !event->mimeData()->hasFormat(MimeType) || !m_pressNode) {
        event->ignore();
        return;
    }
    TTreeListNode* dragged = m_pressNode;
    TTreeListNode* target = NodeAt(event->position().toPoint());
    event->acceptProposedAction();
    // Posting can throw, and Qt does not allow exceptions to leave an event handler, so the move
    // goes through EventBoundary.
    EventBoundary::Run([&] { MoveNode(dragged, target); });
    // The next drop needs a new press; posting may also have changed the nodes this pointer
    // belonged to.
    m_pressNode = nullptr;
}

// ---------------------------------------------------------------- the form

TFormDokuImages::TFormDokuImages(QObject* owner)
    : TModulForm(owner)
{
    // The order in this constructor matters: widgets and datasets first, then the dataset events,
    // then the signals, and the first load last. Handlers reach into several of these members, so
    // none may run before they all exist.
    setObjectName(QStringLiteral("FormDokuImages"));
    setWindowTitle(QStringLiteral("Einstellungen DMS"));
    ToolButton1 = ToolBar()->addAction(QStringLiteral("Stempel-Bild laden"));
    ToolButton1->setObjectName(QStringLiteral("ToolButton1"));
    ToolButton1->setToolTip(QStringLiteral("Stempel-Bild laden"));

    PageControl = new QTabWidget(ClientArea());
    PageControl->setObjectName(QStringLiteral("PageControl"));
    ClientLayout()->addWidget(PageControl);

    // ---- seals
    sqlSeals = new TDokument(this);
    sqlSeals->setObjectName(QStringLiteral("sqlSeals"));
    sqlSeals->_FieldAliasViewTableName = SealAliasView;
    RegDokStempel = new QWidget();
    {
        auto* l = new QVBoxLayout(RegDokStempel);
        auto* top = new QHBoxLayout();
        GridDokImages = makeGrid(RegDokStempel, QStringLiteral("GridDokImages"), sqlSeals, false);
        GridDokImages->setContextMenuPolicy(Qt::CustomContextMenu);
        // Only the background is changed, and done is left alone so the grid still draws the cell.
        // Selected rows keep the selection colour, and cells without a record are skipped because
        // there is no insert_by to read.
        GridDokImages->OnCustomDrawCell = [](TGridBandedView& view, TGridCellDrawInfo& info, bool&) {
            // Seals the maker delivered.
            if (info.RecordIndex >= 0 && !info.Selected
                && view.DataController().RecordValue(info.RecordIndex, QStringLiteral("insert_by")).toString()
                       == QLatin1String("TAVRIN"))
                info.BrushColor = QColor(166, 202, 240); // sky blue
        };
        auto* box = new QVBoxLayout();
        Image1 = new QLabel(RegDokStempel);
        Image1->setObjectName(QStringLiteral("Image1"));
        Image1->setAlignment(Qt::AlignCenter);
        // sqlSealsAfterScroll scales pictures to the label's size, so the label needs some room
        // even while it is empty.
        Image1->setMinimumSize(160, 120);
        lbImageSize = new QLabel(RegDokStempel);
        lbImageSize->setObjectName(QStringLiteral("lbImageSize"));
        QFont bold = lbImageSize->font();
        bold.setBold(true);
        lbImageSize->setFont(bold);
        box->addWidget(Image1, 1);
        box->addWidget(lbImageSize);
        top->addWidget(GridDokImages, 3);
        top->addLayout(box, 1);
        l->addLayout(top, 2);
        l->addWidget(legend(RegDokStempel, QStringLiteral(" Blau: Ersteller=TAVRIN")));
        sqlSealsSQLs = new TServSQL2(this);
        sqlSealsSQLs->setObjectName(QStringLiteral("sqlSealsSQLs"));
        sqlSealsSQLs->FSetSqlTable(QStringLiteral("doksealsql"));
        // The statement takes the parameter pd_id, which sqlSealsAfterScroll sets before each
        // load; nothing is loaded here.
        sqlSealsSQLs->SetSql(SealsSqlsSql);
        GridSealsSQLs = makeGrid(RegDokStempel, QStringLiteral("GridSealsSQLs"), sqlSealsSQLs, false);
        GridSealsSQLs->setToolTip(QStringLiteral("Felder aus picndoku und Werte aus recnokeyword als Parameter verfügbar."));
        l->addWidget(GridSealsSQLs, 1);
        l->addWidget(legend(RegDokStempel, kCacheLegend, true));
    }
    menuSeals = new QMenu(this);
    miLoadSealImage = menuSeals->addAction(QStringLiteral("Stempel-Bild &laden"));
    miSaveSealImage = menuSeals->addAction(QStringLiteral("Stempel-Bild &speichern"));

    // ---- document types, archives, keyword categories
    const auto simpleTab = [this](QWidget*& page, TServSQL2*& ds, TQorGridView*& grid, const QString& name,
                                  const QString& table, const QString& sql, const QString& gridName,
                                  const QStringList& legends, bool cacheLegend) {
        // Sets the page, dataset and grid members through references, without loading data. The
        // page has no parent until addTab hands it to the tab widget.
        page = new QWidget();
        page->setObjectName(name);
        ds = new TServSQL2(this);
        ds->FSetSqlTable(table);
        ds->SetSql(sql);
        auto* l = new QVBoxLayout(page);
        grid = makeGrid(page, gridName, ds, true);
        l->addWidget(grid, 1);
        for (const QString& t : legends)
            l->addWidget(legend(page, t));
        if (cacheLegend)
            l->addWidget(legend(page, kCacheLegend, true));
    };
    simpleTab(RegDoktypen, sqlDokType, GriddokutypeCX, QStringLiteral("RegDoktypen"), QStringLiteral("dokutypes"), DokTypeSql,
              QStringLiteral("GriddokutypeCX"), {QStringLiteral(" Gelb: Kunden-Typen (no sync)")}, true);
    sqlDokType->SetKeyFields(QStringLiteral("dt_id"));
    {
        const QList<TDokTypeBand>& bands = DokTypeBands();
        // Reuses a band the grid may already have for the first list entry, so that band b matches
        // entry b of DokTypeBands, as ArrangeDokTypeBands expects.
        if (GriddokutypeCX->BandCount() == 0)
            GriddokutypeCX->AddBand();
        GriddokutypeCX->Band(0).Caption = bands[0].caption;
        for (qsizetype b = 1; b < bands.size(); ++b)
            GriddokutypeCX->AddBand(bands[b].caption);
        GriddokutypeCX->OptionsChanged();
    }
    simpleTab(RegArchiv, sqlArchiv, GridArchivCX, QStringLiteral("RegArchiv"), QStringLiteral("dokuarchiv"), ArchivSql(),
              QStringLiteral("GridArchivCX"), {ArchivLegend}, true);
    DMSStandardPath = new QLineEdit(RegArchiv);
    DMSStandardPath->setObjectName(QStringLiteral("DMSStandardPath"));
    DMSStandardPath->setReadOnly(true);
    DMSStandardPath->setToolTip(TavrinCommon::makeText(17941, QStringLiteral("DMSStandardPath")));
    // The cast holds because simpleTab gave the page a QVBoxLayout. The path field ends up below
    // the legends.
    static_cast<QVBoxLayout*>(RegArchiv->layout())->addWidget(DMSStandardPath);
    simpleTab(RegKeywords, sqlKeyw, GridKeyw, QStringLiteral("RegKeywords"), QStringLiteral("recnocommentkategorie"),
              KeywSql, QStringLiteral("GridKeyw"),
              {QStringLiteral(" Rot : gelöscht (Gruppe=DELETED)   |   Gelb : Gruppe=System oder pd_linkto definiert")}, false);

    // ---- trees
    RegDokuTrees = new QWidget();
    RegDokuTrees->setObjectName(QStringLiteral("RegDokuTrees"));
    sqlDokuTrees = new TServSQL2(this);
    sqlDokuTrees->FSetSqlTable(QStringLiteral("dokutrees"));
    sqlDokuTrees->SetKeyFields(QStringLiteral("dtl_id"));
    sqlDokuTrees->SetSql(TreesSql);
    sqlDokuItems = new TServSQL2(this);
    sqlDokuItems->FSetSqlTable(QStringLiteral("dokutreenodes"));
    sqlDokuItems->SetKeyFields(QStringLiteral("dtn_id"));
    sqlDokuItems->SetSql(NodesSql());
    {
        auto* l = new QVBoxLayout(RegDokuTrees);
        auto* split = new QSplitter(Qt::Horizontal, RegDokuTrees);
        auto* left = new QWidget(split);
        auto* ll = new QVBoxLayout(left);
        gridDokuTrees = makeGrid(left, QStringLiteral("gridDokuTrees"), sqlDokuTrees, false);
        btCopyTree = new QPushButton(TavrinCommon::makeText(17325, QStringLiteral("Ausgewählten Baum kopieren (klonen)")), left);
        btCopyTree->setObjectName(QStringLiteral("btCopyTree"));
        btCopyMissing = new QPushButton(TavrinCommon::makeText(17326, QStringLiteral("Fehlende Knoten aus Grundbaum herkopieren")), left);
        btCopyMissing->setObjectName(QStringLiteral("btCopyMissing"));
        cbAlwaysFullExpand = new QCheckBox(TavrinCommon::makeText(17327, QStringLiteral("Immer voll aufgeklappt laden")), left);
        cbAlwaysFullExpand->setChecked(true);
        ll->addWidget(gridDokuTrees, 1);
        ll->addWidget(btCopyTree);
        ll->addWidget(btCopyMissing);
        ll->addWidget(cbAlwaysFullExpand);
        left->setMinimumWidth(220);
        auto* right = new QWidget(split);
        auto* rl = new QVBoxLayout(right);
        treeDokuItems = new TDokuNodeTree(right);
        treeDokuItems->setObjectName(QStringLiteral("treeDokuItems"));
        // Columns are named "col_" plus the field unless a name is passed. dtn_image is created
        // twice, once as the visible picker and once as the hidden plain number, and the names
        // keep the two apart.
        const auto column = [this](const char* field, bool visible, const QString& name = {}) -> TGridColumn& {
            TGridColumn& c = treeDokuItems->CreateColumn(QString::fromLatin1(field));
            c.Name = name.isEmpty() ? QStringLiteral("col_") + QString::fromLatin1(field) : name;
            c.Visible = visible;
            return c;
        };
        column("dtn_caption", true);
        column("dtn_nodeid", true);
        column("dtn_position", true);
        column("dtn_image", true, TDokuNodeTree::PickerColumn);
        // Hidden, the user may show them; the computed ones are never written back.
        for (const char* hidden : {"dtn_id", "dtn_dtl_id", "dtn_parentid", "parentnodeid", "dtn_image", "org_parentid",
                                   "org_position", "org_caption", "org_image", "org_parentnodeid", "sd_order"})
            column(hidden, false);
        // These values come from the joins and expressions in NodesSql, not from the node's own
        // row, so there is nothing to edit.
        for (const char* computed : {"parentnodeid", "org_parentid", "org_position", "org_caption", "org_image",
                                     "org_parentnodeid", "sd_order"})
            treeDokuItems->ColumnByFieldName(QString::fromLatin1(computed))->Editor.ReadOnly = true;
        // The database assigns dtn_id on insert, and children refer to it as their parent.
        treeDokuItems->ColumnByFieldName(QStringLiteral("dtn_id"))->Editor.ReadOnly = true;
        treeDokuItems->ItemsChanged();
        // The hierarchy follows the internal ids; the node number dtn_nodeid serves for matching
        // with the base tree and plays no part in nesting.
        treeDokuItems->SetKeyField(QStringLiteral("dtn_id"));
        treeDokuItems->SetParentField(QStringLiteral("dtn_parentid"));
        treeDokuItems->SetDataSource(sqlDokuItems);
        rl->addWidget(treeDokuItems, 1);
        rl->addWidget(legend(right, QStringLiteral("NodeID von 1 bis 999   |   Rot/Blau: Wert der Spalte unterscheidet sich vom Knoten des Grundbaums")));
        dtn_parentid_hint = legend(right,
                                   QStringLiteral("Achtung: Als PatentID (dtn_parentid) wird nicht NodeId (dtn_nodeid) verwendet, sondern die interne ID (dtn_id)\n"
                                                  "Und der Wurzel-Knoten muss den ImageIndex 1 haben."),
                                   true);
        dtn_parentid_hint->setObjectName(QStringLiteral("dtn_parentid_hint"));
        rl->addWidget(dtn_parentid_hint);
        l->addWidget(split);
    }

    // addTab makes the first page current, which emits currentChanged; the signal is connected
    // further down, so no load starts here. PageControlChange picks its work by index, so the
    // order of these calls must match its cases 0 to 4.
    PageControl->addTab(RegDokStempel, TavrinCommon::makeText(4738, QStringLiteral("Stempel")));
    PageControl->addTab(RegDoktypen, TavrinCommon::makeText(4261, QStringLiteral("Dokumenttypen")));
    PageControl->addTab(RegArchiv, TavrinCommon::makeText(15451, QStringLiteral("Archive")));
    PageControl->addTab(RegKeywords, TavrinCommon::makeText(4245, QStringLiteral("Stichwort-Kategorien")));
    PageControl->addTab(RegDokuTrees, TavrinCommon::makeText(17322, QStringLiteral("Dokumentenbäume")));

    // Dataset events.
    TDataSet* seals = sqlSeals->DataSetOf();
    seals->AfterScroll = [this](TDataSet&) { sqlSealsAfterScroll(); };
    // Each posted row gets the mark, so a row added in this grid is stored as a seal too.
    seals->BeforePost = [](TDataSet& d) { d.FieldByName(QStringLiteral("pd_doktype"))->SetValue(SealMark); };
    // After the delete the field can no longer be read, so the number of the large object is kept
    // for AfterDelete; -1 stands for none. It is read as a large integer because an oid is
    // unsigned and may exceed the range of int.
    seals->BeforeDelete = [this](TDataSet& d) {
        const TField* f = d.FieldByName(QStringLiteral("pd_blob"));
        m_deleteBlob = f->IsNull() ? -1 : f->AsLargeInt();
    };
    // PostgreSQL reports an error for removing a large object that does not exist, so its presence
    // is checked first. The reset to -1 keeps the number from being used for a later row.
    seals->AfterDelete = [this](TDataSet&) {
        // The row's trigger has usually removed the large object already.
        if (m_deleteBlob != -1 && connection().GetQorDatabase().LoadBool(
                                      QStringLiteral("SELECT EXISTS (SELECT 1 FROM pg_largeobject_metadata WHERE oid = :o::oid)"),
                                      {qlonglong(m_deleteBlob)}))
            DM1->DeleteBlob(m_deleteBlob);
        m_deleteBlob = -1;
    };
    sqlArchiv->DataSetOf()->BeforePost = [this](TDataSet&) { sqlArchivBeforePost(); };
    // Editing and deleting share one check, which protects the base tree.
    sqlDokuTrees->DataSetOf()->BeforeEdit = [this](TDataSet&) { sqlDokuTreesBeforeDeleteOrEdit(); };
    sqlDokuTrees->DataSetOf()->BeforeDelete = [this](TDataSet&) { sqlDokuTreesBeforeDeleteOrEdit(); };
    sqlDokuTrees->DataSetOf()->BeforePost = [this](TDataSet&) { sqlDokuTreesBeforePost(); };
    sqlDokuTrees->DataSetOf()->BeforeInsert = [this](TDataSet&) { sqlDokuTreesBeforeInsert(); };
    // Another tree row means other nodes and other allowed buttons.
    sqlDokuTrees->DataSetOf()->AfterScroll = [this](TDataSet&) {
        LoadItems();
        sqlDokuTreesUpdateUI();
    };
    // Keeps the id of the current node, because in AfterInsert the dataset already stands on the
    // new row. -1 means there was no node to take as parent.
    sqlDokuItems->DataSetOf()->BeforeInsert = [this](TDataSet& d) {
        const TField* f = d.Active() && d.RecordCount() > 0 ? d.FindField(QStringLiteral("dtn_id")) : nullptr;
        m_lastId = f && !f->IsNull() ? f->AsInteger() : -1;
    };
    sqlDokuItems->DataSetOf()->AfterInsert = [this](TDataSet& d) {
        // LoadItems selects nodes by dtn_dtl_id, so a new node must carry the id of the current
        // tree to appear in it again.
        if (sqlDokuTrees->FGetActive() && !sqlDokuTrees->IsEmpty())
            d.FieldByName(QStringLiteral("dtn_dtl_id"))->SetValue(sqlDokuTrees->AsInteger(QStringLiteral("dtl_id")));
        // The new node becomes a child of the one that was current; if there was none, it is a
        // root.
        if (m_lastId >= 0)
            d.FieldByName(QStringLiteral("dtn_parentid"))->SetValue(m_lastId);
        if (const TGridColumn* caption = treeDokuItems->ColumnByFieldName(QStringLiteral("dtn_caption")))
            treeDokuItems->SetFocusedColumn(treeDokuItems->ColumnIndex(caption));
    };
    // These changes bypass LoadItems, so the pictures have to be applied again here.
    for (auto* e : {&sqlDokuItems->DataSetOf()->AfterPost, &sqlDokuItems->DataSetOf()->AfterDelete,
                    &sqlDokuItems->DataSetOf()->AfterRefresh})
        *e = [this](TDataSet&) { treeDokuItems->ApplyImages(); };
    ConnectGuarded(treeDokuItems->header(), &QHeaderView::sectionResized, this, [this] { treeDokuItemsColumnPosChanged(); });
    ConnectGuarded(treeDokuItems->header(), &QHeaderView::sectionMoved, this, [this] { treeDokuItemsColumnPosChanged(); });
    // After the tree's own header click (connected first).
    ConnectGuarded(treeDokuItems->header(), &QHeaderView::sectionClicked, this, [this] { treeDokuItemsSorting(); });

    ConnectGuarded(PageControl, &QTabWidget::currentChanged, this, [this] { PageControlChange(); });
    // The toolbar button and the menu item run the same code; PageControlChange switches the
    // button off outside the seals tab.
    ConnectGuarded(ToolButton1, &QAction::triggered, this, [this] { miLoadSealImageClick(); });
    ConnectGuarded(miLoadSealImage, &QAction::triggered, this, [this] { miLoadSealImageClick(); });
    ConnectGuarded(miSaveSealImage, &QAction::triggered, this, [this] { miSaveSealImageClick(); });
    ConnectGuarded(GridDokImages, &QWidget::customContextMenuRequested, this,
                   [this](const QPoint& p) { menuSeals->popup(GridDokImages->mapToGlobal(p)); });
    ConnectGuarded(btCopyTree, &QPushButton::clicked, this, [this] { btCopyTreeClick(); });
    ConnectGuarded(btCopyMissing, &QPushButton::clicked, this, [this] { btCopyMissingClick(); });

    // FormCreate.
    DMSStandardPath->setText(TavrinCommon::GetSetting(QStringLiteral("DMSStandardPath")));
    // The first tab was already current when the signal was connected, so its first load must be
    // started by hand.
    PageControlChange();
    sqlSealsAfterScroll();
}

// Removes the mark for the keyboard shortcut, so "Stempel-Bild &laden" becomes "Stempel-Bild
// laden" as a dialog title.
QString TFormDokuImages::menuTitle(const QAction* action) const
{
    return QString(action->text()).remove(QLatin1Char('&'));
}

// Loads the selected tab again on each change, so edits made elsewhere show up. The dataset is
// loaded before its columns are rebuilt, and column settings follow last because refreshColumns
// drops them.
void TFormDokuImages::PageControlChange()
{
    const int i = PageControl->currentIndex();
    if (i == 0) {
        sqlSeals->AssignToRecNo(SealTable, SealRecord, nullptr, QString(), false, true);
        refreshColumns(GridDokImages);
        // pd_blob holds the number of the large object, not the picture, which Image1 shows
        // instead.
        if (TGridColumn* c = GridDokImages->ColumnByFieldName(QStringLiteral("pd_blob")))
            c->Visible = false;
        // The seal's password: masked in the cell and its editor.
        if (TGridColumn* c = GridDokImages->ColumnByFieldName(QStringLiteral("pd_dokident"))) {
            c->Editor.Properties.insert(QStringLiteral("PasswordChar"), QStringLiteral("*"));
            // Changes the displayed text alone, with one star per character. The dataset keeps the
            // real value, which miSaveSealImageClick compares with the entry.
            c->OnGetDisplayText = [](TGridBandedView&, const TGridColumn&, int, const QVariant&, QString& text) {
                text = QString(text.size(), QLatin1Char('*'));
            };
        }
        GridDokImages->ItemsChanged();
        sqlSealsAfterScroll();
    } else if (i == 1) {
        sqlDokType->Load();
        refreshColumns(GriddokutypeCX);
        ArrangeDokTypeBands();
    } else if (i == 2) {
        sqlArchiv->Load();
        refreshColumns(GridArchivCX);
    } else if (i == 3) {
        sqlKeyw->Load();
        refreshColumns(GridKeyw);
    } else if (i == 4) {
        sqlDokuTrees->Load();
        refreshColumns(gridDokuTrees);
        // Called directly as well, so an empty tree list also closes the nodes and disables the
        // buttons.
        LoadItems();
        sqlDokuTreesUpdateUI();
    }
    ToolButton1->setEnabled(i == 0);
}

// Works in two passes: first each column goes hidden into band 0, then the listed ones move to
// their band and become visible. Needs fresh columns from refreshColumns and the bands made in the
// constructor.
void TFormDokuImages::ArrangeDokTypeBands()
{
    // Columns outside the bands' lists (marker, stamps, audit) stay in the first band,
    // hidden; the user may show them.
    TQorGridView* g = GriddokutypeCX;
    for (int c = 0; c < g->ColumnCount(); ++c) {
        TGridColumn& column = g->Column(c);
        column.BandIndex = 0;
        // 1000 + c places unlisted columns behind the listed ones: column 4 gets 1004, while
        // dt_abteilung later gets 2 in the same band.
        column.ColIndex = 1000 + c;
        column.Visible = false;
    }
    const QList<TDokTypeBand>& bands = DokTypeBands();
    for (qsizetype b = 0; b < bands.size(); ++b) {
        for (qsizetype i = 0; i < bands[b].columns.size(); ++i) {
            TGridColumn* column = g->ColumnByFieldName(bands[b].columns[i]);
            // A listed name may be absent from the loaded data; it then just leaves a gap in the
            // numbering.
            if (!column)
                continue;
            column->BandIndex = int(b);
            column->ColIndex = int(i);
            // dt_modified has a fixed place in its band but stays hidden until the user shows it.
            column->Visible = bands[b].columns[i] != QLatin1String("dt_modified");
        }
    }
    for (const char* memo : {"dt_config", "dt_dbridsql"})
        if (TGridColumn* column = g->ColumnByFieldName(QString::fromLatin1(memo)))
            column->Editor.Kind = QStringLiteral("memo");
    if (TGridColumn* column = g->ColumnByFieldName(QStringLiteral("dt_archive_hideold")))
        column->Hint = HideOldHint;
    g->ItemsChanged();
}

// Shows the picture and the SQL rows of the current seal. Both labels are cleared first, so
// nothing of the previous seal remains when there is no row or its picture cannot be loaded.
void TFormDokuImages::sqlSealsAfterScroll()
{
    Image1->clear();
    lbImageSize->clear();
    // Nothing is loaded while the row is being edited, so code that changes the picture must call
    // this after its Post.
    if (!sqlSeals->FGetActive() || sqlSeals->IsEmpty() || sqlSeals->FInEdit())
        return;
    const int pdId = sqlSeals->AsInteger(QStringLiteral("pd_id"));
    sqlSealsSQLs->ParamByName(QStringLiteral("pd_id")).SetValue(pdId);
    sqlSealsSQLs->Load();
    refreshColumns(GridSealsSQLs);
    QImage image;
    qint64 bytes = 0;
    // The picture comes from the bytes: no file named by the row is written or deleted.
    if (LoadSealPicture(connection(), pdId, image, bytes)) {
        Image1->setPixmap(QPixmap::fromImage(image).scaled(Image1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        // Gives the dimensions of the stored picture, not of the scaled one on screen.
        lbImageSize->setText(ImageSizeText(image.width(), image.height(), bytes));
    }
}

// Replaces the picture of the current seal with a file chosen by the user. A cancelled dialog
// leaves the row untouched.
void TFormDokuImages::miLoadSealImageClick()
{
    if (!sqlSeals->FGetActive() || sqlSeals->IsEmpty())
        return;
    if (!RtlDialog::RaiseOpenDialog(this, QStringLiteral("Default"), QString(), QString(), QString(),
                                    QStringLiteral("Alle (*.png;*.jpg;*.jpeg;*.bmp;*.tif;*.tiff)|*.png;*.jpg;*.jpeg;*.bmp;*.tif;*.tiff|"
                                                   "Portable Network Graphics (*.png)|*.png|JPEG-Grafikdatei (*.jpg;*.jpeg)|*.jpg;*.jpeg|"
                                                   "Bitmaps (*.bmp)|*.bmp|TIFF-Grafiken (*.tif;*.tiff)|*.tif;*.tiff"),
                                    menuTitle(miLoadSealImage), false))
        return;
    // Copied at once, because the dialog result is shared and the next file dialog would replace
    // it.
    const QString file = RtlDialog::RaiseDialogFileName;
    sqlSeals->Edit();
    sqlSeals->LoadBlobFromFile(QStringLiteral("pd_blob"), file);
    // Stores the name without its folder. LoadSealPicture skips rows whose pd_dokumentfile is
    // NULL, so the name belongs in the same post as the bytes.
    sqlSeals->SetValue(QStringLiteral("pd_dokumentfile"), QFileInfo(file).fileName());
    sqlSeals->Post();
    // The post does not move to another row, so the preview is refreshed by hand.
    sqlSealsAfterScroll();
}

// Writes the current seal's picture to a file. The password is asked for only if the seal has one
// and the user is no administrator.
void TFormDokuImages::miSaveSealImageClick()
{
    if (!sqlSeals->FGetActive() || sqlSeals->IsEmpty())
        return;
    const QString password = sqlSeals->AsString(QStringLiteral("pd_dokident"));
    const bool admin = CurrentRights().GetIsAdmin();
    std::optional<QString> typed;
    if (!admin && !password.isEmpty())
        typed = RtlDialog::AskPassword(menuTitle(miSaveSealImage), QStringLiteral("Passwort:"));
    // DoAcceesError has to leave by an exception, since no return follows it; cancelling the
    // password prompt ends here as well.
    if (!SealPasswordAccepted(admin, password, typed))
        CurrentRights().DoAcceesError();
    if (!RtlDialog::RaiseSaveDialog(this, QStringLiteral("Default"), sqlSeals->AsString(QStringLiteral("pd_dokumentfile")),
                                    QStringLiteral("png"), QString(),
                                    QStringLiteral("Portable Network Graphics (*.png)|*.png|JPEG-Grafikdatei (*.jpg;*.jpeg)|*.jpg;*.jpeg|"
                                                   "Bitmaps (*.bmp)|*.bmp|TIFF-Grafiken (*.tif;*.tiff)|*.tif;*.tiff"),
                                    menuTitle(miSaveSealImage), false))
        return;
    sqlSeals->SaveBlobToFile(QStringLiteral("pd_blob"), RtlDialog::RaiseDialogFileName);
}

// Asks before the path of an archive changes while documents are stored in it. New rows, unchanged
// paths and archives without documents pass without a question.
void TFormDokuImages::sqlArchivBeforePost()
{
    TDataSet& d = *sqlArchiv->DataSetOf();
    if (d.State() != dsEdit)
        return;
    const QVariant newPath = d.FieldByName(QStringLiteral("da_path"))->Value();
    // Reads the path from the table, so the new value is compared with what is really stored at
    // this moment.
    const QVariant oldPath = connection().GetQorDatabase().LoadVar(
        QStringLiteral("SELECT da_path FROM dokuarchiv WHERE da_id = :id"), {d.FieldByName(QStringLiteral("da_id"))->Value()});
    // Null and empty text both convert to "", so the second test is needed to notice a change from
    // one to the other.
    if (newPath.toString() == oldPath.toString() && newPath.isNull() == oldPath.isNull())
        return;
    if (!connection().GetQorDatabase().LoadBool(
            QStringLiteral("SELECT true FROM picndoku WHERE pd_dmsremotearchiv = :archiv LIMIT 1"),
            {d.FieldByName(QStringLiteral("da_name"))->Value()}))
        return;
    if (!RtlDialog::RaiseQuestionYes(TavrinCommon::makeText(17866, QStringLiteral("DMS-Pfad wirklich verschieben/ändern?")), true))
        throw EAbort();
}

// Renaming or deleting the base tree would take away what NodesSql compares with and what
// CopyMissingNodes copies from. The error raised here keeps the dataset from going on with the
// edit or delete.
void TFormDokuImages::sqlDokuTreesBeforeDeleteOrEdit()
{
    if (sqlDokuTrees->FGetActive() && !sqlDokuTrees->IsEmpty() && IsBaseTree(sqlDokuTrees->AsVariant(QStringLiteral("dtl_tablename"))))
        RtlDialog::RaiseCriticalError(
            TavrinCommon::makeText(17334, QStringLiteral("Die Grundtabelle darf nicht gelöscht oder umbenannt werden.")));
}

// Trims first, so that a name of blanks counts as missing. The table name is required because its
// absence is what marks the base tree.
void TFormDokuImages::sqlDokuTreesBeforePost()
{
    TDataSet& d = *sqlDokuTrees->DataSetOf();
    TField* desc = d.FieldByName(QStringLiteral("dtl_description"));
    TField* table = d.FieldByName(QStringLiteral("dtl_tablename"));
    desc->SetValue(desc->AsString().trimmed());
    table->SetValue(table->AsString().trimmed());
    if (desc->AsString().isEmpty())
        RtlDialog::RaiseCriticalError(TavrinCommon::makeText(17331, QStringLiteral("Kein Name angegeben.")));
    if (table->AsString().isEmpty())
        RtlDialog::RaiseCriticalError(TavrinCommon::makeText(17333, QStringLiteral("Keine Tabelle angegeben.")));
}

void TFormDokuImages::sqlDokuTreesUpdateUI()
{
    const bool trees = sqlDokuTrees->FGetActive() && !sqlDokuTrees->IsEmpty();
    btCopyTree->setEnabled(trees);
    // For the base tree the copy would find each of its own node numbers present and add nothing.
    btCopyMissing->setEnabled(trees && !IsBaseTree(sqlDokuTrees->AsVariant(QStringLiteral("dtl_tablename"))));
}

// Shows the nodes of the current tree, or closes the node dataset when there is none. The
// parameter must be set before Load, and the view settings follow each load.
void TFormDokuImages::LoadItems()
{
    if (!sqlDokuTrees->FGetActive() || sqlDokuTrees->IsEmpty()) {
        sqlDokuItems->Close();
        return;
    }
    sqlDokuItems->ParamByName(QStringLiteral("dtl_id")).SetValue(sqlDokuTrees->AsInteger(QStringLiteral("dtl_id")));
    sqlDokuItems->Load();
    sqlDokuItemsAfterOpenOrRefresh();
}

// Puts the view in order after a load: sorting, comparison, pictures, expansion and the hint.
void TFormDokuImages::sqlDokuItemsAfterOpenOrRefresh()
{
    // Children by sd_order (the position, nulls last); equal positions keep the
    // statement's order by caption.
    if (const TGridColumn* order = treeDokuItems->ColumnByFieldName(QStringLiteral("sd_order")))
        treeDokuItems->SetSortColumn(treeDokuItems->ColumnIndex(order), Qt::AscendingOrder);
    // Records the sorting just set, so the first click on the position header turns it to
    // descending.
    m_sortedByOrder = true;
    m_lastOrder = Qt::AscendingOrder;
    // The base tree has no counterpart, so its org_ columns are NULL and each filled value would
    // be coloured.
    treeDokuItems->CompareOn = sqlDokuTrees->FGetActive() && !sqlDokuTrees->IsEmpty()
                               && !IsBaseTree(sqlDokuTrees->AsVariant(QStringLiteral("dtl_tablename")));
    treeDokuItems->ApplyImages();
    if (cbAlwaysFullExpand->isChecked())
        treeDokuItems->FullExpand();
    treeDokuItemsColumnPosChanged();
}

// Runs when the tree has already sorted by the clicked column and swaps the position for sd_order.
void TFormDokuImages::treeDokuItemsSorting()
{
    // The position sorts through sd_order, so nodes without a position stay last; a second
    // click turns the direction.
    const TGridColumn* order = treeDokuItems->ColumnByFieldName(QStringLiteral("sd_order"));
    const TGridColumn* position = treeDokuItems->ColumnByFieldName(QStringLiteral("dtn_position"));
    if (!order || !position)
        return;
    const int orderIndex = treeDokuItems->ColumnIndex(order);
    if (treeDokuItems->SortColumn() == treeDokuItems->ColumnIndex(position)) {
        // After a load the first click gives descending and the second ascending. After sorting by
        // caption m_sortedByOrder is false, so a click on the position starts with ascending
        // again.
        const Qt::SortOrder next = m_sortedByOrder && m_lastOrder == Qt::AscendingOrder ? Qt::DescendingOrder
                                                                                         : Qt::AscendingOrder;
        treeDokuItems->SetSortColumn(orderIndex, next);
    }
    // Recorded for clicks on other columns too, since the next click on the position depends on
    // it.
    m_sortedByOrder = treeDokuItems->SortColumn() == orderIndex;
    m_lastOrder = treeDokuItems->SortOrder();
}

// The warning about parent ids matters only while the user can see dtn_parentid, so it follows
// that column.
void TFormDokuImages::treeDokuItemsColumnPosChanged()
{
    const TGridColumn* parent = treeDokuItems->ColumnByFieldName(QStringLiteral("dtn_parentid"));
    const int i = parent ? treeDokuItems->ColumnIndex(parent) : -1;
    dtn_parentid_hint->setVisible(parent && parent->Visible && !treeDokuItems->header()->isSectionHidden(i));
}

// Turns a new row in the tree grid into a copy of the current tree if the user agrees. With no, or
// with an empty list, the plain insert goes ahead.
void TFormDokuImages::sqlDokuTreesBeforeInsert()
{
    if (!sqlDokuTrees->FGetActive() || sqlDokuTrees->IsEmpty())
        return;
    if (!RtlDialog::RaiseQuestionYes(TavrinCommon::makeText(17325, QStringLiteral("Ausgewählten Baum kopieren (klonen)"))
                                         + QLatin1Char('?'),
                                     true))
        return;
    btCopyTreeClick();
    // The copy has already stored its own row, so the insert that led here must be stopped.
    throw EAbort();
}

// Creates a new tree from the current one, asking first for its table and then for its name.
// Cancelling either prompt ends quietly, whereas an empty entry raises an error; both happen
// before anything is written.
void TFormDokuImages::btCopyTreeClick()
{
    if (!sqlDokuTrees->FGetActive() || sqlDokuTrees->IsEmpty())
        return;
    // Taken before the dialogs and the reopening, after which another row may be current.
    const QVariant source = sqlDokuTrees->AsVariant(QStringLiteral("dtl_tablename"));
    const QString title = TavrinCommon::makeText(17329, QStringLiteral("Baum kopieren"));
    const std::optional<QString> table = UQorDialogAnswerer::InputLine(
        title, TavrinCommon::makeText(17332, QStringLiteral("Gib den Namen der Tabelle an.")), QString(), this);
    if (!table)
        return;
    // Proposes the alias found for the table, or the description of the copied tree if there is
    // none.
    QString proposal = TDM1::GetFieldAliasE(table->trimmed(), table->trimmed(), QString());
    if (proposal.isEmpty())
        proposal = sqlDokuTrees->AsString(QStringLiteral("dtl_description"));
    const std::optional<QString> name = UQorDialogAnswerer::InputLine(
        title, TavrinCommon::makeText(17330, QStringLiteral("Gib den Namen des neuen Baums an.")), proposal, this);
    if (!name)
        return;
    if (name->trimmed().isEmpty())
        RtlDialog::RaiseCriticalError(TavrinCommon::makeText(17331, QStringLiteral("Kein Name angegeben.")));
    if (table->trimmed().isEmpty())
        RtlDialog::RaiseCriticalError(TavrinCommon::makeText(17333, QStringLiteral("Keine Tabelle angegeben.")));
    TQorConnection& c = connection();
    // CopyMissingNodes finds this transaction open and does not commit, so the tree row and its
    // nodes are stored together or not at all. The new tree starts empty, so each node number of
    // the source is copied.
    c.BeginTransaction();
    int newId = 0;
    try {
        newId = c.GetQorDatabase().LoadInt(
            QStringLiteral("INSERT INTO dokutrees (dtl_description, dtl_tablename) VALUES (:d, :t) RETURNING dtl_id"),
            {name->trimmed(), table->trimmed()});
        CopyMissingNodes(c, source, newId);
        c.Commit();
    } catch (...) {
        if (c.InTransaction())
            c.Rollback();
        throw;
    }
    sqlDokuTrees->ReOpen();
    // Reopening may leave another row current, so the new tree is selected by the id the insert
    // returned.
    sqlDokuTrees->Locate(QStringLiteral("dtl_id"), newId);
    LoadItems();
    sqlDokuTreesUpdateUI();
}

// Fills the current tree with nodes it lacks from the base tree, which the null source stands for.
// CopyMissingNodes opens its own transaction if none is running.
void TFormDokuImages::btCopyMissingClick()
{
    if (!sqlDokuTrees->FGetActive() || sqlDokuTrees->IsEmpty())
        return;
    const int tree = sqlDokuTrees->AsInteger(QStringLiteral("dtl_id"));
    const int added = CopyMissingNodes(connection(), QVariant(), tree);
    // Makes sure LoadItems reads the tree that was just filled.
    sqlDokuTrees->Locate(QStringLiteral("dtl_id"), tree);
    LoadItems();
    // The text may come translated, so the number replaces its %d: with 3 added nodes the default
    // reads "3 Knoten hinzugefügt."
    RtlDialog::RaiseInformation(TavrinCommon::makeText(17328, QStringLiteral("%d Knoten hinzugefügt."))
                                    .replace(QStringLiteral("%d"), QString::number(added)));
}

namespace {

// The caller's owner becomes the owner of the form, and the call decides how it is shown.
QWidget* openDokuImages(const LExportsHalvek::TEntryCall& call)
{
    auto* form = new TFormDokuImages(call.Owner());
    call.Show(form);
    return form;
}

// Constructed during static initialisation, so the entry exists before any code asks for it by
// name.
const LExportsHalvek::TEntryRegistration reg("DOKSEALPICTURES", &openDokuImages);

} // namespace
