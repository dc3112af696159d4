// Form-text streaming and dashboard page storage, each next to a peer in the same run.
//
// In memory: a page of 500 components (eight property values each, a string list and a
// collection among them) written to form text and read back into a new page, next to
// QJsonDocument writing and parsing the same property tree; also the text layer alone
// (tree to text to tree). Medians of QOR_BENCH_REPEAT runs (default 21).
//
// Database: 1,000 pages of 40 components stored for one dashboard; FindPages and
// LoadFromDB of every page, next to psql -At reading the same rows. Starts a private
// PostgreSQL cluster (scripts/pgcluster.sh) for it.
#include "bench/BenchCluster.h"
#include "bench/BenchSession.h"
#include "Komponenten/Controls/QorSerializer.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/QorDB.h"
#include "platform/stream/FormStream.h"
#include "platform/ui/ClassRegistry.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <functional>

// Builds pages of its own tile components and times two things with them: form text written and
// read in memory, and pages stored in and loaded from a database. makePage() supplies the pages
// for both halves, and its content depends only on the index, so every call with the same count
// gives an equal page. The in-memory half turns the parsed form text into JSON, so that
// QJsonDocument works on the same tree. main() registers the classes first, runs the in-memory
// half and then the database half. Results that do not match raise an exception, which ends the
// run with exit code 1.
class TBenchItem : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Caption MEMBER Caption)
    Q_PROPERTY(int Size MEMBER Size)
public:
    explicit TBenchItem(QObject* parent = nullptr) : QObject(parent) {}
    QString Caption;
    int Size = 0;
};

// Items can be read but not set as a property: the collection belongs to the tile for its whole
// life, and only its entries change.
class TBenchTile : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString Caption MEMBER Caption)
    Q_PROPERTY(QString Hint MEMBER Hint)
    Q_PROPERTY(int TextNr MEMBER TextNr)
    Q_PROPERTY(int MainMenuID MEMBER MainMenuID)
    Q_PROPERTY(double Ratio MEMBER Ratio)
    Q_PROPERTY(bool Checked MEMBER Checked)
    Q_PROPERTY(QStringList Sql MEMBER Sql)
    Q_PROPERTY(TCollection* Items READ Items)
public:
    // Sets the component owner only. The Qt parent is a separate relation, which makePage() sets
    // itself.
    explicit TBenchTile(QObject* owner = nullptr) : m_items(TCollection::Of<TBenchItem>(this))
    {
        Components::SetOwner(this, owner);
    }
    TCollection* Items() const { return m_items; }
    QString Caption;
    QString Hint;
    int TextNr = 0;
    int MainMenuID = 0;
    double Ratio = 0;
    bool Checked = false;
    QStringList Sql;

private:
    TCollection* m_items;
};

class TBenchPage : public QWidget
{
    Q_OBJECT
public:
    explicit TBenchPage(QObject* owner = nullptr) { Components::SetOwner(this, owner); }
};

