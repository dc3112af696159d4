/*
 * Draws a panel with a column of clickable text labels, one of which can be selected, and keeps
 * that selection in step with the current page of a notebook or page control. The item list owns
 * the items and each item owns its label, while the label is also a Qt child of the panel. A mouse
 * event reaches a label, which calls its own handler and then the panel's; a click ends in the
 * item's ApplySelection, where handlers may cancel before flags and fonts move on. Changes to
 * captions, visibility, order or images end in LayoutLabels, which stacks the labels again. The
 * notebook variant matches item index to page index, hooks the page-change handlers and calls the
 * earlier ones after its own work.
 */
#include "Komponenten/Controls/PanelAssistent.h"
#include "Komponenten/Controls/QorControls.Units.h"

#include "outside/Gorvath280/DM1.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Messages.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTabBar>
#include <algorithm>
#include <utility>
#include <mutex>

namespace {

QColor Qc(TColor color)
{
    return Graphics::ToQColor(color);
}

// A 3D frame of the given width: light top-left, dark bottom-right (swapped when lowered).
void Frame3D(QPainter& p, QRect& r, const QColor& topLeft, const QColor& bottomRight, int width)
{
    // Each pass draws one ring and shrinks r by a pixel per side, so the caller gets back the area
    // inside the frame. A 100 x 40 rectangle with width 2 comes back as 96 x 36 at (2, 2). The
    // dark lines are drawn last and therefore own the top-right and bottom-left corner pixels.
    for (int i = 0; i < width; ++i) {
        p.setPen(topLeft);
        p.drawLine(r.left(), r.top(), r.right(), r.top());
        p.drawLine(r.left(), r.top(), r.left(), r.bottom());
        p.setPen(bottomRight);
        p.drawLine(r.right(), r.top(), r.right(), r.bottom());
        p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        r.adjust(1, 1, -1, -1);
    }
}

// Moves r inward by the bevel width for every cut but bvNone, which leaves r untouched. PaintRect
// reserves room by the same rule, so the two must change together.
void Bevel(QPainter& p, QRect& r, TBevelCut cut, int width, const QPalette& palette)
{
    if (cut == bvNone)
        return;
    QColor light = palette.color(QPalette::Light);
    QColor dark = palette.color(QPalette::Dark);
    if (cut == bvLowered)
        std::swap(light, dark);
    // bvSpace still takes up its width but blends in with the button colour, so it spaces without
    // a visible edge.
    if (cut == bvSpace)
        light = dark = palette.color(QPalette::Button);
    Frame3D(p, r, light, dark, width);
}

// The raised edge around a selected label.
void RaisedEdge(QPainter& p, const QRect& rect, const QPalette& palette)
{
    // Works on a copy, because Frame3D shrinks the rectangle it is given and paintEvent goes on
    // using its own for the text.
    QRect r = rect;
    Frame3D(p, r, palette.color(QPalette::Midlight), palette.color(QPalette::Shadow), 1);
    Frame3D(p, r, palette.color(QPalette::Light), palette.color(QPalette::Dark), 1);
}

// The label takes its panel's font again (inherited, so later changes of the panel font reach it).
void UsePanelFont(TAssistentLabel* label, const TPanelAssistent* panel)
{
    label->setFont(QFont());
    // The colour is a value of the label itself and not part of the inherited QFont, so it has to
    // be copied each time.
    label->SetFontColor(panel->FontColor());
}

template <class F>
void Quiet(F&& f)
{
    // Qt's event dispatch is not made to carry exceptions, so nothing may leave a paintEvent.
    try {
        f();
    } catch (...) {
        // Painting never reports: the next paint tries again.
    }
}

} // namespace

// --- TQZPanel -------------------------------------------------------------------------

TQZPanel::TQZPanel(QObject* owner, QWidget* parent)
    : QWidget(parent)
{
    Components::SetOwner(this, owner);
    resize(185, 41);
}

void TQZPanel::SetBevelOuter(TBevelCut value) { FBevelOuter = value; update(); }
void TQZPanel::SetBevelInner(TBevelCut value) { FBevelInner = value; update(); }
// The width never falls below 1; a panel without a bevel is made with bvNone, not with width 0.
void TQZPanel::SetBevelWidth(int value) { FBevelWidth = qMax(1, value); update(); }
void TQZPanel::SetBorderWidth(int value) { FBorderWidth = qMax(0, value); update(); }
void TQZPanel::SetAlignment(Qt::Alignment value) { FAlignment = value; update(); }
void TQZPanel::SetCaption(const QString& value) { FCaption = value; update(); }
void TQZPanel::SetColor(TColor value) { FColor = value; update(); }
void TQZPanel::SetFontColor(TColor value) { FFontColor = value; update(); }

int TQZPanel::FrameOffset() const
{
    return (FBevelOuter != bvNone ? 1 : 0) + (FBevelInner != bvNone ? 1 : 0) + FBorderWidth;
}

// The area inside both bevels and the border. A panel of 185 x 41 with two bevels of width 1 and a
// border of 2 loses 1 + 1 + 2 = 4 pixels per side, which leaves 177 x 33 at (4, 4).
QRect TQZPanel::PaintRect() const
{
    QRect r = rect();
    if (FBevelOuter != bvNone)
        r.adjust(FBevelWidth, FBevelWidth, -FBevelWidth, -FBevelWidth);
    if (FBevelInner != bvNone)
        r.adjust(FBevelWidth, FBevelWidth, -FBevelWidth, -FBevelWidth);
    r.adjust(FBorderWidth, FBorderWidth, -FBorderWidth, -FBorderWidth);
    return r;
}

void TQZPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    Quiet([&] { Paint(p); });
}

// The order is back to front: the fill covers the whole widget, so frame and caption must follow
// it, and the OnPaint handler comes last, with the inner rectangle as its argument.
void TQZPanel::Paint(QPainter& p)
{
    p.fillRect(rect(), Qc(FColor));
    PaintFrame(p);
    PaintCaption(p);
    DoOnPaint();
}

// Works from outside to inside with one shrinking rectangle: outer bevel, border rings in the
// panel colour, inner bevel. Each step starts where the one before left r.
void TQZPanel::PaintFrame(QPainter& p)
{
    QRect r = rect();
    Bevel(p, r, FBevelOuter, FBevelWidth, palette());
    for (int i = 0; i < FBorderWidth; ++i) {
        p.setPen(Qc(FColor));
        // With a one-pixel pen drawRect covers one pixel more than the rectangle's width and
        // height, hence the -1 that keeps the ring inside r.
        p.drawRect(r.adjusted(0, 0, -1, -1));
        r.adjust(1, 1, -1, -1);
    }
    Bevel(p, r, FBevelInner, FBevelWidth, palette());
}

// Draws the caption as a band of one font height in the middle of PaintRect. Only the horizontal
// part of FAlignment counts; the vertical place is always the centre.
void TQZPanel::PaintCaption(QPainter& p)
{
    if (FCaption.isEmpty())
        return;
    QRect r = PaintRect();
    const int h = QFontMetrics(font()).height(); // the height of "W"
    // bottom() is the last row inside the rectangle. For an inner area of rows 0 to 40 and a font
    // height of 15 the top is (0 + 40 - 15) / 2 = 12, so the text takes rows 12 to 26.
    r.setTop((r.top() + r.bottom() - h) / 2);
    r.setHeight(h);
    p.setFont(font());
    p.setPen(Qc(FFontColor));
    // An alignment with no horizontal flag gives 0 here and falls back to centred.
    const Qt::Alignment horizontal = FAlignment & Qt::AlignHorizontal_Mask;
    p.drawText(r, int(horizontal ? horizontal : Qt::AlignHCenter) | Qt::AlignVCenter | Qt::TextExpandTabs, FCaption);
}

void TQZPanel::DoOnPaint()
{
    if (OnPaint)
        OnPaint(this, PaintRect());
}

