#pragma once
#include "QorPlatformWidgetsExport.h"
// The balloon hint: a small frameless window with a bold title and a description, shown
// at a point of the screen either below or above it, kept inside the monitor nearest to
// it and hidden again after a duration. The hide timer is injectable (tests run it).
#include <QFrame>
#include <functional>

class QLabel;

class QORPLATFORMWIDGETS_EXPORT TBalloonHintWindow : public QFrame
{
    Q_OBJECT

public:
    explicit TBalloonHintWindow(QWidget* parent = nullptr);
    void SetTitle(const QString& title);
    void SetDescription(const QString& description);
    QString Title() const;
    QString Description() const;
    // Shows the window with its top left at the point (below) or its bottom left at it
    // (above), then keeps it inside the monitor.
    void ShowAt(const QPoint& screenPoint, bool below);
    bool ShownBelow() const { return m_below; }
    // Moves the window inside the monitor nearest to it: to the monitor's left edge,
    // to its top edge, left so the right edge is on it, up so the bottom edge is on it.
    void KeepOnMonitor();
    // Hides the window after ms milliseconds (0 or less: stays).
    void HideAfter(int ms);

    // Starts the hide timer; replaceable so that tests control time.
    static std::function<void(QWidget* window, int ms, std::function<void()> hide)> StartHideTimer;

private:
    QLabel* m_title;
    QLabel* m_description;
    bool m_below = true;
};
