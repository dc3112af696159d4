/*
 * Shows a preview of one document in a frame: a PDF view, a scaled picture, a link to the file, or
 * an error text. The LoadDocument variants find a path and pass it to loadFile, which empties the
 * viewer, stores path and id, and picks a loader by extension or content. Pictures and PDFs are
 * decoded on a background task, and the result goes to the main thread, where it is shown if the
 * task id is still current. Stopping the task makes a late result stale. Load errors end in
 * ShowErrorReplacement. The open and print buttons work on the stored path and id.
 */
#include "Komponenten/Controls/QorDocumentViewer.h"

#include "Komponenten/Controls/QorControls.Buttons.h"
#include "Komponenten/Controls/QorControls.Internal.h"
#include "Komponenten/Controls/QorControls.Panels.h"
#include "Komponenten/Controls/QorDBControls.h"
#include "Komponenten/QorMainMenu.h"
#include "Komponenten/TavrinUtils.Colors.h"
#include "Komponenten/TavrinUtils.Dialogs.h"
#include "Komponenten/TavrinUtils.FormLookup.h"
#include "Komponenten/TavrinUtils.Print.h"
#include "Komponenten/UQorInterfacesVcl.h"
#include "Komponenten/USysModule.h"
#include "outside/Fendril280/UDokument.h"
#include "outside/Fendril280/UUserRights.h"
#include "outside/Gorvath280/BackgroundTasks.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/TavrinCommon.Settings.h"
#include "outside/Gorvath280/TavrinCommon.Text.h"
#include "platform/ui/EventBoundary.h"
#include "rtl/UQorRtl.Exception.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QMovie>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QScreen>
#include <QSemaphore>
#include <QSlider>
#include <QThread>
#include <QTimer>
#include <QScopeGuard>
#include <QUrl>
#include <QVBoxLayout>
#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const QString kPdfNotInstalled =
    QStringLiteral("PDF-Reader nicht installiert/aktiviert (dxPDFViewer, Acrobat Reader oder Foxit Reader)");
const QString kWaitPicture = QStringLiteral(":/QorDocumentViewer/GIF_Suchen.gif");

QString boolText(bool b)
{
    return b ? QStringLiteral("True") : QStringLiteral("False");
}

void logLine(const QString& text)
{
    TDM1::LogEvent(text, true);
}

// Writes the closing line of a step however the step ends.
class TClosingLine
{
public:
    explicit TClosingLine(QString text) : m_text(std::move(text)) {}
    ~TClosingLine() { logLine(m_text); }
    // A copy would write the closing line a second time from its own destructor.
    TClosingLine(const TClosingLine&) = delete;
    TClosingLine& operator=(const TClosingLine&) = delete;

private:
    QString m_text;
};

// Takes the text after the last dot in lower case, so "Scan.TIF" gives "tif". A name without a dot
// gives an empty text, which loadFileSteps sends to loadSniffed.
QString extensionOf(const QString& path)
{
    return QFileInfo(path).suffix().toLower();
}

// To be called inside a catch block. The returned object is owned by the caller and outlives that
// block, so a worker can pass it on to the main thread.
std::unique_ptr<Exception> currentError()
{
    return Exception::FromCurrent();
}

// Files the desktop would run rather than show.
bool isRunnable(const QString& fileName)
{
    // Three tests, any of which is enough: the suffix, the execute bit, then the MIME type.
    // openPlainFile asks the user before it opens a file for which this says yes.
    const QFileInfo info(fileName);
    static const QStringList runnable{QStringLiteral("sh"),  QStringLiteral("bash"),    QStringLiteral("desktop"),
                                      QStringLiteral("run"), QStringLiteral("appimage"), QStringLiteral("bin"),
                                      QStringLiteral("py"),  QStringLiteral("pl"),      QStringLiteral("exe")};
    if (runnable.contains(info.suffix().toLower()))
        return true;
    // isExecutable is also true for a directory that may be entered, hence the isFile test beside
    // it.
    if (info.isFile() && info.isExecutable())
        return true;
    // Catches what the suffix list and the mode bit miss, for example a shell script without
    // suffix or execute bit that the MIME database knows by its first line.
    const QString mime = QMimeDatabase().mimeTypeForFile(info).name();
    return mime == QLatin1String("application/x-executable") || mime == QLatin1String("application/x-sharedlib")
        || mime == QLatin1String("application/x-shellscript") || mime == QLatin1String("application/x-desktop");
}

// What a path names when it is not a regular file, for messages.
QString kindOf(mode_t mode)
{
    // A mode of 0, as openForReading passes when fstat failed, matches none of the tests and gets
    // the general wording at the end.
    if (S_ISDIR(mode))
        return QStringLiteral("ein Verzeichnis");
    if (S_ISFIFO(mode))
        return QStringLiteral("eine benannte Pipe (FIFO)");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("ein Gerät");
    if (S_ISSOCK(mode))
        return QStringLiteral("ein Socket");
    return QStringLiteral("keine gewöhnliche Datei");
}

// The exception type matters: ShowErrorReplacement looks for ENotRegularFile and then shows the
// message alone, without trying a link to the path.
[[noreturn]] void raiseNotRegular(const QString& path, mode_t mode)
{
    throw ENotRegularFile(QStringLiteral("\"%1\" ist keine Datei, sondern %2.").arg(path, kindOf(mode)));
}

// Refuses a path (after following links) that exists but is no regular file: opening a
// named pipe waits for a writer, and a device never ends. A missing file is left to the open.
void checkRegularTarget(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode))
        raiseNotRegular(path, st.st_mode);
}

// Opens the file for reading without blocking and checks the open handle again, so that a
// path swapped for a pipe or device after the check is refused too; a refused access is
// told apart from a missing file.
void openForReading(QFile& file)
{
    const QString path = file.fileName();
    // With O_NONBLOCK the open of a pipe without a writer returns at once instead of hanging the
    // thread. O_CLOEXEC keeps the descriptor from being inherited by programs started later.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // Saved at once, because building the message below makes calls that may change errno.
        const int err = errno;
        EFOpenError error(QStringLiteral("Datei \"%1\" kann nicht geöffnet werden. %2").arg(path, QString::fromLocal8Bit(std::strerror(err))));
        // ShowErrorReplacement reads this flag to choose the text for a refused access instead of
        // the general load error.
        error.AccessDenied = err == EACCES || err == EPERM;
        throw error;
    }
    struct stat st {};
    // fstat looks at the file that is really open, not at the path. If it fails, st is still
    // zeroed and the message falls back to the general wording of kindOf.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const mode_t mode = st.st_mode;
        ::close(fd);
        raiseNotRegular(path, mode);
    }
    // Reading a regular file never blocks; the flag only mattered for the open itself.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // From a successful open on, the QFile owns the descriptor and closes it. When the open fails,
    // ownership has not passed, so the descriptor is closed by hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw EFOpenError(QStringLiteral("Datei \"%1\" kann nicht geöffnet werden. %2").arg(path, file.errorString()));
    }
}

// ---- PNG pictures row by row: memory follows the size shown, not the size stored.

struct TPngRows
{
    // Borrowed: the device has to outlive the decoding and must stand at the first byte of the PNG
    // when reading begins.
    QIODevice* device = nullptr;
    QSize target;
    // May be empty, in which case decoding runs to its end.
    std::function<bool()> stillWanted;
    // Filled by pngFail or by the checks in pngDecodeRows; decodePngRows puts it into the
    // exception text.
    QString error;
    // Tells a decoding that was given up from one that failed, since pngDecodeRows returns false
    // for both.
    bool cancelled = false;
    // One source row as r, g, b, a bytes, so width * 4 long.
    std::vector<png_byte> row;
    // A 32-bit sum takes about 16.8 million source pixels of value 255 for one target pixel before
    // it overflows.
    std::vector<quint32> sums; // premultiplied r, g, b and a per target column
    // Source pixels added so far per target column, over all the source rows of the current target
    // row.
    std::vector<quint32> counts;
    // Target column of each source column, worked out once so that the inner loop needs no
    // division for it.
    std::vector<int> columnOf;
    QImage picture;
};

// Read callback for libpng, which has no return value to report a short read. png_error does not
// return: it runs pngFail, which jumps back into pngDecodeRows.
void pngReadData(png_structp png, png_bytep data, size_t length)
{
    auto* rows = static_cast<TPngRows*>(png_get_io_ptr(png));
    if (rows->device->read(reinterpret_cast<char*>(data), qint64(length)) != qint64(length))
        png_error(png, "unexpected end of file");
}

// The error pointer is the TPngRows given to png_create_read_struct. The text is stored before the
// jump because nothing after it runs. A libpng error handler must not return normally to its
// caller.
void pngFail(png_structp png, png_const_charp message)
{
    auto* rows = static_cast<TPngRows*>(png_get_error_ptr(png));
    rows->error = QString::fromUtf8(message);
    png_longjmp(png, 1);
}

// Replaces libpng's default handler, which would print warnings to stderr. Decoding goes on after
// a warning.
void pngWarn(png_structp, png_const_charp) {}

// Turns the sums of one target row into means and clears them for the next. Because the sums are
// premultiplied, transparent pixels do not darken the colour: an opaque red and a fully
// transparent pixel give sums 255, 0, 0, 255 over 2, so 127, 0, 0, 127, which is half-transparent
// pure red.
void flushRow(TPngRows& rows, int y)
{
    auto* out = reinterpret_cast<QRgb*>(rows.picture.scanLine(y));
    const int width = rows.target.width();
    for (int x = 0; x < width; ++x) {
        // The lower bound of 1 avoids a division by zero for a column that received no pixel.
        const quint32 n = std::max<quint32>(rows.counts[size_t(x)], 1);
        const quint32* s = &rows.sums[size_t(x) * 4];
        out[x] = qRgba(int(s[0] / n), int(s[1] / n), int(s[2] / n), int(s[3] / n));
    }
    std::fill(rows.sums.begin(), rows.sums.end(), 0u);
    std::fill(rows.counts.begin(), rows.counts.end(), 0u);
}

