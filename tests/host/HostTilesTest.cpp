// Dashboard tiles in the host: the main window lends tiles its picture list while it
// lives, and a tile starts only entries the user's menu shows.
#include "host/FormMainMenu.h"
#include "host/HostErrors.h"
#include "tests/host/HostFixture.h"

#include "Komponenten/Controls/QorTileControl.h"
#include "Komponenten/USysModule.h"

#include <QPointer>
#include <QScopeGuard>

namespace {

// Checks both directions of the link between dashboard tiles and the main window: the window
// provides the pictures through a static pointer, and a click on a tile goes back to it to start a
// menu entry. Unattended mode is switched on before the login in SetUp, so that it already applies
// when the session and windows are created.
class HostTilesTest : public HostFixture
{
protected:
    void SetUp() override
    {
        HostErrors::SetUnattended(true);
        HostFixture::SetUp();
    }
};

TEST_F(HostTilesTest, TheMainWindowLendsTilesItsPicturesWhileItLives)
{
    ASSERT_EQ(TQorTileControl::FDashBoardsImageList, nullptr);
    // DMSys has to exist before the main window, whose list is compared with ImageListHot below.
    TDMSys::ModulInitialize(nullptr);
    // The guard also runs when an ASSERT leaves the test early.
    const auto finalize = qScopeGuard([] { TDMSys::ModulFinalize(); });
    ASSERT_NE(DMSys, nullptr);
    {
        // The inner block ends the window's life, after which the static pointer must be null
        // again.
        TFormMainMenu form(session);
        TImageList* list = TQorTileControl::FDashBoardsImageList;
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->Width(), 32);
        EXPECT_GT(list->Count(), 300);
        EXPECT_EQ(list->Count(), DMSys->ImageListHot->Count());
        TQorTileControl tiles;
        TQorTileControlItem* item = tiles._AddItem();
        EXPECT_EQ(item->GlyphImages(), list);
    }
    EXPECT_EQ(TQorTileControl::FDashBoardsImageList, nullptr);
}

TEST_F(HostTilesTest, ATileStartsOnlyEntriesTheUsersMenuShows)
{
    // Both rows name the same entry point, so mm_hidden is the only difference that matters.
    AddRow(7, 0, 1, QStringLiteral("Testformular"), QStringLiteral("NULL"), QStringLiteral("HostTest.M"),
           QStringLiteral("HOSTTESTFORM"));
    AddRow(8, 0, 2, QStringLiteral("Versteckt"), QStringLiteral("NULL"), QStringLiteral("HostTest.M"),
           QStringLiteral("HOSTTESTFORM"));
    db.exec("UPDATE mainmenu SET mm_hidden = true WHERE mm_id = 8");
    TFormMainMenu form(session);
    form.ReloadMenu();

    TQorTileControl tiles;
    TQorTileControlItem* hidden = tiles._AddItem();
    hidden->Set_MainMenuID(8);
    TQorTileControlItem* shown = tiles._AddItem();
    shown->Set_MainMenuID(7);

    // Clicked first, while no form is open, so the empty list shows that nothing was started.
    hidden->DoClick(Qt::NoModifier);
    EXPECT_TRUE(form.OpenedForms().isEmpty());
    EXPECT_TRUE(form.LastMessage().contains(QStringLiteral("8"))) << form.LastMessage().toStdString();

    shown->DoClick(Qt::NoModifier);
    ASSERT_EQ(form.OpenedForms().size(), 1);
    EXPECT_EQ(form.OpenedForms().first()->objectName(), QStringLiteral("FormHostTest"));
    qDeleteAll(form.OpenedForms());
}

} // namespace
