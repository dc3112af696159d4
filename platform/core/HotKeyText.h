#pragma once
#include "QorPlatformCoreExport.h"
// Captions and messages as the system stores them mark hot keys with "&": "&&" is a
// literal "&", an "&" before a letter or digit marks that character as the hot key, and any
// other "&" ("Müller & Söhne", a trailing "&") is shown as typed. Every control and dialog
// reads stored texts by this one rule.
#include <QChar>
#include <QString>

namespace HotKeyText {

// The text as shown where hot keys are not underlined (message texts, titles, labels
// without a partner control): markers removed, "&&" as "&", other "&" kept.
QORPLATFORMCORE_EXPORT QString StripHotkey(const QString& text);
// The text in Qt's mnemonic form for buttons, check boxes, tabs and labels with a partner:
// the hot-key marker stays, every literal "&" is doubled.
QORPLATFORMCORE_EXPORT QString ToMnemonic(const QString& text);
// The hot-key character (the first marked one), null when the text marks none.
QORPLATFORMCORE_EXPORT QChar HotKey(const QString& text);

} // namespace HotKeyText
