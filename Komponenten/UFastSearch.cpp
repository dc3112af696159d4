/*
 * Shows a look-up dataset in a small frameless list and hands the picked row's text to the popup's
 * owner. SetDataSet links the dataset to the grid through a model and a caption proxy, and has to
 * come before a show for the columns to be laid out in it. Showing restores the remembered size;
 * hiding or destroying the popup stores a changed one. A click picks and closes, while focus that
 * leaves the grid for anything but the owner hides the popup. One event filter on the popup and
 * its children does the edge sizing.
 */
#include "Komponenten/UFastSearch.h"

#include "Komponenten/TavrinUtils.FormLookup.h"
#include "Komponenten/UQorVCL.ClassHelper.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/TavrinCommon.Settings.h"
#include "platform/data/DataSet.h"
#include "platform/data/DataSetModel.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/ui/EventBoundary.h"
#include "platform/ui/Graphics.h"

#include <QApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QTableView>
#include <QTimer>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// The list's grid: its focus-out is the popup's "leaving the grid".
class TFastSearchGrid : public QTableView
{
public:
    TFastSearchGrid(TFormFastSearch* form, QWidget* parent)
        : QTableView(parent)
        , m_form(form)
    {
    }

protected:
    // The base class handles the event first, because FastSearchGridCXExit may hide the popup and
    // the grid with it.
    void focusOutEvent(QFocusEvent* event) override
    {
        QTableView::focusOutEvent(event);
        if (m_form)
            EventBoundary::Run([this] { m_form->FastSearchGridCXExit(); });
    }

public:
    // The popup's destructor calls this first: the focus leaves the grid while the widget
    // base tears the children down, when the popup's own part is already gone.
    void DetachForm() { m_form = nullptr; }

private:
    // Not owned. Null once the popup's destructor has begun, and from then on a lost focus is
    // ignored.
    TFormFastSearch* m_form;
};

// The list's columns carry a blank caption: the popup shows values, not field names.
class TBlankCaptions : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    // Stays false until buildColumns has fields to lay out; until then the model's own captions
    // pass through.
    bool blank = false;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (blank && orientation == Qt::Horizontal && role == Qt::DisplayRole)
            return QStringLiteral(" ");
        return QIdentityProxyModel::headerData(section, orientation, role);
    }
};

} // namespace

TFormFastSearch::TFormFastSearch(QObject* owner, QWidget* parent)
    : TForm(owner, parent)
{
    setObjectName(QStringLiteral("FormFastSearch"));
    // A tool popup without title bar; the panel draws the one-pixel frame.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    resize(464, 121);
    setMinimumSize(135, 72);
    QFont f(QStringLiteral("Microsoft Sans Serif"));
    f.setPixelSize(10);
    setFont(f);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_panel = new QFrame(this);
    m_panel->setObjectName(QStringLiteral("FastSearchPanel"));
    m_panel->setFrameShape(QFrame::Box);
    m_panel->setLineWidth(1);
    layout->addWidget(m_panel);
    auto* inner = new QVBoxLayout(m_panel);
    inner->setContentsMargins(1, 1, 1, 1);
    m_grid = new TFastSearchGrid(this, m_panel);
    m_grid->setObjectName(QStringLiteral("FastSearchGridCX"));
    // Only a click moves the focus into the list, so the Tab key does not stop here.
    m_grid->setFocusPolicy(Qt::ClickFocus);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->verticalHeader()->hide();
    // Rows as high as the popup's small font needs, not the style's default (about 30 pixels,
    // which left 3 rows in the designed 121 pixels).
    m_grid->verticalHeader()->setMinimumSectionSize(1);
    // Fixed keeps the user from dragging single rows to another height. The row height follows the
    // font: a font height of 12 gives rows of 16 pixels.
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_grid->verticalHeader()->setDefaultSectionSize(QFontMetrics(f).height() + 4);
    m_grid->horizontalHeader()->setMinimumSectionSize(10);
    m_grid->horizontalHeader()->setFixedHeight(10);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    QPalette p = m_grid->palette();
    const QColor sel = Graphics::ToQColor(clGradientActiveCaption);
    p.setColor(QPalette::Active, QPalette::Highlight, sel);
    // The same colour without focus, so that the current row stands out just as clearly while the
    // user is typing in another control.
    p.setColor(QPalette::Inactive, QPalette::Highlight, sel);
    m_grid->setPalette(p);
    inner->addWidget(m_grid);
    connect(m_grid, &QTableView::clicked, this, [this](const QModelIndex&) {
        EventBoundary::Run([this] { FastSearchGridClick(); });
    });
    // The list and its frame cover the whole popup: presses near the edges reach them.
    installEventFilter(this);
    // This has to follow the building of the grid: findChildren also returns the headers and the
    // viewport, but a widget added later would get neither the filter nor the tracking. Tracking
    // delivers moves without a pressed button, which the edge cursor depends on.
    for (QWidget* child : findChildren<QWidget*>()) {
        child->installEventFilter(this);
        child->setMouseTracking(true);
    }
    setMouseTracking(true);
}

