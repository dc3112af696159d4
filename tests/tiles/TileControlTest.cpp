// The tile control: clicks with modifiers from the mouse event, the start of main-menu
// entries through the last main-menu window, the edit menu and its commands, pictures from
// the dashboard list, the menu entry and a file, page text round trips, moving and renaming
// by mouse, and the control in edit mode rendered as a test artefact.
#include "tests/tiles/TilesFixture.h"
#include "tests/support/DeclaredPicture.h"

#include "Komponenten/Controls/QorFrame.h"
#include "Komponenten/Controls/QorSerializer.h"
#include "Komponenten/Controls/QorTileControl.h"
#include "Komponenten/QorMainMenu.h"
#include "Komponenten/UQorRTL.WM_USER_CONST.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Messages.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

// Stands in for the host's main window: the control finds it by this class name.
class TFormMainMenu : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    // Keeps the WParam of each start message this window took, in order of arrival. An empty list
    // therefore shows that a window was passed over, and a list with one value shows a single
    // start.
    QList<qintptr> started;

protected:
    // Takes the start message in event() and leaves everything else to QWidget. AsMessage gives
    // null for an ordinary event, so the pointer is tested before the message number is read.
    bool event(QEvent* e) override
    {
        if (TMessageEvent* m = Messages::AsMessage(e); m && m->Msg() == WM_START_MAINMENU) {
            started << m->WParam;
            // The result is set before returning true, so a sender that waits for the message can
            // read 1 as the sign that a window took it.
            m->Result = 1;
            return true;
        }
        return QWidget::event(e);
    }
};

// A page with a handler for tile clicks, as a page's designer writes it.
class TTilePage : public TQorFrame
{
    Q_OBJECT
public:
    using TQorFrame::TQorFrame;
    // Records the tile of each click, so a test can compare the list with the tiles it clicked.
    // The method is bound by its name from the page text; the binding test below shows that being
    // callable by name is not enough, since deleteLater is refused there.
    Q_INVOKABLE QOR_HANDLER void TileClicked(QObject*, TQorTileControlItem* item) { clicked << item; }
    QList<TQorTileControlItem*> clicked;
};

namespace {

class TileControlTest : public TilesTest
{
protected:
    // Creates the control by its class name with the fixture's form as owner. The size of 700 x
    // 500 matters to the tests: (690, 490) serves them as a point without a tile, and (0, 250) is
    // read as a pixel of the left border.
    TQorTileControl* control(const char* name = "tcDash")
    {
        auto* c = qobject_cast<TQorTileControl*>(ClassRegistry::Create(QStringLiteral("TQorTileControl"), form));
        Components::SetName(c, QLatin1String(name));
        c->setGeometry(10, 10, 700, 500);
        return c;
    }
    // Asks the layout afresh on every call, because resizing, moving or adding a tile can shift
    // its rectangle. The point is in the control's own coordinates, as QTest expects for a click
    // on that widget.
    static QPoint centre(TQorTileControl* c, const TTileViewItem* item) { return c->ItemRect(item).center(); }

