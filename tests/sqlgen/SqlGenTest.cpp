// The stored-select window against a real database: loads limited per user, conditions
// as bound values over checked names, labels from the field-definition cache, the stored
// select's own end, broken selects, the list's rights and the export.
#include "tests/system/SystemFixture.h"

#include "Komponenten/Controls/QorGridView.h"
#include "Komponenten/TavrinCommonVcl.h"
#include "System/LExportsHalvek.h"
#include "System/UAbfrageGen.h"
#include "outside/Fendril280/UTavrinClasses.h"
#include "outside/Gorvath280/TavrinCommon.h"
#include "outside/Heskel280/UFrameDBNav.h"
#include "platform/grid/GridFilterWidgets.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QProcess>
#include <QTableView>
#include <QTreeWidgetItem>

namespace {

// Returns one part of a zip archive, such as a sheet of an xlsx file, as text. It needs python3 on
// the search path. If python3 does not start, fails or runs longer than a minute, the result is
// empty, so the caller's content checks fail. File and part travel as arguments and need no
// quoting in the script.
QString ReadPart(const QString& file, const QString& part)
{
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, zipfile; sys.stdout.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]).decode())"),
                  file, part});
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        return {};
    return QString::fromUtf8(python.readAllStandardOutput());
}

class SqlGen : public SystemTest
{
protected:
    // Stores a select and returns its row id.
    int Store(const QString& name, const QString& sql)
    {
        // The select stands between $q$ marks, so its own quotes need no doubling and it may even
        // contain $$. The name stands in ordinary quotes and must not hold one. Passing both texts
        // in one arg call keeps a % sign in them from being taken for a placeholder.
        db.exec(QStringLiteral("INSERT INTO dosqluserselect (sus_name, sus_sql) VALUES ('%1', $q$%2$q$)").arg(name, sql));
        // The highest id is the new row only while ids rise and nobody else inserts at the same
        // time.
        return db.scalar(QStringLiteral("SELECT max(dbrid) FROM dosqluserselect")).toInt();
    }
    void AsPlainUser()
    {
        // The tests set the rights before they open the window. A failed assertion in this helper
        // leaves just the helper, so the test itself would run on.
        CurrentRights().LoadRights(QStringLiteral("sqlgen_plain_user"));
        ASSERT_FALSE(CurrentRights().GetAdmin_User());
    }
    void AsAdministrator()
    {
        CurrentRights().LoadRights(TestDatabase::user());
        ASSERT_TRUE(CurrentRights().GetAdmin_User());
        CurrentRights().DoAdmin(true);
    }
    TFormSQLGen* Open()
    {
        // The new window replaces the pointer without deleting the window before it. A test that
        // opens two therefore deletes the first one itself.
        form = TForm::Create<TFormSQLGen>(nullptr);
        form->Show();
        return form;
    }
    // Chooses the stored select by its row id.
    void Choose(int dbrid)
    {
        ASSERT_TRUE(form->ServSqlUserFilters()->Locate(QStringLiteral("dbrid"), dbrid));
        // Locate can run this handler on its own, as the test with the broken select shows. The
        // direct call makes sure that it runs even when the row was already the current one.
        form->ServSqlUserFiltersAfterScroll();
    }
    int Rows() const { return form->ServSqlSELECT()->RecordCount(); }
    void Where(const QString& field, TGridFilterOperator op, const QVariant& value)
    {
        // Each call builds new criteria with a single condition. The result changes only with the
        // next click on load.
        TGridFilterCriteria criteria;
        criteria.AddItem(field, op, value);
        form->SetCriteria(criteria);
    }

    QPointer<TFormSQLGen> form;
};

// 60,000 rows are more than either limit, 10,000 or 50,000, so both kinds of user see a result
// that was cut off.
const QString kSeries = QStringLiteral("SELECT x, 'r' || x AS t FROM generate_series(1, 60000) AS x");

} // namespace