// Everything that changes after setjmp lives in *rows, so the jump back leaves nothing stale.
bool pngDecodeRows(png_structp png, png_infop info, TPngRows* rows)
{
    // setjmp returns 0 on the direct call and another value when pngFail jumps here. A longjmp
    // runs no destructors, so the locals of this function are plain numbers and pointers; an
    // object that owns memory must not be alive across a libpng call.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_read_fn(png, rows, pngReadData);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    // An interlaced PNG delivers its pixels in several passes over the whole picture, so one row
    // read once does not hold its final pixels and cannot be averaged and dropped.
    if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) {
        rows->error = QStringLiteral("interlaced pictures of this size cannot be read row by row");
        return false;
    }
    // These requests bring every colour type to 8-bit r, g, b, a: palettes, small grey depths and
    // transparency chunks are expanded, 16-bit samples cut to 8, grey spread to three channels,
    // and a missing alpha filled with 255.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    // Has to follow the requests above: it makes png_get_rowbytes report the converted layout
    // instead of the stored one.
    png_read_update_info(png, info);
    // The inner loop steps 4 bytes per pixel and the row buffer is sized for that, so another
    // layout is refused before a row is read.
    if (png_get_rowbytes(png, info) != size_t(width) * 4) {
        rows->error = QStringLiteral("unexpected row layout");
        return false;
    }
    const int tw = rows->target.width();
    const int th = rows->target.height();
    rows->row.resize(size_t(width) * 4);
    rows->sums.assign(size_t(tw) * 4, 0u);
    rows->counts.assign(size_t(tw), 0u);
    rows->columnOf.resize(width);
    // Rounds down, with a 64-bit product against overflow. For 10 source and 4 target columns,
    // source columns 0 to 2 go to 0, 3 and 4 to 1, 5 to 7 to 2, 8 and 9 to 3. As the target is not
    // wider than the source, no target column stays without a pixel.
    for (png_uint_32 x = 0; x < width; ++x)
        rows->columnOf[x] = int(qint64(x) * tw / qint64(width));
    // The new picture's pixels are not initialised. They all get written, since the target is not
    // higher than the source and each target row therefore receives at least one source row.
    rows->picture = QImage(rows->target, QImage::Format_ARGB32_Premultiplied);
    if (rows->picture.isNull()) {
        rows->error = QStringLiteral("no memory for the shown picture");
        return false;
    }
    int current = 0;
    for (png_uint_32 y = 0; y < height; ++y) {
        // Asks at row 0 and then every 256 rows, so a stale load of a large picture ends early
        // without paying for the question on each row.
        if ((y & 255u) == 0 && rows->stillWanted && !rows->stillWanted()) {
            rows->cancelled = true;
            return false;
        }
        png_read_row(png, rows->row.data(), nullptr);
        const int target = int(qint64(y) * th / qint64(height));
        // The target row grows by at most 1 per source row. When it changes, the sums belong to a
        // finished row and must be written before the new row's pixels are added.
        if (target != current) {
            flushRow(*rows, current);
            current = target;
        }
        const png_byte* p = rows->row.data();
        for (png_uint_32 x = 0; x < width; ++x, p += 4) {
            // Each colour is multiplied by alpha and rounded to the nearest whole number through
            // the + 127. A value of 150 at alpha 129 gives (19350 + 127) / 255 = 76, where a plain
            // division would give 75.
            const quint32 a = p[3];
            quint32* s = &rows->sums[size_t(rows->columnOf[x]) * 4];
            s[0] += (p[0] * a + 127) / 255;
            s[1] += (p[1] * a + 127) / 255;
            s[2] += (p[2] * a + 127) / 255;
            s[3] += a;
            ++rows->counts[size_t(rows->columnOf[x])];
        }
    }
    // The loop writes a row only when the next one starts, so the last target row is still in the
    // sums here.
    flushRow(*rows, current);
    return true;
}

// Reads a PNG scaled down to target (each target pixel the mean of the pixels it covers),
// holding one source row at a time. A null picture when stillWanted said no.
QImage decodePngRows(QIODevice& device, const QSize& target, const QString& path, std::function<bool()> stillWanted)
{
    TPngRows rows;
    rows.device = &device;
    rows.target = target;
    rows.stillWanted = std::move(stillWanted);
    // The same rows object serves as error pointer here and as read pointer in pngDecodeRows, so
    // both callbacks reach it.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &rows, pngFail, pngWarn);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        // Covers both failures: without a reader struct there is nothing to free, and with one but
        // no info struct the reader is released before the exception.
        png_destroy_read_struct(png ? &png : nullptr, nullptr, nullptr);
        throw EInvalidGraphic(QStringLiteral("Ungültiges Bild\n%1: no memory for the PNG reader").arg(path));
    }
    const bool ok = pngDecodeRows(png, info, &rows);
    // Freed before the result is looked at, so that the early return and the exception below leak
    // nothing.
    png_destroy_read_struct(&png, &info, nullptr);
    // Tested before ok, which is false as well after a cancelled decoding; otherwise giving up
    // would be reported as an invalid picture.
    if (rows.cancelled)
        return {};
    if (!ok)
        throw EInvalidGraphic(QStringLiteral("Ungültiges Bild\n%1: %2").arg(path, rows.error));
    return std::move(rows.picture);
}

// Picture size after scaling to at most 8 x the control's width, never up. The height
// follows the width, multiplied first and then divided to the nearest whole number.
QSize targetSize(const QSize& picture, int controlWidth)
{
    // A control without a width gives no bound, so the picture keeps its stored size.
    if (controlWidth <= 0 || picture.width() <= 0)
        return picture;
    // A 4000 x 3000 picture in a control 185 wide gets the width 185 * 8 = 1480 and the height
    // (3000 * 1480 + 2000) / 4000 = 1110. A picture 1000 wide keeps its size there. The products
    // are 64-bit because they can exceed an int.
    const qint64 w = std::min<qint64>(qint64(controlWidth) * 8, picture.width());
    const qint64 h = std::min<qint64>((qint64(picture.height()) * w + picture.width() / 2) / picture.width(), picture.height());
    // Very flat pictures would round to height 0: 10000 x 2 at width 1480 gives (2960 + 5000) /
    // 10000 = 0, which is raised to 1.
    return QSize(int(w), int(std::max<qint64>(h, 1)));
}

// Decodes the picture scaled while decoding, as 32-bit premultiplied pixels. The declared
// size is checked first; a PNG that is shown smaller than stored is read row by row, other
// formats through their reader's own scaling. A null picture when stillWanted said no.
QImage decodeScaled(const QString& path, int controlWidth, std::function<bool()> stillWanted = {})
{
    static const QString invalid = QStringLiteral("Ungültiges Bild");
    QFile file(path);
    openForReading(file);
    // The reader works on the already checked open handle and not on the path, so it cannot end up
    // opening something else.
    QImageReader reader(&file);
    // Normally comes from the picture's header, without decoding pixels. An invalid size means
    // that no reader knows the format or that it cannot tell the size.
    const QSize size = reader.size();
    if (!size.isValid())
        throw EInvalidGraphic(invalid + QLatin1Char('\n') + reader.errorString());
    // Refused before memory for the pixels is taken. One factor is widened to 64 bits first, as
    // the product of two large ints could overflow.
    if (qint64(size.width()) * size.height() > TQorDocumentViewer::MaxPicturePixels)
        throw EInvalidGraphic(QStringLiteral("Das Bild \"%1\" ist mit %2 x %3 Pixeln größer, als die Vorschau zeigt "
                                             "(höchstens %4 Megapixel).")
                                  .arg(path)
                                  .arg(size.width())
                                  .arg(size.height())
                                  .arg(TQorDocumentViewer::MaxPicturePixels / 1000000));
    const QSize target = targetSize(size, controlWidth);
    if (target != size && reader.format() == "png") {
        // Reading the size has moved the file position, and libpng expects the PNG signature
        // first.
        if (!file.seek(0))
            throw EInvalidGraphic(invalid + QLatin1Char('\n') + file.errorString());
        return decodePngRows(file, target, path, std::move(stillWanted));
    }
    // From here on stillWanted is not asked: these formats, and a PNG shown in full size, are
    // decoded to the end, and ThreadedLoadWIC checks the task afterwards.
    if (target != size)
        reader.setScaledSize(target);
    QImage picture;
    if (!reader.read(&picture))
        throw EInvalidGraphic(invalid + QLatin1Char('\n') + reader.errorString());
    return picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Every pixel opaque white.
bool isCompletelyWhite(const QImage& picture)
{
    // A picture that was given up is null and does not count as white.
    if (picture.isNull())
        return false;
    const QImage p = picture.format() == QImage::Format_ARGB32_Premultiplied
        ? picture
        : picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Compares just the bytes that belong to pixels, not padding that a row may have at its end.
    const qsizetype rowBytes = qsizetype(p.width()) * 4;
    for (int y = 0; y < p.height(); ++y) {
        const uchar* row = p.constScanLine(y);
        // In this format a pixel is opaque white exactly when all four bytes are 0xFF. A
        // transparent pixel has alpha below 0xFF and ends the search, as does the first coloured
        // one.
        for (qsizetype i = 0; i < rowBytes; ++i)
            if (row[i] != 0xFF)
                return false;
    }
    return true;
}

QString pdfErrorText(QPdfDocument::Error error)
{
    switch (error) {
    case QPdfDocument::Error::FileNotFound:
        return QStringLiteral("PDF: file not found (FileNotFound)");
    case QPdfDocument::Error::InvalidFileFormat:
        return QStringLiteral("PDF: invalid file format (InvalidFileFormat)");
    case QPdfDocument::Error::IncorrectPassword:
        return QStringLiteral("PDF: incorrect password (IncorrectPassword)");
    case QPdfDocument::Error::UnsupportedSecurityScheme:
        return QStringLiteral("PDF: unsupported security scheme (UnsupportedSecurityScheme)");
    case QPdfDocument::Error::DataNotYetAvailable:
        return QStringLiteral("PDF: data not yet available (DataNotYetAvailable)");
    default:
        return QStringLiteral("PDF: unknown error (Unknown)");
    }
}

// Runs fn on the main thread and waits for it while its task is current. The step owns
// everything it uses, so a step that runs after the wait was given up (the task went
// stale, the application closes) is still safe; it finds the task stale and does nothing.
void onMainThreadWaiting(int taskId, std::function<void()> fn)
{
    // During shutdown no event loop may be left to run a queued step, so waiting for it would be
    // pointless.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QCoreApplication::closingDown())
        return;
    // On the main thread the step runs directly. Queued, it could not start while this same thread
    // waits for it.
    if (QThread::currentThread() == app->thread()) {
        fn();
        return;
    }
    // Shared by the waiting worker and the queued step, so it stays valid for whichever finishes
    // last, also when the worker has stopped waiting.
    auto done = std::make_shared<QSemaphore>();
    QMetaObject::invokeMethod(
        app,
        [fn = std::move(fn), done] {
            // The semaphore is released after the step, so the worker goes on once the result has
            // been dealt with.
            EventBoundary::Run([&] { fn(); });
            done->release();
        },
        Qt::QueuedConnection);
    // Wakes every 50 ms to look for the end of the application or of the task. Without that, a
    // worker could wait forever for a main thread that no longer handles events. The queued step
    // may still run after this return.
    while (!done->tryAcquire(1, 50)) {
        if (!QCoreApplication::instance() || QCoreApplication::closingDown() || !TBackgroundTasks::Check(taskId))
            return;
    }
}

// Raised on the starting thread before the task is handed over and lowered by a scope guard in the
// worker. It therefore counts loads that wait for a thread, and stale ones until they end.
std::atomic<int> g_runningLoads{0};

// Small drawn icons for desktops without an icon theme: an opened page with an arrow, a printer.
QIcon openIcon()
{
    QPixmap pm(16, 16);
    // A new pixmap has undefined content; the corners the drawing leaves free have to be
    // transparent.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(2.5, 1.5, 9, 12));
    p.setPen(QPen(QColor(0x1e, 0x6f, 0xc8), 2));
    p.drawLine(QPointF(6, 10), QPointF(13, 3));
    p.drawLine(QPointF(9, 3), QPointF(13, 3));
    p.drawLine(QPointF(13, 3), QPointF(13, 7));
    return QIcon(pm);
}

QIcon printIcon()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1));
    p.setBrush(Qt::white);
    p.drawRect(QRect(4, 1, 7, 5));
    p.setBrush(QColor(0x80, 0x80, 0x80));
    p.drawRect(QRect(1, 5, 13, 6));
    p.setBrush(Qt::white);
    p.drawRect(QRect(4, 9, 7, 5));
    return QIcon(pm);
}

} // namespace