// --- TQZPanelPicture ------------------------------------------------------------------

TQZPanelPicture::TQZPanelPicture(QObject* owner, QWidget* parent)
    : TQZPanel(owner, parent)
{
}

// The shown image is rebuilt first; with auto size on, the panel is then resized around the new
// picture. A null picture leaves the size as it is, since SetPictureSize skips it.
void TQZPanelPicture::SetPicture(const QImage& picture)
{
    FPicture = picture;
    PictureChanged();
    if (FPictureAutoSize)
        SetPictureSize(true);
}

void TQZPanelPicture::SetPictureStretch(bool value)
{
    FStretch = value;
    PictureChanged();
}

void TQZPanelPicture::SetPictureTransparent(bool value)
{
    FTransparent = value;
    PictureChanged();
}

void TQZPanelPicture::SetPictureAutoSize(bool value)
{
    FPictureAutoSize = value;
    if (value)
        SetPictureSize(true);
}

// The outer size at which PaintRect is exactly as large as the picture. A 32 x 32 picture with two
// bevels of width 1 and a border of 2 needs 2 * 1 * 2 + 2 * 2 = 8 pixels more each way, so 40 x
// 40.
QSize TQZPanelPicture::SizeForPicture() const
{
    const int bevels = (BevelOuter() != bvNone ? 1 : 0) + (BevelInner() != bvNone ? 1 : 0);
    const int frame = 2 * BevelWidth() * bevels + 2 * BorderWidth();
    return QSize(FPicture.width() + frame, FPicture.height() + frame);
}

// Nothing is stored: the answer comes from comparing the present size, so it turns false as soon
// as the panel is resized by other means.
bool TQZPanelPicture::PictureSize() const
{
    return !FPicture.isNull() && size() == SizeForPicture();
}

// Acts as a command rather than a setting: true fits the panel once, false does nothing. Lasting
// behaviour comes from FPictureAutoSize.
void TQZPanelPicture::SetPictureSize(bool value)
{
    if (value && !FPicture.isNull())
        resize(SizeForPicture());
}

bool TQZPanelPicture::Opaque() const
{
    return testAttribute(Qt::WA_OpaquePaintEvent);
}

// Derives FShown, the image that Paint draws, from FPicture. The original stays unchanged, so
// switching transparency off brings the full picture back. Each setter that affects the result has
// to call this.
void TQZPanelPicture::PictureChanged()
{
    FShown = FPicture;
    if (!FPicture.isNull()) {
        if (FTransparent) {
            // The loop below writes whole QRgb values, which needs 32 bits per pixel with an alpha
            // channel. The writing scanLine call detaches the image data, so FPicture is not
            // altered even when both shared it.
            FShown = FPicture.convertToFormat(QImage::Format_ARGB32);
            // The bottom-left pixel names the colour that becomes transparent; for a picture 20
            // rows high that is pixel (0, 19).
            const QRgb key = FPicture.pixel(0, FPicture.height() - 1);
            for (int y = 0; y < FShown.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(FShown.scanLine(y));
                for (int x = 0; x < FShown.width(); ++x) {
                    // Alpha is masked out on both sides, so pixels match by colour alone. Setting
                    // the value to 0 clears colour and alpha together.
                    if ((line[x] & 0xFFFFFF) == (key & 0xFFFFFF))
                        line[x] = 0;
                }
            }
        }
        const QRect paint = PaintRect();
        // With this attribute Qt does not clear the background before paintEvent. It is set only
        // for a picture that is not transparent and is either stretched or sits in a panel whose
        // bevels and border take no room.
        setAttribute(Qt::WA_OpaquePaintEvent,
                     !FTransparent && (FStretch || (paint.width() >= width() && paint.height() >= height())));
    }
    update();
}

void TQZPanelPicture::Paint(QPainter& p)
{
    TQZPanel::Paint(p);
    if (!FShown.isNull()) {
        const QRect r = PaintRect();
        if (FStretch)
            p.drawImage(r, FShown);
        else
            p.drawImage(r.topLeft(), FShown);
    }
    // The picture may lie over what the base class drew, as an unstretched one can reach beyond
    // PaintRect, so frame and caption are drawn again on top.
    PaintFrame(p);
    PaintCaption(p);
    DoOnPaint();
}

// --- TAssistentLabel ------------------------------------------------------------------

TAssistentLabel::TAssistentLabel(QObject* owner, QWidget* parent)
    : QWidget(parent)
{
    Components::SetOwner(this, owner);
    Components::SetGraphicControl(this);
    setAcceptDrops(true);
    setMouseTracking(true);
    resize(65, 17);
}

// Null for a label without an item, and also while an item is still constructing its label,
// because FAssistentItem is set only afterwards. Callers must therefore check the result.
TPanelAssistent* TAssistentLabel::PanelAssistent() const
{
    return FAssistentItem ? FAssistentItem->Owner() : nullptr;
}

// A new caption can change the label's height, so the size is adjusted before the panel stacks its
// labels again. An equal caption returns early and saves that work.
void TAssistentLabel::SetCaption(const QString& value)
{
    if (FCaption == value)
        return;
    FCaption = value;
    AdjustBounds();
    update();
    if (TPanelAssistent* panel = PanelAssistent())
        panel->LayoutLabels();
}

void TAssistentLabel::SetAlignment(Qt::Alignment value) { FAlignment = value; update(); }
// The flag is stored before AdjustBounds, which reads it both for the measuring width and through
// TextFlags.
void TAssistentLabel::SetWordWrap(bool value) { FWordWrap = value; AdjustBounds(); update(); }
void TAssistentLabel::SetAutoSize(bool value) { FAutoSize = value; AdjustBounds(); }
void TAssistentLabel::SetTransparent(bool value) { FTransparent = value; update(); }
void TAssistentLabel::SetLayout(TTextLayout value) { FLayout = value; update(); }
void TAssistentLabel::SetColor(TColor value) { FColor = value; update(); }
void TAssistentLabel::SetFontColor(TColor value) { FFontColor = value; update(); }

// Catches every font change Qt reports, including one inherited from the panel, so code that calls
// setFont need not adjust the size itself.
void TAssistentLabel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        AdjustBounds();
}

void TAssistentLabel::SetParentFont(bool value)
{
    FParentFont = value;
    if (value)
        setFont(QFont());
}

// Shared by measuring and drawing. Both must use the same flags, or the text would not fit the
// size worked out in AdjustBounds. Without a horizontal flag the text goes left.
int TAssistentLabel::TextFlags() const
{
    const Qt::Alignment horizontal = FAlignment & Qt::AlignHorizontal_Mask;
    return int(horizontal ? horizontal : Qt::AlignLeft) | Qt::TextExpandTabs | (FWordWrap ? Qt::TextWordWrap : 0);
}

// Sizes the label to its text plus the image columns that paintEvent reserves. Text of 40 x 13
// with one image list of 16 x 16 gives a width of 40 + 5 + 16 + 2 = 63 and a height of 17, the
// minimum. Nothing changes with auto size off or while csReading is set.
void TAssistentLabel::AdjustBounds()
{
    if (!FAutoSize || (Components::State(this) & Components::csReading))
        return;
    const QFontMetrics fm(font());
    // Without word wrap the width of 100000 is as good as unlimited, so only line breaks in the
    // caption split it. With wrap the present width is the limit, and at least 1 keeps the
    // rectangle valid.
    const QRect text = fm.boundingRect(QRect(0, 0, FWordWrap ? qMax(1, width()) : 100000, 100000),
                                       TextFlags() | Qt::AlignTop, FCaption);
    int h = qMax(text.height(), 17);
    int w = text.width() + 5;
    if (TPanelAssistent* panel = PanelAssistent()) {
        // The list's size is reserved even when this item shows no image, so that the texts of all
        // labels start at the same x.
        if (TImageList* images = panel->ItemImages()) {
            h = qMax(h, images->Height());
            w += images->Width() + 2;
        }
        if (TImageList* states = panel->StateImages()) {
            h = qMax(h, states->Height());
            w += states->Width() + 2;
        }
    }
    resize(w, h);
}

