#pragma once
#include "QorPlatformUiExport.h"
// Texts that the system did not write itself (database values, exception and error
// messages, menu captions, file names) are shown as they stand. Qt labels, message boxes
// and tool tips guess "rich text" from a leading tag, which would render markup from a
// database value: fonts change, links appear and <img src=...> reads a local file. Every
// such text goes through these helpers; a dialog that wants formatting escapes the
// outside text with Escaped and formats around it.
#include <QString>

class QLabel;
class QWidget;

namespace PlainText {

// A new label that shows the text literally.
QORPLATFORMUI_EXPORT QLabel* NewLabel(const QString& text, QWidget* parent);
// Shows the text on the label literally.
QORPLATFORMUI_EXPORT void Set(QLabel* label, const QString& text);
// The text as a rich-text fragment that displays it literally (line breaks kept), for
// embedding into formatted text.
QORPLATFORMUI_EXPORT QString Escaped(const QString& text);
// A tool tip that shows the text literally (tool tips have no text-format switch).
QORPLATFORMUI_EXPORT QString ToolTip(const QString& text);

} // namespace PlainText
