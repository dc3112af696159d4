// Form values in user SQL on a real connection, the database-update check against a real
// dbupdates table, and database notices driving the wait form over LISTEN/NOTIFY.
#include "Komponenten/TavrinUtils.FormValues.h"
#include "Komponenten/TavrinUtils.GrundForm.h"
#include "Komponenten/TavrinUtils.Dialogs.h"
#include "Komponenten/UMigration.h"
#include "Komponenten/ULoadForm.h"
#include "Komponenten/USysModule.h"
#include "outside/Fendril280/UDokument.h"
#include "outside/Fendril280/UUserRights.h"
#include "outside/Gorvath280/QorQuery.h"
#include "outside/Gorvath280/TavrinCommon.Modules.h"
#include "outside/Gorvath280/TavrinCommon.Settings.h"
#include "outside/Gorvath280/UZ48Message.h"
#include "platform/data/ClientDataSet.h"
#include "rtl/UQorRtl.Constants.h"
#include "tests/dialogs/ScriptedAnswerer.h"
#include "tests/support/TestSession.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <limits>

using namespace TavrinUtils;

namespace {

// Gives a database test a connected session, a store of its own for remembered values and scripted
// dialog answers. The derived fixtures call this SetUp first and this TearDown last, so their
// forms and modules exist only while the connection and the dialog layer do. A test queues the
// button to press with answers.Then before the call that opens the dialog, and afterwards reads
// what was asked from answers.shown.
class FormsDatabase : public ::testing::Test
{
protected:
    // The store is redirected before anything else runs, so values remembered during a test land
    // in the temporary folder. The cached user is reset after the connection is made, so that
    // rights left over from an earlier test are not carried into this one.
    void SetUp() override
    {
        TavrinCommon::SetLocalStoreFile(store.filePath("lastvalues.ini"));
        dm = ConnectTestSession(db);
        ResetCurrentUser();
        InitializeDialogs();
    }
    // Takes things down in the reverse order of SetUp: the dialogs and the cached user go while
    // the data module still exists, and the store path is cleared before its folder is deleted
    // with the fixture. The script check sits here so that it covers each test, including those
    // that expect no dialog.
    void TearDown() override
    {
        FinalizeDialogs();
        ResetCurrentUser();
        dm.reset();
        TavrinCommon::SetLocalStoreFile({});
        EXPECT_TRUE(answers.ScriptDone());
    }

    // Returns the first row as text. SQL NULL becomes "<NULL>", so it can be told from an empty
    // string. Row 0 is read without asking for the row count, so the statement must return at
    // least one row.
    QStringList selectRow(const QString& sql)
    {
        const TPgResult r = DM1->GetQorDatabase().Select(sql);
        QStringList row;
        for (int c = 0; c < r.ColumnCount(); ++c)
            row << (r.IsNull(0, c) ? QStringLiteral("<NULL>") : r.Text(0, c));
        return row;
    }

    // The declaration order matters: members are destroyed from the bottom up, so the data module
    // goes before the test database, and the folder goes last.
    QTemporaryDir store;
    TestDatabase db;
    std::unique_ptr<TDM1> dm;
    ScriptedAnswerer answers;
};

// ---- form values ----

class FormWithControls : public FormsDatabase
{
protected:
    // Builds a form whose control names double as placeholder and parameter names. The values are
    // chosen for trouble: a quote that must be escaped, a fraction whose separator depends on the
    // locale, and a plain integer.
    void SetUp() override
    {
        FormsDatabase::SetUp();
        // The mask "*" lets Gruppe=7 through, which gives the tests a value that comes from a
        // start parameter and not from a control.
        form = std::make_unique<TZ48GrundForm>(nullptr, QStringLiteral("Gruppe=7"), QStringLiteral("*"), false);
        form->setObjectName("FormKunde");
        kunde = add(new QLineEdit("O'Brien", form.get()), "kunde");
        betrag = static_cast<QDoubleSpinBox*>(add(new QDoubleSpinBox(form.get()), "betrag"));
        betrag->setValue(1.5);
        menge = static_cast<QSpinBox*>(add(new QSpinBox(form.get()), "menge"));
        menge->setValue(42);
    }
    // The form goes before the connection it may use. The default locale is process-wide, so it is
    // put back here; otherwise the German locale set by one test would reach the following ones.
    void TearDown() override
    {
        form.reset();
        QLocale::setDefault(QLocale::c());
        FormsDatabase::TearDown();
    }
    // Sets the name by which values are looked up and makes the form the component owner, which is
    // separate from the Qt parent given in the constructor. The Qt parent deletes the widget, so
    // callers keep plain pointers.
    QWidget* add(QWidget* w, const char* name)
    {
        w->setObjectName(name);
        Components::SetOwner(w, form.get());
        return w;
    }

