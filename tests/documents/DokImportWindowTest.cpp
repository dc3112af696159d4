// The document import window through its entry point: both pages, the two error dialogs
// that leave the window open, reading and importing files by name, and loading, checking
// and importing a list with its colours and log.
#include "tests/system/SystemFixture.h"
#include "tests/documents/TestFiles.h"

#include "Komponenten/Controls/QorGridView.h"
#include "System/LExportsHalvek.h"
#include "System/UDokImport.Form.h"
#include "Komponenten/Controls/QorDocumentViewer.h"
#include "outside/Gorvath280/QorQuery.h"
#include "rtl/UQorRtl.Dialogs.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QMouseEvent>
#include <QTimer>
#include <QTreeWidget>

namespace {

// Drives the import window the way the program does: a configuration row goes into the database,
// the entry point opens the window by name, and the tests click its buttons and read its controls,
// the tables and the folders. Dialogs do not wait for a user: a test queues an answer before the
// step that opens one and then looks at the recorded text. This class replaces the clock of the
// passes so that waiting costs no real time.
class NoWaitClock : public UDokImport::TPassClock
{
public:
    qint64 NowMs() override { return now; }
    // A wait moves the time on and returns at once, so code that waits for a time limit still
    // reaches it.
    void SleepMs(int ms) override { now += ms; }
    qint64 now = 0;
};

} // namespace

// Opens windows for the tests and writes list configurations. The window holds a pointer to the
// fixture's clock, so each test deletes its window before the fixture goes.
class DokImportWindowTest : public SystemTest
{
protected:
    void SetUp() override
    {
        SystemTest::SetUp();
        // The tests expect a plain user; the one that needs an administrator switches over itself.
        CurrentRights().DoAdmin(false, false);
        db.exec("CREATE TABLE auftrag (aknr varchar(20), dok_id integer, dbrid bigint NOT NULL DEFAULT nextval('record_dbrid_seq'))");
        db.exec("INSERT INTO auftrag (aknr) VALUES ('4711'), ('1234')");
        in = files.filePath("in");
        QDir().mkpath(in);
    }

    TFormDokImport* open(const QString& name)
    {
        // The name is the only thing handed over; the window finds its configuration row by it and
        // decides which page to show.
        QWidget* w = LExportsHalvek::RunEntry("DOKIMPORT", {QStringLiteral("name=") + name});
        auto* form = qobject_cast<TFormDokImport*>(w);
        EXPECT_NE(form, nullptr);
        // The check above does not leave the function, so a null window must be guarded here. The
        // clock is set after the entry point returns; what the window does while opening runs
        // before that.
        if (form)
            form->PassClock = &clock;
        return form;
    }

    // The star as table name makes the row a list, and roots becomes dv_filepath, or NULL when
    // empty. Dollar quoting lets the statement hold single quotes; name and roots stand in plain
    // quotes and must not contain one. All places are filled in one pass, so a %1 inside the
    // statement would stay as it is.
    void addList(const QString& name, bool active, const QString& sql, const QString& roots = {})
    {
        db.exec(QString("INSERT INTO DokVerwaltung (dv_showname, dv_aktiv, dv_tablename, dv_sqlstring, dv_filepath) "
                        "VALUES ('%1', %2, '*', $q$%3$q$, %4)")
                    .arg(name, active ? "true" : "false", sql, roots.isEmpty() ? QString("NULL") : QString("'" + roots + "'")));
    }

    // Yields two rows: ID 1 with a.pdf, which a test has to create, and ID 2 with fehlt.pdf, which
    // is never created and gives the error case. The fixed order lets tests step through the rows
    // with First and Next.
    QString listSql() const
    {
        return QString("SELECT v.id AS ImportID, '%1/' || v.f AS ImportFile, 'auftrag' AS DestTable, a.dbrid AS DestDBRID, "
                       "&ControlFields FROM (VALUES ('1', 'a.pdf', '4711'), ('2', 'fehlt.pdf', '1234')) v (id, f, aknr) "
                       "JOIN auftrag a ON a.aknr = v.aknr ORDER BY v.id")
            .arg(in);
    }

    QTemporaryDir files;
    QString in;
    NoWaitClock clock;
};

