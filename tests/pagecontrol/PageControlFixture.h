/*
 * Builds the surroundings of a page control before a test and takes them down afterwards. SetUp
 * works from the bottom up: text rows, session, dialogs, control registration, images, hooks and
 * finally the form. The image list, log level and log sink are process-wide, so their previous
 * values are held in members and put back in TearDown. Tests then create controls through
 * pageControl() and read the captured records through logged().
 */
#pragma once
// A form on a test database with a session, the UI texts the tab captions come from, the
// dialog routines answered from a script, the visual controls started and a log sink that
// keeps the records written at the current level.
#include "Komponenten/Controls/QorControls.PageControl.h"
#include "Komponenten/Controls/QorControls.Register.h"
#include "Komponenten/Controls/QorDBControls.h"
#include "Komponenten/TavrinUtils.Dialogs.h"
#include "Komponenten/UQorInterfacesVcl.h"
#include "outside/Fendril280/UUserRights.h"
#include "outside/Gorvath280/TavrinCommon.Settings.h"
#include "outside/Gorvath280/TavrinCommon.Text.h"
#include "platform/ui/EventBoundary.h"
#include "platform/ui/Form.h"
#include "rtl/ULogHelper.h"
#include "tests/dialogs/ScriptedAnswerer.h"
#include "tests/support/TestSession.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

// The class name is part of the key under which a page is remembered, as in
// TPageForm.pcMain_ActivePage.
class TPageForm : public TForm
{
    Q_OBJECT
public:
    using TForm::TForm;
};

// A form class that derives directly from a class named TFormAssistPart.
class TFormAssistPart : public TForm
{
    Q_OBJECT
public:
    using TForm::TForm;
};
class TAssistPartForm : public TFormAssistPart
{
    Q_OBJECT
public:
    using TFormAssistPart::TFormAssistPart;
};

// Frames the page control looks into by class name, and a dashboard frame.
class TFrameF2Register : public TFrame
{
    Q_OBJECT
public:
    using TFrame::TFrame;
};
class TDashboardTestFrame : public TFrame, public IQorDashboardFrame
{
    Q_OBJECT
    Q_INTERFACES(IQorDashboardFrame)
public:
    using TFrame::TFrame;
};

struct TLogRecord
{
    TTavrinLogLevel Level;
    QString Message;
};

class PageControlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TavrinCommon::SetLocalStoreFile(store.filePath("lastvalues.ini"));
        ResetCurrentUser();
        // Inserted before the texts are loaded below, because the tests look these numbers up.
        db.exec("INSERT INTO text0 (t_nr, t_feld0) VALUES (5, 'Fünf'), (100, 'Kopf'), (200, 'Positionen'), "
                "(500, 'Notizen')");
        dm = ConnectTestSession(db);
        TDM1::ReloadTextX();
        TavrinUtils::InitializeDialogs();
        QorControls::InitializeUnit();
        QorControls::Register();
        images = std::make_unique<TImageList>();
        // The tests expect image indexes up to 287, so 300 images cover them. Hue steps of 37
        // modulo 360 do not repeat within 300 images; image 10, for example, gets hue 370 - 360 =
        // 10.
        for (int i = 0; i < 300; ++i) {
            QPixmap p(16, 16);
            p.fill(QColor::fromHsv((i * 37) % 360, 255, 200));
            images->Add(p);
        }
        savedImages = QorDBControls::DBControlsImagesList;
        // Has to be in place before a page control is constructed, since a new control is expected
        // to use this list.
        QorDBControls::DBControlsImagesList = images.get();
        errors.clear();
        EventBoundary::OnException = [this](const Exception& e) { errors << e.Message(); };
        savedLevel = TTavrinLog::FCurrentLogLevel.load();
        savedSink = TTavrinLog::FLogSink;
        // The sink returns the number of records so far, 1 for the first. It captures the fixture,
        // so TearDown must replace it before the fixture is destroyed.
        TTavrinLog::FLogSink = {[this](QObject*, TQorLogEntryType, TTavrinLogLevel level, qint64, const QString&,
                                       const QString&, const QString& message) -> qint64 {
                                    log.append({level, message});
                                    return log.size();
                                },
                                1};
        form = new TPageForm();
        form->setObjectName("FormPages");
        form->resize(640, 400);
    }
    void TearDown() override
    {
        EventBoundary::OnException = nullptr;
        // Deleting the form takes its controls along while the image list, the log sink and the
        // registration still exist.
        delete form;
        TTavrinLog::FLogSink = savedSink;
        TTavrinLog::FCurrentLogLevel = savedLevel;
        QorDBControls::DBControlsImagesList = savedImages;
        QorControls::Unregister();
        QorControls::FinalizeUnit();
        TavrinUtils::FinalizeDialogs();
        // Scripted answers must be used up and no dialog may be left in shown, so an unexpected
        // dialog fails the test.
        EXPECT_TRUE(answers.ScriptDone());
        EXPECT_TRUE(answers.shown.isEmpty());
        dm.reset();
        ResetCurrentUser();
        TavrinCommon::SetLocalStoreFile({});
    }

    // A page control on the form with named TQorTabSheet pages.
    TQorPageControl2* pageControl(const QStringList& sheetNames, const QString& name = QStringLiteral("pcMain"))
    {
        auto* pc = new TQorPageControl2(form);
        Components::SetOwner(pc, form);
        pc->setObjectName(name);
        pc->setGeometry(0, 0, 640, 400);
        // The order of the names is the page order. An empty name gives an unnamed sheet with an
        // empty caption.
        for (const QString& n : sheetNames) {
            auto* sheet = new TQorTabSheet(pc);
            sheet->setObjectName(n);
            sheet->SetCaption(n);
        }
        return pc;
    }
    // Null when the page is not a TQorTabSheet.
    static TQorTabSheet* sheet(TQorPageControl2* pc, int i) { return qobject_cast<TQorTabSheet*>(pc->Page(i)); }

    QStringList logged(TTavrinLogLevel level) const
    {
        QStringList out;
        for (const TLogRecord& r : log)
            if (r.Level == level)
                out << r.Message;
        return out;
    }

    QTemporaryDir store;
    TestDatabase db;
    std::unique_ptr<TDM1> dm;
    ScriptedAnswerer answers;
    QStringList errors;
    std::unique_ptr<TImageList> images;
    TImageList* savedImages = nullptr;
    TTavrinLogLevel savedLevel = pllError;
    TTavrinLogSink savedSink;
    QList<TLogRecord> log;
    TForm* form = nullptr;
};
