// The runtime base exists once per process: every library of the host process that uses
// it sees the same globals, those of Gorvath280.
#include "rtl/ULogHelper.h"
#include "rtl/UQorRtl.Constants.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

struct Global
{
    const char* symbol; // as the linker names it
    const void* seenHere;
};

TEST(SingleRuntime, EveryLibrarySeesTheRuntimesGlobalsAtOneAddressInGorvath280)
{
    const Global globals[] = {
        {"_ZN10TTavrinLog16FCurrentLogLevelE", &TTavrinLog::FCurrentLogLevel},
        {"_ZN7UQorRtl9Constants19TavrinClientVersionE", &UQorRtl::Constants::TavrinClientVersion},
    };
    for (const Global& global : globals) {
        Dl_info info{};
        ASSERT_NE(::dladdr(global.seenHere, &info), 0) << global.symbol;
        EXPECT_EQ(QFileInfo(QString::fromLocal8Bit(info.dli_fname)).fileName(), QStringLiteral("libGorvath280.so"))
            << global.symbol;
    }

    // Every library and module of the build, loaded as the host loads them.
    const QDir bin(QStringLiteral(QOR_BIN_DIR));
    const QStringList libraries = bin.entryList({QStringLiteral("lib*.so"), QStringLiteral("*.M")}, QDir::Files);
    int users = 0;
    for (const QString& library : libraries) {
        SCOPED_TRACE(library.toStdString());
        void* handle = ::dlopen(QFile::encodeName(bin.filePath(library)).constData(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << ::dlerror();
        bool usesRuntime = false;
        for (const Global& global : globals) {
            // Looked up from the library: its own definition first, then its dependencies'.
            const void* seenThere = ::dlsym(handle, global.symbol);
            if (!seenThere)
                continue;
            usesRuntime = true;
            EXPECT_EQ(seenThere, global.seenHere) << global.symbol << " has a copy of its own";
        }
        users += usesRuntime ? 1 : 0;
    }
    EXPECT_GE(users, 1); // at least Gorvath280; in a whole build also the libraries built on it
}

} // namespace