// A replaceable hook: openPlainFile calls whatever function is stored here and does nothing when
// it is empty. fromLocalFile keeps characters such as # in a file name from being read as parts of
// a URL.
std::function<void(const QString&)> TQorDocumentViewer::OpenWithDesktop = [](const QString& fileName) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(fileName));
};
// Read by the worker in ThreadedLoadWIC, hence atomic. In milliseconds; a negative value counts as
// 0 there.
std::atomic<int> TQorDocumentViewer::WhiteRetryPauseMs{1500};

int TQorDocumentViewer::RunningLoads()
{
    return g_runningLoads.load();
}

// In lower case, to match extensionOf. The list decides two things: which files go straight to the
// picture loader, and which failures are shown as an error text instead of a link to the file.
const QStringList& TQorDocumentViewer::GraphicExtensions()
{
    static const QStringList list{QStringLiteral("tiff"), QStringLiteral("tif"),  QStringLiteral("png"),
                                  QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("bmp"),
                                  QStringLiteral("gif")};
    return list;
}

// ------------------------------------------------------------------ image and file link

TQorViewerImage::TQorViewerImage(QWidget* parent)
    : QWidget(parent)
    , m_zoom(new QSlider(Qt::Horizontal, this))
{
    m_zoom->setObjectName(QStringLiteral("ViewerImageZoom"));
    // Percent of the fitted size, not of the picture's own pixels.
    m_zoom->setRange(10, 400);
    m_zoom->setValue(100);
    m_zoom->setFocusPolicy(Qt::NoFocus);
    connect(m_zoom, &QSlider::valueChanged, this, qOverload<>(&QWidget::update));
    setFocusPolicy(Qt::NoFocus);
}

void TQorViewerImage::SetPicture(const QImage& picture)
{
    m_picture = picture;
    // A new picture starts fitted again, whatever zoom the previous one had.
    m_zoom->setValue(100);
    // Needed besides setValue, which sends no signal when the slider already stands at 100, so the
    // old picture would stay on screen.
    update();
}

int TQorViewerImage::Zoom() const
{
    return m_zoom->value();
}

void TQorViewerImage::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    const int h = m_zoom->sizeHint().height();
    m_zoom->setGeometry(0, height() - h, width(), h);
}

void TQorViewerImage::paintEvent(QPaintEvent*)
{
    if (m_picture.isNull())
        return;
    QPainter p(this);
    // The slider's strip at the bottom is left out, so the picture is fitted and centred above it.
    const QRect area(0, 0, width(), height() - m_zoom->height());
    // At 100 the whole picture just fits the area. A 400 x 200 picture in a 200 x 200 area becomes
    // 200 x 100, and at zoom 150 it becomes 300 x 150, of which the parts outside the widget are
    // cut off.
    QSize fitted = m_picture.size().scaled(area.size(), Qt::KeepAspectRatio);
    fitted = fitted * (m_zoom->value() / 100.0);
    const QRect target(area.center().x() - fitted.width() / 2, area.center().y() - fitted.height() / 2, fitted.width(),
                       fitted.height());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, m_picture);
}

TQorViewerFileLink::TQorViewerFileLink(QWidget* parent)
    : QFrame(parent)
    , m_icon(new QLabel(this))
    , m_name(new QLabel(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addWidget(m_icon, 0, Qt::AlignHCenter);
    layout->addWidget(m_name, 0, Qt::AlignHCenter);
    layout->addStretch();
    // Keeps a file name that contains markup characters from being shown as formatted text.
    m_name->setTextFormat(Qt::PlainText);
    m_name->setWordWrap(true);
    m_name->setAlignment(Qt::AlignCenter);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xEA, 0xDB, 0x88)); // $0088DBEA
    setPalette(pal);
    setFocusPolicy(Qt::NoFocus);
}

void TQorViewerFileLink::CreateLinkToFile(const QString& fileName, bool asIcon)
{
    // Checked before a member changes, so a failed call leaves the previous link as it was.
    // ShowErrorReplacement catches the exception and shows an error text instead.
    const QFileInfo info(fileName);
    if (!info.isFile() || !info.isReadable())
        throw EFOpenError(QStringLiteral("Datei \"%1\" kann nicht gelesen werden.").arg(fileName));
    m_fileName = fileName;
    m_asIcon = asIcon;
    m_icon->setPixmap(QFileIconProvider().icon(info).pixmap(asIcon ? 32 : 48));
    m_name->setText(info.fileName());
}

void TQorViewerFileLink::DestroyObject()
{
    // With the name empty a double click on the link does nothing.
    m_fileName.clear();
    m_icon->clear();
    m_name->clear();
}

void TQorViewerFileLink::mouseDoubleClickEvent(QMouseEvent* e)
{
    // Accepted, so the double click does not go on to the viewer around the link and fire its
    // OnDblClick as well.
    e->accept();
    EventBoundary::Run([this] {
        if (OnOpen && !m_fileName.isEmpty())
            OnOpen();
    });
}

// ------------------------------------------------------------------ construction

