/*
 * Runs a fixed table of start-up and shutdown pairs, one for each unit of the package, behind two
 * counted entry points. PackageInitialize walks the table forwards and unwinds it when a start-up
 * throws; PackageFinalize waits for background work and then walks it backwards. The counters are
 * plain integers without a lock, so the two calls must not run at the same time. A failed start-up
 * reaches the caller as an exception, while a failed shutdown is only logged.
 */
#include "Komponenten/UBrevantPackage.h"

#include "Komponenten/Controls/QorControls.Register.h"
#include "Komponenten/Controls/QorControls.Timer.h"
#include "Komponenten/Controls/QorControls.Units.h"
#include "Komponenten/Controls/QorDBControls.h"
#include "Komponenten/Controls/QorGridFilterDialogs.h"
#include "Komponenten/Controls/QorTimeEdit.h"
#include "Komponenten/QorKeyboard.h"
#include "Komponenten/QorMainMenu.h"
#include "Komponenten/TavrinCommonVcl.h"
#include "Komponenten/TavrinUtils.Unit.h"
#include "Komponenten/UDataModul_Brevant.h"
#include "Komponenten/ULoadForm.h"
#include "Komponenten/UQorTaskDialog.h"
#include "Komponenten/USysModule.h"
#include "Komponenten/Z48Control.h"
#include "outside/Fendril280/UKeyLayout.h"
#include "outside/Gorvath280/BackgroundTasks.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/QorQuery.h"
#include "platform/ui/ClassRegistry.h"

#include <QElapsedTimer>

#include <exception>
#include <iterator>

