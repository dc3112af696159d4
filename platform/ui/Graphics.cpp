#include "platform/ui/Graphics.h"

#include <QApplication>
#include <QIcon>
#include <QPalette>

namespace Graphics {

QColor ToQColor(TColor color)
{
    if (color & clSystemColor) {
        const QPalette palette = QApplication::palette();
        switch (color & 0xFF) {
        case 5: return palette.color(QPalette::Base);
        case 8: return palette.color(QPalette::Text);
        case 13: return palette.color(QPalette::Highlight);
        case 15: return palette.color(QPalette::Button);
        case 17: return palette.color(QPalette::Disabled, QPalette::Text);
        case 23: return palette.color(QPalette::ToolTipText);
        case 24: return palette.color(QPalette::ToolTipBase);
        default: return palette.color(QPalette::Window);
        }
    }
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

TColor FromQColor(const QColor& color)
{
    return TColor(color.red() | (color.green() << 8) | (color.blue() << 16));
}

} // namespace Graphics

TImageList::TImageList(QObject* owner, int width, int height)
    : TComponent(owner)
    , m_width(width)
    , m_height(height)
{
}

int TImageList::Add(const QPixmap& image)
{
    QPixmap p = image;
    if (!p.isNull() && p.size() != QSize(m_width, m_height))
        p = p.scaled(m_width, m_height, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    m_images.append(p);
    return int(m_images.size()) - 1;
}

QPixmap TImageList::Image(int index) const
{
    return index >= 0 && index < m_images.size() ? m_images[index] : QPixmap();
}

QIcon TImageList::Icon(int index) const
{
    const QPixmap p = Image(index);
    return p.isNull() ? QIcon() : QIcon(p);
}

TcxStyle::TcxStyle(QObject* owner)
    : TComponent(owner)
{
}

void TcxStyle::SetColor(TColor color)
{
    m_color = color;
    m_colorAssigned = true;
}

void TcxStyle::SetTextColor(TColor color)
{
    m_textColor = color;
    m_textColorAssigned = true;
}

void TcxStyle::SetFont(const QString& family, int height, bool bold, bool underline)
{
    m_font = QFont(family);
    m_font.setPixelSize(qAbs(height));
    m_font.setBold(bold);
    m_font.setUnderline(underline);
    m_fontAssigned = true;
}
