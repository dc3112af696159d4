// The document-store and help pages: their settings, the import-default grid, the cameras
// of this computer (password only in the secret store), and the help-server check against
// a local HTTP server.
#include "tests/settings/SettingsFixture.h"

#include "Komponenten/Controls/QorControls.PageControl.h"
#include "Komponenten/Controls/QorDBControls.Check.h"
#include "Komponenten/Controls/QorDBControls.Edit.h"
#include "Komponenten/Controls/QorDBControls.Pick.h"
#include "Komponenten/TavrinCommonVcl.h"
#include "System/UFramePageDMS.h"
#include "System/UFramePageHelp.h"
#include "System/UTavrinEinstellungenDyn.h"
#include "outside/Fendril280/UTavrinClasses.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/TavrinCommon.Settings.h"
#include "outside/Jeskor280/UCameraFrames.h"
#include "outside/Rendak280/QorDM_Rendak_Client.h"
#include "platform/core/Exception.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>

namespace {

// Button codes queued with `answers.Then`, which decide how the next dialog is closed.
constexpr int kOK = 1;
constexpr int kCancel = 2;

// Secret store on top of a map that belongs to the test. It holds a plain pointer, so the map must
// outlive it. With `available` false a write fails and leaves the map alone, while reads still
// look into it.
class TMemorySecrets : public ICameraSecretStore
{
public:
    explicit TMemorySecrets(bool available, QMap<QString, QString>* kept)
        : m_available(available)
        , m_kept(kept)
    {
    }
    bool Write(const QString& key, const QString& secret, QString& error) override
    {
        if (!m_available) {
            error = QStringLiteral("kein Dienst");
            return false;
        }
        (*m_kept)[key] = secret;
        return true;
    }
    QString Read(const QString& key) override { return m_kept->value(key); }

private:
    bool m_available;
    QMap<QString, QString>* m_kept;
};

// A data-server client that names a help port, or fails.
class TFakeDataClient : public TDataClientMethods
{
public:
    TFakeDataClient(QString port, bool fails)
        : m_port(std::move(port))
        , m_fails(fails)
    {
    }
    QString HelpPort() override
    {
        // The failure is checked before the port, so a failing client never returns one. An empty
        // port is passed on as it is and plays the server without a help port.
        if (m_fails)
            throw ERendakNoServer(QStringLiteral("Datenserver nicht erreichbar"));
        return m_port;
    }

private:
    QString m_port;
    bool m_fails;
};

class TFakeRendak : public TQorDM_Rendak_Client
{
public:
    TFakeRendak(const QString& port, bool fails)
        : TQorDM_Rendak_Client(std::make_unique<TFakeDataClient>(port, fails), std::make_unique<TDCFunctionMethods>())
    {
    }
};

// A local HTTP server answering every request with one body, or never answering.
class TInfoServer
{
public:
    // Starts listening at once on the loopback address. The body is captured by value, because the
    // handlers run long after the constructor's argument is gone.
    explicit TInfoServer(QByteArray body, bool answers = true)
    {
        QObject::connect(&server, &QTcpServer::newConnection, [this, body, answers] {
            // Takes every waiting connection until `nextPendingConnection` returns null.
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                sockets << socket;
                // The silent server accepts the connection and leaves it open, so the client meets
                // its timeout rather than a refused connection.
                if (!answers)
                    continue;
                // The socket is also the context object, so the handler is dropped together with
                // it. The request is read and thrown away; whatever was asked, the reply is the
                // same.
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, body] {
                    socket->readAll();
                    // The length is taken from the body: "Version: 1" plus CR and LF gives
                    // `Content-Length: 12`. A wrong number would make the client wait for more or
                    // cut the text.
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\nContent-Length: "
                                  + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    // Closes only after the pending bytes are written, so the reply is not lost.
                    socket->disconnectFromHost();
                });
            }
        });
        // Without a port argument the system picks a free one, which the test reads through
        // `Port()`. Parallel runs therefore do not collide on a fixed number.
        server.listen(QHostAddress::LocalHost);
    }
    int Port() const { return server.serverPort(); }
    QTcpServer server;
    // Record of the accepted sockets; they are children of `server`, which deletes them.
    QList<QTcpSocket*> sockets;
};

} // namespace