TEST(SqlGenText, TheSelectsOwnEndIsRemoved)
{
    // Blanks, comments and the semicolon are taken off the end in whatever order they come, as in
    // the row with a comment on both sides of the semicolon. Inside a string literal the same
    // characters are data and stay, so the end cannot be found by a plain text search.
    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"SELECT 1", "SELECT 1"},
        {"SELECT 1;", "SELECT 1"},
        {"SELECT 1 ;  \n", "SELECT 1"},
        {"SELECT 1; -- the end\n", "SELECT 1"},
        {"SELECT 1 /* a */ ; /* b */", "SELECT 1"},
        {"SELECT ';' AS s;", "SELECT ';' AS s"},
        {"SELECT '-- no comment'", "SELECT '-- no comment'"},
        {"  ;  ", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UAbfrageGen::StripStatementEnd(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    // The select becomes a subquery, in which its own semicolon would be a syntax error. The line
    // break before the closing parenthesis keeps it out of a line comment, and LIMIT 0 delivers
    // the fields without rows.
    EXPECT_EQ(UAbfrageGen::FieldsStatement(QStringLiteral("SELECT 1;")), QStringLiteral("SELECT * FROM (\nSELECT 1\n) AS q LIMIT 0"));
    // A second statement cannot hide behind the wrap.
    EXPECT_THROW(UAbfrageGen::FieldsStatement(QStringLiteral("SELECT 1) AS q; DELETE FROM dosqluserselect; SELECT (1")), Exception);
    // Just the last semicolon may go. The one between the two selects remains and is refused.
    EXPECT_THROW(UAbfrageGen::LoadStatement(QStringLiteral("SELECT 1; SELECT 2;"), {}, 10), Exception);
    // The semicolon in the literal does not count as a second statement, and empty conditions add
    // no WHERE.
    EXPECT_EQ(UAbfrageGen::LoadStatement(QStringLiteral("SELECT ';'"), {}, 10), QStringLiteral("SELECT * FROM (\nSELECT ';'\n) AS q\nLIMIT 10"));
}

TEST_F(SqlGen, LoadsAtMostTheUsersLimitAndSaysSo)
{
    const int id = Store(QStringLiteral("Reihe"), kSeries);
    Open();
    Choose(id);
    // The message about the limit appears during the click, so its answer has to be queued before.
    answers.Then(mrOk);
    form->BtLoadSqlClick();
    EXPECT_EQ(Rows(), 10000);
    EXPECT_TRUE(form->LimitReached());
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_TRUE(answers.shown[0].Text.contains(QStringLiteral("10000"))) << answers.shown[0].Text.toStdString();
    // The limit is part of the statement, so the server stops at 10,000 rows and the rest is not
    // transferred.
    EXPECT_TRUE(form->LastLoadStatement().endsWith(QStringLiteral("LIMIT 10000")));
    // Open overwrites the pointer, so the first window has to go before the second one is made.
    delete form;

    AsAdministrator();
    Open();
    Choose(id);
    answers.Then(mrOk);
    form->BtLoadSqlClick();
    // The same select yields five times as many rows once the administrator's rights are loaded.
    EXPECT_EQ(Rows(), 50000);
    EXPECT_TRUE(form->LimitReached());
}

TEST_F(SqlGen, ConditionsReachTheServer)
{
    const int id = Store(QStringLiteral("Reihe"), kSeries);
    Open();
    Choose(id);
    // The builder offers the select's own fields.
    ASSERT_NE(form->FilterControl(), nullptr);
    // A new condition brings its own combo box of fields. The entries carry the field names as
    // data, apart from the text they show.
    QTreeWidgetItem* item = form->FilterControl()->AddCondition();
    QComboBox* fields = form->FilterControl()->FieldCombo(item);
    ASSERT_NE(fields, nullptr);
    QStringList names;
    for (int i = 0; i < fields->count(); ++i)
        names << fields->itemData(i).toString();
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(names, (QStringList{QStringLiteral("x"), QStringLiteral("t")}));
    EXPECT_TRUE(form->ServSqlFilterBuilder()->FGetQuerySql()->SQL().endsWith(QStringLiteral("LIMIT 0")));

    // The values 59991 to 60000 match, ten rows. They are found only if the condition is applied
    // before the limit cuts the result.
    Where(QStringLiteral("x"), TGridFilterOperator::Greater, 59990);
    form->BtLoadSqlClick();
    EXPECT_EQ(Rows(), 10); // beyond the first 10000 rows, found all the same
    EXPECT_FALSE(form->LimitReached());
    // Ten rows are below the limit, so no message comes up, and no answer was queued for one.
    EXPECT_TRUE(answers.shown.isEmpty());
    // The value is bound and does not appear in the text of the statement.
    EXPECT_FALSE(form->LastLoadStatement().contains(QStringLiteral("59990")));
}

TEST_F(SqlGen, ValuesStayValues)
{
    // Five rows whose texts hold the wildcards of LIKE, quotes and a complete DROP statement. The
    // inner $$ does not end the outer $q$, as the two marks differ.
    const int id = Store(QStringLiteral("Werte"),
                         QStringLiteral("SELECT * FROM (VALUES (1, '50%'), (2, '500'), (3, 'a_b'), (4, 'axb'), (5, $$x'; DROP TABLE dosqluserselect; --$$)) AS v(n, t)"));
    Open();
    Choose(id);
    const struct
    {
        TGridFilterOperator op;
        const char* value;
        // An unescaped % or _ would match all five rows instead of one. BeginsWith ignores case: A
        // finds a_b and axb. The DROP text finds just the row that equals it, and without its
        // leading x it finds none.
        int rows;
    } cases[] = {
        {TGridFilterOperator::Contains, "%", 1},
        {TGridFilterOperator::Contains, "_", 1},
        {TGridFilterOperator::BeginsWith, "A", 2},
        {TGridFilterOperator::Equal, "x'; DROP TABLE dosqluserselect; --", 1},
        {TGridFilterOperator::Equal, "'; DROP TABLE dosqluserselect; --", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        Where(QStringLiteral("t"), c.op, QString::fromUtf8(c.value));
        form->BtLoadSqlClick();
        EXPECT_EQ(Rows(), c.rows);
    }
    // The table still exists with its one row, so none of the values ran as a statement.
    EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM dosqluserselect")), 1);
}

TEST_F(SqlGen, BadConditionsAreRefusedNamingTheField)
{
    // Two fields of this select are called dbrid. It loads without trouble, but a condition on
    // that name would be ambiguous.
    const int doubled = Store(QStringLiteral("Doppelt"),
                              QStringLiteral("SELECT a.dbrid, b.dbrid, a.sus_name FROM dosqluserselect a JOIN dosqluserselect b ON a.dbrid = b.dbrid"));
    const int series = Store(QStringLiteral("Reihe"), kSeries);
    Open();
    const struct
    {
        int id;
        const char* field;
        TGridFilterOperator op;
        // The three refusals are an ambiguous field, a field the select does not have and a value
        // that does not suit the type of its field, text for the number x.
        QVariant value;
        const char* named;
    } cases[] = {
        {doubled, "dbrid", TGridFilterOperator::Equal, 1, "\"dbrid\""},
        {series, "y", TGridFilterOperator::Equal, 1, "\"y\""},
        {series, "x", TGridFilterOperator::Greater, QStringLiteral("abc"), "\"x\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        // Choosing a select also drops the condition of the round before, even if the same select
        // is chosen again. Otherwise the load below would be refused.
        Choose(c.id);
        if (c.id == series)
            answers.Then(mrOk); // the limit's message
        form->BtLoadSqlClick(); // unconditioned: loads
        const int before = Rows();
        EXPECT_GT(before, 0);
        Where(QString::fromLatin1(c.field), c.op, c.value);
        // The condition has to fail before the old result is closed, or the row count after the
        // block would differ.
        try {
            form->BtLoadSqlClick();
            ADD_FAILURE() << "the condition was not refused";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().contains(QString::fromLatin1(c.named))) << e.Message().toStdString();
        }
        EXPECT_EQ(Rows(), before); // the result shown stays
    }
}

TEST_F(SqlGen, ChoosingRelabelsAndReportsBrokenSelects)
{
    // sus_name is a column of a table, so it gets a label with the table's alias in front. The
    // alias unbekannt has no field definition and keeps its bare name.
    const int known = Store(QStringLiteral("Bekannt"), QStringLiteral("SELECT sus_name, 1 AS unbekannt FROM dosqluserselect; -- Ende"));
    const int broken = Store(QStringLiteral("Kaputt"), QStringLiteral("SELECT nosuchcolumn FROM dosqluserselect"));
    const int empty = Store(QStringLiteral("Leer"), QString());
    Open();
    Choose(known);
    TDataSet* fields = form->ServSqlFilterBuilder()->DataSetOf();
    ASSERT_TRUE(fields->Active());
    EXPECT_EQ(fields->FieldByName(QStringLiteral("sus_name"))->DisplayLabel(),
              TDM1::GetFieldAlias(QStringLiteral("dosqluserselect")) + QStringLiteral("->sus_name"));
    EXPECT_EQ(fields->FieldByName(QStringLiteral("unbekannt"))->DisplayLabel(), QStringLiteral("unbekannt"));
    // Load relabels the result the same way; the select's ";" and comment do no harm.
    form->BtLoadSqlClick();
    // One row for each of the three selects stored above.
    EXPECT_EQ(Rows(), 3);
    EXPECT_EQ(form->ServSqlSELECT()->FieldByName(QStringLiteral("sus_name"))->DisplayLabel(),
              TDM1::GetFieldAlias(QStringLiteral("dosqluserselect")) + QStringLiteral("->sus_name"));
    EXPECT_EQ(form->Grid()->ColumnCount(), 2);
    EXPECT_EQ(form->Grid()->DataController().FooterSummaries().size(), 3); // counts, one sum

    // An empty select changes nothing.
    TGridFilterBuilder* builder = form->FilterControl();
    // The pointer is compared and not the content: an unchanged address means that the control was
    // not built again.
    Choose(empty);
    EXPECT_EQ(form->FilterControl(), builder);
    // With an empty select the click leaves the earlier result in place, still three rows.
    form->BtLoadSqlClick();
    EXPECT_EQ(Rows(), 3);

    // A broken select: the server's message, no fields.
    try {
        // The error leaves Locate itself, because moving to the row already fetches the fields of
        // the select.
        form->ServSqlUserFilters()->Locate(QStringLiteral("dbrid"), broken);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Error"))) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("nosuchcolumn"))) << e.Message().toStdString();
    }
    // After the failure no builder is left, so no condition can be put together from the fields of
    // the select chosen before.
    EXPECT_EQ(form->FilterControl(), nullptr);
    EXPECT_FALSE(form->ServSqlFilterBuilder()->FGetActive());
}

TEST_F(SqlGen, OnlyAdministratorsEditTheList)
{
    // The name is a number on purpose: the list must show the text stored under it, not the
    // digits.
    Store(QStringLiteral("3306"), kSeries);
    AsPlainUser();
    Open();
    // For a plain user the list's data set is read-only as well, so the missing navigator is not
    // the only barrier.
    EXPECT_TRUE(form->ServSqlUserFilters()->DoReadOnly);
    EXPECT_FALSE(form->Navigator()->isVisible());
    EXPECT_FALSE(form->GridFilters()->horizontalHeader()->isVisible());
    // Only the translated name shows: a text number becomes its text.
    ASSERT_EQ(form->GridFilters()->model()->columnCount(), 1);
    EXPECT_EQ(form->ServSqlUserFilters()->AsString(QStringLiteral("lang_text")),
              db.scalar(QStringLiteral("SELECT lang_text(3306)")).toString());
    delete form;

    AsAdministrator();
    Open();
    EXPECT_FALSE(form->ServSqlUserFilters()->DoReadOnly);
    EXPECT_TRUE(form->Navigator()->isVisible());
    EXPECT_TRUE(form->GridFilters()->horizontalHeader()->isVisible());
    // The group box comes and goes.
    form->ToolButton2Click();
    EXPECT_FALSE(form->GroupItems()->isVisible());
    form->ToolButton2Click();
    EXPECT_TRUE(form->GroupItems()->isVisible());
}

TEST_F(SqlGen, LangTextOfANameThatIsATextNumber)
{
    // The four calls below that name this number have to reach the same text: as text, with the
    // prefix xtt, and as an integer. Text that names no number comes back unchanged.
    db.exec(QStringLiteral("INSERT INTO text0 (t_nr, t_feld0) VALUES (987654, 'Bestellungen')"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT lang_text('987654'::text)")).toString(), QStringLiteral("Bestellungen"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT lang_text('xtt987654')")).toString(), QStringLiteral("Bestellungen"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT lang_text('Meine Abfrage')")).toString(), QStringLiteral("Meine Abfrage"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT lang_text(987654)")).toString(), QStringLiteral("Bestellungen"));
    // The cast selects the text form of the function, for which NULL gives NULL and not an empty
    // text.
    EXPECT_TRUE(db.scalar(QStringLiteral("SELECT lang_text(NULL::text)")).isNull());
}

