/*
 * Checks the Gantt frame from its stored data to its painted pixels: columns, tasks, values,
 * resources, views and order trees built from numeric keys. Most tests drive a fresh frame through
 * its public calls, then read task order and levels through Ids and error texts through ErrorOf.
 * The larger tree tests put their adds between BeginUpdate(true) and EndUpdate, which arranges the
 * rows; outside that bracket a parent must exist before its child. The painting tests fix size,
 * view and start date before rendering, since the expected pixels depend on all three. Label
 * fitting and link routes are checked through static functions, without a frame.
 */
#include "Komponenten/Controls/QorGanttFrame.h"

#include "Komponenten/UQorDialogAnswerer.h"

#include <QDate>
#include <QDir>
#include <QImage>
#include <QLayout>
#include <QToolButton>
#include <gtest/gtest.h>
#include <cmath>

namespace {

// Counts days from 30 December 1899 and adds the time as a fraction of the 1440 minutes in a day:
// 13:30 is 810 / 1440 = 0.5625. Whole dates are whole numbers, so tests can compare them exactly.
double Day(int y, int m, int d, int h = 0, int min = 0)
{
    return double(QDate(1899, 12, 30).daysTo(QDate(y, m, d))) + (h * 60 + min) / 1440.0;
}

// Turns a thrown Exception into its text, so a test can compare the whole message. A call that
// throws nothing gives a marker instead of an empty string, and exceptions of other types pass
// through to the test.
template <class F>
QString ErrorOf(F&& f)
{
    try {
        f();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QStringLiteral("<no error>");
}

// Writes each task as ID@level in list order, so one comparison checks number, order and nesting
// together.
QStringList Ids(const TGanttFrame& g)
{
    QStringList ids;
    for (const auto& t : g.Tasks())
        ids << QStringLiteral("%1@%2").arg(t->GUID).arg(t->OutlineLevel);
    return ids;
}

} // namespace

TEST(GanttFrame, ColumnAddWidthsAndErrors)
{
    TGanttFrame g;
    // Removes the default columns, which would otherwise add to the width sum and could clash with
    // the types added below.
    g.Column_Reset(grcNone);
    // The width also carries visibility: -35 gives a hidden column of 35. The values 0, 1 and -1
    // ask for the default of the type, here 35 for indicator and mode, 100 for value and finish.
    // With 0 the type decides on visibility too: the indicator shows, the extended value is
    // hidden.
    const struct { QString name; TGanttColumnType type; int width; bool visible; int expectedWidth; } cases[] = {
        {"Kapaz", gctExtendetValue, -35, false, 35},
        {"Ind", gctIndicator, 0, true, 35},
        {"ModeCol", gctMode, -1, false, 35},
        {"Wert", gctExtendetValue, 0, false, 100},
        {"Start", gctStart, 120, true, 120},
        {"Ende", gctFinish, 1, true, 100},
    };
    for (const auto& c : cases) {
        TGanttColumn* col = g.Column_Add(c.name, c.type, c.width);
        ASSERT_NE(col, nullptr) << c.name.toStdString();
        EXPECT_EQ(col->Visible, c.visible) << c.name.toStdString();
        EXPECT_EQ(col->Width, c.expectedWidth) << c.name.toStdString();
    }
    // Captions are compared without regard to case, so "KAPAZ" clashes with "Kapaz".
    EXPECT_EQ(ErrorOf([&] { g.Column_Add("KAPAZ", gctExtendetValue, 10); }),
              "TGanttFrame.Column_Add: Column \"KAPAZ\" already exists");
    // Start is allowed once whatever its caption, while extended values may repeat under different
    // captions, as the next call shows.
    EXPECT_EQ(ErrorOf([&] { g.Column_Add("Start2", gctStart, 10); }), "TGanttFrame.Column_Add: Column gctStart already exists");
    EXPECT_NE(g.Column_Add("Other", gctExtendetValue, 10), nullptr);
    // A resource-sheet-only type answers with the resource column; a name type goes on both sheets.
    TGanttColumn* group = g.Column_Add("Gruppe", gctResourceGroup, 50);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(g.ResourceColumns().back().get(), group);
    g.Column_Add("Name", gctName, 80);
    EXPECT_EQ(g.ResourceColumns().back()->Caption, "Name");
    // The name column is on both sheets; the search, again blind to case, answers with the chart's
    // one.
    EXPECT_EQ(g.Column_Find_ByName("name"), g.ChartColumns().back().get());
    EXPECT_EQ(g.Column_Find_ByType(gctResourceGroup), group);

    // Sheet width: row header 35 + 1 + visible chart columns.
    g.ColumnSheet_Width_Set(0);
    // That is 381. The hidden Kapaz, ModeCol and Wert add nothing, nor does Gruppe, which is only
    // on the resource sheet.
    EXPECT_EQ(g.ColumnSheetWidth(), 35 + 1 + 35 + 120 + 100 + 10 + 80);
}

TEST(GanttFrame, ColumnPresets)
{
    TGanttFrame g;
    ASSERT_EQ(g.ChartColumns().size(), 3u); // the frame starts with its default layout
    EXPECT_EQ(g.ChartColumns()[2]->Caption, "Name");
    // Only the 150 of the name column is added to the row header, as the other two default columns
    // are hidden.
    EXPECT_EQ(g.ColumnSheetWidth(), 35 + 1 + 150);
    g.Column_Reset(grcPlantafel);
    // A reset replaces the layout: 16 columns, not 3 + 16.
    EXPECT_EQ(g.ChartColumns().size(), 16u);
    EXPECT_EQ(g.ColumnSheetWidth(), 495);
    EXPECT_EQ(g.Column_Find_ByName("AG-Typ")->Width, 20);
    EXPECT_FALSE(g.Column_Find_ByName("AG-Typ")->Visible);
    g.Column_Reset(grcSystemDefault);
    EXPECT_EQ(g.ColumnSheetWidth(), 200);
    g.Column_Reset(grcNone);
    EXPECT_TRUE(g.ChartColumns().empty());
    EXPECT_TRUE(g.ResourceColumns().empty());
}

TEST(GanttFrame, TasksIdsParentsAndMilestones)
{
    TGanttFrame g;
    // An empty ID is replaced by "id" and a running number.
    TGanttTask* a = g.Task_Add("", "A", Day(2024, 3, 1), Day(2024, 3, 2), clDefault);
    TGanttTask* b = g.Task_Add("", "B", Day(2024, 3, 1), Day(2024, 3, 2), clDefault);
    EXPECT_EQ(a->GUID, "id1");
    EXPECT_EQ(b->GUID, "id2");
    g.Task_Group_Add("G", "Gruppe", Day(2024, 3, 1), Day(2024, 3, 9), clBlue);
    g.Task_AddInto("G", "G1", "eins", Day(2024, 3, 1), Day(2024, 3, 3), clDefault);
    g.Task_AddInto("G1", "G11", "eins-eins", Day(2024, 3, 1), Day(2024, 3, 2), clDefault);
    g.Task_Add("C", "C", Day(2024, 3, 5), Day(2024, 3, 6), clDefault);
    g.Task_AddInto("G", "G2", "zwei", Day(2024, 3, 4), Day(2024, 3, 1), clDefault); // finish before start
    // Task_AddInto puts a row behind the last descendant of its parent, one level deeper than the
    // parent. So G2, added after C, still lands between G11 and C.
    EXPECT_EQ(Ids(g), QStringList({"id1@1", "id2@1", "G@1", "G1@2", "G11@3", "G2@2", "C@1"}));
    const TGanttTask* g2 = g.Task_Find_ByID("G2");
    // The finish of 1 March lies before the start of 4 March. It is raised to the start, and a
    // task without length counts as a milestone.
    EXPECT_TRUE(g2->Milestone);
    EXPECT_EQ(g2->Finish, Day(2024, 3, 4));
    EXPECT_TRUE(g.Task_Find_ByID("G")->Summary);

    EXPECT_EQ(ErrorOf([&] { g.Task_Add("C", "again", 1, 2, clDefault); }), "TGanttFrame.Task_Add: dupplicate Task \"C\"");
    EXPECT_EQ(ErrorOf([&] { g.Task_AddInto("nope", "", "x", 1, 2, clDefault); }),
              "TGanttFrame.Task_Add: parent nope not found");
    // Both IDs exist, but a group row can't be linked and is answered as not found. G1, an
    // ordinary task with a child, can be linked below.
    EXPECT_EQ(ErrorOf([&] { g.Task_Connection_Add("G", "C"); }),
              "TGanttFrame.Task_Connection_Add: Task \"G\" or \"C\" not found");
    g.Task_Connection_Add("G1", "C");
    ASSERT_EQ(g.Task_Find_ByID("C")->Predecessors.size(), 1);
    // The link is kept at the successor and refers to the predecessor by its numeric UID, not by
    // the ID string.
    EXPECT_EQ(g.Task_Find_ByID("C")->Predecessors[0].PredecessorUID, g.Task_Find_ByID("G1")->UID);

    // Blank rows, and numbering that starts again after clearing.
    TGanttTask* blank = g.Task_Blank_Add("G");
    EXPECT_TRUE(blank->Blank);
    EXPECT_EQ(blank->GUID, "id4"); // the failed add above took id3 before its parent check
    g.Task_Clear();
    EXPECT_EQ(g.TaskCount(), 0);
    EXPECT_EQ(g.Task_Add("", "again", 1, 2, clDefault)->GUID, "id1");
}

TEST(GanttFrame, ValuesResourcesAndSelection)
{
    TGanttFrame g;
    g.CustomValue_Register("Kapaz", false, false);
    g.CustomValue_Register("Kapaz", false, false);
    g.CustomValue_Register("Kapaz", true, false);
    // Registering the same name with the same second argument again adds nothing. With true there,
    // the name gets a second attribute of its own.
    EXPECT_EQ(g.Attributes().size(), 2);
    g.Task_Add("T1", "eins", Day(2024, 1, 1), Day(2024, 1, 2), clDefault);
    g.Task_Add("T2", "zwei", Day(2024, 1, 3), Day(2024, 1, 4), clDefault);
    // The list is read as name and value pairs, so the last name, which has no value, is dropped.
    // Status was not registered and is stored with field ID 0.
    g.Task_Value_Set("T1", QStringList{"Kapaz", "5", "Status", "frei", "Rest"});
    EXPECT_EQ(g.Task_Value_Get("T1", "Kapaz"), QVariant("5"));
    EXPECT_EQ(g.Task_Find_ByID("T1")->FindValue("Kapaz")->FieldID, g.Attributes()[0].FieldID);
    EXPECT_EQ(g.Task_Find_ByID("T1")->FindValue("Status")->FieldID, 0);
    EXPECT_FALSE(g.Task_Value_Get("T1", "Rest").isValid());
    EXPECT_FALSE(g.Task_Value_Get("nope", "Kapaz").isValid());
    // The stored text "5" matches the number 5. A null string finds no task, even though T2 has no
    // Kapaz value.
    EXPECT_EQ(g.Task_Find_ByValue("Kapaz", 5), g.Task_Find_ByID("T1"));
    EXPECT_EQ(g.Task_Find_ByValue("Kapaz", QString()), nullptr);
    EXPECT_EQ(ErrorOf([&] { g.CustomValue_Set("X", "a", 1); }), "TGanttFrame.CustomValue_Set: unknown Task X");
    EXPECT_EQ(ErrorOf([&] { g.CustomValue_Set("R", "a", 1, true); }), "TGanttFrame.CustomValue_Set: unknown Resource R");

    g.Task_Resource_Set("T1", "Dreherei");
    g.Task_Resource_Set("T2", "Fr\u00E4se");
    EXPECT_EQ(g.Task_Resource_Get("T1"), "Dreherei");
    g.Task_Resource_Set("T1", "Fr\u00E4se"); // moves the assignment
    EXPECT_EQ(g.Task_Resource_Get("T1"), QString::fromUtf8("Fr\u00E4se"));
    // Still one assignment for each of the two tasks: T1's was replaced, not joined by another.
    EXPECT_EQ(g.Assignments().size(), 2);
    g.Task_Resource_Set("T1", "");
    EXPECT_EQ(g.Task_Resource_Get("T1"), "");
    g.Task_Resource_Set("T2", 999); // a resource that does not exist: kept, but named by nobody
    // The empty name removed T1's assignment, and T2's was changed in place.
    EXPECT_EQ(g.Assignments().size(), 1);
    EXPECT_EQ(g.Task_Resource_Get("T2"), "");
    EXPECT_EQ(g.Resource_FindOrAdd(""), nullptr);
    g.CustomValue_Set(QString::fromUtf8("Fr\u00E4se"), "Kapaz", 8, true);
    EXPECT_EQ(g.CustomValue_Get(QString::fromUtf8("Fr\u00E4se"), "Kapaz", true), QVariant(8));

    QStringList changes;
    g.OnSelectionChanged = [&](QObject*, const QString& id) { changes << id; };
    g.Task_Selected_Set("T2");
    EXPECT_EQ(g.Task_Selected_Get(), "T2");
    EXPECT_EQ(g.Task_Selected_List(), QStringList{"T2"});
    g.Task_Selected_Clear();
    EXPECT_EQ(g.Task_Selected_Get(), "");
    EXPECT_TRUE(g.Task_Selected_List().isEmpty());
    // Clearing the selection is reported as well, with an empty ID.
    EXPECT_EQ(changes, QStringList({"T2", ""}));
}

TEST(GanttFrame, ViewCycleAndNames)
{
    TGanttFrame g;
    // The frame is not reset between cases, so an unknown or empty name leaves DaysView from the
    // case before. A plus anywhere is taken out, and the view after the remaining name is chosen,
    // starting again at HourView after the last. A lone plus has no name to look up, so it gives
    // HourView although YearsView is current.
    const struct { QString select; QString expected; } cases[] = {
        {"YearsView", "YearsView"}, {"+", "HourView"}, {"YearsView+", "RessourceView"}, {"TimelineDayView", "TimelineDayView"},
        {"TimelineDayView+", "HourView"}, {"daysview", "DaysView"}, {"CustomView", "DaysView"}, {"", "DaysView"},
        {"CustomView+", "HourView"}, {"Weeks+View", "MonthsView"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(g.View_Select(c.select));
        EXPECT_EQ(g.View_Name(), c.expected) << c.select.toStdString();
    }
    g.View_Select("QuartersView");
    g.ZoomIn();
    EXPECT_EQ(g.TimescaleUnit(), 7);
    EXPECT_EQ(g.View_Name(), ""); // a unit no view of the list uses
    g.ZoomIn();
    g.ZoomIn();
    // Two more steps from 7 would give 9, but 8 is the upper limit.
    EXPECT_EQ(g.TimescaleUnit(), 8);
}

TEST(GanttFrame, StartDateIsCutByUnit)
{
    TGanttFrame g;
    const double when = Day(2024, 3, 5, 13, 30); // a Tuesday
    // HourView cuts 13:30 back to noon, not to the full hour. WeeksView goes back to Monday, while
    // MonthsView cuts only to midnight and not to the first of the month.
    const struct { QString view; double expected; } cases[] = {
        {"HourView", Day(2024, 3, 5, 12, 0)},
        {"DaysView", Day(2024, 3, 5)},
        {"WeeksView", Day(2024, 3, 4)},
        {"MonthsView", Day(2024, 3, 5)},
    };
    for (const auto& c : cases) {
        g.View_Select(c.view);
        // The view must be chosen first, because its unit decides how the date is cut.
        g.SetStartDate(when);
        EXPECT_NEAR(g.StartDate(), c.expected, 1e-9) << c.view.toStdString();
    }
    g.View_Select("RessourceView");
    // The resource view has no time axis, so both ends read as 0.
    EXPECT_EQ(g.StartDate(), 0);
    EXPECT_EQ(g.EndDate(), 0);
}

TEST(GanttFrame, FirstAndLastDates)
{
    TGanttFrame g;
    EXPECT_EQ(g.Task_Date_First(), 0);
    // A blank row has no dates of its own; placed first, it must not become the starting value of
    // the search.
    g.Task_Blank_Add("0");
    g.Task_Add("M", "Meilenstein", Day(2024, 5, 1), Day(2024, 5, 1), clDefault);
    g.Task_Add("A", "a", Day(2024, 4, 1), Day(2024, 4, 20), clDefault);
    EXPECT_EQ(g.Task_Date_First(), Day(2024, 4, 1));
    // The milestone on 1 May is later than A's finish on 20 April, so tasks without length count
    // towards the last date.
    EXPECT_EQ(g.Task_Date_Last(), Day(2024, 5, 1));
}

TEST(GanttFrame, DebugText)
{
    TGanttFrame g;
    g.CustomValue_Register("Kapaz", false, true);
    g.Task_Add("T1", "Ein sehr langer Arbeitsgang", Day(2024, 3, 5, 13, 30), Day(2024, 3, 6), clDefault);
    g.Task_Add("T2", "zwei\r\nZeilen", Day(2024, 3, 6), Day(2024, 3, 6), clDefault);
    g.Task_Value_Set("T1", "Kapaz", "5");
    g.Task_Value_Set("T1", "Leer", QVariant());
    g.Task_Resource_Set("T1", "Dreherei");
    g.Task_Connection_Add("T1", "T2");
    g.Task_Selected_Set("T2");
    g.View_Select("DaysView");
    const QStringList lines = g.GetDebugText().split("\r\n");
    // The ID is read from the frame, so the expected text doesn't depend on how field IDs are
    // numbered.
    const int field = g.Attributes()[0].FieldID;
    ASSERT_GE(lines.size(), 10);
    // The name has 27 characters and is cut to 25 plus an ellipsis. Leer was not registered, hence
    // field ID 0, and its invalid value is written as NULL.
    EXPECT_EQ(lines[0], QStringLiteral("ID 1 \"T1\" Level 1 Name \"Ein sehr langer Arbeitsga\u2026\" 240305-133000..240306-000000 [] "
                                       "Res=1 Kapaz:%1=5 Leer:0=NULL").arg(field));
    // The CR LF in the name becomes a single mark, which keeps each task on one line for the split
    // above.
    EXPECT_EQ(lines[1], QStringLiteral("ID 2 \"T2\" Level 1 Name \"zwei\u2591Zeilen\" 240306-000000..240306-000000 "
                                       "[SELECTED Milestone] Res=-"));
    EXPECT_EQ(lines[2], "  Link to TaskUID 1 FinishToStart");
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[4], "Resource 1 : Dreherei");
    EXPECT_EQ(lines[5], "");
    // A hidden column is written with a negative width, the same sign rule as in Column_Add.
    EXPECT_EQ(lines[6], "Column 0 : Width -35, TdxGanttControlChartViewSheetIndicatorColumn : Indikatoren");
    EXPECT_EQ(lines[9], QStringLiteral("Attr 0 FieldID %1 Task: Kapaz").arg(field));
    EXPECT_EQ(lines[10], "ColumnSheetWidth 186, ViewName : DaysView");
    EXPECT_EQ(lines[11], ""); // the text ends with a line break
    EXPECT_EQ(lines.size(), 12);
}

TEST(GanttFrame, DescriptionShowsAMessageAndKeysAreRefused)
{
    TGanttFrame g;
    QStringList shown;
    UQorDialogAnswerer::Install([&](const TShownDialog& d) {
        shown << d.Text;
        return TDialogAnswer{d.DefaultResult};
    });
    g.Task_Add("T", "Drehen", 1, 2, clDefault);
    g.ShowTaskInformation(g.Task_Find_ByID("T"));
    EXPECT_TRUE(shown.isEmpty()); // no description, no box
    // The box takes its text from the custom value of this name and puts the task's name on the
    // line above.
    g.Task_Value_Set("T", "Description", "Welle 40 mm");
    g.ShowTaskInformation(g.Task_Find_ByID("T"));
    // The answerer refers to the local list, so it must be removed before the list goes out of
    // scope.
    UQorDialogAnswerer::Install({});
    EXPECT_EQ(shown, QStringList{"Drehen\nWelle 40 mm"});
}

TEST(GanttOrderTree, NodeIdentifiers)
{
    // A negative second number counts as 0. A first number of zero or below gives an empty ID,
    // whatever the other parts are.
    const struct { int abix, a2n; const char* row; const char* expected; } cases[] = {
        {12, 0, "R7", "12;0;R7"}, {12, 30, "R7", "12;30;R7"}, {12, -1, "R", "12;0;R"}, {0, 5, "R", ""}, {-3, 5, "R", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TGanttFrame::Task_Ident_Genereate__by_abix_a2n(c.abix, c.a2n, c.row), c.expected);
}

TEST(GanttOrderTree, TreeModeArrangesRollsUpAndOrders)
{
    TGanttFrame g;
    // With true, rows may name parents that are still to come; the tree is put together in
    // EndUpdate.
    g.BeginUpdate(true);
    // Children before parents, roots out of date order.
    g.Task_AddInto__ab2__by__abk(1, 1, 20, "", "Fr\u00E4sen", "F1", "", "r2", false, Day(2024, 3, 2), Day(2024, 3, 9), clDefault);
    g.Task_AddInto__ab2__by__abk(1, 1, 10, "", "Drehen", "D1", "Dreherei", "r1", true, Day(2024, 3, 1), Day(2024, 3, 3), clDefault);
    g.Task_Add__abk(0, 2, "P2", "", "Zweite", Day(2024, 2, 1), Day(2024, 2, 2), clDefault);
    g.Task_Add__abk(0, 1, "P1", "", "Erste", Day(2024, 4, 1), Day(2024, 4, 2), clDefault);
    g.Task_Add__abk(1, 3, "P3", "", "Unter", Day(2024, 3, 5), Day(2024, 3, 6), clDefault);
    g.EndUpdate(atmOrphanedIgnore);

    // Roots are sorted by start, so 2 from February comes before 1, though it was added first.
    // Below 1 the rows follow their starts of 1, 2 and 5 March.
    EXPECT_EQ(Ids(g), QStringList({"2@1", "1@1", "1;10;r1@2", "1;20;r2@2", "3@2"}));
    const TGanttTask* p1 = g.Task_Find_ByID("1");
    // The parent was added with 1 to 2 April, but its children replace these dates: the earliest
    // start is 1 March and the latest finish 9 March.
    EXPECT_EQ(p1->Start, Day(2024, 3, 1));
    EXPECT_EQ(p1->Finish, Day(2024, 3, 9));
    EXPECT_EQ(p1->Name, "P1 - Erste (1)");
    EXPECT_EQ(p1->Color, 0xFF0000);
    // The brackets hold the row's own number and, below a root, that of its parent.
    EXPECT_EQ(g.Task_Find_ByID("3")->Name, "P3 - Unter (3 1)");
    EXPECT_EQ(g.Task_Find_ByID("1;10;r1")->Color, 0xFF00FF);
    EXPECT_EQ(g.Task_Find_ByID("1;20;r2")->Color, 0x008000);
    EXPECT_EQ(g.Task_Value_Get("1;10;r1", "Arbeitspaket"), QVariant("10:D1"));
    EXPECT_EQ(g.Task_Resource_Get("1;10;r1"), "Dreherei");
    // This operation was added with an empty resource name, so its short code F1 is used as the
    // resource.
    EXPECT_EQ(g.Task_Resource_Get("1;20;r2"), "F1");
    EXPECT_EQ(g.StartDate(), Day(2024, 2, 1)); // the first date after the update
    EXPECT_FALSE(g.Updating());
}

TEST(GanttOrderTree, OrphansAndCycles)
{
    // Row 1 is a proper root. Row 5 names parent 99, which doesn't exist, and 6 hangs below 5; 7
    // and 8 name each other as parent, so neither can be reached from a root.
    const auto build = [](TGanttFrame& g) {
        g.BeginUpdate(true);
        g.Task_Add__abk(0, 1, "P1", "", "root", Day(2024, 1, 1), Day(2024, 1, 2), clDefault);
        g.Task_Add__abk(99, 5, "P5", "", "orphan", Day(2024, 1, 3), Day(2024, 1, 4), clDefault);
        g.Task_Add__abk(5, 6, "P6", "", "under orphan", Day(2024, 1, 3), Day(2024, 1, 4), clDefault);
        g.Task_Add__abk(8, 7, "P7", "", "cycle a", Day(2024, 1, 5), Day(2024, 1, 6), clDefault);
        g.Task_Add__abk(7, 8, "P8", "", "cycle b", Day(2024, 1, 7), Day(2024, 1, 8), clDefault);
    };
    // Delete removes the orphan with its child and the whole cycle. AutoCorrect makes 5 a root and
    // keeps 6 below it, and breaks the cycle at 7, which keeps 8 as its child. Ignore leaves all
    // rows on level 1.
    const struct { TAutoABKTreeMode mode; QStringList expected; } cases[] = {
        {atmOrphanedDelete, {"1@1"}},
        {atmOrphanedAutoCorrect, {"1@1", "5@1", "6@2", "7@1", "8@2"}},
        {atmOrphanedIgnore, {"5@1", "1@1", "6@1", "7@1", "8@1"}},
    };
    for (const auto& c : cases) {
        TGanttFrame g;
        build(g);
        g.EndUpdate(c.mode); // returns, cycles included
        EXPECT_EQ(Ids(g), c.expected) << int(c.mode);
    }
}

TEST(GanttOrderTree, OutsideTreeModeTheParentMustExist)
{
    TGanttFrame g;
    // The outer method puts its own name on a line above the inner message.
    EXPECT_EQ(ErrorOf([&] { g.Task_Add__abk(5, 6, "P", "", "x", 1, 2, clDefault); }),
              "TGanttFrame.Task_Add__abk:\nTGanttFrame.Task_Add: parent 5 not found");
    g.Task_Add__abk(0, 5, "P5", "", "x", Day(2024, 1, 1), Day(2024, 1, 2), clDefault);
    g.Task_Add__abk(5, 6, "P6", "", "y", Day(2024, 1, 1), Day(2024, 1, 2), clDefault);
    EXPECT_EQ(Ids(g), QStringList({"5@1", "6@2"}));
    // The order number 0 gives no ID, so no row is added and the empty string is returned; the
    // last check confirms it.
    EXPECT_EQ(g.Task_AddInto__ab2__by__resource(0, 1, "P5", "a", "b", "r", false, 1, 2, clDefault), "");
    const QString op = g.Task_AddInto__ab2__by__resource(6, 10, "P6", "Operation", "Säge", "r", false, Day(2024, 1, 1),
                                                         Day(2024, 1, 2), clDefault);
    EXPECT_EQ(op, "6;10;r");
    EXPECT_EQ(Ids(g), QStringList({"5@1", "6@2", "6;10;r@3"}));
}

TEST(GanttFrame, PaintsBarsMilestonesAndLinks)
{
    TGanttFrame g;
    g.resize(700, 200);
    g.View_Select("DaysView");
    g.Task_Add("A", "Drehen", Day(2024, 3, 1), Day(2024, 3, 3), clBlue);
    g.Task_Add("M", "Fertig", Day(2024, 3, 5), Day(2024, 3, 5), clDefault);
    g.Task_Connection_Add("A", "M");
    // The frame is not shown, so its layout must be activated by hand to give the chart its size
    // before rendering.
    g.layout()->activate();
    g.SetStartDate(Day(2024, 3, 1));
    QImage image(g.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    g.render(&image);
    QDir().mkpath("artefacts");
    image.save("artefacts/gantt.png");
    // The origin of the rows within the image: right of the column sheet and below the 20-pixel
    // header. Rows are 20 high, so the middle of the first is at y 10 and that of the second at y
    // 30; day 4 begins at x 4 * 40 = 160.
    const QPoint chart = g.Gantt()->viewport()->mapTo(&g, QPoint(g.ColumnSheetWidth(), 20));
    // A's bar spans two days of 40 pixels in its row; the milestone sits on day 4 of row 2.
    EXPECT_EQ(image.pixel(chart + QPoint(40, 10)), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(chart + QPoint(160, 30)), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(chart + QPoint(100, 10)), qRgb(255, 255, 255)); // after the bar
    EXPECT_NE(image.pixel(chart + QPoint(86, 20)), qRgb(255, 255, 255)); // the link's vertical stroke
}

TEST(GanttFrame, ToolBarCaptionsAreGermanUnderTheirNames)
{
    TGanttFrame g;
    const struct {
        const char* name;
        const char* caption;
    } buttons[] = {{"btViewSettings", "Einstellungen"}, {"btViewMode", "Ansicht"}, {"btZoomOut", "-"},
                   {"btZoomIn", "+"}, {"btGanttClear", "Leeren"}};
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.name);
        // Buttons are found by object name, which stays the same whatever caption they show.
        auto* button = g.findChild<QToolButton*>(QLatin1String(b.name));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), QString::fromUtf8(b.caption));
    }
}

