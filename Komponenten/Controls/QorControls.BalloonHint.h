#pragma once
#include "Brevant280Export.h"
// The balloon hint: a title and a text shown at a corner or edge of a control, kept
// inside the monitor and hidden after a number of seconds.
#include "platform/ui/Component.h"
#include "platform/widgets/BalloonHint.h"

#include <QPoint>
#include <QPointer>

class BREVANT280_EXPORT TQorBalloonHint : public TComponent
{
    Q_OBJECT

public:
    explicit TQorBalloonHint(QObject* owner = nullptr);
    ~TQorBalloonHint() override;

    // Below the control's bottom-right corner.
    void ShowHintBottomRight(QWidget* control, const QString& caption, const QString& text, int duration);
    // Below the control's top-left corner, 16 pixels to the right.
    void ShowHintTopLeft(QWidget* control, const QString& caption, const QString& text, int duration);
    // Above the control's top-right corner.
    void ShowHintTopRight(QWidget* control, const QString& caption, const QString& text, int duration);
    // Above the middle of the control's top edge.
    void ShowHintTopCenter(QWidget* control, const QString& caption, const QString& text, int duration);

    // The window last shown (nullptr before the first hint).
    TBalloonHintWindow* Window() const { return m_window.data(); }
    // The anchor of the last hint in screen coordinates.
    QPoint LastAnchor() const { return m_anchor; }

private:
    void show(QWidget* control, const QPoint& clientPoint, bool below, const QString& caption, const QString& text,
              int duration);

    QPointer<TBalloonHintWindow> m_window;
    QPoint m_anchor;
};
