// Plain files in the preview: pictures decoded in the background and scaled to at most
// eight times the control's width, PDF pages in the PDF view or rendered as a picture,
// bad input ending in the label or the file link, stale loads dropped, paired log lines.
#include "tests/docviewer/DocumentViewerFixture.h"

#include <QPdfDocument>
#include <QPdfView>

namespace {

// Expected for each reader setting that cannot be served, an unknown name included; the label's
// hint adds an empty line and the path.
const QString kNotInstalled =
    QStringLiteral("PDF-Reader nicht installiert/aktiviert (dxPDFViewer, Acrobat Reader oder Foxit Reader)");

// One pixel is enough because the pictures checked here are filled with a single colour.
QColor centre(const QImage& img)
{
    return img.pixelColor(img.width() / 2, img.height() / 2);
}

} // namespace

// Only the width is bounded, at 8 x 300 = 2400: 10000 x 5000 becomes 2400 x 1200, while 600 x 3000
// keeps its height and 100 x 50 is not enlarged.
TEST_F(DocumentViewerTest, PicturesAreScaledToEightTimesTheControlWidthNeverUp)
{
    // A .txt holding PNG bytes is sniffed and then decoded by the loader like the others.
    QFile::copy(Picture("klein.png", 100, 50, Qt::green), File("bild.txt"));
    const struct {
        QString path;
        QSize expected;
        QColor colour;
        // Whether the wait picture must stand in as soon as LoadDocument returns.
        bool background;
    } cases[] = {
        {Picture("scan.jpg", 10000, 5000, QColor(0, 0, 200), "JPG"), {2400, 1200}, QColor(0, 0, 200), true},
        {Picture("klein.png", 100, 50, Qt::green), {100, 50}, Qt::green, true},
        {Picture("hoch.tif", 600, 3000, QColor(200, 0, 0), "TIFF"), {600, 3000}, QColor(200, 0, 0), true},
        {File("bild.txt"), {100, 50}, Qt::green, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        viewer->LoadDocument(c.path, 0);
        // Checked before any event runs here, so the finished picture cannot have replaced the
        // wait picture yet.
        EXPECT_EQ(Shown(viewer->LoadImage()), c.background);
        ASSERT_TRUE(Settled());
        QCoreApplication::processEvents();
        EXPECT_TRUE(Shown(viewer->Image()));
        EXPECT_FALSE(Shown(viewer->LoadImage()));
        EXPECT_FALSE(Shown(viewer->ErrorLabel()));
        EXPECT_TRUE(viewer->Frame()->isEnabled());
        const QImage picture = viewer->Image()->Picture();
        EXPECT_EQ(picture.size(), c.expected);
        // The format is the same whatever the file held, be it JPG, PNG or TIFF.
        EXPECT_EQ(picture.format(), QImage::Format_ARGB32_Premultiplied);
        const QColor got = centre(picture);
        // JPG is lossy, so the three channel differences may add up to 12: (2, 1, 196) against (0,
        // 0, 200) gives 2 + 1 + 4 = 7 and passes.
        EXPECT_LE(std::abs(got.red() - c.colour.red()) + std::abs(got.green() - c.colour.green())
                      + std::abs(got.blue() - c.colour.blue()),
                  12);
        EXPECT_EQ(viewer->Document(), c.path);
        EXPECT_TRUE(viewer->PrintButton()->isEnabled());
        EXPECT_TRUE(viewer->OpenButton()->isEnabled());
    }
    // Fetched once and filtered three times, since a second fetch would not return the same lines.
    // Four cases must give four openings, four shown results and four closings.
    const QStringList events = Events();
    EXPECT_TRUE(events.filter("#DVLoadLog>> TQorDocumentViewer.ThreadedLoadWIC(").size() == 4);
    EXPECT_EQ(events.filter(QRegularExpression("#DVLoadLog# TQorDocumentViewer.ThreadedLoadWIC\\(\\d+\\) Show=True")).size(), 4);
    EXPECT_EQ(events.filter("<<DVLoadLog# TQorDocumentViewer.ThreadedLoadWIC(").size(), 4);

    // The viewer as the user sees it: the green picture fills the middle.
    form->show();
    // The last case loaded is the green 100 x 50 picture, so that is what the grab holds.
    const QImage shot = viewer->grab().toImage();
    SaveArtefact(shot, "docviewer_image.png");
    const QColor mid = shot.pixelColor(shot.width() / 2, shot.height() / 2);
    EXPECT_EQ(mid.green(), 255);
    EXPECT_LT(mid.red() + mid.blue(), 20);
}

// Each case must end in exactly one of label, link or picture, and LoadDocument must not throw for
// any of them. The label's hint names the file, while its visible text stays general.
TEST_F(DocumentViewerTest, BadInputEndsInTheLabelOrTheFileLink)
{
    const QString pdf = Pdf("lieferschein.pdf");
    QFile whole(pdf);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    // The first 120 bytes keep the PDF header but lose the end of the file, where the
    // cross-reference table is found.
    const QString damaged = Bytes("kaputt.pdf", whole.read(120));
    const QString text = Bytes("notiz.txt", "nur Text, kein Bild\n");
    // A picture that decodes well but is white throughout counts as unreadable and ends in the
    // label.
    const QString white = Picture("weiss.png", 64, 32, Qt::white);
    // The counterpart to the white one: a tiny picture is still shown as long as it has colour.
    const QString redSquare = Picture("rot.png", 2, 2, Qt::red);
    enum Shows { Label, Link, Image };
    const struct {
        QString setting;
        QString path;
        Shows shows;
        QString hint; // the label's or the link's hint; "~x" = contains x
    } cases[] = {
        {"PDF-FOXIT-READER", pdf, Label, kNotInstalled + "\r\n\r\n" + pdf},
        {"PDF-ACROBAT-READER", pdf, Label, kNotInstalled + "\r\n\r\n" + pdf},
        {"PDF-UNBEKANNT", pdf, Label, kNotInstalled + "\r\n\r\n" + pdf},
        {"PDF-DEVEXPRESS-AS-IMAGE", damaged, Label, "~InvalidFileFormat"},
        {{}, white, Label, "Bild konnte nicht gelesen werden oder ist komplett weiß.\r\n\r\n" + white},
        {{}, redSquare, Image, {}},
        {{}, text, Link, "Exception: \"" + text + "\" is not supported image format."},
        {{}, File("fehlt.docx"), Label, "\"" + File("fehlt.docx") + "\" konnte nicht geladen werden."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString(c.setting + " " + c.path).toStdString());
        TavrinCommon::SetSetting("PreviewDocumentModules", c.setting);
        // Drops the lines of the case before, so that the count of one further down belongs to
        // this load alone.
        Events();
        EXPECT_NO_THROW(viewer->LoadDocument(c.path, 0));
        ASSERT_TRUE(Settled());
        QCoreApplication::processEvents();
        EXPECT_EQ(Shown(viewer->ErrorLabel()), c.shows == Label);
        EXPECT_EQ(Shown(viewer->FileLink()), c.shows == Link);
        EXPECT_EQ(Shown(viewer->Image()), c.shows == Image);
        EXPECT_FALSE(Shown(viewer->LoadImage()));
        const QString hint = c.shows == Label ? viewer->ErrorLabel()->toolTip() : viewer->FileLink()->toolTip();
        // For messages whose full wording is not fixed: "~InvalidFileFormat" asks for that word
        // somewhere in the hint, and the path must still close it after an empty line.
        if (c.hint.startsWith('~')) {
            EXPECT_TRUE(hint.contains(c.hint.mid(1))) << hint.toStdString();
            EXPECT_TRUE(hint.endsWith("\r\n\r\n" + c.path)) << hint.toStdString();
        } else {
            EXPECT_EQ(hint, c.hint);
        }
        if (c.shows == Label) {
            EXPECT_EQ(viewer->ErrorLabel()->text(), TavrinCommon::makeText(17344, "*"));
            EXPECT_EQ(viewer->Document(), QString()); // the label empties the preview
            EXPECT_FALSE(viewer->PrintButton()->isEnabled());
        }
        // A failed load of one of these files writes its message once, not once for each way of
        // showing it that was tried.
        if (c.path == pdf || c.path == damaged || c.path == white)
            EXPECT_EQ(Events().filter("TQorDocumentViewer: \"" + c.path + "\" konnte nicht geladen werden. (möglich=pdf ").size(), 1);
    }
    // The reader controls are tried once per viewer and write their paired lines.
    TavrinCommon::SetSetting("PreviewDocumentModules", "PDF-FOXIT-READER");
    // The first case of the table already asked this viewer for the Foxit reader, so this load
    // must not try to create it again.
    viewer->LoadDocument(pdf, 0);
    EXPECT_TRUE(Events().filter("TQorDocumentViewer.CreateFoxitReader").isEmpty());

    form->show();
    viewer->LoadDocument(pdf, 0);
    // Taken without waiting for a load: the label has to be there when LoadDocument returns.
    const QImage shot = viewer->grab().toImage();
    SaveArtefact(shot, "docviewer_label.png");
    // A plain label on the panel's colour: some dark text pixels, the rest background.
    int dark = 0;
    // Counts dark pixels. At 300 x 240 the upper bound is 72000 / 20 = 3600, which text stays
    // under but a dark or badly painted panel would not.
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            dark += qGray(shot.pixel(x, y)) < 100;
    EXPECT_GT(dark, 0);
    EXPECT_LT(dark, shot.width() * shot.height() / 20);
}

// Covers both ways to show a PDF: opened in the PDF view with all its pages, or page one rendered
// into the picture control. The setting chooses between them at each load, so one viewer can
// change over.
TEST_F(DocumentViewerTest, PdfPageOneInTheViewOrRenderedAsPicture)
{
    // The suffix is in capitals on purpose: the file must be taken for a PDF all the same.
    const QString pdf = Pdf("auftrag.PDF", 3);
    // No setting and PDF-DEVEXPRESS must behave alike.
    for (const QString setting : {QString(), QStringLiteral("PDF-DEVEXPRESS")}) {
        TavrinCommon::SetSetting("PreviewDocumentModules", setting);
        viewer->LoadDocument(pdf, 0);
        // The document is opened in the background; the wait picture stands in meanwhile.
        EXPECT_TRUE(Shown(viewer->LoadImage()));
        ASSERT_TRUE(Settled());
        QCoreApplication::processEvents();
        EXPECT_FALSE(Shown(viewer->LoadImage()));
        ASSERT_NE(viewer->PdfView(), nullptr);
        EXPECT_TRUE(Shown(viewer->PdfView()));
        EXPECT_EQ(viewer->PdfView()->document()->pageCount(), 3);
        EXPECT_EQ(viewer->PdfView()->zoomMode(), QPdfView::ZoomMode::FitInView);
        EXPECT_FALSE(Shown(viewer->ErrorLabel()));
    }
    // In the fit mode the view works out the scale from its own size; the zoom factor counts only
    // in the custom mode.
    viewer->PdfView()->setZoomMode(QPdfView::ZoomMode::Custom);
    // The factor is held between 0.1 and 2.5: 0.01 becomes 0.1, 1.0 stays and 9.0 becomes 2.5.
    for (const qreal asked : {0.01, 1.0, 9.0}) {
        viewer->PdfView()->setZoomFactor(asked);
        EXPECT_DOUBLE_EQ(viewer->PdfView()->zoomFactor(), std::clamp(asked, 0.1, 2.5));
    }

    TavrinCommon::SetSetting("PreviewDocumentModules", "PDF-DEVEXPRESS-AS-IMAGE");
    viewer->LoadDocument(pdf, 0);
    // The view still exists from the loads above and must be hidden as soon as the picture way is
    // taken.
    EXPECT_FALSE(Shown(viewer->PdfView()));
    EXPECT_TRUE(Shown(viewer->LoadImage()));
    ASSERT_TRUE(Settled());
    QCoreApplication::processEvents();
    ASSERT_TRUE(Shown(viewer->Image()));
    const QImage page = viewer->Image()->Picture();
    const int screenWidth = QGuiApplication::primaryScreen()->geometry().width();
    // The smaller of eight times the control's width and the screen's width, so the result depends
    // on the machine: a 1920 pixel screen gives 1920, a wider one than 2400 gives 2400.
    EXPECT_EQ(page.width(), std::min(2400, screenWidth));
    // The height follows from A4 in points, 595 x 842; two pixels are allowed for rounding.
    EXPECT_NEAR(page.height(), page.width() * 842.0 / 595.0, 2.0);
    // Page 1: red block top left, white elsewhere.
    EXPECT_EQ(page.pixelColor(page.width() / 4, page.height() / 4), QColor(Qt::red));
    // The quarter points lie well away from the edges of the block, so smoothing there does not
    // touch the exact colours.
    EXPECT_EQ(page.pixelColor(page.width() * 3 / 4, page.height() * 3 / 4), QColor(Qt::white));
    // The two loads into the PDF view are in this log as well, but they must not write the line of
    // the picture loader.
    EXPECT_EQ(Events().filter("<<DVLoadLog# TQorDocumentViewer.ThreadedLoadPDF(").size(), 1);

    form->show();
    const QImage shot = viewer->grab().toImage();
    SaveArtefact(shot, "docviewer_pdfpage.png");
    // Counts nearly pure colours, because scaling the page down to the control blends the edges.
    // The bounds only ask that both areas are plainly there.
    int red = 0, white = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            red += c.red() > 220 && c.green() < 40 && c.blue() < 40;
            white += c.red() > 245 && c.green() > 245 && c.blue() > 245;
        }
    EXPECT_GT(red, 1000);
    EXPECT_GT(white, 1000);
}

