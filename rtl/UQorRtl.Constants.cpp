#include "rtl/UQorRtl.Constants.h"

#include "rtl/UQorRtl.Utils.h"

#include <QDir>

#include <atomic>
#include <mutex>

namespace UQorRtl::Constants {

QString TavrinClientVersion;

namespace {

std::mutex unitLock;
int unitRefCount = 0;
std::atomic<TModuleSingleton_UConstants*> singleton{nullptr};

// Runs the unit start-up when the program loads. The automatic shutdown is left out: the
// singleton stays until the process is gone, because log records written from destructors
// of global objects at exit still need its user name and folders.
struct UnitLifetime
{
    UnitLifetime() { Initialization(); }
};

} // namespace

TModuleSingleton_UConstants* CurrentSession_UConstants()
{
    return singleton.load(std::memory_order_acquire);
}

void Initialization()
{
    const std::lock_guard guard(unitLock);
    if (unitRefCount++ > 0)
        return;
    TavrinClientVersion = QStringLiteral("24.11.04.00");
    singleton.store(new TModuleSingleton_UConstants, std::memory_order_release);
}

void Finalization()
{
    const std::lock_guard guard(unitLock);
    if (unitRefCount == 0 || --unitRefCount > 0)
        return;
    delete singleton.exchange(nullptr, std::memory_order_acq_rel);
    TavrinClientVersion.clear();
}

namespace {
const UnitLifetime unitLifetime;
}

} // namespace UQorRtl::Constants

TModuleSingleton_UConstants::TModuleSingleton_UConstants()
    // A per-user folder that no other user can write, so that log and temporary files
    // cannot be planted or read by others on a shared machine.
    : Path_LocalTemp(UQorRtl::Utils::UserLocalTempPath())
{
}

void TModuleSingleton_UConstants::ForceAllDirectories() const
{
    for (const QString* path : {&Path_LocalTemp, &Path_LocalTempDir, &Path_MailTemp, &Path_Application,
                                &Path_System, &Path_Temp, &Path_Administration, &Path_LOG, &Path_IMG,
                                &Path_Backup, &Path_Help, &Path_DotNet, &Path_DelayedUpload}) {
        if (!path->isEmpty())
            QDir().mkpath(*path);
    }
}
