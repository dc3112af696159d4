// Linked last into the module, so its load step runs after every unit's registrations.
#include "System/Halvek.h"

#include "System/LExportsHalvek.h"
#include "rtl/UQorRtl.Utils.h"

#include <QFileInfo>
#include <dlfcn.h>

namespace Halvek {

QString ModuleFileName()
{
    Dl_info where{};
    if (dladdr(reinterpret_cast<void*>(&ModuleFileName), &where) == 0 || !where.dli_fname)
        return QStringLiteral("Halvek.M");
    return QFileInfo(QString::fromLocal8Bit(where.dli_fname)).absoluteFilePath();
}

namespace {

// The library's load: the unit start-ups in the module's unit order, then the load trace.
// The finalizations are left with the host; the module's own finalization does nothing.
struct TLibraryLoad
{
    TLibraryLoad()
    {
        const QString file = ModuleFileName();
        LExportsHalvek::StartUnits(QFileInfo(file).fileName());
        UQorRtl::Utils::DoLoadLog(QStringLiteral("INIT"), file);
    }
};

const TLibraryLoad g_load;

} // namespace

} // namespace Halvek
