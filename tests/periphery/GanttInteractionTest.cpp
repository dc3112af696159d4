// The Gantt display under the mouse: what lies where, the cursor shown there, where a drag
// may start, the click rules for focusing and scrolling, the quick column customisation
// and the settings dialog.
#include "Komponenten/Controls/QorGanttFrame.h"

#include "Komponenten/UQorDialogAnswerer.h"
#include "platform/ui/Component.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QImage>
#include <QGroupBox>
#include <QLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QRadioButton>
#include <QSpinBox>
#include <gtest/gtest.h>
#include <functional>

namespace {

double Day(int y, int m, int d)
{
    return double(QDate(1899, 12, 30).daysTo(QDate(y, m, d)));
}

void Mouse(QWidget* target, QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::LeftButton)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, QPointF(pos), QPointF(target->mapToGlobal(pos)), type == QEvent::MouseMove ? Qt::NoButton : button,
                      held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// A frame in the days view with the default columns (row headers 35, then "Name" 150:
// the sheet is 186 wide) and task A from 2024-03-01 to 03-03 in view.
struct Fixture
{
    TGanttFrame g;
    QWidget* vp = nullptr;
    Fixture()
    {
        g.resize(700, 300);
        g.View_Select("DaysView");
        g.Task_Add("A", "Drehen", Day(2024, 3, 1), Day(2024, 3, 3), clDefault);
        g.Task_Add("B", "Fr\u00E4sen", Day(2025, 6, 2), Day(2025, 6, 4), clDefault);
        g.Task_Add("C", "Alt", Day(1905, 1, 2), Day(1905, 1, 4), clDefault);
        g.show(); // delivers the pending resizes, so the viewport has its size
        g.SetStartDate(Day(2024, 3, 1));
        vp = g.Gantt()->viewport();
    }
};

} // namespace

TEST(GanttInteraction, HitAreasCursorsAndDragStarts)
{
    Fixture f;
    ASSERT_EQ(f.g.ColumnSheetWidth(), 186);
    using A = TGanttHitArea;
    const struct { QPoint at; A area; int row; Qt::CursorShape cursor; bool drag; } cases[] = {
        {{10, 5}, A::Corner, -1, Qt::ArrowCursor, false},
        {{10, 30}, A::RowHeader, 0, Qt::ArrowCursor, false},
        {{10, 40}, A::RowBorder, 1, Qt::ArrowCursor, false},   // the stock row sizing cursor is not shown
        {{60, 5}, A::ColumnHeader, -1, Qt::ArrowCursor, true},
        {{184, 5}, A::HeaderGrip, -1, Qt::SplitHCursor, true},
        {{60, 50}, A::SheetCell, 1, Qt::ArrowCursor, false},   // no edit cursor: nothing is editable
        {{187, 30}, A::Splitter, -1, Qt::SplitHCursor, true},
        {{300, 5}, A::Timescale, -1, Qt::ArrowCursor, false},
        {{220, 30}, A::TaskBar, 0, Qt::WhatsThisCursor, false}, // no move cursor: bars cannot be moved
        {{400, 30}, A::ChartArea, 0, Qt::ArrowCursor, false},
    };
    for (const auto& c : cases) {
        const TGanttHit hit = f.g.Gantt()->HitTestAt(c.at);
        EXPECT_EQ(hit.Area, c.area) << c.at.x() << "," << c.at.y();
        EXPECT_EQ(hit.Row, c.row) << c.at.x() << "," << c.at.y();
        EXPECT_EQ(f.g.Gantt()->GetCurrentCursor(c.at), c.cursor) << c.at.x() << "," << c.at.y();
        EXPECT_EQ(f.g.Gantt()->CanStartDragAndDrop(c.at), c.drag) << c.at.x() << "," << c.at.y();
    }
    // The cursor follows the mouse.
    Mouse(f.vp, QEvent::MouseMove, {220, 30});
    EXPECT_EQ(f.vp->cursor().shape(), Qt::WhatsThisCursor);
    // The timeline has no sheet: nothing there.
    f.g.View_Select("TimelineView");
    EXPECT_EQ(f.g.Gantt()->HitTestAt({60, 5}).Area, A::None);
}

