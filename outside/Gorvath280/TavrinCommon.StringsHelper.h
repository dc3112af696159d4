#pragma once
#include "Gorvath280Export.h"
// Reading name=value lists (module start parameters and the like).
//
// A line's name is the text before its first "="; the value is everything after it, so a
// value may itself hold "=" and line breaks. Names are compared without regard to case and
// only the first line of a name counts; a line without "=" names nothing.
#include <QString>
#include <QStringList>

class GORVATH280_EXPORT TStringsHelper
{
public:
    TStringsHelper() = delete;

    // The index of the first line of that name, or -1.
    static qsizetype IndexOfName(const QStringList& lines, const QString& name);
    static bool HasName(const QStringList& lines, const QString& name) { return IndexOfName(lines, name) >= 0; }
    // The value of the first line of that name; empty when there is none.
    static QString GetValues(const QStringList& lines, const QString& name);
    // The value read as a Boolean (T, TRUE, 1, Y, YES, J, JA in any case, blanks around
    // ignored are true; anything else is false); `defaultValue` when absent or empty.
    static bool GetValuesBool(const QStringList& lines, const QString& name, bool defaultValue = false);
    // The value as a whole number; `defaultValue` when absent, empty or no integer.
    static int GetValuesInt(const QStringList& lines, const QString& name, int defaultValue = 0);

    // The Boolean reading of GetValuesBool for a single text (empty: `defaultValue`).
    static bool TextToBool(const QString& text, bool defaultValue = false);
};
