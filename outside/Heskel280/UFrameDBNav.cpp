/*
 * Puts record navigation, column fitting, a layout menu and timed reloading into one row of
 * buttons. The data source is kept by the navigator alone and asked from there, so buttons and
 * reloads work on the same one. Three flags decide which editing buttons appear, and ApplyButtons
 * turns them into the navigator's button set after each change. Auto refresh has its state in the
 * timer, with the toggle button kept in step by SetAutoRefreshActive.
 */
#include "outside/Heskel280/UFrameDBNav.h"

#include "Komponenten/Controls/QorDBControls.Navigator.h"
#include "Komponenten/Controls/QorDBGrid2.h"
#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/ui/EventBoundary.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QTimer>
#include <QToolButton>

TFrameDBNav::TFrameDBNav(QObject* owner, QWidget* parent)
    : TFrame(owner, parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    m_nav = new TQorDBNavigator(this);
    m_nav->setObjectName(QStringLiteral("DBNavigator"));
    m_nav->SetNavigationsMode(nmDatasource);
    row->addWidget(m_nav);

    m_optimalWidth = new QToolButton(this);
    m_optimalWidth->setObjectName(QStringLiteral("BtOptimalWidth"));
    m_optimalWidth->setText(QStringLiteral("↔"));
    m_optimalWidth->setToolTip(QStringLiteral("Optimale Spaltenbreite"));
    m_optimalWidth->setAutoRaise(true);
    // Stays hidden until a window asks for it through SetBtOptimalWidthVisible.
    m_optimalWidth->hide();
    row->addWidget(m_optimalWidth);

    m_layout = new QToolButton(this);
    m_layout->setObjectName(QStringLiteral("BtLayout"));
    m_layout->setText(QStringLiteral("Layout"));
    m_layout->setAutoRaise(true);
    m_layout->setPopupMode(QToolButton::InstantPopup);
    auto* layoutMenu = new QMenu(m_layout);
    layoutMenu->setObjectName(QStringLiteral("PopupLayout"));
    m_layoutSave = layoutMenu->addAction(QStringLiteral("Layout speichern"));
    m_layoutSave->setObjectName(QStringLiteral("miLayoutSave"));
    m_layoutDelete = layoutMenu->addAction(QStringLiteral("Layout löschen"));
    m_layoutDelete->setObjectName(QStringLiteral("miLayoutDelete"));
    m_layout->setMenu(layoutMenu);
    m_layout->hide();
    row->addWidget(m_layout);

    m_autoRefresh = new QToolButton(this);
    m_autoRefresh->setObjectName(QStringLiteral("BtAutoRefresh"));
    m_autoRefresh->setText(QStringLiteral("Auto"));
    m_autoRefresh->setToolTip(QStringLiteral("Daten regelmäßig neu laden"));
    m_autoRefresh->setCheckable(true);
    m_autoRefresh->setAutoRaise(true);
    row->addWidget(m_autoRefresh);
    row->addStretch(1);

    m_timer = new QTimer(this);
    // The default of 60 seconds gives 60000 ms. The timer is only prepared here; it starts in
    // SetAutoRefreshActive.
    m_timer->setInterval(m_autoRefreshSeconds * 1000);
    ConnectGuarded(m_timer, &QTimer::timeout, this, [this] { AutoRefreshTick(); });
    ConnectGuarded(m_optimalWidth, &QToolButton::clicked, this, [this](bool) { OptimalWidth(); });
    ConnectGuarded(m_layoutSave, &QAction::triggered, this, [this](bool) {
        // The grid is held by a guarded pointer that turns null when the grid is deleted. The cast
        // also gives null for another type, so the action then does nothing.
        if (auto* grid = qobject_cast<TQorDBGrid2*>(m_grid.data()))
            grid->GridLayoutSave(gltUser, true, nullptr, true, true);
    });
    ConnectGuarded(m_layoutDelete, &QAction::triggered, this, [this](bool) {
        if (auto* grid = qobject_cast<TQorDBGrid2*>(m_grid.data()))
            grid->GridLayoutDelete(gltUser, true, nullptr, true);
    });
    ConnectGuarded(m_autoRefresh, &QToolButton::toggled, this, [this](bool on) { SetAutoRefreshActive(on); });
    ApplyButtons();
}

TFrameDBNav::~TFrameDBNav() = default;