// A result that arrives after its viewer moved on must be thrown away, whether another load,
// DisableDocument or the destructor came in between.
TEST_F(DocumentViewerTest, StaleLoadsAreDropped)
{
    const QString first = Picture("erst.png", 400, 200, Qt::blue);
    const QString second = Picture("zweit.png", 300, 100, Qt::yellow);
    enum Then { LoadSecond, Disable, Destroy };
    // Destroy has to stay last, since it leaves no viewer for another round.
    for (const Then then : {LoadSecond, Disable, Destroy}) {
        SCOPED_TRACE(int(then));
        // The main thread does not run events in between, so the first load cannot show yet.
        viewer->LoadDocument(first, 0);
        if (then == LoadSecond) {
            viewer->LoadDocument(second, 0);
        } else if (then == Disable) {
            viewer->DisableDocument();
        } else {
            // The load is still under way here. Settled can be asked afterwards because the count
            // of running loads is static and needs no viewer.
            delete viewer;
            viewer = nullptr;
        }
        ASSERT_TRUE(Settled());
        QCoreApplication::processEvents();
        if (then == Destroy)
            break;
        EXPECT_FALSE(Shown(viewer->ErrorLabel()));
        EXPECT_FALSE(Shown(viewer->LoadImage()));
        if (then == LoadSecond) {
            EXPECT_EQ(viewer->Image()->Picture().size(), QSize(300, 100));
            EXPECT_EQ(viewer->Document(), second);
        } else {
            EXPECT_FALSE(Shown(viewer->Image()));
            // The picture shown in the round before must be gone too, not just hidden.
            EXPECT_TRUE(viewer->Image()->Picture().isNull());
            EXPECT_EQ(viewer->Document(), QString());
        }
    }
    const QStringList events = Events();
    // Four loads were started over the three rounds, three of the first picture and one of the
    // second; only the second may report that it was shown.
    EXPECT_EQ(events.filter(QRegularExpression("Show=True")).size(), 1);
}

