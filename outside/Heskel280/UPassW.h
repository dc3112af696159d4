#pragma once
#include "Heskel280Export.h"
// The password prompt: a small modal dialog with a masked edit. The entered value goes
// only to the caller: it is never written to a log, the SQL log or the monitor, and the
// dialog record the answerer sees carries the prompt, not the value.
#include <QString>

namespace UPassW {

// Asks for a password under the caption and sub-caption; the entered text, or empty when
// the dialog was cancelled (then ok is false).
HESKEL280_EXPORT QString AskPassword(const QString& dialogCaption, const QString& dialogSubCaption,
                                     bool* ok = nullptr);

// Fills and clears RtlDialog::FAskPassword.
HESKEL280_EXPORT void InitializeUnit();
HESKEL280_EXPORT void FinalizeUnit();

} // namespace UPassW
