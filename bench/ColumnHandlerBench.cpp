// Column set-up of a list grid: the column handler's InitColumns over a 300-column result
// opened 100 times (median per open), and the field-alias set-up (InternalLoadFieldAlias)
// of that view against 10,000 alias rows, whose whole run holds the text lock. The peers
// in the same run: a plain QTableView taking the same result through TDataSetModel (its
// header set-up for 300 columns) and the bare alias-cache reads of the same 300 fields.
// Aim: under one frame (16 ms).
//
// Starts a private PostgreSQL cluster with the application schema (scripts/pgcluster.sh).
#include "bench/BenchCluster.h"
#include "bench/BenchSession.h"
#include "Komponenten/Controls/QorGridView.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/QorQuery.h"
#include "platform/data/DataSetModel.h"
#include "platform/data/DataSource.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QTableView>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const QString kState = QStringLiteral(QOR_BENCH_STATE);
const QString kTemplate = QStringLiteral("qor_bench_columns");
constexpr int kColumns = 300;
constexpr int kOpens = 100;
constexpr int kAliasRows = 10000;

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

QString WideSql()
{
    QStringList cols;
    for (int i = 0; i < kColumns; ++i)
        cols << QStringLiteral("c%1").arg(i);
    return QStringLiteral("SELECT ") + cols.join(u',') + QStringLiteral(" FROM wide300");
}

void Run()
{
    TQorQuery2 query;
    query.SetSQL(WideSql());
    TDataSource source;
    source.SetDataSet(&query);

    // Ours: the grid view re-opened 100 times, InitColumns timed on each open.
    std::vector<double> initColumns, loadAlias, tableView, cacheReads;
    {
        TQorGridView view;
        view.SetName(QStringLiteral("tvWide"));
        view.resize(1200, 600);
        view.SetDataSource(&source);
        for (int i = 0; i < kOpens; ++i) {
            query.Close();
            query.Open(false);
            view.CreateAllColumns();
            QElapsedTimer t;
            t.start();
            view.ColumnHandler()->InitColumns();
            initColumns.push_back(double(t.nsecsElapsed()) / 1e6);
            t.restart();
            TQorColumnHandler::InternalLoadFieldAlias(&view, QStringLiteral("wide300"), TQorColumnHandler::dmCaption_Auto);
            loadAlias.push_back(double(t.nsecsElapsed()) / 1e6);
        }
    }
    // Peer: a plain Qt table view taking the same result.
    for (int i = 0; i < kOpens; ++i) {
        query.Close();
        query.Open(false);
        QElapsedTimer t;
        t.start();
        QTableView table;
        TDataSetModel model;
        model.SetDataSource(&source);
        table.setModel(&model);
        table.resize(1200, 600);
        table.horizontalHeader()->resizeSections(QHeaderView::Interactive);
        tableView.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    // Peer: the alias cache read for the same 300 fields (caption and hint), nothing else.
    for (int i = 0; i < kOpens; ++i) {
        QElapsedTimer t;
        t.start();
        int found = 0;
        for (int c = 0; c < kColumns; ++c) {
            const QString field = QStringLiteral("c%1").arg(c);
            found += !TDM1::GetFieldAlias(field, QStringLiteral("wide300")).isEmpty();
            found += !TDM1::GetFieldAliasHint(field, QStringLiteral("wide300")).isEmpty();
        }
        cacheReads.push_back(double(t.nsecsElapsed()) / 1e6);
        if (found == 0)
            fprintf(stderr, "no alias found\n");
    }
    printf("InitColumns, 300 columns, median of %d opens:            %8.3f ms\n", kOpens, Median(initColumns));
    printf("  peer QTableView + TDataSetModel set-up, median:      %8.3f ms\n", Median(tableView));
    printf("InternalLoadFieldAlias, %d alias rows, median:      %8.3f ms (text lock held for the whole run)\n",
           kAliasRows, Median(loadAlias));
    printf("  peer alias-cache reads of the 300 fields, median:    %8.3f ms\n", Median(cacheReads));
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!BenchCluster::StartWithSchema(kTemplate))
        return 1;
    const auto env = BenchCluster::ReadEnv();
    int status = 0;
    {
        TDM1 dm;
        BenchCluster::PointSession(dm, env, kTemplate);
        TDM1::DisableSQLLog();
        try {
            dm.Connect();
            TQorDatabase& db = dm.GetQorDatabase();
            QStringList cols;
            for (int i = 0; i < kColumns; ++i)
                cols << QStringLiteral("c%1 %2").arg(i).arg(i % 3 == 0 ? QStringLiteral("integer") : i % 3 == 1 ? QStringLiteral("varchar(20)") : QStringLiteral("date"));
            db.ExecSql(QStringLiteral("CREATE TABLE wide300 (") + cols.join(u',') + QStringLiteral(");")
                       + QStringLiteral("INSERT INTO wide300 (c0, c1) SELECT i, 'v' || i FROM generate_series(1, 50) i"));
            // 300 rows for the view's own table, the rest spread over other tables.
            db.ExecSql(QStringLiteral(
                           "INSERT INTO fieldalias (fa_fieldname, fa_tablename, fa_hint, fa_displayformat) "
                           "SELECT 'c' || (i % %1), CASE WHEN i < %1 THEN 'wide300' ELSE 'other' || (i / %1) END,"
                           " 'Hinweis ' || i, CASE WHEN i % 3 = 0 THEN '#,##0' END "
                           "FROM generate_series(0, %2 - 1) i")
                           .arg(kColumns)
                           .arg(kAliasRows));
            TDM1::ReloadFieldAlias();
            Run();
        } catch (const std::exception& e) {
            fprintf(stderr, "%s\n", e.what());
            status = 1;
        }
    }
    BenchCluster::RunScript({QStringLiteral("destroy"), kState});
    return status;
}