TFormFastSearch::~TFormFastSearch()
{
    // The cast holds because the constructor puts nothing but a TFastSearchGrid into m_grid.
    static_cast<TFastSearchGrid*>(m_grid)->DetachForm();
    // Covers a popup that is destroyed while still showing, without a DoHide before it.
    EventBoundary::Run([this] { SaveSize(); });
}

// The first call builds the chain from data source through model and caption proxy to the grid;
// later calls only exchange the dataset and keep columns that were already laid out. The dataset
// is not owned and is held as a plain pointer, so it must stay alive as long as it is set here.
void TFormFastSearch::SetDataSet(TDataSet* dataSet)
{
    m_dataSet = dataSet;
    if (!m_model) {
        m_model = new TDataSetModel(this);
        auto* source = new TDataSource(this);
        m_model->SetDataSource(source);
        auto* captions = new TBlankCaptions(this);
        captions->setSourceModel(m_model);
        m_grid->setModel(captions);
    }
    m_model->DataSource()->SetDataSet(dataSet);
}

void TFormFastSearch::DoShow()
{
    FormShow();
    TForm::DoShow();
}

void TFormFastSearch::FormShow()
{
    // Parent "MainForm" and owner "EditArt" give "FastSearch_MainForm_EditArt_", to which Width or
    // Height is added. If either is missing, a name set from outside stays in use, and with an
    // empty name nothing is loaded or saved.
    if (Owner() && parentWidget())
        SaveLastValName = QStringLiteral("FastSearch_") + parentWidget()->objectName() + u'_' + Owner()->objectName() + u'_';
    if (!SaveLastValName.isEmpty()) {
        const int w = TavrinCommon::LoadLastValInt(SaveLastValName + QStringLiteral("Width"), 0);
        const int h = TavrinCommon::LoadLastValInt(SaveLastValName + QStringLiteral("Height"), 0);
        // Zero stands for nothing stored, and each dimension is restored on its own, so a missing
        // height keeps the current one.
        if (w > 0)
            resize(w, height());
        if (h > 0)
            resize(width(), h);
    }
    buildColumns();
    // Cleared last, so that applying the stored size does not itself count as a change worth
    // saving.
    FResized = false;
}

void TFormFastSearch::buildColumns()
{
    // The flag is set only past this check. A show without a dataset or without fields therefore
    // leaves the work to the next show.
    if (m_columnsBuilt || !m_model || !m_dataSet || m_dataSet->FieldCount() == 0)
        return;
    m_columnsBuilt = true;
    // Blanked before the columns are measured, because resizeColumnsToContents takes the header's
    // text into account as well and long field names would widen the columns.
    if (auto* captions = dynamic_cast<TBlankCaptions*>(m_grid->model()))
        captions->blank = true;
    // Each column as wide as its contents, so that numbers are not cut.
    m_grid->resizeColumnsToContents();
    for (int c = 0; c < m_model->columnCount(); ++c) {
        const TField* f = m_model->FieldAt(c);
        // These two columns get a fixed narrow width instead of the measured one. The comparison
        // is case-sensitive.
        if (f && (f->FieldName() == QLatin1String("artstatus") || f->FieldName() == QLatin1String("ak_idx")))
            m_grid->setColumnWidth(c, 20);
    }
}

void TFormFastSearch::resizeEvent(QResizeEvent* event)
{
    TForm::resizeEvent(event);
    // Sizes set while the popup is hidden or loading do not count as a change by the user.
    if (isVisible() && !(Components::State(this) & Components::csLoading))
        FResized = true;
}

void TFormFastSearch::SaveSize()
{
    if (FResized && !SaveLastValName.isEmpty()) {
        TavrinCommon::SaveLastValInt(SaveLastValName + QStringLiteral("Width"), width(), true);
        TavrinCommon::SaveLastValInt(SaveLastValName + QStringLiteral("Height"), height(), true);
    }
}

void TFormFastSearch::DoHide()
{
    SaveSize();
    TForm::DoHide();
}

