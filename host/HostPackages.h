#pragma once
// The packages the host starts once its QApplication exists, in order (the shared
// components first, then the packages built on them), and shuts down in reverse.
namespace HostPackages {

// Starts every package; a failing start shuts the ones already started down again and
// passes the error on.
void StartAll();
// Shuts the started packages down, last started first. Never raises.
void StopAll() noexcept;

} // namespace HostPackages
