/*
 * Turns grid cells into pixel geometry and places each box as a child of a scrolled content widget
 * or of one of two header strips lying on it. The size of the content widget is the scroll range,
 * so placing a box may enlarge it. Boxes belong to the paint box as owner even when a header is
 * their Qt parent, and clearing goes by that ownership and by tag. Cell width and height must be
 * set before counts or boxes, since a later change moves nothing already placed. After scrolling,
 * resizing or adding a box, the headers are moved back and raised.
 */
#include "Komponenten/Controls/QorPaintBox.h"
#include "Komponenten/Controls/QorControls.Units.h"

#include "platform/core/Rounding.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Component.h"

#include <QPointer>
#include <QScrollBar>
#include <mutex>

namespace {

void SetColor(QWidget* w, TColor color)
{
    QPalette palette = w->palette();
    palette.setColor(QPalette::Window, Graphics::ToQColor(color));
    w->setPalette(palette);
    w->setAutoFillBackground(true);
    // Keeps the TColor as it was given; the palette holds just the converted QColor, and
    // GetTopColor reads this property.
    w->setProperty("qorColor", color);
}

// A header grows with its boxes, from its own origin.
void FitToChildren(QWidget* header)
{
    // Hidden children don't count here. The size runs from the header's origin, so a child at x 20
    // with width 30 gives a width of 50.
    const QRect r = header->childrenRect();
    header->resize(qMax(r.x() + r.width(), 0), qMax(r.y() + r.height(), 0));
}

} // namespace

TBoxPanel::TBoxPanel(QObject* owner)
{
    Components::SetOwner(this, owner);
    setFrameShape(QFrame::NoFrame);
}

TQorPaintBox::TQorPaintBox(QObject* owner, bool designing)
{
    Components::SetOwner(this, owner);
    // With a resizable widget the scroll area would size the content itself and overwrite the
    // range set here.
    setWidgetResizable(false);
    FContent = new QWidget;
    FContent->resize(0, 0);
    setWidget(FContent);
    SetColor(viewport(), clWhite);
    // Both header pointers stay null in this case, which is why later code tests them before use.
    if (designing)
        return;
    FBorderFormTop = MakeHeader(clInfoBk);
    FBorderFormTop->move(FBorderLeft, 0);
    // The sizer is tagged to survive ClearPB, so an emptied top header falls back to 100 by 5
    // pixels instead of vanishing; leftSizer does the same with 5 by 100.
    auto* topSizer = new TBoxPanel(this);
    Components::SetTag(topSizer, NotClear);
    topSizer->setParent(FBorderFormTop);
    topSizer->setGeometry(0, 0, 100, 5);
    FitToChildren(FBorderFormTop);

    FBorderFormLeft = MakeHeader(clDefault);
    FBorderFormLeft->move(0, FBorderTop);
    auto* leftSizer = new TBoxPanel(this);
    Components::SetTag(leftSizer, NotClear);
    leftSizer->setParent(FBorderFormLeft);
    leftSizer->setGeometry(0, 0, 5, 100);
    FitToChildren(FBorderFormLeft);
    KeepHeadersAtEdges();
}

QWidget* TQorPaintBox::MakeHeader(TColor color)
{
    auto* header = new QWidget(FContent);
    Components::SetOwner(header, this);
    Components::SetTag(header, NotClear);
    // clDefault leaves the palette inherited, but the property below is still recorded.
    if (color != clDefault)
        SetColor(header, color);
    header->setProperty("qorColor", color);
    header->show();
    return header;
}

void TQorPaintBox::SetBoxesX(int boxes)
{
    FBoxesX = boxes;
    FContent->resize(int(QorMath::Round(boxes * FBoxWidth)), FContent->height());
    KeepHeadersAtEdges();
}

void TQorPaintBox::SetBoxesY(int boxes)
{
    FBoxesY = boxes;
    FContent->resize(FContent->width(), boxes * FBoxHeight);
    KeepHeadersAtEdges();
}

