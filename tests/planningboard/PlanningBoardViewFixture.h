/*
 * Adds the user interface to the database fixture, so that tests can drive real grid views over
 * the board. The views start without columns or a data source: a test calls AddColumns and
 * attaches the board's sub-views itself, then uses Rows to see which layouts reached the database.
 * Teardown removes the form before the board and the connection.
 */
#pragma once
// A planning-board form: two grid views side by side over resources 7 and 12 of one group,
// a session whose login is employee 7, and the dialog routines answered from a script.
#include "tests/planningboard/PlanningBoardFixture.h"

#include "planningboard/UPlantafel.GridViewCustomDS.h"
#include "Komponenten/Controls/QorGridLayout.h"
#include "Komponenten/TavrinUtils.Dialogs.h"
#include "outside/Fendril280/UUserRights.h"
#include "platform/ui/Form.h"
#include "tests/dialogs/ScriptedAnswerer.h"

#include <QHBoxLayout>

// Layouts are stored with this class name as their group, so renaming it breaks the tests that
// query for it. Q_OBJECT makes Qt report this name instead of TForm's.
class TPlanningTestForm : public TForm
{
    Q_OBJECT
public:
    using TForm::TForm;
};

class PlanningBoardViewTest : public PlanningBoardTest
{
protected:
    void SetUp() override
    {
        TavrinUtils::InitializeDialogs();
        PlanningBoardTest::SetUp();
        // Ties the database login to employee 7, the number private layouts are saved under. The
        // user is reset after the insert so that the next lookup finds this row.
        Exec("INSERT INTO llv (ll_minr, ll_ad_krz, ll_db_usename) VALUES (7, 'TU', current_user)");
        ResetCurrentUser();
        form = new TPlanningTestForm();
        form->setObjectName(QStringLiteral("PlanningForm"));
        form->resize(900, 500);
        auto* layout = new QHBoxLayout(form);
        for (int r : {7, 12}) {
            auto* view = new TQorGridViewCustomDS(form);
            // The object name doubles as the layout name when no save name is set, giving tvRes7
            // for views[0] and tvRes12 for views[1].
            view->setObjectName(QStringLiteral("tvRes%1").arg(r));
            layout->addWidget(view);
            views.append(view);
        }
    }
    void TearDown() override
    {
        // Deletes the views as children of the form while the board they may be attached to still
        // exists.
        delete form;
        TavrinUtils::FinalizeDialogs();
        // Fails a test that left scripted answers unused.
        EXPECT_TRUE(answers.ScriptDone());
        PlanningBoardTest::TearDown();
        ResetCurrentUser();
    }
    // Columns: the calendar week, the entity's number (information row), the hours, and
    // the week's sum of hours.
    void AddColumns(TQorGridViewCustomDS& v)
    {
        // The new column is taken to be the last one, so the order of the calls below fixes the
        // indexes 0 to 3 that tests use.
        auto bind = [&](const char* name, const char* field, TQorGridItemCustomDSFieldKind kind, const char* format = "") {
            v.CreateItem(QString::fromUtf8(name));
            TQorGridItemCustomDSDataBinding& b = *v.DataBinding(v.ColumnCount() - 1);
            b.FieldName = QString::fromUtf8(field);
            b.FieldKind = kind;
            b.DisplayFormat = QString::fromUtf8(format);
            return &b;
        };
        bind("colWeek", "_yweek", TQorGridItemCustomDSFieldKind::Data);
        bind("colEntity", "a2_n", TQorGridItemCustomDSFieldKind::Data);
        bind("colHours", "ti_hours", TQorGridItemCustomDSFieldKind::Data, "0.00");
        // An aggregate has no field name, only an expression and a level. For resource 7 in week
        // 10 it gives 2.50 + 1.00 + 3.00 + 4.00 + 0.75 = 11.25.
        auto* sum = bind("colWeekSum", "", TQorGridItemCustomDSFieldKind::Aggregate, "0.00");
        sum->AggExpression = QStringLiteral("Sum(ti_hours)");
        sum->AggGroupingLevel = ptfldWeek;
    }
    // The condition may use columns of both tables. Rows marked as deleted are counted too unless
    // it excludes them.
    int Rows(const char* where = "true")
    {
        auto q = dm->GetQorDatabase().OpenSql(
            QStringLiteral("SELECT count(*) FROM gridlayout JOIN itemlist ON il_id = gl_item WHERE %1").arg(QString::fromUtf8(where)));
        return q->Fields()[0]->AsInteger();
    }

    ScriptedAnswerer answers;
    TPlanningTestForm* form = nullptr;
    QList<TQorGridViewCustomDS*> views;
};