    // Searches the top level of the edit menu by object name, not by caption. The result is null
    // when no entry has that name.
    static TMenuItem* menuItem(TQorTileControl* c, const char* name)
    {
        for (TMenuItem* item : c->EditMenu()->Items()->Items())
            if (item->objectName() == QLatin1String(name))
                return item;
        return nullptr;
    }
    // Hands the entry straight to the click handler, without opening a popup. Nothing here looks
    // at Enabled, so a test must check that itself. The control has to be in edit mode, and the
    // commands for one tile work on the tile under the last PopupAt or right click.
    static void run(TQorTileControl* c, const char* command) { c->EditMenuClick(menuItem(c, command)); }
};

// Reads the pixel in the middle, which is enough for the one-coloured pictures used here. A null
// pixmap gives an invalid QColor, so comparing with QColor() means that no picture is shown.
// Transparency is lost, because QColor built from a pixel value ignores alpha.
QColor colourOf(const QPixmap& pixmap)
{
    return pixmap.isNull() ? QColor() : QColor(pixmap.toImage().pixel(pixmap.width() / 2, pixmap.height() / 2));
}

TEST_F(TileControlTest, ModifiersOfTheMouseClickCheckAndResizeInEditMode)
{
    TQorTileControl* c = control();
    c->Set_Editing(true);
    TQorTileControlItem* item = c->_AddItem();
    // The sequence below starts from a small tile with one row; another start would shift every
    // expected step.
    item->SetSize(TTileViewItem::Small);
    int controlClicks = 0;
    int ownClicks = 0;
    QObject::connect(c, &TQorTileControl::OnItemClick, [&](QObject*, TQorTileControlItem*) { ++controlClicks; });
    QObject::connect(item, &TTileViewItem::OnClick, [&](QObject*) { ++ownClicks; });
    form->show();

    struct Step { int size; int rows; };
    // Each Shift click moves one step on: Small with 1 row becomes Small with 2, then Regular 1,
    // Regular 2, Large 1, ExtraLarge 1 and Small 1 again. Large and ExtraLarge have no step with
    // two rows. Six clicks close the circle, so the wrap from the largest to the smallest size is
    // covered too.
    const Step steps[] = {{TTileViewItem::Small, 2},   {TTileViewItem::Regular, 1}, {TTileViewItem::Regular, 2},
                          {TTileViewItem::Large, 1},   {TTileViewItem::ExtraLarge, 1}, {TTileViewItem::Small, 1}};
    for (const Step& s : steps) {
        // The middle is computed again for each click, since the previous click has changed the
        // tile's rectangle.
        QTest::mouseClick(c, Qt::LeftButton, Qt::ShiftModifier, centre(c, item));
        EXPECT_EQ(item->Size(), s.size);
        EXPECT_EQ(item->RowCount(), s.rows);
    }
    QTest::mouseClick(c, Qt::LeftButton, Qt::ControlModifier, centre(c, item));
    EXPECT_TRUE(item->Checked());
    EXPECT_TRUE(c->IsItemsChecked());
    // A click without modifier in edit mode must neither clear the check nor start anything.
    QTest::mouseClick(c, Qt::LeftButton, Qt::NoModifier, centre(c, item));
    EXPECT_TRUE(item->Checked());
    // Six Shift clicks, one Control click and one plain click have gone by, and neither signal may
    // have fired for any of them.
    EXPECT_EQ(controlClicks, 0);
    EXPECT_EQ(ownClicks, 0);

    // Outside edit mode a click runs the item's own click, then the control's.
    c->Set_Editing(false);
    // Control is held on purpose. The tile is still checked from edit mode, so if the modifier
    // still toggled here, the check below would find it unchecked.
    QTest::mouseClick(c, Qt::LeftButton, Qt::ControlModifier, centre(c, item));
    EXPECT_EQ(ownClicks, 1);
    EXPECT_EQ(controlClicks, 1);
    EXPECT_TRUE(item->Checked());
    // At design time only the control's click runs.
    Components::IncludeState(c, Components::csDesigning);
    // The own click count stays at 1 while the control's count goes from 1 to 2.
    QTest::mouseClick(c, Qt::LeftButton, Qt::NoModifier, centre(c, item));
    EXPECT_EQ(ownClicks, 1);
    EXPECT_EQ(controlClicks, 2);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(TileControlTest, AClickStartsTheEntryThroughTheLastMainMenuWindowOnly)
{
    // Two windows of the wanted class are followed by one of another class. Taking the first match
    // would fill first.started, and looking at the last window alone would find no main menu at
    // all.
    TFormMainMenu first;
    TFormMainMenu later;
    QWidget other; // a window of another class after both
    TQorTileControl* c = control();
    TQorTileControlItem* linked = c->_AddItem();
    // Entry 120 supplies the text "Aufträge" and a red picture. Linking changes the shown picture
    // at once, but Text1 changes only when a text number is set.
    linked->Set_MainMenuID(120);
    TQorTileControlItem* unlinked = c->_AddItem();
    EXPECT_EQ(linked->_MainMenuText(), QStringLiteral("Aufträge"));
    EXPECT_EQ(colourOf(linked->ShownGlyph()), QColor(Qt::red));
    EXPECT_EQ(linked->Text1(), QString()); // the link leaves the text alone
    // Text number 0 stands for the text of the linked entry. A number above it, such as 501, takes
    // that text instead, even though the link remains.
    linked->Set_TextNr1(0);
    EXPECT_EQ(linked->Text1(), QStringLiteral("Aufträge"));
    linked->Set_TextNr1(501);
    EXPECT_EQ(linked->Text1(), QStringLiteral("Verkauf"));
    form->show();

    QList<TQorTileControlItem*> clicked;
    QObject::connect(c, &TQorTileControl::OnItemClick, [&](QObject* sender, TQorTileControlItem* item) {
        // The signal has to name the control as sender, not the tile that was clicked.
        EXPECT_EQ(sender, c);
        clicked << item;
    });
    QTest::mouseClick(c, Qt::LeftButton, Qt::NoModifier, centre(c, linked));
    QTest::mouseClick(c, Qt::LeftButton, Qt::NoModifier, centre(c, unlinked));
    // Both clicks reach the control's signal, but only the linked tile sends a start message. That
    // is why the later window has exactly one value, 120, after two clicks.
    EXPECT_EQ(clicked, (QList<TQorTileControlItem*>{linked, unlinked}));
    EXPECT_TRUE(first.started.isEmpty());
    EXPECT_EQ(later.started, QList<qintptr>{120});

    // An entry without row: no text, no picture; the window still decides what it starts.
    linked->Set_MainMenuID(999);
    // The link to a number without a row is accepted without an error. Text and picture of the
    // previous entry 120 must not linger.
    EXPECT_EQ(linked->_MainMenuText(), QString());
    EXPECT_TRUE(linked->ShownGlyph().isNull());
}

TEST_F(TileControlTest, TheEditMenuFollowsThePointAndTheCheckedItems)
{
    TQorTileControl* c = control();
    auto* outside = new TPopupMenu(form);
    // The pointer turns null if the menu is destroyed. It shows at the end of the test that even
    // the removal of the control left this menu alive, as its owner is the form.
    QPointer<TPopupMenu> outsideAlive(outside);
    c->SetPopupMenu(outside);
    c->Set_Editing(true);
    EXPECT_NE(c->PopupMenu(), outside); // released, not freed
    EXPECT_EQ(c->PopupMenu(), c->EditMenu());
    TQorTileControlItem* item = c->_AddItem();

    struct Row { const char* name; const char* caption; int image; bool overEmpty; bool overItem; };
    // The two flags give the expected Enabled state over an empty spot and over a tile. Deleting
    // the chosen tiles is off in both cases, because no tile is checked yet; its state depends on
    // the checks and not on the point. An image of -1 means that the entry has none.
    const Row rows[] = {
        {"miTCItemAdd", "Item erstellen", 143, true, true},
        {"miTCItemSelect", "Item auswählen         (Strg+Linksklick)", -1, false, true},
        {"miTCItemSize", "Item-Größe ändern   (Shift+Linksklick)", -1, false, true},
        {"miTCItemEdit", "Item bearbeiten", -1, false, true},
        {"miTCItemImageFile", "Item-ImageFile laden", -1, false, true},
        {"miTCItemsDelete", "Ausgewählte Items entfernen", 69, false, false},
        {"miTCClear", "TileControl leeren", 41, true, true},
        {"miTCDelete", "TileControl löschen", 89, true, true},
    };
    // The empty spot comes first and the tile second, so the loop ends with the tile focused. The
    // select command after the loop relies on that.
    for (bool overItem : {false, true}) {
        c->PopupAt(overItem ? centre(c, item) : QPoint(690, 490));
        EXPECT_EQ(c->FocusedItem(), overItem ? item : nullptr);
        const QList<TMenuItem*> items = c->EditMenu()->Items()->Items();
        ASSERT_EQ(items.size(), 8);
        for (int i = 0; i < 8; ++i) {
            SCOPED_TRACE(rows[i].name);
            EXPECT_EQ(items[i]->objectName(), QLatin1String(rows[i].name));
            // The captions in the table are plain char strings with umlauts, so they are decoded
            // as UTF-8 before comparing.
            EXPECT_EQ(items[i]->Caption(), QString::fromUtf8(rows[i].caption));
            EXPECT_EQ(items[i]->ImageIndex(), rows[i].image);
            EXPECT_EQ(items[i]->Enabled(), overItem ? rows[i].overItem : rows[i].overEmpty);
        }
    }
    // Checks the focused tile. This is what enables the delete command further down, although the
    // next right click goes to an empty spot.
    run(c, "miTCItemSelect");
    // A right click builds the menu for the point clicked; automatic module links that the
    // context menu added are dropped.
    auto* autoLink = new TQorMenuItem(c->EditMenu());
    // Marks the entry as one the context menu added by itself. The next rebuild has to remove and
    // free it; without that, each right click could leave another copy in the menu.
    autoLink->SetIsAutoLink();
    c->EditMenu()->Items()->Add(autoLink);
    QPointer<TQorMenuItem> autoLinkAlive(autoLink);
    // The event carries the position twice, in the control's coordinates and in those of the
    // screen. The local one decides which tile is focused, and here it is an empty spot.
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(690, 490), c->mapToGlobal(QPoint(690, 490)));
    QCoreApplication::sendEvent(c, &rightClick);
    EXPECT_EQ(c->FocusedItem(), nullptr);
    EXPECT_TRUE(autoLinkAlive.isNull());
    EXPECT_EQ(c->EditMenu()->Items()->Count(), 8);
    // The chosen tile keeps the delete command enabled while the edit command is off, since no
    // tile lies under the point.
    EXPECT_TRUE(menuItem(c, "miTCItemsDelete")->Enabled());
    EXPECT_FALSE(menuItem(c, "miTCItemEdit")->Enabled());

    // The three questions, each with No as default: No keeps, Yes acts.
    TQorTileControlItem* kept = c->_AddItem();
    // Answers are queued and used up one per dialog. The first run gets No and both tiles stay;
    // the second gets Yes and the checked one goes.
    answers.Then(mrNo).Then(mrYes);
    run(c, "miTCItemsDelete");
    EXPECT_EQ(c->ItemCount(), 2);
    run(c, "miTCItemsDelete");
    EXPECT_EQ(c->AllItems(), QList<TTileViewItem*>{kept});
    ASSERT_EQ(answers.shown.size(), 2);
    EXPECT_EQ(answers.shown[0].Text, QStringLiteral("Alle ausgewählte Items von TileControl \"tcDash\" entfernen?"));
    EXPECT_EQ(answers.shown[0].DefaultResult, mrNo);

    // One Yes is for clearing and one for deleting the control. Their questions are the entries 2
    // and 3 of the shown dialogs, after the two about the chosen tiles.
    answers.Then(mrYes).Then(mrYes);
    run(c, "miTCClear");
    EXPECT_EQ(c->ItemCount(), 0);
    // Clearing removes the tiles but does not leave the control without a group: one is there
    // afterwards.
    EXPECT_EQ(c->GroupCount(), 1);
    EXPECT_EQ(answers.shown[2].Text, QStringLiteral("Alle Objekte von TileControl \"tcDash\" entfernen?"));
    QPointer<TQorTileControl> alive(c);
    run(c, "miTCDelete");
    EXPECT_EQ(answers.shown[3].Text, QStringLiteral("TileControl \"tcDash\" wirklich entfernen?"));
    // The command runs inside a method of the control, so destroying the control at once would
    // return into a freed object. Its deletion is posted instead, and the next line delivers the
    // posted deletions, as no event loop runs here.
    EXPECT_TRUE(alive); // goes once the command has returned
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(alive);
    EXPECT_TRUE(outsideAlive) << "a menu assigned from outside is not the control's to free";
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(TileControlTest, EditModeOffFreesTheEditMenuAndLeavesNoPopup)
{
    TQorTileControl* c = control();
    c->Set_Editing(true);
    EXPECT_EQ(c->BorderStyle(), 1);
    EXPECT_EQ(c->CheckMode, TTileView::cmMultiple);
    EXPECT_TRUE(c->GroupMoving && c->GroupRenaming && c->ItemMoving);
    // No posted events are delivered before the check, so the pointer can be null there only if
    // the menu was freed at once and not by a deferred deletion.
    QPointer<TQorPopupMenu> menu(c->EditMenu());
    c->Set_Editing(false);
    EXPECT_TRUE(menu.isNull());
    // The control must let go of the freed menu as well, or a later right click would use a
    // dangling pointer.
    EXPECT_EQ(c->PopupMenu(), nullptr);
    EXPECT_EQ(c->BorderStyle(), 0);
    EXPECT_EQ(c->CheckMode, TTileView::cmNone);
    EXPECT_FALSE(c->GroupMoving || c->GroupRenaming || c->ItemMoving);
}

TEST_F(TileControlTest, ANewItemTakesTheFirstFreeNumber)
{
    // The names are taken by plain components of the form, not by tiles. The search for a free
    // name therefore has to look at everything the form owns, and it has to find the gap between 1
    // and 3.
    for (const char* name : {"item_1", "item_3"}) {
        auto* taken = new TComponent(form);
        taken->SetName(QLatin1String(name));
    }
    TQorTileControl* c = control();
    c->Set_Editing(true);
    // A point without a tile will do, since adding is offered everywhere.
    c->PopupAt(QPoint(5, 5));
    run(c, "miTCItemAdd");
    ASSERT_EQ(c->ItemCount(), 1);
    TTileViewItem* added = c->AllItems().first();
    EXPECT_EQ(added->objectName(), QStringLiteral("item_2"));
    EXPECT_EQ(added->Text1(), QStringLiteral("item_2"));
    // The new tile belongs to the form and not to the control, which is why its name must be
    // unique within the form.
    EXPECT_EQ(Components::Owner(added), form);
    // No group was made by hand, so the command also has to provide the first group for the tile.
    EXPECT_EQ(c->GroupCount(), 1);
    // With item_1 and item_3 taken before and item_2 just added, the next free number is 4.
    EXPECT_EQ(c->CreateNewName(QStringLiteral("item")), QStringLiteral("item_4"));
}

TEST_F(TileControlTest, TheEditBoxesRenameRetextRelinkAndResizeTheText)
{
    TQorTileControl* c = control();
    c->Set_Editing(true);
    TQorTileControlItem* item = c->_AddItem();
    item->SetName(QStringLiteral("item_1"));
    item->Set_MainMenuID(120);
    // The picture comes from entry 120. It is checked here so that its absence after the edit
    // proves that the link was removed.
    ASSERT_FALSE(item->ShownGlyph().isNull());
    auto* other = new TComponent(form);
    other->SetName(QStringLiteral("Taken"));

    // One text for each box, in the order the boxes open: name, heading, menu link and font size.
    // The last two are deliberately not numbers: "abc" turns the link into 0, while "x" leaves the
    // font size at 10.
    QStringList typed{QStringLiteral("tileA"), QStringLiteral("Hallo"), QStringLiteral("abc"), QStringLiteral("x")};
    QStringList initial;
    // Called while a box is open: it notes the preset value and then types the next text. Each box
    // takes one text from the list, so the list must hold as many texts as boxes will open. The
    // assertion leaves just this lambda, not the test.
    answers.whileShown = [&](const TShownDialog& d) {
        auto* edit = d.Dialog->findChild<QLineEdit*>(QStringLiteral("edValue"));
        ASSERT_NE(edit, nullptr);
        initial << edit->text();
        edit->setText(typed.takeFirst());
    };
    answers.Then(mrOk).Then(mrOk).Then(mrOk).Then(mrOk);
    c->PopupAt(centre(c, item));
    run(c, "miTCItemEdit");
    ASSERT_EQ(answers.shown.size(), 4);
    const QStringList prompts{QStringLiteral("Name"), QStringLiteral("Überschrift"), QStringLiteral("MainMenu-Link (mm_id)"),
                              QStringLiteral("Schriftgröße")};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(answers.shown[i].Caption, QStringLiteral("tcDash"));
        EXPECT_EQ(answers.shown[i].Text, prompts[i]);
    }
    // The heading is empty although the tile is linked to entry 120, because a link does not fill
    // Text1. The other boxes start with the current name, link and size.
    EXPECT_EQ(initial, (QStringList{QStringLiteral("item_1"), QString(), QStringLiteral("120"), QStringLiteral("10")}));
    EXPECT_EQ(item->objectName(), QStringLiteral("tileA"));
    EXPECT_EQ(item->Text1(), QStringLiteral("Hallo"));
    EXPECT_EQ(item->_MainMenuID(), 0);
    EXPECT_TRUE(item->ShownGlyph().isNull());
    EXPECT_EQ(item->Text1FontSize(), 10);

    // A name that is taken stops at the first box; a cancelled box keeps its value.
    typed = QStringList{QStringLiteral("Taken")};
    answers.Then(mrOk);
    // The error passes through the click handler to the caller. The count goes from 4 to 5
    // dialogs, so the three boxes after the name were not opened.
    EXPECT_THROW(run(c, "miTCItemEdit"), EComponentError);
    EXPECT_EQ(answers.shown.size(), 5);
    EXPECT_EQ(item->objectName(), QStringLiteral("tileA"));
    // The hook has to go first: the list of typed texts is empty by now, and taking from an empty
    // list is not allowed.
    answers.whileShown = nullptr;
    answers.Then(mrCancel).Then(mrCancel).Then(mrCancel).Then(mrCancel);
    run(c, "miTCItemEdit");
    EXPECT_EQ(item->objectName(), QStringLiteral("tileA"));
    EXPECT_EQ(item->Text1(), QStringLiteral("Hallo"));
}

TEST_F(TileControlTest, DashboardPicturesAndTheLinkedEntrysPicture)
{
    // Six pictures get the indexes 0 to 5 in the order of the colours, so index 5 is the green
    // one. None of them is red, which keeps them apart from the picture of entry 120.
    TImageList list(nullptr, 16, 16);
    const QColor colours[] = {Qt::black, Qt::white, Qt::gray, Qt::cyan, Qt::magenta, Qt::green};
    for (const QColor& colour : colours) {
        QPixmap p(16, 16);
        p.fill(colour);
        list.Add(p);
    }
    // The list is a static member and so shared by all tile controls. It must be set before a tile
    // asks for a picture by index.
    TQorTileControl::FDashBoardsImageList = &list;
    TQorTileControl* c = control();
    TQorTileControlItem* item = c->_AddItem();
    item->Set_MainMenuID(120);
    item->Set_ImageIndex(5);
    EXPECT_EQ(item->_ImageIndex(), 5);
    // A dashboard picture wins over that of the linked entry. Setting the index back to -1 brings
    // the entry's red picture back, as the link was kept all along.
    EXPECT_EQ(colourOf(item->ShownGlyph()), QColor(Qt::green));
    item->Set_ImageIndex(-1);
    EXPECT_EQ(colourOf(item->ShownGlyph()), QColor(Qt::red));
    // The list is a local variable, so the shared pointer is cleared before the list goes out of
    // scope; otherwise later tests would read a destroyed object.
    TQorTileControl::FDashBoardsImageList = nullptr;
}

TEST_F(TileControlTest, APictureFileIsKeptWithThePageAndBadFilesChangeNothing)
{
    QTemporaryDir dir;
    const QString big = dir.filePath("big.png");
    {
        // The inner block ends the life of the file object, which writes out and closes the file
        // before the control opens it.
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(SolidPng(Qt::blue, 600, 300));
    }
    const QString text = dir.filePath("notes.png");
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The name ends in .png but the content is text, so the refusal has to come from reading
        // the content and not from the extension.
        f.write("no picture at all");
    }

