/*
 * Gives each test a running environment and takes it down again. SetUp seeds texts and menu rows
 * before it connects the data module and reloads the texts, and creates the form last. TearDown
 * detaches the hooks first, then deletes the form, and resets the data module after that. Errors
 * that reach the event boundary gather in errors, where a test can check them.
 */
#pragma once
// A form on a test database with a session, UI texts, main-menu entries with pictures, the
// dialog routines answered from a script and popup menus that are built but never shown.
#include "Komponenten/Controls/QorControls.Units.h"
#include "Komponenten/TavrinUtils.Dialogs.h"
#include "outside/Fendril280/UUserRights.h"
#include "outside/Gorvath280/TavrinCommon.Settings.h"
#include "platform/ui/EventBoundary.h"
#include "platform/ui/Form.h"
#include "platform/ui/Menus.h"
#include "tests/dialogs/ScriptedAnswerer.h"
#include "tests/support/TestSession.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

class TTilesForm : public TForm
{
    Q_OBJECT
public:
    using TForm::TForm;
};

// A one-colour PNG of the given size.
inline QByteArray SolidPng(const QColor& color, int width = 32, int height = 32)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray png;
    // The buffer writes straight into png, so the bytes are there once save returns.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

class TilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QorTileControl::RegisterClasses(); // as the package start-up does
        QorStreamRules::RegisterClasses();
        TavrinCommon::SetLocalStoreFile(store.filePath("lastvalues.ini"));
        ResetCurrentUser();
        db.exec("INSERT INTO text0 (t_nr, t_feld0) VALUES (500, 'Aufträge'), (501, 'Verkauf'), (502, 'Lager')");
        // Entry 120 gets text 500 and a red picture, sent as hex digits and decoded by the server;
        // entry 121 has text 502 and a NULL picture.
        db.exec(QStringLiteral("INSERT INTO mainmenu (mm_id, mm_textno, mm_image) VALUES (120, 500, decode('%1', 'hex')), "
                               "(121, 502, NULL)")
                    .arg(QString::fromLatin1(SolidPng(Qt::red).toHex())));
        dm = ConnectTestSession(db);
        TDM1::ReloadTextX();
        TavrinUtils::InitializeDialogs();
        errors.clear();
        // The handler points into this fixture, so TearDown has to clear it before the object
        // goes.
        EventBoundary::OnException = [this](const Exception& e) { errors << e.Message(); };
        TPopupMenu::SetShowMenu([](QMenu&, const QPoint&) {});
        form = new TTilesForm();
        form->setObjectName("FormTiles");
        form->resize(900, 600);
    }
    void TearDown() override
    {
        TPopupMenu::SetShowMenu({});
        EventBoundary::OnException = nullptr;
        delete form;
        TavrinUtils::FinalizeDialogs();
        EXPECT_TRUE(answers.ScriptDone());
        dm.reset();
        ResetCurrentUser();
        TavrinCommon::SetLocalStoreFile({});
    }

    QTemporaryDir store;
    TestDatabase db;
    // Declared after db, so it is destroyed before the database it is connected to.
    std::unique_ptr<TDM1> dm;
    ScriptedAnswerer answers;
    QStringList errors;
    TForm* form = nullptr;
};