TEST(GanttInteraction, DraggingSizesSheetAndColumnsButNeverMovesBars)
{
    Fixture f;
    Mouse(f.vp, QEvent::MouseButtonPress, {187, 30});
    Mouse(f.vp, QEvent::MouseMove, {250, 30});
    Mouse(f.vp, QEvent::MouseButtonRelease, {250, 30});
    EXPECT_EQ(f.g.ColumnSheetWidth(), 250);

    Mouse(f.vp, QEvent::MouseButtonPress, {184, 5});
    Mouse(f.vp, QEvent::MouseMove, {116, 5});
    Mouse(f.vp, QEvent::MouseButtonRelease, {116, 5});
    EXPECT_EQ(f.g.Column_Find_ByName("Name")->Width, 80);

    const double start = f.g.Task_Find_ByID("A")->Start;
    Mouse(f.vp, QEvent::MouseButtonPress, {270, 30}); // on A's bar (the sheet is wider now)
    Mouse(f.vp, QEvent::MouseMove, {400, 30});
    Mouse(f.vp, QEvent::MouseButtonRelease, {400, 30});
    EXPECT_EQ(f.g.Task_Find_ByID("A")->Start, start);
    EXPECT_EQ(f.g.ColumnSheetWidth(), 250);
    EXPECT_EQ(f.g.Column_Find_ByName("Name")->Width, 80);
    EXPECT_EQ(f.g.Task_Selected_Get(), "A"); // a click into the chart focuses the row
}

TEST(GanttInteraction, RowHeaderAndChartClicksScrollToTheFocusedTask)
{
    Fixture f;
    const double shown = f.g.StartDate();
    // A sheet cell focuses the row but leaves the chart where it is.
    Mouse(f.vp, QEvent::MouseButtonPress, {60, 50});
    EXPECT_EQ(f.g.Task_Selected_Get(), "B");
    EXPECT_EQ(f.g.StartDate(), shown);
    // Its row header brings B's start to the left edge.
    Mouse(f.vp, QEvent::MouseButtonPress, {10, 50});
    EXPECT_EQ(f.g.StartDate(), Day(2025, 6, 2));
    // A task before 1910 has no real date: the chart stays.
    Mouse(f.vp, QEvent::MouseButtonPress, {10, 70});
    EXPECT_EQ(f.g.Task_Selected_Get(), "C");
    EXPECT_EQ(f.g.StartDate(), Day(2025, 6, 2));
    // A task in view does not move the chart either.
    f.g.SetStartDate(Day(2024, 2, 28));
    Mouse(f.vp, QEvent::MouseButtonPress, {400, 30});
    EXPECT_EQ(f.g.Task_Selected_Get(), "A");
    EXPECT_EQ(f.g.StartDate(), Day(2024, 2, 28));
}

TEST(GanttInteraction, ResourceRowsReportTheFocusedTask)
{
    Fixture f;
    f.g.Task_Resource_Set("A", "Dreherei");
    f.g.Task_Resource_Set("B", "Fr\u00E4serei");
    QStringList changes;
    f.g.OnSelectionChanged = [&](QObject*, const QString& id) { changes << id; };
    f.g.View_Select("RessourceView");
    Mouse(f.vp, QEvent::MouseButtonPress, {60, 50});
    EXPECT_EQ(f.g.Gantt()->ResourceFocusedRow(), 1);
    f.g.View_Select("DaysView");
    f.g.Task_Selected_Set("A");
    f.g.View_Select("RessourceView");
    Mouse(f.vp, QEvent::MouseButtonPress, {60, 30});
    EXPECT_EQ(changes, QStringList({"", "A", "A"}));
}