TEST(GanttFrame, TimescaleCaptionsFitTheirCells)
{
    const QFont font;
    // The tests measure with the same metrics that they pass in, so the result doesn't depend on
    // the font of the machine.
    const QFontMetrics metrics(font);
    const double thursday = Day(2024, 2, 29);
    const struct {
        int unit;
        int width;
        const char* expected; // nullptr: only that it fits
    } cases[] = {
        {2, 200, "Do 29."}, {2, 0, ""}, {2, 3, ""}, {3, 200, "KW 9"}, {4, 200, "29.02."},
        {5, 200, "Feb 24"}, {6, 200, "Q1 2024"}, {8, 200, "2024"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("unit %1 width %2").arg(c.unit).arg(c.width).toStdString());
        EXPECT_EQ(TQorGanttControl::FittedTimescaleLabel(c.unit, thursday, c.width, metrics), QString::fromUtf8(c.expected));
    }
    // Every width: what is drawn leaves the gap to the next cell; wider cells never show less.
    for (int unit = 0; unit <= 8; ++unit) {
        int shown = 0;
        for (int width = 0; width <= 120; ++width) {
            const QString text = TQorGanttControl::FittedTimescaleLabel(unit, thursday, width, metrics);
            SCOPED_TRACE(QStringLiteral("unit %1 width %2: %3").arg(unit).arg(width).arg(text).toStdString());
            // An empty label needs no gap, which makes it the only result allowed at width 0.
            EXPECT_LE(metrics.horizontalAdvance(text) + (text.isEmpty() ? 0 : TQorGanttControl::TimescaleGap), width);
            EXPECT_GE(text.size(), shown > 0 ? 1 : 0);
            // This turns positive at the first width that shows text; from then on an empty label
            // fails the check above.
            shown = qMax(shown, int(text.size()));
        }
        // At 120 pixels each unit must have room for its full, unshortened label.
        EXPECT_EQ(TQorGanttControl::FittedTimescaleLabel(unit, thursday, 120, metrics),
                  TQorGanttControl::TimescaleLabel(unit, thursday));
    }
}