TDataSource* TFrameDBNav::DataSource() const
{
    return m_nav->DataSource();
}

void TFrameDBNav::SetDataSource(TDataSource* source)
{
    m_nav->SetDataSource(source);
    ApplyButtons();
}

// Builds the whole set anew. Moving and refresh are always in it, and post and cancel come only as
// a pair. With insert and post off, the set is first, prior, next, last, delete and refresh.
void TFrameDBNav::ApplyButtons()
{
    QList<TNavigateBtn> kinds{nbFirst, nbPrior, nbNext, nbLast};
    if (m_insert)
        kinds << nbInsert;
    if (m_delete)
        kinds << nbDelete;
    if (m_post)
        kinds << nbPost << nbCancel;
    kinds << nbRefresh;
    m_nav->SetVisibleButtons(kinds);
}

void TFrameDBNav::SetBtInsertVisible(bool on)
{
    m_insert = on;
    ApplyButtons();
}

void TFrameDBNav::SetBtDeleteVisible(bool on)
{
    m_delete = on;
    ApplyButtons();
}

void TFrameDBNav::SetBtPostVisible(bool on)
{
    m_post = on;
    ApplyButtons();
}

// Asks for isHidden because isVisible is also false while the parent window is not yet shown,
// which would make the property read wrong during set-up.
bool TFrameDBNav::BtOptimalWidthVisible() const
{
    return !m_optimalWidth->isHidden();
}

void TFrameDBNav::SetBtOptimalWidthVisible(bool on)
{
    m_optimalWidth->setVisible(on);
}

bool TFrameDBNav::LayoutMenuVisible() const
{
    return !m_layout->isHidden();
}

void TFrameDBNav::SetLayoutMenuVisible(bool on)
{
    m_layout->setVisible(on);
}

// The navigator gets the same grid, so both must be changed together here.
void TFrameDBNav::SetQorDBGrid(QObject* grid)
{
    m_grid = grid;
    m_nav->SetQorDBGrid(grid);
}

void TFrameDBNav::OptimalWidth()
{
    if (auto* grid = qobject_cast<TQorDBGrid2*>(m_grid.data()))
        grid->OptimalWidth();
}

// Refresh on request. Without a source, or with a closed dataset, it does nothing.
void TFrameDBNav::Refresh()
{
    TDataSource* source = DataSource();
    TDataSet* dataSet = source ? source->DataSet() : nullptr;
    if (!dataSet || !dataSet->Active())
        return;
    // A pending edit is stored before the reload. If posting throws, the reload is not reached and
    // the edit stays pending.
    if (dataSet->State() == dsEdit || dataSet->State() == dsInsert)
        dataSet->Post();
    dataSet->Refresh();
}

void TFrameDBNav::SetAutoRefreshSeconds(int seconds)
{
    // Zero and negative values become 1 second, since a timer with interval 0 fires whenever the
    // event loop is idle. On a running timer the new interval starts counting at once.
    m_autoRefreshSeconds = qMax(1, seconds);
    m_timer->setInterval(m_autoRefreshSeconds * 1000);
}

bool TFrameDBNav::AutoRefreshActive() const
{
    return m_timer->isActive();
}

// Serves both callers in code and the button's own toggled signal. Switching on while already
// running restarts the current interval.
void TFrameDBNav::SetAutoRefreshActive(bool on)
{
    if (on)
        m_timer->start();
    else
        m_timer->stop();
    // Without the blocker, setChecked would emit toggled and call this method a second time.
    QSignalBlocker quiet(m_autoRefresh);
    m_autoRefresh->setChecked(on);
}

// Unlike Refresh, a tick posts nothing: it skips the reload while a record is being edited or
// inserted. The timer keeps running, so the next tick tries again.
void TFrameDBNav::AutoRefreshTick()
{
    TDataSource* source = DataSource();
    TDataSet* dataSet = source ? source->DataSet() : nullptr;
    // A record being edited is never refreshed away under the user.
    if (dataSet && dataSet->Active() && dataSet->State() != dsEdit && dataSet->State() != dsInsert)
        dataSet->Refresh();
}

void TFrameDBNav::SetFrameVisible(bool on)
{
    setVisible(on);
    // The item is optional and guarded, so it may be unset or already deleted.
    if (m_layoutItem)
        m_layoutItem->setVisible(on);
}