// Builds the label from left to right by moving r.left() past each column. With state and item
// images both 16 wide, the state image is at x = 1, the item image at 19, the fill of a
// transparent label starts at 36 and the text at 38.
void TAssistentLabel::paintEvent(QPaintEvent*)
{
    if (!OnPaintItem || !FAssistentItem)
        return;
    QPainter p(this);
    Quiet([&] {
        // The handler decides: false ends the painting here, true goes on with the standard look.
        // The item's constructor installs one that returns true.
        if (!OnPaintItem(FAssistentItem))
            return;
        TPanelAssistentItem* item = FAssistentItem;
        TPanelAssistent* panel = item->Owner();
        QRect r = rect();
        const bool selected = item->Selected();
        // clNone as selected colour means neither fill nor raised edge, whether the label is
        // transparent or not.
        const bool selectionFill = selected && item->SelectedColor() != clNone;
        // 1. Background: a transparent label lets the panel show through.
        if (!FTransparent) {
            if (selected) {
                if (selectionFill) {
                    p.fillRect(r, Qc(item->SelectedColor()));
                    RaisedEdge(p, r, palette());
                }
            } else {
                p.fillRect(r, Qc(FColor));
            }
        }
        // 2. State image.
        if (TImageList* states = panel->StateImages()) {
            // An index outside the list, such as -1, draws nothing, but the column below is still
            // skipped.
            if (item->StateIndex() >= 0 && item->StateIndex() < states->Count())
                p.drawPixmap(r.left() + 1, (height() - states->Height()) / 2, states->Image(item->StateIndex()));
            r.setLeft(r.left() + states->Width() + 2);
        }
        // 3. Item image: hot when selected, disabled when disabled, else normal.
        if (TImageList* first = panel->ItemImages()) {
            // A selected item without a hot list falls through to the next cases, so a disabled
            // one takes the disabled image and others the normal one.
            TImageList* source = nullptr;
            if (selected && panel->ImagesHot())
                source = panel->ImagesHot();
            else if (!isEnabled() && panel->ImagesDisable())
                source = panel->ImagesDisable();
            else if (panel->ImagesNormal())
                source = panel->ImagesNormal();
            if (source && item->ImageIndex() >= 0 && item->ImageIndex() < source->Count())
                p.drawPixmap(r.left() + 1, (height() - source->Height()) / 2, source->Image(item->ImageIndex()));
            // The step uses the list that AdjustBounds measured with, not the one just drawn from,
            // so the text does not jump when the state changes.
            r.setLeft(r.left() + first->Width() + 2);
        }
        // 4. A transparent selected label gets its fill behind the text only.
        if (FTransparent && selectionFill) {
            p.fillRect(r, Qc(item->SelectedColor()));
            RaisedEdge(p, r, palette());
        }
        // 5. Text.
        r.setLeft(r.left() + 2);
        // Qt's vertical flags are not used; the top is worked out by hand and the text drawn with
        // AlignTop, which also holds for wrapped text of several lines. In a label 32 high, text
        // of 14 leaves 18 free: tlBottom moves it down 18, tlCenter 9.
        if (FLayout != tlTop) {
            const QRect text = QFontMetrics(font()).boundingRect(QRect(0, 0, qMax(1, r.width()), 100000),
                                                                 TextFlags() | Qt::AlignTop, FCaption);
            const int free = r.height() - text.height();
            r.setTop(r.top() + (FLayout == tlBottom ? free : free / 2));
        }
        p.setFont(font());
        p.setPen(isEnabled() ? Qc(FFontColor) : palette().color(QPalette::Disabled, QPalette::Text));
        p.drawText(r, TextFlags() | Qt::AlignTop, FCaption);
    });
}

// The hot look is applied only to an enabled label that is not set to automatic dragging, and not
// while a widget holds the mouse grab. The message to the parent and the handlers run regardless
// of that: parent first, then the label's own, then the panel's.
void TAssistentLabel::MouseEnter()
{
    TPanelAssistent* panel = PanelAssistent();
    if (!FMouseInControl && isEnabled() && FDragMode != dmAutomatic && !QWidget::mouseGrabber()) {
        FMouseInControl = true;
        if (panel && panel->LabelHot()) {
            // Starts from the label's present font so that only the underline is added; MouseLeave
            // does not remove it singly but sets the whole font anew.
            QFont f = font();
            f.setUnderline(true);
            setFont(f);
            FFontColor = clBlue;
        } else if (panel) {
            UsePanelFont(this, panel);
        }
        update();
    }
    if (parentWidget())
        Messages::Send(parentWidget(), CM_MOUSEENTER, 0, qintptr(this));
    if (OnMouseEnter)
        OnMouseEnter(this);
    if (panel && panel->OnLabelMouseEnter)
        panel->OnLabelMouseEnter(this);
}

// Undoes the look of MouseEnter, with the same order of message and handlers. FMouseInControl
// pairs the two, so a label that never became hot is not touched.
void TAssistentLabel::MouseLeave()
{
    TPanelAssistent* panel = PanelAssistent();
    // FDragging is set by a left press already, so leaving with the button held down keeps the hot
    // look.
    if (FMouseInControl && isEnabled() && !FDragging) {
        FMouseInControl = false;
        // A selected label goes back to the selected font and colour; the panel font would hide
        // the selection.
        if (panel && FAssistentItem && FAssistentItem->Selected()) {
            setFont(panel->LabelSelectedFont());
            FFontColor = panel->LabelSelectedFontColor();
        } else if (panel) {
            UsePanelFont(this, panel);
        }
        update();
    }
    if (parentWidget())
        Messages::Send(parentWidget(), CM_MOUSELEAVE, 0, qintptr(this));
    if (OnMouseLeave)
        OnMouseLeave(this);
    if (panel && panel->OnLabelMouseLeave)
        panel->OnLabelMouseLeave(this);
}

// This and the other event methods run their work through the panel's Guarded, so that an
// exception from a handler is logged and does not run on into Qt. A label without a panel has no
// such guard.
void TAssistentLabel::enterEvent(QEnterEvent*)
{
    if (TPanelAssistent* panel = PanelAssistent())
        panel->Guarded("TAssistentLabel.MouseEnter", [this] { MouseEnter(); });
    else
        MouseEnter();
}

void TAssistentLabel::leaveEvent(QEvent*)
{
    if (TPanelAssistent* panel = PanelAssistent())
        panel->Guarded("TAssistentLabel.MouseLeave", [this] { MouseLeave(); });
    else
        MouseLeave();
}

void TAssistentLabel::Click()
{
    // A click handler that clicks again (a modal dialog that lets the click through)
    // must not select in the middle of its own selection.
    if (FInClick) {
        TDM1::LogEvent(QStringLiteral("TQorLabel.Click: Doppelaufruf abgefangen > ") + Components::FullName(this));
        return;
    }
    FInClick = true;
    // Clears the flag on every way out. If a handler threw and FInClick stayed true, the label
    // would ignore all later clicks.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{FInClick};
    // The label's own handler runs before the selection changes, the panel's after it, so
    // OnLabelClick already finds the new selection unless it was cancelled.
    if (OnClick)
        OnClick(this);
    if (FAssistentItem)
        FAssistentItem->SetSelected(true);
    if (TPanelAssistent* panel = PanelAssistent(); panel && panel->OnLabelClick)
        panel->OnLabelClick(this);
}

