/*
 * Sets up, for each test, a form with a controller and a neutral line edit on a fresh test
 * session, and takes it all down again. Controls added by a test belong to the form; their events
 * run through the controller into log, exceptions caught at the event boundary land in errors, and
 * dialogs are answered from the script in answers. A test adds and binds its controls first, calls
 * show() and then moves the focus, since many effects appear only when a control is left.
 */
#pragma once
// A shown form on a test database with a session, a private last-value store, the dialog
// routines with a scripted answerer and a recording form controller.
#include "Komponenten/Controls/QorDBControls.Check.h"
#include "Komponenten/Controls/QorDBControls.Date.h"
#include "Komponenten/Controls/QorDBControls.Edit.h"
#include "Komponenten/Controls/QorDBControls.Pick.h"
#include "Komponenten/Controls/QorDBControls.h"
#include "Komponenten/Controls/QorTimeEdit.h"
#include "Komponenten/TavrinUtils.Dialogs.h"
#include "Komponenten/Z48Control.h"
#include "outside/Fendril280/UUserRights.h"
#include "outside/Gorvath280/QorQuery.h"
#include "outside/Gorvath280/TavrinCommon.Settings.h"
#include "platform/ui/EventBoundary.h"
#include "platform/ui/Form.h"
#include "tests/dialogs/ScriptedAnswerer.h"
#include "tests/support/TestSession.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

// The class name is part of the keys for remembered values, as in TControlsForm~ed, so renaming
// the class breaks the tests that read the store.
class TControlsForm : public TForm
{
    Q_OBJECT
public:
    using TForm::TForm;
};

class ControlsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Expected texts such as 1,50 and 02.01.2024 depend on this locale.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        TavrinCommon::SetLocalStoreFile(store.filePath("lastvalues.ini"));
        ResetCurrentUser();
        dm = ConnectTestSession(db);
        TavrinUtils::InitializeDialogs();
        QorDBControls::Register();
        errors.clear();
        EventBoundary::OnException = [this](const Exception& e) { errors << e.Message(); };
        form = new TControlsForm();
        form->setObjectName("FormTest");
        form->resize(400, 300);
        ctrl = new TZ48Control(form);
        ctrl->setObjectName("Z48");
        ctrl->OnEnter = [this](TZ48Control*, QObject* c, bool) { log << "enter " + c->objectName(); };
        ctrl->OnExit = [this](TZ48Control*, QObject* c, bool) {
            log << "exit " + c->objectName() + " " + c->property("text").toString();
        };
        ctrl->OnChange = [this](TZ48Control*, QObject* c, bool) { log << "change " + c->objectName(); };
        outside = new QLineEdit(form);
        outside->setObjectName("outside");
        outside->move(200, 250);
    }
    void TearDown() override
    {
        // The handler captures this fixture, so it must go before the fixture does.
        EventBoundary::OnException = nullptr;
        // The form owns the queries and data sources, so it goes before the session in dm that
        // they work on.
        delete form;
        TavrinUtils::FinalizeDialogs();
        // Fails a test that scripted an answer for a dialog which never came up.
        EXPECT_TRUE(answers.ScriptDone());
        dm.reset();
        ResetCurrentUser();
        TavrinCommon::SetLocalStoreFile({});
        QLocale::setDefault(QLocale::c());
    }
    void show()
    {
        form->show();
        QApplication::setActiveWindow(form);
        // The focus starts outside, so that the first setFocus() on a control is a real entry.
        outside->setFocus();
    }
    template <class T>
    T* add(const QString& name, int y)
    {
        auto* c = new T(form);
        c->setObjectName(name);
        c->move(0, y);
        return c;
    }
    // A query dataset over a table of the test database, editable by dbrid.
    TQorQuery2* query(const QString& sql)
    {
        auto* q = new TQorQuery2(form);
        q->SetSQL(sql);
        q->Open(false);
        return q;
    }
    QWidget* focused() const { return QApplication::focusWidget(); }

    QTemporaryDir store;
    TestDatabase db;
    std::unique_ptr<TDM1> dm;
    ScriptedAnswerer answers;
    QStringList errors;
    QStringList log;
    TForm* form = nullptr;
    TZ48Control* ctrl = nullptr;
    QLineEdit* outside = nullptr;
};
