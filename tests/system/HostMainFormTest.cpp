// The host's main form: THauptForm holding the main-menu window, an entry of a test module
// opened from the menu, the module shutdown at closing (close routine, then the module's
// finalization, each once; a second shutdown runs none), the feed of the log window's ring
// of active controls, and the input prompt through the dialog seam.
#include "host/FormMainMenu.h"
#include "host/HauptForm.h"
#include "host/HostSession.h"
#include "Komponenten/TavrinUtils.Dialogs.h"
#include "Komponenten/TavrinUtils.InputQuestion.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/TavrinCommon.Modules.h"
#include "outside/Gorvath280/TavrinCommon.Settings.h"
#include "outside/Heskel280/Heskel280Package.h"
#include "outside/Heskel280/UModulFunctions.h"
#include "outside/Nashek280/UExecLogFormAbstract.h"
#include "platform/ui/Application.h"
#include "tests/dialogs/ScriptedAnswerer.h"
#include "tests/support/HostLogin.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

// Drives a THauptForm against a test database and a module folder, with scripted answers taking
// the place of a user at the dialogs. The fixture sets process-wide state (dialogs, package,
// module folder, local store) before each test and resets it afterwards, while the main form
// itself lives inside the test body. Menu tests go from a row of mainmenu through the menu window
// to the module's form, then read the module's event lines back to see what ran at closing. The
// focus and ring tests use static members of the log form class, so they clear the ring before
// feeding it.
class TTestLogForm : public TExecLogFormAbstract
{
    Q_OBJECT
public:
    using TExecLogFormAbstract::TExecLogFormAbstract;
    void ActiveControlChanged(bool) override {}
    void Reload() override { ++reloads; }
    void btReloadClick(QObject*) override { Reload(); }
    int reloads = 0;
};

namespace {

class HostMainForm : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The local store goes into a temporary directory that disappears with the fixture, so
        // values kept by one test cannot reach the next.
        TavrinCommon::SetLocalStoreFile(store.filePath(QStringLiteral("lastvalues.ini")));
        TavrinUtils::InitializeDialogs();
        Heskel280Package::PackageInitialize();
        TavrinCommon::SetModuleFolder(QStringLiteral(SYSTEM_MODULE_DIR));
        session.Login(TestDatabaseLogin(db.name()));
        db.exec("INSERT INTO mainmenu (mm_id, mm_parent, mm_posi, mm_text) VALUES (1, NULL, 1, 'Test')");
        // Entry 2 hangs below entry 1 and carries the module and procedure to start. The tests
        // address it by this id; entry 1 has no module and serves as the row that must stay
        // unchanged.
        db.exec("INSERT INTO mainmenu (mm_id, mm_parent, mm_posi, mm_text, mm_action, mm_library, mm_proc, mm_config) "
                "VALUES (2, 1, 1, 'Systemtest', 0, 'SystemTest.M', 'SYSTESTFORM', 'A=1')");
        TDM1::GetZ48Events(nullptr, true);
    }
    void TearDown() override
    {
        // An ASSERT in the focus test returns early and would leave the hook set, holding a
        // reference to a string list that no longer exists.
        TExecLogFormAbstract::ActiveListAdd = nullptr;
        // The main form was a local of the test body and is already destroyed here, so the
        // application must not keep its pointer.
        QorApplication::SetMainForm(nullptr);
        TavrinCommon::SetModuleFolder({});
        Heskel280Package::PackageFinalize();
        TavrinUtils::FinalizeDialogs();
        // Fails a test that scripted more answers than dialogs asked for.
        EXPECT_TRUE(answers.ScriptDone());
        TavrinCommon::SetLocalStoreFile({});
    }
    // Reads with false, which leaves the events in place: the same two lines can be counted again
    // after a second close.
    static QStringList EventsWith(const QString& marker)
    {
        QStringList lines;
        TDM1::GetZ48Events(&lines, false);
        return lines.filter(marker);
    }

    // Members are destroyed in reverse order, so the session goes before the database it is logged
    // in to.
    QTemporaryDir store;
    TestDatabase db;
    THostSession session;
    ScriptedAnswerer answers;
};