TQorDocumentViewer::TQorDocumentViewer(QWidget* parent)
    : QFrame(parent)
{
    logLine(QStringLiteral("#DVLoadLog>> TQorDocumentViewer.Create"));
    TClosingLine closing(QStringLiteral("<<DVLoadLog# TQorDocumentViewer.Create"));
    try {
        resize(185, 200);
        setFrameShape(QFrame::NoFrame);
        setFocusPolicy(Qt::NoFocus);
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);

        // The preview widgets are made without a parent; createFrame places them in the frame's
        // layout, which makes them its children. Each one is hidden explicitly, because
        // createFrame reads and keeps that flag.
        FLabel = new QLabel;
        FLabel->setObjectName(QStringLiteral("ViewerErrorText"));
        FLabel->setAlignment(Qt::AlignCenter);
        FLabel->setWordWrap(true);
        FLabel->setTextFormat(Qt::PlainText);
        FLabel->hide();

        FImage = new TQorViewerImage;
        FImage->setObjectName(QStringLiteral("ViewerImage"));
        FImage->hide();

        FLoadImage = new QLabel;
        FLoadImage->setObjectName(QStringLiteral("ViewerLoadImage"));
        FLoadImage->setAlignment(Qt::AlignCenter);
        FLoadImage->hide();
        FLoadMovie = new QMovie(kWaitPicture, QByteArray(), this);
        // Without a usable animation the label stays empty and loading works the same; the places
        // that start the movie test isValid too.
        if (FLoadMovie->isValid())
            FLoadImage->setMovie(FLoadMovie);

        FOleContainer = new TQorViewerFileLink;
        FOleContainer->setObjectName(QStringLiteral("ViewerOleContainer"));
        FOleContainer->hide();
        // Opening a link goes the same way as the open button, including the rights check for a
        // stored document.
        FOleContainer->OnOpen = [this] { DoOpen(); };

        // Must follow the creation of the four preview widgets, which it adds without testing for
        // null. The PDF view does not exist yet and is added by createPdfView on first use.
        createFrame(true);

        FOpenPopup = new TQorPopupMenu(nullptr);
        FOpenPopup->setParent(this);
        FOpenPopup->setObjectName(QStringLiteral("ViewerPopup"));
        auto* openItem = new TQorMenuItem(FOpenPopup);
        openItem->setObjectName(QStringLiteral("miViewerOpen"));
        openItem->SetTextNr(999);
        openItem->SetImageIndex(13);
        openItem->Default = true;
        openItem->OnClick = [this](QObject*) { DoOpen(); };
        FOpenPopup->Items()->Add(openItem);
        FExternButton = new TQorMenuItem(FOpenPopup);
        FExternButton->setObjectName(QStringLiteral("miViewerExtern"));
        FExternButton->SetTextNr(31074);
        FExternButton->SetImageIndex(150);
        FExternButton->OnClick = [this](QObject*) { DoOpenExtern(); };
        FOpenPopup->Items()->Add(FExternButton);

        FPrintPopup = new TQorPopupMenu(nullptr);
        FPrintPopup->setParent(this);
        FPrintPopup->setObjectName(QStringLiteral("btViewerPrintPopup"));
        // The entries are built when the menu opens, because they depend on the document then
        // shown and on the printers then installed.
        FPrintPopup->OnPopup = [this](QObject*) { buildPrintItems(); };

        // Icons rather than glyphs of a symbol font that Linux desktops do not have.
        auto makeButton = [this](const QString& name, const QIcon& icon, const QString& hint) {
            auto* b = new TQorButton2(this);
            b->setObjectName(name);
            b->resize(20, 20);
            // Disabled until loadFileSteps, or setRightsButtons for a stored document, enables
            // them.
            b->setEnabled(false);
            b->setFocusPolicy(Qt::NoFocus);
            b->setIcon(icon);
            b->setIconSize(QSize(14, 14));
            b->setToolTip(hint);
            return b;
        };
        FOpenButton = makeButton(QStringLiteral("btViewerOpen"), QIcon::fromTheme(QStringLiteral("document-open"), openIcon()),
                                 TavrinCommon::makeText(21233, QStringLiteral("Angezeigte Miniaturansicht öffnen\n(Rechtsklick = extern öffnen)")));
        FOpenButton->OnClick = [this](QObject*) { DoOpen(); };
        FOpenButton->setContextMenuPolicy(Qt::CustomContextMenu);
        // The click position is relative to the button, while the popup wants screen coordinates.
        ConnectGuarded(FOpenButton, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
            FOpenPopup->SetPopupComponent(FOpenButton);
            const QPoint global = FOpenButton->mapToGlobal(at);
            FOpenPopup->Popup(global.x(), global.y());
        });
        FPrintButton = makeButton(QStringLiteral("btViewerPrint"), QIcon::fromTheme(QStringLiteral("document-print"), printIcon()),
                                  QStringLiteral("Drucken"));
        FPrintButton->OnClick = [this](QObject*) { DoPrintPopup(); };
        FOpenInDMSButton = makeButton(QStringLiteral("btOpenInDMS"), QIcon(), QStringLiteral("Im DMS öffnen"));
        if (DMSys && DMSys->ImageListHot)
            FOpenInDMSButton->setIcon(DMSys->ImageListHot->Icon(54));
        FOpenInDMSButton->OnClick = [this](QObject*) { DoOpenInDMS(); };

        resetCaption();
        placeButtons();
    } catch (...) {
        TQorExceptionHelper::InsertStackInfo(stepName() + QStringLiteral(".Create"));
    }
}

TQorDocumentViewer::~TQorDocumentViewer()
{
    logLine(QStringLiteral("#DVLoadLog>> TQorDocumentViewer.Destroy"));
    TClosingLine closing(QStringLiteral("<<DVLoadLog# TQorDocumentViewer.Destroy"));
    // A running load of this viewer is stale from now on; its result is dropped.
    TBackgroundTasks::Stop(this);
    try {
        DisableDocument();
    } catch (const std::exception& e) {
        // No exception may leave a destructor: it is logged whoever the user is.
        TDM1::LogEvent(QStringLiteral("TQorDocumentViewer.Destroy: ") + QString::fromUtf8(e.what()), true);
    }
}

QString TQorDocumentViewer::stepName() const
{
    return QorControlsInternal::StepName(this, QStringLiteral("TQorDocumentViewer"));
}

void TQorDocumentViewer::createFrame(bool border)
{
    QWidget* frame;
    if (border) {
        auto* box = new TQorGroupBox(this);
        box->SetCaption(FCaption);
        if (FTextNr > 0)
            box->SetTextNr(FTextNr);
        frame = box;
    } else {
        auto* panel = new TQorStandardPanel(this);
        panel->SetShowCaption(false);
        frame = panel;
    }
    frame->setObjectName(QStringLiteral("ViewerBorder"));
    auto* grid = new QGridLayout(frame);
    // The group box draws its caption on the top edge: the preview starts below it.
    if (border)
        grid->setContentsMargins(4, frame->fontMetrics().height() + 2, 4, 4);
    else
        grid->setContentsMargins(0, 0, 0, 0);
    // Every preview control fills the frame; only one of them is shown at a time.
    for (QWidget* w : {static_cast<QWidget*>(FLabel), static_cast<QWidget*>(FImage), static_cast<QWidget*>(FLoadImage),
                       static_cast<QWidget*>(FOleContainer)}) {
        // Placing a widget in a layout can change its parent and with it its visibility. The flag
        // is read before and set again after, so a hidden preview does not come up and a shown one
        // stays.
        const bool hidden = w->isHidden();
        grid->addWidget(w, 0, 0);
        w->setHidden(hidden);
    }
    // Exists only after a PDF was first shown in the view.
    if (FPdfView) {
        const bool hidden = FPdfView->isHidden();
        grid->addWidget(FPdfView, 0, 0);
        FPdfView->setHidden(hidden);
    }
    static_cast<QVBoxLayout*>(layout())->addWidget(frame);
    FFrame = frame;
}

void TQorDocumentViewer::SetBorder(bool value)
{
    if (value == FBorder)
        return;
    QWidget* old = FFrame;
    const bool enabled = old->isEnabled();
    // The preview controls move over to the new frame before the old one goes.
    QList<QWidget*> moved{FLabel, FImage, FLoadImage, FOleContainer};
    if (FPdfView)
        moved << FPdfView;
    // Noted before the parent is taken away, because setParent hides a widget and the information
    // would be lost.
    QHash<QWidget*, bool> hidden;
    for (QWidget* w : moved) {
        hidden.insert(w, w->isHidden());
        // Without this the preview widgets would still be children of the old frame and be deleted
        // together with it.
        w->setParent(nullptr);
    }
    layout()->removeWidget(old);
    delete old;
    FBorder = value;
    FFrame = nullptr;
    for (QWidget* w : moved)
        w->setHidden(hidden.value(w));
    createFrame(value);
    for (QWidget* w : moved)
        w->setHidden(hidden.value(w));
    // A load in progress keeps the frame disabled; the new frame takes that state over until the
    // result arrives.
    FFrame->setEnabled(enabled);
    // A child created under a parent that is already visible stays hidden until it is shown
    // explicitly.
    FFrame->show();
    resetCaption();
    // The new frame lies above the older buttons in the stacking order; placing them again also
    // raises them.
    placeButtons();
}

QString TQorDocumentViewer::Caption() const
{
    // Without a border there is no caption to see, so the result is empty even if FCaption still
    // holds a text for the next group box.
    if (!FBorder)
        return {};
    auto* box = qobject_cast<TQorGroupBox*>(FFrame);
    return box ? box->Caption() : FCaption;
}

void TQorDocumentViewer::SetCaption(const QString& caption)
{
    // Ignored without a border: a text set then is not remembered for a later group box.
    if (!FBorder)
        return;
    FCaption = caption;
    if (auto* box = qobject_cast<TQorGroupBox*>(FFrame))
        box->SetCaption(caption);
}

void TQorDocumentViewer::SetTextNr(int value)
{
    // A negative number counts as 0. Unlike the caption, the number is kept without a border too,
    // and createFrame applies it to the next group box if it is above 0.
    FTextNr = std::max(0, value);
    if (auto* box = qobject_cast<TQorGroupBox*>(FFrame))
        box->SetTextNr(FTextNr);
}

void TQorDocumentViewer::resetCaption()
{
    // LoadDocument puts the path into the caption for administrators only, so only their caption
    // has to be set back.
    if (FBorder && CurrentRights().GetIsAdmin())
        SetCaption(TavrinCommon::makeText(3053, QStringLiteral("Dokument")));
}

void TQorDocumentViewer::placeButtons()
{
    // A resize can arrive while the constructor is still at work and the buttons do not exist.
    if (!FOpenButton)
        return;
    // The buttons are 20 pixels wide and lie on the frame rather than in its layout. At a width of
    // 185 they stand at 165, 145 and 125, and raise keeps the frame from covering them.
    const int right = width();
    FOpenButton->move(right - 20, 0);
    FPrintButton->move(right - 40, 0);
    FOpenInDMSButton->move(right - 60, 0);
    FOpenButton->raise();
    FPrintButton->raise();
    FOpenInDMSButton->raise();
}

void TQorDocumentViewer::resizeEvent(QResizeEvent* e)
{
    QFrame::resizeEvent(e);
    placeButtons();
}

void TQorDocumentViewer::mouseDoubleClickEvent(QMouseEvent* e)
{
    e->accept();
    EventBoundary::Run([this] {
        if (OnDblClick)
            OnDblClick(this);
    });
}

void TQorDocumentViewer::SetFocus()
{
    QorDBControls::GuardedSetFocus(this, QStringLiteral("TQorDocumentViewer"));
}

// ------------------------------------------------------------------ emptying and labels

void TQorDocumentViewer::hideContent()
{
    FImage->ClearPicture();
    FImage->hide();
    if (FLoadMovie)
        FLoadMovie->stop();
    FLoadImage->hide();
    // Document and view are created together, so one test covers both. Closing the document ends
    // its use of the file.
    if (FPdfView) {
        FPdfView->hide();
        FPdfDocument->close();
    }
    FOleContainer->DestroyObject();
    FOleContainer->hide();
}