void TAssistentLabel::mousePressEvent(QMouseEvent* event)
{
    const auto run = [&] {
        // Set on the press, not when a drag begins; MouseLeave reads it, and mouseReleaseEvent or
        // BeginDrag clears it.
        if (event->button() == Qt::LeftButton && isEnabled())
            FDragging = true;
        // Kept for mouseMoveEvent, which measures from here how far the mouse has gone.
        FPressAt = event->position().toPoint();
        const int x = int(event->position().x());
        const int y = int(event->position().y());
        if (OnMouseDown)
            OnMouseDown(this, event->button(), event->modifiers(), x, y);
        if (TPanelAssistent* panel = PanelAssistent(); panel && panel->OnLabelMouseDown)
            panel->OnLabelMouseDown(this, event->button(), event->modifiers(), x, y);
    };
    if (TPanelAssistent* panel = PanelAssistent())
        panel->Guarded("TAssistentLabel.MouseDown", run);
    else
        run();
}

void TAssistentLabel::mouseMoveEvent(QMouseEvent* event)
{
    const auto run = [&] {
        const int x = int(event->position().x());
        const int y = int(event->position().y());
        if (OnMouseMove)
            OnMouseMove(this, event->modifiers(), x, y);
        if (TPanelAssistent* panel = PanelAssistent(); panel && panel->OnLabelMouseMove)
            panel->OnLabelMouseMove(this, event->modifiers(), x, y);
        // A drag starts once the way from the press point, counted as |dx| + |dy|, reaches Qt's
        // start distance. With a distance of 10, a move from (5, 5) to (11, 9) gives 6 + 4 and is
        // enough. This has to stay the last step, since the label may be gone when BeginDrag
        // returns.
        if (FDragMode == dmAutomatic && (event->buttons() & Qt::LeftButton)
            && (event->position().toPoint() - FPressAt).manhattanLength() >= QApplication::startDragDistance())
            BeginDrag();
    };
    if (TPanelAssistent* panel = PanelAssistent())
        panel->Guarded("TAssistentLabel.MouseMove", run);
    else
        run();
}

void TAssistentLabel::mouseReleaseEvent(QMouseEvent* event)
{
    const auto run = [&] {
        FDragging = false;
        const int x = int(event->position().x());
        const int y = int(event->position().y());
        // A click is a left release inside the label; letting go outside gives up the click. It is
        // decided before the handlers run, so they cannot move the label out from under it.
        const bool click = event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
        if (OnMouseUp)
            OnMouseUp(this, event->button(), event->modifiers(), x, y);
        if (TPanelAssistent* panel = PanelAssistent(); panel && panel->OnLabelMouseUp)
            panel->OnLabelMouseUp(this, event->button(), event->modifiers(), x, y);
        // Enabled is asked only now, so a mouse-up handler that disables the label also stops the
        // click.
        if (click && isEnabled())
            Click();
    };
    if (TPanelAssistent* panel = PanelAssistent())
        panel->Guarded("TAssistentLabel.Click", run);
    else
        run();
}

void TAssistentLabel::mouseDoubleClickEvent(QMouseEvent*)
{
    const auto run = [&] {
        if (OnDblClick)
            OnDblClick(this);
        if (TPanelAssistent* panel = PanelAssistent(); panel && panel->OnLabelDblClick)
            panel->OnLabelDblClick(this);
    };
    if (TPanelAssistent* panel = PanelAssistent())
        panel->Guarded("TAssistentLabel.DblClick", run);
    else
        run();
}

// Both handlers share one handled flag, so the panel's sees and can overrule what the label's set.
// With no handler it stays false, and Qt passes the event on to the parent widget.
void TAssistentLabel::contextMenuEvent(QContextMenuEvent* event)
{
    bool handled = false;
    const auto run = [&] {
        if (OnContextPopup)
            OnContextPopup(this, event->pos(), handled);
        if (TPanelAssistent* panel = PanelAssistent(); panel && panel->OnLabelContextPopup)
            panel->OnLabelContextPopup(this, event->pos(), handled);
    };
    if (TPanelAssistent* panel = PanelAssistent())
        panel->Guarded("TAssistentLabel.ContextPopup", run);
    else
        run();
    event->setAccepted(handled);
}

// Serves both enter and move. The answer starts as false on every call, so a label without a
// handler takes no drop and a handler has to agree anew for each position.
void TAssistentLabel::DragOver(QDropEvent* event, TDragState state)
{
    bool accept = false;
    const auto run = [&] {
        const QPoint at = event->position().toPoint();
        if (OnDragOver)
            OnDragOver(this, event->source(), at.x(), at.y(), state, accept);
        if (TPanelAssistent* panel = PanelAssistent(); panel && panel->OnLabelDragOver)
            panel->OnLabelDragOver(this, event->source(), at.x(), at.y(), state, accept);
    };
    if (TPanelAssistent* panel = PanelAssistent())
        panel->Guarded("TAssistentLabel.DragOver", run);
    else
        run();
    // Ignoring the enter event makes Qt send this widget no move events for the drag.
    if (accept)
        event->acceptProposedAction();
    else
        event->ignore();
}

void TAssistentLabel::dragEnterEvent(QDragEnterEvent* event)
{
    DragOver(event, dsDragEnter);
}

void TAssistentLabel::dragMoveEvent(QDragMoveEvent* event)
{
    DragOver(event, dsDragMove);
}

void TAssistentLabel::dragLeaveEvent(QDragLeaveEvent*)
{
    // Qt tells no position or source on leaving: the last known point is the label's origin.
    bool accept = false;
    // Handlers still expect an accept argument, but on leaving there is nothing to accept and the
    // value is not read.
    const auto run = [&] {
        if (OnDragOver)
            OnDragOver(this, nullptr, 0, 0, dsDragLeave, accept);
        if (TPanelAssistent* panel = PanelAssistent(); panel && panel->OnLabelDragOver)
            panel->OnLabelDragOver(this, nullptr, 0, 0, dsDragLeave, accept);
    };
    if (TPanelAssistent* panel = PanelAssistent())
        panel->Guarded("TAssistentLabel.DragOver", run);
    else
        run();
}

void TAssistentLabel::dropEvent(QDropEvent* event)
{
    const auto run = [&] {
        const QPoint at = event->position().toPoint();
        if (OnDragDrop)
            OnDragDrop(this, event->source(), at.x(), at.y());
        if (TPanelAssistent* panel = PanelAssistent(); panel && panel->OnLabelDragDrop)
            panel->OnLabelDragDrop(this, event->source(), at.x(), at.y());
    };
    if (TPanelAssistent* panel = PanelAssistent())
        panel->Guarded("TAssistentLabel.DragDrop", run);
    else
        run();
    // Acceptance was settled in DragOver, before Qt delivered the drop, so it is not asked for
    // again.
    event->acceptProposedAction();
}

// Runs a whole drag: start handlers, the blocking exec, then end handlers with the target. The
// caption travels as plain text.
void TAssistentLabel::BeginDrag()
{
    // The drag takes over the mouse, so the release that would clear the flag in mouseReleaseEvent
    // may not arrive.
    FDragging = false;
    if (OnStartDrag)
        OnStartDrag(this);
    if (TPanelAssistent* panel = PanelAssistent(); panel && panel->OnLabelStartDrag)
        panel->OnLabelStartDrag(this);
    // exec runs its own event loop, in which a drop handler can delete this label. The QDrag is
    // the label's child and goes with it, so after exec nothing may be touched before self is
    // checked.
    QPointer<TAssistentLabel> self(this);
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    data->setText(FCaption);
    drag->setMimeData(data);
    drag->exec(Qt::MoveAction | Qt::CopyAction);
    if (!self)
        return;
    QObject* target = drag->target();
    // Gives the cursor position in the target's own coordinates. Without a target, as when the
    // drop landed outside the application, the handlers get null and (0, 0).
    const QPoint at = target && target->isWidgetType() ? static_cast<QWidget*>(target)->mapFromGlobal(QCursor::pos())
                                                       : QPoint();
    if (OnEndDrag)
        OnEndDrag(this, target, at.x(), at.y());
    if (TPanelAssistent* panel = PanelAssistent(); panel && panel->OnLabelEndDrag)
        panel->OnLabelEndDrag(this, target, at.x(), at.y());
}