TEST_F(DocumentViewerTest, EveryPublicStepWritesOneOpeningAndOneClosingLine)
{
    // The fixture's viewer is replaced and its lines are dropped, so the log covers one viewer
    // from Create to Destroy.
    delete viewer;
    Events();
    viewer = new TQorDocumentViewer(form);
    viewer->LoadDocument(Picture("a.png", 10, 10, Qt::red), 0);
    ASSERT_TRUE(Settled());
    viewer->ShowInfo("Kein Dokument");
    viewer->ShowError("Fehler", false);
    viewer->DisableDocument();
    // Deleted before the log is fetched, or the Destroy lines would be missing from it.
    delete viewer;
    viewer = nullptr;
    const QStringList events = Events();
    for (const char* step : {"Create", "LoadDocument", "ShowInfo", "ShowError", "DisableDocument", "Destroy",
                             "ShowErrorReplacement"}) {
        SCOPED_TRACE(step);
        // The word boundary keeps ShowError from also matching ShowErrorReplacement, which is
        // counted on its own and need not occur at all.
        const QRegularExpression open(QStringLiteral("#DVLoadLog>> TQorDocumentViewer\\.%1\\b").arg(step));
        const QRegularExpression close(QStringLiteral("<<DVLoadLog# TQorDocumentViewer\\.%1\\b").arg(step));
        EXPECT_EQ(events.filter(open).size(), events.filter(close).size());
        if (QLatin1String(step) != QLatin1String("ShowErrorReplacement"))
            EXPECT_GE(events.filter(open).size(), 1);
    }
    EXPECT_EQ(events.filter("#DVLoadLog>> TQorDocumentViewer.ShowInfo: Kein Dokument").size(), 1);
    // The flag passed to ShowError is part of the line and is written as False with a capital.
    EXPECT_EQ(events.filter("#DVLoadLog>> TQorDocumentViewer.ShowError(False): Fehler").size(), 1);
}