TEST(GanttInteraction, QuickCustomisationShowsHiddenColumns)
{
    Fixture f;
    Mouse(f.vp, QEvent::MouseButtonPress, {10, 5});
    QMenu* menu = f.g.Gantt()->QuickCustomizationMenu();
    QStringList entries;
    for (QAction* a : menu->actions())
        entries << a->text() + (a->isChecked() ? "+" : "-");
    EXPECT_EQ(entries, QStringList({"Indikatoren-", "Mode-", "Name+"}));
    menu->actions().at(1)->trigger();
    menu->hide();
    EXPECT_TRUE(f.g.Column_Find_ByName("Mode")->Visible);
    // The sheet shows it: the name column moved right by the mode column's width.
    EXPECT_EQ(f.g.Gantt()->HitTestAt({60, 5}).Column, 1);
    // New columns: the menu's entries for the old ones are gone.
    f.g.Column_Reset(grcPlantafel);
    EXPECT_TRUE(menu->actions().isEmpty());
}

TEST(GanttSettingsDialog, ViewButtonsHeaderFormatsAndLifetime)
{
    Fixture f;
    int rounds = 0;
    TGanttSettings* reentered = reinterpret_cast<TGanttSettings*>(1);
    UQorDialogAnswerer::Install([&](const TShownDialog& d) {
        ++rounds;
        auto* dlg = qobject_cast<TGanttSettings*>(d.Dialog);
        EXPECT_NE(dlg, nullptr);
        if (!dlg)
            return TDialogAnswer{mrCancel};
        EXPECT_EQ(d.Caption, "Gantt-Einstellungen");
        EXPECT_EQ(dlg->objectName(), "GanttSettingsDialog");
        EXPECT_EQ(Components::Owner(dlg), &f.g);
        EXPECT_TRUE(dlg->isWindow());
        EXPECT_EQ(dlg->pos(), f.g.Gantt()->mapToGlobal(QPoint(30, 70)));
        // Opening it again focuses the open one.
        reentered = f.g.Settings_Show();
        auto* hour = dlg->findChild<QRadioButton*>("rbHourView");
        auto* days = dlg->findChild<QRadioButton*>("rbDaysView");
        auto* custom = dlg->findChild<QRadioButton*>("rbCustomView");
        EXPECT_TRUE(days->isChecked());
        EXPECT_FALSE(dlg->findChild<QGroupBox*>("gbCustom")->isEnabled());
        auto* width = dlg->findChild<QSpinBox*>("seColumnWidth");
        EXPECT_FALSE(width->isEnabled());
        EXPECT_EQ(width->minimum(), 1);
        EXPECT_EQ(width->maximum(), 399);
        QImage shot(dlg->size(), QImage::Format_RGB32);
        shot.fill(Qt::white);
        dlg->render(&shot);
        QDir().mkpath("artefacts");
        shot.save("artefacts/gantt_settings.png");
        hour->click();
        EXPECT_EQ(f.g.View_Name(), "HourView");
        custom->click(); // keeps the view, and the buttons show it again
        EXPECT_EQ(f.g.View_Name(), "HourView");
        EXPECT_TRUE(hour->isChecked());
        custom->setChecked(true);
        dlg->findChild<QComboBox*>("cbHeaderFormat2")->setCurrentIndex(3); // only re-checks the buttons
        EXPECT_TRUE(hour->isChecked());
        EXPECT_EQ(f.g.View_Name(), "HourView");
        return TDialogAnswer{mrOk};
    });
    EXPECT_EQ(f.g.Settings_Show(), nullptr);
    UQorDialogAnswerer::Install({});
    EXPECT_EQ(rounds, 1);
    EXPECT_NE(reentered, nullptr);
    EXPECT_NE(reentered, reinterpret_cast<TGanttSettings*>(1));
    // Closed means freed.
    EXPECT_EQ(Components::FindComponent(&f.g, "GanttSettingsDialog"), nullptr);

    // A view not among the two buttons checks the custom one.
    f.g.View_Select("WeeksView");
    TGanttSettings dialog(&f.g);
    EXPECT_TRUE(dialog.findChild<QRadioButton*>("rbCustomView")->isChecked());
    EXPECT_EQ(dialog.RememberedSettings(), "");

    QString error;
    try {
        TGanttSettings wrong(nullptr);
    } catch (const Exception& e) {
        error = e.Message();
    }
    EXPECT_EQ(error, "TGanttSettings.CreateOwner <> TGanttFrame");
}

