// Files that must never freeze the preview: pipes, devices and folders under document
// names, PDFs without pages, pictures under other names, long PDFs, pictures declaring
// sizes beyond the preview's bound and large pictures read in bounded memory. None of them
// changes Qt's process-wide picture limit.
#include "tests/docviewer/DocumentViewerFixture.h"
#include "tests/support/DeclaredPicture.h"

#include <QImageReader>
#include <QPdfDocument>
#include <QPdfView>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QColor centre(const QImage& img)
{
    return img.pixelColor(img.width() / 2, img.height() / 2);
}

// Qt's picture limit for one test, restored however the test ends.
class TAllocationLimit
{
public:
    explicit TAllocationLimit(int mb) : m_before(QImageReader::allocationLimit()) { QImageReader::setAllocationLimit(mb); }
    ~TAllocationLimit() { QImageReader::setAllocationLimit(m_before); }

private:
    int m_before;
};

const QByteArray kNoPagesPdf = "%PDF-1.4\n"
                               "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                               "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
                               "trailer << /Root 1 0 R >>\n%%EOF\n";

} // namespace

TEST_F(DocumentViewerTest, PipesDevicesFoldersAndEmptyPdfsEndInAMessageNamingFileAndKind)
{
    const QString fifoDat = File("x.dat");
    const QString fifoPng = File("pipe.png");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifoDat).constData(), 0600), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifoPng).constData(), 0600), 0);
    const QString zeroPdf = File("null.pdf");
    const QString zeroPng = File("null.png");
    ASSERT_TRUE(QFile::link("/dev/zero", zeroPdf));
    ASSERT_TRUE(QFile::link("/dev/zero", zeroPng));
    const QString folder = File("ordner.pdf");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString noPages = Bytes("leer.pdf", kNoPagesPdf);

    const struct {
        QString setting;
        QString path;
        QString says; // part of the label's hint
    } cases[] = {
        {{}, fifoDat, "benannte Pipe"},
        {{}, fifoPng, "benannte Pipe"},
        {{}, zeroPdf, "Gerät"},
        {"PDF-DEVEXPRESS-AS-IMAGE", zeroPdf, "Gerät"},
        {{}, zeroPng, "Gerät"},
        {{}, folder, "Verzeichnis"},
        {{}, noPages, "InvalidFileFormat"},
        {"PDF-DEVEXPRESS-AS-IMAGE", noPages, "InvalidFileFormat"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString(c.setting + " " + c.path).toStdString());
        TavrinCommon::SetSetting("PreviewDocumentModules", c.setting);
        viewer->LoadDocument(c.path, 0);
        ASSERT_TRUE(Settled());
        QCoreApplication::processEvents();
        EXPECT_TRUE(Shown(viewer->ErrorLabel()));
        EXPECT_FALSE(Shown(viewer->LoadImage()));
        EXPECT_FALSE(Shown(viewer->PdfView()));
        EXPECT_FALSE(Shown(viewer->Image()));
        EXPECT_FALSE(Shown(viewer->FileLink()));
        const QString hint = viewer->ErrorLabel()->toolTip();
        EXPECT_TRUE(hint.contains(c.path)) << hint.toStdString();
        EXPECT_TRUE(hint.contains(c.says)) << hint.toStdString();
        EXPECT_EQ(viewer->ErrorLabel()->text(), TavrinCommon::makeText(17344, "*"));
    }
}

