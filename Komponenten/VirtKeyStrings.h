#pragma once
#include "Brevant280Export.h"
// The rules of key strings: what a key types ("code"), shows ("caption") or links to.
//
//   code            the whole string is the key code
//   code::caption   the first "::" separates them (":::x" is the code ':' with caption 'x')
//   caption::>link  a link key: no key code
//
// A code "$hh" (hexadecimal) is the single character with that code. A caption starting
// with "[]" is drawn in the keyboard's ordinary font instead of the layout font.
//
// The key button offers these rules as its own class functions (it derives from this class).
#include <QChar>
#include <QString>

class BREVANT280_EXPORT VirtKeyStrRules
{
public:
    static bool HasLink(const QString& keyStr);
    static bool HasCaption(const QString& keyStr);
    static bool HasKeyCode(const QString& keyStr);
    static QString GetKeyCodeFromKeyStr(const QString& keyStr);
    static QString GetCaptionFromKeyStr(const QString& keyStr);
    static QString GetLinkFromKeyStr(const QString& keyStr);
    static bool HasFontMarker(const QString& caption);
    static QString StripFontMarker(const QString& caption);

    // The virtual-key code the string names: a digit or letter, "F1".."F24", or a name of
    // the key-name table ("Enter", "Strg", ...); 0 when it names none.
    static int GetMappingFromKeyStr(const QString& keyStr);
    // The caption shown for a virtual-key code ("Enter" for 13, "F5" for 116, "" for none).
    static QString GetCaptionForMapping(int map);

    static QString MakeKeyStr(const QString& keyCode, const QString& caption = {}, const QString& link = {},
                              bool fontMarker = false);
    // The character is written as itself in 32..127, else as "$" and two or more hex digits.
    static QString MakeKeyStr(QChar keyCode, const QString& caption = {}, const QString& link = {},
                              bool fontMarker = false);

    // What a key code types with Caps Lock on: a single letter that has both cases turns
    // to the other one (so Shift with Caps Lock gives the small letter again); anything
    // else (digits, signs, "ß", several characters) stays as it is.
    static QString ApplyCapsLock(const QString& keyCode);
    static bool IsCasedLetter(QChar c);

private:
    // Position of the code/caption separator of a non-link string, -1 when there is none.
    static qsizetype SeparatorPos(const QString& keyStr);
};