namespace UBrevantPackage {

int WorkerJoinBoundMs = 5000;

namespace {

// Reached through the keyboard's hook, which startControls sets and stopControls clears. A layout
// that cannot be loaded gives an empty string, so the caller cannot tell it from a layout without
// text.
QString LoadLayoutTextFromDatabase(const QString& layoutName)
{
    TKeyLayout layouts;
    if (!layouts.LoadLayout(layoutName))
        return {};
    return layouts.kblay_Data();
}

// ---- the units, in the order of their start-ups ----

void startDataModule() { UDataModul_Brevant::Initialize(); }
void stopDataModule() { UDataModul_Brevant::Finalize(); }

void startCommonVcl() { TavrinCommonVcl::Initialize(); }
void stopCommonVcl() { TavrinCommonVcl::Finalize(); }

void startLoadForm() { ULoadForm::Initialize(); }
void stopLoadForm() { ULoadForm::Finalize(); }

void startTaskDialog() { UQorTaskDialog::Initialize(); }
void stopTaskDialog() { UQorTaskDialog::Finalize(); }

void startPopupMenu() { TQorPopupMenu::InstallPopupTableHook(); }
void stopPopupMenu() { TQorPopupMenu::RemovePopupTableHook(); }

void startTimeEdit() { QorTimeEdit::RegisterEditProperties(); }
void stopTimeEdit() { QorTimeEdit::UnregisterEditProperties(); }

void startDBControls()
{
    QorDBControls::UseSkin = 0;
    QorColumnHandler::RegisterClasses();
    QorDBControls::Register();
    QorGridFilterDialogs::Install();
}
void stopDBControls() { QorGridFilterDialogs::Uninstall(); }

void startControls()
{
    QorControls::InitializeUnit(); // timer factory, label font
    QorControls::Register();       // the basic controls and the status-bar panel styles
    ClassRegistry::Register<TZ48Control>();
    ClassRegistry::Register<TQorTimer>();
    QorDragDrop::RegisterClasses();
    QorPaintBox::RegisterClasses();
    PanelAssistent::RegisterClasses();
    QorGanttFrame::RegisterClasses();
    dxfConnection::RegisterClasses();
    QorStreamRules::RegisterClasses();
    QorPageNavigator::RegisterClasses();
    QorTileControl::RegisterClasses();
    TQorKeyboard::FLoadLayoutText = &LoadLayoutTextFromDatabase;
}
void stopControls()
{
    // First of all: code of the lower packages must not create timers of a package that is going away.
    QorControls::FinalizeUnit();
    QorControls::Unregister();
    ClassRegistry::UnregisterClass(&TQorTimer::staticMetaObject);
    ClassRegistry::UnregisterClass(&TZ48Control::staticMetaObject);
    TQorKeyboard::FLoadLayoutText = nullptr;
}

void startSysModule() { USysModule::InitializeUnit(); }
void stopSysModule() { USysModule::FinalizeUnit(); }

void startTavrinUtils() { TavrinUtils::InitializeUnit(); }
void stopTavrinUtils() { TavrinUtils::FinalizeUnit(); }

// Name is used for log messages only. Count tells stopUnit whether the unit is up at all.
struct TUnit
{
    const char* Name;
    void (*StartUp)();
    void (*ShutDown)();
    int Count = 0;
};

// The order is a rule: a unit belongs after those its start-up relies on, because both the
// unwinding and the shutdown run backwards through this same table.
TUnit g_units[] = {
    {"UDataModul_Brevant", startDataModule, stopDataModule},
    {"TavrinCommonVcl", startCommonVcl, stopCommonVcl},
    {"ULoadForm", startLoadForm, stopLoadForm},
    {"UQorTaskDialog", startTaskDialog, stopTaskDialog},
    {"TQorPopupMenu", startPopupMenu, stopPopupMenu},
    {"QorTimeEdit", startTimeEdit, stopTimeEdit},
    {"QorDBControls", startDBControls, stopDBControls},
    {"QorControls", startControls, stopControls},
    {"USysModule", startSysModule, stopSysModule},
    {"TavrinUtils", startTavrinUtils, stopTavrinUtils},
};

// Start-ups not yet matched by a shutdown. It changes before the units do: PackageInitialized is
// already true while they start and already false while the last shutdown is still at work.
int g_startCount = 0;

// A unit with Count 0 was never started and is passed over; Count 1 drops to 0 and runs ShutDown.
// Exceptions end here in the log, so one failing unit does not keep the remaining ones from
// shutting down.
void stopUnit(TUnit& unit) noexcept
{
    if (unit.Count == 0 || --unit.Count > 0)
        return;
    try {
        unit.ShutDown();
    } catch (const std::exception& e) {
        TDM1::LogEvent(QStringLiteral("Shutdown of %1 failed").arg(QLatin1String(unit.Name)), e);
    } catch (...) {
        TDM1::LogEvent(QStringLiteral("Shutdown of %1 failed").arg(QLatin1String(unit.Name)), true);
    }
}

// Stops the package's background work cooperatively and waits for it with one bound for
// all of it. What outlives the bound is logged and meets empty hooks afterwards; nothing is
// killed.
void joinWorkers()
{
    QElapsedTimer clock;
    clock.start();
    // What is left of the shared bound, never below zero. With 5000 ms, a StopAll that took 3200
    // ms leaves 1800 ms for the query wait; had it taken 5600 ms, the query wait would get 0.
    const auto left = [&clock] { return int(qMax<qint64>(0, WorkerJoinBoundMs - clock.elapsed())); };
    if (!TBackgroundTasks::StopAll(left()))
        TDM1::LogEvent(QStringLiteral("Package shutdown: %1 background task(s) still running after %2 ms")
                           .arg(TBackgroundTasks::Running())
                           .arg(WorkerJoinBoundMs),
                       true);
    if (!TQorQuery2::WaitForThreadedOpens(left()))
        TDM1::LogEvent(QStringLiteral("Package shutdown: a threaded query is still opening after %1 ms")
                           .arg(WorkerJoinBoundMs),
                       true);
}

} // namespace

void PackageInitialize()
{
    if (g_startCount++ > 0) {
        TDM1::LogEvent(QStringLiteral("Package start-up %1: the units are already started").arg(g_startCount));
        return;
    }
    // Raised only after a start-up has returned, so in the handler it is also the index of the
    // unit that threw. If the third unit throws, started is 2: that unit only loses its count,
    // without a ShutDown, and then units 1 and 0 are stopped.
    std::size_t started = 0;
    try {
        for (TUnit& unit : g_units) {
            if (unit.Count++ == 0)
                unit.StartUp();
            ++started;
        }
    } catch (...) {
        // A failed start-up leaves nothing half filled: the units started so far shut down again.
        --g_units[started].Count;
        while (started > 0)
            stopUnit(g_units[--started]);
        // Without this reset, the next PackageInitialize would merely count and leave every unit
        // down.
        g_startCount = 0;
        throw;
    }
}

void PackageFinalize()
{
    if (g_startCount == 0) {
        TDM1::LogEvent(QStringLiteral("Package shutdown without a matching start-up ignored"));
        return;
    }
    if (--g_startCount > 0)
        return;
    // Joined while the units are still up, so that work finishing within the bound still finds the
    // hooks filled.
    joinWorkers();
    for (auto unit = std::rbegin(g_units); unit != std::rend(g_units); ++unit)
        stopUnit(*unit);
}

bool PackageInitialized()
{
    return g_startCount > 0;
}

} // namespace UBrevantPackage
