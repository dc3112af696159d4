// The synchronisation window: its entry point, the defaults and colours of the connection
// edits, loading through the window, the differences of the focused pair, and notices and
// notifications of both databases.
#include "tests/sync/SyncFixture.h"

#include "System/LExportsHalvek.h"
#include "System/UDbUpdates.h"
#include "System/USyncro.Form.h"
#include "Komponenten/Controls/QorGridView.h"
#include "outside/Heskel280/UF2Form.h"
#include "outside/Fendril280/UUserRights.h"
#include "outside/Gorvath280/TavrinCommon.Settings.h"
#include "rtl/UQorRtl.Constants.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>

using namespace USyncro;

namespace {

QStringList Items(QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->data(Qt::UserRole).toString() + u' ' + list->item(i)->text();
    return out;
}

} // namespace

class SyncWindowTest : public SyncTest
{
protected:
    void SetUp() override
    {
        SyncTest::SetUp();
        // Client and database on the same version: no version question unless a test asks.
        db.exec(QStringLiteral("UPDATE settings SET s_inha = '%1' WHERE s_vari = 'TavrinVersion'")
                    .arg(UQorRtl::Constants::TavrinClientVersion));
        TDM1::Cache_ClearSettingCache();
        // The test login is an employee, so the window may store its grid layouts.
        db.exec("INSERT INTO llv (ll_minr, ll_ad_krz, ll_db_usename) VALUES (7, 'T', session_user)");
        CurrentUser().Load();
    }
    // The window's connection edits pointed at the test's central database.
    TFormSyncro* Open(const QStringList& params)
    {
        auto* form = qobject_cast<TFormSyncro*>(LExportsHalvek::RunEntry("EXPIMP", params));
        return form;
    }
    void PointAtCentral(TFormSyncro* form)
    {
        form->EdSyncServer->setText(TestDatabase::host());
        form->EdSyncPort->setText(QString::number(TestDatabase::port()));
        form->EdSyncDB->setText(centralName);
        form->EdSyncUser->setText(TestDatabase::user());
        form->EdSyncServerChange(form->EdSyncServer);
    }
};

TEST_F(SyncWindowTest, EntryPointOneWindowListAndDefaults)
{
    TFormSyncro* form = Open({});
    ASSERT_TRUE(form);
    EXPECT_EQ(form->ListBoxSyncSelect->count(), 32);
    EXPECT_EQ(form->ListBoxSyncSelect->item(17)->text(), "REPORT-ÜBERSETZUNG (report_translations)");
    EXPECT_EQ(form->EdSyncDB->text(), "TAVRIN-18.08");
    EXPECT_EQ(form->EdSyncPort->text(), "5432");
    EXPECT_EQ(form->EdSyncServer->text(), TFormSyncro::DefaultHost());
    EXPECT_FALSE(TFormSyncro::DefaultHost().isEmpty());
    EXPECT_EQ(form->EdKunde->text(), "%");
    EXPECT_EQ(Open({}), form); // one window

    // Colours: defaults light green, a typed password the window-text colour, a sync-like
    // database name light yellow, another server light red.
    const QColor green(0xD0, 0xF0, 0xD0);
    EXPECT_EQ(TFormSyncro::EditColor(form->EdSyncPass), green);
    EXPECT_EQ(TFormSyncro::EditColor(form->EdSyncDB), green);
    form->EdSyncPass->setText("geheim");
    form->EdSyncServerChange(form->EdSyncPass);
    EXPECT_NE(TFormSyncro::EditColor(form->EdSyncPass), green);
    form->EdSyncDB->setText("tavrin-19.01");
    form->EdSyncServerChange(form->EdSyncDB);
    EXPECT_EQ(TFormSyncro::EditColor(form->EdSyncDB), QColor(0xFF, 0xFF, 0x80));
    form->EdSyncServer->setText("elsewhere");
    form->EdSyncServerChange(form->EdSyncServer);
    EXPECT_EQ(TFormSyncro::EditColor(form->EdSyncServer), QColor(0xF7, 0xB6, 0xA6));
    // " D " empties the edits and fills the defaults again, the password empty.
    form->BtSyncDefault->click();
    EXPECT_EQ(form->EdSyncServer->text(), TFormSyncro::DefaultHost());
    EXPECT_TRUE(form->EdSyncPass->text().isEmpty());
    EXPECT_EQ(form->EdSyncDB->text(), "TAVRIN-18.08");
    // " A " lets every customer and version through.
    form->BtDevelop->click();
    EXPECT_EQ(form->EdKunde->text(), "%");
    EXPECT_EQ(form->EdVersion->text(), "88.88.88.88");
}

