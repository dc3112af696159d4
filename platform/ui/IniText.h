#pragma once
#include "QorPlatformUiExport.h"
// An INI text read in its own order: sections in file order, lines in section order.
// (QSettings sorts keys and reads files only, so it cannot serve stored definitions whose
// order carries meaning.) Lines before the first section, blank lines and comments (";" or
// "#") are skipped; a line without "=" is a name with an empty value. Names and values keep
// their blanks; callers trim as their format says.
#include "platform/core/Exception.h"

#include <QList>
#include <QPair>
#include <QString>

class QORPLATFORMUI_EXPORT EIniTextError : public Exception
{
    QOR_EXCEPTION(EIniTextError, Exception)
};

struct QORPLATFORMUI_EXPORT TIniSection
{
    QString Name;
    QList<QPair<QString, QString>> Lines; // name, value
    // The value of the first line whose trimmed name equals name (case ignored); empty when none.
    QString Value(const QString& name) const;
    bool Has(const QString& name) const;
};

namespace IniText {
// Raises EIniTextError for a text longer than maxLength characters, so a stored text
// cannot make a reader build an unbounded structure.
QORPLATFORMUI_EXPORT QList<TIniSection> Parse(const QString& text, qsizetype maxLength = 1 << 20);
QORPLATFORMUI_EXPORT QString Write(const QList<TIniSection>& sections);
} // namespace IniText
