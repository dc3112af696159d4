// Item-cache maintenance on the database: the kind tables (unknown ones left out and
// logged), the page statement, and mark-or-delete of configuration rows, one at a time and
// several with a vanished one among them.
#include "Komponenten/TavrinUtils.Dialogs.h"
#include "System/UFormItemCache.h"
#include "outside/Gorvath280/QorDB.h"
#include "platform/core/Exception.h"
#include "platform/db/PgResult.h"
#include "tests/dialogs/ScriptedAnswerer.h"
#include "tests/support/TestSession.h"

#include <gtest/gtest.h>

namespace {

using namespace UFormItemCache;

// Judges a call by the row it leaves as well as by its return value: Filter writes a gridfilter
// row and State reads back what became of it.
class ItemCacheRows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dm = ConnectTestSession(db);
        TavrinUtils::InitializeDialogs();
    }
    // Undoes SetUp in reverse order, so the session ends before the db member it was connected to
    // is destroyed. A scripted answer that was not asked for fails the test here.
    void TearDown() override
    {
        TavrinUtils::FinalizeDialogs();
        dm.reset();
        EXPECT_TRUE(answers.ScriptDone());
    }
    TQorDatabase& Db() { return dm->GetQorDatabase(); }
    // Both values go in through one arg call, so a percent sign in the description is not taken
    // for a placeholder. An apostrophe would end the SQL literal.
    qint64 Filter(const QString& description, bool sync)
    {
        return db.scalar(QStringLiteral("INSERT INTO gridfilter (gf_item, gf_description, gf_sync) "
                                        "VALUES (itemlist_getitem('GridFilter', 'TFormX', 'grid1'), '%1', %2) RETURNING dbrid")
                             .arg(description, sync ? QStringLiteral("true") : QStringLiteral("false")))
            .toLongLong();
    }
    // Yields one of three texts: "gone" when the query gives null, otherwise gf_deleted cast to
    // "true" or "false".
    QString State(qint64 dbrid)
    {
        const QVariant v = db.scalar(QStringLiteral("SELECT gf_deleted::text FROM gridfilter WHERE dbrid = %1").arg(dbrid));
        return v.isNull() ? QStringLiteral("gone") : v.toString();
    }
    TestDatabase db;
    std::unique_ptr<TDM1> dm;
    ScriptedAnswerer answers;
};

TEST_F(ItemCacheRows, KindTablesAndTheirPages)
{
    // Three kinds broken in different ways: a table that does not exist, a field missing from an
    // existing table, and no table at all. Together they may leave just one log entry.
    db.exec(QStringLiteral("INSERT INTO itemtypes (it_type, it_table, it_itemfield) VALUES ('Kaputt', 'gibtsnicht', 'x'), "
                           "('Falschesfeld', 'gridlayout', 'gibtsnicht'), ('OhneTabelle', NULL, NULL)"));
    QStringList log;
    const QList<TItemCacheTable> tables = LoadTables(Db(), &log);
    QStringList names;
    // A star marks a shared table, so one lookup in the list checks name and flag together: a
    // plain "helpindex" would not match "helpindex*".
    for (const TItemCacheTable& t : tables)
        names << t.Table + (t.Shared ? QStringLiteral("*") : QString());
    EXPECT_TRUE(names.contains(QStringLiteral("helpindex*"))) << names.join(u',').toStdString(); // two kinds on one table
    EXPECT_TRUE(names.contains(QStringLiteral("gridfilter"))) << names.join(u',').toStdString();
    // A broken second kind does not take the table's page from its first one.
    EXPECT_TRUE(names.contains(QStringLiteral("gridlayout*"))) << names.join(u',').toStdString();
    EXPECT_FALSE(names.join(u',').contains(QStringLiteral("gibtsnicht")));
    ASSERT_EQ(log.size(), 1) << log.join(u'\n').toStdString();
    EXPECT_TRUE(log.first().contains(QStringLiteral("gibtsnicht")));

    // Every page's statement runs; the help table's tells the index rows apart.
    Filter(QStringLiteral("f1"), false);
    // One row without a component and one for btOk, which the page must report as "t" and "f" in
    // isindexvalue.
    db.exec(QStringLiteral("INSERT INTO helpindex (hi_item, hi_helplink) VALUES (itemlist_getitem('HelpIndex', 'TFormX', NULL), 'a.html'), "
                           "(itemlist_getitem('HelpComp', 'TFormX', 'btOk'), 'b.html')"));
    for (const TItemCacheTable& t : tables) {
        const TPgResult r = Db().Select(PageSql(Db(), t));
        EXPECT_GE(r.ColumnIndex(QStringLiteral("il_deleted")), 0) << t.Table.toStdString();
        EXPECT_EQ(r.ColumnName(0), QStringLiteral("age")) << t.Table.toStdString();
        if (t.Table == QLatin1String("helpindex")) {
            ASSERT_EQ(r.RowCount(), 2);
            const int idx = r.ColumnIndex(QStringLiteral("isindexvalue"));
            ASSERT_GE(idx, 0);
            // il_item NULLS FIRST: the form's index row comes first.
            EXPECT_EQ(r.Text(0, idx), QStringLiteral("t"));
            EXPECT_EQ(r.Text(1, idx), QStringLiteral("f"));
        }
        if (t.Table == QLatin1String("gridfilter")) {
            EXPECT_EQ(r.RowCount(), 1);
        }
    }
}

TEST_F(ItemCacheRows, SynchronisedFiltersAreMarkedFirstOthersDeletedAtOnce)
{
    const qint64 synced = Filter(QStringLiteral("synced"), true), local = Filter(QStringLiteral("local"), false);
    // True means the row was only marked, false that it is gone. The synchronised row goes from
    // "false" to "true" on the first call and disappears on the second.
    EXPECT_TRUE(MarkOrDelete(Db(), QStringLiteral("gridfilter"), synced));
    EXPECT_EQ(State(synced), QStringLiteral("true"));
    EXPECT_FALSE(MarkOrDelete(Db(), QStringLiteral("gridfilter"), synced));
    EXPECT_EQ(State(synced), QStringLiteral("gone"));
    EXPECT_FALSE(MarkOrDelete(Db(), QStringLiteral("gridfilter"), local));
    EXPECT_EQ(State(local), QStringLiteral("gone"));

    // Several rows: a vanished one stops the run with its error; the rows before it are done.
    const qint64 a = Filter(QStringLiteral("a"), false), b = Filter(QStringLiteral("b"), true), c = Filter(QStringLiteral("c"), false);
    // Removing b after its dbrid was taken gives the call a well-formed number with no row behind
    // it.
    db.exec(QStringLiteral("DELETE FROM gridfilter WHERE dbrid = %1").arg(b));
    // The answer must be queued before the call, since the message is shown while the call runs.
    answers.Then(mrOk);
    EXPECT_THROW(MarkOrDeleteRows(Db(), QStringLiteral("gridfilter"), {a, b, c}), EAbort);
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_TRUE(answers.shown.first().Text.contains(QStringLiteral("dbrid %1 wurde nicht gefunden.").arg(b))) << answers.shown.first().Text.toStdString();
    // The deletion of a was not rolled back by the error, and c is still unmarked, so the run did
    // not get past b.
    EXPECT_EQ(State(a), QStringLiteral("gone"));
    EXPECT_EQ(State(c), QStringLiteral("false"));
}

} // namespace