TEST_F(SyncWindowTest, ItemThatIsNoNumberLoadsTheUpdateScripts)
{
    central->exec("INSERT INTO dbupdates (upd_id, upd_bez) VALUES ('z1', 'zentral')");
    TFormSyncro* form = Open({});
    PointAtCentral(form);
    form->EdVersion->clear();
    TFormSyncro* again = Open({"ITEM=abc"});
    ASSERT_EQ(again, form);
    EXPECT_EQ(form->ListBoxSyncSelect->currentRow(), 0);
    EXPECT_EQ(form->Syncro.Set.ItemIndex, synctable_dbupdates);
    EXPECT_EQ(form->Syncro.ServerQuery->RecordCount(), 1);
    EXPECT_EQ(form->lbNewRec->text(), "0 | 1");
    EXPECT_EQ(form->edSyncFilter->text(), "Kunde\r\nVersion");
}

TEST_F(SyncWindowTest, AutosyncAnsweredNoClosesTheWindow)
{
    answers.Then(mrNo).Then(mrOk);
    TFormSyncro* form = Open({"autosync=1"});
    ASSERT_EQ(answers.shown.size(), 2);
    EXPECT_EQ(answers.shown[0].Text, "Neue Daten liegen auf dem Server bereit (Syncronisation) - diese jetzt herunterladen?");
    EXPECT_EQ(answers.shown[1].Text, "Bitte führen Sie eine Syncronisation durch um die aktuellen Daten herunterzuladen.");
    EXPECT_TRUE(form->Syncro.autosync);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(SyncWindowTest, DifferencesOfThePartnerRows)
{
    central->exec("INSERT INTO text0 (t_nr, t_feld0, t_feld1, t_modified, insert_date) VALUES "
                  "(1, 'neu', 'x', '2024-02-01', '2024-01-01'), (2, 'nur', NULL, '2024-01-01', '2024-01-01')");
    local->exec("INSERT INTO text0 (t_nr, t_feld0, t_feld1, t_modified, insert_date) VALUES (1, 'alt', 'x', '2024-01-01', '2024-01-02')");
    TFormSyncro* form = Open({});
    PointAtCentral(form);
    form->ListBoxSyncSelect->setCurrentRow(synctable_text0);
    form->BtLoadClick(form->BtLoad);
    ASSERT_EQ(form->Syncro.LocalQuery->RecordCount(), 1);
    // Focusing the local row moves the central grid to its partner.
    form->GridServer->SetFocusedRow(form->GridServer->DataController().RowOfRecord(1));
    form->GridLocal->SetFocusedRow(form->GridLocal->DataController().RowOfRecord(0));
    EXPECT_EQ(form->Syncro.ServerQuery->FieldValue("sync_id").toInt(), 1);
    const QStringList items = Items(form->lbDifferences);
    EXPECT_TRUE(items.contains("h t_feld0")) << items.join(" | ").toStdString();
    EXPECT_TRUE(items.contains("d 🗘 text0_sync")) << items.join(" | ").toStdString();
    EXPECT_TRUE(items.contains("i insert_date")) << items.join(" | ").toStdString(); // listed as ignored
    EXPECT_FALSE(items.join(' ').contains("t_feld1"));

    // The local row menu: compare items for long texts that differ from the partner; the
    // deletion mark only for look-ups and reports.
    std::unique_ptr<QMenu> menu(form->BuildRowMenu(true));
    const auto action = [&](const QString& name) { return menu->findChild<QAction*>(name); };
    ASSERT_TRUE(action("miCompare_text0_sync"));
    EXPECT_TRUE(action("miCompare_text0_sync")->isEnabled());
    EXPECT_EQ(action("miCompare_text0_sync")->text(), "Compare " + form->Syncro.LocalQuery->FieldByName("text0_sync")->DisplayLabel());
    ASSERT_TRUE(action("moSetDeletedSlave"));
    EXPECT_FALSE(action("moSetDeletedSlave")->isEnabled());
    EXPECT_TRUE(action("uploadthisone1")->isEnabled());

    // A central row without partner: "[ new record ]".
    form->GridServer->SetFocusedRow(form->GridServer->DataController().RowOfRecord(1));
    ASSERT_EQ(form->Syncro.ServerQuery->FieldValue("sync_id").toInt(), 2);
    EXPECT_EQ(Items(form->lbDifferences), QStringList{"i [ new record ]"});
}

TEST_F(SyncWindowTest, NotificationFromTheCentralSideAndNoticeFromTheLocalOne)
{
    TFormSyncro* form = Open({});
    PointAtCentral(form);
    form->ListBoxSyncSelect->setCurrentRow(synctable_edi);
    form->BtLoadClick(form->BtLoad);
    central->exec("NOTIFY \"_allusers_\", 'bitte neu laden'");
    dm->Syncro_LocalDB().GetQorDatabase().ExecSql("DO $$ BEGIN RAISE NOTICE 'lokaler Hinweis'; END $$");
    for (int i = 0; i < 50 && !form->MemoNotice->toPlainText().contains("NOTIFICATION"); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        dm->Syncro_SyncDB().GetQorDatabase().ExecSql("SELECT 1");
    }
    const QString memo = form->MemoNotice->toPlainText();
    EXPECT_TRUE(memo.contains("NOTIFICATION from SERVER: bitte neu laden")) << memo.toStdString();
    EXPECT_TRUE(memo.contains("NOTICE 0 from LOCAL: lokaler Hinweis")) << memo.toStdString();
    EXPECT_FALSE(form->panelNotice->isHidden());
    form->BtNotice->click();
    EXPECT_TRUE(form->panelNotice->isHidden());
}

TEST_F(SyncWindowTest, VersionCheckRaisesTheDatabaseVersionForAdministratorsOnly)
{
    central->exec("INSERT INTO dbupdates (upd_id, upd_bez, upd_minver) VALUES ('v', 'v', '24.01.05.00'), ('w', 'w', '24.02.00.00')");
    const QString client = UQorRtl::Constants::TavrinClientVersion;
    ASSERT_GT(client, QString("24.01.00.00"));
    TFormSyncro* form = Open({});
    PointAtCentral(form);
    form->ListBoxSyncSelect->setCurrentRow(synctable_dbupdates);
    const auto setDb = [&](const QString& v) {
        db.exec(QStringLiteral("UPDATE settings SET s_inha = '%1' WHERE s_vari = 'TavrinVersion'").arg(v));
        TDM1::Cache_ClearSettingCache();
    };

    // The highest sub-version of the database's version: the middle button.
    setDb("24.01.00.00");
    answers.Then(-2);
    form->BtLoadClick(form->BtLoad);
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_EQ(answers.shown[0].Title, "Tavrin-Version ist neuer als Datenbank-Version.");
    EXPECT_EQ(ResultsOf(answers.shown[0]), (QList<int>{-1, -2, -3, mrCancel}));
    EXPECT_EQ(db.scalar("SELECT s_inha FROM settings WHERE s_vari = 'TavrinVersion'").toString(), "24.01.05.00");
    EXPECT_EQ(db.scalar("SELECT s_inha FROM settings WHERE s_vari = 'PatchVersion'").toString(), "05");
    EXPECT_TRUE(form->Syncro.ServerQuery->Active()); // the load went on

    // Now at the highest sub-version: the middle button is left out and the last one
    // upgrades; with the box ticked nothing more is asked.
    answers.Then(-2, true);
    form->BtLoadClick(form->BtLoad);
    ASSERT_EQ(answers.shown.size(), 2);
    EXPECT_EQ(ResultsOf(answers.shown[1]), (QList<int>{-1, -2, mrCancel}));
    EXPECT_EQ(db.scalar("SELECT s_inha FROM settings WHERE s_vari = 'TavrinVersion'").toString(), client);

    // A plain user is refused; the load goes on.
    setDb("24.01.00.00");
    SyncSide admin(db.name());
    admin.exec(QStringLiteral("CREATE ROLE sync_plain_%1").arg(db.name().right(10).remove(QRegularExpression("[^A-Za-z0-9_]"))));
    CurrentRights().LoadRights(QStringLiteral("sync_plain_%1").arg(db.name().right(10).remove(QRegularExpression("[^A-Za-z0-9_]"))));
    answers.shown.clear();
    answers.Then(-3, true).Then(mrOk);
    form->BtLoadClick(form->BtLoad);
    ASSERT_EQ(answers.shown.size(), 2);
    EXPECT_EQ(answers.shown[1].Text, "Update TavrinVersion-Settings:\nNur Administratoren dürfen die Datenbank-Version ändern.");
    EXPECT_EQ(db.scalar("SELECT s_inha FROM settings WHERE s_vari = 'TavrinVersion'").toString(), "24.01.00.00");
    EXPECT_TRUE(form->Syncro.ServerQuery->Active());

    // Cancel ends the load silently.
    form->Syncro.ServerQuery->Close();
    answers.Then(mrCancel);
    EXPECT_THROW(form->BtLoadClick(form->BtLoad), EAbort);
    EXPECT_FALSE(form->Syncro.ServerQuery->Active());
    ResetCurrentUser();
    admin.exec(QStringLiteral("DROP ROLE sync_plain_%1").arg(db.name().right(10).remove(QRegularExpression("[^A-Za-z0-9_]"))));
}

namespace {

QWidget* OpenTopLevel(const char* className)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && QString::fromLatin1(w->metaObject()->className()) == QLatin1String(className))
            return w;
    return nullptr;
}