    TQorFrame page;
    Components::SetName(&page, QStringLiteral("Page1"));
    auto* c = qobject_cast<TQorTileControl*>(ClassRegistry::Create(QStringLiteral("TQorTileControl"), &page));
    Components::SetName(c, QStringLiteral("tcDash"));
    c->Set_Editing(true);
    TQorTileControlItem* item = c->_AddItem();
    item->SetName(QStringLiteral("item_1"));
    item->Set_MainMenuID(121);

    QString pick;
    // The chosen path is captured by reference, so the test can change it between two runs of the
    // command. Dialogs other than the file dialog, such as the question about clearing, fail the
    // cast and are left alone.
    answers.whileShown = [&pick](const TShownDialog& d) {
        if (auto* files = qobject_cast<QFileDialog*>(d.Dialog))
            files->selectFile(pick);
    };
    c->PopupAt(c->ItemRect(item).center());
    pick = big;
    answers.Then(mrOk);
    run(c, "miTCItemImageFile");
    ASSERT_FALSE(item->ShownGlyph().isNull());
    // The picture is reduced to at most 256 pixels on its longer side with the proportions kept:
    // 600 x 300 becomes 256 wide and 300 * 256 / 600 = 128 high.
    EXPECT_EQ(item->ShownGlyph().size(), QSize(256, 128));
    EXPECT_EQ(colourOf(item->ShownGlyph()), QColor(Qt::blue));
    // A picture from a file is held by the tile itself and does not occupy an index in the
    // dashboard list.
    EXPECT_EQ(item->_ImageIndex(), -1);