    std::unique_ptr<TZ48GrundForm> form;
    // Kept as QWidget because add returns that type; tests that change the text cast it back to
    // QLineEdit. The pointer is valid until form.reset().
    QWidget* kunde = nullptr;
    QDoubleSpinBox* betrag = nullptr;
    QSpinBox* menge = nullptr;
};

// Runs one statement that draws on several kinds of source: control texts and numbers, the form's
// class name and a start parameter. The unknown name fehlt turns into NULL, so its column reads
// "t". Comparing kunde with KUNDE also gives "t", which shows that names ignore letter case.
TEST_F(FormWithControls, PlaceholdersAreFilledAsSafeLiteralsAndRunAsWritten)
{
    // In this locale 1.5 is written 1,5. Inside a select list that comma would split the number
    // into two columns and shift the ones after it.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QString sql = QStringLiteral(
        "SELECT <#kunde#>::text, <#betrag#>::numeric, <#menge#>, <#fehlt#> IS NULL, <#kunde#> = <#KUNDE#>, "
        "<#modulname#>, <#Gruppe#>");
    // The text is rewritten in place, so sql holds the finished statement afterwards.
    FillStringParamsWithFormValuesOrDataSources(sql, form.get(), nullptr, "Test");
    EXPECT_FALSE(sql.contains("<#kunde#>")); // both occurrences replaced
    EXPECT_TRUE(sql.contains("1.5")) << sql.toStdString();
    EXPECT_FALSE(sql.contains("1,5")) << sql.toStdString();
    EXPECT_EQ(selectRow(sql), (QStringList{"O'Brien", "1.5", "42", "t", "t", "TZ48GrundForm", "7"}));
}

// Covers two kinds of text that a simple quoting step would mishandle. The first must come back
// unchanged as one value; the second cannot be represented in the database at all and becomes
// NULL.
TEST_F(FormWithControls, BackslashesAndNulCharactersCannotBreakTheStatement)
{
    // The control holds a\'; SELECT 1; -- here. If the backslash or the quote ended the literal
    // early, the rest would run as a second statement and the dashes would hide the closing quote.
    static_cast<QLineEdit*>(kunde)->setText("a\\'; SELECT 1; --");
    QString sql = QStringLiteral("SELECT <#kunde#>::text");
    FillStringParamsWithFormValuesOrDataSources(sql, form.get(), nullptr, "Test");
    EXPECT_EQ(selectRow(sql), QStringList{"a\\'; SELECT 1; --"});

    // QString can carry U+0000 in the middle, here as the fourth of eight characters, but
    // PostgreSQL text cannot. NULL is expected instead of a value silently shortened to "vor".
    static_cast<QLineEdit*>(kunde)->setText(QString("vor") + QChar(0) + "nach");
    QString withNul = QStringLiteral("SELECT <#kunde#> IS NULL");
    FillStringParamsWithFormValuesOrDataSources(withNul, form.get(), nullptr, "Test");
    EXPECT_EQ(selectRow(withNul), QStringList{"t"});
}