// --- TPanelAssistentItem --------------------------------------------------------------

TPanelAssistentItem::TPanelAssistentItem(TPanelAssistent* owner)
    : FOwner(owner)
{
    FLabel = new TAssistentLabel(owner, owner);
    // From here on PanelAssistent() finds the panel. The item is not yet in the list at this
    // point, so Index() would give -1 in this constructor.
    FLabel->FAssistentItem = this;
    FLabel->OnPaintItem = [](TPanelAssistentItem*) { return true; };
    FLabel->SetTransparent(true);
    FLabel->resize(80, FLabel->height());
    FLabel->SetLayout(owner->LabelLayout());
    UsePanelFont(FLabel, owner);
    FLabel->setCursor(owner->LabelCursor());
    SetIndent(owner->LabelIndent());
    FSelectedColor = owner->LabelSelectedColor();
    // Goes through the panel's virtual method, which lets TNotebookAssistent switch pages. The
    // captured pointer stays valid because the panel frees its items in its own destructor.
    FOnChangeSelection = [owner](TPanelAssistentItem* sender, bool oldSel, bool newSel, bool& cancel) {
        owner->OnPanelAssistentItemChangeSelection(sender, oldSel, newSel, cancel);
    };
    // A new child widget counts as hidden until show(). Without this call Visible() would be false
    // and LayoutLabels would give the label no place, even on a panel not yet on screen.
    FLabel->show();
}

TPanelAssistentItem::~TPanelAssistentItem()
{
    delete FLabel;
}

// Searched for on each call and not stored, so it stays right when items are moved or deleted.
int TPanelAssistentItem::Index() const
{
    return FOwner->AssistentItems().IndexOf(this);
}

void TPanelAssistentItem::SetIndex(int value)
{
    FOwner->Guarded("TPanelAssistentItem.SetIndex", [&] {
        FOwner->AssistentItems().Move(Index(), value);
        FOwner->LayoutLabels();
    });
}

// Falls back to the name for an item without a caption, whereas DisplayName() returns the empty
// caption as it is.
QString TPanelAssistentItem::GetDisplayName() const
{
    return FLabel->Caption().isEmpty() ? FName : FLabel->Caption();
}

// The caption follows the name as long as it equals the old one. With name and caption both "A",
// renaming to "B" changes both; a caption of "Start" stays. While loading, the caption is left
// alone.
void TPanelAssistentItem::SetName(const QString& value)
{
    FOwner->Guarded("TPanelAssistentItem.SetName", [&] {
        const QString old = FName;
        FName = value;
        if (FLabel->Caption() == old && !FOwner->Loading())
            FLabel->SetCaption(value);
    });
}

void TPanelAssistentItem::SetAbsTop(int value)
{
    FAbsTop = value;
    FOwner->Guarded("TPanelAssistentItem.SetAbsTop", [&] { FOwner->LayoutLabels(); });
}

void TPanelAssistentItem::SetAbsTopUse(bool value)
{
    FAbsTopUse = value;
    FOwner->Guarded("TPanelAssistentItem.SetAbsTopUse", [&] { FOwner->LayoutLabels(); });
}

// A cancel is not reported to the caller, who has to ask Selected() to learn whether the change
// took place.
void TPanelAssistentItem::SetSelected(bool value)
{
    if (!FOwner)
        return;
    FOwner->Guarded("TPanelAssistentItem.SetSelected", [&] {
        bool cancel = false;
        ApplySelection(value, cancel, false);
    });
}

// With A selected, selecting B first asks A's handler (true to false), clears A, marks B and then
// tells B's handler (false to true). If that one cancels, A is applied again, which takes the mark
// off B unless B's handler cancels this step too. The restoring flag ends the exchange there.
void TPanelAssistentItem::ApplySelection(bool value, bool& cancel, bool restoring)
{
    TPanelAssistent* panel = FOwner;
    // While loading or designing no handler runs, so such a change cannot be cancelled and
    // switches no page either.
    const bool events = !panel->Loading() && !panel->Designing();
    // Has to be read before the loop, which clears the flag that Selected() looks for.
    TPanelAssistentItem* remembered = panel->Selected();
    for (int i = 0; i < panel->Count(); ++i) {
        TPanelAssistentItem* other = panel->Item(i);
        if (other == this || !other->FSelected)
            continue;
        if (events && other->FOnChangeSelection)
            other->FOnChangeSelection(other, true, false, cancel);
        if (!cancel) {
            other->FSelected = false;
            UsePanelFont(other->FLabel, panel);
        }
    }
    if (!cancel && FSelected != value) {
        const bool old = FSelected;
        // The flag is set before the handler runs. The handler may switch the page, whose own
        // change handler selects this same item again; that inner call finds FSelected equal to
        // value and ends, so there is no endless round.
        FSelected = value;
        if (value) {
            FLabel->setFont(panel->LabelSelectedFont());
            FLabel->SetFontColor(panel->LabelSelectedFontColor());
        } else {
            UsePanelFont(FLabel, panel);
        }
        if (events && FOnChangeSelection)
            FOnChangeSelection(this, old, value, cancel);
        // Panel and labels are all repainted, since transparent labels show the panel behind them
        // and the old one must lose its fill.
        panel->update();
        for (int i = 0; i < panel->Count(); ++i)
            panel->Item(i)->FLabel->update();
    }
    // A cancelled change gives the selection back to the item that had it. That item's
    // own change may be cancelled too; it is not given back a second time.
    if (cancel && remembered && !restoring) {
        bool again = false;
        remembered->ApplySelection(true, again, true);
    }
}

void TPanelAssistentItem::SetSelectedColor(TColor value)
{
    FSelectedColor = value;
    FLabel->update();
}

void TPanelAssistentItem::SetImageIndex(int value)
{
    FImageIndex = value;
    FLabel->update();
}

void TPanelAssistentItem::SetStateIndex(int value)
{
    FStateIndex = value;
    FLabel->update();
}

// isHidden() tells whether the label itself was hidden, not whether it is on screen. An item on a
// panel not yet shown therefore counts as visible.
bool TPanelAssistentItem::Visible() const { return !FLabel->isHidden(); }

void TPanelAssistentItem::SetVisible(bool value)
{
    FLabel->setVisible(value);
    // Hidden items take no room in the column, so the labels after this one close up or move down.
    FOwner->Guarded("TPanelAssistentItem.SetVisible", [&] { FOwner->LayoutLabels(); });
}

bool TPanelAssistentItem::Enabled() const { return FLabel->isEnabled(); }
void TPanelAssistentItem::SetEnabled(bool value) { FLabel->setEnabled(value); }
// The indent is not stored but read back from the label's x, so moving the label through SetBounds
// changes it too.
int TPanelAssistentItem::Indent() const { return FLabel->x() - FOwner->FrameOffset(); }
void TPanelAssistentItem::SetIndent(int value) { FLabel->move(FOwner->FrameOffset() + value, FLabel->y()); }
Qt::CursorShape TPanelAssistentItem::Cursor() const { return FLabel->cursor().shape(); }
void TPanelAssistentItem::SetCursor(Qt::CursorShape value) { FLabel->setCursor(value); }
TTextLayout TPanelAssistentItem::Layout() const { return FLabel->Layout(); }
void TPanelAssistentItem::SetLayout(TTextLayout value) { FLabel->SetLayout(value); }
QFont TPanelAssistentItem::Font() const { return FLabel->font(); }

void TPanelAssistentItem::SetFont(const QFont& value)
{
    FLabel->setFont(value);
    FLabel->AdjustBounds();
}

QRect TPanelAssistentItem::Bounds() const { return FLabel->geometry(); }
// For a visible item the y given here lasts until the next LayoutLabels, which sets y again but
// keeps x.
void TPanelAssistentItem::SetBounds(const QRect& value) { FLabel->setGeometry(value); }
QString TPanelAssistentItem::DisplayName() const { return FLabel->Caption(); }

