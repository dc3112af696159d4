// The edit controls against their plain peers, on a private PostgreSQL cluster:
// - ShortcutExpansion: a key that inserts its keyboard-shortcut text into a TQorEdit, with
//   10,000 rows in keyboard_shortcuts; next to a plain QLineEdit that receives the same key
//   and inserts the same text (PlainLineEdit). The difference is what the shortcut look-up
//   and the edit's key handling add per key.
// - PickListTyping: a dropped-down TQorPickEdit over 1,000,000 rows (text_pattern_ops index)
//   with ten characters typed, each narrowing the list by its own statement; next to libpq
//   running the same eleven statements and reading the same rows (LibpqStatements).
//
// Starts a private PostgreSQL cluster with the application schema (scripts/pgcluster.sh).
#include "bench/BenchCluster.h"
#include "bench/BenchSession.h"
#include "Komponenten/Controls/QorDBControls.Edit.h"
#include "Komponenten/Controls/QorDBControls.Pick.h"
#include "Komponenten/Controls/QorDBControls.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/QorDM_Gorvath.h"
#include "outside/Gorvath280/QorQuery.h"
#include "platform/core/VirtualKeys.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <benchmark/benchmark.h>
#include <libpq-fe.h>

namespace {

const QString kState = QStringLiteral(QOR_BENCH_STATE);
const QString kTemplate = QStringLiteral("qor_bench_edit");
constexpr int kShortcutRows = 10000;
constexpr int kPickRows = 1000000;
// The list statement of the pick edit; its row limit is added as the edit adds it.
const QString kPickSql = QStringLiteral("SELECT ak_nr, ak_bez FROM art1m WHERE ak_nr LIKE :p");
// Ten characters typed into the dropped-down list (an existing number).
const QString kTyped = QStringLiteral("A-00123456");

QStringList g_shortcutKeys; // "code state" of the keys whose texts the cache holds
QByteArray g_conninfo;

struct TKey
{
    int qtKey;
    Qt::KeyboardModifiers modifiers;
};

// The Qt keys of the loaded shortcuts (function keys with Ctrl, Alt or both). F5 is left
// out: the edits reload their remembered value with it, whatever the modifiers.
QList<TKey> ShortcutQtKeys()
{
    QList<TKey> keys;
    for (int f = 0; f < 12; ++f)
        if (f != 4)
        for (Qt::KeyboardModifiers m : {Qt::KeyboardModifiers(Qt::ControlModifier), Qt::KeyboardModifiers(Qt::AltModifier),
                                        Qt::ControlModifier | Qt::AltModifier})
                keys << TKey{Qt::Key_F1 + f, m};
    return keys;
}

// Both sides start each key from the same text with the same selection.
void ResetText(QLineEdit& edit)
{
    edit.setText(QStringLiteral("abXYcd"));
    edit.setSelection(2, 2);
}

void ShortcutExpansion(benchmark::State& state)
{
    QWidget window;
    auto* edit = new TQorEdit(&window);
    edit->SetCharCase(ecNormal);
    window.show();
    const QList<TKey> keys = ShortcutQtKeys();
    qsizetype i = 0;
    qint64 inserted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ResetText(*edit);
        const TKey k = keys[i++ % keys.size()];
        QKeyEvent press(QEvent::KeyPress, k.qtKey, k.modifiers);
        state.ResumeTiming();
        QApplication::sendEvent(edit, &press);
        inserted += edit->text().size() - 4;
    }
    if (inserted <= 0)
        state.SkipWithError("no shortcut text was inserted");
    state.counters["chars_inserted_per_key"] = double(inserted) / double(state.iterations());
}

void PlainLineEdit(benchmark::State& state)
{
    QWidget window;
    auto* edit = new QLineEdit(&window);
    window.show();
    const QList<TKey> keys = ShortcutQtKeys();
    // The texts the same keys insert, looked up beforehand: the peer does only the text work.
    QList<QString> texts;
    for (const TKey& k : keys) {
        bool found = false;
        texts << QorDBControls::ShortcutTextFor(VirtualKeys::VirtualKeyFromQtKey(k.qtKey, k.modifiers), k.modifiers, &found);
    }
    qsizetype i = 0;
    qint64 inserted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ResetText(*edit);
        const qsizetype n = i++ % keys.size();
        QKeyEvent press(QEvent::KeyPress, keys[n].qtKey, keys[n].modifiers);
        state.ResumeTiming();
        QApplication::sendEvent(edit, &press);
        edit->insert(texts[n]);
        inserted += edit->text().size() - 4;
    }
    state.counters["chars_inserted_per_key"] = double(inserted) / double(state.iterations());
}

void SendKey(QWidget* target, QChar c)
{
    const int qtKey = c == u'-' ? int(Qt::Key_Minus) : int(c.toUpper().unicode());
    QKeyEvent press(QEvent::KeyPress, qtKey, Qt::NoModifier, QString(c));
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, qtKey, Qt::NoModifier, QString(c));
    QApplication::sendEvent(target, &release);
}