TEST_F(DokImportWindowTest, ErrorDialogsLeaveTheWindowOpen)
{
    addList("Liste aus", false, listSql());
    // An inactive entry and a missing one need different texts, since one has to be switched on
    // and the other created.
    const struct
    {
        QString name, text;
    } cases[]{
        {"Liste aus", "Fehlerhafte Konfiguration oder inaktive Konfiguration. (Typ \"Liste aus\")"},
        {"Gibtsnicht", "Fehlerhafte Konfiguration von Hauptmenüpunkt oder Datenbankeintrag. (Typ \"Gibtsnicht\" nicht gefunden)"},
    };
    for (const auto& c : cases) {
        // The record grows with each dialog, so it is emptied to count one per case. The answer is
        // queued before opening because the dialog comes up during it.
        answers.shown.clear();
        answers.Then(mrOk);
        TFormDokImport* form = open(c.name);
        ASSERT_NE(form, nullptr);
        ASSERT_EQ(answers.shown.size(), 1);
        EXPECT_EQ(answers.shown[0].Text, c.text);
        // The window stays, but with nothing to work on: no tabs, no import button and no open
        // source.
        EXPECT_TRUE(form->isVisible());
        EXPECT_FALSE(form->PageControlMain->tabBar()->isVisible());
        EXPECT_FALSE(form->btUebernehmen->isEnabled());
        EXPECT_FALSE(form->sqlSource->Active());
        delete form;
    }
}

TEST_F(DokImportWindowTest, FileNameImportReadsAndStoresForAPlainUser)
{
    db.exec(QString("INSERT INTO DokVerwaltung (dv_showname, dv_tablename, dv_doktype, dv_fileschema, dv_filepath, "
                    "dv_sqlstring, dv_sqlupdate) VALUES ('Aufträge', 'auftrag', 'AB', '[aknr].pdf', '%1', "
                    "'SELECT * FROM &DestTable WHERE aknr = :aknr', "
                    "'UPDATE &DestTable SET dok_id = :DokumentID WHERE dbrid = :DestDBRID')")
                .arg(in));
    writeFile(in + "/4711.pdf", "A");
    writeFile(in + "/9999.pdf", "no record");
    // 1234 has a record, so this file would be listed as OK if Backup were read.
    writeFile(in + "/Backup/1234.pdf", "kept");
    // The lower-case name finds the entry all the same.
    TFormDokImport* form = open("aufträge");
    ASSERT_NE(form, nullptr);
    // A plain user's window reads at once.
    ASSERT_EQ(form->lvFiles->topLevelItemCount(), 2);
    // Column 0 holds the path and column 1 the status, which is coloured when no record was found.
    EXPECT_EQ(form->lvFiles->topLevelItem(0)->text(1), "OK");
    EXPECT_EQ(form->lvFiles->topLevelItem(1)->text(1), "Keine Zuordnung gefunden.");
    EXPECT_EQ(form->lvFiles->topLevelItem(1)->foreground(1).color(), QColor(247, 182, 166));
    EXPECT_EQ(form->gbFiles->title(), "2 Dateien eingelesen, 1  Verknüpfungen gefunden");
    EXPECT_EQ(form->lbSchema->text(), "Dateiname: [aknr].pdf");
    EXPECT_FALSE(form->editType->isEnabled());
    EXPECT_TRUE(form->btUebernehmen->isEnabled());
    EXPECT_FALSE(form->PageControlFindFiles->isTabVisible(1)); // configuration: administrators only

    form->btUebernehmen->click();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    // The join uses dok_id, which only the configured update sets, so this shows that the
    // statement ran with the new document's number.
    EXPECT_EQ(db.count("SELECT 1 FROM picndoku p JOIN auftrag a ON a.dok_id = p.pd_id AND a.aknr = '4711' "
                       "WHERE p.pd_doktype = 'AB' AND p.pd_blob IS NOT NULL"),
              1);
    EXPECT_TRUE(QFileInfo::exists(in + "/Backup/4711.pdf"));
    // Read again after the import: only the file without a record is left.
    ASSERT_EQ(form->lvFiles->topLevelItemCount(), 1);
    EXPECT_EQ(QFileInfo(form->lvFiles->topLevelItem(0)->text(0)).fileName(), "9999.pdf");
    delete form;
}