TEST_F(HostMainForm, MenuEntryOpensAndClosingShutsTheModuleDownOnce)
{
    THauptForm main(session);
    QorApplication::SetMainForm(&main);
    main.show();
    TFormMainMenu* menu = main.MainMenu();
    EXPECT_STREQ(main.metaObject()->className(), "THauptForm");
    EXPECT_STREQ(menu->metaObject()->className(), "TFormMainMenu");
    EXPECT_EQ(HauptFormAbstract::Instance(), &main);
    EXPECT_EQ(main.MainMenuForm(), menu);
    // The menu is embedded in the main form, not a top-level window of its own.
    EXPECT_FALSE(menu->isWindow());

    menu->ReloadMenu();
    ASSERT_TRUE(menu->LocateMenuId(2));
    EXPECT_EQ(menu->SqlMainMenu()->CurrentMenuId(), 2);
    ASSERT_NE(menu->MenuTree()->currentItem(), nullptr);
    EXPECT_EQ(menu->MenuTree()->currentItem()->text(0), QStringLiteral("Systemtest"));
    // QPointer turns null when the form is deleted, so the deletion can be checked later without
    // touching freed memory.
    QPointer<QWidget> form = menu->StartCurrentEntry();
    ASSERT_FALSE(form.isNull());
    EXPECT_STREQ(form->metaObject()->className(), "TSysTestWindow");
    EXPECT_EQ(menu->LastStartedForm(), form.data());
    EXPECT_TRUE(form->isVisible());
    // The module window outlives the menu's own forms list: it goes at the module shutdown.
    EXPECT_TRUE(menu->OpenedForms().contains(form.data()));

    // Closing: the menu's forms close, then the close routine, then the finalization.
    EXPECT_TRUE(main.close());
    EXPECT_TRUE(main.ModulesShutDown());
    QStringList lines;
    TDM1::GetZ48Events(&lines, false);
    const QStringList mine = lines.filter(QStringLiteral("SystemTest.M: "));
    // Exactly two lines, and their order counts: the close routine has to run while the module is
    // not yet finalized.
    ASSERT_EQ(mine.size(), 2) << lines.join("\n").toStdString();
    EXPECT_TRUE(mine[0].endsWith(QStringLiteral("SystemTest.M: TavrinDLL_Close")));
    EXPECT_TRUE(mine[1].endsWith(QStringLiteral("SystemTest.M: Finalisierung")));
    // No event loop runs here, so deferred deletions stay queued until they are sent explicitly; a
    // null receiver means those of all objects.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());

    // A second shutdown (the program's own close after the user's) runs nothing again.
    const THauptForm::TShutdownReport again = main.ShutdownModules();
    EXPECT_FALSE(again.Ran);
    EXPECT_EQ(again.Finalizations, 0);
    EXPECT_TRUE(main.close());
    EXPECT_EQ(EventsWith(QStringLiteral("SystemTest.M: ")).size(), 2);
    // Zero shows that the shutdown has used up the registered finalizations, also for a direct
    // call that bypasses the main form.
    EXPECT_EQ(TavrinCommon::RunModuleFinalizations(), 0);
}

TEST_F(HostMainForm, ModuleWindowThatRefusesKeepsTheProgramOpen)
{
    THauptForm main(session);
    QorApplication::SetMainForm(&main);
    main.show();
    main.MainMenu()->ReloadMenu();
    auto* form = qobject_cast<TForm*>(main.MainMenu()->OpenEntry(2));
    ASSERT_NE(form, nullptr);
    // One refusing form must stop the close before the shutdown starts; otherwise its module would
    // be finalized under an open window.
    form->OnCloseQuery = [](bool& canClose) { canClose = false; };
    EXPECT_FALSE(main.close());
    EXPECT_FALSE(main.ModulesShutDown());
    EXPECT_TRUE(EventsWith(QStringLiteral("SystemTest.M: ")).isEmpty());
    form->OnCloseQuery = nullptr;
    EXPECT_TRUE(main.close());
    // Two lines after the second attempt show that the refused close did not use up the shutdown
    // that runs only once.
    EXPECT_EQ(EventsWith(QStringLiteral("SystemTest.M: ")).size(), 2);
}