TEST(GanttTimescale, CellsAndCaptionsPerUnit)
{
    using C = TQorGanttControl;
    const double at = Day(2024, 3, 14) + (13 * 60 + 30) / 1440.0; // Thursday 14 March 2024, 13:30
    const struct { int unit; double tick; double next; QString label; } cases[] = {
        {0, Day(2024, 3, 14) + 13 / 24.0, Day(2024, 3, 14) + 14 / 24.0, "13:00"},
        {1, Day(2024, 3, 14) + 12 / 24.0, Day(2024, 3, 14) + 18 / 24.0, "12:00"},
        {2, Day(2024, 3, 14), Day(2024, 3, 15), "Do 14."},
        {3, Day(2024, 3, 11), Day(2024, 3, 18), "KW 11"},
        {4, Day(2024, 3, 11), Day(2024, 3, 21), "11.03."},
        {5, Day(2024, 3, 1), Day(2024, 4, 1), "M\u00E4r 24"},
        {6, Day(2024, 1, 1), Day(2024, 4, 1), "Q1 2024"},
        {7, Day(2024, 1, 1), Day(2024, 7, 1), "H1 2024"},
        {8, Day(2024, 1, 1), Day(2025, 1, 1), "2024"},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(C::TimescaleTick(c.unit, at), c.tick, 1e-9) << c.unit;
        EXPECT_NEAR(C::NextTimescaleTick(c.unit, C::TimescaleTick(c.unit, at)), c.next, 1e-9) << c.unit;
        EXPECT_EQ(C::TimescaleLabel(c.unit, c.tick), c.label) << c.unit;
    }
    // The last third of a month runs to the first of the next month.
    EXPECT_EQ(C::NextTimescaleTick(4, Day(2024, 2, 21)), Day(2024, 3, 1));
}

TEST(GanttIdentity, NilSafeReadsAndCheckedWrites)
{
    TGanttFrame g;
    TGanttTask* t = g.Task_Add("T", "eins", Day(2024, 1, 1), Day(2024, 1, 2), clDefault);
    EXPECT_EQ(TGanttFrame::TaskGUID(nullptr), "");
    EXPECT_EQ(TGanttFrame::TaskUID(nullptr), -1);
    EXPECT_EQ(TGanttFrame::ResourceGUID(nullptr), "");
    EXPECT_EQ(TGanttFrame::ResourceUID(nullptr), -1);
    g.Task_SetGUID(t, "T2");
    g.Task_SetUID(t, 77);
    EXPECT_EQ(g.Task_Find_ByID("T"), nullptr);
    EXPECT_EQ(g.Task_Find_ByID("T2"), t);
    EXPECT_EQ(g.Task_Find_ByUID(77), t);
    const struct { std::function<void()> call; QString error; } cases[] = {
        {[&] { g.Task_SetGUID(nullptr, "x"); }, "TdxGanttControlTask(nil).SetGUID"},
        {[&] { g.Task_SetUID(nullptr, 1); }, "TdxGanttControlTask(nil).SetUID"},
        {[] { TGanttFrame::Resource_SetGUID(nullptr, "x"); }, "TdxGanttControlResource(nil).SetGUID"},
        {[] { TGanttFrame::Resource_SetUID(nullptr, 1); }, "TdxGanttControlResource(nil).SetUID"},
    };
    for (const auto& c : cases) {
        QString error;
        try {
            c.call();
        } catch (const Exception& e) {
            error = e.Message();
        }
        EXPECT_EQ(error, c.error);
    }
}