void TPanelAssistentItem::SetDisplayName(const QString& value)
{
    FOwner->Guarded("TPanelAssistentItem.SetDisplayName", [&] { FLabel->SetCaption(value); });
}

bool TPanelAssistentItem::ParentFont() const { return FLabel->ParentFont(); }
void TPanelAssistentItem::SetParentFont(bool value) { FLabel->SetParentFont(value); }
QString TPanelAssistentItem::Hint() const { return FLabel->toolTip(); }
void TPanelAssistentItem::SetHint(const QString& value) { FLabel->setToolTip(value); }
bool TPanelAssistentItem::Transparent() const { return FLabel->Transparent(); }
void TPanelAssistentItem::SetTransparent(bool value) { FLabel->SetTransparent(value); }
int TPanelAssistentItem::TextNr() const { return FLabel->TextNr(); }
void TPanelAssistentItem::SetTextNr(int value) { FLabel->SetTextNr(value); }

// --- TPanelAssistentItems -------------------------------------------------------------

TPanelAssistentItem* TPanelAssistentItems::Add()
{
    FItems.push_back(std::make_unique<TPanelAssistentItem>(FOwner));
    TPanelAssistentItem* item = FItems.back().get();
    FOwner->LayoutLabels();
    item->SetLayout(tlCenter);
    // The smallest number from 1 that no other item has as its name.
    const QString prefix = QStringLiteral("PanelAssistentItem");
    // With 1 and 3 in use the new item gets 2. The loop ends because the other items can block
    // only as many numbers as there are items. As name and caption are both empty at first,
    // SetName usually makes the name the caption as well.
    for (int n = 1;; ++n) {
        const QString name = prefix + QString::number(n);
        const bool taken = std::any_of(FItems.begin(), FItems.end(), [&](const auto& other) {
            return other.get() != item && other->Name() == name;
        });
        if (!taken) {
            item->SetName(name);
            break;
        }
    }
    return item;
}

int TPanelAssistentItems::IndexOf(const TPanelAssistentItem* item) const
{
    for (size_t i = 0; i < FItems.size(); ++i) {
        if (FItems[i].get() == item)
            return int(i);
    }
    return -1;
}

void TPanelAssistentItems::Delete(int index)
{
    if (index < 0 || index >= Count())
        return;
    // Destroys the item and, through its destructor, its label. Pointers to the item held
    // elsewhere are invalid afterwards. If it was the selected one, nothing is selected and no
    // selection handler is called.
    FItems.erase(FItems.begin() + index);
    FOwner->LayoutLabels();
}

void TPanelAssistentItems::Clear()
{
    FItems.clear();
    FOwner->LayoutLabels();
}

// The target is the position after the move: with A B C D, moving 0 to 2 gives B C A D. A target
// out of range goes to the nearest end, while a bad source, such as -1 from IndexOf, does nothing.
void TPanelAssistentItems::Move(int from, int to)
{
    if (from < 0 || from >= Count())
        return;
    to = qBound(0, to, Count() - 1);
    // Only the owning pointer moves. The item keeps its address, on which the label's
    // FAssistentItem relies.
    std::unique_ptr<TPanelAssistentItem> item = std::move(FItems[size_t(from)]);
    FItems.erase(FItems.begin() + from);
    FItems.insert(FItems.begin() + to, std::move(item));
}

// --- TPanelAssistent ------------------------------------------------------------------

TPanelAssistent::TPanelAssistent(QObject* owner, QWidget* parent)
    : TQZPanelPicture(owner, parent), FItems(std::make_unique<TPanelAssistentItems>(this))
{
    FLabelSelectedFont = font();
}

TPanelAssistent::~TPanelAssistent()
{
    // The items' labels are children of the panel: free them while the panel is whole.
    FItems.reset();
    for (TImageList* list : {FImagesNormal, FImagesHot, FImagesDisable, FStateImages}) {
        if (list)
            Components::RemoveFreeNotification(list, this);
    }
}

bool TPanelAssistent::Loading() const
{
    return Components::State(this) & Components::csLoading;
}

bool TPanelAssistent::Designing() const
{
    return Components::State(this) & Components::csDesigning;
}

// Runs op and logs an Exception or std::exception under the given operation name. The caller gets
// no sign of it, and what op had changed up to then stays changed. Other thrown types pass
// through.
void TPanelAssistent::Guarded(const char* operation, const std::function<void()>& op) const
{
    try {
        op();
    } catch (const Exception& e) {
        TDM1::LogEvent(QString::fromLatin1(operation) + QStringLiteral(": ") + e.Message());
    } catch (const std::exception& e) {
        TDM1::LogEvent(QString::fromLatin1(operation) + QStringLiteral(": ") + QString::fromLocal8Bit(e.what()));
    }
}

void TPanelAssistent::Clear()
{
    Guarded("TPanelAssistent.Clear", [&] { FItems->Clear(); });
}

// Found through the items' flags and not kept in a pointer, so it cannot point to a deleted item.
// Null means that nothing is selected.
TPanelAssistentItem* TPanelAssistent::Selected() const
{
    for (int i = 0; i < Count(); ++i) {
        if (Item(i)->Selected())
            return Item(i);
    }
    return nullptr;
}

// Null takes the selection off the current item, if there is one. Both ways go through the item,
// so handlers can cancel here too.
void TPanelAssistent::SetSelected(TPanelAssistentItem* item)
{
    if (item)
        item->SetSelected(true);
    else if (TPanelAssistentItem* current = Selected())
        current->SetSelected(false);
}

QString TPanelAssistent::LabelSelected() const
{
    const TPanelAssistentItem* item = Selected();
    return item ? item->DisplayName() : QString();
}

// Compares captions without regard to case and takes the first match when several are equal.
// Without a match the selection stays as it was.
void TPanelAssistent::SetLabelSelected(const QString& text)
{
    for (int i = 0; i < Count(); ++i) {
        if (Item(i)->DisplayName().compare(text, Qt::CaseInsensitive) == 0) {
            Item(i)->SetSelected(true);
            return;
        }
    }
}

// Like the setters for cursor, layout, transparency and selected colour below, this writes the
// value into every existing item and so replaces what was set on a single one.
void TPanelAssistent::SetLabelIndent(int value)
{
    Guarded("TPanelAssistent.SetLabelIndent", [&] {
        FLabelIndent = value;
        for (int i = 0; i < Count(); ++i)
            Item(i)->SetIndent(value);
        update();
    });
}

void TPanelAssistent::SetLabelStep(int value)
{
    Guarded("TPanelAssistent.SetLabelStep", [&] {
        FLabelStep = value;
        LayoutLabels();
    });
}

void TPanelAssistent::SetLabelCursor(Qt::CursorShape value)
{
    Guarded("TPanelAssistent.SetLabelCursor", [&] {
        FLabelCursor = value;
        for (int i = 0; i < Count(); ++i)
            Item(i)->SetCursor(value);
        update();
    });
}

void TPanelAssistent::SetLabelLayout(TTextLayout value)
{
    Guarded("TPanelAssistent.SetLabelLayout", [&] {
        FLabelLayout = value;
        for (int i = 0; i < Count(); ++i)
            Item(i)->SetLayout(value);
        update();
    });
}

void TPanelAssistent::SetLabelTransparent(bool value)
{
    Guarded("TPanelAssistent.SetLabelTransparent", [&] {
        FLabelTransparent = value;
        for (int i = 0; i < Count(); ++i)
            Item(i)->SetTransparent(value);
        update();
    });
}

void TPanelAssistent::SetLabelSelectedColor(TColor value)
{
    Guarded("TPanelAssistent.SetLabelSelectedColor", [&] {
        FLabelSelectedColor = value;
        for (int i = 0; i < Count(); ++i)
            Item(i)->SetSelectedColor(value);
        update();
    });
}

