// Named statements and cached queries chosen through the console's look-ups.
#include "tests/sqlconsole/SqlConsoleFixture.h"

#include "outside/Heskel280/UF2Form.h"
#include "outside/Fendril280/UTavrinClasses.h"

// Plays the user in the console's look-ups for named statements and cached queries. choose()
// installs a callback that moves to the wanted row while the look-up is shown, and queues the
// answer that closes it. Answers for later dialogs are queued after it, in the order in which the
// dialogs appear. The callback leaves its findings in lookups and lookupRows, which the tests read
// after the click.
class SqlConsoleNamed : public SqlConsoleTest
{
protected:
    // The look-up shows its rows; the row with `value` in `column` is chosen.
    void choose(const char* column, const QVariant& value, int answer = mrOk)
    {
        // Column and value are captured by copy, because the callback runs during the later click,
        // when choose() has long returned.
        answers.whileShown = [this, column, value](const TShownDialog& d) {
            auto* f2 = qobject_cast<TF2Form*>(d.Dialog);
            if (!f2)
                return; // the question after the look-up
            ++lookups;
            lookupRows = f2->Query()->RecordCount();
            EXPECT_TRUE(f2->Query()->Locate(QString::fromLatin1(column), value));
        };
        answers.Then(answer);
    }
    int lookupRows = 0;
    int lookups = 0;
};

TEST_F(SqlConsoleNamed, ANamedStatementOpensAsAskedWithTheDefaultByItsKind)
{
    mainDb().ExecSql(QStringLiteral("INSERT INTO systemsqlstatement (sql_name, sql_sql, sql_sqlselect) VALUES "
                                    "('Console.Plain', 'SELECT 41 + 1 AS n', NULL), "
                                    "('Console.Cached', 'SELECT 7 AS n', 'SELECT * FROM &CacheViewName')"));
    // The last case takes the plain statement again and answers Yes against the default No: it
    // opens cached, so the answer decides and not the default.
    const struct
    {
        const char* name;
        int defaultButton;
        int answer;
        bool cached;
    } cases[] = {
        {"Console.Plain", mrNo, mrNo, false},
        {"Console.Cached", mrYes, mrYes, true},
        {"Console.Plain", mrNo, mrYes, true},
    };
    for (const auto& c : cases) {
        // Emptied so that entry 0 is this round's look-up and entry 1 the question after it.
        answers.shown.clear();
        choose("sql_name", QString::fromLatin1(c.name));
        answers.Then(c.answer);
        form->miStandardSQLClick();
        ASSERT_EQ(answers.shown.size(), 2) << c.name;
        EXPECT_EQ(lookups, 1);
        lookups = 0;
        EXPECT_EQ(answers.shown[1].Text, QStringLiteral("In TCachedSQL öffnen oder in TServSQL2 ?"));
        EXPECT_EQ(answers.shown[1].DefaultResult, c.defaultButton) << c.name;
        EXPECT_EQ(form->SourceName(), QStringLiteral("Load StandardSQL: ") + QString::fromLatin1(c.name));
        EXPECT_EQ(form->CurDataSource() == static_cast<TDataSource*>(form->CachedServSql()), c.cached) << c.name;
        ASSERT_EQ(rows(), 1) << log().toStdString();
    }
    // A name that begins with "assistent." opens cached even with no second value; the same word
    // further back in the name does not count.
    EXPECT_TRUE(TFormSql::StandardSqlOpensCached(QStringLiteral("assistent.Kunden"), QVariant()));
    EXPECT_FALSE(TFormSql::StandardSqlOpensCached(QStringLiteral("Kunden.Assistent."), false));

    // Cancel in the look-up runs nothing.
    choose("sql_name", QStringLiteral("Console.Plain"), mrCancel);
    form->miStandardSQLClick();
    EXPECT_TRUE(form->SourceName().isEmpty());
}

TEST_F(SqlConsoleNamed, CachedQueriesListTheCacheViewsAndOpenOne)
{
    // other_probe is there to be left out: without it, one listed row would not show that the
    // look-up filters.
    mainDb().ExecSql(QStringLiteral("CREATE MATERIALIZED VIEW cache_probe AS SELECT 5 AS v; "
                                    "CREATE MATERIALIZED VIEW other_probe AS SELECT 6 AS v"));
    choose("CacheViewName", QStringLiteral("public.cache_probe"));
    form->miCachedQueriesClick();
    EXPECT_EQ(lookups, 1);
    EXPECT_EQ(lookupRows, 1); // only cache views
    EXPECT_EQ(form->SourceName(), QStringLiteral("Loaded Cached Query: public.cache_probe"));
    ASSERT_EQ(rows(), 1) << log().toStdString();
    EXPECT_EQ(cell(0, 0).toInt(), 5);
}
