#include "Komponenten/Controls/QorDBControls.h"
#include "Komponenten/Controls/QorTimeEdit.h"
#include "Komponenten/UBrevantPackage.h"
#include "Komponenten/Controls/QorControls.Timer.h"
#include "Komponenten/Controls/QorControls.Families.h"
#include "Komponenten/Z48Control.h"
#include "platform/ui/ClassRegistry.h"

#include "Komponenten/QorKeyboard.h"
#include "Komponenten/QorMainMenu.h"
#include "Komponenten/TavrinCommonVcl.h"
#include "Komponenten/TavrinUtils.Dialogs.h"
#include "Komponenten/TavrinUtils.GrundForm.h"
#include "Komponenten/ULoadForm.h"
#include "Komponenten/UQorPopupList.h"
#include "Komponenten/UDataModul_Brevant.h"
#include "Komponenten/UQorTaskDialog.h"
#include "outside/Fendril280/UKeyLayout.h"

#include <QCoreApplication>

namespace UBrevantPackage {

namespace {
int g_startCount = 0;

QString LoadLayoutTextFromDatabase(const QString& layoutName)
{
    TKeyLayout layouts;
    if (!layouts.LoadLayout(layoutName))
        return {};
    return layouts.kblay_Data();
}
} // namespace

void PackageInitialize()
{
    if (g_startCount++ > 0)
        return;
    // In the order of the units' start-ups: window helpers, wait form, exception dialog,
    // dialog routines, then the keyboard's layout source.
    TavrinCommonVcl::Initialize();
    UDataModul_Brevant::Initialize();
    TavrinUtils::InitializeGrundForm();
    ULoadForm::Initialize();
    UQorTaskDialog::Initialize();
    TavrinUtils::InitializeDialogs();
    TQorKeyboard::FLoadLayoutText = &LoadLayoutTextFromDatabase;
    if (QCoreApplication::instance())
        TExPopupList::Install();
    ClassRegistry::Register<TZ48Control>();
    ClassRegistry::Register<TQorTimer>();
    QorControlsTimer::InstallFactory();
    TQorPopupMenu::InstallPopupTableHook();
    QorDBControls::Register();
    QorTimeEdit::RegisterEditProperties();
    QorControlsFamilies::Register();
}

void PackageFinalize()
{
    if (g_startCount == 0 || --g_startCount > 0)
        return;
    QorControlsFamilies::Unregister();
    TQorPopupMenu::RemovePopupTableHook();
    // Code of the lower packages must not create timers of a package that is going away.
    QorControlsTimer::RemoveFactory();
    QorTimeEdit::UnregisterEditProperties();
    ClassRegistry::UnregisterClass(&TQorTimer::staticMetaObject);
    ClassRegistry::UnregisterClass(&TZ48Control::staticMetaObject);
    TExPopupList::Uninstall();
    TQorKeyboard::FLoadLayoutText = nullptr;
    TavrinUtils::FinalizeDialogs();
    UQorTaskDialog::Finalize();
    ULoadForm::Finalize();
    TavrinUtils::FinalizeGrundForm();
    UDataModul_Brevant::Finalize();
    TavrinCommonVcl::Finalize();
}

bool PackageInitialized()
{
    return g_startCount > 0;
}

} // namespace UBrevantPackage
