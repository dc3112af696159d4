// Dashboard pages of 500 and 2,000 tiles read from their form text and created, each tile
// linked to a main-menu entry whose text and picture the page reads in one query, next to
// psql -At running that query in one session. Also the same pages without links (no
// database work) to show what reading and creating costs alone, and the time per tile, which
// should not grow with the page. Medians of QOR_BENCH_REPEAT runs (default 11). Starts a
// private PostgreSQL cluster for it.
#include "bench/BenchCluster.h"
#include "bench/BenchSession.h"
#include "Komponenten/Controls/QorControls.Units.h"
#include "Komponenten/Controls/QorFrame.h"
#include "Komponenten/Controls/QorSerializer.h"
#include "Komponenten/Controls/QorTileControl.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/QorDB.h"
#include "platform/ui/ClassRegistry.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

// Generates dashboard pages as form text, reads them back under the clock and compares the time
// per tile between the two page sizes. run() fills the menu and text tables before the first page
// is read, because linked tiles refer to those entries by number. pageText() and readPage() must
// agree on the name of the tile control, and both need the classes that main() registers first.
// The psql side asks for the same menu numbers that the linked tiles carry.
constexpr int kSizes[] = {500, 2000};
// Must be at least the largest page size, since tile i links to entry i + 1 and the psql check
// expects a row for every tile.
constexpr int kEntries = 2000;
const QString kState = QStringLiteral(QOR_BENCH_STATE);

