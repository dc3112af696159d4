#pragma once
#include "Brevant280Export.h"
// A scroll box on which code lays out boxes on a grid of cells (resources over time, say),
// with a header row along the top and a header column along the left edge that stay
// visible while the content scrolls.
#include "platform/ui/Graphics.h"

#include <QFrame>
#include <QScrollArea>

// The box class; code sets its caption, colours and hints after creating it.
class BREVANT280_EXPORT TBoxPanel : public QFrame
{
    Q_OBJECT
public:
    explicit TBoxPanel(QObject* owner = nullptr);
};

class BREVANT280_EXPORT TQorPaintBox : public QScrollArea
{
    Q_OBJECT
    Q_PROPERTY(int BoxesX READ BoxesX WRITE SetBoxesX)
    Q_PROPERTY(int BoxesY READ BoxesY WRITE SetBoxesY)
    Q_PROPERTY(double BoxWidth READ BoxWidth WRITE SetBoxWidth)
    Q_PROPERTY(int BoxHeight READ BoxHeight WRITE SetBoxHeight)
    Q_PROPERTY(int BoxBorderTop READ BoxBorderTop WRITE SetBoxBorderTop)
    Q_PROPERTY(int BoxBorderLeft READ BoxBorderLeft WRITE SetBoxBorderLeft)
public:
    // Components with this tag survive ClearPB.
    static constexpr qint64 NotClear = 0x7FFFFFFD;

    // designing: created in a designer, without header forms.
    explicit TQorPaintBox(QObject* owner = nullptr, bool designing = false);

    int BoxesX() const { return FBoxesX; }
    int BoxesY() const { return FBoxesY; }
    // The scroll ranges follow: Boxes x BoxWidth (halves to even) and Boxes x BoxHeight.
    void SetBoxesX(int boxes);
    void SetBoxesY(int boxes);
    double BoxWidth() const { return FBoxWidth; }
    void SetBoxWidth(double width) { FBoxWidth = width; }
    int BoxHeight() const { return FBoxHeight; }
    void SetBoxHeight(int height) { FBoxHeight = qint16(height); }
    int BoxBorderTop() const { return FBorderTop; }
    void SetBoxBorderTop(int value) { FBorderTop = qint16(value); }
    int BoxBorderLeft() const { return FBorderLeft; }
    void SetBoxBorderLeft(int value) { FBorderLeft = qint16(value); }

    // A content box at grid column bx, row by, bw columns wide and bh rows high.
    TBoxPanel* CreateBox(int bx, int by, int bw, int bh);
    // A header box: into the left header for column 0, else the top header for row 0,
    // else onto the box like a content box.
    TBoxPanel* CreateBorderBox(int bx, int by, int bw, int bh);
    // Frees every owned component not tagged NotClear and scrolls to the origin.
    void ClearPB();
    // The headers stop following their contents' alignment.
    void Finish();
    // The top header's colour; the default colour when there are no headers.
    TColor GetTopColor() const;

    // The scroll range, in pixels.
    int RangeX() const { return FContent->width(); }
    int RangeY() const { return FContent->height(); }
    QWidget* Content() const { return FContent; }
    QWidget* TopHeader() const { return FBorderFormTop; }
    QWidget* LeftHeader() const { return FBorderFormLeft; }

protected:
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void PlaceBox(TBoxPanel* box, int bx, int by, int bw, int bh);
    void KeepHeadersAtEdges();
    QWidget* MakeHeader(TColor color);

    qint16 FBoxHeight = 0;
    qint16 FBorderTop = 0;
    qint16 FBorderLeft = 0;
    int FBoxesX = 0;
    int FBoxesY = 0;
    double FBoxWidth = 0;
    QWidget* FContent = nullptr;
    QWidget* FBorderFormLeft = nullptr;
    QWidget* FBorderFormTop = nullptr;
};
