// Stands in for the design-time package in tests: like the real one, loading it fills the
// facade's start-screen hook of the development environment and unloading it clears it.
#include "rtl/UQorRtl.Dialogs.h"

namespace {

struct StandIn
{
    StandIn()
    {
        RtlDialog::FStartScreenSetStartStatusIDE = [](const QString&) {};
    }
    ~StandIn() { RtlDialog::FStartScreenSetStartStatusIDE = nullptr; }
};

const StandIn standIn;

} // namespace