TEST_F(HostMainForm, FocusChangesFeedTheRingWhileItsHookIsSet)
{
    THauptForm main(session);
    QorApplication::SetMainForm(&main);
    auto* edit = new QLineEdit(main.MainMenu());
    edit->setObjectName(QStringLiteral("edProbe"));
    main.show();
    // Qt gives a widget keyboard focus only in the active window; without this, setFocus would
    // merely be remembered.
    QApplication::setActiveWindow(&main);
    QStringList fed;
    TExecLogFormAbstract::ClearActiveList();
    // The hook receives the line and must pass it to the ring itself; the copy in fed lets the
    // test compare both.
    TExecLogFormAbstract::ActiveListAdd = [&fed](const QString& line) {
        fed << line;
        TExecLogFormAbstract::PutActiveLine(line);
    };
    edit->setFocus();
    QApplication::processEvents();
    ASSERT_FALSE(fed.isEmpty());
    // Only the last line is checked, since showing and activating the window may feed lines of
    // their own.
    EXPECT_TRUE(fed.last().contains(QStringLiteral("edProbe"))) << fed.last().toStdString();
    EXPECT_TRUE(fed.last().endsWith(QStringLiteral("(QLineEdit)")));
    EXPECT_EQ(TExecLogFormAbstract::ActiveListInOrder().last(), fed.last());
    // Without the hook nothing is fed.
    TExecLogFormAbstract::ActiveListAdd = nullptr;
    const qsizetype before = fed.size();
    main.MainMenu()->MenuTree()->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(fed.size(), before);
    EXPECT_TRUE(main.close());
}

TEST_F(HostMainForm, RingKeepsTheLastHundredLines)
{
    TExecLogFormAbstract::ClearActiveList();
    for (int i = 0; i < 130; ++i)
        TExecLogFormAbstract::PutActiveLine(QString::number(i));
    const QStringList ring = TExecLogFormAbstract::ActiveListInOrder();
    ASSERT_EQ(ring.size(), 100);
    EXPECT_EQ(ring.first(), QStringLiteral("30"));
    EXPECT_EQ(ring.last(), QStringLiteral("129"));
    // 130 lines go into 100 places: 0 to 99 fill the ring, then 100 to 129 overwrite places 0 to
    // 29. The next place to write is 30, which also holds the oldest line left, "30".
    EXPECT_EQ(TExecLogFormAbstract::ActivePos, 30);
}

TEST_F(HostMainForm, InputPromptGoesThroughTheDialogSeam)
{
    THauptForm main(session);
    ASSERT_TRUE(bool(TavrinUtils::RaiseInputQuestion));
    QVariant value = 2024;
    QString label = QStringLiteral("Jahr");
    // Numbers only: a text is refused with an error, then a number is taken.
    QString typed = QStringLiteral("abc");
    // Three dialogs are expected: the input with "abc", the error message, and the input again
    // with "2025".
    answers.Then(mrOk).Then(mrOk).Then(mrOk);
    // Runs for each dialog shown. The error message is not of kind Input, so it is skipped and
    // leaves typed at "2025" for the second input.
    answers.whileShown = [&typed](const TShownDialog& d) {
        if (d.Kind == TShownDialogKind::Input) {
            if (auto* edit = d.Dialog->findChild<QLineEdit*>(QStringLiteral("edValue")))
                edit->setText(typed);
            typed = QStringLiteral("2025");
        }
    };
    EXPECT_TRUE(TavrinUtils::RaiseInputQuestion(QStringLiteral("Ferien"), QStringLiteral("Zieljahr"), value, label, 1,
                                                true, nullptr, {}, {}));
    // The value went in as an int and comes back as a qlonglong.
    EXPECT_EQ(value, QVariant(qlonglong(2025)));
    ASSERT_EQ(answers.shown.size(), 3);
    EXPECT_EQ(answers.shown[0].Kind, TShownDialogKind::Input);
    EXPECT_EQ(answers.shown[1].Text, QStringLiteral("Bitte eine ganze Zahl eingeben."));
    // Cancel leaves the value alone.
    answers.whileShown = nullptr;
    answers.Then(mrCancel);
    EXPECT_FALSE(TavrinUtils::RaiseInputQuestion(QStringLiteral("Ferien"), QStringLiteral("Zieljahr"), value, label, 1,
                                                 true, nullptr, {}, {}));
    EXPECT_EQ(value, QVariant(qlonglong(2025)));
}