    // A file that is no picture: a clear error, the picture stays.
    pick = text;
    answers.Then(mrOk);
    try {
        run(c, "miTCItemImageFile");
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        // The message has to name the file, so the user can tell which one was refused.
        EXPECT_TRUE(e.Message().contains(QStringLiteral("notes.png"))) << e.Message().toStdString();
    }
    EXPECT_EQ(colourOf(item->ShownGlyph()), QColor(Qt::blue));

    // Saved and read again, the picture comes back.
    TQorSerializer serializer;
    const QString dfm = serializer.WriteDFM(&page);
    EXPECT_TRUE(dfm.contains(QStringLiteral("_Picture = {"))) << dfm.toStdString();
    TQorFrame copy;
    Components::SetName(&copy, QStringLiteral("Page1"));
    serializer.ReadDFM(dfm, &copy);
    EXPECT_FALSE(serializer.HasErrors());
    auto* read = qobject_cast<TQorTileControlItem*>(Components::FindComponent(&copy, QStringLiteral("item_1")));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->ShownGlyph().size(), QSize(256, 128));
    EXPECT_EQ(colourOf(read->ShownGlyph()), QColor(Qt::blue));
    // The link to entry 121 is read back along with the tile's own picture; the one does not
    // replace the other.
    EXPECT_EQ(read->_MainMenuText(), QStringLiteral("Lager"));

    // No file chosen: the question, Yes as default; Yes clears the picture.
    answers.Then(mrCancel).Then(mrYes);
    run(c, "miTCItemImageFile");
    EXPECT_EQ(answers.shown.last().Text, QStringLiteral("Bild löschen?"));
    EXPECT_EQ(answers.shown.last().DefaultResult, mrYes);
    // The tile is still linked to entry 121, yet nothing is shown: that entry supplies no picture
    // to fall back on. The second check shows that the stored data is gone too, not just the
    // display.
    EXPECT_TRUE(item->ShownGlyph().isNull());
    EXPECT_TRUE(item->_Picture().isEmpty());
}

