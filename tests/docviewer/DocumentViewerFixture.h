/*
 * Puts one TQorDocumentViewer in a form over a test database and replaces printing, opening and
 * menu display with functions that record or do nothing. Pictures, PDFs and raw files are written
 * to a temporary folder and handed to the viewer by path. Loads run in the background, so a test
 * starts one, waits with Settled and then looks at the widgets. Settings, retry pause and print
 * backend outlive a single test, so TearDown puts them back once no load is running.
 */
#pragma once
// A form with a 300-pixel document preview over a real database, fixtures made on the
// spot (pictures with QImage, PDF files with QPdfWriter), the dialog answerer, a printer
// list and a desktop opener that record what they are asked.
#include "Komponenten/Controls/QorControls.Buttons.h"
#include "Komponenten/Controls/QorDocumentViewer.h"
#include "Komponenten/TavrinUtils.Print.h"
#include "Komponenten/UBrevantPackage.h"
#include "outside/Fendril280/UDokument.h"
#include "outside/Fendril280/UUserRights.h"
#include "outside/Gorvath280/BackgroundTasks.h"
#include "outside/Gorvath280/TavrinCommon.Settings.h"
#include "outside/Gorvath280/TavrinCommon.Text.h"
#include "platform/ui/Form.h"
#include "platform/ui/Menus.h"
#include "tests/dialogs/ScriptedAnswerer.h"
#include "tests/support/TestSession.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QThread>

// Runs the event loop between checks, because results of background work reach the widgets only
// through the main thread. The condition is tested first, so one that already holds returns true
// without any event being handled.
inline bool WaitUntil(const std::function<bool()>& done, int ms = 15000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

class DocumentViewerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dm = ConnectTestSession(db);
        UBrevantPackage::PackageInitialize();
        ResetCurrentUser();
        CurrentRights().LoadRights(QStringLiteral("viewer_user"));
        // Passes the same flag as Events(), so the lines a test counts start here.
        TDM1::GetZ48Events(nullptr, true);
        TQorDocumentViewer::WhiteRetryPauseMs = 20;
        TPopupMenu::SetShowMenu([](QMenu&, const QPoint&) {});
        auto& backend = TavrinUtils::TPrintBackend::Current();
        // The lambda reads the member on each call, so a test may change printers between two
        // popups.
        backend.InstalledPrinters = [this] { return printers; };
        // Recorded as printer, bar, file: a print on B gives an entry starting with "B|".
        backend.PrintImage = [this](const QString& file, const QString& printer) { printed << printer + "|" + file; };
        backend.PrintPdf = backend.PrintImage;
        backend.OpenWithDefault = [this](const QString& file) { opened << file; };
        TQorDocumentViewer::OpenWithDesktop = [this](const QString& file) { opened << file; };
        form = new TForm;
        form->setObjectName("FormDokumente");
        form->resize(320, 260);
        viewer = new TQorDocumentViewer(form);
        viewer->setObjectName("Vorschau");
        // The width of 300 decides the expected picture sizes: eight times 300 is the 2400 pixels
        // the load tests check.
        viewer->setGeometry(10, 10, 300, 240);
    }
    void TearDown() override
    {
        // No load may still wait for the main thread when the form goes.
        EXPECT_TRUE(WaitUntil([] { return TQorDocumentViewer::RunningLoads() == 0; }));
        // The form is the viewer's parent and deletes it too; a test that deleted the viewer
        // itself has already taken it out of the form.
        delete form;
        TPopupMenu::SetShowMenu({});
        TavrinUtils::TPrintBackend::Reset();
        TQorDocumentViewer::WhiteRetryPauseMs = 1500;
        TavrinCommon::SetSetting("PreviewDocumentModules", QString());
        UBrevantPackage::PackageFinalize();
        ResetCurrentUser();
        dm.reset();
        EXPECT_TRUE(answers.ScriptDone());
    }

    QString File(const QString& name) const { return dir.filePath(name); }

    // Without a format Qt chooses one from the file suffix.
    QString Picture(const QString& name, int w, int h, QColor color, const char* format = nullptr)
    {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(color);
        const QString path = File(name);
        EXPECT_TRUE(img.save(path, format));
        return path;
    }

    // A PDF whose page 1 is white with a red block in the upper left quarter.
    QString Pdf(const QString& name, int pages = 1)
    {
        const QString path = File(name);
        QPdfWriter writer(path);
        writer.setPageSize(QPageSize(QPageSize::A4));
        // At 72 dots per inch one painter unit is one point, so the 297 x 420 block covers about a
        // quarter of the 595 x 842 page.
        writer.setResolution(72);
        QPainter p(&writer);
        for (int i = 0; i < pages; ++i) {
            if (i > 0)
                writer.newPage();
            // Later pages are blue, so a rendering of the wrong page shows.
            p.fillRect(QRect(0, 0, 297, 420), i == 0 ? Qt::red : Qt::blue);
        }
        p.end();
        return path;
    }

    QString Bytes(const QString& name, const QByteArray& bytes)
    {
        QFile f(File(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }

    QStringList Events()
    {
        QStringList events;
        TDM1::GetZ48Events(&events, true);
        return events;
    }

    // Asks for visibility relative to the viewer, which works while the form itself was never
    // shown. A null widget, such as a PDF view not yet created, counts as not shown.
    bool Shown(QWidget* w) const { return w && w->isVisibleTo(viewer); }

    // Waits until the running load of the viewer has shown its picture or its error.
    bool Settled() { return WaitUntil([] { return TQorDocumentViewer::RunningLoads() == 0; }); }

    static void SaveArtefact(const QImage& img, const QString& name)
    {
        const QString out = QStringLiteral(QOR_BIN_DIR "/../artifacts");
        QDir().mkpath(out);
        EXPECT_TRUE(img.save(out + "/" + name));
    }

    // Declared before dm and therefore destroyed after it.
    TestDatabase db;
    std::unique_ptr<TDM1> dm;
    ScriptedAnswerer answers;
    QTemporaryDir dir;
    TForm* form = nullptr;
    TQorDocumentViewer* viewer = nullptr;
    QStringList printers;
    QStringList printed;
    QStringList opened;
};