TEST_F(FormWithControls, FilledValuesAreNeverScannedAgain)
{
    // A value that reads like a placeholder stays inside its literal, whichever name comes
    // first in the text or in the form.
    add(new QLineEdit("<#b#>", form.get()), "a");
    // This text exposes repeated scanning. If the literal '<#b#>' were filled in turn, it would
    // read '' || current_user || '' and the query would return the login name instead of the
    // control's text.
    add(new QLineEdit(" || current_user || ", form.get()), "b");
    add(new QLineEdit("<#a#><#kunde#>", form.get()), "c");
    struct Case
    {
        const char* sql;
        QStringList row;
    } cases[] = {
        {"SELECT <#a#>::text AS a, <#b#>::text AS b", {"<#b#>", " || current_user || "}},
        {"SELECT <#b#>::text AS b, <#a#>::text AS a", {" || current_user || ", "<#b#>"}},
        {"SELECT <#c#>::text AS c, <#a#>::text AS a, <#kunde#>::text AS k", {"<#a#><#kunde#>", "<#b#>", "O'Brien"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        // Each case starts from a fresh copy, because filling rewrites the string.
        QString sql = QString::fromLatin1(c.sql);
        FillStringParamsWithFormValuesOrDataSources(sql, form.get(), nullptr, "Test");
        EXPECT_EQ(selectRow(sql), c.row) << sql.toStdString();
    }
}

// Negative numbers are inserted in parentheses, so operators around the placeholder keep their
// meaning: 10-(-3) is 13, 10 -(-1.5) is 11.5 and -(-3) is 3. The constant 'end' column proves that
// the text after the number was still parsed.
TEST_F(FormWithControls, NegativeNumbersKeepTheStatementsStructure)
{
    // A Qt spin box starts with a minimum of 0 and would clamp -3 to 0, so the range has to be
    // widened before the value is set. The same holds for betrag below.
    menge->setRange(-1000, 1000);
    menge->setValue(-3);
    betrag->setRange(-1000, 1000);
    betrag->setValue(-1.5);
    struct Case
    {
        const char* sql;
        QStringList row;
    } cases[] = {
        // After a minus a bare -3 would start a comment and swallow the rest of the line.
        {"SELECT 10-<#menge#> AS r1, 'end' AS e", {"13", "end"}},
        {"SELECT 10 -<#betrag#> AS r1, 'end' AS e", {"11.5", "end"}},
        {"SELECT -<#menge#> AS r, <#menge#>*<#menge#> AS q, <#menge#>-<#menge#> AS z, 'end' AS e", {"3", "9", "0", "end"}},
        {"SELECT abs(<#menge#>) AS a, <#betrag#>::numeric AS b", {"3", "-1.5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        QString sql = QString::fromLatin1(c.sql);
        FillStringParamsWithFormValuesOrDataSources(sql, form.get(), nullptr, "Test");
        EXPECT_EQ(selectRow(sql), c.row) << sql.toStdString();
    }
}

// Tests the conversion alone, without a database. Negative numbers get parentheses and 7 stays
// bare, while NaN and the infinities become quoted text with a float8 cast because SQL has no bare
// number for them. The smallest 64-bit integer is included because it has no positive counterpart,
// so code that negates it first would overflow.
TEST(PlaceholderLiterals, NumbersWithoutABareSqlFormStayValues)
{
    struct Case
    {
        QVariant value;
        const char* literal;
    } cases[] = {
        {QVariant(-3), "(-3)"},
        {QVariant(qint64(std::numeric_limits<qint64>::min())), "(-9223372036854775808)"},
        {QVariant(7), "7"},
        {QVariant(-0.25), "(-0.25)"},
        {QVariant(std::numeric_limits<double>::quiet_NaN()), "'NaN'::float8"},
        {QVariant(std::numeric_limits<double>::infinity()), "'Infinity'::float8"},
        {QVariant(-std::numeric_limits<double>::infinity()), "'-Infinity'::float8"},
    };
    for (const Case& c : cases) {
        QString literal;
        // A false return means there is no literal to compare, so the test stops here.
        ASSERT_TRUE(PlaceholderLiteral(c.value, literal));
        EXPECT_EQ(literal, QString::fromLatin1(c.literal)) << c.literal;
    }
}

// The link query is filled from the form before it runs, and its column names then serve as
// further placeholder names: upper('O''Brien') arrives under linkval. When it returns two rows,
// neither is picked: linkval stays NULL, kunde is still filled from its control, and one dialog
// reports the problem.
TEST_F(FormWithControls, LinkQueryFillsMissingNamesButNeverFromSeveralRows)
{
    QString single = QStringLiteral("SELECT <#linkval#>::text");
    FillStringParamsWithFormValuesOrDataSources(single, form.get(), nullptr, "Link",
                                                "SELECT upper(<#kunde#>) AS linkval");
    EXPECT_EQ(selectRow(single), QStringList{"O'BRIEN"});

    // The dialog opens inside the fill call below, so its answer has to be queued first.
    answers.Then(mrOk);
    QString several = QStringLiteral("SELECT <#linkval#> IS NULL, <#kunde#>::text");
    FillStringParamsWithFormValuesOrDataSources(several, form.get(), nullptr, "Link",
                                                "SELECT 'L1' AS linkval UNION ALL SELECT 'L2'");
    EXPECT_EQ(selectRow(several), (QStringList{"t", "O'Brien"}));
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_TRUE(answers.shown[0].Text.startsWith("ValueFromComponent ~ Link: ")) << answers.shown[0].Text.toStdString();
}

// Goes through the three sources of query parameters: a form, a dataset and a plain list of start
// parameters. In the form and list calls the fourth argument appends a % for pattern searches, and
// the last one decides whether values already set are replaced.
TEST_F(FormWithControls, QueryParametersFromControlsStartParametersAndDatasets)
{
    TQorQuery2 query;
    // No control is called kunde_no_manual, yet that parameter receives the value of kunde.
    query.SetSQL("SELECT CAST(:kunde AS text) AS k, CAST(:kunde_no_manual AS text) AS k2, CAST(:modulname AS text) AS m, "
                 "CAST(:Gruppe AS text) AS g, CAST(:Self AS text) AS s, CAST(:vorher AS text) AS v");
    // Nothing in the form is called vorher, so the value set here has to come back as it was,
    // without an added %.
    query.ParamByName("vorher").SetValue("bleibt");
    FillQueryParamsWithFormValues(&query, form.get(), "Test", true, false);
    query.Open();
    EXPECT_EQ(query.FieldByName("k")->AsString(), "O'Brien%");
    EXPECT_EQ(query.FieldByName("k2")->AsString(), "O'Brien%");
    EXPECT_EQ(query.FieldByName("m")->AsString(), "TZ48GrundForm%");
    EXPECT_EQ(query.FieldByName("g")->AsString(), "7%");
    EXPECT_TRUE(query.FieldByName("s")->IsNull()); // "Self" of a form is only a warning
    EXPECT_EQ(query.FieldByName("v")->AsString(), "bleibt");
    query.Close();

    // Override replaces what is set; a value that ends with % is not given a second one.
    static_cast<QLineEdit*>(kunde)->setText("Mei%");
    FillQueryParamsWithFormValues(&query, form.get(), "Test", true, true);
    EXPECT_EQ(query.ParamByName("kunde").AsString(), "Mei%");

    TClientDataSet data;
    data.FieldDefs().Add("kunde", ftString, 20);
    data.FieldDefs().Add("Gruppe", ftString, 20);
    data.CreateDataSet();
    data.AppendRecord({"Aus Datensatz", "9"});
    TQorQuery2 second;
    second.SetSQL("SELECT CAST(:kunde AS text), CAST(:Gruppe AS text)");
    // Here the fourth argument is a field name: kunde is taken from the record just appended,
    // without a %, while Gruppe stays NULL although the dataset has a field of that name. That
    // leaves it unset for the next call.
    FillQueryParamsWithFormValues(&second, &data, "Test", QStringLiteral("kunde"), false);
    EXPECT_EQ(second.ParamByName("kunde").AsString(), "Aus Datensatz");
    EXPECT_TRUE(second.ParamByName("Gruppe").IsNull());
    // Gruppe is still NULL, so it is filled even though the last argument is false. The fourth
    // argument is false too, which gives "3" and not "3%".
    FillQueryParamsWithFormValues(&second, QStringList{"Gruppe=3"}, "Test", false, false);
    EXPECT_EQ(second.ParamByName("Gruppe").AsString(), "3");
}

// ---- the update check ----

class UpdateCheck : public FormsDatabase
{
protected:
    // Pins what the check depends on: the client version, the current day and the folder its
    // modules are loaded from. The stub modules report through properties of qApp, which outlives
    // the single test, so both properties are emptied here.
    void SetUp() override
    {
        FormsDatabase::SetUp();
        // The version is a process-wide value that other code reads, so the real one is kept for
        // TearDown.
        savedVersion = UQorRtl::Constants::TavrinClientVersion;
        UQorRtl::Constants::TavrinClientVersion = "24.11.04.00";
        TavrinCommon::SetModuleFolder(QStringLiteral(FORMS_MODULE_DIR));
        qApp->setProperty("stubCalls", QStringList());
        qApp->setProperty("stubFail", QString());
        // With a fixed day the stored value can be compared exactly: 15 March 2024 becomes
        // "20240315".
        TDMSys::Today = [] { return QDate(2024, 3, 15); };
        dmsys = std::make_unique<TDMSys>();
    }
    // The module object is destroyed first, while its connection and the replaced globals are
    // still in place; then the real clock, folder and version return.
    void TearDown() override
    {
        dmsys.reset();
        TDMSys::Today = [] { return QDate::currentDate(); };
        TavrinCommon::SetModuleFolder({});
        UQorRtl::Constants::TavrinClientVersion = savedVersion;
        FormsDatabase::TearDown();
    }
    QStringList stubCalls() const { return qApp->property("stubCalls").toStringList(); }
    // An UPDATE adds nothing, so the TavrinVersion row must already exist in the test database.
    // The text goes into the statement as given, so pass plain version numbers.
    void setDbVersion(const QString& v) { db.exec("UPDATE settings SET s_inha = '" + v + "' WHERE s_vari = 'TavrinVersion'"); }
    // Most of the update tests need the question to appear, and an unforced check does not ask a
    // plain user, so they skip when this is false.
    bool admin() { return CurrentRights().GetAdmin_User(); }

    QString savedVersion;
    std::unique_ptr<TDMSys> dmsys;
};

TEST_F(UpdateCheck, NewerClientAsksAndHeuteNichtStoresTheDay)
{
    if (!admin())
        GTEST_SKIP() << "test login is no administrator";
    answers.Then(mrIgnore);
    dmsys->CheckDBUpdate(false, false);
    ASSERT_EQ(answers.shown.size(), 1);
    const QStringList lines = answers.shown[0].Text.split("\r\n");
    EXPECT_EQ(lines[0], "CHECK DB-Updates!");
    EXPECT_TRUE(lines.contains("Version (Client): 24.11.04.00"));
    EXPECT_TRUE(lines.contains("Version (lt. DB):  00.00.00.00"));
    EXPECT_TRUE(lines.contains("Offene DB-Updates: 0"));
    EXPECT_EQ(lines.last(), "Grund: Tavrin wurde upgedadet");
    // The third button is offered when both arguments are false. The tests below that pass true
    // for either one get mrYes and mrNo alone.
    EXPECT_EQ(ResultsOf(answers.shown[0]), (QList<int>{mrYes, mrNo, mrIgnore}));
    EXPECT_EQ(answers.shown[0].DefaultResult, mrYes);
    EXPECT_EQ(TavrinCommon::LoadLastVal("CheckUpdates~" + DM1->FGetUsername()), "20240315");
    EXPECT_TRUE(stubCalls().isEmpty());
}

TEST_F(UpdateCheck, OpenUpdatesAreCountedAndYesStartsSynchronisationThenUpdates)
{
    if (!admin())
        GTEST_SKIP() << "test login is no administrator";
    setDbVersion("24.11.04.00");
    db.exec("INSERT INTO dbupdates (upd_id, upd_minver, upd_sperr, upd_donedat) VALUES "
            "('a', '24.10.00.00', false, NULL), ('b', '24.10.00.00', true, NULL), "
            "('c', '24.01.00.00', false, localtimestamp), ('d', '25.00.00.00', false, NULL), "
            "('e', '24.11.04.00', false, NULL)");
    answers.Then(mrYes);
    dmsys->CheckDBUpdate(false, false);
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_TRUE(answers.shown[0].Text.contains("Offene DB-Updates: 2"));
    EXPECT_TRUE(answers.shown[0].Text.endsWith("Grund: DB-Updates sind vorhanden"));
    EXPECT_EQ(stubCalls(), (QStringList{"EXPIMP(ITEM=0)", "DBUPDATES()"}));
}

// With the table renamed the count cannot be read and is reported as -1. That alone is no reason
// to ask, but a forced check still shows the question with -1 in it.
TEST_F(UpdateCheck, FailingCountAsksOnlyWhenForcedAndUpdatesStartEvenWhenSyncFails)
{
    if (!admin())
        GTEST_SKIP() << "test login is no administrator";
    setDbVersion("24.11.04.00");
    db.exec("ALTER TABLE dbupdates RENAME TO dbupdates_away");
    dmsys->CheckDBUpdate(false, false); // -1 alone asks nothing
    EXPECT_TRUE(answers.shown.isEmpty());

    // Makes the first of the two modules fail. The second must still be started, and the failure
    // must reach the caller afterwards, which is why both calls are recorded although an exception
    // is expected.
    qApp->setProperty("stubFail", QStringLiteral("EXPIMP"));
    answers.Then(mrYes);
    EXPECT_THROW(dmsys->CheckDBUpdate(true, false), std::runtime_error);
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_TRUE(answers.shown[0].Text.contains("Offene DB-Updates: -1"));
    EXPECT_TRUE(answers.shown[0].Text.endsWith("Grund: DB-Updates sind vorhanden ,\r\nDBRID, Trigger oder Views fehlen"));
    EXPECT_EQ(ResultsOf(answers.shown[0]), (QList<int>{mrYes, mrNo}));
    EXPECT_EQ(stubCalls(), (QStringList{"EXPIMP(ITEM=0)", "DBUPDATES()"}));
}

// After the common "24." the first differing character decides, and '1' sorts before '9' although
// 11 is greater than 9. Text order agrees with numeric order only while the parts have equal
// width, as in 24.09 and 24.11.
TEST_F(UpdateCheck, VersionsCompareAsText)
{
    if (!admin())
        GTEST_SKIP() << "test login is no administrator";
    setDbVersion("24.9"); // "24.1..." sorts before "24.9": the client counts as not newer
    dmsys->CheckDBUpdate(false, false);
    EXPECT_TRUE(answers.shown.isEmpty());
}

// Proves through the statement counter that a user without administrator rights costs the server
// nothing, and then that a new database asks regardless of those rights.
TEST_F(UpdateCheck, PlainUserRunsNoStatementAtAll)
{
    // Roles belong to the whole server and not to one database, so the name is taken from the test
    // database's own name. Dropping other characters lets it stand unquoted in CREATE ROLE.
    const QString role = "forms_plain_" + db.name().right(8).remove(QRegularExpression("[^a-z0-9_]"));
    db.exec("CREATE ROLE " + role);
    CurrentRights().LoadRights(role);
    ASSERT_FALSE(CurrentRights().GetAdmin_User());
    // Puts an update in place that would count as open, so the silence is due to the rights and
    // not to an empty table.
    db.exec("INSERT INTO dbupdates (upd_id, upd_minver) VALUES ('a', '00.00.00.00')");
    // Read after the rights are loaded, so that only statements of the check itself can change it.
    const qint64 calls = DM1->GetQorDatabase().DBCalls();
    dmsys->CheckDBUpdate(false, false);
    EXPECT_EQ(DM1->GetQorDatabase().DBCalls(), calls);
    EXPECT_TRUE(answers.shown.isEmpty());
    // The session returns to its own user before the role is dropped. The next part then loads
    // rights for a name that was never created as a role.
    ResetCurrentUser();
    db.exec("DROP ROLE " + role);

    // A new database asks whoever is logged in, without "heute nicht".
    CurrentRights().LoadRights(role + "_gone");
    answers.Then(mrNo);
    dmsys->CheckDBUpdate(false, true);
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_TRUE(answers.shown[0].Text.contains("Neue Datenbank"));
    EXPECT_EQ(ResultsOf(answers.shown[0]), (QList<int>{mrYes, mrNo}));
    EXPECT_TRUE(stubCalls().isEmpty());
}

// ---- notices ----

class Notices : public FormsDatabase
{
protected:
    // Publishes the global DMSys that receives the notices. If it stays null, the fatal assertion
    // keeps the test body from running, so the tests use DMSys without checking it again.
    void SetUp() override
    {
        FormsDatabase::SetUp();
        TavrinCommon::SetModuleFolder(QStringLiteral(FORMS_MODULE_DIR));
        qApp->setProperty("stubCalls", QStringList());
        qApp->setProperty("stubFail", QString());
        TDMSys::ModulInitialize(nullptr);
        ASSERT_NE(DMSys, nullptr);
    }
    // The scan hook may hold a lambda that refers to local variables of the finished test, so it
    // is emptied before the module shuts down.
    void TearDown() override
    {
        TDMSys::_DMSScan = nullptr;
        TDMSys::ModulFinalize();
        TavrinCommon::SetModuleFolder({});
        FormsDatabase::TearDown();
    }
    QStringList stubCalls() const { return qApp->property("stubCalls").toStringList(); }
    // Sends the notice through the database to this session and lets it arrive.
    void notify(int kind, const QString& text, const QString& channel = QStringLiteral("_allusers_"))
    {
        // The channel goes in as a value and keeps its letter case, which is why the test of the
        // user's own channel passes the name in lower case. In these tests kind 0 drives the wait
        // form, 2 shows information and 100 requests a scan.
        DM1->GetQorDatabase().ExecSql("SELECT pg_notify(:c, :p)", {channel, TZ48Message::BuildPayload(1, kind, text)});
        deliver();
    }
    // No event loop runs during a test, so the queue is worked off by hand. The repeated rounds
    // also catch events that were posted while earlier ones were handled.
    void deliver()
    {
        // The notification was read with the statement's answer; its delivery is queued.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
};

// The text decides what happens: plain text is a status, x45% sets the bar to 45 and #READY closes
// the form. Once the bar is visible, further text appears in ProgressText, because StatusText is
// hidden.
TEST_F(Notices, ProgressSequenceDrivesTheWaitForm)
{
    // Measured first, so the checks count changes and do not assume a depth of zero.
    const int depth = TDM1::HourGlassDepth();
    notify(0, "Lade Daten");
    ASSERT_TRUE(DMSys->MyLoadForm);
    // A copy of the pointer, used to show that later notices reuse the same form. It is not
    // touched after #READY, when MyLoadForm is empty.
    TLoadForm* form = DMSys->MyLoadForm;
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->StatusText->text(), "Lade Daten");
    EXPECT_TRUE(form->ProgressBar1->isHidden());
    EXPECT_EQ(TDM1::HourGlassDepth(), depth + 1);

    notify(0, "x45%");
    EXPECT_EQ(form->ProgressBar1->value(), 45);
    EXPECT_FALSE(form->ProgressBar1->isHidden());
    EXPECT_TRUE(form->StatusText->isHidden());

    notify(0, "Schritt 2");
    EXPECT_EQ(form->ProgressText->text(), "Schritt 2");
    notify(0, "xab%"); // malformed: logged and ignored
    EXPECT_EQ(form->ProgressBar1->value(), 45);
    EXPECT_EQ(DMSys->MyLoadForm, form);
    EXPECT_EQ(TDM1::HourGlassDepth(), depth + 1); // one switch per form, not per notice

    notify(0, "#READY");
    EXPECT_FALSE(DMSys->MyLoadForm);
    EXPECT_EQ(TDM1::HourGlassDepth(), depth);
    // Without an open form there is no hourglass switch to undo, so a second #READY must leave the
    // depth unchanged.
    notify(0, "#READY");
    EXPECT_EQ(TDM1::HourGlassDepth(), depth);

    // The user's own channel works too; a payload of another form is ignored.
    notify(0, "wieder", DM1->FGetUsername().toLower());
    EXPECT_TRUE(DMSys->MyLoadForm);
    // Sent directly, because BuildPayload would give the text the expected format. The #READY that
    // follows shows that reception still works after such a payload.
    DM1->GetQorDatabase().ExecSql("SELECT pg_notify('_allusers_', 'kein Format')");
    deliver();
    notify(0, "#READY");
    EXPECT_FALSE(DMSys->MyLoadForm);
}

TEST_F(Notices, InformationIsShownAsTextAndMissingSettingsOpenTheSettingsForm)
{
    QList<Qt::TextFormat> formats;
    // The label's format is read while the dialog is on screen, since the recorded entry is
    // examined only after it has closed. Dialogs without a label called Message add nothing to the
    // list.
    answers.whileShown = [&](const TShownDialog& d) {
        if (auto* label = d.Dialog ? d.Dialog->findChild<QLabel*>("Message") : nullptr)
            formats << label->textFormat();
    };
    answers.Then(mrOk).Then(mrOk);
    notify(2, "<b>Hallo</b>");
    // This message about missing settings has to open the settings module once it is confirmed.
    // The single recorded call also shows that the ordinary information before it opened nothing.
    notify(2, "Settings \"Basiswährung\", \"Menusprache\", \"Datensprache\" not set!");
    ASSERT_EQ(answers.shown.size(), 2);
    EXPECT_EQ(answers.shown[0].Text, "<b>Hallo</b>");
    // If no label was found, the fallback AutoText makes the comparison fail instead of reading
    // past the end of the list.
    EXPECT_EQ(formats.value(0, Qt::AutoText), Qt::PlainText); // database text is never rendered as markup
    EXPECT_EQ(stubCalls(), QStringList{"EINSTELLUNGENDYN()"});
    EXPECT_FALSE(DMSys->MyLoadForm);
}

// A request first asks the user, then checks the table and the record, and only then reaches the
// scan hook. An accepted request therefore shows one dialog and a refused one two, the question
// and the error.
TEST_F(Notices, ScanRequestsAreCheckedBeforeAnythingIsScanned)
{
    QStringList scans;
    TDMSys::_DMSScan = [&](QObject*, bool setup, TDokument* dok, QStringList& params, const QString& type,
                           const QString& ident, const TDokumentEvent&) {
        scans << QString("%1|%2|%3|%4|%5").arg(setup).arg(dok->AssignedTable()).arg(dok->AssignedRecId()).arg(type, ident);
        EXPECT_TRUE(params.contains("doktype=LS"));
    };
    // A real row of a real table, named as written or in another case.
    db.exec("CREATE TABLE \"Auftrag\" (dbrid bigint PRIMARY KEY, nr text)");
    // PostgreSQL folds this unquoted name to lower case, while the quoted "Auftrag" keeps its
    // capital. The request for BELEGE must find it all the same, and the document keeps the name
    // as requested.
    db.exec("CREATE TABLE belege (dbrid bigint PRIMARY KEY)");
    db.exec("INSERT INTO \"Auftrag\" VALUES (12, 'A12')");
    db.exec("INSERT INTO belege VALUES (7)");
    answers.Then(mrYes);
    notify(100, "tablename=Auftrag\ndbrid=12\ndoktype=LS\ndokident=4711");
    answers.Then(mrYes);
    notify(100, "tablename=BELEGE\ndbrid=7\ndoktype=LS\ndokident=1");
    EXPECT_EQ(scans, (QStringList{"0|Auftrag|12|LS|4711", "0|BELEGE|7|LS|1"}));
    // A row that does not exist is reported, not scanned.
    answers.Then(mrYes).Then(mrOk);
    // -1 is a well-formed number, so this request gets as far as the search for the record. Two
    // accepted requests and this refused one give four dialogs, with the error at index 3.
    notify(100, "tablename=Auftrag\ndbrid=-1\ndoktype=LS");
    ASSERT_EQ(answers.shown.size(), 4);
    EXPECT_EQ(answers.shown[3].Text, "Probleme beim Scannen : Datensatz -1 in Tabelle \"Auftrag\" nicht gefunden");
    EXPECT_EQ(scans.size(), 2);
    // The checks below count from the first request on.
    answers.shown = {answers.shown.first()};
    scans = QStringList{scans.first()};

    // Next come a record id that is more than a number and a table from the system catalogue.
    // Counting on from the one dialog kept above, each adds a question and an error, so the errors
    // stand at 2 and 4 and the scan list stays at one entry.
    answers.Then(mrYes).Then(mrOk);
    notify(100, "tablename=settings\ndbrid=1; DROP TABLE settings\ndoktype=LS");
    answers.Then(mrYes).Then(mrOk);
    notify(100, "tablename=pg_authid\ndbrid=1\ndoktype=LS");
    EXPECT_EQ(scans.size(), 1);
    ASSERT_EQ(answers.shown.size(), 5);
    EXPECT_TRUE(answers.shown[2].Text.startsWith("Probleme beim Scannen : ")) << answers.shown[2].Text.toStdString();
    EXPECT_TRUE(answers.shown[4].Text.startsWith("Probleme beim Scannen : ")) << answers.shown[4].Text.toStdString();
    EXPECT_EQ(db.count("SELECT 1 FROM settings"), db.count("SELECT 1 FROM settings")); // the table is still there
}

// Follows the parameter list up to the scan hook. A ScanSource given by the caller is kept. For
// the camera, ScanSource is set, ScanPath is dropped, and the title and the 5 become Caption and
// parentnodeident, while the 0 adds no entry.
TEST_F(Notices, DocumentCaptureParametersAndChecks)
{
    QStringList got;
    TDMSys::_DMSScan = [&](QObject*, bool, TDokument*, QStringList& params, const QString&, const QString&,
                           const TDokumentEvent&) { got = params; };
    TDMSys::DMSLoadFromScanner(nullptr, "LS", "1", {}, {}, "ScanSource=alt\nX=1", {}, false);
    EXPECT_EQ(got, (QStringList{"ScanSource=alt", "X=1"}));
    TDMSys::DMSLoad(TDMSys::dsCamera, nullptr, "LS", "1", {}, {}, "ScanPath=/alt", {}, "Titel", 5, 0, {});
    EXPECT_EQ(got, (QStringList{"ScanSource=camera", "Caption=Titel", "parentnodeident=5"}));

    // Emptied so that a leftover list cannot pass for a new call. A table name without a record id
    // must show a message and abort before the hook is reached.
    got.clear();
    answers.Then(mrOk);
    EXPECT_THROW(TDMSys::DMSLoadFromFile(nullptr, "LS", "1", "settings", {}, {}, {}), EAbort);
    EXPECT_TRUE(got.isEmpty());
    // With no hook installed, a capture has to raise an error of the application instead of
    // calling an empty function.
    TDMSys::_DMSScan = nullptr;
    EXPECT_THROW(TDMSys::DMSLoadFromCamera(nullptr, "LS", "1", {}, {}, {}, {}), EQorException);
}

TEST_F(Notices, PublishedSharedObjectsAndSkinRows)
{
    EXPECT_EQ(DMSys->ImageListHot->Count(), 329);
    EXPECT_EQ(DMSys->SystemImages->Count(), 41);
    EXPECT_EQ(DMSys->ImageList24->Count(), 2);
    EXPECT_EQ(DMSys->Style("StyleIncSearch")->Color(), 0x8CD8F0);

    // Declared before the controller that points to it, so the panel is destroyed after the
    // controller.
    QWidget panel;
    TTavrinSkinController skin;
    skin.PanelLeft = &panel;
    // A marker value: style 1 must leave the shared skin name alone and change only the panel and
    // row colours, while style 3 replaces it with "Silver".
    DMSys->cxLookAndFeelController1->SkinName = "Vorher";
    skin.SetStyleUseSkin(1);
    EXPECT_EQ(DMSys->cxLookAndFeelController1->SkinName, "Vorher");
    EXPECT_EQ(panel.property("SkinName").toString(), "Silver");
    EXPECT_EQ(DMSys->StyleOdd->Color(), 0xFFF8F4);
    skin.SetStyleUseSkin(3);
    EXPECT_EQ(skin.StyleUseSkin(), 3);
    EXPECT_EQ(DMSys->cxLookAndFeelController1->SkinName, "Silver");
    EXPECT_FALSE(DMSys->cxLookAndFeelController1->NativeStyle);
    EXPECT_EQ(panel.property("SkinName").toString(), "Sharp");
    EXPECT_EQ(DMSys->StyleOdd->Color(), 0xF0F0F0);
}

// The old reader flag becomes device "2" and its port is carried over as "4".
TEST_F(FormsDatabase, RfidSettingsMigrateOnce)
{
    TavrinCommon::SetSetting("FeigRFIDReader_HITAG", true);
    TavrinCommon::SetSetting("FeigRFIDReader_HITAGPort", 4);
    UMigration::MigrationTavrinSetting();
    EXPECT_EQ(TavrinCommon::LoadLastVal("FeigRFIDReader_Device"), "2");
    EXPECT_EQ(TavrinCommon::LoadLastVal("FeigRFIDReader_COMPort"), "4");
    // Changes the migrated value to something the migration would not write. A second run that
    // copied again would turn it back into "2".
    TavrinCommon::SaveLastValInt("FeigRFIDReader_Device", 1);
    UMigration::MigrationTavrinSetting();
    EXPECT_EQ(TavrinCommon::LoadLastVal("FeigRFIDReader_Device"), "1");
}

} // namespace