TEST_F(TileControlTest, APageWithTilesReadsBackAsItWasWritten)
{
    TQorFrame page;
    Components::SetName(&page, QStringLiteral("Page1"));
    auto* c = qobject_cast<TQorTileControl*>(ClassRegistry::Create(QStringLiteral("TQorTileControl"), &page));
    Components::SetName(c, QStringLiteral("tcDash"));
    c->setGeometry(5, 6, 620, 410);
    TQorTileControlGroup* byNumber = c->_AddGroup();
    byNumber->SetName(QStringLiteral("grSales"));
    // One group has its caption from text number 501 and the other a caption of its own. The two
    // take different ways: the first is stored as a number, the second as text.
    byNumber->Set_TextNr(501);
    TQorTileControlGroup* own = c->_AddGroup();
    own->SetName(QStringLiteral("grOwn"));
    // The quotes inside the caption test that the page text escapes them, since strings there are
    // enclosed in the same character.
    own->SetCaption(QStringLiteral("Eigene 'Kacheln'"));
    struct Tile { const char* name; TQorTileControlGroup* group; int size; int rows; int menuId; };
    // The tiles are listed group by group, in the order AllItems returns them, so the index i fits
    // both lists below. The middle one has menu number 0, which means no link.
    const Tile tiles[] = {{"item_1", byNumber, TTileViewItem::Small, 2, 120},
                          {"item_2", byNumber, TTileViewItem::ExtraLarge, 1, 0},
                          {"item_3", own, TTileViewItem::Large, 1, 121}};
    for (const Tile& t : tiles) {
        TQorTileControlItem* item = c->_AddItem(t.group);
        item->SetName(QLatin1String(t.name));
        item->SetSize(t.size);
        item->SetRowCount(t.rows);
        item->Set_MainMenuID(t.menuId);
        item->SetText1(QStringLiteral("Kachel ") + QLatin1String(t.name));
    }

    TQorSerializer serializer;
    const QString dfm = serializer.WriteDFM(&page);
    EXPECT_TRUE(dfm.contains(QStringLiteral("ExplicitWidth = 620"))) << dfm.toStdString();
    // Storing the caption would freeze the wording; with the number alone, the caption is looked
    // up again when the page is read.
    EXPECT_FALSE(dfm.contains(QStringLiteral("Verkauf"))) << "a caption from a text number is not stored";
    // The menu text follows from the link in the same way and must not appear in the page text.
    EXPECT_FALSE(dfm.contains(QStringLiteral("_MainMenuText")));

    TQorFrame copy;
    Components::SetName(&copy, QStringLiteral("Page1"));
    serializer.ReadDFM(dfm, &copy);
    EXPECT_FALSE(serializer.HasErrors());
    auto* read = qobject_cast<TQorTileControl*>(Components::FindComponent(&copy, QStringLiteral("tcDash")));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->geometry(), QRect(5, 6, 620, 410));
    ASSERT_EQ(read->GroupCount(), 2);
    // The caption is back although the page text did not contain it, so reading has resolved
    // number 501.
    EXPECT_EQ(read->Groups()[0]->Caption(), QStringLiteral("Verkauf"));
    EXPECT_EQ(read->Groups()[1]->Caption(), QStringLiteral("Eigene 'Kacheln'"));
    const QList<TTileViewItem*> items = read->AllItems();
    ASSERT_EQ(items.size(), 3);
    for (int i = 0; i < 3; ++i) {
        auto* item = qobject_cast<TQorTileControlItem*>(items[i]);
        SCOPED_TRACE(tiles[i].name);
        EXPECT_EQ(item->objectName(), QLatin1String(tiles[i].name));
        EXPECT_EQ(item->Group()->objectName(), tiles[i].group->objectName());
        EXPECT_EQ(item->Size(), tiles[i].size);
        EXPECT_EQ(item->RowCount(), tiles[i].rows);
        EXPECT_EQ(item->_MainMenuID(), tiles[i].menuId);
        EXPECT_EQ(item->Text1(), QStringLiteral("Kachel ") + QLatin1String(tiles[i].name));
    }
    EXPECT_EQ(qobject_cast<TQorTileControlItem*>(items[0])->_MainMenuText(), QStringLiteral("Aufträge"));
    // Writing the copy must give the same text, character for character. This also covers the
    // stored properties that the checks above do not compare one by one.
    EXPECT_EQ(serializer.WriteDFM(&copy), dfm);
}

TEST_F(TileControlTest, BadTileValuesInAPageAreReadErrorsAndWrittenBackUnchanged)
{
    // Three values are bad: a size that does not exist, a row count of 3, and bytes that are no
    // picture. The valid Text1 comes after them and shows that reading goes on past an error.
    const QString text = QStringLiteral("object Page1: TQorFrame\n"
                                        "  object tcDash: TQorTileControl\n"
                                        "    object grA: TQorTileControlGroup\n"
                                        "      object item_1: TQorTileControlItem\n"
                                        "        Size = 7\n"
                                        "        RowCount = 3\n"
                                        "        _Picture = {0011AABB}\n"
                                        "        Text1 = 'ok'\n"
                                        "      end\n"
                                        "    end\n"
                                        "  end\n"
                                        "end\n");
    TQorFrame page;
    Components::SetName(&page, QStringLiteral("Page1"));
    TQorSerializer serializer;
    serializer.ReadDFM(text, &page);
    ASSERT_TRUE(serializer.HasErrors());
    QStringList failed;
    for (const TReadError& e : serializer.ReadErrors())
        failed << e.property;
    // Each bad value gives one error with the name of its property, in the order of the text.
    EXPECT_EQ(failed, (QStringList{QStringLiteral("Size"), QStringLiteral("RowCount"), QStringLiteral("_Picture")}));
    auto* item = qobject_cast<TQorTileControlItem*>(Components::FindComponent(&page, QStringLiteral("item_1")));
    ASSERT_NE(item, nullptr);
    // A refused value is not clamped to the nearest valid one: the tile keeps what a new tile has,
    // the regular size with one row.
    EXPECT_EQ(item->Size(), TTileViewItem::Regular);
    EXPECT_EQ(item->RowCount(), 1);
    EXPECT_TRUE(item->ShownGlyph().isNull());
    EXPECT_EQ(item->Text1(), QStringLiteral("ok"));
    // The refused values are written back as they were read, so opening and saving a page does not
    // lose data that could not be used.
    const QString again = serializer.WriteDFM(&page);
    // The opening of the picture value and its digits are looked for separately, so the check does
    // not depend on whether a line break stands between them.
    for (const char* line : {"Size = 7", "RowCount = 3", "_Picture = {", "0011AABB}"})
        EXPECT_TRUE(again.contains(QLatin1String(line))) << line << "\n" << again.toStdString();
}