void TQorDocumentViewer::DisableDocument()
{
    logLine(QStringLiteral("#DVLoadLog>> TQorDocumentViewer.DisableDocument %1").arg(FDocument));
    TClosingLine closing(QStringLiteral("<<DVLoadLog# TQorDocumentViewer.DisableDocument"));
    try {
        // Whatever a background load of this viewer still brings is stale now.
        TBackgroundTasks::Stop(this);
        // Nothing is shown and no error text stands, so there is nothing to clear. isHidden is
        // asked rather than isVisible, which would also be false while the viewer's window is not
        // on screen.
        if (FDocument.isEmpty() && FLabel->isHidden())
            return;
        resetCaption();
        FPrintButton->setEnabled(false);
        FExternButton->SetEnabled(false);
        FOpenButton->setEnabled(false);
        FOpenInDMSButton->setEnabled(false);
        FLabel->hide();
        FOleContainer->setToolTip(QString());
        hideContent();
        // A load that was just stopped had disabled the frame, and its stale result will not
        // enable it again.
        FFrame->setEnabled(true);
        // Both are cleared together, so the buttons cannot act on an id whose document is gone.
        // Callers that still need the path have to copy it before this call.
        FDocument.clear();
        FDocumentID = 0;
    } catch (...) {
        TQorExceptionHelper::InsertStackInfo(stepName() + QStringLiteral(".DisableDocument"));
    }
}

void TQorDocumentViewer::ShowError(const QString& errorMessage, bool noAccess)
{
    logLine(QStringLiteral("#DVLoadLog>> TQorDocumentViewer.ShowError(%1): %2").arg(boolText(noAccess), errorMessage));
    TClosingLine closing(QStringLiteral("<<DVLoadLog# TQorDocumentViewer.ShowError"));
    // Comes first because it hides the label and clears the document; the text set afterwards
    // stays. As the document is then empty, callers can tell that the load ended in an error.
    DisableDocument();
    FFrame->setEnabled(true);
    // The label shows a general text by number, one for a refused access and one for other errors;
    // the details go into the tool tip.
    FLabel->setText(TavrinCommon::makeText(noAccess ? 17968 : 17344, QStringLiteral("*")));
    FLabel->setToolTip(errorMessage);
    FLabel->show();
}

void TQorDocumentViewer::ShowInfo(const QString& hintMessage)
{
    logLine(QStringLiteral("#DVLoadLog>> TQorDocumentViewer.ShowInfo: %1").arg(hintMessage));
    TClosingLine closing(QStringLiteral("<<DVLoadLog# TQorDocumentViewer.ShowInfo"));
    DisableDocument();
    FFrame->setEnabled(true);
    FLabel->setText(TavrinCommon::makeText(17786, QStringLiteral("( Hinweis )")));
    FLabel->setToolTip(hintMessage);
    FLabel->show();
}

void TQorDocumentViewer::ShowErrorReplacement(const Exception& error, bool showAsIcon)
{
    logLine(QStringLiteral("#DVLoadLog>> TQorDocumentViewer.ShowErrorReplacement(%1): %2")
                .arg(boolText(showAsIcon), error.Message()));
    TClosingLine closing(QStringLiteral("<<DVLoadLog# TQorDocumentViewer.ShowErrorReplacement"));
    // A failure while clearing is swallowed so that the original error still reaches the user.
    try {
        hideContent();
    } catch (...) {
    }
    if (dynamic_cast<const ENotRegularFile*>(&error)) {
        // No link either: the message says what the path names instead of a file.
        logLine(QStringLiteral("TQorDocumentViewer: %1").arg(error.Message()));
        ShowError(error.Message(), false);
        return;
    }
    const QString ext = extensionOf(FDocument);
    // Neither PDF nor picture: the file may be fine and just have no preview, so a link takes its
    // place with the reason in the tool tip. FDocument stays set, and the buttons keep their
    // state.
    if (ext != QLatin1String("pdf") && !GraphicExtensions().contains(ext)) {
        FFrame->setEnabled(true);
        FOleContainer->setToolTip(error.ClassName() + QStringLiteral(": ") + error.Message());
        try {
            FOleContainer->CreateLinkToFile(FDocument, showAsIcon);
            FOleContainer->show();
        } catch (const Exception& linkError) {
            FOleContainer->setToolTip(QString());
            FOleContainer->hide();
            // Copied because ShowError empties FDocument, and the log line after it still needs
            // the path.
            const QString path = FDocument;
            ShowError(QStringLiteral("\"%1\" konnte nicht geladen werden.").arg(path), false);
            logLine(QStringLiteral("TQorDocumentViewer.OLE: \"%1\" konnte nicht geladen werden.\n%2: %3")
                        .arg(path, linkError.ClassName(), linkError.Message()));
        }
        return;
    }
    logLine(QStringLiteral("TQorDocumentViewer: \"%1\" konnte nicht geladen werden. (möglich=pdf %2)\n%3: %4")
                .arg(FDocument, GraphicExtensions().join(QLatin1Char(' ')), error.ClassName(), error.Message()));
    const auto* open = dynamic_cast<const EFOpenError*>(&error);
    // Set by openForReading when the system refused the access; other exception types count as a
    // general error.
    const bool noAccess = open && open->AccessDenied;
    QString message = error.Message();
    // Adds the path only if the message does not name it already, whatever the case of its
    // letters.
    if (!message.contains(FDocument, Qt::CaseInsensitive))
        message += QStringLiteral("\r\n\r\n") + FDocument;
    ShowError(message, noAccess);
}

// ------------------------------------------------------------------ loading

void TQorDocumentViewer::LoadDocument(const QString& path, int dokId)
{
    logLine(QStringLiteral("#DVLoadLog>> TQorDocumentViewer.LoadDocument(%1): %2").arg(dokId).arg(path));
    TClosingLine closing(QStringLiteral("<<DVLoadLog# TQorDocumentViewer.LoadDocument"));
    try {
        loadFile(path, dokId);
    } catch (...) {
        TQorExceptionHelper::InsertStackInfo(stepName() + QStringLiteral(".LoadDocument"));
    }
}

void TQorDocumentViewer::loadFile(const QString& path, int dokId)
{
    // Before the new values are stored, since it clears path and id. It also makes a load still
    // running for the previous document stale.
    DisableDocument();
    FDocument = path;
    FDocumentID = dokId;
    if (path.isEmpty())
        return;
    try {
        // Done on the calling thread before the buttons are enabled, so a pipe or device is
        // refused without starting a task.
        checkRegularTarget(path);
        loadFileSteps();
    } catch (...) {
        // Reaches errors of the direct steps, such as an unknown file type. Errors of the
        // background task arrive later through ShowLoadError and end in the same method.
        const auto error = currentError();
        ShowErrorReplacement(*error, extensionOf(FDocument) == QLatin1String("pdf"));
    }
}

void TQorDocumentViewer::loadFileSteps()
{
    // Set for a plain file, which has no stored rights. For a stored document the LoadDocument
    // variants call setRightsButtons after loadFile and replace these states.
    FPrintButton->setEnabled(true);
    FExternButton->SetEnabled(true);
    FOpenButton->setEnabled(true);
    FOpenInDMSButton->setEnabled(FOpenInDMSEnabled && parentImplementsStartDMS());
    const QString ext = extensionOf(FDocument);
    if (ext == QLatin1String("pdf"))
        loadPdf();
    else if (GraphicExtensions().contains(ext))
        startBackgroundLoad(TLoader::WIC);
    else
        loadSniffed();
}

void TQorDocumentViewer::loadPdf()
{
    // Empty or PDF-DEVEXPRESS uses the built-in view, PDF-DEVEXPRESS-AS-IMAGE shows the first page
    // as a picture. Any other value gets past the branches to the exception at the end, which
    // loadFile turns into an error text.
    const QString module = TavrinCommon::GetSetting(QStringLiteral("PreviewDocumentModules"));
    // The outside reader controls do not exist here: their creation is tried once and fails.
    if (module == QLatin1String("PDF-FOXIT-READER") && !FFoxitCreated) {
        logLine(QStringLiteral("#DVLoadLog>> TQorDocumentViewer.CreateFoxitReader"));
        // Makes the two log lines appear once per viewer. Later calls skip the branch and reach
        // the same exception.
        FFoxitCreated = true;
        logLine(QStringLiteral("<<DVLoadLog# TQorDocumentViewer.CreateFoxitReader: %1").arg(boolText(false)));
    } else if (module == QLatin1String("PDF-ACROBAT-READER") && !FAcrobatCreated) {
        logLine(QStringLiteral("#DVLoadLog>> TQorDocumentViewer.CreateAcrobatReader"));
        FAcrobatCreated = true;
        logLine(QStringLiteral("<<DVLoadLog# TQorDocumentViewer.CreateAcrobatReader: %1").arg(boolText(false)));
    } else if ((module.isEmpty() || module == QLatin1String("PDF-DEVEXPRESS")) && createPdfView()) {
        // Opened in the background; the view shows once the document arrives.
        pdfViewerLoadFile(FDocument);
        return;
    } else if (module == QLatin1String("PDF-DEVEXPRESS-AS-IMAGE")) {
        startBackgroundLoad(TLoader::PDF);
        return;
    }
    throw Exception(kPdfNotInstalled);
}

