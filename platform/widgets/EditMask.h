#pragma once
#include "QorPlatformWidgetsExport.h"
// Edit masks. Stored masks use the original syntax "mask;save literals;blank": 0 a required
// digit, 9 an optional digit, # an optional digit or sign, L/l a letter, A/a a letter or
// digit, C/c any character (upper case required), > upper case, < lower case, <> no case
// change, \ the next character literally, everything else a literal. Qt's input masks read
// 0 and 9 the other way round, so every stored mask goes through this converter. A mask
// may instead be a regular expression that the whole text must match.
#include <QChar>
#include <QString>

class QLineEdit;

namespace EditMask {

struct TOriginalMask
{
    QString QtMask;          // for QLineEdit::setInputMask
    bool SaveLiterals = true; // the value keeps the literal characters
    QChar Blank = u'_';
};

// Converts the original syntax; an empty mask gives an empty Qt mask.
QORPLATFORMWIDGETS_EXPORT TOriginalMask FromOriginal(const QString& mask);

// Applies an original mask to the edit (input mask and blank character).
QORPLATFORMWIDGETS_EXPORT void ApplyOriginal(QLineEdit* edit, const QString& mask);
// Applies a regular-expression mask: the edit accepts only text the expression can still
// match, and IsRegExMatch tells whether the finished text matches it whole.
QORPLATFORMWIDGETS_EXPORT void ApplyRegEx(QLineEdit* edit, const QString& pattern);
QORPLATFORMWIDGETS_EXPORT bool IsRegExMatch(const QString& pattern, const QString& text);

} // namespace EditMask

namespace DateFormats {
// Converts an original date-time format ("dd.mm.yyyy hh:nn", "d/m/yy", "hh:nn:ss", "ampm")
// into Qt's format: m after h is the minute in the original only when written "nn";
// the original writes months as m and minutes as n.
QORPLATFORMWIDGETS_EXPORT QString FromOriginal(const QString& format);
} // namespace DateFormats