QString LabelText(QWidget* form, const char* name)
{
    auto* label = form ? form->findChild<QLabel*>(QString::fromLatin1(name)) : nullptr;
    return label ? label->text() : QStringLiteral("<missing>");
}

} // namespace

TEST_F(SyncWindowTest, CompareHandsBothSidesOfTheLongTextToTheTextCompare)
{
    central->exec("INSERT INTO text0 (t_nr, t_feld0, t_feld2, t_modified) VALUES (1, 'gleich', 'zentral', '2024-02-01'), "
                  "(2, 'nur zentral', NULL, '2024-01-01')");
    local->exec("INSERT INTO text0 (t_nr, t_feld0, t_feld2, t_modified) VALUES (1, 'gleich', 'lokal', '2024-01-01')");
    TFormSyncro* form = Open({});
    PointAtCentral(form);
    form->ListBoxSyncSelect->setCurrentRow(synctable_text0);
    form->BtLoadClick(form->BtLoad);
    form->GridLocal->SetFocusedRow(form->GridLocal->DataController().RowOfRecord(0));
    ASSERT_EQ(form->Syncro.ServerQuery->FieldValue("sync_id").toInt(), 1);
    const QString caption = form->Syncro.LocalQuery->FieldByName("text0_sync")->DisplayLabel();

    // The "d" item of the differences: Enter opens the compare, central on the left.
    QListWidgetItem* item = nullptr;
    for (int i = 0; i < form->lbDifferences->count(); ++i)
        if (form->lbDifferences->item(i)->data(Qt::UserRole).toString() == "d")
            item = form->lbDifferences->item(i);
    ASSERT_TRUE(item);
    Q_EMIT form->lbDifferences->itemActivated(item);
    QWidget* diff = OpenTopLevel("TFormDiff");
    ASSERT_TRUE(diff);
    EXPECT_EQ(LabelText(diff, "lblFile1"), "SERVER: text0." + caption);
    EXPECT_EQ(LabelText(diff, "lblFile2"), "LOCAL: text0." + caption);
    // "gleich" matches, the second line differs: the texts arrived line by line.
    EXPECT_EQ(LabelText(diff, "lblMatches"), "Matches: 1");
    EXPECT_EQ(LabelText(diff, "lblModifies"), "Modifies: 1");
    delete diff;

    // The row menu's "Compare " item opens the same compare.
    std::unique_ptr<QMenu> menu(form->BuildRowMenu(false));
    QAction* compare = menu->findChild<QAction*>("miCompare_text0_sync");
    ASSERT_TRUE(compare);
    ASSERT_TRUE(compare->isEnabled());
    compare->trigger();
    diff = OpenTopLevel("TFormDiff");
    ASSERT_TRUE(diff);
    EXPECT_EQ(LabelText(diff, "lblFile1"), "SERVER: text0." + caption);
    delete diff;

    // Rows of different identity: no compare.
    form->GridServer->SetFocusedRow(form->GridServer->DataController().RowOfRecord(1));
    ASSERT_EQ(form->Syncro.ServerQuery->FieldValue("sync_id").toInt(), 2);
    form->CompareClick("text0_sync");
    EXPECT_FALSE(OpenTopLevel("TFormDiff"));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

TEST_F(SyncWindowTest, DownloadAllLoadsEverySetAndTransfersItsRows)
{
    central->exec("INSERT INTO dbupdates (upd_id, upd_bez, upd_minver) VALUES ('z1', 'zentral', '00.00.00.00')");
    central->exec("INSERT INTO text0 (t_nr, t_feld0, t_modified) VALUES (1, 'eins', '2024-01-01'), (2, 'zwei', '2024-01-01')");
    central->exec("INSERT INTO edi (edi_name) VALUES ('EDI-Zentral')");
    central->exec("INSERT INTO dosqluserselect (sus_name, sus_modified) VALUES ('auswahl', '2024-01-01')");
    // A local row newer than the central one: asked, answered No, kept.
    local->exec("INSERT INTO text0 (t_nr, t_feld0, t_modified) VALUES (2, 'lokal neuer', '2024-05-01')");
    TFormSyncro* form = Open({});
    PointAtCentral(form);
    answers.Then(mrYes)  // "Download ALL?"
        .Then(mrNo)      // run the new update scripts first?
        .Then(mrNo)      // replace the newer local text?
        .Then(mrNo);     // closing: reload the text cache?
    form->BtSyncAll->click();
    ASSERT_EQ(answers.shown.size(), 3);
    EXPECT_EQ(answers.shown[0].Text, "Download ALL?");
    EXPECT_TRUE(answers.shown[1].Text.startsWith("Neue DBUpdates wurden runtergeladen.")) << answers.shown[1].Text.toStdString();
    EXPECT_TRUE(answers.shown[2].Text.startsWith("Achtung, Sie sind dabei eine aktuellere Version")) << answers.shown[2].Text.toStdString();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    EXPECT_EQ(local->text("SELECT string_agg(upd_id, ',') FROM dbupdates WHERE upd_id = 'z1'"), "z1");
    EXPECT_EQ(local->text("SELECT string_agg(t_nr || ':' || t_feld0, ',' ORDER BY t_nr) FROM text0 WHERE t_nr IN (1, 2)"), "1:eins,2:lokal neuer");
    EXPECT_EQ(local->text("SELECT count(*) FROM edi WHERE edi_name = 'EDI-Zentral'"), "1");
    EXPECT_EQ(local->text("SELECT count(*) FROM dosqluserselect WHERE sus_name = 'auswahl'"), "1");
    // The run went through every set to the last one and gave the button back.
    EXPECT_EQ(form->ListBoxSyncSelect->currentRow(), synctable_Count - 1);
    EXPECT_TRUE(form->BtSyncAll->isEnabled());
    // Texts were downloaded: closing offers to reload the text cache.
    form->close();
    ASSERT_EQ(answers.shown.size(), 4);
    EXPECT_EQ(answers.shown[3].Text, "Text-Cache aktualisieren? (Text0/FieldAlias)");
}

TEST_F(SyncWindowTest, DownloadAllAnsweredNoLoadsNothing)
{
    central->exec("INSERT INTO edi (edi_name) VALUES ('EDI-Zentral')");
    TFormSyncro* form = Open({});
    PointAtCentral(form);
    answers.Then(mrNo);
    form->BtSyncAll->click();
    EXPECT_EQ(local->text("SELECT count(*) FROM edi"), "0");
    EXPECT_TRUE(form->BtSyncAll->isEnabled());
}

TEST_F(SyncWindowTest, AnErrorInOneSetEndsDownloadAll)
{
    // Texts come before the EDI set, user selections after it; the central EDI table is gone.
    central->exec("INSERT INTO text0 (t_nr, t_feld0, t_modified) VALUES (1, 'eins', '2024-01-01')");
    central->exec("INSERT INTO dosqluserselect (sus_name, sus_modified) VALUES ('auswahl', '2024-01-01')");
    central->exec("DROP TABLE edi CASCADE");
    ASSERT_LT(synctable_text0, synctable_edi);
    ASSERT_GT(synctable_doSqluserselect, synctable_edi);
    TFormSyncro* form = Open({});
    PointAtCentral(form);
    answers.Then(mrYes)  // "Download ALL?"
        .Then(mrNo);     // closing: reload the text cache?
    form->BtSyncAll->click();
    // The error reached the user, naming what failed, and nothing after it ran.
    ASSERT_EQ(errors.size(), 1) << errors.join(u'\n').toStdString();
    EXPECT_TRUE(errors[0].contains("edi")) << errors[0].toStdString();
    EXPECT_EQ(form->ListBoxSyncSelect->currentRow(), int(synctable_edi));
    EXPECT_EQ(local->text("SELECT count(*) FROM text0 WHERE t_nr = 1 AND t_feld0 = 'eins'"), "1");
    EXPECT_EQ(local->text("SELECT count(*) FROM dosqluserselect WHERE sus_name = 'auswahl'"), "0");
    // The button is given back for the next run.
    EXPECT_TRUE(form->BtSyncAll->isEnabled());
    form->close();
    ASSERT_EQ(answers.shown.size(), 2);
    EXPECT_EQ(answers.shown[0].Text, "Download ALL?");
    EXPECT_EQ(answers.shown[1].Text, "Text-Cache aktualisieren? (Text0/FieldAlias)");
}

TEST_F(SyncWindowTest, ChooserListsTheServersDatabasesAndCtrlClickConnectsNowhere)
{
    ASSERT_FALSE(chooserQuery.isEmpty());
    local->exec("INSERT INTO f2poss (modulname, feldname, f2_query) VALUES ('TFormSyncro', 'BtSyncDB', :q)", {chooserQuery});
    TFormSyncro* form = Open({});
    PointAtCentral(form);
    form->EdSyncPass->setText("geheim");

    // Without Ctrl: the server's databases (templates and the maintenance database left
    // out); the chosen one comes into the edit, server and password stay.
    QStringList listed;
    answers.whileShown = [&](const TShownDialog& d) {
        TDataSet* f2 = qobject_cast<TF2Form*>(d.Dialog) ? qobject_cast<TF2Form*>(d.Dialog)->Query() : nullptr;
        ASSERT_TRUE(f2);
        for (f2->First(); !f2->Eof(); f2->Next())
            listed << f2->FieldByName("datname")->AsString() + u'|' + f2->FieldByName("Server")->AsString();
        ASSERT_TRUE(f2->Locate("datname", centralName));
    };
    answers.Then(mrOk);
    form->BtSyncDB->click();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    EXPECT_TRUE(listed.contains(centralName + u'|')) << listed.join(", ").toStdString();
    EXPECT_TRUE(listed.contains(db.name() + u'|'));
    EXPECT_FALSE(listed.contains("postgres|"));
    EXPECT_FALSE(listed.join(',').contains("template"));
    EXPECT_TRUE(listed.contains("TAVRIN-18.08|" + TFormSyncro::DefaultHost()));
    EXPECT_EQ(form->EdSyncDB->text(), centralName);
    EXPECT_EQ(form->EdSyncServer->text(), TestDatabase::host());
    EXPECT_EQ(form->EdSyncPass->text(), "geheim");

    // Ctrl held: no connection at all (the edits name a port nobody listens on), an empty
    // list; the default central database brings its server, the default user and the
    // default (empty) password.
    form->EdSyncPort->setText("1");
    KeyState::SetDown(Qt::Key_Control, true);
    listed.clear();
    answers.whileShown = [&](const TShownDialog& d) {
        TDataSet* f2 = qobject_cast<TF2Form*>(d.Dialog) ? qobject_cast<TF2Form*>(d.Dialog)->Query() : nullptr;
        ASSERT_TRUE(f2);
        for (f2->First(); !f2->Eof(); f2->Next())
            listed << f2->FieldByName("datname")->AsString();
        f2->First();
    };
    answers.Then(mrOk);
    form->BtSyncDB->click();
    KeyState::SetDown(Qt::Key_Control, false);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    EXPECT_EQ(listed, (QStringList{"TAVRIN-18.08", db.name()}));
    EXPECT_EQ(form->EdSyncDB->text(), "TAVRIN-18.08");
    EXPECT_EQ(form->EdSyncServer->text(), TFormSyncro::DefaultHost());
    EXPECT_EQ(form->EdSyncPort->text(), "5432");
    EXPECT_EQ(form->EdSyncUser->text(), TFormSyncro::DefaultUser());
    EXPECT_TRUE(form->EdSyncPass->text().isEmpty());

    // Without Ctrl and nobody listening: the first error with the second one inside.
    answers.whileShown = nullptr;
    form->EdSyncServer->setText("127.0.0.1");
    form->EdSyncPort->setText("1");
    try {
        form->BtSyncDBClick();
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains("##### INNER #####")) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains("##########"));
    }
}