bool TQorDocumentViewer::createPdfView()
{
    if (FPdfView)
        return true;
    logLine(QStringLiteral("#DVLoadLog>> TQorDocumentViewer.CreateDxPDFViewer"));
    bool ok = false;
    // Holds ok by reference, so the closing line tells how the method ended, also when an
    // exception leaves it early.
    const auto closing = qScopeGuard([&ok] {
        logLine(QStringLiteral("<<DVLoadLog# TQorDocumentViewer.CreateDxPDFViewer: %1").arg(boolText(ok)));
    });
    FPdfDocument = new QPdfDocument(this);
    FPdfView = new QPdfView;
    FPdfView->setObjectName(QStringLiteral("ViewerPDFViewer"));
    FPdfView->setDocument(FPdfDocument);
    FPdfView->setFocusPolicy(Qt::NoFocus);
    FPdfView->setFrameShape(QFrame::NoFrame);
    FPdfView->setPageMode(QPdfView::PageMode::MultiPage);
    FPdfView->setZoomMode(QPdfView::ZoomMode::FitInView);
    // The zoom stays within 10 to 250 percent.
    connect(FPdfView, &QPdfView::zoomFactorChanged, this, [this](qreal factor) {
        // A factor of 3.0 is set back to 2.5. Setting it sends the signal again, this time with a
        // value inside the range, so the handler does not go round in circles.
        const qreal bounded = std::clamp<qreal>(factor, 0.1, 2.5);
        if (!qFuzzyCompare(bounded, factor))
            FPdfView->setZoomFactor(bounded);
    });
    FPdfView->hide();
    // Shares the single cell with the other previews. FFrame may be either kind of frame;
    // createFrame gives both a grid layout.
    static_cast<QGridLayout*>(FFrame->layout())->addWidget(FPdfView, 0, 0);
    FPdfView->hide();
    ok = true;
    return true;
}

void TQorDocumentViewer::pdfViewerLoadFile(const QString& fileName)
{
    logLine(QStringLiteral("#DVLoadLog>> TQorDocumentViewer.dxPDFViewer_LoadFile %1").arg(fileName));
    TClosingLine closing(QStringLiteral("<<DVLoadLog# TQorDocumentViewer.dxPDFViewer_LoadFile"));
    try {
        if (fileName.isEmpty()) {
            FPdfDocument->close();
            return;
        }
        startPdfViewLoad();
    } catch (...) {
        TQorExceptionHelper::InsertStackInfo(stepName() + QStringLiteral(".dxPDFViewer_LoadFile"));
    }
}

namespace {

// A document opened on a worker and handed to the main thread; one that is never taken
// (the load went stale) is freed on the thread it was moved to.
struct TPdfHandOver
{
    QPdfDocument* Document = nullptr;
    ~TPdfHandOver()
    {
        // The last holder may be the worker, while the document already belongs to the main
        // thread. deleteLater may be called from any thread and deletes in the object's own.
        if (Document)
            Document->deleteLater();
    }
};

} // namespace

void TQorDocumentViewer::startPdfViewLoad()
{
    FLoadImage->show();
    if (FLoadMovie && FLoadMovie->isValid())
        FLoadMovie->start();
    // Stays disabled until the result or an error is shown, or until DisableDocument gives the
    // load up.
    FFrame->setEnabled(false);
    TBackgroundTasks::Stop(this);
    // The worker just passes this pointer along; it is tested and used on the main thread, and is
    // null there if the viewer was destroyed meanwhile.
    const QPointer<TQorDocumentViewer> self(this);
    const QString path = FDocument;
    ++g_runningLoads;
    TBackgroundTasks::Start(this, path, FPdfView, [self, path](int taskId, QObject*, const QString&, QObject*) {
        // Lowers the count on every way out of the task, also for a stale or failed load.
        const auto done = qScopeGuard([] { --g_runningLoads; });
        QThread::currentThread()->setObjectName(QStringLiteral("TQorDocumentViewer.ThreadedLoadPDFDocument TaskID=%1 %2").arg(taskId).arg(path));
        logLine(QStringLiteral("#DVLoadLog>> TQorDocumentViewer.ThreadedLoadPDFDocument(%1): %2").arg(taskId).arg(path));
        try {
            std::unique_ptr<QPdfDocument> document = ThreadedLoadPDFDocument(taskId, path);
            // Null means that the task went stale while the file was being opened; then there is
            // nothing to show.
            if (document) {
                QCoreApplication* app = QCoreApplication::instance();
                if (app) {
                    auto handOver = std::make_shared<TPdfHandOver>();
                    // An object can be moved away only from the thread it lives in, so this
                    // happens on the worker. The QFile is a child of the document and moves with
                    // it.
                    document->moveToThread(app->thread());
                    handOver->Document = document.release();
                    onMainThreadWaiting(taskId, [self, taskId, handOver] {
                        // The exchange empties the hand-over, so ownership goes to ShowLoadedPdf
                        // and the hand-over's destructor does not free the document too.
                        ShowLoadedPdf(self, taskId, std::exchange(handOver->Document, nullptr));
                    });
                }
            }
        } catch (...) {
            // Kept in a shared pointer because the step may run after this catch block has ended,
            // and because a std::function needs something it can copy.
            std::shared_ptr<const Exception> error = currentError();
            onMainThreadWaiting(taskId, [self, taskId, error] { ShowLoadError(self, TLoader::PDF, taskId, *error); });
        }
        logLine(QStringLiteral("<<DVLoadLog# TQorDocumentViewer.ThreadedLoadPDFDocument(%1)").arg(taskId));
    });
}

std::unique_ptr<QPdfDocument> TQorDocumentViewer::ThreadedLoadPDFDocument(int taskId, const QString& path)
{
    auto document = std::make_unique<QPdfDocument>();
    // The document reads its pages from the file while it lives: the file goes with it.
    auto* file = new QFile(path, document.get());
    openForReading(*file);
    document->load(file);
    // A document that is not ready but reports no error gets the unknown-error text rather than
    // one for None.
    if (document->status() != QPdfDocument::Status::Ready)
        throw Exception(pdfErrorText(document->error() == QPdfDocument::Error::None ? QPdfDocument::Error::Unknown
                                                                                      : document->error()));
    // Both users show the first page, so a document without pages counts as invalid.
    if (document->pageCount() < 1)
        throw Exception(pdfErrorText(QPdfDocument::Error::InvalidFileFormat));
    if (!TBackgroundTasks::Check(taskId))
        return nullptr;
    return document;
}

void TQorDocumentViewer::ShowLoadedPdf(QPointer<TQorDocumentViewer> viewer, int taskId, QPdfDocument* document)
{
    // Takes ownership before any test, so a document that comes too late is freed on the early
    // return.
    std::unique_ptr<QPdfDocument> owned(document);
    // Checked again here: the viewer may have started another load between the queuing and the
    // running of this step.
    const bool current = viewer && TBackgroundTasks::Check(taskId) && owned;
    logLine(QStringLiteral("#DVLoadLog# TQorDocumentViewer.ThreadedLoadPDFDocument(%1) Show=%2").arg(taskId).arg(boolText(current)));
    if (!current)
        return;
    try {
        viewer->FLoadImage->hide();
        if (viewer->FLoadMovie)
            viewer->FLoadMovie->stop();
        // The order matters: the new document gets its parent, the view switches over to it, and
        // then the old one is deleted, so the view is not left pointing at a deleted document.
        QPdfDocument* old = viewer->FPdfDocument;
        owned->setParent(viewer);
        viewer->FPdfDocument = owned.release();
        viewer->FPdfView->setDocument(viewer->FPdfDocument);
        delete old;
        viewer->FPdfView->setZoomMode(QPdfView::ZoomMode::FitInView);
        viewer->FPdfView->show();
        viewer->FFrame->setEnabled(true);
        QPointer<QPdfView> view(viewer->FPdfView);
        // Jumps to the first page once control is back in the event loop, not while the view is
        // just being shown. The view can be gone or hold another document by then, hence the
        // tests.
        QTimer::singleShot(0, viewer, [view] {
            if (view && view->document() && view->document()->pageCount() > 0)
                view->pageNavigator()->jump(0, QPointF(), view->pageNavigator()->currentZoom());
        });
    } catch (...) {
        const auto error = currentError();
        viewer->ShowErrorReplacement(*error, true);
    }
}

void TQorDocumentViewer::loadSniffed()
{
    // Reached for an extension that is neither PDF nor in the picture list. Content that is not
    // recognised raises an exception here, and ShowErrorReplacement turns that into a link to the
    // file.
    QFile file(FDocument);
    openForReading(file);
    // Only the first bytes decide; the whole file is read only for a picture.
    if (TavrinUtils::PhysicalGetFileType(&file) == ffNone)
        throw Exception(QStringLiteral("\"%1\" is not supported image format.").arg(FDocument));
    file.close();
    // A picture whatever its name: decoded in the background like any other.
    startBackgroundLoad(TLoader::WIC);
}

void TQorDocumentViewer::startBackgroundLoad(TLoader loader)
{
    FLoadImage->show();
    if (FLoadMovie && FLoadMovie->isValid())
        FLoadMovie->start();
    FFrame->setEnabled(false);
    TBackgroundTasks::Stop(this);
    // The worker touches no widget: the widths are read here.
    TLoadRequest request;
    // Copied by value into the task, so a later change of FDocument or of the size does not affect
    // a running load.
    request.Path = FDocument;
    request.ControlWidth = width();
    // Without a screen the field keeps its default; ThreadedLoadPDF uses it as a bound only if it
    // is above 0.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        request.ScreenWidth = screen->geometry().width();
    const QPointer<TQorDocumentViewer> self(this);
    ++g_runningLoads;
    TBackgroundTasks::Start(this, FDocument, FImage, [self, loader, request](int taskId, QObject*, const QString&, QObject*) {
        const auto done = qScopeGuard([] { --g_runningLoads; });
        RunLoader(self, loader, taskId, request);
    });
}

// ------------------------------------------------------------------ object variants

