#pragma once
#include "Heskel280Export.h"
// The navigator frame of list windows: a record navigator on a data source, whose insert,
// delete and post buttons can be hidden, with refresh, an optimal-width button for the
// grid it serves and an automatic refresh. The frame can sit in a layout item of its
// window, which it hides and shows along with itself.
#include "platform/ui/Form.h"

#include <QPointer>

class QAction;
class QMenu;
class QTimer;
class QToolButton;
class QWidget;
class TDataSource;
class TQorDBNavigator;

class HESKEL280_EXPORT TFrameDBNav : public TFrame
{
    Q_OBJECT
    Q_PROPERTY(bool _BtInsert READ BtInsertVisible WRITE SetBtInsertVisible)
    Q_PROPERTY(bool _BtDelete READ BtDeleteVisible WRITE SetBtDeleteVisible)
    Q_PROPERTY(bool _BtPost READ BtPostVisible WRITE SetBtPostVisible)
    Q_PROPERTY(bool _BtOptimalWidth READ BtOptimalWidthVisible WRITE SetBtOptimalWidthVisible)
    Q_PROPERTY(QObject* _QorDBGrid READ QorDBGrid WRITE SetQorDBGrid)
    Q_PROPERTY(QWidget* _LayoutItem READ LayoutItem WRITE SetLayoutItem)

public:
    explicit TFrameDBNav(QObject* owner = nullptr, QWidget* parent = nullptr);
    ~TFrameDBNav() override;

    TQorDBNavigator* Navigator() const { return m_nav; }
    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* source);

    bool BtInsertVisible() const { return m_insert; }
    void SetBtInsertVisible(bool on);
    bool BtDeleteVisible() const { return m_delete; }
    void SetBtDeleteVisible(bool on);
    bool BtPostVisible() const { return m_post; }
    void SetBtPostVisible(bool on);
    bool BtOptimalWidthVisible() const;
    void SetBtOptimalWidthVisible(bool on);
    QToolButton* BtOptimalWidth() const { return m_optimalWidth; }
    QToolButton* BtAutoRefresh() const { return m_autoRefresh; }
    // The layout menu: the user's stored layout of the grid, saved or deleted by hand.
    // Hidden until a window asks for it (windows that store layouts themselves keep it off).
    QToolButton* BtLayout() const { return m_layout; }
    QAction* MiLayoutSave() const { return m_layoutSave; }
    QAction* MiLayoutDelete() const { return m_layoutDelete; }
    bool LayoutMenuVisible() const;
    void SetLayoutMenuVisible(bool on);

    // The grid whose columns the optimal-width button fits (a TQorDBGrid2).
    QObject* QorDBGrid() const { return m_grid; }
    void SetQorDBGrid(QObject* grid);
    // Fits the grid's column widths; nothing without a grid.
    void OptimalWidth();

    // Refreshes the data source's open dataset (a pending edit is posted first).
    void Refresh();
    int AutoRefreshSeconds() const { return m_autoRefreshSeconds; }
    void SetAutoRefreshSeconds(int seconds);
    bool AutoRefreshActive() const;
    void SetAutoRefreshActive(bool on);

    QWidget* LayoutItem() const { return m_layoutItem; }
    void SetLayoutItem(QWidget* item) { m_layoutItem = item; }
    // Shows or hides the frame together with its layout item.
    void SetFrameVisible(bool on);

private:
    void ApplyButtons();
    void AutoRefreshTick();

    TQorDBNavigator* m_nav = nullptr;
    QToolButton* m_optimalWidth = nullptr;
    QToolButton* m_autoRefresh = nullptr;
    QToolButton* m_layout = nullptr;
    QAction* m_layoutSave = nullptr;
    QAction* m_layoutDelete = nullptr;
    QTimer* m_timer = nullptr;
    QPointer<QObject> m_grid;
    QPointer<QWidget> m_layoutItem;
    bool m_insert = true;
    bool m_delete = true;
    bool m_post = true;
    int m_autoRefreshSeconds = 60;
};
