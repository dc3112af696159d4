// An exception class is one type across the process: what a library throws carries the
// same type information the catching program sees, so a catch by class works across
// library lines. Exported classes share one typeinfo object; an unexported class would
// leave a copy in every library that uses it.
#include "outside/Gorvath280/TavrinCommon.Modules.h"
#include "platform/core/Exception.h"
#include "platform/ui/ClassRegistry.h"

#include <functional>
#include <typeinfo>

#include <gtest/gtest.h>

namespace {

struct Thrower
{
    const char* library;
    std::function<void()> raise;
    const std::type_info& expected;
};

TEST(ExceptionIdentity, WhatALibraryThrowsIsTheClassTheProgramCatches)
{
    const Thrower throwers[] = {
        {"QorPlatformCore", [] { Abort(); }, typeid(EAbort)},
        {"QorPlatformUi", [] { ClassRegistry::GetClass(QStringLiteral("TNoSuchClass")); }, typeid(EClassNotFound)},
        {"Gorvath280", [] { TavrinCommon::LoadLibraryAndProc(QStringLiteral("../elsewhere.M"), QStringLiteral("X")); },
         typeid(Exception)},
    };
    for (const Thrower& thrower : throwers) {
        SCOPED_TRACE(thrower.library);
        try {
            thrower.raise();
            ADD_FAILURE() << "nothing raised";
        } catch (const Exception& e) {
            EXPECT_EQ(&typeid(e), &thrower.expected) << "a second copy of " << typeid(e).name();
            EXPECT_TRUE(typeid(e) == thrower.expected);
        }
    }
}

} // namespace