// Fixture for tests that build the page frames directly, without the dialog around them. Much of
// what the pages use is static, so whatever a test replaces there has to be undone in `TearDown`,
// or it would leak into the next test.
class SettingsPages : public SettingsTest
{
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        TavrinCommonVcl::Initialize(); // the folder dialog, as the component package starts it in the program
        TCameraFrame::SetStoreFile(store.filePath(QStringLiteral("Cameras.ini")));
        // The store writes into the fixture's own `secrets`, where a test can look up what was
        // kept.
        TCameraFrame::SetSecretStore(std::make_unique<TMemorySecrets>(true, &secrets));
    }
    void TearDown() override
    {
        // Replaced while `secrets` still exists, since the store points into it.
        TCameraFrame::SetSecretStore(nullptr);
        TCameraFrame::SetStoreFile({});
        SetQorDM_Rendak_Client(nullptr);
        TFormEinstellungenDyn::HelpHandler = nullptr;
        // The last test overwrites port and timeout with values for its local server; these two
        // lines set 212 and 5000 again for whatever runs next.
        TFramePageHelp::HelpInfoPort = 212;
        TFramePageHelp::HelpInfoTimeoutMs = 5000;
        TavrinCommonVcl::Finalize();
        SettingsTest::TearDown();
    }

    // Reads the raw text from the table itself, so the tests check what was stored and not what a
    // page believes it stored.
    QString Setting(const QString& name)
    {
        return db.scalar(QStringLiteral("SELECT s_inha FROM settings WHERE s_vari = %1").arg(Lit(name))).toString();
    }
    // Asks the database function for the boolean meaning and compares with "t", PostgreSQL's text
    // form of true. `Setting` on the same row would give the raw text, such as 'T'.
    bool Flag(const QString& name)
    {
        return db.scalar(QStringLiteral("SELECT tsystem.settings__getbool(%1)").arg(Lit(name))).toString() == QLatin1String("t");
    }
    // A file that is missing or cannot be opened gives an empty array, just like an empty file.
    // The tests use this to show that nothing was written.
    QByteArray IniText()
    {
        QFile f(TCameraFrame::StoreFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QMap<QString, QString> secrets;
};

TEST_F(SettingsPages, ImportDefaultGridRowsAreGuarded)
{
    // Two names carry the prefix of the grid and 'Andere' does not, hence the two records below.
    // 'Andere' stays in the table as a witness: its value 'bleibt' would change if a guarded write
    // got through.
    db.exec(QStringLiteral("INSERT INTO settings (s_vari, s_inha) VALUES ('DMSFileImport.NoIsDefault~TFormAlt', 'T'), "
                           "('DMSFileImport.NoIsDefault~TFormWeg', 'T'), ('Andere', 'bleibt')"));
    TFramePageDMS page(mainForm);
    TDataSet* ds = page.sqlDMSFileImportDefNo->DataSetOf();
    ASSERT_EQ(ds->RecordCount(), 2);

    // A new row proposes the placeholder, active.
    ds->Append();
    EXPECT_EQ(ds->FieldByName(QStringLiteral("s_vari"))->AsString(), TFramePageDMS::kNewRowName);
    EXPECT_TRUE(ds->FieldByName(QStringLiteral("active"))->AsBoolean());
    // The placeholder is replaced by a full name including the prefix; the proposed `active` is
    // left as it is and is stored as true.
    ds->FieldByName(QStringLiteral("s_vari"))->SetValue(QStringLiteral("DMSFileImport.NoIsDefault~TFormNeu"));
    ds->Post();
    EXPECT_TRUE(Flag(QStringLiteral("DMSFileImport.NoIsDefault~TFormNeu")));

    // Renaming turns the old setting off and the new one on.
    ASSERT_TRUE(ds->Locate(QStringLiteral("s_vari"), QStringLiteral("DMSFileImport.NoIsDefault~TFormAlt"), {}));
    ds->Edit();
    ds->FieldByName(QStringLiteral("s_vari"))->SetValue(QStringLiteral("DMSFileImport.NoIsDefault~TFormUmbenannt"));
    ds->Post();
    // The old name is not deleted by a rename; its row stays behind with 'F'.
    EXPECT_EQ(Setting(QStringLiteral("DMSFileImport.NoIsDefault~TFormAlt")), QStringLiteral("F"));
    EXPECT_TRUE(Flag(QStringLiteral("DMSFileImport.NoIsDefault~TFormUmbenannt")));

    // A name outside the prefix is refused by the guard: the post fails, and the first
    // statement of the rename (the old setting off) is taken back with it.
    ds->Edit();
    ds->FieldByName(QStringLiteral("s_vari"))->SetValue(QStringLiteral("Andere"));
    EXPECT_THROW(ds->Post(), Exception);
    // The refused row is still in edit state after the failed post, so it is cancelled before the
    // next step.
    ds->Cancel();
    EXPECT_EQ(Setting(QStringLiteral("Andere")), QStringLiteral("bleibt"));
    EXPECT_TRUE(Flag(QStringLiteral("DMSFileImport.NoIsDefault~TFormUmbenannt")));
    // The same for a new row.
    ds->Append();
    ds->FieldByName(QStringLiteral("s_vari"))->SetValue(QStringLiteral("Andere"));
    ds->FieldByName(QStringLiteral("active"))->SetValue(false);
    EXPECT_THROW(ds->Post(), Exception);
    ds->Cancel();
    EXPECT_EQ(Setting(QStringLiteral("Andere")), QStringLiteral("bleibt"));

    // A row someone else deleted meanwhile is reported, not taken as deleted.
    db.exec(QStringLiteral("DELETE FROM settings WHERE s_vari = 'DMSFileImport.NoIsDefault~TFormWeg'"));
    // The dataset still holds the row as it was loaded, so it is found here although the table no
    // longer has it. The loss shows up only when the delete runs.
    ASSERT_TRUE(ds->Locate(QStringLiteral("s_vari"), QStringLiteral("DMSFileImport.NoIsDefault~TFormWeg"), {}));
    EXPECT_THROW(ds->Delete(), Exception);

    ASSERT_TRUE(ds->Locate(QStringLiteral("s_vari"), QStringLiteral("DMSFileImport.NoIsDefault~TFormNeu"), {}));
    ds->Delete();
    EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM settings WHERE s_vari = 'DMSFileImport.NoIsDefault~TFormNeu'")), 0);
    EXPECT_EQ(Setting(QStringLiteral("Andere")), QStringLiteral("bleibt"));
}

// The write statements of a TServSQL2: ":old_" parameters carry the values as loaded, so a
// statement can find the row under its old key and see whether someone changed it since;
// a statement that touches no row (or several) is reported and taken back.
TEST_F(SettingsPages, OwnWriteStatementsUseOldValuesAndReportLostRows)
{
    db.exec(QStringLiteral("CREATE TABLE kv (k text PRIMARY KEY, v integer NOT NULL)"));
    // `db` creates the table, while the dataset writes through the program's own login; the grant
    // lets that login change the rows whatever role it has.
    db.exec(QStringLiteral("GRANT ALL ON kv TO PUBLIC"));
    db.exec(QStringLiteral("INSERT INTO kv VALUES ('a', 1), ('b', 2), ('c', 3)"));
    TServSQL2 q(mainForm);
    q.SetSql(QStringLiteral("SELECT k, v FROM kv ORDER BY k"));
    q.SetInsertSQL(QStringLiteral("INSERT INTO kv (k, v) VALUES (:k, :v)"));
    // The old values in the condition make the write succeed only on an unchanged row. Renaming
    // 'a' to 'a2' with 10 runs as `SET k = 'a2', v = 10 WHERE k = 'a' AND v = 1`.
    q.SetUpdateSQL(QStringLiteral("UPDATE kv SET k = :k, v = :v WHERE k = :old_k AND v = :old_v"));
    q.SetDeleteSQL(QStringLiteral("DELETE FROM kv WHERE k = :old_k AND v = :old_v"));
    q.OpenTable(false);
    TDataSet* ds = q.DataSetOf();
    // Packs the whole table into one string in key order, such as "a=1,b=2,c=3", so a single
    // comparison also catches changes to rows that should have been left alone.
    const auto table = [this] {
        return db.scalar(QStringLiteral("SELECT string_agg(k || '=' || v, ',' ORDER BY k) FROM kv")).toString();
    };

    struct Case {
        const char* what;
        std::function<void()> meanwhile; // another session's change after the rows were read
        std::function<void()> write;     // the user's change through the dataset
        bool refused;
        const char* table;               // the rows afterwards
    };
    // The cases run in order on the same table and build on each other: the 99 that the second
    // case puts into 'b' is still expected in the last. Moving or adding a case changes the
    // expected text of those after it.
    const Case cases[] = {
        {"key renamed: found under the old key", [] {},
         [&] {
             ds->Locate(QStringLiteral("k"), QStringLiteral("a"), {});
             ds->Edit();
             ds->FieldByName(QStringLiteral("k"))->SetValue(QStringLiteral("a2"));
             ds->FieldByName(QStringLiteral("v"))->SetValue(10);
             ds->Post();
         },
         false, "a2=10,b=2,c=3"},
        {"changed meanwhile: update refused", [this] { db.exec(QStringLiteral("UPDATE kv SET v = 99 WHERE k = 'b'")); },
         [&] {
             // The row was loaded with v = 2 but the table now holds 99, so the condition matches
             // nothing and the other session's value stays.
             ds->Locate(QStringLiteral("k"), QStringLiteral("b"), {});
             ds->Edit();
             ds->FieldByName(QStringLiteral("v"))->SetValue(20);
             ds->Post();
         },
         true, "a2=10,b=99,c=3"},
        {"changed meanwhile: delete refused", [this] { db.exec(QStringLiteral("UPDATE kv SET v = 77 WHERE k = 'c'")); },
         [&] {
             // Loaded with 3, meanwhile 77: the delete finds no row, and 'c' survives with the new
             // value.
             ds->Locate(QStringLiteral("k"), QStringLiteral("c"), {});
             ds->Delete();
         },
         true, "a2=10,b=99,c=77"},
        {"deleted meanwhile: update refused", [this] { db.exec(QStringLiteral("DELETE FROM kv WHERE k = 'c'")); },
         [&] {
             ds->Locate(QStringLiteral("k"), QStringLiteral("c"), {});
             ds->Edit();
             ds->FieldByName(QStringLiteral("v"))->SetValue(5);
             ds->Post();
         },
         true, "a2=10,b=99"},
        {"insert", [] {},
         [&] {
             ds->Append();
             ds->FieldByName(QStringLiteral("k"))->SetValue(QStringLiteral("d"));
             ds->FieldByName(QStringLiteral("v"))->SetValue(4);
             ds->Post();
         },
         false, "a2=10,b=99,d=4"},
        {"insert of a key someone else took meanwhile", [this] { db.exec(QStringLiteral("INSERT INTO kv VALUES ('e', 50)")); },
         [&] {
             // Here the primary key refuses the insert itself, unlike the refusals above, where no
             // row matched. The other session's 50 is kept.
             ds->Append();
             ds->FieldByName(QStringLiteral("k"))->SetValue(QStringLiteral("e"));
             ds->FieldByName(QStringLiteral("v"))->SetValue(5);
             ds->Post();
         },
         true, "a2=10,b=99,d=4,e=50"},
    };
    for (const Case& c : cases) {
        // The order matters: a refused post leaves its edit pending, so it is cancelled first;
        // then the rows are read afresh, and only after that does the other session change them.
        // Changing first would load the new values, and no conflict would arise.
        ds->Cancel();
        q.OpenTable(false);
        c.meanwhile();
        bool raised = false;
        try {
            c.write();
        } catch (const Exception&) {
            raised = true;
        }
        // Both results are checked, since a write could raise and still leave a trace, or fail
        // without telling anyone.
        EXPECT_EQ(raised, c.refused) << c.what;
        EXPECT_EQ(table(), QString::fromLatin1(c.table)) << c.what;
    }
    ds->Cancel();

    // A refused write inside the caller's transaction undoes only itself.
    TQorConnection& connection = DM1->GetConnection();
    q.OpenTable(false);
    connection.BeginTransaction();
    // This row is the caller's own work in the open transaction. It must survive the refused post
    // below and be there after the commit.
    connection.ExecuteRaw(QStringLiteral("INSERT INTO kv VALUES ('f', 6)"));
    // The dataset was opened with b = 99, so changing it to 98 from outside makes the post look
    // for a value that is gone.
    db.exec(QStringLiteral("UPDATE kv SET v = 98 WHERE k = 'b'"));
    ds->Locate(QStringLiteral("k"), QStringLiteral("b"), {});
    ds->Edit();
    ds->FieldByName(QStringLiteral("v"))->SetValue(21);
    EXPECT_THROW(ds->Post(), Exception);
    ds->Cancel();
    // The refusal must not have ended the caller's transaction; otherwise the commit would have
    // nothing left to keep, and f=6 would be missing below.
    EXPECT_TRUE(connection.InTransaction());
    connection.Commit();
    EXPECT_EQ(table(), QStringLiteral("a2=10,b=98,d=4,e=50,f=6"));

    // A parameter that names no field is an error before anything runs.
    q.SetUpdateSQL(QStringLiteral("UPDATE kv SET v = :v WHERE k = :old_nokey"));
    // Reopened so that the row is loaded under the new statement; `old_nokey` matches neither `k`
    // nor `v`.
    q.OpenTable(false);
    ds->Locate(QStringLiteral("k"), QStringLiteral("d"), {});
    ds->Edit();
    ds->FieldByName(QStringLiteral("v"))->SetValue(40);
    try {
        ds->Post();
        ADD_FAILURE() << "unknown parameter accepted";
    } catch (const Exception& e) {
        // The message has to name the parameter as written in the statement, with colon and
        // prefix, so that the faulty statement can be found.
        EXPECT_TRUE(e.Message().contains(QStringLiteral(":old_nokey"))) << e.Message().toStdString();
    }
    ds->Cancel();
    EXPECT_EQ(table(), QStringLiteral("a2=10,b=98,d=4,e=50,f=6"));
}

// "..." at the standard path: the information first, then the folder dialog through the
// dialog routines; a chosen folder goes into the edit, a cancelled dialog changes nothing.
TEST_F(SettingsPages, StandardPathFolderDialog)
{
    QTemporaryDir base;
    const QString folder = base.filePath(QStringLiteral("ablage"));
    ASSERT_TRUE(QDir().mkpath(folder));
    db.exec(QStringLiteral("INSERT INTO settings (s_vari, s_inha) VALUES ('DMSStandardPath', %1)").arg(Lit(base.path() + u'/')));
    TFramePageDMS page(mainForm);
    struct Case { const char* what; int answer; QString expected; };
    // Both cases use one page, and the cancelled one must come first: after a chosen folder the
    // page counts as changed, and the check for an unchanged page could no longer hold.
    const Case cases[] = {{"cancelled", kCancel, base.path() + u'/'}, {"chosen", kOK, folder}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        answers.shown.clear();
        // Called for each dialog shown. The information is no file dialog, so the cast gives null
        // and nothing happens. The folder is selected in the cancelled case too, which shows that
        // a selection without OK is dropped.
        answers.whileShown = [&folder](const TShownDialog& d) {
            if (auto* files = qobject_cast<QFileDialog*>(d.Dialog))
                files->selectFile(folder);
        };
        // One answer per dialog, in the order they appear: OK for the information, then the case's
        // own answer for the folder dialog.
        answers.Then(kOK).Then(c.answer);
        page.DMSStandardPath_ButtonClick();
        ASSERT_EQ(answers.shown.size(), 2);
        EXPECT_TRUE(answers.shown.at(0).Text.startsWith(
            QStringLiteral("Achtung: Die Pfadangabe muß aus Sicht des Application-Servers angegeben werden.")));
        EXPECT_EQ(answers.shown.at(1).Kind, TShownDialogKind::File);
        EXPECT_EQ(answers.shown.at(1).Style, QStringLiteral("RaiseDirDialog"));
        EXPECT_EQ(answers.shown.at(1).Caption, QStringLiteral("DMSStandardPath"));
        EXPECT_EQ(QFileInfo(page.DMSStandardPath->text()).absoluteFilePath(), QFileInfo(c.expected).absoluteFilePath());
        EXPECT_EQ(page.isChanged(), c.answer == kOK);
    }
    answers.whileShown = nullptr;
    // Nothing is stored before the page is saved.
    EXPECT_EQ(Setting(QStringLiteral("DMSStandardPath")), base.path() + u'/');
    page.SaveSettings();
    EXPECT_EQ(QFileInfo(Setting(QStringLiteral("DMSStandardPath"))).absoluteFilePath(), QFileInfo(folder).absoluteFilePath());
}

// Every value control of both pages reports to the page's form controller, whose change
// event marks the page changed; filling the controls while loading does not.
TEST_F(SettingsPages, ControlsReportChangesThroughTheFormController)
{
    TFramePageDMS dms(mainForm);
    TFramePageHelp help(mainForm);
    struct Page { const char* what; QWidget* page; IDynSettingsFrame* frame; TZ48Control* controller; int expected; };
    // The numbers are the value controls expected on each page. A control added to a page must be
    // counted here as well, which keeps one from slipping past the loop below.
    const Page pages[] = {{"document store", &dms, &dms, dms.Z48Control1, 28}, {"help", &help, &help, help.Z48Control1, 5}};
    for (const Page& p : pages) {
        SCOPED_TRACE(p.what);
        ASSERT_NE(p.controller, nullptr);
        QList<QWidget*> controls;
        // `findChildren` searches all levels, so controls on nested sheets are found too.
        for (TQorEdit* e : p.page->findChildren<TQorEdit*>())
            controls << e;
        for (TQorCheckBox* c : p.page->findChildren<TQorCheckBox*>())
            controls << c;
        for (TQorPickEdit* c : p.page->findChildren<TQorPickEdit*>())
            controls << c;
        EXPECT_EQ(controls.size(), p.expected);
        for (QWidget* control : controls) {
            SCOPED_TRACE(control->objectName().toStdString());
            EXPECT_EQ(SupportsTavrinControl(control)->GetMyControl(), p.controller);
            // Loading again before each control clears the changed mark left by the one before, so
            // every control has to set it by itself. It also shows that filling the controls does
            // not count as a change.
            p.frame->LoadSettings();
            ASSERT_FALSE(p.frame->isChanged());
            // Each branch is certain to give a different value: a text gets a "7" appended, a
            // check box is flipped, and a pick list goes from 1 to 2 or from any other index to 1.
            if (auto* e = qobject_cast<TQorEdit*>(control))
                e->setText(e->text() + QStringLiteral("7"));
            else if (auto* c = qobject_cast<QCheckBox*>(control))
                c->setChecked(!c->isChecked());
            else if (auto* pick = qobject_cast<TQorPickEdit*>(control))
                pick->setCurrentIndex(pick->currentIndex() == 1 ? 2 : 1);
            EXPECT_TRUE(p.frame->isChanged());
        }
    }
}

TEST_F(SettingsPages, CamerasRoundTrip)
{
    {
        TFramePageDMS page(mainForm);
        EXPECT_EQ(page.pcCamera->ActivePageIndex(), 0); // nothing active: the designed sheet
        page.DMSStandardPath->setText(QStringLiteral("/srv/dokumente"));
        page.DMSAlwaysCopyFile->setChecked(true);
        page.cbCamActive[2]->setChecked(true);
        EXPECT_EQ(page.pcCamera->Page(2)->ImageIndex(), 28);
        page.edCamMJpegCaption[0]->setText(TCameraFrameMJpeg::GetDefCaption(0)); // typed equal to the default
        page.edCamMJpegHost[0]->setText(QStringLiteral("kamera.local"));
        page.edCamMJpegPort[0]->setText(QStringLiteral("8081"));
        page.edCamMJpegPath[0]->setText(QStringLiteral("/stream"));
        page.edCamMJpegPort[1]->setText(QString()); // empty port
        page.edCamJpegPassword->setText(QStringLiteral("geheim-4711"));
        EXPECT_TRUE(page.isChanged());
        // Saving writes to three places, checked one by one below: the settings table, the camera
        // file and the secret store. It also clears the changed mark.
        page.BtSaveClick();
        EXPECT_FALSE(page.isChanged());
    }
    EXPECT_EQ(Setting(QStringLiteral("DMSStandardPath")), QStringLiteral("/srv/dokumente"));
    EXPECT_EQ(Setting(QStringLiteral("DMSAlwaysCopyFile")), QStringLiteral("T"));
    // The active cameras are a bit mask with the index as bit number: ticking index 2 alone gives
    // 1 << 2 = 4.
    EXPECT_EQ(TCameraFrame::GetActiveCameraModuls(), 1u << 2);
    // An empty port is stored as 0, and the second page shows that 0 as an empty field again.
    EXPECT_EQ(TCameraFrameMJpeg::GetPort(1), 0);
    // The password is in the secret store only: not in the file, not in the database.
    EXPECT_EQ(secrets.value(QStringLiteral("JPEG.Password")), QStringLiteral("geheim-4711"));
    // Checked before the password search, because a file that was never written would not contain
    // the password either.
    EXPECT_FALSE(IniText().isEmpty());
    EXPECT_FALSE(IniText().contains("geheim-4711"));
    EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM settings WHERE s_inha LIKE '%geheim-4711%'")), 0);

    // A new page, built after the first was destroyed, so all it shows comes from what was stored.
    TFramePageDMS again(mainForm);
    // The page opens on the sheet of the active camera, 2, where the first page stood on 0.
    EXPECT_EQ(again.pcCamera->ActivePageIndex(), 2);
    EXPECT_TRUE(again.cbCamActive[2]->isChecked());
    EXPECT_FALSE(again.cbCamActive[0]->isChecked());
    // A caption equal to the default is not kept as the user's own text: the field comes back
    // empty and shows the default as its placeholder.
    EXPECT_TRUE(again.edCamMJpegCaption[0]->text().isEmpty());
    EXPECT_EQ(again.edCamMJpegCaption[0]->placeholderText(), TCameraFrameMJpeg::GetDefCaption(0));
    EXPECT_EQ(again.edCamMJpegPort[0]->text(), QStringLiteral("8081"));
    EXPECT_TRUE(again.edCamMJpegPort[1]->text().isEmpty());
    EXPECT_EQ(again.edCamJpegPassword->text(), QStringLiteral("geheim-4711"));
    EXPECT_EQ(again.edCamJpegPassword->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(again.isChanged());
}

TEST_F(SettingsPages, BadCameraFieldWritesNothing)
{
    TFramePageDMS page(mainForm);
    // A valid change next to the bad field: if saving wrote before checking everything, this path
    // would turn up in the table.
    page.DMSStandardPath->setText(QStringLiteral("/neu"));
    page.cbCamActive[1]->setChecked(true);
    struct Case { TQorEdit* edit; const char* text; const char* field; };
    // One value beyond 65535, the highest port, one that is not a number and one that is negative.
    // The labels count from 1, so index 0 is "MotionJPEG 1" and index 2 is "MotionJPEG 3".
    const Case cases[] = {
        {page.edCamMJpegPort[0], "70000", "Port (MotionJPEG 1)"},
        {page.edCamMJpegPort[2], "80a", "Port (MotionJPEG 3)"},
        {page.edCamJpegPreviewInterval, "-5", "Vorschau-Intervall (JPEG)"},
    };
    for (const Case& c : cases) {
        const QString before = c.edit->text();
        c.edit->setText(QString::fromLatin1(c.text));
        try {
            page.SaveSettings();
            ADD_FAILURE() << c.field << " accepted";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().startsWith(QString::fromUtf8(c.field))) << e.Message().toStdString();
        }
        // Puts the valid text back, so the next case has just one bad field and the save at the
        // end can succeed.
        c.edit->setText(before);
        // Neither target may have been touched, which holds only if all fields are checked before
        // the first write.
        EXPECT_TRUE(IniText().isEmpty()) << c.field;
        EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM settings WHERE s_vari = 'DMSStandardPath'")), 0) << c.field;
    }

    // Without a secret store the password is not kept, and the user is told; the rest is saved.
    TCameraFrame::SetSecretStore(std::make_unique<TMemorySecrets>(false, &secrets));
    page.edCamJpegPassword->setText(QStringLiteral("nirgends"));
    // The save raises one message about the password, which needs an answer.
    answers.Then(kOK);
    page.SaveSettings();
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_TRUE(answers.shown.at(0).Text.contains(QStringLiteral("nicht gespeichert")));
    // The unavailable store shares the fixture's map, so a password kept in spite of the failure
    // would be seen here.
    EXPECT_TRUE(secrets.isEmpty());
    EXPECT_FALSE(IniText().contains("nirgends"));
    EXPECT_EQ(Setting(QStringLiteral("DMSStandardPath")), QStringLiteral("/neu"));
}

TEST_F(SettingsPages, HelpPageSettingsAndButtons)
{
    // Stored before the page is built, because the constructor already loads the settings, as the
    // index 2 below shows.
    db.exec(QStringLiteral("INSERT INTO settings (s_vari, s_inha) VALUES ('Help_HomePath', 'home'), ('Help_HelpPath', 'help'), "
                           "('Help_Browser', '2'), ('Help_BrowserPath', '/usr/bin/browser'), ('Help_BrowserParam', '--x')"));
    TFramePageHelp page(mainForm);
    EXPECT_EQ(page.cbHelp_Browser->currentIndex(), 2);
    EXPECT_TRUE(page.edHelp_BrowserPath->isEnabled());
    struct Case { int index; bool enabled; };
    // Path and parameters of the browser can be edited only with index 2; both other choices lock
    // them.
    for (const Case c : {Case{0, false}, Case{1, false}, Case{2, true}}) {
        page.cbHelp_Browser->setCurrentIndex(c.index);
        EXPECT_EQ(page.edHelp_BrowserPath->isEnabled(), c.enabled);
        EXPECT_EQ(page.edHelp_BrowserParam->isEnabled(), c.enabled);
    }
    // Reset restores both paths only.
    page.edHelp_HomePath->setText(QStringLiteral("x"));
    page.edHelp_HelpPath->setText(QStringLiteral("y"));
    page.edHelp_BrowserParam->setText(QStringLiteral("z"));
    // Goes back to the stored values 'home' and 'help'. The parameter keeps its typed 'z', which
    // is still unsaved and reaches the table with the save further down.
    page.btHelp_ResetClick();
    EXPECT_EQ(page.edHelp_HomePath->text(), QStringLiteral("home"));
    EXPECT_EQ(page.edHelp_HelpPath->text(), QStringLiteral("help"));
    EXPECT_EQ(page.edHelp_BrowserParam->text(), QStringLiteral("z"));

    // The data server's help port, or the message that it has none.
    SetQorDM_Rendak_Client(std::make_unique<TFakeRendak>(QStringLiteral("8765"), false));
    // With a port, the help path becomes an address made of the database host and that port, and
    // the home path is emptied.
    page.btHelp_SetToAppsClick();
    EXPECT_TRUE(page.edHelp_HomePath->text().isEmpty());
    EXPECT_EQ(page.edHelp_HelpPath->text(), QStringLiteral("http://%1:8765/").arg(TestDatabase::host()));
    SetQorDM_Rendak_Client(std::make_unique<TFakeRendak>(QString(), false));
    answers.Then(kOK);
    page.btHelp_SetToAppsClick();
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_EQ(answers.shown.at(0).Text, QStringLiteral("Der Hilfe-Server ist nicht aktiviert."));

    page.cbHelp_Browser->setCurrentIndex(1);
    page.BtSaveClick();
    EXPECT_EQ(Setting(QStringLiteral("Help_Browser")), QStringLiteral("1"));
    // Still the address with 8765: the second click, which found no port, gave its message and
    // left the field alone.
    EXPECT_EQ(Setting(QStringLiteral("Help_HelpPath")), QStringLiteral("http://%1:8765/").arg(TestDatabase::host()));
    EXPECT_EQ(Setting(QStringLiteral("Help_BrowserParam")), QStringLiteral("z"));
}

TEST_F(SettingsPages, HelpServerInfoPage)
{
    // The messages are looked up by number in `text0`; with these rows their wording is known and
    // can be compared exactly.
    db.exec(QStringLiteral("INSERT INTO text0 (t_nr, t_feld0) VALUES (17479, 'Datenserver-Fehler'), (17480, 'Hilfe-Server gefunden'), "
                           "(17481, 'Hilfe-Server antwortet nicht')"));
    QStringList opened;
    // The handler is static but captures a local list by reference, so it must not be called after
    // this test; `TearDown` removes it.
    TFormEinstellungenDyn::HelpHandler = [&](const QString& keyword) { opened << keyword; };
    TFramePageHelp page(mainForm);
    const QString host = TestDatabase::host();

    // The data server names a port: that page opens, nothing is fetched.
    SetQorDM_Rendak_Client(std::make_unique<TFakeRendak>(QStringLiteral("9000"), false));
    page.btHelpInfoClick();
    EXPECT_EQ(opened, QStringList{QStringLiteral("Link: http://%1:9000/info").arg(host)});

    // Unreachable data server: the critical error with its message, then the silent end.
    SetQorDM_Rendak_Client(std::make_unique<TFakeRendak>(QString(), true));
    answers.Then(kOK);
    // `EAbort` ends the action without a further message, so the one dialog counted below is all
    // the user sees.
    EXPECT_THROW(page.btHelpInfoClick(), EAbort);
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_EQ(answers.shown.last().Text, QStringLiteral("Datenserver-Fehler\nDatenserver nicht erreichbar"));

    // No port: the info page on the fixed port decides.
    SetQorDM_Rendak_Client(std::make_unique<TFakeRendak>(QString(), false));
    // The reply counts as a help server only if it holds a `HelpName` line. A reply without it and
    // a server that stays silent end alike: the same message and `EAbort`.
    struct Case { QByteArray body; bool answers; const char* message; bool opens; };
    const Case cases[] = {
        {"HelpName: Tavrin-Hilfe\r\nVersion: 1\r\n", true, "Hilfe-Server gefunden", true},
        {"Version: 1\r\n", true, "Hilfe-Server antwortet nicht", false},
        {"", false, "Hilfe-Server antwortet nicht", false},
    };
    for (const Case& c : cases) {
        // A new server for each case, closed at the end of the round, so its port has to be handed
        // to the page each time.
        TInfoServer server(c.body, c.answers);
        ASSERT_GT(server.Port(), 0);
        TFramePageHelp::HelpInfoPort = server.Port();
        // Bounds the wait for the silent server to 300 ms; with the usual 5000 that case would
        // hold up the run for seconds.
        TFramePageHelp::HelpInfoTimeoutMs = 300;
        opened.clear();
        answers.shown.clear();
        answers.Then(kOK);
        if (c.opens) {
            page.btHelpInfoClick();
        } else {
            EXPECT_THROW(page.btHelpInfoClick(), EAbort);
        }
        ASSERT_EQ(answers.shown.size(), 1) << c.message;
        EXPECT_EQ(answers.shown.at(0).Text, QString::fromUtf8(c.message));
        // The info page may open only after a help server was recognised; otherwise the handler
        // must not have been called at all.
        EXPECT_EQ(opened.size(), c.opens ? 1 : 0) << c.message;
        if (c.opens)
            EXPECT_EQ(opened.at(0), QStringLiteral("Link: http://%1:%2/info").arg(host).arg(server.Port()));
    }
}