TEST(GanttFrame, LinksEnterTheirArrowheadFromTheLeft)
{
    const int rh = 20;
    // A route runs from the predecessor's end to the successor's start, both in the middle of
    // their rows: with a row top of 20 and a height of 20, y is 30.
    const struct {
        const char* label;
        QPoint from;
        QPoint to;
        int toRowTop;
    } cases[] = {
        {"successor later, below", {100, 10}, {160, 30}, 20},
        {"successor starts before the predecessor ends, below", {160, 10}, {100, 30}, 20},
        {"successor starts at the predecessor's end, below", {100, 10}, {100, 50}, 40},
        {"successor starts before, above", {160, 70}, {100, 30}, 20},
        {"successor later, above", {100, 70}, {300, 30}, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const QPolygon route = TQorGanttControl::LinkRoute(c.from, c.to, c.toRowTop, rh);
        // The checks read the last but one point, so a route that is too short must stop the test.
        ASSERT_GE(route.size(), 4);
        EXPECT_EQ(route.first(), c.from);
        const QPoint end = route.last();
        const QPoint before = route.at(route.size() - 2);
        // The line ends at the base of the arrowhead, not at the bar, so that the head covers the
        // rest.
        EXPECT_EQ(end, QPoint(c.to.x() - TQorGanttControl::LinkArrowLength, c.to.y()));
        EXPECT_EQ(before.y(), end.y());
        EXPECT_LT(before.x(), end.x()) << "the last stroke runs rightwards into the head";
        // For a row top of 20, y from 21 to 38 counts as inside the row. A horizontal stroke there
        // must stay left of the bar, while one along the edge at 20 or 39 may pass it.
        for (int i = 1; i < route.size(); ++i) {
            const QPoint a = route.at(i - 1), b = route.at(i);
            EXPECT_TRUE(a.x() == b.x() || a.y() == b.y()) << "segment " << i << " is not straight";
            // No stroke runs inside the successor's bar (from its start rightwards, inside its row).
            if (a.y() == b.y() && a.y() > c.toRowTop && a.y() < c.toRowTop + rh - 1)
                EXPECT_LT(qMax(a.x(), b.x()), c.to.x()) << "segment " << i;
        }
        const QPolygon head = TQorGanttControl::LinkArrowHead(c.to);
        EXPECT_EQ(head.at(0), QPoint(c.to.x() - 1, c.to.y()));
        EXPECT_LE(head.boundingRect().left(), end.x()) << "the head reaches back to the line";
    }
}

TEST(GanttFrame, AnEarlySuccessorsArrowheadStandsAtItsBar)
{
    TGanttFrame g;
    g.resize(700, 200);
    g.View_Select("DaysView");
    // A ends at x 120 and B starts at x 40, so the link has to run back past B's start to reach it
    // from the left.
    g.Task_Add("A", "Drehen", Day(2024, 3, 1), Day(2024, 3, 4), clBlue);
    g.Task_Add("B", "Fräsen", Day(2024, 3, 2), Day(2024, 3, 3), clRed);
    g.Task_Connection_Add("A", "B");
    g.layout()->activate();
    g.SetStartDate(Day(2024, 3, 1));
    QImage image(g.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    g.render(&image);
    image.save("artefacts/gantt_early_successor.png");
    const QPoint chart = g.Gantt()->viewport()->mapTo(&g, QPoint(g.ColumnSheetWidth(), 20));
    // B's bar starts at day 2 (x 40) in row 2; the head points at it from the left.
    EXPECT_EQ(image.pixel(chart + QPoint(45, 30)), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(chart + QPoint(37, 30)), QColor(Qt::darkGray).rgb());
    EXPECT_EQ(image.pixel(chart + QPoint(30, 30)), QColor(Qt::darkGray).rgb()); // the line into the head
}

TEST(GanttFrame, AssignmentsFollowTheirTasksThroughChangesAndRemovals)
{
    TGanttFrame g;
    for (const char* id : {"T1", "T2", "T3"})
        g.Task_Add(id, id, Day(2024, 3, 1), Day(2024, 3, 2), clDefault);
    g.Task_Resource_Set("T1", "Dreherei");
    g.Task_Resource_Set("T2", "Fräse");
    g.Task_Resource_Set("T3", "Säge");
    // T2 and T3 each move up one position here, so a lookup that kept old positions would now
    // return a neighbour's resource.
    g.Task_Resource_Set("T1", "");             // removes T1's, so the others move up
    g.Task_Resource_Set("T3", "Dreherei");     // changes T3's in place
    g.Task_Resource_Set("T1", "Säge");         // a new one for T1 at the end
    const struct {
        const char* task;
        const char* resource;
    } expected[] = {{"T1", "Säge"}, {"T2", "Fräse"}, {"T3", "Dreherei"}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.task);
        EXPECT_EQ(g.Task_Resource_Get(e.task), QString::fromUtf8(e.resource));
    }
    ASSERT_EQ(g.Assignments().size(), 3);
    g.Task_Clear();
    EXPECT_TRUE(g.Assignments().isEmpty());
    // The same ID is used again, and it must not pick up the assignment of the task that was
    // cleared.
    g.Task_Add("T1", "T1", Day(2024, 3, 1), Day(2024, 3, 2), clDefault);
    EXPECT_EQ(g.Task_Resource_Get("T1"), QString());
}
