#pragma once
#include "QorPlatformWidgetsExport.h"
// The splitter beside a controlled sibling: dragging it sizes the control (its width for
// left and right alignment, its height for top and bottom), never below the minimum size.
// Its hot zone, a short band in its middle, closes the control (size 0) and opens it again
// to the size it had; descendants can take over the close step.
#include <QPointer>
#include <QWidget>

enum TSplitterAlign { salBottom, salLeft, salRight, salTop };

class QORPLATFORMWIDGETS_EXPORT TKitSplitter : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int AlignSplitter READ AlignSplitterInt WRITE SetAlignSplitterInt)
    Q_PROPERTY(int MinSize READ MinSize WRITE SetMinSize)
    Q_PROPERTY(QWidget* Control READ Control WRITE SetControl)

public:
    explicit TKitSplitter(QWidget* parent = nullptr);

    TSplitterAlign AlignSplitter() const { return m_align; }
    void SetAlignSplitter(TSplitterAlign align);
    int AlignSplitterInt() const { return int(m_align); }
    void SetAlignSplitterInt(int align) { SetAlignSplitter(TSplitterAlign(align)); }
    bool Horizontal() const { return m_align == salLeft || m_align == salRight; }
    int MinSize() const { return m_minSize; }
    void SetMinSize(int size) { m_minSize = qMax(0, size); }
    QWidget* Control() const { return m_control.data(); }
    void SetControl(QWidget* control);

    // The control's size in the splitter's direction.
    int ControlSize() const;
    void SetControlSize(int size);

    bool State() const { return !m_closed; }
    bool IsClosed() const { return m_closed; }
    // The size the control gets when the splitter opens.
    int PositionAfterOpen() const { return m_positionAfterOpen; }
    void SetPositionAfterOpen(int size) { m_positionAfterOpen = size; }
    // Closes (control size 0, the size remembered) or opens the splitter. CloseSplitter
    // runs BeforeClose first and stops when it says no.
    void CloseSplitter();
    void OpenSplitter();
    // Marks the splitter closed without touching the control.
    void MarkClosed(bool closed) { m_closed = closed; update(); }
    // The hot zone: a band of 60 pixels (less on a short splitter) in the middle.
    QRect HotZoneRect() const;
    // A click on the hot zone: closes an open splitter, opens a closed one.
    void HotZoneClick();
    // Places the splitter at the control's edge.
    void UpdatePosition();

protected:
    // Before the hot zone closes the splitter: false stops the close.
    virtual bool BeforeClose();
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    TSplitterAlign m_align = salLeft;
    int m_minSize = 30;
    QPointer<QWidget> m_control;
    bool m_closed = false;
    int m_positionAfterOpen = 0;
    bool m_dragging = false;
    QPoint m_dragStart;
    int m_sizeAtDragStart = 0;
};