void TFormFastSearch::DoClose(TCloseAction& action)
{
    TForm::DoClose(action);
    // The focus goes back only if it was inside the popup; if the user has already moved
    // elsewhere, it is left alone.
    if (auto* owner = qobject_cast<QWidget*>(Owner()); owner && isAncestorOf(QApplication::focusWidget()))
        owner->setFocus(Qt::OtherFocusReason);
    // Set after the base call, so that whatever action that chose is overridden and the popup can
    // be shown again.
    action = caHide;
}

// Corners keep the half that may resize: bottom-left acts as bottom and top-right as right. Left,
// top and top-left become the plain border, for which EdgesOf returns no edges.
int TFormFastSearch::HitTest(int code)
{
    switch (code) {
    case HTLEFT:
    case HTTOP:
    case HTTOPLEFT: return HTBORDER;
    case HTBOTTOMLEFT: return HTBOTTOM;
    case HTTOPRIGHT: return HTRIGHT;
    default: return code;
    }
}

std::function<bool(QWindow*, Qt::Edges)> TFormFastSearch::StartSystemResize = [](QWindow* window, Qt::Edges edges) {
    return window && window->startSystemResize(edges);
};

// Top and bottom are tested before left and right. In a popup of 464 x 121, the point (462, 2)
// lies in the top zone and, as 462 >= 452, near the right: HTTOPRIGHT, which HitTest turns into
// HTRIGHT. The point (200, 119) gives HTBOTTOM, and (200, 60) is HTCLIENT.
int TFormFastSearch::HitTestAt(const QSize& size, const QPoint& pos)
{
    if (!QRect(QPoint(0, 0), size).contains(pos))
        return HTNOWHERE;
    const bool left = pos.x() < ResizeBorder;
    const bool right = pos.x() >= size.width() - ResizeBorder;
    const bool top = pos.y() < ResizeBorder;
    const bool bottom = pos.y() >= size.height() - ResizeBorder;
    const bool nearLeft = pos.x() < ResizeCorner;
    const bool nearRight = pos.x() >= size.width() - ResizeCorner;
    const bool nearTop = pos.y() < ResizeCorner;
    const bool nearBottom = pos.y() >= size.height() - ResizeCorner;
    if (top)
        return nearLeft ? HTTOPLEFT : nearRight ? HTTOPRIGHT : HTTOP;
    if (bottom)
        return nearLeft ? HTBOTTOMLEFT : nearRight ? HTBOTTOMRIGHT : HTBOTTOM;
    if (left)
        return nearTop ? HTTOPLEFT : nearBottom ? HTBOTTOMLEFT : HTLEFT;
    if (right)
        return nearTop ? HTTOPRIGHT : nearBottom ? HTBOTTOMRIGHT : HTRIGHT;
    return HTCLIENT;
}

Qt::Edges TFormFastSearch::EdgesOf(int code)
{
    switch (code) {
    case HTLEFT: return Qt::LeftEdge;
    case HTRIGHT: return Qt::RightEdge;
    case HTTOP: return Qt::TopEdge;
    case HTBOTTOM: return Qt::BottomEdge;
    case HTTOPLEFT: return Qt::TopEdge | Qt::LeftEdge;
    case HTTOPRIGHT: return Qt::TopEdge | Qt::RightEdge;
    case HTBOTTOMLEFT: return Qt::BottomEdge | Qt::LeftEdge;
    case HTBOTTOMRIGHT: return Qt::BottomEdge | Qt::RightEdge;
    default: return {};
    }
}

bool TFormFastSearch::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        // The result decides who gets the event: true swallows it, false lets the child handle it
        // as usual, so clicks away from the edges still reach the list.
        if (auto* source = qobject_cast<QWidget*>(watched); source && (source == this || isAncestorOf(source)))
            return EdgeMouseEvent(source, static_cast<QMouseEvent*>(event));
        break;
    default:
        break;
    }
    return TForm::eventFilter(watched, event);
}