void PickListTyping(benchmark::State& state)
{
    QWidget window;
    window.resize(300, 200);
    auto* pick = new TQorPickEdit(&window);
    pick->setObjectName(QStringLiteral("pick"));
    pick->SetSQL(kPickSql);
    auto* other = new QLineEdit(&window);
    other->move(0, 100);
    window.show();
    QApplication::setActiveWindow(&window);
    pick->setFocus();
    QApplication::processEvents();
    if (!pick->ListQuery() || pick->ListQuery()->SQL().isEmpty()) {
        state.SkipWithError("the pick edit did not prepare its list query on enter");
        return;
    }
    qint64 rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        pick->hidePopup();
        pick->setEditText(QString());
        const int runsBefore = pick->QueryRuns();
        state.ResumeTiming();
        pick->showPopup(); // the drop-down runs the list with "%"
        for (QChar c : kTyped)
            SendKey(pick, c);
        state.PauseTiming();
        if (pick->QueryRuns() - runsBefore != 1 + kTyped.size() || pick->currentText() != kTyped) {
            state.SkipWithError(qPrintable(QStringLiteral("typing ran %1 statements, text %2")
                                               .arg(pick->QueryRuns() - runsBefore)
                                               .arg(pick->currentText())));
            return;
        }
        rows += pick->count();
        state.ResumeTiming();
    }
    pick->hidePopup();
    state.counters["statements"] = 1 + kTyped.size();
    state.counters["rows_last_list"] = double(rows) / double(state.iterations());
}

void LibpqStatements(benchmark::State& state)
{
    PGconn* conn = PQconnectdb(g_conninfo.constData());
    if (PQstatus(conn) != CONNECTION_OK) {
        state.SkipWithError(PQerrorMessage(conn));
        PQfinish(conn);
        return;
    }
    QString sql = QorDBControls::WithRowLimit(kPickSql);
    sql.replace(QStringLiteral(":p"), QStringLiteral("$1"));
    const QByteArray statement = sql.toUtf8();
    QList<QByteArray> values{QByteArrayLiteral("%")};
    // The very patterns the edit sends: the typed text escaped for LIKE, then "%".
    for (int n = 1; n <= kTyped.size(); ++n)
        values << TQorCustomPickEdit::LikePrefix(kTyped.left(n)).toUtf8();
    qint64 rows = 0;
    for (auto _ : state) {
        QStringList items;
        for (const QByteArray& v : values) {
            const char* param = v.constData();
            PGresult* r = PQexecParams(conn, statement.constData(), 1, nullptr, &param, nullptr, nullptr, 0);
            if (PQresultStatus(r) != PGRES_TUPLES_OK) {
                state.SkipWithError(PQresultErrorMessage(r));
                PQclear(r);
                PQfinish(conn);
                return;
            }
            items.clear();
            for (int row = 0; row < PQntuples(r); ++row)
                items << QString::fromUtf8(PQgetvalue(r, row, 0)) + u' ' + QString::fromUtf8(PQgetvalue(r, row, 1));
            PQclear(r);
        }
        rows += items.size();
        benchmark::DoNotOptimize(items);
    }
    PQfinish(conn);
    state.counters["statements"] = double(values.size());
    state.counters["rows_last_list"] = double(rows) / double(state.iterations());
}

} // namespace

BENCHMARK(ShortcutExpansion)->Iterations(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainLineEdit)->Iterations(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(PickListTyping)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(LibpqStatements)->Iterations(20)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!BenchCluster::StartWithSchema(kTemplate))
        return 1;
    const auto env = BenchCluster::ReadEnv();
    g_conninfo = QStringLiteral("host=%1 port=%2 user=%3 dbname=%4")
                     .arg(env.value(QStringLiteral("PGHOST")), env.value(QStringLiteral("PGPORT")),
                          env.value(QStringLiteral("PGUSER")), kTemplate)
                     .toUtf8();
    int status = 0;
    {
        TDM1 dm;
        BenchCluster::PointSession(dm, env, kTemplate);
        TDM1::DisableSQLLog();
        try {
            dm.Connect();
            TQorDatabase& db = dm.GetQorDatabase();
            // 10,000 shortcuts: every key code and shift state for all customers, and the same
            // keys for other customers (and some for this one, which win over the general rows).
            TQorDM_Gorvath::ShortcutCustomer = QStringLiteral("K3");
            db.ExecSql(QStringLiteral(
                "INSERT INTO keyboard_shortcuts (kbsc_keycode, kbsc_keystate, kbsc_keyvalue, kbsc_kunde)"
                " SELECT k, s, 'Text ' || k || '/' || s || coalesce('/' || c, ''), c"
                " FROM (SELECT k, s, c, row_number() OVER () AS n"
                "       FROM generate_series(1, 255) k, generate_series(0, 7) s,"
                "            unnest(ARRAY[NULL, 'K1', 'K2', 'K3', 'K4']) c) x"
                " WHERE n <= %1")
                           .arg(kShortcutRows));
            db.ExecSql(QStringLiteral(
                "CREATE TABLE art1m (dbrid bigint DEFAULT nextval('record_dbrid_seq') PRIMARY KEY,"
                " ak_nr varchar(20), ak_bez varchar(80));"
                "INSERT INTO art1m (ak_nr, ak_bez) SELECT 'A-' || lpad(i::text, 8, '0'), 'Teil ' || i"
                " FROM generate_series(1, %1) i;"
                "CREATE INDEX art1m_nr ON art1m (ak_nr text_pattern_ops);"
                "ANALYZE art1m")
                           .arg(kPickRows));
            const QString count = db.OpenSql(QStringLiteral("SELECT count(*) FROM keyboard_shortcuts"))->Fields().Field(0)->AsString();
            fprintf(stderr, "keyboard_shortcuts rows: %s\n", qPrintable(count));
            benchmark::RunSpecifiedBenchmarks();
        } catch (const std::exception& e) {
            fprintf(stderr, "%s\n", e.what());
            status = 1;
        }
    }
    benchmark::Shutdown();
    BenchCluster::RunScript({QStringLiteral("destroy"), kState});
    return status;
}
