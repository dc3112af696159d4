// The grid kit's filter builder runs through the system's dialog answerer: a test answers
// it like any other dialog, and what it answers is what the filter gets.
#include "Komponenten/Controls/QorGridFilterDialogs.h"
#include "Komponenten/Controls/QorGridView.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/grid/GridFilterWidgets.h"
#include "platform/ui/Form.h"
#include "tests/dialogs/ScriptedAnswerer.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Runs the grid's filter builder twice over five in-memory rows, with a scripted answerer in place
// of a user. The same callback fills in one condition each time, so only the scripted result
// differs: the cancelled run must leave the filter empty, the accepted one must apply it.
TEST(QorGridFilterRouteTest, BuilderIsAnsweredThroughTheDialogAnswerer)
{
    TClientDataSet cds;
    cds.FieldDefs().Add(QStringLiteral("id"), ftInteger);
    cds.FieldDefs().Add(QStringLiteral("name"), ftString, 20);
    cds.CreateDataSet();
    for (int i = 1; i <= 5; ++i)
        cds.AppendRecord({i, QStringLiteral("n%1").arg(i)});
    TDataSource source;
    source.SetDataSet(&cds);
    TQorGridView view;
    view.SetDataSource(&source);
    view.CreateAllColumns();

    QorGridFilterDialogs::Install();
    ScriptedAnswerer answers;
    answers.whileShown = [](const TShownDialog& shown) {
        auto* builder = qobject_cast<TGridFilterBuilder*>(shown.Dialog);
        // A fatal assertion in a lambda leaves only the lambda, so the null check protects the
        // lines below it but does not end the test.
        ASSERT_NE(builder, nullptr);
        QTreeWidgetItem* added = builder->AddCondition();
        // Entries are picked by their data, not by position or caption, so reordering or
        // translating the lists does not matter.
        builder->FieldCombo(added)->setCurrentIndex(builder->FieldCombo(added)->findData(QStringLiteral("id")));
        builder->OperatorCombo(added)->setCurrentIndex(builder->OperatorCombo(added)->findData(int(TGridFilterOperator::GreaterEqual)));
        builder->ValueEdit(added)->setText(QStringLiteral("4"));
    };
    answers.Then(mrCancel).Then(mrOk);
    EXPECT_FALSE(view.ShowFilterBuilder());
    EXPECT_TRUE(view.DataController().Filter().IsEmpty());
    EXPECT_TRUE(view.ShowFilterBuilder());
    // Ids run from 1 to 5, so "id >= 4" keeps 4 and 5.
    EXPECT_EQ(view.DataController().FilteredRecordCount(), 2);
    // Fatal, because the checks below index into the list.
    ASSERT_EQ(answers.shown.size(), 2);
    EXPECT_EQ(answers.shown[0].Kind, TShownDialogKind::Input);
    EXPECT_EQ(answers.shown[0].Caption, QStringLiteral("Filter Builder"));
    EXPECT_EQ(ResultsOf(answers.shown[0]), (QList<int>{mrOk, mrCancel}));
    EXPECT_TRUE(answers.ScriptDone());
    QorGridFilterDialogs::Uninstall();
}

} // namespace
