// The document preview: LoadDocument until the picture is shown for a 10000 x 5000 JPEG
// and an 8000 x 8000 TIFF in a 300-pixel control, and page 1 of a 200-page PDF under the
// image setting; the peak memory of the process during each load and the longest stall of
// the main thread. Peers in the same run: vipsthumbnail to the same width and pdftoppm of
// page 1 at the same width, each timed with its own peak memory. A missing peer tool is
// skipped with a message.
#include "Komponenten/Controls/QorDocumentViewer.h"
#include "Komponenten/UBrevantPackage.h"
#include "bench/BenchCluster.h"
#include "bench/BenchSession.h"
#include "outside/Gorvath280/TavrinCommon.Settings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

// Measures how long the document viewer takes to show large images and one page of a long PDF, how
// much memory the process gains meanwhile and how long its main thread is blocked. Fixtures are
// generated once into a temporary directory; each is then loaded several times in a new viewer,
// and a command-line peer does comparable work as a child process. Both sides fill a TResult,
// which median condenses and print shows side by side. The whole run needs a connected session on
// a fresh cluster.
extern char** environ;

namespace {

// An odd number gives the median a true middle round.
constexpr int kRounds = 3;
constexpr int kControlWidth = 300;

// For the viewer peakKb is the growth over the level before the load, for a peer the whole peak of
// its process. stallMs stays 0 for peers.
struct TResult
{
    double ms = 0;
    long peakKb = 0;
    double stallMs = 0;
};

// Resets the peak resident size of this process and reads it back.
void resetPeak()
{
    // On Linux, writing 5 here sets the recorded peak back to the current resident size; without
    // it a later load would inherit the peak of an earlier one.
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

long peakKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // The line looks like "VmHWM:   123456 kB": dropping the six characters of the label, trimming
    // and splitting at the blank leaves 123456. The result is 0 if no such line is found.
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

TResult loadInViewer(const QString& path)
{
    TQorDocumentViewer viewer;
    viewer.resize(kControlWidth, 300);
    viewer.show();
    // Lets the events of showing the control run first, so they count neither as load time nor as
    // a stall.
    QCoreApplication::processEvents();
    resetPeak();
    // Read right after the reset, so this is about the current resident size, the base for the
    // growth.
    const long base = peakKb();
    TResult r;
    QElapsedTimer clock;
    clock.start();
    // The longest gap between two turns of the event loop is the longest stall.
    qint64 last = 0;
    auto tick = [&] {
        const qint64 now = clock.nsecsElapsed();
        r.stallMs = std::max(r.stallMs, double(now - last) / 1e6);
        last = now;
    };
    // The tick directly after the call counts the synchronous part of LoadDocument as a possible
    // stall.
    viewer.LoadDocument(path, 0);
    tick();
    // Waits for the picture or the error label and also for the running loads to end, so that no
    // leftover work reaches into the next round.
    while (!(viewer.Image()->isVisible() || viewer.ErrorLabel()->isVisible())
           || TQorDocumentViewer::RunningLoads() > 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        tick();
        // A short pause keeps the loop from spinning; it adds about 0.2 ms to the measured gaps.
        QThread::usleep(200);
    }
    r.ms = double(clock.nsecsElapsed()) / 1e6;
    r.peakKb = std::max(0L, peakKb() - base);
    if (viewer.ErrorLabel()->isVisible())
        std::fprintf(stderr, "load failed: %s\n", qPrintable(viewer.ErrorLabel()->toolTip()));
    return r;
}

// Runs a peer program; its time and its own peak resident size.
bool runPeer(const QString& program, const QStringList& args, TResult& r)
{
    const QString exe = QStandardPaths::findExecutable(program);
    if (exe.isEmpty())
        return false;
    std::vector<QByteArray> store{exe.toLocal8Bit()};
    for (const QString& a : args)
        store.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    // argv points into the byte arrays of store, so store is filled completely first and has to
    // stay alive until the program is spawned.
    for (QByteArray& s : store)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    QElapsedTimer clock;
    clock.start();
    pid_t pid = 0;
    // posix_spawn does not search PATH, hence the full path from findExecutable; it returns an
    // error number instead of setting errno.
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this one child, whereas RUSAGE_CHILDREN would give the maximum
    // over all children so far. Death by signal or a nonzero exit code counts as failure.
    if (wait4(pid, &status, 0, &usage) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    r.ms = double(clock.nsecsElapsed()) / 1e6;
    // Linux gives ru_maxrss in kilobytes, the same unit as VmHWM.
    r.peakKb = usage.ru_maxrss;
    return true;
}

// Runs the load kRounds times and takes the round with the middle time: 120, 100 and 110 ms give
// 110. Stall and peak are then raised to the worst of the rounds, so one bad round stays visible.
template <class F>
TResult median(F run)
{
    std::vector<TResult> all;
    for (int i = 0; i < kRounds; ++i)
        all.push_back(run());
    std::sort(all.begin(), all.end(), [](const TResult& a, const TResult& b) { return a.ms < b.ms; });
    TResult m = all[all.size() / 2];
    for (const TResult& r : all) {
        m.stallMs = std::max(m.stallMs, r.stallMs);
        m.peakKb = std::max(m.peakKb, r.peakKb);
    }
    return m;
}

void print(const char* what, const TResult& ours, const TResult* peer, const char* peerName)
{
    std::printf("%s\n", what);
    std::printf("  viewer:  %9.1f ms  peak +%7ld KB  longest main-thread stall %6.1f ms\n", ours.ms, ours.peakKb,
                ours.stallMs);
    if (peer)
        std::printf("  %-8s %9.1f ms  peak  %7ld KB  ratio %.2f\n", peerName, peer->ms, peer->peakKb, ours.ms / peer->ms);
    else
        std::printf("  %s: not installed, peer skipped (apt-get install libvips-tools poppler-utils)\n", peerName);
}

QString makeRaster(const QString& path, int w, int h, const char* format)
{
    QImage img(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y) {
        // Fetched per row because QImage may pad its rows to a four-byte boundary.
        uchar* row = img.scanLine(y);
        for (int x = 0; x < w; ++x) {
            row[3 * x] = uchar(x * 255 / w);
            row[3 * x + 1] = uchar(y * 255 / h);
            // The xor changes from pixel to pixel, so the picture is not just a smooth gradient.
            row[3 * x + 2] = uchar((x ^ y) & 0xFF);
        }
    }
    // Quality 90 applies to JPEG only; -1 selects the format's default. The QByteArray makes this
    // a comparison of text, not of pointers.
    img.save(path, format, format == QByteArray("JPG") ? 90 : -1);
    return path;
}

QString makePdf(const QString& path, int pages)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(300);
    // Declared after the writer, so it is destroyed first and ends painting before the writer
    // completes the file.
    QPainter p(&writer);
    for (int i = 0; i < pages; ++i) {
        // The writer already starts on a first page; calling newPage for it too would add a blank
        // one.
        if (i > 0)
            writer.newPage();
        p.fillRect(QRect(200, 200, 1200, 600), QColor(30, 90, 200));
        p.setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
        for (int line = 0; line < 60; ++line)
            p.drawText(200, 1000 + line * 50, QStringLiteral("Seite %1 Zeile %2: Lieferschein Position Menge Preis").arg(i + 1).arg(line));
    }
    return path;
}

int run(const QHash<QString, QString>& env)
{
    TDM1 dm;
    BenchCluster::PointSession(dm, env, QStringLiteral("qor_bench_template"));
    dm.Connect();
    UBrevantPackage::PackageInitialize();
    TQorDocumentViewer::WhiteRetryPauseMs = 1500;

    QTemporaryDir dir;
    std::printf("preparing fixtures in %s ...\n", qPrintable(dir.path()));
    const QString jpg = makeRaster(dir.filePath(QStringLiteral("scan.jpg")), 10000, 5000, "JPG");
    const QString tif = makeRaster(dir.filePath(QStringLiteral("scan.tif")), 8000, 8000, "TIFF");
    const QString pdf = makePdf(dir.filePath(QStringLiteral("handbuch.pdf")), 200);
    const QString out = dir.filePath(QStringLiteral("peer.png"));
    // 300 * 8 = 2400, the pixel width named in the titles and asked of vipsthumbnail.
    const int width = kControlWidth * 8;
    // The PDF page is limited to the screen width: on a screen 800 pixels wide, pdftoppm renders
    // 800 instead of 2400.
    const int pageWidth = std::min(width, QGuiApplication::primaryScreen()->geometry().width());

    for (const auto& [name, path] : {std::pair{"10000 x 5000 JPEG to 2400 px", jpg}, std::pair{"8000 x 8000 TIFF to 2400 px", tif}}) {
        const TResult ours = median([&] { return loadInViewer(path); });
        TResult peer;
        bool have = true;
        const TResult p = median([&] {
            TResult r;
            // Once a round has failed, have stays false and the short circuit skips the peer in
            // the remaining rounds.
            have = have && runPeer(QStringLiteral("vipsthumbnail"),
                                   {path, QStringLiteral("--size"), QString::number(width), QStringLiteral("-o"), out}, r);
            return r;
        });
        peer = p;
        print(name, ours, have ? &peer : nullptr, "vipsthumbnail");
    }

    // Set only after the image rounds, so it is in force just for the PDF.
    TavrinCommon::SetSetting(QStringLiteral("PreviewDocumentModules"), QStringLiteral("PDF-DEVEXPRESS-AS-IMAGE"));
    const TResult ours = median([&] { return loadInViewer(pdf); });
    bool have = true;
    const TResult peer = median([&] {
        TResult r;
        // Both -f and -l are 1, so only the first page is rendered; -1 for the height keeps the
        // aspect ratio.
        have = have && runPeer(QStringLiteral("pdftoppm"),
                               {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                                QStringLiteral("-scale-to-x"), QString::number(pageWidth), QStringLiteral("-scale-to-y"),
                                QStringLiteral("-1"), QStringLiteral("-png"), pdf, dir.filePath(QStringLiteral("seite"))},
                               r);
        return r;
    });
    // Kept in a variable because print receives only a pointer into these bytes.
    const QByteArray title = QStringLiteral("page 1 of a 200-page PDF at %1 px").arg(pageWidth).toUtf8();
    print(title.constData(), ours, have ? &peer : nullptr, "pdftoppm");
    std::printf("(median of %d rounds; stall and peak: the worst round)\n", kRounds);
    UBrevantPackage::PackageFinalize();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Offscreen is just the default; a platform set in the environment is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return BenchCluster::RunOnFreshCluster(run);
}