// Returns the middle of the sorted times, index 5 for 11 runs. repeat must be at least 1; an
// exception from the step ends the measurement.
double medianMs(int repeat, const std::function<void()>& step)
{
    std::vector<double> times;
    for (int i = 0; i < repeat; ++i) {
        QElapsedTimer t;
        t.start();
        step();
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The page text of tiles in four groups; linked: each tile names entry 1..tiles.
QString pageText(bool linked, int tiles)
{
    // The page is only a means to get the text; it is destroyed on return.
    TQorFrame page;
    Components::SetName(&page, QStringLiteral("Page1"));
    auto* control = qobject_cast<TQorTileControl*>(ClassRegistry::Create(QStringLiteral("TQorTileControl"), &page));
    Components::SetName(control, QStringLiteral("tcDash"));
    control->setGeometry(0, 0, 1200, 900);
    for (int g = 0; g < 4; ++g) {
        TQorTileControlGroup* group = control->_AddGroup();
        group->SetName(QStringLiteral("group_%1").arg(g + 1));
        group->SetCaption(QStringLiteral("Gruppe %1").arg(g + 1));
    }
    for (int i = 0; i < tiles; ++i) {
        // Tiles are dealt out in turn, so 500 tiles make 125 per group. The size below uses the
        // same remainder, so all tiles of one group have one size.
        TQorTileControlItem* item = control->_AddItem(static_cast<TQorTileControlGroup*>(control->Groups()[i % 4]));
        item->SetName(QStringLiteral("item_%1").arg(i + 1));
        item->SetSize(i % 4);
        item->SetText1(QStringLiteral("Kachel %1").arg(i + 1));
        // Menu numbers start at 1, like the generate_series that fills the table.
        if (linked)
            item->Set_MainMenuID(i + 1);
    }
    return TQorSerializer().WriteDFM(&page);
}

// Each run has a new page and serializer, so nothing created by an earlier run is reused.
// Destroying the page falls inside the clock as well.
double readPage(int repeat, const QString& text, int tiles)
{
    return medianMs(repeat, [&] {
        TQorFrame page;
        Components::SetName(&page, QStringLiteral("Page1"));
        TQorSerializer serializer;
        serializer.ReadDFM(text, &page);
        auto* control = qobject_cast<TQorTileControl*>(Components::FindComponent(&page, QStringLiteral("tcDash")));
        // The tile count is checked besides the error flag, so a page that lost tiles without an
        // error also stops the run.
        if (serializer.HasErrors() || !control || control->ItemCount() != tiles)
            throw std::runtime_error("the page did not read back");
    });
}

int run(int repeat)
{
    if (!BenchCluster::StartWithSchema(QStringLiteral("qor_bench_template")))
        return 1;
    const auto env = BenchCluster::ReadEnv();
    const QString host = env.value(QStringLiteral("PGHOST"));
    const int port = env.value(QStringLiteral("PGPORT")).toInt();
    const QString user = env.value(QStringLiteral("PGUSER"));
    int status = 0;
    try {
        BenchCluster::CreateDatabase(env, QStringLiteral("bench_tiles"), QStringLiteral("qor_bench_template"));
        TDM1 dm;
        BenchCluster::PointSession(dm, env, QStringLiteral("bench_tiles"));
        dm.Connect();
        QImage icon(48, 48, QImage::Format_ARGB32);
        icon.fill(QColor(40, 120, 200));
        QByteArray png;
        // The buffer writes straight into png, which therefore has to outlive it.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        icon.save(&buffer, "PNG");
        TQorDatabase& database = dm.GetQorDatabase();
        database.ExecSql(QStringLiteral("INSERT INTO text0 (t_nr, t_feld0) SELECT 1000 + n, 'Eintrag ' || n FROM generate_series(1, %1) n")
                             .arg(kEntries));
        // Every entry gets the same picture, bound once as :img. Its text number matches the rows
        // inserted above: entry 7 points to text 1007, 'Eintrag 7'.
        database.ExecSql(QStringLiteral("INSERT INTO mainmenu (mm_id, mm_textno, mm_image) SELECT n, 1000 + n, :img "
                                        "FROM generate_series(1, %1) n")
                             .arg(kEntries),
                         {png});
        // The texts were added by plain SQL, so the reload comes after them and before the first
        // page is read.
        TDM1::ReloadTextX();

        double perTile[2][2] = {}; // [size][linked]
        for (int s = 0; s < 2; ++s) {
            const int tiles = kSizes[s];
            // Both texts are made ahead of the timing; the clock sees only the reading.
            const QString linked = pageText(true, tiles);
            const QString plain = pageText(false, tiles);
            const double ours = readPage(repeat, linked, tiles);
            const double oursPlain = readPage(repeat, plain, tiles);
            perTile[s][1] = ours / tiles;
            perTile[s][0] = oursPlain / tiles;

            QStringList ids;
            for (int i = 1; i <= tiles; ++i)
                ids << QString::number(i);
            // The numbers go into one array literal, '{1,2,3}' for three tiles, so the page size
            // does not change the number of queries.
            const QString script = QStringLiteral("SELECT mm_id, lang_text(mm_textno) AS mm_text, mm_image FROM mainmenu "
                                                  "WHERE mm_id = ANY('{%1}'::integer[]);\n")
                                       .arg(ids.join(QLatin1Char(',')));
            const double peer = medianMs(repeat, [&] {
                QProcess psql;
                psql.start(BenchCluster::PgBin() + QStringLiteral("/psql"),
                           {QStringLiteral("-X"), QStringLiteral("-At"), QStringLiteral("-h"), host, QStringLiteral("-p"),
                            QString::number(port), QStringLiteral("-U"), user, QStringLiteral("-d"), QStringLiteral("bench_tiles")});
                psql.write(script.toUtf8());
                // Ends psql's input. Without it psql would wait for more statements and the
                // unlimited wait below would not return.
                psql.closeWriteChannel();
                psql.waitForFinished(-1);
                // A failed statement read from standard input does not by itself change psql's
                // exit code, so the lines are counted too, at least one per tile.
                if (psql.exitCode() != 0 || psql.readAllStandardOutput().count('\n') < tiles)
                    throw std::runtime_error("psql failed");
            });

            std::printf("page of %d tiles, %lld characters of form text (linked)\n", tiles, qlonglong(linked.size()));
            // Milliseconds times 1000 over the tiles: 50 ms for 500 tiles are 100 us each.
            std::printf("  ReadDFM + create, tiles linked to menu entries: %8.2f ms (%6.1f us per tile)\n", ours,
                        1000 * ours / tiles);
            std::printf("  ReadDFM + create, tiles without links:          %8.2f ms (%6.1f us per tile)\n", oursPlain,
                        1000 * oursPlain / tiles);
            std::printf("  psql -At, the page's menu query:                %8.2f ms\n", peer);
        }
        // Large page over small page: 0.12 ms against 0.10 ms per tile gives 1.2, and 1.0 means
        // the cost grows in step with the page. The aim is only printed; missing it does not
        // change the exit code.
        std::printf("time per tile, %d / %d tiles: linked %.2f, plain %.2f (aim: at most 1.3)\n", kSizes[1], kSizes[0],
                    perTile[1][1] / perTile[0][1], perTile[1][0] / perTile[0][0]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        status = 1;
    }
    // Runs after a failure too, when the session of the try block is already closed.
    BenchCluster::RunScript({QStringLiteral("destroy"), kState});
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // What the package start-up registers for the page's classes.
    QorStreamRules::RegisterClasses();
    QorTileControl::RegisterClasses();
    const int repeat = qEnvironmentVariableIsSet("QOR_BENCH_REPEAT") ? qEnvironmentVariableIntValue("QOR_BENCH_REPEAT") : 11;
    return run(repeat);
}