TEST_F(TileControlTest, OnItemClickIsBoundByNameOnlyToAHandlerOfThePage)
{
    // Builds the same page for each handler name. Page and control stay equal, so a different
    // outcome can come only from the name put in for %1.
    const auto text = [](const char* handler) {
        return QStringLiteral("object Page1: TTilePage\n"
                              "  object tcDash: TQorTileControl\n"
                              "    OnItemClick = %1\n"
                              "    object grA: TQorTileControlGroup\n"
                              "      object item_1: TQorTileControlItem\n"
                              "      end\n"
                              "    end\n"
                              "  end\n"
                              "end\n")
            .arg(QLatin1String(handler));
    };
    TQorSerializer serializer;
    TTilePage page;
    Components::SetName(&page, QStringLiteral("Page1"));
    serializer.ReadDFM(text("TileClicked"), &page);
    EXPECT_FALSE(serializer.HasErrors());
    auto* item = qobject_cast<TQorTileControlItem*>(Components::FindComponent(&page, QStringLiteral("item_1")));
    ASSERT_NE(item, nullptr);
    // Runs the tile's click directly. No window has to be shown and no position computed, as only
    // the binding is tested.
    item->DoClick(Qt::NoModifier);
    EXPECT_EQ(page.clicked, QList<TQorTileControlItem*>{item});
    EXPECT_TRUE(serializer.WriteDFM(&page).contains(QStringLiteral("OnItemClick = TileClicked")));

    TTilePage other;
    Components::SetName(&other, QStringLiteral("Page1"));
    // Every QObject has the slot deleteLater, and it can be called by name. If any callable method
    // of the page were accepted, a click would post the page's deletion, and the control would go
    // with it.
    serializer.ReadDFM(text("deleteLater"), &other);
    ASSERT_TRUE(serializer.HasErrors());
    EXPECT_EQ(serializer.ReadErrors().first().property, QStringLiteral("OnItemClick"));
    auto* control = qobject_cast<TQorTileControl*>(Components::FindComponent(&other, QStringLiteral("tcDash")));
    ASSERT_NE(control, nullptr);
    QPointer<TQorTileControl> alive(control);
    qobject_cast<TQorTileControlItem*>(Components::FindComponent(&other, QStringLiteral("item_1")))->DoClick(Qt::NoModifier);
    // Delivers a deletion the click might have posted. Without this line the control would still
    // be alive at the check even if the wrong method had run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive);
    // The refused name stays in the page text, like other values that could not be read.
    EXPECT_TRUE(serializer.WriteDFM(&other).contains(QStringLiteral("OnItemClick = deleteLater")));
}