void TPanelAssistent::SetLabelSelectedFont(const QFont& value)
{
    FLabelSelectedFont = value;
    // Only the selected label shows this font now; the others get it when ApplySelection or
    // MouseLeave applies it.
    if (TPanelAssistentItem* item = Selected())
        item->PLabel()->setFont(value);
}

// The first list that is set stands for all three when labels reserve room for images. A list of
// another size would not fit that room when paintEvent draws from it.
TImageList* TPanelAssistent::ItemImages() const
{
    if (FImagesNormal)
        return FImagesNormal;
    if (FImagesHot)
        return FImagesHot;
    return FImagesDisable;
}

// Common path for all four lists; field refers to the member to be changed. The normal and state
// lists skip an unchanged value, the hot and disabled lists go through the whole path again.
void TPanelAssistent::SetImageList(TImageList*& field, TImageList* list, bool onlyWhenDifferent)
{
    Guarded("TPanelAssistent.SetImages", [&] {
        if (onlyWhenDifferent && field == list)
            return;
        TImageList* old = field;
        // Stored before the comparison below, which can then tell whether any of the four members
        // still uses the old list.
        field = list;
        // The notice stays while the old list is still one of the others.
        if (old && old != list && FImagesNormal != old && FImagesHot != old && FImagesDisable != old
            && FStateImages != old)
            Components::RemoveFreeNotification(old, this);
        if (list) {
            Components::FreeNotification(list, this, [this](QObject* gone) {
                // One list may fill several slots, so each is checked and cleared; a pointer left
                // behind would be used at the next paint. The labels then give up the room kept
                // for the images.
                for (TImageList** slot : {&FImagesNormal, &FImagesHot, &FImagesDisable, &FStateImages}) {
                    if (*slot == gone)
                        *slot = nullptr;
                }
                LabelsChanged();
            });
        }
        LabelsChanged();
    });
}

void TPanelAssistent::LabelsChanged()
{
    for (int i = 0; i < Count(); ++i)
        Item(i)->PLabel()->AdjustBounds();
    // Heights may have grown with the images: the column is laid out again, so that
    // labels never overlap.
    LayoutLabels();
}

void TPanelAssistent::SetImagesNormal(TImageList* list) { SetImageList(FImagesNormal, list, true); }
void TPanelAssistent::SetImagesHot(TImageList* list) { SetImageList(FImagesHot, list, false); }
void TPanelAssistent::SetImagesDisable(TImageList* list) { SetImageList(FImagesDisable, list, false); }
void TPanelAssistent::SetStateImages(TImageList* list) { SetImageList(FStateImages, list, true); }

// Sets only y; x belongs to the item's indent. With a frame offset of 2, a step of 5 and labels 17
// high, the tops are 7, 29 and 51. Hidden items are passed over.
void TPanelAssistent::LayoutLabels()
{
    int y = FrameOffset() + FLabelStep;
    for (int i = 0; i < Count(); ++i) {
        TPanelAssistentItem* item = Item(i);
        if (!item->Visible())
            continue;
        TAssistentLabel* label = item->PLabel();
        // An item with its own top is put there and does not advance y, so the column continues as
        // if it were absent.
        if (item->AbsTopUse()) {
            label->move(label->x(), item->AbsTop());
        } else {
            label->move(label->x(), y);
            y += label->height() + FLabelStep;
        }
    }
    update();
}

void TPanelAssistent::Paint(QPainter& p)
{
    TQZPanelPicture::Paint(p);
}

void TPanelAssistent::OnPanelAssistentItemChangeSelection(TPanelAssistentItem* sender, bool oldSel, bool newSel,
                                                          bool& cancel)
{
    if (OnLabelChangeSelection)
        OnLabelChangeSelection(this, sender, oldSel, newSel, cancel);
}

// --- notebook and page control --------------------------------------------------------

TNotebook::TNotebook(QObject* owner, QWidget* parent)
    : QStackedWidget(parent)
{
    Components::SetOwner(this, owner);
    // Fires for changes from code as well as from the user, unlike TPageControl::OnChange.
    connect(this, &QStackedWidget::currentChanged, this, [this](int) {
        if (OnPageChanged)
            OnPageChanged(this);
    });
}

QWidget* TNotebook::AddPage(const QString& name)
{
    auto* page = new QWidget(this);
    page->setObjectName(name);
    // The name goes in before addWidget, because adding the first page already emits
    // currentChanged and a handler may read the names then. Names and pages share the same index.
    FPages << name;
    addWidget(page);
    return page;
}

void TNotebook::SetPageIndex(int index)
{
    if (index >= 0 && index < count())
        setCurrentIndex(index);
}

TTabSheet::TTabSheet(QObject* owner, QWidget* parent)
    : QWidget(parent)
{
    Components::SetOwner(this, owner);
}

TPageControl::TPageControl(QObject* owner, QWidget* parent)
    : QTabWidget(parent)
{
    Components::SetOwner(this, owner);
    // The user's pick asks OnChanging first; a refused change goes back to the last page.
    connect(tabBar(), &QTabBar::tabBarClicked, this, [this](int) { FLastIndex = currentIndex(); });
    connect(this, &QTabWidget::currentChanged, this, [this](int index) {
        // currentChanged arrives when the new page is already current. A refusal therefore cannot
        // prevent the change but has to switch back, with FSettingInCode keeping that step from
        // asking again.
        if (FSettingInCode)
            return;
        bool allow = true;
        if (OnChanging && FLastIndex >= 0 && FLastIndex != index)
            OnChanging(this, allow);
        if (!allow) {
            FSettingInCode = true;
            setCurrentIndex(FLastIndex);
            FSettingInCode = false;
            return;
        }
        // Remembered on every accepted change, so the next one knows its way back even when it
        // comes from the keyboard and not from a click on a tab.
        FLastIndex = index;
        if (OnChange)
            OnChange(this);
    });
}

// Adding the first tab makes it current, which Qt reports like a user's change; the flag keeps
// OnChanging and OnChange out of it. The icon is chosen once, from the list set at that time, and
// a negative image index gives none.
TTabSheet* TPageControl::AddPage(TTabSheet* sheet, const QString& caption)
{
    const QIcon icon = FImages && sheet->ImageIndex() >= 0 ? FImages->Icon(sheet->ImageIndex()) : QIcon();
    FSettingInCode = true;
    addTab(sheet, icon, caption);
    FSettingInCode = false;
    FLastIndex = currentIndex();
    return sheet;
}

// A change from code calls neither OnChanging nor OnChange. An index out of range is ignored.
void TPageControl::SetActivePageIndex(int index)
{
    if (index < 0 || index >= count())
        return;
    FSettingInCode = true;
    setCurrentIndex(index);
    FSettingInCode = false;
    FLastIndex = index;
}

void TPageControl::SetTabVisible(int index, bool visible)
{
    // Qt would move the active page away from a hidden tab; the page stays.
    const int active = currentIndex();
    FSettingInCode = true;
    setTabVisible(index, visible);
    if (currentIndex() != active)
        setCurrentIndex(active);
    // Reset only after the page is back in place, so neither Qt's move away nor the return reaches
    // the handlers.
    FSettingInCode = false;
}

void TPageControl::SetImages(TImageList* list)
{
    FImages = list;
}

// --- TNotebookAssistent ---------------------------------------------------------------

TNotebookAssistent::TNotebookAssistent(QObject* owner, QWidget* parent)
    : TPanelAssistent(owner, parent)
{
}

TNotebookAssistent::~TNotebookAssistent()
{
    if (FNotebook)
        Components::RemoveFreeNotification(FNotebook, this);
    if (FPageControl)
        Components::RemoveFreeNotification(FPageControl, this);
}

