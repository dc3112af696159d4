#pragma once
#include "QorPlatformCoreExport.h"
// The list syntax of the UI library's string lists ("comma text"): items separated by
// commas or blanks (any character up to the space), an item in double quotes keeps its
// blanks and commas and writes a quote as two. Stored option texts (row formats, menu
// settings) use it, so one reader serves them all and Split(Join(x)) == x.
#include <QString>
#include <QStringList>

namespace CommaText {

// The items of a comma text. A delimiter at the very end adds an empty item; an unclosed
// quote runs to the end of the text. Lists of other kinds pass their own delimiter.
QORPLATFORMCORE_EXPORT QStringList Split(const QString& text, QChar delimiter = u',');
// The comma text of the items: an item that is empty or holds a blank, a comma or a
// quote is written in quotes.
QORPLATFORMCORE_EXPORT QString Join(const QStringList& items);

} // namespace CommaText