TEST_F(HostMainForm, MenuDatasetSetsAndDeletesTheEntrysPicture)
{
    THauptForm main(session);
    TQorMainMenuSql* sql = main.MainMenu()->SqlMainMenu();
    ASSERT_TRUE(sql->LocateMenuId(2));
    EXPECT_FALSE(sql->LocateMenuId(99));
    // Locates again after the failed look-up, because SetIcon works on the current entry.
    ASSERT_TRUE(sql->LocateMenuId(2));
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("icon.png"));
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(qRgb(0, 128, 255));
    ASSERT_TRUE(image.save(png));
    QFile pngFile(png);
    ASSERT_TRUE(pngFile.open(QIODevice::ReadOnly));
    // The file's own bytes are kept for the comparison, which shows that the picture is stored
    // unchanged and not encoded anew.
    const QByteArray bytes = pngFile.readAll();
    sql->SetIcon(png);
    EXPECT_EQ(sql->CurrentMenuId(), 2);
    EXPECT_EQ(db.scalar("SELECT encode(mm_image, 'hex') FROM mainmenu WHERE mm_id = 2").toString(),
              QString::fromLatin1(bytes.toHex()));
    // Refused: no image, no regular file, missing; the picture stays.
    const QString text = dir.filePath(QStringLiteral("kein bild.png"));
    QFile textFile(text);
    ASSERT_TRUE(textFile.open(QIODevice::WriteOnly));
    textFile.write("kein Bild");
    textFile.close();
    // The first path has a .png name but text inside, so the content decides, not the extension;
    // the second is a directory and the third does not exist.
    for (const QString& bad : {text, dir.path(), dir.filePath(QStringLiteral("fehlt.png"))}) {
        try {
            sql->SetIcon(bad);
            // ADD_FAILURE lets the loop go on to the remaining paths, where FAIL would end the
            // test.
            ADD_FAILURE() << "took " << bad.toStdString();
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().contains(bad)) << e.Message().toStdString();
        }
    }
    EXPECT_EQ(db.count("SELECT 1 FROM mainmenu WHERE mm_id = 2 AND mm_image IS NOT NULL"), 1);
    sql->DeleteIcon();
    EXPECT_EQ(db.count("SELECT 1 FROM mainmenu WHERE mm_id = 2 AND mm_image IS NULL"), 1);
    // Entry 1 never got a picture, so NULL here shows that SetIcon wrote to entry 2 alone.
    EXPECT_EQ(db.count("SELECT 1 FROM mainmenu WHERE mm_id = 1 AND mm_image IS NULL"), 1);
}

TEST_F(HostMainForm, MainFormForgetsTheLogWindowWhenItGoes)
{
    THauptForm main(session);
    QorApplication::SetMainForm(&main);
    auto* log = TForm::Create<TTestLogForm>(nullptr);
    main.SetLogForm(log);
    EXPECT_EQ(main.LogForm(), log);
    // Handing the log window to the main form does not show it.
    EXPECT_FALSE(log->isVisible());
    EXPECT_EQ(log->PageControl1->count(), 3);
    EXPECT_EQ(log->tiAutoload->interval(), 2000);
    EXPECT_FALSE(log->tiAutoload->isActive());
    // Free deletes at once: the next check runs without any events being processed, and the main
    // form must already have dropped its pointer.
    log->Free();
    EXPECT_EQ(main.LogForm(), nullptr);
}

} // namespace

#include "HostMainFormTest.moc"