TEST_F(DokImportWindowTest, LinkModeReportsATakenNameInImported)
{
    db.exec(QString("INSERT INTO DokVerwaltung (dv_showname, dv_tablename, dv_fileschema, dv_filepath, dv_onlyaslink, "
                    "dv_sqlstring) VALUES ('Links', 'auftrag', '[aknr].pdf', '%1', true, "
                    "'SELECT * FROM &DestTable WHERE aknr = :aknr')")
                .arg(in));
    writeFile(in + "/4711.pdf", "new");
    // The taken name makes the move fail, and link mode has no second name to turn to.
    writeFile(in + "/Imported/4711.pdf", "old");
    TFormDokImport* form = open("Links");
    ASSERT_NE(form, nullptr);
    answers.Then(mrOk);
    form->btUebernehmen->click();
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_TRUE(answers.shown[0].Text.startsWith(
        "Datei konnte nicht in den Imported-Ordner verschoben werden.\r\nDatei: " + in + "/4711.pdf\r\n"));
    // The failed move must leave no document, or the database would link to the old file under the
    // new one's name.
    EXPECT_EQ(db.count("SELECT 1 FROM picndoku"), 0);
    QFile a(in + "/4711.pdf"), b(in + "/Imported/4711.pdf");
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), "new");
    EXPECT_EQ(b.readAll(), "old");
    delete form;
}

TEST_F(DokImportWindowTest, ListLoadsAtOnceChecksAndImports)
{
    // The root is the inbox, so both paths of the list lie under it and only the missing file
    // causes an error.
    addList("Liste", true, listSql(), in);
    writeFile(in + "/a.pdf", "A");
    TFormDokImport* form = open("Liste");
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->PageControlMain->currentWidget(), form->pageGetFiles);
    EXPECT_FALSE(form->edTemplate->isEnabled());
    // Loaded at once for a plain user.
    ASSERT_TRUE(form->sqlSource->Active());
    EXPECT_EQ(form->sqlSource->RecordCount(), 2);
    EXPECT_TRUE(form->edLog->toPlainText().contains("LOAD "));

    answers.Then(mrOk); // "Einige Probleme sind aufgetreten."
    form->btCheck->click();
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_EQ(answers.shown[0].Text, "Einige Probleme sind aufgetreten.");
    // The bar turns red when at least one row failed, even though the other row is fine.
    EXPECT_EQ(form->SourceProgress->property("barColour").value<QColor>(), QColor(255, 0, 0));
    // The check brings the page with index 3 to the front by itself.
    EXPECT_EQ(form->PageControlGetFiles->currentIndex(), 3);
    // The pass keeps the failed import IDs as text, here the one of the missing file.
    EXPECT_EQ(form->LastPass.errorIds, QStringList{"2"});
    form->sqlSource->First();
    EXPECT_EQ(form->sqlSource->FieldByName("Status")->AsString(), "OK");
    EXPECT_TRUE(form->sqlSource->FieldByName("QorGreen")->AsBoolean());
    form->sqlSource->Next();
    EXPECT_EQ(form->sqlSource->FieldByName("Status")->AsString(), "not found");
    EXPECT_TRUE(form->sqlSource->FieldByName("QorRed")->AsBoolean());
    // A check only marks rows; no document may come from it.
    EXPECT_EQ(db.count("SELECT 1 FROM picndoku"), 0);
    form->resize(900, 600);
    // The picture is saved for looking at; the test does not depend on it.
    form->grab().save(QStringLiteral(QOR_BIN_DIR "/../dokimport_list_after_check.png"));

    // The log file holds what the memo shows.
    QFile log(form->LogFileName());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains("2 File not Found: " + in + "/fehlt.pdf"));

    // From the import button the file checks are shown disabled: they always apply.
    form->PopupImportChecksPopup(form->btImport);
    EXPECT_FALSE(form->miCheckFindFile->isEnabled());
    EXPECT_TRUE(form->miCheckImportID->isEnabled());
    form->PopupImportChecksPopup(form->btCheck);
    EXPECT_TRUE(form->miCheckFindFile->isEnabled());

    // The import checks the files again and meets the missing one once more, so another answer is
    // needed. Row 1 is imported in spite of it.
    answers.Then(mrOk);
    form->btImport->click();
    EXPECT_EQ(form->LastPass.importedIds, QStringList{"1"});
    // The import ID is kept as a keyword of the document, which ties the stored file to its list
    // row.
    EXPECT_EQ(db.count("SELECT 1 FROM picndoku p JOIN recnokeyword k ON k.r_dbrid = p.dbrid AND k.r_descr = '1'"), 1);
    EXPECT_TRUE(form->edLog->toPlainText().contains("IMPORTED IDs (1)"));
    delete form;
}