// The control in edit mode after moving a tile and renaming a group by mouse, kept as an
// artefact and checked by its pixels.
TEST_F(TileControlTest, EditModeByMouseRenderedAsArtefact)
{
    TQorTileControl* c = control();
    c->Set_Editing(true);
    TQorTileControlGroup* left = c->_AddGroup();
    left->SetCaption(QStringLiteral("Links"));
    TQorTileControlGroup* right = c->_AddGroup();
    right->SetCaption(QStringLiteral("Rechts"));
    TQorTileControlItem* a = c->_AddItem(left);
    TQorTileControlItem* b = c->_AddItem(left);
    TQorTileControlItem* d = c->_AddItem(right);
    a->SetText1(QStringLiteral("A"));
    b->SetText1(QStringLiteral("B"));
    d->SetText1(QStringLiteral("D"));
    a->Set_MainMenuID(120);
    form->show();

    // Drag B onto D: B goes before D in the right group.
    const QPoint from = centre(c, b);
    const QPoint to = centre(c, d);
    QTest::mousePress(c, Qt::LeftButton, Qt::NoModifier, from);
    // A move has no button of its own, so the first argument is NoButton; the left button stands
    // in the second as being held. This is how a widget tells a drag from a mere movement.
    QMouseEvent move(QEvent::MouseMove, QPointF(to), c->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(c, &move);
    QTest::mouseRelease(c, Qt::LeftButton, Qt::NoModifier, to);
    EXPECT_EQ(left->Items(), QList<TTileViewItem*>{a});
    EXPECT_EQ(right->Items(), (QList<TTileViewItem*>{b, d}));

    // Double click on a caption: renamed in place.
    QTest::mouseDClick(c, Qt::LeftButton, Qt::NoModifier, c->GroupCaptionRect(right).center());
    ASSERT_NE(c->RenameEditor(), nullptr);
    c->RenameEditor()->setText(QStringLiteral("Neu"));
    // The signal is sent by hand in place of the Enter key or the loss of focus, which would
    // otherwise end the input.
    Q_EMIT c->RenameEditor()->editingFinished();
    EXPECT_EQ(right->Caption(), QStringLiteral("Neu"));
    EXPECT_EQ(c->RenameEditor(), nullptr);
    // If the editor was released with a deferred deletion, it is destroyed here and cannot appear
    // in the picture taken below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // One tile is checked and the others are not, so a single picture shows both kinds of tile.
    QTest::mouseClick(c, Qt::LeftButton, Qt::ControlModifier, centre(c, d));
    ASSERT_TRUE(d->Checked());
    const QImage img = c->grab().toImage();
    const QString artefacts = QStringLiteral(QOR_BIN_DIR "/../artifacts");
    // QImage::save does not create folders, so the path is made first.
    QDir().mkpath(artefacts);
    EXPECT_TRUE(img.save(artefacts + QStringLiteral("/tiles_edit_mode.png")));

    EXPECT_EQ(QColor(img.pixel(0, 250)), QColor(0x9a, 0xb0, 0xc8)) << "border of edit mode";
    EXPECT_EQ(QColor(img.pixel(c->width() - 20, c->height() - 20)), QColor(0x1f, 0x2a, 0x3a)) << "background";
    const QRect ra = c->ItemRect(a);
    EXPECT_EQ(QColor(img.pixel(ra.left() + 3, ra.top() + 3)), QColor(0x2b, 0x57, 0x9a)) << "unchecked tile";
    // Two fifths of the way down the tile lies within the entry's picture. The corner read above
    // is outside it and shows the colour of the tile itself.
    EXPECT_EQ(QColor(img.pixel(ra.center().x(), ra.top() + ra.height() * 2 / 5)), QColor(Qt::red)) << "entry picture";
    const QRect rd = c->ItemRect(d);
    EXPECT_EQ(QColor(img.pixel(rd.right() - 3, rd.top() + 3)), QColor(0xff, 0xd0, 0x40)) << "check mark";
    // Taken at half height near the left edge, away from the check mark in the upper right corner.
    EXPECT_EQ(QColor(img.pixel(rd.left() + 8, rd.center().y())), QColor(0x1e, 0x6f, 0xc8)) << "checked tile";
    // The caption is drawn: light pixels in the caption row of the renamed group.
    const QRect caption = c->GroupCaptionRect(right);
    int light = 0;
    // Counts the light pixels in the first 60 columns of the caption. A low limit of more than 10
    // is used instead of exact pixels, because fonts are drawn differently from system to system.
    for (int x = caption.left(); x < caption.left() + 60; ++x)
        for (int y = caption.top(); y <= caption.bottom(); ++y)
            light += QColor(img.pixel(x, y)).lightness() > 160;
    EXPECT_GT(light, 10);

    // Press, a single move straight to the target, and release, as done by hand above. The caller
    // computes the points before the call, so they refer to the layout before the drag.
    const auto drag = [c](const QPoint& from, const QPoint& to) {
        QTest::mousePress(c, Qt::LeftButton, Qt::NoModifier, from);
        QMouseEvent move(QEvent::MouseMove, QPointF(to), c->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(c, &move);
        QTest::mouseRelease(c, Qt::LeftButton, Qt::NoModifier, to);
    };
    // A group dragged by its caption onto another group takes its place.
    drag(c->GroupCaptionRect(left).center(), c->GroupRect(right).center());
    // The right group was second and is now first, because the left one was dropped on it and took
    // over its position.
    EXPECT_EQ(c->Groups(), (QList<TTileViewGroup*>{right, left}));
    // Outside edit mode nothing moves.
    c->Set_Editing(false);
    // The same two gestures that worked above, one on a tile and one on a caption, now must leave
    // tiles and groups as they are.
    drag(centre(c, a), centre(c, d));
    drag(c->GroupCaptionRect(left).center(), c->GroupRect(right).center());
    EXPECT_EQ(left->Items(), QList<TTileViewItem*>{a});
    EXPECT_EQ(c->Groups(), (QList<TTileViewGroup*>{right, left}));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

} // namespace

#include "TileControlTest.moc"

TEST_F(TileControlTest, APageOfManyLinkedTilesReadsItsEntriesInOneQuery)
{
    const int tiles = 2000;
    // Creates the texts 800001 to 802000; the text for n reads "Eintrag n".
    db.exec(QStringLiteral("INSERT INTO text0 (t_nr, t_feld0) SELECT 800000 + n, 'Eintrag ' || n FROM generate_series(1, %1) n")
                .arg(tiles));
    // Creates the entries 1001 to 3000, each pointing to its text. Even n get a blue picture and
    // odd n get none. The "% 2" in the SQL is left alone by arg(), since a place marker needs its
    // digit directly after the percent sign.
    db.exec(QStringLiteral("INSERT INTO mainmenu (mm_id, mm_textno, mm_image) SELECT 1000 + n, 800000 + n, "
                           "CASE WHEN n % 2 = 0 THEN decode('%1', 'hex') END FROM generate_series(1, %2) n")
                .arg(QString::fromLatin1(SolidPng(Qt::blue).toHex()))
                .arg(tiles));
    // Called after the inserts and before the first link, so that the new texts are known when the
    // tiles ask for them.
    TDM1::ReloadTextX();

    TQorFrame page;
    Components::SetName(&page, QStringLiteral("Page1"));
    auto* c = qobject_cast<TQorTileControl*>(ClassRegistry::Create(QStringLiteral("TQorTileControl"), &page));
    Components::SetName(c, QStringLiteral("tcDash"));
    for (int g = 0; g < 4; ++g)
        c->_AddGroup()->SetName(QStringLiteral("group_%1").arg(g + 1));
    // The tile with index i goes to group i % 4 and is linked to entry 1001 + i, so item_2 has
    // entry 1002. The sizes change with every tile as well, through the values 0 to 3.
    for (int i = 0; i < tiles; ++i) {
        TQorTileControlItem* item = c->_AddItem(static_cast<TQorTileControlGroup*>(c->Groups()[i % 4]));
        item->SetName(QStringLiteral("item_%1").arg(i + 1));
        item->SetSize(i % 4);
        // The last tile names an entry that does not exist.
        item->Set_MainMenuID(i + 1 < tiles ? 1001 + i : 999999);
    }
    TQorSerializer serializer;
    const QString dfm = serializer.WriteDFM(&page);

    TQorFrame copy;
    Components::SetName(&copy, QStringLiteral("Page1"));
    // The counter is read after the page was built and written, so the difference covers just the
    // reading of the copy.
    const qint64 before = DM1->GetQorDatabase().DBCalls();
    serializer.ReadDFM(dfm, &copy);
    // A single query for 2000 linked tiles: the links have to be collected while reading and
    // resolved together. One query per tile would make the difference grow with the page.
    EXPECT_EQ(DM1->GetQorDatabase().DBCalls() - before, 1);
    EXPECT_FALSE(serializer.HasErrors());
    auto* read = qobject_cast<TQorTileControl*>(Components::FindComponent(&copy, QStringLiteral("tcDash")));
    ASSERT_NE(read, nullptr);
    const QList<TTileViewItem*> items = read->AllItems();
    ASSERT_EQ(items.size(), tiles);
    for (TTileViewItem* plain : items) {
        auto* item = qobject_cast<TQorTileControlItem*>(plain);
        // Undoes the offset of the entries: 1002 gives n = 2, hence the text "Eintrag 2" and a
        // blue picture. The number 999999 is outside this scheme and is handled first.
        const int n = item->_MainMenuID() - 1000;
        SCOPED_TRACE(item->objectName().toStdString());
        if (item->_MainMenuID() == 999999) {
            EXPECT_EQ(item->_MainMenuText(), QString());
            EXPECT_TRUE(item->ShownGlyph().isNull());
            continue;
        }
        EXPECT_EQ(item->_MainMenuText(), QStringLiteral("Eintrag %1").arg(n));
        // For odd n the expected value is an invalid colour, which is what colourOf returns when
        // there is no picture.
        EXPECT_EQ(colourOf(item->ShownGlyph()), n % 2 == 0 ? QColor(Qt::blue) : QColor());
    }
    EXPECT_EQ(serializer.WriteDFM(&copy), dfm);
    // Linked outside of reading, an item reads its entry at once.
    TQorTileControlItem* later = read->_AddItem();
    // No page is being read now, so nothing would resolve a collected link later; the text must be
    // there right after the call.
    later->Set_MainMenuID(1002);
    EXPECT_EQ(later->_MainMenuText(), QStringLiteral("Eintrag 2"));
}

TEST_F(TileControlTest, PicturesDeclaringHugeSizesAreRefusedBeforeDecoding)
{
    const QByteArray huge = DeclaredPicture::Png(15000, 15000);
    TQorTileControl* c = control();
    TQorTileControlItem* item = c->_AddItem();
    // A good picture is set first, so that the refusal can be seen to leave both the stored bytes
    // and the display untouched.
    item->Set_Picture(SolidPng(Qt::green));
    const QByteArray kept = item->_Picture();
    try {
        item->Set_Picture(huge);
        ADD_FAILURE() << "a picture of 15000 x 15000 pixels was taken";
    } catch (const Exception& e) {
        // The message has to give the size that was refused.
        EXPECT_TRUE(e.Message().contains(QStringLiteral("15000 x 15000"))) << e.Message().toStdString();
    }
    EXPECT_EQ(item->_Picture(), kept);
    EXPECT_EQ(colourOf(item->ShownGlyph()), QColor(Qt::green));

    // The same picture as a menu entry's: the tile shows no picture and says why.
    db.exec(QStringLiteral("INSERT INTO mainmenu (mm_id, mm_textno, mm_image) VALUES (130, 500, decode('%1', 'hex'))")
                .arg(QString::fromLatin1(huge.toHex())));
    TQorTileControlItem* linked = c->_AddItem();
    // A link to such an entry raises the error out of the setter, and the tile is left without a
    // picture.
    EXPECT_THROW(linked->Set_MainMenuID(130), Exception);
    EXPECT_TRUE(linked->ShownGlyph().isNull());

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("huge.png"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(huge);
    // Closed before loading, so that the whole content is on disk when the control reads the file.
    out.close();
    EXPECT_THROW(item->LoadPictureFile(file), Exception);
    EXPECT_EQ(item->_Picture(), kept);
}

TEST_F(TileControlTest, TilesArePackedFirstFitAndLongGroupCaptionsEndInAnEllipsis)
{
    TQorTileControl* c = control();
    TQorTileControlGroup* group = c->_AddGroup();
    // The second small tile fills the first row beside the first; tiles that do not fit
    // there go below the large ones, into the first gap that holds them.
    struct Placed { int size; int rows; int col; int row; };
    // Column and row are the expected cell of the upper left corner. The large tiles at rows 1 and
    // 3 are two rows high, so the next free row is 5. The fourth tile still goes back to row 0,
    // column 1. The last one lands at column 2, row 7, below the small tile that starts at row 5
    // and beside the two-row regular one.
    const Placed tiles[] = {{TTileViewItem::Small, 1, 0, 0}, {TTileViewItem::Large, 1, 0, 1},
                            {TTileViewItem::Large, 1, 0, 3}, {TTileViewItem::Small, 1, 1, 0},
                            {TTileViewItem::Regular, 2, 0, 5}, {TTileViewItem::Small, 2, 2, 5},
                            {TTileViewItem::Regular, 1, 2, 7}};
    QList<TTileViewItem*> items;
    for (const Placed& t : tiles) {
        TTileViewItem* item = c->_AddItem(group);
        item->SetSize(t.size);
        item->SetRowCount(t.rows);
        items << item;
    }
    const int pitch = TTileView::CellSize + TTileView::Gap;
    // The first cell starts below the caption, so the caption's height is added to the top of the
    // group.
    const QPoint origin = c->GroupRect(group).topLeft() + QPoint(0, TTileView::CaptionHeight);
    for (int i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        const QSize span = TTileView::CellSpan(tiles[i].size, tiles[i].rows);
        // A tile over several cells also covers the gaps between them, but not the one after the
        // last. Two cells are 2 * (CellSize + Gap) - Gap wide, which is 2 * CellSize + Gap.
        EXPECT_EQ(c->ItemRect(items[i]),
                  QRect(origin + QPoint(tiles[i].col * pitch, tiles[i].row * pitch),
                        QSize(span.width() * pitch - TTileView::Gap, span.height() * pitch - TTileView::Gap)));
    }

    group->SetCaption(QStringLiteral("Auftragseingang und Rechnungsausgang des laufenden Geschäftsjahres"));
    const int width = c->GroupCaptionRect(group).width() - 2;
    const QString shown = c->ShownCaption(group, width);
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    // Measured in the control's own caption font and with the ellipsis included, since the dots
    // need room as well.
    EXPECT_LE(QFontMetrics(c->CaptionFont()).horizontalAdvance(shown), width);
    group->SetCaption(QStringLiteral("Verkauf"));
    // A caption that fits in the same width is returned unchanged, without an ellipsis.
    EXPECT_EQ(c->ShownCaption(group, width), QStringLiteral("Verkauf"));
}

TEST_F(TileControlTest, TileSizesAreWrittenByNameAndStoredNumbersStillRead)
{
    // The first tile has its size as a number, the second as a name; both spellings must be read
    // without an error.
    const QString text = QStringLiteral("object Page1: TQorFrame\n"
                                        "  object tcDash: TQorTileControl\n"
                                        "    object grA: TQorTileControlGroup\n"
                                        "      object item_1: TQorTileControlItem\n"
                                        "        Size = 2\n"
                                        "      end\n"
                                        "      object item_2: TQorTileControlItem\n"
                                        "        Size = tcisExtraLarge\n"
                                        "      end\n"
                                        "    end\n"
                                        "  end\n"
                                        "end\n");
    TQorFrame page;
    Components::SetName(&page, QStringLiteral("Page1"));
    TQorSerializer serializer;
    serializer.ReadDFM(text, &page);
    EXPECT_FALSE(serializer.HasErrors());
    const struct {
        const char* name;
        int size;
        // The text expected when the page is written again. The number 2 comes back as tcisLarge,
        // so a stored number turns into a name with the next save.
        const char* written;
    } items[] = {{"item_1", TTileViewItem::Large, "Size = tcisLarge"}, {"item_2", TTileViewItem::ExtraLarge, "Size = tcisExtraLarge"}};
    const QString again = serializer.WriteDFM(&page);
    for (const auto& i : items) {
        SCOPED_TRACE(i.name);
        auto* item = qobject_cast<TQorTileControlItem*>(Components::FindComponent(&page, QLatin1String(i.name)));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->Size(), i.size);
        EXPECT_TRUE(again.contains(QLatin1String(i.written))) << again.toStdString();
    }
}
