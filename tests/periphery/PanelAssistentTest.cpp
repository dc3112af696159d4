// The side-panel assistant: label layout and sizes, names, selection with cancel, the
// label events reaching the panel, painting of the selection and images, and the binding
// to a notebook and a page control both ways.
#include "Komponenten/Controls/PanelAssistent.h"

#include "outside/Gorvath280/DM1.h"
#include "platform/ui/Messages.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEnterEvent>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTabBar>
#include <gtest/gtest.h>

namespace {

// A panel with one raised outer bevel, border 0 and a font whose text is lower than 17.
struct Panel
{
    // Declared first in each test, the panel outlives the image lists, notebooks and page controls
    // that the test binds to it later, since locals are destroyed in reverse order.
    std::unique_ptr<TNotebookAssistent> p;
    explicit Panel(int items = 3)
    {
        // The small font keeps the text below the label height of 17, so the tests can use fixed
        // positions. The selected font is the same one, so selecting an item does not change its
        // label's size.
        QFont f = QApplication::font();
        f.setPixelSize(11);
        p = std::make_unique<TNotebookAssistent>();
        p->setFont(f);
        p->SetLabelSelectedFont(f);
        p->resize(160, 300);
        p->SetBevelOuter(bvRaised);
        p->SetBorderWidth(0);
        p->SetLabelStep(8);
        // Captions count from 1 while items count from 0: item(2) is "Schritt 3".
        for (int i = 0; i < items; ++i)
            p->AssistentItems().Add()->SetDisplayName(QStringLiteral("Schritt %1").arg(i + 1));
    }
    TPanelAssistentItem* item(int i) const { return p->Item(i); }
    int top(int i) const { return p->Item(i)->PLabel()->y(); }
};

QPixmap Solid(const QColor& c, int size)
{
    QPixmap pm(size, size);
    pm.fill(c);
    return pm;
}

// Sends press and release straight to the widget, so no real mouse or window focus is needed. The
// release carries no held buttons, as Qt reports the state after the event.
void Click(QWidget* w)
{
    const QPointF at(3, 3);
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

// The black start colour makes places the widget leaves unpainted stand out from the white,
// silver, yellow, red and green the tests look for.
QImage Render(QWidget* w)
{
    QImage image(w->size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    w->render(&image);
    return image;
}

// A receiver of the label's mouse-enter and mouse-leave messages.
class MessageSink : public QWidget
{
public:
    QList<int> messages;
    bool event(QEvent* e) override
    {
        // Messages are noted and end here; other events go on to QWidget, so the sink still works
        // as a normal parent widget.
        if (TMessageEvent* m = Messages::AsMessage(e)) {
            messages << m->Msg();
            return true;
        }
        return QWidget::event(e);
    }
};

} // namespace

TEST(PanelAssistent, LabelsStackFromTheTopUnderTheFrame)
{
    Panel f;
    // If the platform's font came out taller, the fixed positions below would be wrong for a
    // reason unrelated to the layout.
    ASSERT_LT(QFontMetrics(f.item(0)->Font()).height(), 17);
    EXPECT_EQ(f.item(0)->PLabel()->height(), 17);
    // One pixel of bevel plus the step of 8 gives 9. Each further label adds its height and a
    // step, 17 + 8 = 25, hence 34 and 59.
    EXPECT_EQ(f.top(0), 9);
    EXPECT_EQ(f.top(1), 34);
    EXPECT_EQ(f.top(2), 59);
    f.item(1)->SetVisible(false);
    // A hidden item leaves no gap: the third label moves up into the second one's place.
    EXPECT_EQ(f.top(2), 34);
    f.item(1)->SetVisible(true);
    f.item(2)->SetAbsTop(200);
    // The absolute top counts only once its use is switched on; it then takes the item out of the
    // column without moving the others.
    f.item(2)->SetAbsTopUse(true);
    EXPECT_EQ(f.top(2), 200);
    EXPECT_EQ(f.top(1), 34);
    // A border and a second bevel move the column down and right.
    f.p->SetBorderWidth(2);
    f.p->SetBevelInner(bvLowered);
    f.p->LayoutLabels();
    // Outer bevel 1, inner bevel 1, border 2 and the step of 8.
    EXPECT_EQ(f.top(0), 1 + 1 + 2 + 8);
    f.p->SetLabelIndent(5);
    // Across, the frame of 4 and the indent count, but not the step.
    EXPECT_EQ(f.item(0)->PLabel()->x(), 4 + 5);
    EXPECT_EQ(f.item(0)->Indent(), 5);
    // Moving an item moves its label in the column.
    f.item(2)->SetAbsTopUse(false);
    // Items are looked up by index, so after the move item(0) is the former third one, with its
    // caption and label.
    f.item(2)->SetIndex(0);
    EXPECT_EQ(f.item(0)->DisplayName(), "Schritt 3");
    EXPECT_EQ(f.top(0), 12);
}

TEST(PanelAssistent, LabelSizeFollowsCaptionAndImages)
{
    Panel f(1);
    TAssistentLabel* label = f.item(0)->PLabel();
    // Measured in a rectangle far larger than the text, so that nothing wraps and the width is
    // that of the plain caption.
    const int textWidth = QFontMetrics(label->font()).boundingRect(QRect(0, 0, 100000, 100000), Qt::AlignLeft | Qt::TextExpandTabs, "Schritt 1").width();
    EXPECT_EQ(label->size(), QSize(textWidth + 5, 17));
    TImageList normal(nullptr, 24, 24);
    f.p->SetImagesNormal(&normal);
    // An image list adds its width plus 2, here 24 + 2 = 26, and the height becomes the larger of
    // 17 and the image's 24.
    EXPECT_EQ(label->size(), QSize(textWidth + 5 + 26, 24));
    TImageList states(nullptr, 10, 10);
    f.p->SetStateImages(&states);
    // State images add their own 10 + 2 = 12; being lower than 24 they leave the height alone.
    EXPECT_EQ(label->size(), QSize(textWidth + 5 + 26 + 12, 24));
    {
        // Had this list counted, the width would have grown by 32 instead of 26. The inner block
        // destroys it while the panel still refers to it.
        TImageList hot(nullptr, 30, 30); // not the first list: the normal one decides
        f.p->SetImagesHot(&hot);
        EXPECT_EQ(label->width(), textWidth + 5 + 26 + 12);
    }
    EXPECT_EQ(f.p->ImagesHot(), nullptr); // a freed list is dropped
    f.p->SetImagesNormal(nullptr);
    f.p->SetStateImages(nullptr);
    EXPECT_EQ(label->size(), QSize(textWidth + 5, 17));
}

TEST(PanelAssistent, NewItemsTakeTheSmallestFreeNumber)
{
    Panel f(0);
    TPanelAssistentItem* a = f.p->AssistentItems().Add();
    TPanelAssistentItem* b = f.p->AssistentItems().Add();
    EXPECT_EQ(a->Name(), "PanelAssistentItem1");
    EXPECT_EQ(b->Name(), "PanelAssistentItem2");
    EXPECT_EQ(a->DisplayName(), "PanelAssistentItem1"); // the caption followed the name
    a->SetName("PanelAssistentItem3");
    EXPECT_EQ(a->DisplayName(), "PanelAssistentItem3");
    b->SetDisplayName("Adresse");
    b->SetName("Anschrift"); // a caption of its own stays
    EXPECT_EQ(b->DisplayName(), "Adresse");
    // The renamed items hold 3 and a name without a number, so 1 is free again. Numbers are
    // neither counted on from the last one nor taken from the item count.
    EXPECT_EQ(f.p->AssistentItems().Add()->Name(), "PanelAssistentItem1");
    f.p->Clear();
    EXPECT_EQ(f.p->Count(), 0);
}

TEST(PanelAssistent, SelectionEventsAndCancel)
{
    Panel f;
    QStringList seen;
    bool cancelDeselect = false;
    // Notes each change as index:old>new, and on request refuses the step that takes a selection
    // away.
    f.p->OnLabelChangeSelection = [&](TPanelAssistent* sender, TPanelAssistentItem* item, bool oldSel, bool newSel, bool& cancel) {
        EXPECT_EQ(sender, f.p.get());
        seen << QStringLiteral("%1:%2>%3").arg(item->Index()).arg(oldSel).arg(newSel);
        if (cancelDeselect && oldSel && !newSel)
            cancel = true;
    };
    f.item(0)->SetSelected(true);
    EXPECT_EQ(seen, QStringList{"0:0>1"});
    EXPECT_EQ(f.p->Selected(), f.item(0));
    seen.clear();
    f.item(1)->SetSelected(true);
    // The old item is deselected before the new one is selected, which lets a handler stop the
    // change while nothing has happened yet.
    EXPECT_EQ(seen, QStringList({"0:1>0", "1:0>1"}));
    EXPECT_FALSE(f.item(0)->Selected());

    seen.clear();
    cancelDeselect = true;
    // Item 1 refuses to give up its selection, so item 2 must not get one either; otherwise two
    // items would be selected.
    f.item(2)->SetSelected(true);
    EXPECT_TRUE(f.item(1)->Selected());
    EXPECT_FALSE(f.item(2)->Selected());
    EXPECT_EQ(f.p->Selected(), f.item(1));
    cancelDeselect = false;

    // The caption is matched without regard to case, and reading it back gives the item's own
    // spelling.
    f.p->SetLabelSelected("SCHRITT 3");
    EXPECT_EQ(f.p->Selected(), f.item(2));
    EXPECT_EQ(f.p->LabelSelected(), "Schritt 3");
    // An unknown caption leaves the selection as it was, whereas a null item below clears it.
    f.p->SetLabelSelected("Schritt 9");
    EXPECT_EQ(f.p->Selected(), f.item(2));
    f.p->SetSelected(nullptr);
    EXPECT_EQ(f.p->Selected(), nullptr);

    // The selected label wears the selected font, the others the panel's.
    QFont bold = f.p->font();
    bold.setBold(true);
    f.p->SetLabelSelectedFont(bold);
    f.item(1)->SetSelected(true);
    EXPECT_TRUE(f.item(1)->Font().bold());
    EXPECT_FALSE(f.item(0)->Font().bold());

    // No events while the panel is loaded from a form.
    seen.clear();
    {
        // The state holds for this block only. The selection still moves from item 1 to item 0,
        // but neither step is reported.
        Components::TStateGuard loading(f.p.get(), Components::csLoading);
        f.item(0)->SetSelected(true);
    }
    EXPECT_TRUE(seen.isEmpty());
    EXPECT_EQ(f.p->Selected(), f.item(0));
}

TEST(PanelAssistent, ErrorsAreLoggedAndEndTheOperation)
{
    Panel f;
    QStringList lines;
    TDM1::GetZ48Events(&lines, true);
    // Drops what was logged earlier, so the check below looks at lines read after the error.
    lines.clear();
    // The exception starts in the handler and is caught within SetSelected, which logs it under
    // its own name; the caller sees nothing.
    f.p->OnLabelChangeSelection = [](TPanelAssistent*, TPanelAssistentItem*, bool, bool, bool&) {
        throw Exception(QStringLiteral("kaputt"));
    };
    EXPECT_NO_THROW(f.item(0)->SetSelected(true));
    TDM1::GetZ48Events(&lines, true);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().contains("TPanelAssistentItem.SetSelected: kaputt")) << lines.last().toStdString();
}

TEST(PanelAssistent, LabelSettersReachEveryItem)
{
    Panel f;
    f.p->SetLabelSelectedColor(clYellow);
    f.p->SetLabelLayout(tlBottom);
    f.p->SetLabelTransparent(false);
    f.p->SetLabelCursor(Qt::CrossCursor);
    f.p->SetLabelIndent(12);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(f.item(i)->SelectedColor(), clYellow);
        EXPECT_EQ(f.item(i)->Layout(), tlBottom);
        EXPECT_FALSE(f.item(i)->Transparent());
        EXPECT_EQ(f.item(i)->Cursor(), Qt::CrossCursor);
        EXPECT_EQ(f.item(i)->Indent(), 12);
    }
    // New items start from the panel's settings.
    TPanelAssistentItem* added = f.p->AssistentItems().Add();
    EXPECT_EQ(added->SelectedColor(), clYellow);
    EXPECT_EQ(added->Indent(), 12);
    // The layout is not taken over: the panel was set to tlBottom above, yet the new item has
    // tlCenter.
    EXPECT_EQ(added->Layout(), tlCenter);
}