TEST_F(DokImportWindowTest, AListWithoutControlFieldsCannotBeLoaded)
{
    // The four named columns alone are not enough: without &ControlFields the list is refused and
    // the log names what is lacking.
    addList("Kaputt", true, "SELECT '1' AS ImportID, 'x' AS ImportFile, 'auftrag' AS DestTable, 1 AS DestDBRID");
    // The list loads while the window opens, so the answer has to be waiting before that.
    answers.Then(mrOk);
    TFormDokImport* form = open("Kaputt");
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_FALSE(form->sqlSource->Active());
    EXPECT_TRUE(form->edLog->toPlainText().contains("ControlFields"));
    // The critical error shows its message and ends the step.
    answers.Then(mrOk);
    form->btCheck->click();
    ASSERT_EQ(answers.shown.size(), 2);
    EXPECT_EQ(answers.shown[1].Text, "Keine Daten geladen");
    // After the error the buttons must be back as before the click, or the window could not be
    // used again.
    EXPECT_TRUE(form->btCheck->isEnabled());
    EXPECT_FALSE(form->btCancel->isEnabled());
    delete form;
}

TEST_F(DokImportWindowTest, PreviewFollowsTheRowAndReadsOnlyUnderTheRoot)
{
    writeFile(in + "/a.txt", "A");
    writeFile(files.filePath("draussen.txt"), "geheim");
    // Row 1 is a file under the root, row 2 a missing one under it, and row 3 an existing file
    // outside, which must not be read.
    addList("Vorschau", true,
            QString("SELECT v.id AS ImportID, v.f AS ImportFile, 'auftrag' AS DestTable, a.dbrid AS DestDBRID, &ControlFields "
                    "FROM (VALUES ('1', '%1/a.txt', '4711'), ('2', '%1/fehlt.txt', '1234'), ('3', '%2', '1234')) "
                    "v (id, f, aknr) JOIN auftrag a ON a.aknr = v.aknr ORDER BY v.id")
                .arg(in, files.filePath("draussen.txt")),
            in);
    TFormDokImport* form = open("Vorschau");
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(form->sqlSource->RecordCount(), 3);
    form->sqlSource->First();
    // Moving to a row only starts the timer, so quick scrolling does not load a document for each
    // row passed.
    EXPECT_TRUE(form->TimerSource->isActive()); // a scroll restarts the timer
    EXPECT_EQ(form->TimerSource->interval(), 1500);

    // Each row's file (a missing one gives the viewer's error); nothing outside the root.
    const struct
    {
        const char* file;
        bool error;
    } rows[]{{"/a.txt", false}, {nullptr, true}, {nullptr, false}};
    for (const auto& row : rows) {
        // The handler is called directly instead of waiting 1500 ms for the timer.
        form->TimerSourceTimer();
        EXPECT_EQ(form->DocumentViewer->Document(), row.file ? in + row.file : QString()) << form->sqlSource->RecNo();
        // ID 0 means that the viewer shows a file and no stored document.
        EXPECT_EQ(form->DocumentViewer->DocumentID(), 0);
        EXPECT_EQ(!form->DocumentViewer->ErrorLabel()->isHidden(), row.error) << form->sqlSource->RecNo();
        form->sqlSource->Next();
    }
    // While the grid is disabled (a pass runs) the preview stays as it is.
    form->sqlSource->First();
    // The current row is 1 again, while the viewer is still empty from row 3. It staying empty
    // shows that the disabled grid holds the preview back, since a.txt would load otherwise.
    form->GridSource->setEnabled(false);
    form->TimerSourceTimer();
    EXPECT_TRUE(form->DocumentViewer->Document().isEmpty());
    form->GridSource->setEnabled(true);

    // An imported row shows its new document.
    answers.Then(mrOk); // the problems of rows 2 and 3
    form->btImport->click();
    ASSERT_EQ(form->LastPass.importedIds, QStringList{"1"});
    form->sqlSource->First();
    form->TimerSourceTimer();
    const int pdId = db.scalar("SELECT pd_id FROM picndoku").toInt();
    ASSERT_GT(pdId, 0);
    // After the import the row counts as a stored document, so the viewer gets its number instead
    // of the path in the list.
    EXPECT_EQ(form->DocumentViewer->DocumentID(), pdId);
    EXPECT_FALSE(form->DocumentViewer->Document().isEmpty());

    // Closing the source empties it.
    form->CloseSource(false);
    EXPECT_TRUE(form->DocumentViewer->Document().isEmpty());
    EXPECT_FALSE(form->TimerSource->isActive());
    delete form;
}

