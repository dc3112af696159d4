#pragma once
#include "Gorvath280Export.h"
// Runtime-base helpers that need the database: they live in the database layer.
namespace UQorRtl::Utils {

// True on a development database (the setting "IsDevelopSystem"); false without a session.
GORVATH280_EXPORT bool IsDevelopSystem();

} // namespace UQorRtl::Utils
