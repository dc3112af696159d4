#pragma once
// Small tests of the running process and text helpers shared by the runtime base.
#include "QorRtlExport.h"
#include <QString>

namespace UQorRtl::Utils {

// File name (without folder) of the running executable, read once from the kernel.
QString ExecutableFileName();
// Folder of the running executable, without a trailing delimiter.
QString ExecutablePath();

// True inside the development environment (program "bds", letter case ignored).
QORRTL_EXPORT bool IsIDEProcess();
bool IsIDEProgramName(const QString& fileName);

// The load trace: one client-log record for a stage of a module's life ("LOAD", "UNLOAD",
// "INIT", "CREATE") naming the module's file. Never raises.
QORRTL_EXPORT void DoLoadLog(const QString& stage, const QString& moduleFileName);

// True while a debugger (any tracer) is attached to the process.
QORRTL_EXPORT bool IsDebuggerPresent();

// True in one of the main programs: "TavrinERP", "TavrinERPOne", "TavrinSQL" (letter case ignored).
bool IsMainProgram();
bool IsMainProgramName(const QString& fileName);

// Fills LogPrefixUser of the constants singleton with the login name of the process;
// empty when it cannot be read (callers retry whenever they find it empty).
void InitLogPrefixUser();

// LogPrefixUser for the log writer, read under the same lock that InitLogPrefixUser writes
// it under. While it is empty the name is read again, but at most once a second by the
// given clock (microseconds), so a user without a name does not slow every record down.
// Empty without a constants singleton.
QString LogPrefixUserForLog(qint64 nowMicros);

// Registers (once) the fork handlers that hold the lock of LogPrefixUserForLog across a fork.
// Fork preparations run in the reverse order of their registration: code that calls
// LogPrefixUserForLog while holding a lock of its own that its fork handler takes calls this
// before registering that handler, so a fork takes the user-name lock last.
void HoldUserNameLockAcrossFork();

// Reads the login name instead of the system's user database when set (tests).
using TUserNameLookup = QString (*)();
extern TUserNameLookup FUserNameLookup;

// The user's own temporary folder, ending with '/': "$XDG_CACHE_HOME/tavrin" or
// "~/.cache/tavrin", else "/tmp/tavrin-<uid>". It is created with mode 0700 and used only
// when it belongs to this user and nobody else can write it; empty when no such folder exists.
QString UserLocalTempPath();

// Converts every line break to lineBreak. A one-character lineBreak replaces CR LF pairs
// and then the other of CR/LF (a lone CR stays unless lineBreak is CR or LF); any other
// lineBreak first unifies CR LF and CR to LF and then replaces LF, so an empty one removes
// all line breaks.
QString NormalizeLineBreaks(const QString& text, const QString& lineBreak);
void NormalizeLineBreaksInPlace(QString& text, const QString& lineBreak);

// Pads text with fill characters to length; never cuts a longer text (a length of 0 or
// less pads nothing).
QORRTL_EXPORT QString MacheStellig(const QString& text, int length, QChar fill = u' ');

} // namespace UQorRtl::Utils