TEST(PanelAssistent, LabelEventsReachItemAndPanel)
{
    Panel f;
    QStringList order;
    TAssistentLabel* label = f.item(1)->PLabel();
    f.item(1)->OnClick() = [&](QObject* s) { order << QStringLiteral("item:%1").arg(s == label); };
    f.p->OnLabelClick = [&](QObject* s) {
        // The last number notes whether the item is selected by the time the panel's handler runs.
        order << QStringLiteral("panel:%1:%2").arg(s == label).arg(f.item(1)->Selected());
    };
    f.p->OnLabelMouseDown = [&](QObject*, Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) {
        order << QStringLiteral("down:%1:%2,%3").arg(int(b)).arg(x).arg(y);
    };
    Click(label);
    // Mouse down comes first, then the item's own click handler, then the panel's, which already
    // finds the item selected. Both click handlers get the label as sender, not the item.
    EXPECT_EQ(order, QStringList({"down:1:3,3", "item:1", "panel:1:1"}));
    EXPECT_FALSE(label->Dragging());

    // Hover: hot labels turn blue and underlined; the parent hears of it.
    QStringList hover;
    f.p->OnLabelMouseEnter = [&](QObject*) { hover << "enter"; };
    f.p->OnLabelMouseLeave = [&](QObject*) { hover << "leave"; };
    TAssistentLabel* other = f.item(0)->PLabel();
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    // Enter and leave are sent by hand, so the test does not depend on where the real pointer is.
    QApplication::sendEvent(other, &enter);
    EXPECT_TRUE(other->MouseInControl());
    EXPECT_TRUE(other->font().underline());
    EXPECT_EQ(other->FontColor(), clBlue);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(other, &leave);
    EXPECT_FALSE(other->MouseInControl());
    EXPECT_FALSE(other->font().underline());
    EXPECT_EQ(hover, QStringList({"enter", "leave"}));

    // Drags from Qt's drag and drop: over with enter state and the accept answer, then drop.
    QStringList drags;
    f.p->OnLabelDragOver = [&](QObject* s, QObject*, int x, int y, TDragState state, bool& accept) {
        drags << QStringLiteral("over:%1:%2:%3,%4").arg(s == label).arg(int(state)).arg(x).arg(y);
        // The handler's answer travels back into Qt's event, which is why dragEnter counts as
        // accepted below.
        accept = true;
    };
    f.p->OnLabelDragDrop = [&](QObject* s, QObject*, int x, int y) {
        drags << QStringLiteral("drop:%1:%2,%3").arg(s == label).arg(x).arg(y);
    };
    QMimeData data;
    data.setText("x");
    QDragEnterEvent dragEnter(QPoint(4, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(label, &dragEnter);
    EXPECT_TRUE(dragEnter.isAccepted());
    // The drop follows without a move event in between, so exactly one "over" entry is expected.
    QDropEvent drop(QPointF(6, 7), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(label, &drop);
    EXPECT_EQ(drags, QStringList({"over:1:0:4,5", "drop:1:6,7"}));
}

TEST(PanelAssistent, ParentHearsMouseEnterAndLeave)
{
    // Must be declared before the label: the label is then destroyed first and leaves its parent.
    // The other way round the parent would delete a child that lives on the stack.
    MessageSink sink;
    TAssistentLabel label(nullptr, &sink);
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(&label, &enter);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&label, &leave);
    EXPECT_EQ(sink.messages, QList<int>({CM_MOUSEENTER, CM_MOUSELEAVE}));
}

TEST(PanelAssistent, SelectionAndImagesArePainted)
{
    Panel f(2);
    f.p->SetColor(clWhite);
    f.p->SetBevelOuter(bvNone);
    f.p->LayoutLabels();
    TImageList hot(nullptr, 16, 16);
    hot.Add(Solid(Qt::red, 16));
    f.item(0)->SetImageIndex(0);
    f.item(1)->SetImageIndex(0);
    f.p->SetImagesHot(&hot);
    f.p->SetLabelTransparent(false);
    f.item(0)->SetSelectedColor(clNone);
    f.item(1)->SetSelectedColor(clYellow);
    f.item(0)->PLabel()->SetColor(clSilver);
    f.item(1)->PLabel()->SetColor(clSilver);

    // Not selected: the label's colour, no hot image (only the hot list is set).
    QImage image = Render(f.p.get());
    // Taken once and used for all later pictures, so this relies on labels that neither move nor
    // change size when selected.
    const QRect l0 = f.item(0)->PLabel()->geometry();
    const QRect l1 = f.item(1)->PLabel()->geometry();
    // This point lies where the 16 pixel image would be, so silver shows that the label was filled
    // and no image drawn.
    EXPECT_EQ(image.pixel(l0.topLeft() + QPoint(9, 8)), qRgb(0xC0, 0xC0, 0xC0));

    // Selected with clNone: no fill and no edge, but the hot image.
    f.item(0)->SetSelected(true);
    image = Render(f.p.get());
    EXPECT_EQ(image.pixel(l0.topLeft() + QPoint(9, l0.height() / 2)), qRgb(255, 0, 0));
    // Although the label is not transparent and has silver as its colour, clNone lets the panel's
    // white show through once it is selected.
    EXPECT_EQ(image.pixel(l0.topLeft()), qRgb(255, 255, 255));                 // no edge: the panel
    EXPECT_EQ(image.pixel(l0.right() - 1, l0.top() + 1), qRgb(255, 255, 255)); // no fill

    // Selected with a colour: filled, raised edge around it.
    f.item(1)->SetSelected(true);
    image = Render(f.p.get());
    QDir().mkpath("artefacts");
    image.save("artefacts/panel_assistent.png");
    // Three pixels in from the corner is past the raised edge, so the plain fill is seen here; the
    // corner pixel checked next belongs to the edge.
    EXPECT_EQ(image.pixel(l1.right() - 3, l1.top() + 3), qRgb(255, 255, 0));
    EXPECT_NE(image.pixel(l1.right(), l1.bottom()), qRgb(255, 255, 0));
    EXPECT_EQ(image.pixel(l1.topLeft() + QPoint(9, l1.height() / 2)), qRgb(255, 0, 0));

    // Transparent and selected: the fill starts after the image.
    f.p->SetLabelTransparent(true);
    image = Render(f.p.get());
    EXPECT_EQ(image.pixel(l1.right() - 3, l1.top() + 3), qRgb(255, 255, 0));
    // Same height as the check above but 17 pixels from the left, where the fill has not begun.
    EXPECT_NE(image.pixel(l1.left() + 17, l1.top() + 3), qRgb(255, 255, 0));
}

TEST(PanelAssistent, PicturePanelFrameAndSize)
{
    TQZPanelPicture p;
    p.resize(100, 60);
    p.SetBevelOuter(bvRaised);
    p.SetBevelInner(bvLowered);
    p.SetBevelWidth(2);
    p.SetBorderWidth(3);
    // Two bevels of 2 and a border of 3 make 7 on each side: 100 - 14 = 86 and 60 - 14 = 46.
    EXPECT_EQ(p.PaintRect(), QRect(7, 7, 86, 46));
    // Not the inset of the paint rectangle: with the same settings it is 5, not 7.
    EXPECT_EQ(p.FrameOffset(), 5);
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::green);
    p.SetPicture(picture);
    EXPECT_FALSE(p.PictureSize());
    // A picture of 40 by 20 does not cover the 86 by 46 inside the frame. Stretching makes it
    // count as opaque, and transparency takes that back.
    EXPECT_FALSE(p.Opaque());
    p.SetPictureStretch(true);
    EXPECT_TRUE(p.Opaque());
    p.SetPictureTransparent(true);
    EXPECT_FALSE(p.Opaque());
    p.SetPictureAutoSize(true);
    // The panel takes the picture's size plus the frame of 7 on both sides.
    EXPECT_EQ(p.size(), QSize(40 + 14, 20 + 14));
    EXPECT_TRUE(p.PictureSize());

    // The paint event comes with the paint rectangle, after picture and caption.
    QRect painted;
    p.OnPaint = [&](TQZPanel*, const QRect& r) { painted = r; };
    p.SetPictureTransparent(false);
    p.SetPictureStretch(false);
    const QImage image = Render(&p);
    EXPECT_EQ(painted, p.PaintRect());
    // The paint rectangle is now just the picture's 40 by 20, so even unstretched it covers this
    // point.
    EXPECT_EQ(image.pixel(p.PaintRect().topLeft() + QPoint(5, 5)), qRgb(0, 255, 0));
}

TEST(NotebookAssistent, PageControlFollowsSelectionAndBack)
{
    Panel f(4);
    TPageControl pc;
    for (int i = 0; i < 4; ++i)
        pc.AddPage(new TTabSheet(nullptr, &pc), QStringLiteral("Seite %1").arg(i));
    int ownHandler = 0;
    // Set before the binding, so the test can see that the binding keeps this handler working and
    // hands it back at the end.
    pc.OnChange = [&](QObject* s) {
        EXPECT_EQ(s, &pc);
        ++ownHandler;
    };
    f.p->SetPageControl(&pc);
    // Bound with AllPagesVisible off: only the active page's tab is shown.
    EXPECT_TRUE(pc.TabVisible(0));
    EXPECT_FALSE(pc.TabVisible(1));

    f.item(2)->SetSelected(true);
    EXPECT_EQ(pc.ActivePageIndex(), 2);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(pc.TabVisible(i), i == 2) << i;
    f.item(0)->SetSelected(true); // walking the other way
    EXPECT_EQ(pc.ActivePageIndex(), 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(pc.TabVisible(i), i == 0) << i;
    EXPECT_EQ(ownHandler, 0); // pages set in code run no change handler

    f.p->SetAllPagesVisible(true);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(pc.TabVisible(i)) << i;
    f.item(3)->SetSelected(true);
    EXPECT_EQ(pc.ActivePageIndex(), 3);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(pc.TabVisible(i)) << i;
    f.p->SetNoTabs(true);
    // NoTabs wins over AllPagesVisible, which is still on. The active page's tab stays visible
    // even so.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(pc.TabVisible(i), i == 3) << i;
    f.p->SetNoTabs(false);

    // The user picks a page: its item is selected, then the page control's own handler runs.
    pc.tabBar()->setCurrentIndex(1);
    EXPECT_EQ(f.p->Selected(), f.item(1));
    EXPECT_EQ(ownHandler, 1);

    // A change the page control's own changing handler refuses selects nothing.
    pc.OnChanging = [](QObject*, bool& allow) { allow = false; };
    // The refusal puts the page back to 1, and since no change took place neither the item nor the
    // handler hears of it.
    pc.tabBar()->setCurrentIndex(3);
    EXPECT_EQ(pc.ActivePageIndex(), 1);
    EXPECT_EQ(f.p->Selected(), f.item(1));
    EXPECT_EQ(ownHandler, 1);
    pc.OnChanging = nullptr;

    // Unbound, the page control has its handler back.
    f.p->SetPageControl(nullptr);
    pc.tabBar()->setCurrentIndex(2);
    EXPECT_EQ(ownHandler, 2);
    // The page moved to 2 while the selection stayed on 1: the two no longer follow each other.
    EXPECT_EQ(f.p->Selected(), f.item(1));
}

TEST(NotebookAssistent, NotebookFollowsSelectionAndBack)
{
    Panel f(4);
    TNotebook nb;
    for (int i = 0; i < 6; ++i)
        nb.AddPage(QStringLiteral("Seite%1").arg(i));
    int ownHandler = 0;
    nb.OnPageChanged = [&](QObject*) { ++ownHandler; };
    f.p->SetNotebook(&nb);
    f.item(3)->SetSelected(true);
    EXPECT_EQ(nb.PageIndex(), 3);
    // Unlike the page control, the notebook runs its handler for pages set in code too.
    EXPECT_EQ(ownHandler, 1); // the notebook reports its change, the item is already selected
    nb.SetPageIndex(1);
    EXPECT_EQ(f.p->Selected(), f.item(1));
    EXPECT_EQ(ownHandler, 2);
    // Six pages but only four items: page 5 has no item to select.
    nb.SetPageIndex(5); // beyond the items: nothing, not even the notebook's handler
    EXPECT_EQ(f.p->Selected(), f.item(1));
    EXPECT_EQ(ownHandler, 2);
    {
        // A notebook that goes away is forgotten.
        TNotebook gone;
        // Binding another notebook also releases the first one, so nb runs its own handler again
        // below without touching the selection.
        f.p->SetNotebook(&gone);
    }
    EXPECT_EQ(f.p->Notebook(), nullptr);
    nb.SetPageIndex(2);
    EXPECT_EQ(ownHandler, 3);
    EXPECT_EQ(f.p->Selected(), f.item(1));
}

TEST(NotebookAssistent, AtDesignTimeItemsFollowThePages)
{
    Panel f(2);
    // Set before anything is bound, because the binding itself brings items and pages into line at
    // design time.
    Components::IncludeState(f.p.get(), Components::csDesigning);
    TNotebook nb;
    for (const char* name : {"Kopf", "Positionen", "Summen"})
        nb.AddPage(name);
    f.p->SetNotebook(&nb);
    // The fixture's two items become three, and their "Schritt" captions give way to the page
    // names.
    ASSERT_EQ(f.p->Count(), 3);
    EXPECT_EQ(f.item(0)->DisplayName(), "Kopf");
    EXPECT_EQ(f.item(2)->DisplayName(), "Summen");

    TImageList hot(nullptr, 16, 16);
    f.p->SetImagesHot(&hot);
    f.item(1)->SetImageIndex(4);
    QWidget form;
    // Needed before the page control is bound: the pages made there get the panel's owner as
    // theirs.
    Components::SetOwner(f.p.get(), &form);
    TPageControl pc;
    f.p->SetPageControl(&pc);
    // Here the items lead: the empty page control gets one page for each item, with its caption
    // and image index, and the panel's hot images.
    ASSERT_EQ(pc.PageCount(), 3);
    EXPECT_EQ(pc.PageCaption(1), "Positionen");
    EXPECT_EQ(static_cast<TTabSheet*>(pc.widget(1))->ImageIndex(), 4);
    EXPECT_EQ(Components::Owner(pc.widget(1)), &form);
    EXPECT_EQ(pc.Images(), &hot);
    // The form is destroyed before the panel, which belongs to the fixture's unique_ptr, so the
    // tie to the form is cut first.
    Components::SetOwner(f.p.get(), nullptr);
}