bool TFormFastSearch::EdgeMouseEvent(QWidget* source, QMouseEvent* event)
{
    // Children report positions in their own coordinates, but the hit test needs those of the
    // popup.
    const QPoint at = source == this ? event->position().toPoint() : source->mapTo(this, event->position().toPoint());
    const Qt::Edges edges = EdgesOf(HitTest(HitTestAt(size(), at)));
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (event->button() != Qt::LeftButton || !edges)
            return false;
        // When the window manager takes over, m_dragEdges stays empty and the move branch below
        // does no sizing of its own.
        if (StartSystemResize && StartSystemResize(windowHandle(), edges))
            return true;
        // No window manager to hand it to: the popup follows the mouse until release.
        m_dragEdges = edges;
        m_dragStart = event->globalPosition().toPoint();
        m_dragSize = size();
        return true;
    case QEvent::MouseMove:
        if (m_dragEdges) {
            // Measured from the press in global coordinates, not from the last move, so rounding
            // or clamping cannot add up. From a width of 464, 30 pixels to the right give 494; 400
            // to the left would give 64 and are held at the minimum of 135.
            const QPoint delta = event->globalPosition().toPoint() - m_dragStart;
            const int w = m_dragSize.width() + ((m_dragEdges & Qt::RightEdge) ? delta.x() : 0);
            const int h = m_dragSize.height() + ((m_dragEdges & Qt::BottomEdge) ? delta.y() : 0);
            resize(qMax(w, minimumWidth()), qMax(h, minimumHeight()));
            return true;
        }
        // With the left button held, the user is working in the list, so the cursor stays as it
        // is.
        if (!(event->buttons() & Qt::LeftButton))
            ShowEdgeCursor(source, edges);
        return false;
    case QEvent::MouseButtonRelease:
        if (m_dragEdges) {
            m_dragEdges = {};
            return true;
        }
        return false;
    default:
        return false;
    }
}

void TFormFastSearch::ShowEdgeCursor(QWidget* source, Qt::Edges edges)
{
    // Only one widget at a time carries the edge cursor. It is taken back as soon as the mouse is
    // over another widget or away from the edges; otherwise the arrow shape would stick to the old
    // one.
    if (m_cursorWidget && (m_cursorWidget != source || !edges)) {
        m_cursorWidget->unsetCursor();
        m_cursorWidget = nullptr;
    }
    if (!edges)
        return;
    const Qt::CursorShape shape = edges == (Qt::RightEdge | Qt::BottomEdge) ? Qt::SizeFDiagCursor
                                  : (edges & Qt::RightEdge)                ? Qt::SizeHorCursor
                                                                            : Qt::SizeVerCursor;
    source->setCursor(shape);
    m_cursorWidget = source;
}

void TFormFastSearch::FastSearchGridClick()
{
    TDM1::ScreenCursorSwitchToHoureGlass(true);
    // The hour glass goes off shortly after the pick, also after an error.
    struct Off {
        ~Off() { QTimer::singleShot(100, [] { TDM1::ScreenCursorSwitchToHoureGlass(false); }); }
    } off;
    if (m_dataSet && m_dataSet->Active() && m_dataSet->FieldCount() > 0) {
        // Rows count from 0 and record numbers from 1, so row 4 is record 5. The dataset is moved
        // only if it stands elsewhere, and the text is then read from the first field of its
        // current record.
        const QModelIndex current = m_grid->currentIndex();
        if (current.isValid() && m_dataSet->RecNo() != current.row() + 1)
            m_dataSet->SetRecNo(current.row() + 1);
        const QString text = m_dataSet->Fields()[0]->AsString();
        // An owner that does not implement the interface gets no text, but the popup closes all
        // the same.
        if (auto* target = qobject_cast<IFastSearchTarget*>(Owner()))
            target->FastSearchPicked(text);
    }
    Close();
}

// Focus that returns to the owner keeps the list open, so the user can go on typing there. With an
// owner that is no widget, any loss of focus hides the popup.
void TFormFastSearch::FastSearchGridCXExit()
{
    auto* owner = qobject_cast<QWidget*>(Owner());
    if (!owner || QApplication::focusWidget() != owner)
        Hide();
}

namespace UFastSearch {

// The first hit wins, so the sender's own frame or form takes precedence over an equally named
// component elsewhere. Without such a frame or form the search begins at control, and the second
// step is skipped because it would repeat the first.
QObject* FindF2Component(QWidget* control, QObject* sender, const QString& path)
{
    QObject* base = TavrinUtils::TavrinGetFrameOrForm(sender, true);
    if (!base)
        base = control;
    QObject* found = base ? TWinControlHelper::FindComponentPath(base, path) : nullptr;
    if (!found && control && control != base)
        found = TWinControlHelper::FindComponentPath(control, path);
    if (!found && control) {
        for (QObject* frame : TavrinUtils::GetComponents(control, &TFrame::staticMetaObject)) {
            found = TWinControlHelper::FindComponentPath(frame, path);
            if (found)
                break;
        }
    }
    return found;
}

} // namespace UFastSearch
