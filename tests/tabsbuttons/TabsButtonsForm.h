#pragma once
// A form on a test database with a session, a private last-value store, the dialog
// routines with a scripted answerer and a recording form controller, for the module-form
// controls of the status bar, tab, radio group, enum combo, button, memo, splitter and
// balloon-hint families.
#include "Komponenten/Controls/QorControls.Families.h"
#include "Komponenten/Controls/QorDBControls.h"
#include "Komponenten/TavrinUtils.Dialogs.h"
#include "Komponenten/Z48Control.h"
#include "outside/Fendril280/UUserRights.h"
#include "outside/Gorvath280/TavrinCommon.Settings.h"
#include "platform/ui/EventBoundary.h"
#include "platform/ui/Form.h"
#include "tests/dialogs/ScriptedAnswerer.h"
#include "tests/support/TestSession.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

class TTabsButtonsForm : public TForm
{
    Q_OBJECT
public:
    using TForm::TForm;
};

// A form class that counts as a module form by its base class name.
class TModulForm : public TForm
{
    Q_OBJECT
public:
    using TForm::TForm;
};
class TSomeModule : public TModulForm
{
    Q_OBJECT
public:
    using TModulForm::TModulForm;
};

class TabsButtonsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        TavrinCommon::SetLocalStoreFile(store.filePath("lastvalues.ini"));
        ResetCurrentUser();
        dm = ConnectTestSession(db);
        TavrinUtils::InitializeDialogs();
        QorDBControls::Register();
        QorControlsFamilies::Register();
        errors.clear();
        EventBoundary::OnException = [this](const Exception& e) { errors << e.Message(); };
        form = new TTabsButtonsForm();
        form->setObjectName("FormTest");
        form->resize(600, 400);
        ctrl = new TZ48Control(form);
        ctrl->setObjectName("Z48");
        ctrl->OnEnter = [this](TZ48Control*, QObject* c, bool) { log << "enter " + c->objectName(); };
        ctrl->OnExit = [this](TZ48Control*, QObject* c, bool) { log << "exit " + c->objectName(); };
        ctrl->OnChange = [this](TZ48Control*, QObject* c, bool) { log << "change " + c->objectName(); };
        outside = new QLineEdit(form);
        outside->setObjectName("outside");
        outside->move(400, 370);
    }
    void TearDown() override
    {
        EventBoundary::OnException = nullptr;
        delete form;
        QorControlsFamilies::Unregister();
        TavrinUtils::FinalizeDialogs();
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
        outside->setFocus();
    }
    // A control owned by and placed on the form.
    template <class T>
    T* add(const QString& name, QWidget* parent = nullptr)
    {
        auto* c = new T(parent ? parent : form);
        Components::SetOwner(c, form);
        c->setObjectName(name);
        return c;
    }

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
