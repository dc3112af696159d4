/*
 * Prints a document by its file suffix, or opens it in the desktop's default program when printing
 * is not possible. PrintDocument logs the request, checks a named printer, then picks the image
 * path, the PDF path or the opening of the file. It reaches printers and programs solely through
 * the shared TPrintBackend, whose function members can be replaced and are put back by Reset. The
 * built-in functions report failure by throwing; PrintDocument logs image and PDF failures and
 * goes on to the opening step, whose exception does reach the caller.
 */
#include "Komponenten/TavrinUtils.Print.h"

#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/TavrinCommon.Text.h"
#include "outside/Gorvath280/UZ48Message.h"
#include "platform/core/Exception.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPdfDocument>
#include <QPrinter>
#include <QPrinterInfo>
#include <QUrl>

namespace TavrinUtils {

namespace {

// Notices for the user that the host shows (kind 4), not the wait form's progress texts.
constexpr int kLocalNoticeCode = 0;
constexpr int kUserNoticeKind = 4;

// An empty name selects the system default printer. With no default set, the exception text shows
// an empty name.
QPrinterInfo printerFor(const QString& printerName)
{
    const QPrinterInfo info = printerName.isEmpty() ? QPrinterInfo::defaultPrinter()
                                                    : QPrinterInfo::printerInfo(printerName);
    if (info.isNull())
        throw Exception(QStringLiteral("Drucker \"%1\" nicht verfügbar").arg(printerName));
    return info;
}

void printImage(const QString& fileName, const QString& printerName)
{
    QImageReader reader(fileName);
    reader.setAutoTransform(true);
    QPrinter printer(printerFor(printerName), QPrinter::HighResolution);
    printer.setDocName(QFileInfo(fileName).fileName());
    QPainter painter;
    bool first = true;
    // A multi-page TIFF prints one page per image.
    do {
        const QImage image = reader.read();
        // A failure on the first image is an error; on a later one it just ends the document with
        // the pages drawn so far.
        if (image.isNull()) {
            if (first)
                throw Exception(QStringLiteral("Bild nicht lesbar: ") + reader.errorString());
            break;
        }
        // Painting starts only once an image has been decoded, so an unreadable file begins no
        // print job.
        if (first) {
            if (!painter.begin(&printer))
                throw Exception(QStringLiteral("Druck konnte nicht gestartet werden"));
        } else {
            printer.newPage();
        }
        first = false;
        const QRect page = painter.viewport();
        // Fits the image to the page without distortion, enlarging small ones: 2000x1000 on a
        // 4000x6000 viewport becomes 4000x2000, placed at the top left.
        const QSize size = image.size().scaled(page.size(), Qt::KeepAspectRatio);
        painter.drawImage(QRect(page.topLeft(), size), image);
    } while (reader.jumpToNextImage());
    painter.end();
}

void printPdf(const QString& fileName, const QString& printerName)
{
    QPdfDocument document;
    if (document.load(fileName) != QPdfDocument::Error::None)
        throw Exception(QStringLiteral("PDF nicht lesbar: ") + fileName);
    QPrinter printer(printerFor(printerName), QPrinter::HighResolution);
    printer.setDocName(QFileInfo(fileName).fileName());
    QPainter painter;
    if (!painter.begin(&printer))
        throw Exception(QStringLiteral("Druck konnte nicht gestartet werden"));
    // Caps the bitmap size: a 1200 dpi printer would otherwise need sixteen times the pixels of
    // 300 dpi for each page.
    const int dpi = qMin(printer.resolution(), 300);
    for (int i = 0; i < document.pageCount(); ++i) {
        if (i > 0)
            printer.newPage();
        const QSizeF points = document.pagePointSize(i);
        // PDF sizes are in points, 72 to the inch: 595x842 at 300 dpi gives 2479x3508 pixels.
        const QSize pixels(qRound(points.width() * dpi / 72.0), qRound(points.height() * dpi / 72.0));
        const QImage image = document.render(i, pixels);
        const QRect page = painter.viewport();
        painter.drawImage(QRect(page.topLeft(), image.size().scaled(page.size(), Qt::KeepAspectRatio)), image);
    }
    painter.end();
}

void openWithDefault(const QString& fileName)
{
    if (!QFileInfo::exists(fileName))
        throw Exception(QStringLiteral("Datei nicht gefunden: ") + fileName);
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(fileName)))
        throw Exception(QStringLiteral("Kein Programm zum Öffnen von ") + fileName);
}