TEST_F(DokImportWindowTest, MemosOpenTheSqlEditorAndTheLogItsTextDialog)
{
    addList("Liste", true, listSql(), in);
    // Both handlers live outside this test, so the originals are kept and put back at the end. The
    // replacements refer to the local list calls and must not outlive it.
    const auto savedSql = RtlDialog::FEditSql2.Value();
    const auto savedText = RtlDialog::FEditText.Value();
    struct Call
    {
        QString caption, text;
        bool readOnly;
    };
    QList<Call> calls;
    // Returns changed text even for a read-only call, so the test can show that the window drops
    // it there.
    RtlDialog::FEditSql2 = [&](const QString& caption, const QString& text, bool readOnly, const QString&) {
        calls << Call{caption, text, readOnly};
        return text + "\n-- geändert";
    };
    RtlDialog::FEditText = [&](const QString& field, const QString& text, int, bool readOnly, bool, QChar, bool) {
        calls << Call{field, text, readOnly};
        return QString("eins\nzwei");
    };
    // The event goes to the viewport, because that is the widget of a scroll area that receives
    // the mouse.
    const auto doubleClick = [](QPlainTextEdit* memo) {
        QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(5, 5), memo->viewport()->mapToGlobal(QPointF(5, 5)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(memo->viewport(), &e);
    };

    ASSERT_TRUE(CurrentRights().DoAdmin(true, false));
    TFormDokImport* form = open("Liste");
    ASSERT_NE(form, nullptr);
    // An administrator edits the statements; the edited text is stored with the list.
    const struct
    {
        QPlainTextEdit* memo;
        bool readOnly;
    } cases[]{{form->edUpdate, false}, {form->edSource, false}, {form->memoHelpUpdate, true},
              {form->adEditSqlString, false}, {form->memoHelpFindFiles, true}};
    for (const auto& c : cases) {
        calls.clear();
        const QString before = c.memo->toPlainText();
        doubleClick(c.memo);
        ASSERT_EQ(calls.size(), 1) << c.memo->objectName().toStdString();
        EXPECT_EQ(calls[0].text, before);
        EXPECT_EQ(calls[0].readOnly, c.readOnly);
        // In the editable memos the returned text replaces the old one; in the read-only ones it
        // must have no effect.
        EXPECT_EQ(c.memo->toPlainText(), c.readOnly ? before : before + "\n-- geändert");
    }
    form->btSaveSettings->click();
    // Both statements must end with the added line, which shows that the edits reached the
    // database and not just the memos.
    EXPECT_EQ(db.count("SELECT 1 FROM DokVerwaltung WHERE dv_showname = 'Liste' AND dv_sqlupdate LIKE '%-- geändert' "
                       "AND dv_sqlstring LIKE '%-- geändert'"),
              1);

    // The log memo: its text into the text dialog and back.
    calls.clear();
    form->Log("Zeile 1");
    const QString logBefore = form->edLog->toPlainText();
    doubleClick(form->edLog);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].caption, "edLog");
    EXPECT_EQ(calls[0].text, logBefore);
    EXPECT_TRUE(calls[0].text.endsWith("Zeile 1"));
    // For the log the returned text replaces the whole memo, including the line just logged.
    EXPECT_EQ(form->edLog->toPlainText(), "eins\nzwei");
    delete form;

    // A plain user sees the statements read-only: nothing changes.
    CurrentRights().UndoAdmin();
    // The window is opened anew after the rights are dropped, so that it is set up for a plain
    // user.
    form = open("Liste");
    ASSERT_NE(form, nullptr);
    calls.clear();
    const QString before = form->edSource->toPlainText();
    doubleClick(form->edSource);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_TRUE(calls[0].readOnly);
    // The replacement editor did return changed text, so an unchanged memo means that the window
    // ignored it.
    EXPECT_EQ(form->edSource->toPlainText(), before);
    delete form;
    RtlDialog::FEditSql2 = savedSql;
    RtlDialog::FEditText = savedText;
}
