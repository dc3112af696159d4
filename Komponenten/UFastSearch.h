#pragma once
#include "Brevant280Export.h"
// The fast-search popup: the small look-up list that drops down under a text edit (or
// opens over a grid) while the user types. It remembers its size per parent and owner,
// builds its columns once, resizes only at the right and bottom edges and hands a picked
// row to its owner. Hidden on close, never freed before its owner.
#include "Brevant280Export.h"
#include "platform/ui/Form.h"

#include <QPointer>
#include <QString>
#include <functional>

class QFrame;
class QMouseEvent;
class QWindow;
class QTableView;
class TDataSet;
class TDataSetModel;
class TWinControl;

// What an owner of the popup does with a picked text (the edit controls and grids
// implement it).
class IFastSearchTarget
{
public:
    virtual ~IFastSearchTarget() = default;
    virtual void FastSearchPicked(const QString& text) = 0;
};
Q_DECLARE_INTERFACE(IFastSearchTarget, "{5B3F0C2E-3E7A-4C55-9E0D-6D2A1F4B7C81}")

class BREVANT280_EXPORT TFormFastSearch : public TForm
{
    Q_OBJECT

public:
    explicit TFormFastSearch(QObject* owner = nullptr, QWidget* parent = nullptr);
    ~TFormFastSearch() override;

    // The look-up dataset shown in the list.
    void SetDataSet(TDataSet* dataSet);
    TDataSet* DataSet() const { return m_dataSet; }
    QTableView* FastSearchGrid() const { return m_grid; }
    QFrame* FastSearchPanel() const { return m_panel; }

    QString SaveLastValName;
    bool FResized = false;

    // Handlers, public so that the owning controls and tests can drive them.
    void FormShow();
    void SaveSize();
    void FastSearchGridClick();
    void FastSearchGridCXExit();
    // The resize edge for a hit-test code: only right, bottom and bottom-right resize.
    static int HitTest(int code);

    // Hit-test codes as the window manager reports them.
    enum : int { HTNOWHERE = 0, HTCLIENT = 1, HTBORDER = 18, HTLEFT = 10, HTRIGHT = 11, HTTOP = 12, HTTOPLEFT = 13,
                 HTTOPRIGHT = 14, HTBOTTOM = 15, HTBOTTOMLEFT = 16, HTBOTTOMRIGHT = 17 };

    // The popup has no window frame of its own, so it finds its sizing edges itself: the
    // hit-test code of a point (form coordinates) of a popup of that size. The border
    // zone is ResizeBorder pixels wide; near a corner it counts as the corner for
    // ResizeCorner pixels along either edge.
    static constexpr int ResizeBorder = 4;
    static constexpr int ResizeCorner = 12;
    static int HitTestAt(const QSize& size, const QPoint& pos);
    // The window edges that a (mapped) hit-test code resizes; none for the plain border.
    static Qt::Edges EdgesOf(int code);
    // Hands a resize at edges to the window manager; false when it cannot (then the popup
    // follows the mouse itself). Replaceable, because the offscreen platform has no
    // window manager.
    static std::function<bool(QWindow* window, Qt::Edges edges)> StartSystemResize;

protected:
    void DoShow() override;
    void DoHide() override;
    void DoClose(TCloseAction& action) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildColumns();
    // Edge sizing for presses and moves anywhere in the popup (its children cover it).
    bool EdgeMouseEvent(QWidget* source, QMouseEvent* event);
    void ShowEdgeCursor(QWidget* source, Qt::Edges edges);

    Qt::Edges m_dragEdges;
    QPoint m_dragStart;
    QSize m_dragSize;
    QPointer<QWidget> m_cursorWidget;

    QFrame* m_panel;
    QTableView* m_grid;
    TDataSetModel* m_model = nullptr;
    TDataSet* m_dataSet = nullptr;
    bool m_columnsBuilt = false;
};

namespace UFastSearch {
// The component at the dotted name path, looked up from the frame or form of sender,
// then from control, then from each frame inside control; nullptr when not found.
BREVANT280_EXPORT QObject* FindF2Component(QWidget* control, QObject* sender, const QString& path);
} // namespace UFastSearch
