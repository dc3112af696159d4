#pragma once
// The host program's run: command line, login, main window, and the non-interactive
// start of one menu entry with a screenshot for tests and reviews.
class QApplication;

namespace HostApplication {

// Exit codes besides 0.
constexpr int ExitLoginFailed = 2;
constexpr int ExitEntryFailed = 3;
constexpr int ExitScreenshotFailed = 4;
constexpr int ExitCloseRefused = 5;
constexpr int ExitUsage = 64;

int Run(QApplication& app);

} // namespace HostApplication
