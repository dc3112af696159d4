/*
 * Builds the surroundings that a grid-control test runs in. TGridOnForm fills a three-row dataset,
 * then hangs a source, a form, a grid and its views on it in that order, because the views make
 * their columns from the open dataset. GridControlDbTest puts dialogs, user and session in place
 * before each test and takes them down afterwards. Exceptions that reach the event boundary are
 * gathered in errors, and a test must check that list itself, while unused scripted answers fail
 * it in TearDown.
 */
#pragma once
// A form holding a grid control with one or two views over a client dataset, a session on
// a fresh test database whose login is employee 7, and the dialog routines answered from a
// script.
#include "Komponenten/Controls/QorDBGrid2.h"
#include "Komponenten/Controls/QorGridView.h"
#include "Komponenten/TavrinUtils.Dialogs.h"
#include "Komponenten/TavrinUtils.FormLookup.h"
#include "outside/Fendril280/UUserRights.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/QorDM_Gorvath.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/ui/EventBoundary.h"
#include "platform/ui/Form.h"
#include "tests/dialogs/ScriptedAnswerer.h"
#include "tests/support/TestSession.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

// Answers IFindModuleName from a plain field, so a test can choose the module name after the form
// is built and before LoadF2 needs it. The name is empty until then.
class TGridTestForm : public TForm, public IFindModuleName
{
    Q_OBJECT
    Q_INTERFACES(IFindModuleName)
public:
    using TForm::TForm;
    QString F2ModuleName; // the module name the F2 definitions are filed under
    QString GetModulName() override { return F2ModuleName; }
};

// One form with a grid: the main view "tvMain" over fields a, b, c, d and, when asked,
// the detail view "tvDetail" over the same rows.
struct TGridOnForm
{
    explicit TGridOnForm(bool withDetail = false)
    {
        cds.FieldDefs().Add(QStringLiteral("a"), ftInteger);
        cds.FieldDefs().Add(QStringLiteral("b"), ftString, 20);
        cds.FieldDefs().Add(QStringLiteral("c"), ftString, 20);
        cds.FieldDefs().Add(QStringLiteral("d"), ftFloat);
        cds.CreateDataSet();
        cds.AppendRecord({1, QStringLiteral("eins"), QStringLiteral("Apfel"), 1.5});
        cds.AppendRecord({2, QStringLiteral("zwei"), QStringLiteral("Birne"), 2.5});
        cds.AppendRecord({3, QStringLiteral("drei"), QStringLiteral("apfelmus"), 3.5});
        cds.First();
        source.SetDataSet(&cds);
        form = new TGridTestForm();
        form->setObjectName(QStringLiteral("GridTestForm"));
        form->resize(600, 400);
        grid = new TQorDBGrid2(form);
        grid->setObjectName(QStringLiteral("grdList"));
        grid->resize(600, 400);
        main = AddView(QStringLiteral("tvMain"));
        if (withDetail)
            detail = AddView(QStringLiteral("tvDetail"));
    }
    // The destructor body runs before the members go, so the grid and its views are gone before
    // the source and dataset they read.
    ~TGridOnForm() { delete form; }
    TQorGridView* AddView(const QString& name)
    {
        auto* view = new TQorGridView();
        view->SetName(name);
        view->SetDataSource(&source);
        view->CreateAllColumns();
        // The names match the field names of the F2 definitions: "tvMain" and field "a" give
        // "tvMaina".
        for (int i = 0; i < view->ColumnCount(); ++i)
            view->Column(i).Name = name + view->Column(i).FieldName;
        grid->AddView(view);
        return view;
    }
    TClientDataSet cds;
    TDataSource source;
    TGridTestForm* form = nullptr;
    TQorDBGrid2* grid = nullptr;
    TQorGridView* main = nullptr;
    TQorGridView* detail = nullptr;
};

class GridControlDbTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TavrinUtils::InitializeDialogs();
        ResetCurrentUser();
        // Ties the database login to employee 7 before the session connects.
        db.exec(QStringLiteral("INSERT INTO llv (ll_minr, ll_ad_krz, ll_db_usename) VALUES (7, 'TU', current_user)"));
        dm = ConnectTestSession(db);
        TDM1::GetZ48Events(nullptr, true);
        errors.clear();
        EventBoundary::OnException = [this](const Exception& e) { errors << e.Message(); };
    }
    void TearDown() override
    {
        // The handler captures this, so it must not outlive the fixture.
        EventBoundary::OnException = nullptr;
        TavrinUtils::FinalizeDialogs();
        // A scripted answer left over means that an expected dialog never appeared.
        EXPECT_TRUE(answers.ScriptDone());
        dm.reset();
        ResetCurrentUser();
    }
    QStringList Events()
    {
        QStringList lines;
        TDM1::GetZ48Events(&lines, true);
        return lines;
    }
    static bool Contains(const QStringList& lines, const QString& text)
    {
        for (const QString& l : lines)
            if (l.contains(text))
                return true;
        return false;
    }

    TestDatabase db;
    std::unique_ptr<TDM1> dm;
    ScriptedAnswerer answers;
    QStringList errors;
};