void TQorDocumentViewer::LoadDocument(TQorClass* getStandardDocumentFrom)
{
    // A null pointer fails the cast and goes on below, where it empties the viewer.
    if (auto* dokument = qobject_cast<TDokument*>(getStandardDocumentFrom)) {
        LoadDocument(dokument);
        return;
    }
    TQorClass* source = getStandardDocumentFrom;
    logLine(QStringLiteral("#DVLoadLog>> TQorDocumentViewer.LoadDocument %1=%2")
                .arg(source ? QLatin1String(source->metaObject()->className()) : QLatin1String("nil"),
                     boolText(source && !source->IsEmpty())));
    TClosingLine closing(QStringLiteral("<<DVLoadLog# TQorDocumentViewer.LoadDocument"));
    // Declared outside the try block because the catch block reads the file name and id from it.
    TDokument dokument;
    try {
        if (!source || source->IsEmpty()) {
            DisableDocument();
            return;
        }
        const QString path = source->GetStandardDokument(true);
        // An object without a standard document is no error here: the viewer is simply left empty.
        if (path.isEmpty()) {
            DisableDocument();
            return;
        }
        dokument.AssignToRecNo(GetSqlTableName(source->DataSetOf()), source->AsString(QStringLiteral("dbrid")), source, {},
                               false, true);
        const int pdId = dokument.AsInteger(QStringLiteral("pd_id"));
        const QString dokType = dokument.AsString(QStringLiteral("pd_doktype"));
        if (FBorder && CurrentRights().GetIsAdmin())
            SetCaption(path);
        loadFile(path, pdId);
        // FDocument is empty when loadFile ended in an error text. The buttons then have to stay
        // disabled, as ShowError left them.
        if (!FDocument.isEmpty())
            setRightsButtons(dokType, pdId);
    } catch (...) {
        const auto error = currentError();
        try {
            DisableDocument();
        } catch (...) {
        }
        // Collected for the message as far as possible. Each group has its own try block, so a
        // second failure leaves some parts empty but does not hide the first error.
        QString file, id, table, dbrid;
        try {
            table = GetSqlTableName(source->DataSetOf());
            dbrid = source->AsString(QStringLiteral("dbrid"));
        } catch (...) {
        }
        try {
            // Empty if the error came before the record was assigned; the assignment is then tried
            // again to get the file name and id.
            if (dokument.IsEmpty())
                dokument.AssignToRecNo(table, dbrid, source, {}, true, true);
            file = dokument.AsString(QStringLiteral("pd_dokumentfile"));
            id = dokument.AsString(QStringLiteral("pd_id"));
        } catch (...) {
        }
        const QString text = QStringLiteral("\"%1\" (pd_id=%2 %3.dbrid=%4) konnte nicht geladen werden.")
                                 .arg(file, id, table.isEmpty() ? QStringLiteral("source") : table, dbrid);
        TDM1::LogEvent(QStringLiteral("TQorDocumentViewer: ") + text, *error);
        // An exception of the kind EUserRights selects the text for a refused access.
        ShowError(text + QStringLiteral("\r\n\r\n") + error->Message(), error->InheritsFrom(QStringLiteral("EUserRights")));
    }
}

void TQorDocumentViewer::LoadDocument(TDokument* dmsGetFileFrom)
{
    TDokument* dokument = dmsGetFileFrom;
    logLine(QStringLiteral("#DVLoadLog>> TQorDocumentViewer.LoadDocument TDocument=%1")
                .arg(boolText(dokument && !dokument->IsEmpty())));
    TClosingLine closing(QStringLiteral("<<DVLoadLog# TQorDocumentViewer.LoadDocument"));
    try {
        // A folder has no file of its own to preview, so it empties the viewer just like a missing
        // or empty document.
        if (!dokument || dokument->IsEmpty() || dokument->isCustomFolder()) {
            DisableDocument();
            return;
        }
        // Unlike in the variant above, an empty path is an error here: the exception ends in the
        // catch block below and shows the error text.
        const QString path = dokument->DMSGetFile(QString(), true, false);
        if (path.isEmpty())
            throw Exception(TavrinCommon::makeText(17432, QStringLiteral("Dokument nicht gefunden.")));
        const int pdId = dokument->AsInteger(QStringLiteral("pd_id"));
        const QString dokType = dokument->AsString(QStringLiteral("pd_doktype"));
        if (FBorder && CurrentRights().GetIsAdmin())
            SetCaption(path);
        loadFile(path, pdId);
        if (!FDocument.isEmpty())
            setRightsButtons(dokType, pdId);
    } catch (...) {
        const auto error = currentError();
        try {
            DisableDocument();
        } catch (...) {
        }
        QString file, id;
        try {
            id = dokument->AsString(QStringLiteral("pd_id"));
            file = dokument->AsString(QStringLiteral("pd_dokumentfile"));
        } catch (...) {
        }
        const QString text = QStringLiteral("\"%1\" (pd_id=%2) konnte nicht geladen werden.").arg(file, id);
        TDM1::LogEvent(QStringLiteral("TQorDocumentViewer: ") + text, *error);
        ShowError(text + QStringLiteral("\r\n\r\n") + error->Message(), error->InheritsFrom(QStringLiteral("EUserRights")));
    }
}

void TQorDocumentViewer::LoadDocument(int pdid)
{
    logLine(QStringLiteral("#DVLoadLog# TQorDocumentViewer.LoadDocument pdid=%1").arg(pdid));
    // Ids start above 0; anything else means no document and empties the viewer.
    if (pdid <= 0) {
        DisableDocument();
        return;
    }
    bool found = false;
    // An exception during the search is treated like an id that does not exist. On success the
    // shared document object stays positioned on this id.
    try {
        found = TDokument::Instance().AssignToDokId(pdid);
    } catch (...) {
        found = false;
    }
    if (found)
        LoadDocument(&TDokument::Instance());
    else
        ShowError(QStringLiteral("pd_id %1 nicht gefunden").arg(pdid), false);
}

void TQorDocumentViewer::setRightsButtons(const QString& dokType, int pdId)
{
    TUserRights& rights = CurrentRights();
    // Asked with false as last argument, and the answer just sets the buttons. documentWithRight
    // asks again with true when the user really opens or prints.
    const bool print = rights.CanDoDMSFileAction(dokType, pdId, atPrint, false);
    const bool exportRight = rights.CanDoDMSFileAction(dokType, pdId, atExport, false);
    FPrintButton->setEnabled(print);
    FExternButton->SetEnabled(exportRight);
    // Opening is allowed with the export right, or without it when the document counts as a view
    // document.
    FOpenButton->setEnabled(exportRight || TDokument::Instance().isDMSViewDokument());
    FOpenInDMSButton->setEnabled(FOpenInDMSEnabled && parentImplementsStartDMS());
}

bool TQorDocumentViewer::parentImplementsStartDMS() const
{
    // Looked up on each call instead of being stored, because the viewer can be moved to another
    // form.
    QWidget* form = TavrinUtils::TavrinGetForm(this, true, false);
    return form && qobject_cast<IStartDMS*>(form);
}

void TQorDocumentViewer::SetOpenInDMSEnabled(bool value)
{
    FOpenInDMSEnabled = value;
    // Takes effect at once only for a stored document already loaded; otherwise the flag waits for
    // the next load.
    FOpenInDMSButton->setEnabled(value && FDocumentID != 0 && parentImplementsStartDMS());
}

// ------------------------------------------------------------------ buttons and menus

namespace {

// Positions the shared document object on the id and checks the right again.
TDokument& documentWithRight(int pdId, TIntActionType action)
{
    // This is the one instance shared by the application, so the call moves it to this id for its
    // other users too. The right is checked at the click because the button states date from the
    // time of loading.
    TDokument& dokument = TDokument::Instance();
    if (!dokument.AssignToDokId(pdId))
        throw Exception(QStringLiteral("pd_id %1 nicht gefunden").arg(pdId));
    CurrentRights().CanDoDMSFileAction(dokument.AsString(QStringLiteral("pd_doktype")), pdId, action, true);
    return dokument;
}

} // namespace

void TQorDocumentViewer::openPlainFile(const QString& fileName)
{
    // Programs, scripts and desktop entries run only when the user says so; unattended: never.
    if (isRunnable(fileName)
        && !TavrinUtils::RaiseQuestionYes(
            QStringLiteral("\"%1\" ist ein ausführbares Programm oder Skript.\nTrotzdem öffnen?").arg(fileName), true))
        return;
    if (OpenWithDesktop)
        OpenWithDesktop(fileName);
}

void TQorDocumentViewer::DoOpen()
{
    openDocument(false);
}

void TQorDocumentViewer::DoOpenExtern()
{
    openDocument(true);
}

void TQorDocumentViewer::openDocument(bool external)
{
    // A file loaded by its path alone has no id and no stored rights, so it is opened as it lies
    // on the disk. Without any document nothing happens.
    if (FDocumentID <= 0) {
        if (!FDocument.isEmpty())
            openPlainFile(FDocument);
        return;
    }
    // Fetched and opened here rather than run by the document object, so a stored program
    // or script gets the same question as a plain file.
    TDokument& dokument = documentWithRight(FDocumentID, atExport);
    const QString file = dokument.DMSGetFile(QString(), true, external);
    // No file is an error for the normal open, while the external open ends quietly.
    if (!file.isEmpty())
        openPlainFile(file);
    else if (!external)
        throw Exception(TavrinCommon::makeText(17432, QStringLiteral("Dokument nicht gefunden.")));
}

void TQorDocumentViewer::DoOpenInDMS()
{
    // Moves the shared document to the shown one before the form is told to start.
    if (FDocumentID > 0)
        TDokument::Instance().AssignToDokId(FDocumentID);
    if (auto* start = qobject_cast<IStartDMS*>(TavrinUtils::TavrinGetForm(this, true, false)))
        start->StartDMSFromPreview(this);
}

void TQorDocumentViewer::DoPrintPopup()
{
    FPrintPopup->SetPopupComponent(FPrintButton);
    // The lower left corner of the button, so that the menu drops down below it.
    const QPoint at = FPrintButton->mapToGlobal(QPoint(0, FPrintButton->height()));
    FPrintPopup->Popup(at.x(), at.y());
}