TEST_F(SyncWindowTest, UpdateWindowsSyncButtonOpensTheUpdateScriptsAndRefreshesOnReturn)
{
    central->exec("INSERT INTO dbupdates (upd_id, upd_bez, upd_minver) VALUES ('z1', 'zentral', '00.00.00.00'), ('z2', 'zentral', '00.00.00.00')");
    // The window of the module file, already open and pointed at the test's central database.
    QWidget* sync = TavrinCommon::StartLibraryProc(QStringLiteral("Halvek.M"), QStringLiteral("EXPIMP"));
    ASSERT_TRUE(sync);
    const auto setEdit = [&](const char* name, const QString& text) {
        auto* edit = sync->findChild<QLineEdit*>(QString::fromLatin1(name));
        ASSERT_TRUE(edit) << name;
        edit->setText(text);
    };
    setEdit("EdSyncServer", TestDatabase::host());
    setEdit("EdSyncPort", QString::number(TestDatabase::port()));
    setEdit("EdSyncDB", centralName);
    setEdit("EdSyncUser", TestDatabase::user());
    sync->findChild<QListWidget*>("ListBoxSyncSelect")->setCurrentRow(synctable_edi);
    auto* updates = TForm::Create<TFormDBUpdates>(nullptr);
    updates->show();
    updates->btSyncClick();
    ASSERT_EQ(OpenTopLevel("TFormSyncro"), sync);
    auto* list = sync->findChild<QListWidget*>("ListBoxSyncSelect");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->currentRow(), 0);
    auto* grid = sync->findChild<TQorGridView*>("GridServer");
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->DataController().RowCount(), 2);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();

    // Back in the update window its list shows what arrived meanwhile.
    const int before = updates->QueryDBUpdates->RecordCount();
    db.exec("INSERT INTO dbupdates (upd_id, upd_bez) VALUES ('l1', 'lokal neu')");
    QApplication::setActiveWindow(updates);
    QEvent activation(QEvent::ActivationChange);
    QApplication::sendEvent(updates, &activation);
    EXPECT_EQ(updates->QueryDBUpdates->RecordCount(), before + 1);
    delete sync;
    delete updates;
}