TEST_F(DocumentViewerTest, MislabelledPicturesAndLongPdfsReturnAtOnceAndArriveLater)
{
    QFile::copy(Picture("gross.png", 3000, 2000, QColor(0, 160, 0)), File("bild.dat"));
    viewer->LoadDocument(File("bild.dat"), 0);
    EXPECT_TRUE(Shown(viewer->LoadImage()));
    EXPECT_FALSE(Shown(viewer->Image()));
    ASSERT_TRUE(Settled());
    QCoreApplication::processEvents();
    ASSERT_TRUE(Shown(viewer->Image()));
    EXPECT_EQ(viewer->Image()->Picture().size(), QSize(2400, 1600));
    EXPECT_EQ(centre(viewer->Image()->Picture()), QColor(0, 160, 0));

    const QString pdf = Pdf("lang.pdf", 2000);
    viewer->LoadDocument(pdf, 0);
    EXPECT_TRUE(Shown(viewer->LoadImage()));
    ASSERT_NE(viewer->PdfView(), nullptr);
    EXPECT_FALSE(Shown(viewer->PdfView()));
    ASSERT_TRUE(Settled());
    QCoreApplication::processEvents();
    EXPECT_FALSE(Shown(viewer->LoadImage()));
    ASSERT_TRUE(Shown(viewer->PdfView()));
    EXPECT_EQ(viewer->PdfView()->document()->pageCount(), 2000);
    EXPECT_TRUE(viewer->Frame()->isEnabled());

    // A second load before the first arrived: only the second is shown.
    const QString shortPdf = Pdf("kurz.pdf", 2);
    viewer->LoadDocument(pdf, 0);
    viewer->LoadDocument(shortPdf, 0);
    ASSERT_TRUE(Settled());
    QCoreApplication::processEvents();
    ASSERT_TRUE(Shown(viewer->PdfView()));
    EXPECT_EQ(viewer->PdfView()->document()->pageCount(), 2);
    EXPECT_EQ(viewer->Document(), shortPdf);
}

TEST_F(DocumentViewerTest, PicturesStayWithinTheirBoundWithoutRaisingQtsLimit)
{
    {
        // Whatever the process chose as its limit stays, also below what scans would need.
        TAllocationLimit chosen(100);
        delete new TQorDocumentViewer(form);
        viewer->LoadDocument(Picture("klein.png", 40, 20, Qt::blue), 0);
        ASSERT_TRUE(Settled());
        EXPECT_EQ(QImageReader::allocationLimit(), 100);
    }

    // A header that declares more pixels than the preview shows is refused before decoding.
    const QString bomb = Bytes("bombe.png", DeclaredPicture::Png(30000, 30000));
    viewer->LoadDocument(bomb, 0);
    ASSERT_TRUE(Settled());
    QCoreApplication::processEvents();
    ASSERT_TRUE(Shown(viewer->ErrorLabel()));
    EXPECT_TRUE(viewer->ErrorLabel()->toolTip().contains("30000 x 30000")) << viewer->ErrorLabel()->toolTip().toStdString();
    EXPECT_TRUE(viewer->ErrorLabel()->toolTip().contains(bomb));

    // A picture far beyond Qt's limit when decoded whole is read row by row into the
    // size shown, for stored names and for sniffed ones.
    const QString big = Picture("gross.png", 4000, 3000, QColor(200, 40, 0));
    QFile::copy(big, File("gross.bin"));
    TAllocationLimit low(8);
    for (const QString& path : {big, File("gross.bin")}) {
        SCOPED_TRACE(path.toStdString());
        viewer->LoadDocument(path, 0);
        ASSERT_TRUE(Settled());
        QCoreApplication::processEvents();
        ASSERT_TRUE(Shown(viewer->Image())) << viewer->ErrorLabel()->toolTip().toStdString();
        const QImage shown = viewer->Image()->Picture();
        EXPECT_EQ(shown.size(), QSize(2400, 1800));
        EXPECT_EQ(shown.format(), QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(centre(shown), QColor(200, 40, 0));
        EXPECT_EQ(shown.pixelColor(0, 0), QColor(200, 40, 0));
        EXPECT_EQ(shown.pixelColor(2399, 1799), QColor(200, 40, 0));
    }
}

TEST_F(DocumentViewerTest, ButtonsShowIconsNotSymbolFontGlyphs)
{
    for (TQorButton2* button : {viewer->OpenButton(), viewer->PrintButton()}) {
        SCOPED_TRACE(button->objectName().toStdString());
        EXPECT_NE(button->font().family(), QStringLiteral("Marlett"));
        EXPECT_TRUE(button->text().isEmpty());
        EXPECT_FALSE(button->icon().isNull());
        EXPECT_FALSE(button->icon().pixmap(14, 14).isNull());
    }
}