void TQorDocumentViewer::buildPrintItems()
{
    try {
        auto add = [this](TQorMenuItem* item) {
            item->SetIsAutoLink();
            item->OnClick = [this](QObject* sender) { DoPrintItemClick(qobject_cast<TQorMenuItem*>(sender)); };
            FPrintPopup->Items()->Add(item);
        };
        // Here the result merely decides whether the list of printers is offered; otherwise the
        // single entry for the default printer is added.
        if (TavrinUtils::PrintDocument(FDocument, QStringLiteral("*"), nullptr, true)) {
            // Printer names separated by *, stored for this document's record. It stays empty for
            // a plain file, so no printer is marked.
            QString list;
            if (FDocumentID > 0 && DM1)
                list = DM1->GetQorDatabase().LoadStr(
                    QStringLiteral("SELECT r_value FROM picndoku JOIN recnokeyword ON r_dbrid = picndoku.dbrid WHERE pd_id "
                                   "= :pdid AND r_kategorie = 'internal system usage' AND r_descr = 'PrinterForReporting' "),
                    {FDocumentID});
            QStringList marked;
            // "A*B*" splits into A, B and an empty rest, which is dropped.
            for (const QString& entry : list.split(QLatin1Char('*')))
                if (!entry.trimmed().isEmpty())
                    marked << entry.trimmed();
            const QStringList printers = TavrinUtils::TPrintBackend::Current().InstalledPrinters
                ? TavrinUtils::TPrintBackend::Current().InstalledPrinters()
                : QStringList();
            for (int i = 0; i < printers.size(); ++i) {
                const QString& name = printers[i];
                auto* item = new TQorMenuItem(FPrintPopup);
                item->setObjectName(QStringLiteral("Printer%1").arg(i));
                item->SetCaption(name);
                item->DataString = name;
                const bool checked = marked.contains(name, Qt::CaseInsensitive);
                item->SetChecked(checked);
                // At most the first marked printer becomes the default: with "A*B*" both are
                // checked, but the list starts with "A*", so only A is the default. A list without
                // * holds a single name, which is then the default.
                item->Default = checked
                    && (!list.contains(QLatin1Char('*')) || list.startsWith(name + QLatin1Char('*'), Qt::CaseInsensitive));
                add(item);
            }
            // Without installed printers the method goes on to the entry for the default printer,
            // so the menu is not left empty.
            if (!printers.isEmpty())
                return;
        }
        auto* item = new TQorMenuItem(FPrintPopup);
        item->setObjectName(QStringLiteral("DefaultPrinter"));
        item->SetTextNr(31138);
        item->SetCaption(TavrinCommon::makeText(31138, QStringLiteral("Dokument drucken (Standarddrucker)")));
        item->TxtLoaded = true;
        // The empty name is what DoPrintItemClick passes to PrintDocument for this entry.
        item->DataString.clear();
        add(item);
    } catch (...) {
        TQorExceptionHelper::InsertStackInfo(stepName() + QStringLiteral(".DoPrintPopup"));
    }
}

void TQorDocumentViewer::DoPrintItemClick(TQorMenuItem* item)
{
    if (FDocument.isEmpty())
        return;
    // Called for its checks; the document it returns is not needed, as the file already shown is
    // printed.
    if (FDocumentID > 0)
        documentWithRight(FDocumentID, atPrint);
    QWidget* ownerForm = TavrinUtils::TavrinGetForm(Components::Owner(this) ? Components::Owner(this) : this, true, false);
    // Without an item the printer name is empty, the same as for the default printer entry.
    TavrinUtils::PrintDocument(FDocument, item ? item->DataString : QString(), ownerForm, false);
}

// ------------------------------------------------------------------ background loaders

std::optional<QImage> TQorDocumentViewer::ThreadedLoadWIC(int taskId, const TLoadRequest& request)
{
    for (int attempt = 1;; ++attempt) {
        // Reads the file anew on each attempt, since its content may have changed during the
        // pause.
        QImage picture = decodeScaled(request.Path, request.ControlWidth, [taskId] { return TBackgroundTasks::Check(taskId); });
        // Before the test for white: a decoding that was given up returns a null picture, which
        // would otherwise be handed on as a result.
        if (!TBackgroundTasks::Check(taskId))
            return std::nullopt;
        // A white picture gets one more attempt after the pause; if it is white again, the
        // exception below reports it.
        if (!isCompletelyWhite(picture))
            return picture;
        if (attempt >= 2)
            throw Exception(QStringLiteral("Bild konnte nicht gelesen werden oder ist komplett weiß."));
        // Scanners sometimes hand over a file before its pixels are written.
        QThread::msleep(ulong(std::max(0, WhiteRetryPauseMs.load())));
    }
}

std::optional<QImage> TQorDocumentViewer::ThreadedLoadPDF(int taskId, const TLoadRequest& request)
{
    const std::unique_ptr<QPdfDocument> opened = ThreadedLoadPDFDocument(taskId, request.Path);
    if (!opened)
        return std::nullopt;
    QPdfDocument& document = *opened;
    // In points. Page 0 exists, because ThreadedLoadPDFDocument refuses a document without pages.
    const QSizeF page = document.pagePointSize(0);
    if (page.width() <= 0 || page.height() <= 0)
        throw Exception(pdfErrorText(QPdfDocument::Error::InvalidFileFormat));
    double zoom = 1.0;
    if (request.ControlWidth > 0) {
        // The page is drawn at 8 times the control's width but no wider than the screen. For a
        // control 185 wide on a 1920 screen the bound is 1480; a page of 595 x 842 points gets
        // zoom 2.487 and becomes 1480 x 2094. Unlike a picture, a page may be enlarged.
        int bound = request.ControlWidth * 8;
        if (request.ScreenWidth > 0)
            bound = std::min(bound, request.ScreenWidth);
        zoom = bound / page.width();
    }
    const QSize size(std::max(1, qRound(page.width() * zoom)), std::max(1, qRound(page.height() * zoom)));
    const QImage rendered = document.render(0, size);
    if (rendered.isNull())
        throw Exception(QStringLiteral("dxPDFDocumentExportToPNG can't draw"));
    // A page without a painted background is transparent: it is shown on white paper.
    QImage picture(size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::white);
    {
        // The block ends the painter before the picture is returned.
        QPainter p(&picture);
        p.drawImage(0, 0, rendered);
    }
    if (!TBackgroundTasks::Check(taskId))
        return std::nullopt;
    document.close();
    return picture;
}

void TQorDocumentViewer::RunLoader(QPointer<TQorDocumentViewer> viewer, TLoader loader, int taskId,
                                   const TLoadRequest& request)
{
    // Used for the thread name and the log lines, so that the lines of one load can be matched by
    // name and task id.
    const QString name = loader == TLoader::WIC ? QStringLiteral("ThreadedLoadWIC") : QStringLiteral("ThreadedLoadPDF");
    QThread::currentThread()->setObjectName(
        QStringLiteral("TQorDocumentViewer.%1 TaskID=%2 %3").arg(name).arg(taskId).arg(request.Path));
    logLine(QStringLiteral("#DVLoadLog>> TQorDocumentViewer.%1(%2): %3").arg(name).arg(taskId).arg(request.Path));
    try {
        const std::optional<QImage> picture
            = loader == TLoader::WIC ? ThreadedLoadWIC(taskId, request) : ThreadedLoadPDF(taskId, request);
        if (!picture)
            return; // stale: no closing line, the viewer is not touched
        // Returns when the picture has been shown or the wait was given up. The copy of the QImage
        // shares its pixels, so it costs little.
        onMainThreadWaiting(taskId, [viewer, loader, taskId, shown = *picture] { ShowLoaded(viewer, loader, taskId, shown); });
    } catch (...) {
        std::shared_ptr<const Exception> error = currentError();
        onMainThreadWaiting(taskId, [viewer, loader, taskId, error] { ShowLoadError(viewer, loader, taskId, *error); });
    }
    logLine(QStringLiteral("<<DVLoadLog# TQorDocumentViewer.%1(%2)").arg(name).arg(taskId));
}

void TQorDocumentViewer::ShowLoaded(QPointer<TQorDocumentViewer> viewer, TLoader loader, int taskId, const QImage& picture)
{
    const QString name = loader == TLoader::WIC ? QStringLiteral("ThreadedLoadWIC") : QStringLiteral("ThreadedLoadPDF");
    // Asked again on the main thread, since the document can change while this step waits in the
    // queue. A stale picture is logged with Show=False and dropped.
    const bool current = viewer && TBackgroundTasks::Check(taskId);
    logLine(QStringLiteral("#DVLoadLog# TQorDocumentViewer.%1(%2) Show=%3").arg(name).arg(taskId).arg(boolText(current)));
    if (!current)
        return;
    try {
        if (auto* wait = viewer->findChild<QLabel*>(QStringLiteral("ViewerLoadImage")))
            wait->hide();
        if (viewer->FLoadMovie)
            viewer->FLoadMovie->stop();
        viewer->FImage->SetPicture(picture);
        viewer->FImage->show();
        // Asks for the present parent, because SetBorder may have put the picture into another
        // frame since the load began.
        if (QWidget* frame = viewer->FImage->parentWidget())
            frame->setEnabled(true);
    } catch (...) {
        const auto error = currentError();
        viewer->ShowErrorReplacement(*error, true);
    }
}

void TQorDocumentViewer::ShowLoadError(QPointer<TQorDocumentViewer> viewer, TLoader loader, int taskId,
                                       const Exception& error)
{
    const QString name = loader == TLoader::WIC ? QStringLiteral("ThreadedLoadWIC") : QStringLiteral("ThreadedLoadPDF");
    // The error of a stale load is logged but not shown, as it would otherwise replace the preview
    // of a newer document.
    const bool current = viewer && TBackgroundTasks::Check(taskId);
    logLine(QStringLiteral("#DVLoadLog# TQorDocumentViewer.%1(%2) ShowError=%3").arg(name).arg(taskId).arg(boolText(current)));
    if (current)
        viewer->ShowErrorReplacement(error, true);
}
