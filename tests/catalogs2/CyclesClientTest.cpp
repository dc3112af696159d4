// What the cycle windows share: defaults of a new cycle, the both-or-neither rule, the row
// colours, and running all cycles for administrators only.
#include "System/UFormCycles.h"
#include "outside/Fendril280/UUserRights.h"
#include "outside/Gorvath280/QorDB.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "tests/support/TestSession.h"

#include <QColor>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

using namespace UFormCycles;

// Checks the client-side rules for cycles on an in-memory dataset and the run over all cycles
// against a test database. MakeCycles supplies the four columns the rule functions work on, and
// the caller then opens a row for them to fill or clear. The run is judged by the recorded SQL as
// well as by its effect on the table, so that a refusal can be told from a run that merely failed.
void MakeCycles(TClientDataSet& cds)
{
    cds.FieldDefs().Add(QStringLiteral("cyc_active"), ftBoolean);
    cds.FieldDefs().Add(QStringLiteral("cyc_interval"), ftString, 30);
    cds.FieldDefs().Add(QStringLiteral("cyc_multi"), ftInteger);
    cds.FieldDefs().Add(QStringLiteral("cyc_float"), ftInteger);
    cds.CreateDataSet();
}

TEST(CyclesClient, DefaultsAndBothOrNeither)
{
    TClientDataSet cds;
    MakeCycles(cds);
    // The defaults are written into the current row, so one must be open for input first.
    cds.Append();
    SetNewCycleDefaults(cds);
    EXPECT_EQ(cds.FieldByName(QStringLiteral("cyc_active"))->Value(), QVariant(true));
    // The trailing blank belongs to the value; cycle_intervals delivers its texts in the same
    // form.
    EXPECT_EQ(cds.FieldByName(QStringLiteral("cyc_interval"))->AsString(), QStringLiteral("1 mons "));
    EXPECT_EQ(cds.FieldByName(QStringLiteral("cyc_multi"))->AsInteger(), 1);
    EXPECT_EQ(cds.FieldByName(QStringLiteral("cyc_float"))->AsInteger(), 14);

    const QVariant null;
    // One value without the other clears both; a full or an empty pair stays as it is. QString()
    // counts as a missing interval just like a null variant.
    const struct
    {
        QVariant multi, interval;
        bool kept;
    } cases[] = {
        {2, QStringLiteral("7 days "), true},
        {null, QStringLiteral("1 mons "), false},
        {3, null, false},
        {3, QString(), false},
        {null, null, true},
    };
    for (const auto& c : cases) {
        // Both fields are set anew in each round, so nothing carries over from the case before.
        cds.FieldByName(QStringLiteral("cyc_multi"))->SetValue(c.multi);
        cds.FieldByName(QStringLiteral("cyc_interval"))->SetValue(c.interval);
        BothOrNeither(cds);
        const QVariant multi = cds.FieldByName(QStringLiteral("cyc_multi"))->Value();
        const QVariant interval = cds.FieldByName(QStringLiteral("cyc_interval"))->Value();
        if (c.kept) {
            EXPECT_EQ(multi.toString(), c.multi.toString()) << c.multi.toString().toStdString();
            EXPECT_EQ(interval.toString(), c.interval.toString()) << c.interval.toString().toStdString();
        } else {
            EXPECT_TRUE(multi.isNull() && interval.isNull()) << c.multi.toString().toStdString() << "/" << c.interval.toString().toStdString();
        }
    }
    // The row served only as a workspace and is dropped without being posted.
    cds.Cancel();
}

TEST(CyclesClient, RowColoursBySourceAndState)
{
    const QVariant missing;
    // A null first argument means that the source is missing, and it outranks the second one: both
    // calls give the same colour.
    EXPECT_EQ(RowColour(missing, true), qRgb(252, 199, 124));
    EXPECT_EQ(RowColour(missing, false), qRgb(252, 199, 124)); // a missing source tells more than inactivity
    EXPECT_EQ(RowColour(true, true), qRgb(247, 182, 166));
    EXPECT_EQ(RowColour(false, false), qRgb(200, 200, 200));
    // A present source and an active cycle give no colour at all, which is different from
    // returning white.
    EXPECT_FALSE(RowColour(false, true).has_value());
}

TEST(CyclesClient, RunAllIsForAdministratorsAndRunsBothStatementsInOrder)
{
    TestDatabase db;
    auto dm = ConnectTestSession(db);
    // Begins today without lead time, so the cycle is due and a run must leave a trace in
    // cyc_lasterm.
    db.exec(QStringLiteral("INSERT INTO cycles (cyc_src_key, cyc_src_dbrid, cyc_interval, cyc_multi, cyc_begin, cyc_float) "
                           "VALUES ('x', 1, '7 days ', 1, current_date, 0)"));
    TQorDatabase& qdb = dm->GetQorDatabase();
    QStringList log;
    TDM1::GetSQLLog(nullptr, true, false);
    // No rights were loaded into this object, so it must be refused.
    TUserRights nobody;
    EXPECT_THROW(RunAllCycles(qdb, nobody), EUserRights);
    TDM1::GetSQLLog(&log, true, true);
    // The exception alone is not enough: the check has to come before the first statement is sent.
    EXPECT_FALSE(log.join(u'\n').contains(QStringLiteral("autoVertrag"))) << log.join(u'\n').toStdString();
    log.clear();
    EXPECT_TRUE(db.scalar(QStringLiteral("SELECT cyc_lasterm FROM cycles")).isNull());

    TUserRights admin;
    admin.LoadRights(TestDatabase::user()); // the test cluster's superuser
    TDM1::GetSQLLog(nullptr, true, false);
    RunAllCycles(qdb, admin);
    TDM1::GetSQLLog(&log, true, true);
    // With a regular expression, indexOf must match the whole entry, hence the .* at both ends.
    const qsizetype auto_ = log.indexOf(QRegularExpression(QStringLiteral(".*SELECT autoVertrag\\(\\);.*")));
    const qsizetype exe = log.indexOf(QRegularExpression(QStringLiteral(".*SELECT exeCycles\\(\\);.*")));
    // A missing entry gives -1, and the comparison below would then pass for any exeCycles found.
    ASSERT_GE(auto_, 0) << log.join(u'\n').toStdString();
    EXPECT_GT(exe, auto_) << log.join(u'\n').toStdString();
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT cyc_lasterm = current_date FROM cycles")).toString(), QStringLiteral("t"));
}

} // namespace