TEST_F(SqlGen, ExportWritesTheRowsAndOpensTheFile)
{
    const int id = Store(QStringLiteral("Klein"), QStringLiteral("SELECT x AS nummer FROM generate_series(1, 3) AS x"));
    QTemporaryDir dir;
    TavrinCommonVcl::Initialize(); // the file dialogs
    QStringList opened;
    // The replacement notes the file and starts no program. It refers to the local list opened, so
    // it must be taken out again before this test ends.
    TavrinCommon::_DoExecuteAndWait.Set([&opened](const QString& file, const QString&, bool) {
        opened << file;
        return 0;
    });
    Open();
    Choose(id);
    form->BtLoadSqlClick();
    const QString target = dir.filePath(QStringLiteral("abfrage.xlsx"));
    // Runs while a dialog is open and enters the target in the file dialog; other dialogs are left
    // alone. It has to be set before the click, because the click returns only when the dialog is
    // closed.
    answers.whileShown = [&](const TShownDialog& d) {
        if (auto* files = qobject_cast<QFileDialog*>(d.Dialog))
            files->selectFile(target);
    };
    answers.Then(mrOk);
    form->ToolButton1Click();
    // Both settings are undone before the first assertion that can leave the test, so a failure
    // does not carry them into the next one.
    TavrinCommon::_DoExecuteAndWait.Set(nullptr);
    TavrinCommonVcl::Finalize();
    // Exactly one file was opened, the one chosen in the dialog.
    ASSERT_EQ(opened, QStringList{target});
    const QString sheet = ReadPart(target, QStringLiteral("xl/worksheets/sheet1.xml"));
    // The numbers have to be numeric cells. If the archive could not be read, the sheet is empty
    // and each check fails.
    for (const char* v : {"<v>1</v>", "<v>2</v>", "<v>3</v>"})
        EXPECT_TRUE(sheet.contains(QString::fromLatin1(v))) << v;
}

TEST_F(SqlGen, EntryPointOpensTheWindow)
{
    QPointer<QWidget> widget = LExportsHalvek::RunEntry("SQLSELECT", {});
    // The entry point returns a plain widget. The cast shows which window it is, and the assertion
    // stops the test before a null pointer is used.
    form = qobject_cast<TFormSQLGen*>(widget.data());
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    // The list is already open when the window appears, without a further call.
    EXPECT_TRUE(form->ServSqlUserFilters()->FGetActive());
    EXPECT_EQ(form->ServSqlUserFilters()->SqlLines(), TFormSQLGen::kListSql);
}