void TQorPaintBox::PlaceBox(TBoxPanel* box, int bx, int by, int bw, int bh)
{
    const int top = by * FBoxHeight;
    // Left edge and width are rounded separately. With a cell width of 10.5, column 1 starts at 10
    // and two columns are 21 wide, ending at 31, while column 3 starts at 32.
    const int left = int(QorMath::Round(bx * FBoxWidth));
    const int width = int(QorMath::Round(bw * FBoxWidth));
    const int height = bh * FBoxHeight;
    box->setGeometry(left, top, width, height);
    int rangeX = FContent->width();
    int rangeY = FContent->height();
    // The range grows when a box passes its end, with 10 pixels to spare: a range of 100 and a box
    // ending at 120 give 130, while a box ending at 100 changes nothing.
    if (rangeX < left + width)
        rangeX = left + width + 10;
    if (rangeY < top + height)
        rangeY = top + height + 10;
    FContent->resize(rangeX, rangeY);
}

TBoxPanel* TQorPaintBox::CreateBox(int bx, int by, int bw, int bh)
{
    auto* box = new TBoxPanel(this);
    PlaceBox(box, bx, by, bw, bh);
    box->setAutoFillBackground(true);
    box->setParent(FContent);
    box->show();
    // The new box lies above its older siblings, so the headers must be raised over it again.
    KeepHeadersAtEdges();
    return box;
}

TBoxPanel* TQorPaintBox::CreateBorderBox(int bx, int by, int bw, int bh)
{
    auto* box = new TBoxPanel(this);
    PlaceBox(box, bx, by, bw, bh);
    QWidget* parent = FContent;
    if (bx == 0 && FBorderFormLeft)
        parent = FBorderFormLeft;
    else if (by == 0 && FBorderFormTop)
        parent = FBorderFormTop;
    box->setParent(parent);
    // Must come before FitToChildren, which would skip a box that is still hidden.
    box->show();
    if (parent != FContent)
        FitToChildren(parent);
    KeepHeadersAtEdges();
    return box;
}

void TQorPaintBox::ClearPB()
{
    // A box may hold further boxes: each goes through a guard, so none is freed twice.
    QList<QPointer<QObject>> owned;
    for (QObject* component : Components::OwnedComponents(this))
        owned << component;
    for (const QPointer<QObject>& component : owned) {
        // The guard is null when the component went down with a parent deleted earlier in this
        // loop.
        if (component && Components::Tag(component) != NotClear)
            delete component.data();
    }
    if (FBorderFormTop)
        FitToChildren(FBorderFormTop);
    if (FBorderFormLeft)
        FitToChildren(FBorderFormLeft);
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
    KeepHeadersAtEdges();
}

void TQorPaintBox::Finish()
{
    // The headers are placed by hand and never aligned to an edge; nothing to release.
}

TColor TQorPaintBox::GetTopColor() const
{
    return FBorderFormTop ? FBorderFormTop->property("qorColor").value<TColor>() : clDefault;
}

void TQorPaintBox::KeepHeadersAtEdges()
{
    // The headers live on the scrolled content and are moved back to the visible edge:
    // the top header follows horizontal scrolling only, the left one vertical scrolling only.
    if (FBorderFormLeft) {
        // Content scrolled by 80 sits at -80 in the viewport, so a header at 80 appears at its
        // edge. The top header is raised last and covers the left one in the corner.
        FBorderFormLeft->move(horizontalScrollBar()->value(), FBorderFormLeft->y());
        FBorderFormLeft->raise();
    }
    if (FBorderFormTop) {
        FBorderFormTop->move(FBorderFormTop->x(), verticalScrollBar()->value());
        FBorderFormTop->raise();
    }
}

void TQorPaintBox::scrollContentsBy(int dx, int dy)
{
    QScrollArea::scrollContentsBy(dx, dy);
    KeepHeadersAtEdges();
}

void TQorPaintBox::resizeEvent(QResizeEvent* event)
{
    // The base class goes first because it may change the scroll bar values that the headers
    // follow.
    QScrollArea::resizeEvent(event);
    KeepHeadersAtEdges();
}

// Called by the package start-up; later calls change nothing.
void QorPaintBox::RegisterClasses()
{
    static std::once_flag once;
    std::call_once(once, [] {
        ClassRegistry::Register<TQorPaintBox>();
        ClassRegistry::Register<TBoxPanel>();
    });
}
