#pragma once
// Runtime-base helpers that need the database: they live in the database layer.
namespace UQorRtl::Utils {

// True on a development database (the setting "IsDevelopSystem"); false without a session.
bool IsDevelopSystem();

} // namespace UQorRtl::Utils
