// Where a shown result comes from besides the editor text: cached selects through their
// materialized view, loaded cache views, named standard statements, the business-dataset
// query class and component links that show a dataset without running anything.
#include "tests/sqlconsole/SqlConsoleFixture.h"

#include "Komponenten/QorMainMenu.h"
#include "outside/Fendril280/UTavrinClasses.h"
#include "outside/Gorvath280/QorQuery.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "outside/Heskel280/UTopLabelFrame.h"
#include "rtl/UQorRtl.Dialogs.h"
#include "rtl/UQorRtl.Exception.h"

#include <QApplication>
#include <QHeaderView>
#include <QScopeGuard>
#include <QToolButton>

namespace {

class SqlConsoleSource : public SqlConsoleTest
{
protected:
    void SetUp() override
    {
        SqlConsoleTest::SetUp();
        mainDb().ExecSql(QStringLiteral("CREATE TABLE t (dbrid serial PRIMARY KEY, v integer);"
                                        "INSERT INTO t (v) VALUES (1), (2), (3)"));
    }
    int views() { return mainDb().LoadInt(QStringLiteral("SELECT count(*) FROM pg_matviews WHERE matviewname LIKE 'cache\\_%'")); }
    TQorMenuItem* loadedItem(const char* name, const QString& data, const QVariant& value = {})
    {
        auto* menuItem = qobject_cast<TQorMenuItem*>(item(name));
        menuItem->DataString = data;
        menuItem->DataValue = value;
        return menuItem;
    }
};

TEST_F(SqlConsoleSource, CachedSelectReadsThroughItsViewWhichGoesWithTheForm)
{
    run(item("miCachedSelect"), QStringLiteral("SELECT v FROM t ORDER BY v"));
    ASSERT_EQ(rows(), 3) << log().toStdString();
    EXPECT_EQ(cell(2, 0).toInt(), 3);
    EXPECT_EQ(form->CurDataSource(), static_cast<TDataSource*>(form->CachedServSql()));
    EXPECT_TRUE(form->SourceName().startsWith(QStringLiteral("Cached Query: 1 \""))) << form->SourceName().toStdString();
    EXPECT_TRUE(form->windowTitle().contains(QStringLiteral("   >   Cached Query - ")));
    EXPECT_EQ(views(), 1);

    // The same text again reads the data as it is now, not the old evaluation.
    mainDb().ExecSql(QStringLiteral("INSERT INTO t (v) VALUES (4)"));
    click(item("miCachedSelect"));
    EXPECT_EQ(rows(), 4) << log().toStdString();
    EXPECT_EQ(views(), 1);

    // A cached select cannot take parameters; the error is shown and nothing is bound.
    run(item("miCachedSelect"), QStringLiteral("SELECT v FROM t WHERE v = :v"));
    EXPECT_EQ(form->DBGrid()->model()->rowCount(), 0);
    EXPECT_TRUE(log().contains(QStringLiteral(":v")) || log().contains(QStringLiteral("Parameter"))) << log().toStdString();

    // An ordinary run leaves the view; closing the form removes it.
    run(item("miCachedSelect"), QStringLiteral("SELECT v FROM t ORDER BY v"));
    ASSERT_EQ(rows(), 4);
    EXPECT_EQ(views(), 1);
    form->Free();
    EXPECT_EQ(views(), 0);
}

TEST_F(SqlConsoleSource, CachedSelectWithEditedSelectStatement)
{
    const auto saved = RtlDialog::FEditSql2;
    const auto restore = qScopeGuard([&] { RtlDialog::FEditSql2 = saved; });
    QStringList shown;
    RtlDialog::FEditSql2 = [&](const QString& caption, const QString& text, bool, const QString&) {
        shown << caption << text;
        return QStringLiteral("SELECT count(*) AS n, sum(v) AS s FROM &CacheViewName");
    };
    run(item("miCachedSelectX"), QStringLiteral("SELECT v FROM t"));
    ASSERT_EQ(shown, (QStringList{QStringLiteral("SelectSQL"), QStringLiteral("SELECT * FROM &CacheViewName")}));
    ASSERT_EQ(rows(), 1) << log().toStdString();
    EXPECT_EQ(header(0), QStringLiteral("n"));
    EXPECT_EQ(cell(0, 0).toInt(), 3);
    EXPECT_EQ(cell(0, 1).toInt(), 6);
}

TEST_F(SqlConsoleSource, LoadedCacheViewIsQuotedAsAName)
{
    mainDb().ExecSql(QStringLiteral("CREATE SCHEMA \"Other\";"
                                    "CREATE MATERIALIZED VIEW \"Other\".\"Mixed View\" AS SELECT v FROM t"));
    click(loadedItem("miCachedQueries", QStringLiteral("Other.Mixed View")));
    ASSERT_EQ(rows(), 3) << log().toStdString();
    EXPECT_EQ(form->SourceName(), QStringLiteral("Loaded Cached Query: Other.Mixed View"));
    EXPECT_EQ(form->SourceAdd(), QStringLiteral("--DROP MATERIALIZED VIEW IF EXISTS \"Other\".\"Mixed View\" CASCADE;"));

    // A name is a name: text that would end the statement stays inside the quotes.
    click(loadedItem("miCachedQueries", QStringLiteral("x; DROP TABLE t")));
    EXPECT_EQ(rows(), 0);
    EXPECT_TRUE(log().contains(QStringLiteral("relation \"x; DROP TABLE t\" does not exist"))) << log().toStdString();
    EXPECT_EQ(mainDb().LoadInt(QStringLiteral("SELECT count(*) FROM t")), 3);
}

TEST_F(SqlConsoleSource, StandardStatementsOpenPlainOrCached)
{
    mainDb().ExecSql(QStringLiteral("INSERT INTO systemsqlstatement (sql_name, sql_sql) "
                                    "VALUES ('Console.Test', 'SELECT v * 10 AS w FROM t ORDER BY v')"));
    struct Case {
        QVariant cached;
        bool viaCache;
    };
    for (const Case& c : {Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(c.viaCache ? "cached" : "plain");
        click(loadedItem("miStandardSQL", QStringLiteral("Console.Test"), c.cached));
        ASSERT_EQ(rows(), 3) << log().toStdString();
        EXPECT_EQ(header(0), QStringLiteral("w"));
        EXPECT_EQ(cell(2, 0).toInt(), 30);
        EXPECT_EQ(form->SourceName(), QStringLiteral("Load StandardSQL: Console.Test"));
        EXPECT_EQ(form->CurDataSource(), c.viaCache ? static_cast<TDataSource*>(form->CachedServSql())
                                                    : static_cast<TDataSource*>(form->LocalServSql()));
        EXPECT_EQ(views(), c.viaCache ? 1 : 0);
    }
    // An unknown name is an error at its place; nothing stays bound.
    click(loadedItem("miStandardSQL", QStringLiteral("Console.Missing"), false));
    EXPECT_EQ(rows(), 0);
    EXPECT_TRUE(log().contains(QStringLiteral("#####"))) << log().toStdString();
    EXPECT_TRUE(form->SqlTimeLabel()->text().endsWith(QStringLiteral("ERROR")));
}

TEST_F(SqlConsoleSource, BusinessDatasetQueryClassRunsTheText)
{
    item("miQueryIsTServSql")->Click();
    select(QStringLiteral("SELECT v FROM t ORDER BY v DESC"));
    ASSERT_EQ(rows(), 3) << log().toStdString();
    EXPECT_EQ(cell(0, 0).toInt(), 3);
    EXPECT_EQ(form->CurDataSource(), static_cast<TDataSource*>(form->LocalServSql()));
    // It runs on the console's connection (a role switch or a test run lives there).
    EXPECT_EQ(form->LocalServSql()->FGetQuerySql()->Connection(), static_cast<TPgConnection*>(&form->ExecConnection()));
    select(QStringLiteral("UPDATE t SET v = v"));
    EXPECT_EQ(header(0), QStringLiteral("RowsAffected"));
    EXPECT_EQ(cell(0, 0).toInt(), 3);
}

TEST_F(SqlConsoleSource, ComponentLinksShowWithoutRunning)
{
    TQorQuery2 query;
    query.setObjectName(QStringLiteral("LinkedQuery"));
    query.SetQorConnection(&dm->GetConnection());
    query.SetSQL(QStringLiteral("SELECT v, v * 2 AS d FROM t ORDER BY v"));
    query.Open(false);
    TDataSource source;
    source.setObjectName(QStringLiteral("LinkedSource"));
    source.SetDataSet(&query);
    QObject grid;

    form->MemoSql()->SetText(QStringLiteral("SELECT 1/0"));
    for (QObject* link : {static_cast<QObject*>(&source), static_cast<QObject*>(&query)}) {
        SCOPED_TRACE(link->objectName().toStdString());
        form->ShowComponentLink(link, &grid);
        ASSERT_EQ(rows(), 3) << log().toStdString();
        EXPECT_EQ(cell(1, 1).toInt(), 4);
        EXPECT_EQ(form->SourceComp(), &grid);
        EXPECT_TRUE(form->TopLabel()->Caption().endsWith(QStringLiteral("  -  on ComponentLink")));
        EXPECT_FALSE(form->SqlTimeLabel()->text().contains(QStringLiteral("ERROR"))); // the memo did not run
    }
    // The dataset handed over is shown through MyDataSource and stays the caller's.
    EXPECT_EQ(form->CurDataSource()->DataSet(), &query);
    click(nullptr);
    EXPECT_EQ(form->CurDataSource(), nullptr);
    EXPECT_EQ(form->SourceComp(), nullptr);
    EXPECT_TRUE(query.Active());
    EXPECT_EQ(rows(), 0);
}

} // namespace

namespace {

// A dataset handed over while the user edits or inserts stays in that state with the
// values typed so far (NULL kept); nothing is posted by the binding.
TEST_F(SqlConsoleSource, LinkedDatasetKeepsItsEditOrInsertState)
{
    TQorQuery2 query;
    query.SetQorConnection(&dm->GetConnection());
    query.SetSQL(QStringLiteral("SELECT dbrid, v FROM t ORDER BY dbrid"));
    query.SetUpdatingTable(QStringLiteral("t"));
    query.Open(false);
    struct Case {
        TDataSetState state;
        QVariant typed;
    };
    for (const Case& c : {Case{dsEdit, 77}, Case{dsInsert, 42}, Case{dsInsert, QVariant()}}) {
        SCOPED_TRACE(int(c.state));
        query.First();
        if (c.state == dsEdit)
            query.Edit();
        else
            query.Insert();
        query.FieldByName(QStringLiteral("v"))->SetValue(c.typed);
        form->ShowComponentLink(&query);
        EXPECT_EQ(query.State(), c.state);
        EXPECT_EQ(query.FieldByName(QStringLiteral("v"))->Value(), c.typed);
        EXPECT_EQ(mainDb().LoadInt(QStringLiteral("SELECT count(*) FROM t")), 3);
        EXPECT_EQ(mainDb().LoadInt(QStringLiteral("SELECT count(*) FROM t WHERE v IN (42, 77)")), 0);
        query.Cancel();
    }
}

} // namespace

namespace {

// Display options on a shown result: a hidden field appears with "Hidden" down under a
// grey italic header (checked at its pixels), captions switch to field names, the plain
// grid shows the same rows, and multi-select selects whole rows.
TEST_F(SqlConsoleSource, DisplayOptionsHiddenHeadersAndPlainGrid)
{
    TQorQuery2 query;
    query.SetQorConnection(&dm->GetConnection());
    query.SetSQL(QStringLiteral("SELECT v AS shown_col, v * 2 AS hidden_col FROM t ORDER BY v"));
    query.Open(false);
    query.FieldByName(QStringLiteral("shown_col"))->SetDisplayLabel(QStringLiteral("Sichtbar"));
    query.FieldByName(QStringLiteral("hidden_col"))->SetVisible(false);
    form->ShowComponentLink(&query);
    QToolButton* hidden = form->OptionButton(QStringLiteral("cbShowHidden"));
    ASSERT_TRUE(hidden->isChecked()); // down by default
    ASSERT_EQ(grid()->columnCount(), 2);
    EXPECT_EQ(header(0), QStringLiteral("Sichtbar"));

    QHeaderView* headerView = form->DBGrid()->horizontalHeader();
    QApplication::processEvents();
    const QImage image = headerView->grab().toImage();
    // The darkest pixel inside a section is its caption's ink.
    const auto ink = [&](int section) {
        const int x0 = headerView->sectionViewportPosition(section) + 4;
        const int x1 = x0 + headerView->sectionSize(section) - 8;
        int darkest = 255;
        for (int x = x0; x < x1; ++x)
            for (int y = 3; y < headerView->height() - 3; ++y)
                darkest = qMin(darkest, qGray(image.pixel(QPoint(x, y) * image.devicePixelRatio())));
        return darkest;
    };
    EXPECT_LT(ink(0), 90);                    // black caption
    EXPECT_GE(ink(1), 100);                   // grey caption
    EXPECT_LT(ink(1), 200);                   // but a caption is drawn
    EXPECT_TRUE(grid()->headerData(1, Qt::Horizontal, Qt::FontRole).value<QFont>().italic());
    EXPECT_FALSE(grid()->headerData(0, Qt::Horizontal, Qt::FontRole).value<QFont>().italic());

    // "Hidden" up: the hidden field goes.
    hidden->click();
    EXPECT_EQ(grid()->columnCount(), 1);
    hidden->click();
    EXPECT_EQ(grid()->columnCount(), 2);

    // Field names as captions.
    form->OptionButton(QStringLiteral("cbNoDisplayLabels"))->click();
    EXPECT_EQ(header(0), QStringLiteral("shown_col"));
    EXPECT_FALSE(form->OptionButton(QStringLiteral("cbNoCustomizeDisplayLabels"))->isEnabled());
    form->OptionButton(QStringLiteral("cbNoDisplayLabels"))->click();
    EXPECT_EQ(header(0), QStringLiteral("Sichtbar"));

    // Multi-select: whole rows, several at once.
    form->OptionButton(QStringLiteral("cbMultiSelect"))->click();
    EXPECT_EQ(form->DBGrid()->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(form->DBGrid()->selectionBehavior(), QAbstractItemView::SelectRows);

    // The plain grid binds when its tab is shown.
    auto* plainTab = form->PlainDBGrid()->parentWidget();
    form->ResultPages()->setCurrentWidget(plainTab);
    ASSERT_EQ(form->PlainDBGrid()->model()->rowCount(), 3);
    EXPECT_EQ(form->PlainDBGrid()->model()->data(form->PlainDBGrid()->model()->index(2, 1)).toInt(), 6);
    click(nullptr);
    EXPECT_EQ(form->PlainDBGrid()->model()->rowCount(), 0);
}

} // namespace

namespace {

// A failure while the result is displayed: the grid time says VIEW-ERROR and the error goes
// to the exception dialog; the statement's time stays, and the next run displays normally.
TEST_F(SqlConsoleSource, DisplayErrorShowsViewError)
{
    const auto saved = EQorException::FQorShowExceptionDialog;
    const auto restore = qScopeGuard([&] { EQorException::FQorShowExceptionDialog = saved; });
    QStringList dialogs;
    EQorException::FQorShowExceptionDialog = [&](const Exception* e, const QString&, const QString&, TQorShowExceptionOptions) {
        dialogs << (e ? e->Message() : QString());
        return true;
    };
    form->OnGridLoad = [] { throw EQorException(QStringLiteral("Spalten kaputt")); };
    select(QStringLiteral("SELECT v FROM t"));
    form->OnGridLoad = nullptr;
    EXPECT_TRUE(form->GridTimeLabel()->text().endsWith(QStringLiteral(" msec  >  VIEW-ERROR"))) << form->GridTimeLabel()->text().toStdString();
    EXPECT_TRUE(form->SqlTimeLabel()->text().endsWith(QStringLiteral(" msec")));
    EXPECT_EQ(dialogs, QStringList{QStringLiteral("Spalten kaputt")});

    select(QStringLiteral("SELECT v FROM t"));
    EXPECT_FALSE(form->GridTimeLabel()->text().contains(QStringLiteral("VIEW-ERROR")));
    EXPECT_EQ(rows(), 3);
    EXPECT_EQ(dialogs.size(), 1);
}

} // namespace

namespace {

// Only columns of the key's table can be edited: joined and computed columns and results
// without the key stay read-only, whatever the query class.
TEST_F(SqlConsoleSource, OnlyColumnsOfTheKeysTableAreWritable)
{
    mainDb().ExecSql(QStringLiteral("CREATE TABLE u (dbrid serial PRIMARY KEY, t_id integer, w text);"
                                    "INSERT INTO u (t_id, w) VALUES (1, 'a')"));
    struct Case {
        const char* sql;
        QStringList writable;
    };
    const Case cases[] = {
        {"SELECT t.dbrid, t.v, u.w, t.v + 1 AS calc FROM t JOIN u ON u.t_id = t.dbrid", {QStringLiteral("dbrid"), QStringLiteral("v")}},
        {"SELECT u.w, t.v, t.dbrid FROM u JOIN t ON t.dbrid = u.t_id", {QStringLiteral("v"), QStringLiteral("dbrid")}},
        {"SELECT v, v * 2 AS d FROM t", {}},
        {"SELECT 1 AS dbrid, 'x' AS v", {}},
    };
    for (const char* queryItem : {"miQueryIsTQorQuery2", "miQueryIsTPgQuery"}) {
        item(queryItem)->Click();
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(queryItem) + ": " + c.sql);
            select(QString::fromUtf8(c.sql));
            TDataSet* data = form->CurDataSource()->DataSet();
            ASSERT_TRUE(data && data->Active()) << log().toStdString();
            QStringList writable;
            for (TField* field : data->Fields())
                if (!field->ReadOnly())
                    writable << field->FieldName();
            EXPECT_EQ(writable, c.writable);
        }
    }
}

} // namespace
