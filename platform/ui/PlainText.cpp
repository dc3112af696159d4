#include "platform/ui/PlainText.h"

#include <QLabel>
#include <QTextDocument>

namespace PlainText {

QLabel* NewLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    Set(label, text);
    return label;
}

void Set(QLabel* label, const QString& text)
{
    label->setTextFormat(Qt::PlainText);
    label->setOpenExternalLinks(false);
    label->setText(text);
}

QString Escaped(const QString& text)
{
    QString escaped = text.toHtmlEscaped();
    escaped.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
    escaped.replace(u'\n', QLatin1String("<br>"));
    escaped.replace(u'\r', QLatin1String("<br>"));
    return escaped;
}

QString ToolTip(const QString& text)
{
    if (text.isEmpty())
        return {};
    // "<qt>" makes the tool tip rich text for certain, so the escaped text shows literally.
    return QStringLiteral("<qt>") + Escaped(text) + QStringLiteral("</qt>");
}

} // namespace PlainText
