// A small module for the host's module shutdown: one entry point that opens a module
// window, a close routine and a unit finalization registered at load. Each step leaves a
// line in the session's event log, so the test sees what ran and in which order.
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/TavrinCommon.Modules.h"
#include "outside/Heskel280/UModulForm.h"

#include <QStringList>

class TSysTestWindow : public TModulForm
{
    Q_OBJECT
public:
    using TModulForm::TModulForm;
};

namespace {

struct TLoad
{
    TLoad()
    {
        TavrinCommon::RegisterModuleFinalization(QStringLiteral("SystemTest.M"), QStringLiteral("USysTest"), [] {
            TDM1::LogEvent(QStringLiteral("SystemTest.M: Finalisierung"), true);
        });
    }
};
const TLoad g_load;

} // namespace

extern "C" QWidget* SYSTESTFORM(const QStringList& params)
{
    auto* form = TForm::Create<TSysTestWindow>(nullptr);
    form->setWindowTitle(QStringLiteral("Systemtest"));
    form->SetParameterStr(QStringLiteral("Aufruf"), params.join(u';'));
    form->Show();
    return form;
}

extern "C" QWidget* TavrinDLL_Close(const QStringList&)
{
    TDM1::LogEvent(QStringLiteral("SystemTest.M: TavrinDLL_Close"), true);
    return nullptr;
}

QOR_MODULE_ENTRY_POINTS({"SYSTESTFORM", &SYSTESTFORM}, {"TavrinDLL_Close", &TavrinDLL_Close})

#include "SystemTestModule.moc"