namespace {

const QString kState = QStringLiteral(QOR_BENCH_STATE);

// The caller owns the page, and the tiles go with it as its Qt children.
std::unique_ptr<TBenchPage> makePage(int components)
{
    auto page = std::make_unique<TBenchPage>();
    Components::SetName(page.get(), QStringLiteral("Page1"));
    for (int i = 0; i < components; ++i) {
        auto* t = new TBenchTile(page.get());
        t->setParent(page.get());
        Components::SetName(t, QStringLiteral("Tile%1").arg(i));
        // The quote marks here and the non-ASCII letter in the hint make the round trip cover more
        // than plain letters.
        t->Caption = QStringLiteral("Umsatz Kunde %1 'heute'").arg(i);
        t->Hint = QStringLiteral("Öffnet die Auswertung %1").arg(i);
        t->TextNr = 10000 + i;
        t->MainMenuID = i * 3;
        // Unless i is a multiple of 7 this has no finite decimal form, so the text layer has to
        // carry long fractions without changing them.
        t->Ratio = i / 7.0;
        t->Checked = i % 2;
        t->Sql = {QStringLiteral("SELECT * FROM umsatz"), QStringLiteral("WHERE kunde = %1").arg(i)};
        // The cast holds because the tile creates its collection for TBenchItem.
        auto* item = static_cast<TBenchItem*>(t->Items()->Add());
        item->Caption = QStringLiteral("Teil %1").arg(i);
        item->Size = i % 4;
        // Twenty tiles to a row: tile 45 is in column 5 of row 2, so at x 250, y 60.
        t->setGeometry(i % 20 * 50, i / 20 * 30, 48, 28);
    }
    return page;
}

// Declared ahead because values and property lists call each other: a collection value holds items
// that have properties of their own.
QJsonValue toJson(const FormText::TValue& v);

// Property names become the keys, so if a name came twice the later value would replace the
// earlier one.
QJsonObject toJson(const std::vector<FormText::TPropertyNode>& properties)
{
    QJsonObject o;
    for (const FormText::TPropertyNode& p : properties)
        o.insert(p.name, toJson(p.value));
    return o;
}

// Maps each kind to the nearest JSON form. Identifiers and strings both become plain strings and
// bytes become hex text, two characters per byte, so the kind cannot be told from the JSON again.
// A kind without a case ends as JSON null.
QJsonValue toJson(const FormText::TValue& v)
{
    switch (v.kind) {
    case FormText::TValue::Integer: return double(v.integer);
    case FormText::TValue::Float: return v.number;
    case FormText::TValue::String:
    case FormText::TValue::Ident: return v.text;
    case FormText::TValue::Set: return QJsonArray::fromStringList(v.names);
    case FormText::TValue::Binary: return QString::fromLatin1(v.bytes.toHex());
    case FormText::TValue::List: {
        QJsonArray a;
        for (const FormText::TValue& item : v.items)
            a.append(toJson(item));
        return a;
    }
    // Each item becomes an object of its properties, so the collection is an array of objects.
    case FormText::TValue::Collection: {
        QJsonArray a;
        for (const FormText::TCollectionItemNode& item : v.collection)
            a.append(toJson(item.properties));
        return a;
    }
    }
    return {};
}

// Every node gets the same four keys, with the children as a nested array even when there are
// none. The size check on the JSON side relies on the top object having these keys.
QJsonObject toJson(const FormText::TObjectNode& node)
{
    QJsonObject o;
    o.insert(QStringLiteral("name"), node.name);
    o.insert(QStringLiteral("class"), node.className);
    o.insert(QStringLiteral("properties"), toJson(node.properties));
    QJsonArray children;
    for (const FormText::TObjectNode& c : node.children)
        children.append(toJson(c));
    o.insert(QStringLiteral("children"), children);
    return o;
}

// Runs the step repeat times and returns the middle time: 21 runs give index 10, and an even count
// gives the upper of the two middle ones. repeat must be at least 1. An exception from the step
// passes through and drops the samples.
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

void inMemory(int repeat)
{
    auto page = makePage(500);
    TFormWriter writer;
    const QString text = writer.Write(page.get());
    const FormText::TObjectNode tree = FormText::Parse(text);
    // Made from the parsed form text outside the clock, so the conversion is not charged to JSON.
    const QJsonObject json = toJson(tree);

    // Each run reads into a new page, so creating and destroying 500 tiles is part of the figure,
    // as are the checks.
    const double ours = medianMs(repeat, [&] {
        const QString written = TFormWriter().Write(page.get());
        TBenchPage copy;
        TFormReader reader;
        reader.Read(written, &copy);
        if (reader.HasErrors() || Components::ComponentCount(&copy) != 500)
            throw std::runtime_error("the page did not read back");
    });
    // This and the next figure are medians of their own runs, so they need not add up to the one
    // above.
    const double writeOnly = medianMs(repeat, [&] { TFormWriter().Write(page.get()); });
    const double readOnly = medianMs(repeat, [&] {
        TBenchPage copy;
        TFormReader().Read(text, &copy);
    });
    // The page is dropped at once, so its destruction is timed too.
    const double createOnly = medianMs(repeat, [&] { makePage(500); });
    // Comparing the whole tree is inside the clock and counts towards the text layer.
    const double textOnly = medianMs(repeat, [&] {
        if (!(FormText::Parse(FormText::Write(tree)) == tree))
            throw std::runtime_error("the text layer changed the tree");
    });
    // Checks only the number of top-level keys, which costs next to nothing beside the parsing.
    const double peer = medianMs(repeat, [&] {
        const QByteArray bytes = QJsonDocument(json).toJson(QJsonDocument::Compact);
        if (QJsonDocument::fromJson(bytes).object().size() != json.size())
            throw std::runtime_error("QJsonDocument lost the tree");
    });
    std::printf("page of 500 components, %lld characters of form text\n", qlonglong(text.size()));
    std::printf("WriteDFM + ReadDFM (components):   %8.2f ms\n", ours);
    std::printf("  of it writing:                   %8.2f ms\n", writeOnly);
    std::printf("  of it reading (with creating):   %8.2f ms\n", readOnly);
    std::printf("creating the 500 components alone: %8.2f ms\n", createOnly);
    std::printf("form text write + parse (tree):    %8.2f ms\n", textOnly);
    std::printf("QJsonDocument toJson + fromJson:   %8.2f ms\n", peer);
    std::printf("components / JSON:                 %8.2f\n", ours / peer);
    std::printf("text layer / JSON:                 %8.2f\n", textOnly / peer);
}

int storage(int pages)
{
    if (!BenchCluster::StartWithSchema(QStringLiteral("qor_bench_template")))
        return 1;
    const auto env = BenchCluster::ReadEnv();
    const QString host = env.value(QStringLiteral("PGHOST"));
    const int port = env.value(QStringLiteral("PGPORT")).toInt();
    const QString user = env.value(QStringLiteral("PGUSER"));
    int status = 0;
    try {
        BenchCluster::CreateDatabase(env, QStringLiteral("bench_pages"), QStringLiteral("qor_bench_template"));
        TDM1 dm;
        BenchCluster::PointSession(dm, env, QStringLiteral("bench_pages"));
        dm.Connect();
        TQorSerializer serializer;
        auto page = makePage(40);
        const QString text = serializer.WriteDFM(page.get());
        // Four padded digits give Page0000 to Page0999, so the order by name is also the order by
        // number.
        for (int i = 0; i < pages; ++i)
            serializer.SaveToDB(QStringLiteral("Sales"), QStringLiteral("Page%1").arg(i, 4, 10, QLatin1Char('0')), text);

        QElapsedTimer t;
        t.start();
        qint64 chars = 0;
        const QStringList names = serializer.FindPages(QStringLiteral("Sales"));
        for (const QString& name : names)
            chars += serializer.LoadFromDB(QStringLiteral("Sales"), name).size();
        const double ours = double(t.nsecsElapsed()) / 1e6;
        // Every page was stored with the same text, so the total must be the page count times its
        // length. The count is widened before multiplying.
        if (names.size() != pages || chars != qint64(pages) * text.size())
            throw std::runtime_error("pages did not come back");

        QProcess psql;
        t.restart();
        // The clock includes starting the process and its login, while the session above was
        // connected beforehand.
        psql.start(BenchCluster::PgBin() + QStringLiteral("/psql"),
                   {QStringLiteral("-X"), QStringLiteral("-At"), QStringLiteral("-h"), host, QStringLiteral("-p"), QString::number(port),
                    QStringLiteral("-U"), user, QStringLiteral("-d"), QStringLiteral("bench_pages"), QStringLiteral("-c"),
                    QStringLiteral("SELECT co_name, co_value FROM component_options JOIN itemlist ON il_id = co_item "
                                   "WHERE il_group = 'TDashboardModul' AND il_item = 'Sales' AND co_minr IS NULL ORDER BY co_name")});
        psql.waitForFinished(-1);
        const double peer = double(t.nsecsElapsed()) / 1e6;
        // UTF-8 needs at least one byte per QString character and the names come on top, so
        // complete output cannot be smaller than chars.
        if (psql.exitCode() != 0 || psql.readAllStandardOutput().size() < chars)
            throw std::runtime_error("psql failed");

        // One page read into a frame, as the dashboard does when a page is shown.
        TBenchPage shown;
        // Restarted after the frame exists, so only loading and filling it is timed.
        t.restart();
        serializer.ReadDFM(serializer.LoadFromDB(QStringLiteral("Sales"), names.first()), &shown);
        const double one = double(t.nsecsElapsed()) / 1e6;

        std::printf("%d stored pages of 40 components (%lld characters each)\n", pages, qlonglong(text.size()));
        std::printf("FindPages + LoadFromDB of every page: %8.1f ms\n", ours);
        std::printf("psql -At of the same rows:            %8.1f ms\n", peer);
        std::printf("one page loaded and read into a frame: %7.2f ms\n", one);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        status = 1;
    }
    // Reached after success and failure alike. The session ended with the try block, so it is
    // closed before the cluster goes.
    BenchCluster::RunScript({QStringLiteral("destroy"), kState});
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Form text names the class of each component, so the classes must be known before the first
    // page is read.
    ClassRegistry::Register<TBenchTile>();
    ClassRegistry::Register<TBenchPage>();
    ClassRegistry::SetStreamable(&TBenchTile::staticMetaObject);
    ClassRegistry::SetStreamable(&TBenchPage::staticMetaObject);
    const int repeat = qEnvironmentVariableIsSet("QOR_BENCH_REPEAT") ? qEnvironmentVariableIntValue("QOR_BENCH_REPEAT") : 21;
    try {
        inMemory(repeat);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    // Only the presence of the variable counts; any value, even 0, skips the database half.
    if (qEnvironmentVariableIsSet("QOR_BENCH_NO_DB"))
        return 0;
    return storage(1000);
}

#include "StreamBench.moc"