// The loaders alone, as the task runner runs them: the target size for a control width
// (none: the picture's own size), and nothing at all once the task went stale.
TEST_F(DocumentViewerTest, LoadersScaleByTheControlWidthAndDropStaleResults)
{
    const QString wide = Picture("breit.png", 3001, 7, Qt::darkGreen);
    const QString pdf = Pdf("seite.pdf");
    // A PDF page gets the smaller of 8 x control width and screen width: for 300 and 1000 that is
    // min(2400, 1000) = 1000, with a height of 1000 * 842 / 595 = 1415. A negative control width
    // counts as none.
    const struct {
        QString path;
        int controlWidth;
        int screenWidth;
        QSize expected;
    } cases[] = {
        {wide, 100, 0, {800, 2}},      // 7 * 800 / 3001 = 1.87: rounded, not cut
        {wide, 0, 0, {3001, 7}},       // no width known: the picture's own size
        {wide, -5, 0, {3001, 7}},
        {pdf, 0, 0, {595, 842}},       // a page at its own size in points
        {pdf, 300, 1000, {1000, 1415}}, // bounded by the screen
        {pdf, 50, 1000, {400, 566}},    // bounded by 8 x the control
    };
    // Tasks are started and stopped by owner. It serves all cases, so a load started after a stale
    // round must count as current again.
    QObject owner;
    for (const auto& c : cases) {
        SCOPED_TRACE(QString("%1 %2").arg(c.path).arg(c.controlWidth).toStdString());
        const TQorDocumentViewer::TLoadRequest request{c.path, c.controlWidth, c.screenWidth};
        const bool isPdf = c.path.endsWith(".pdf");
        for (const bool stale : {false, true}) {
            std::optional<QImage> result;
            std::atomic<bool> done{false};
            TBackgroundTasks::Start(&owner, c.path, nullptr, [&](int id, QObject*, const QString&, QObject*) {
                // Stopping from inside the task, before the loader is called, makes it stale for
                // certain instead of leaving that to timing.
                if (stale)
                    TBackgroundTasks::Stop(&owner);
                result = isPdf ? TQorDocumentViewer::ThreadedLoadPDF(id, request)
                               : TQorDocumentViewer::ThreadedLoadWIC(id, request);
                // Set last, after the result is written, so the main thread reads the result only
                // once it is complete.
                done = true;
            });
            ASSERT_TRUE(WaitUntil([&] { return done.load(); }));
            if (stale) {
                // Stale means no value at all, which a caller can tell apart from an empty
                // picture.
                EXPECT_FALSE(result.has_value());
                continue;
            }
            ASSERT_TRUE(result.has_value());
            EXPECT_EQ(result->size(), c.expected);
        }
    }
}