TPrintBackend defaultBackend()
{
    TPrintBackend b;
    b.InstalledPrinters = [] { return QPrinterInfo::availablePrinterNames(); };
    b.PrintImage = printImage;
    b.PrintPdf = printPdf;
    b.OpenWithDefault = openWithDefault;
    return b;
}

// Reads the exception being handled, so call it inside a catch block.
QString errorText()
{
    std::unique_ptr<Exception> e = Exception::FromCurrent();
    return e ? e->Message() : QStringLiteral("unknown error");
}

void log(const QString& text, bool always = false)
{
    TDM1::LogEvent(text, always);
}

} // namespace

// The backend is built on the first call and shared from then on.
TPrintBackend& TPrintBackend::Current()
{
    static TPrintBackend backend = defaultBackend();
    return backend;
}

// Assigns into the same object, so references obtained from Current stay valid and see the
// restored functions.
void TPrintBackend::Reset()
{
    Current() = defaultBackend();
}

bool PrintDocument(const QString& fileName, const QString& printerName, QObject*, bool checkOnly)
{
    TPrintBackend& backend = TPrintBackend::Current();
    QString line = QStringLiteral("TavrinUtils.PrintDocument");
    if (checkOnly)
        line += QStringLiteral("(CheckOnly)");
    line += QStringLiteral(": ") + fileName;
    if (!printerName.isEmpty())
        line += QStringLiteral(" @ ") + printerName;
    log(line);

    // Both an empty name and "*" skip the printer check, but they differ later: for an image,
    // empty opens the file while "*" prints it on the default printer.
    const bool anyPrinter = printerName.isEmpty() || printerName == QLatin1String("*");
    if (!anyPrinter && !backend.InstalledPrinters().contains(printerName)) {
        log(QStringLiteral("TavrinUtils.PrintDocument: printer \"") + printerName + QStringLiteral("\" does not exist"),
            true);
        return false;
    }
    // From here "*" is turned into an empty name, which printerFor resolves to the default
    // printer.
    const QString printer = anyPrinter ? QString() : printerName;
    const QString ext = QFileInfo(fileName).suffix().toLower();
    static const QStringList images{QStringLiteral("tif"), QStringLiteral("tiff"), QStringLiteral("jpg"),
                                    QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("bmp"),
                                    QStringLiteral("gif")};
    if (images.contains(ext)) {
        if (checkOnly)
            return true;
        try {
            // Without a printer an image is shown, as the viewer did for it.
            if (printerName.isEmpty())
                backend.OpenWithDefault(fileName);
            else
                backend.PrintImage(fileName, printer);
            return true;
        } catch (...) {
            // No return here: control falls through to the opening step below, so a failed print
            // still leaves the user with the document on screen.
            log(QStringLiteral("ERROR TavrinUtils.PrintDocument(Image, ") + fileName + QStringLiteral("): ")
                + errorText());
        }
    } else if (ext == QLatin1String("pdf")) {
        if (checkOnly)
            return true;
        try {
            backend.PrintPdf(fileName, printer);
            return true;
        } catch (...) {
            log(QStringLiteral("ERROR TavrinUtils.PrintDocument(PDF, ") + fileName + QStringLiteral("): ")
                + errorText());
        }
    }

    // Other file types can only be opened, so the check succeeds just when no printer was asked
    // for; "*" counts as asking for one.
    if (checkOnly)
        return printerName.isEmpty();
    // No print verb for arbitrary files on Linux desktops: the file is opened for manual printing.
    log(QStringLiteral("TavrinUtils.PrintDocument: open with default-application for .") + ext);
    try {
        backend.OpenWithDefault(fileName);
    } catch (...) {
        log(QStringLiteral("ERROR TavrinUtils.PrintDocument(OPEN ") + fileName + QStringLiteral("): ") + errorText());
        throw;
    }
    // With an empty name, opening was an acceptable result and needs no notice. The return value
    // is true in both cases, so the caller cannot tell opening from printing.
    if (!printerName.isEmpty())
        TZ48Message_ListenerClass::Post(
            kLocalNoticeCode, kUserNoticeKind,
            TavrinCommon::makeText(0, QStringLiteral("Dokumentendruck: Drucken nicht möglich.\nÖffnen in Standard-Programm, für manuelles Drucken.")));
    return true;
}

} // namespace TavrinUtils
