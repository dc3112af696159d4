/*
 * Builds a fresh database, session and form for each test and takes them down in nearly the
 * reverse order. The texts are inserted before ReloadTextX reads them, and the controls are
 * registered before a test can create one by class name. Exceptions that reach the event boundary
 * do not fail a test by themselves: they are collected in errors, and a test that cares has to
 * check that list.
 */
#pragma once
// A form on a test database with a session, the text table and field aliases the captions
// come from, the dialog routines with a scripted answerer and the basic controls started.
#include "Komponenten/Controls/QorControls.Register.h"
#include "Komponenten/TavrinUtils.Dialogs.h"
#include "outside/Fendril280/UUserRights.h"
#include "outside/Gorvath280/TavrinCommon.Settings.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/EventBoundary.h"
#include "platform/ui/Form.h"
#include "tests/dialogs/ScriptedAnswerer.h"
#include "tests/support/TestSession.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

class TBasicForm : public TForm
{
    Q_OBJECT
public:
    using TForm::TForm;
};

class BasicControlsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TavrinCommon::SetLocalStoreFile(store.filePath("lastvalues.ini"));
        ResetCurrentUser();
        // An alias leads to its caption in two steps: 'kdnr' names text 201, which is
        // 'Kundennummer'.
        db.exec("INSERT INTO text0 (t_nr, t_feld0) VALUES (100, 'Kunde'), (101, 'Kunde Nr.'), "
                "(1234, 'Speichern'), (200, ' Adresse '), (201, 'Kundennummer'), (202, 'Lieferant')");
        db.exec("INSERT INTO fieldalias (fa_fieldname, fa_textno) VALUES ('kdnr', 201), ('lfnr', 202)");
        dm = ConnectTestSession(db);
        TDM1::ReloadTextX();
        TavrinUtils::InitializeDialogs();
        QorControls::InitializeUnit();
        QorControls::Register();
        errors.clear();
        EventBoundary::OnException = [this](const Exception& e) { errors << e.Message(); };
        form = new TBasicForm();
        form->setObjectName("FormBasic");
        form->resize(600, 400);
    }
    void TearDown() override
    {
        EventBoundary::OnException = nullptr;
        // Takes the controls with it, so it comes before their classes are unregistered and the
        // session ends.
        delete form;
        QorControls::Unregister();
        QorControls::FinalizeUnit();
        TavrinUtils::FinalizeDialogs();
        EXPECT_TRUE(answers.ScriptDone());
        dm.reset();
        ResetCurrentUser();
        TavrinCommon::SetLocalStoreFile({});
    }
    // A control created through the class registry: owned by owner, parented to it.
    template <class T>
    T* create(QObject* owner, const QString& name)
    {
        // T needs its own Q_OBJECT: without it className() would give the base class's name. An
        // object of another type gives nullptr.
        auto* c = qobject_cast<T*>(ClassRegistry::Create(QString::fromLatin1(T::staticMetaObject.className()), owner));
        if (c && !name.isEmpty())
            Components::SetName(c, name);
        return c;
    }

    QTemporaryDir store;
    TestDatabase db;
    std::unique_ptr<TDM1> dm;
    ScriptedAnswerer answers;
    QStringList errors;
    TForm* form = nullptr;
};