void TNotebookAssistent::SetNotebook(TNotebook* notebook)
{
    if (notebook == FNotebook)
        return;
    Guarded("TNotebookAssistent.SetNotebook", [&] {
        if (FNotebook) {
            Components::RemoveFreeNotification(FNotebook, this);
            // The old notebook gets its own handler back before the saved copy is cleared below;
            // the other way round it would lose it.
            FNotebook->OnPageChanged = FOldNotebookPageChanged;
        }
        FOldNotebookPageChanged = nullptr;
        FNotebook = notebook;
        if (!notebook)
            return;
        // A notebook that goes away is only forgotten: there is nobody to give its handler back to.
        Components::FreeNotification(notebook, this, [this](QObject*) {
            FNotebook = nullptr;
            FOldNotebookPageChanged = nullptr;
        });
        // Saved before it is replaced, so that SelectForPage can still call it and the notebook's
        // owner notices no difference.
        FOldNotebookPageChanged = notebook->OnPageChanged;
        notebook->OnPageChanged = [this](QObject* sender) { NotebookPageChanged(sender); };
        // At design time items take the page names in order. With 2 items and 4 pages the two are
        // renamed and two are added; surplus items stay as they are.
        if (Designing()) {
            const QStringList pages = notebook->Pages();
            for (int i = 0; i < pages.size(); ++i) {
                TPanelAssistentItem* item = i < Count() ? Item(i) : AssistentItems().Add();
                item->SetDisplayName(pages.at(i));
            }
        }
    });
}

// Same exchange of handlers as in SetNotebook. Null only undoes the old connection and leaves the
// page control unset.
void TNotebookAssistent::SetPageControl(TPageControl* pageControl)
{
    if (pageControl == FPageControl)
        return;
    Guarded("TNotebookAssistent.SetPageControl", [&] {
        if (FPageControl) {
            Components::RemoveFreeNotification(FPageControl, this);
            FPageControl->OnChange = FOldPageControlChange;
        }
        FOldPageControlChange = nullptr;
        FPageControl = pageControl;
        if (!pageControl)
            return;
        Components::FreeNotification(pageControl, this, [this](QObject*) {
            FPageControl = nullptr;
            FOldPageControlChange = nullptr;
        });
        FOldPageControlChange = pageControl->OnChange;
        pageControl->OnChange = [this](QObject* sender) { PageControlChange(sender); };
        if (Designing() && !Loading()) {
            // An empty page control gets one sheet per item, so 3 items make 3 sheets. The loop
            // after it works the other way and gives each page an item with its caption, adding
            // items where pages outnumber them.
            if (pageControl->PageCount() == 0) {
                for (int i = 0; i < Count(); ++i) {
                    auto* sheet = new TTabSheet(Components::Owner(this), pageControl);
                    sheet->SetImageIndex(Item(i)->ImageIndex());
                    pageControl->AddPage(sheet, Item(i)->DisplayName());
                }
                if (!pageControl->Images())
                    pageControl->SetImages(ImagesHot());
            }
            for (int i = 0; i < pageControl->PageCount(); ++i) {
                TPanelAssistentItem* item = i < Count() ? Item(i) : AssistentItems().Add();
                item->SetDisplayName(pageControl->PageCaption(i));
            }
        }
        ApplyTabVisibility();
    });
}

void TNotebookAssistent::SetAllPagesVisible(bool value)
{
    FAllPagesVisible = value;
    Guarded("TNotebookAssistent.SetAllPagesVisible", [&] { ApplyTabVisibility(); });
}

void TNotebookAssistent::SetNoTabs(bool value)
{
    FNoTabs = value;
    Guarded("TNotebookAssistent.SetNoTabs", [&] { ApplyTabVisibility(); });
}

// Tabs other than the active one show only with FAllPagesVisible on and FNoTabs off. The active
// tab is shown in every case.
void TNotebookAssistent::ApplyTabVisibility()
{
    TPageControl* pc = FPageControl;
    if (!pc)
        return;
    // Outside design time the page control's handlers stay out of it while tabs change.
    AssistentEvents::TNotifyEvent change;
    std::function<void(QObject*, bool&)> changing;
    const bool detach = !Designing();
    if (detach) {
        change = std::exchange(pc->OnChange, nullptr);
        changing = std::exchange(pc->OnChanging, nullptr);
    }
    // Puts both handlers back on every way out, also when an exception is thrown. It is declared
    // after change and changing, to which it refers, and is therefore destroyed before them.
    struct Reattach {
        TPageControl* pc;
        bool detach;
        AssistentEvents::TNotifyEvent& change;
        std::function<void(QObject*, bool&)>& changing;
        ~Reattach()
        {
            if (detach && pc) {
                pc->OnChange = change;
                pc->OnChanging = changing;
            }
        }
    } reattach{pc, detach, change, changing};
    const int active = pc->ActivePageIndex();
    // Shown before the others are hidden, so that there is a visible tab throughout the loop.
    if (active >= 0)
        pc->SetTabVisible(active, true);
    for (int i = pc->PageCount() - 1; i >= 0; --i) {
        if (i != active)
            pc->SetTabVisible(i, FAllPagesVisible && !FNoTabs);
    }
}

// Called from ApplySelection, also for the item that loses the selection; only the one that gains
// it moves the page. The base class comes first, so the panel's handler runs before the switch.
void TNotebookAssistent::OnPanelAssistentItemChangeSelection(TPanelAssistentItem* sender, bool oldSel, bool newSel,
                                                             bool& cancel)
{
    TPanelAssistent::OnPanelAssistentItemChangeSelection(sender, oldSel, newSel, cancel);
    if (!newSel)
        return;
    const int index = sender->Index();
    if (FNotebook)
        FNotebook->SetPageIndex(index);
    if (TPageControl* pc = FPageControl) {
        if (!FAllPagesVisible) {
            const int active = pc->ActivePageIndex();
            // The direction makes the new tab visible before the active one is hidden. From page 3
            // to 1 the loop goes up and shows 1 before it reaches 3; from 1 to 3 it goes down and
            // shows 3 first.
            if (index < active) {
                for (int i = 0; i < pc->PageCount(); ++i)
                    pc->SetTabVisible(i, i == index);
            } else {
                for (int i = pc->PageCount() - 1; i >= 0; --i)
                    pc->SetTabVisible(i, i == index);
            }
        }
        // Comes after the tabs are set, because SetTabVisible holds on to the page that was active
        // until now.
        pc->SetActivePageIndex(index);
    }
}

// The way from page to item: selects the item with the page's index and then calls the handler
// that was there before. A page without an item ends at the range check, before either step.
void TNotebookAssistent::SelectForPage(int index, const AssistentEvents::TNotifyEvent& saved, QObject* sender)
{
    if (index < 0 || index >= Count())
        return;
    Item(index)->SetSelected(true);
    if (saved)
        saved(sender);
}

// Runs for page switches made by the assistant too, since the notebook reports every change. The
// item is already selected by then, so only the saved handler has work to do.
void TNotebookAssistent::NotebookPageChanged(QObject* sender)
{
    Guarded("TNotebookAssistent.NotebookPageChanged", [&] {
        if (FNotebook)
            SelectForPage(FNotebook->PageIndex(), FOldNotebookPageChanged, sender);
    });
}

// Reached when the user changes the tab; the assistant's own switch goes through
// SetActivePageIndex, which does not call OnChange.
void TNotebookAssistent::PageControlChange(QObject* sender)
{
    Guarded("TNotebookAssistent.PageControlChange", [&] {
        if (FPageControl)
            SelectForPage(FPageControl->ActivePageIndex(), FOldPageControlChange, sender);
    });
}

// Called by the package start-up; later calls change nothing.
void PanelAssistent::RegisterClasses()
{
    static std::once_flag once;
    std::call_once(once, [] {
        ClassRegistry::Register<TQZPanel>();
        ClassRegistry::Register<TQZPanelPicture>();
        ClassRegistry::Register<TPanelAssistent>();
        ClassRegistry::Register<TNotebookAssistent>();
    });
}
