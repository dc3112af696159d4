/*
 * Converts between packed colour integers, QColor and colour text, and implements the picture list
 * and the cell style. Red sits in the lowest byte; a set clSystemColor bit turns the low byte into
 * an index that is looked up in the application palette. One name table serves both directions of
 * the text conversion, so a name that is written can be read back. TcxStyle keeps a flag beside
 * each value that tells whether it was set.
 */
#include "platform/ui/Graphics.h"

#include <QApplication>
#include <QIcon>
#include <QPalette>

namespace Graphics {

QColor ToQColor(TColor color)
{
    if (color & clSystemColor) {
        const QPalette palette = QApplication::palette();
        // clWindow, the system bit with index 5, becomes the palette's Base colour. An index
        // without a case, such as 16, falls back to the window colour.
        switch (color & 0xFF) {
        case 5: return palette.color(QPalette::Base);
        case 8: return palette.color(QPalette::Text);
        case 2: return palette.color(QPalette::Highlight);
        case 13: return palette.color(QPalette::Highlight);
        case 14: return palette.color(QPalette::HighlightedText);
        case 18: return palette.color(QPalette::ButtonText);
        case 27: return palette.color(QPalette::Highlight).lighter(150);
        case 15: return palette.color(QPalette::Button);
        case 17: return palette.color(QPalette::Disabled, QPalette::Text);
        case 23: return palette.color(QPalette::ToolTipText);
        case 24: return palette.color(QPalette::ToolTipBase);
        default: return palette.color(QPalette::Window);
        }
    }
    // clSkyBlue, 0xF0CAA6, gives red 0xA6 = 166, green 0xCA = 202 and blue 0xF0 = 240. Bits above
    // the lower 24 are ignored, so clNone shows as white.
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

TColor FromQColor(const QColor& color)
{
    // The alpha channel is not carried over.
    return TColor(color.red() | (color.green() << 8) | (color.blue() << 16));
}

TColor ColorToRGB(TColor color)
{
    // The mask strips marker bits from plain values: clNone, 0x1FFFFFFF, becomes 0xFFFFFF.
    return (color & clSystemColor) ? FromQColor(ToQColor(color)) : TColor(color & 0xFFFFFF);
}

namespace {
struct ColorName {
    TColor value;
    const char* name;
};
// Searched from the top in both directions, by exact value or by name without regard to case.
// System index 25 has no entry and is therefore written as a number.
constexpr ColorName kColorNames[] = {
    {clBlack, "clBlack"}, {clMaroon, "clMaroon"}, {clGreen, "clGreen"}, {clOlive, "clOlive"},
    {clNavy, "clNavy"}, {clPurple, "clPurple"}, {clTeal, "clTeal"}, {clGray, "clGray"},
    {clSilver, "clSilver"}, {clRed, "clRed"}, {clLime, "clLime"}, {clYellow, "clYellow"},
    {clBlue, "clBlue"}, {clFuchsia, "clFuchsia"}, {clAqua, "clAqua"}, {clWhite, "clWhite"},
    {clMoneyGreen, "clMoneyGreen"}, {clSkyBlue, "clSkyBlue"}, {clCream, "clCream"}, {clMedGray, "clMedGray"},
    {clSystemColor | 0, "clScrollBar"}, {clSystemColor | 1, "clBackground"},
    {clSystemColor | 2, "clActiveCaption"}, {clSystemColor | 3, "clInactiveCaption"},
    {clSystemColor | 4, "clMenu"}, {clSystemColor | 5, "clWindow"}, {clSystemColor | 6, "clWindowFrame"},
    {clSystemColor | 7, "clMenuText"}, {clSystemColor | 8, "clWindowText"}, {clSystemColor | 9, "clCaptionText"},
    {clSystemColor | 10, "clActiveBorder"}, {clSystemColor | 11, "clInactiveBorder"},
    {clSystemColor | 12, "clAppWorkSpace"}, {clSystemColor | 13, "clHighlight"},
    {clSystemColor | 14, "clHighlightText"}, {clSystemColor | 15, "clBtnFace"},
    {clSystemColor | 16, "clBtnShadow"}, {clSystemColor | 17, "clGrayText"}, {clSystemColor | 18, "clBtnText"},
    {clSystemColor | 19, "clInactiveCaptionText"}, {clSystemColor | 20, "clBtnHighlight"},
    {clSystemColor | 21, "cl3DDkShadow"}, {clSystemColor | 22, "cl3DLight"}, {clSystemColor | 23, "clInfoText"},
    {clSystemColor | 24, "clInfoBk"}, {clSystemColor | 26, "clHotLight"},
    {clSystemColor | 27, "clGradientActiveCaption"}, {clSystemColor | 28, "clGradientInactiveCaption"},
    {clSystemColor | 29, "clMenuHighlight"}, {clSystemColor | 30, "clMenuBar"},
    {clNone, "clNone"}, {clDefault, "clDefault"},
};
} // namespace

QString ColorToIdent(TColor color)
{
    for (const ColorName& n : kColorNames)
        if (n.value == color)
            return QString::fromLatin1(n.name);
    return {};
}

QString ColorToString(TColor color)
{
    const QString name = ColorToIdent(color);
    if (!name.isEmpty())
        return name;
    // The unsigned cast avoids a minus sign for system colours: clSystemColor | 25 is written as
    // $80000019, while 0x123456 is padded to $00123456.
    return u'$' + QString::number(quint32(color), 16).toUpper().rightJustified(8, u'0');
}

TColor StringToColor(const QString& text)
{
    const QString t = text.trimmed();
    for (const ColorName& n : kColorNames)
        if (t.compare(QLatin1String(n.name), Qt::CaseInsensitive) == 0)
            return n.value;
    bool ok = false;
    // 64 bits wide, so that $80000005 and its signed decimal form -2147483643 both fit; the cast
    // at the end maps both to clWindow.
    qint64 v = 0;
    if (t.startsWith(u'$'))
        v = t.mid(1).toLongLong(&ok, 16);
    else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = t.mid(2).toLongLong(&ok, 16);
    else
        v = t.toLongLong(&ok, 10);
    // Accepts -2147483648 to 4294967295, the signed and unsigned 32-bit ranges together. The
    // number parser would take a sign after the prefix, so "$-1" is refused explicitly.
    if (!ok || v > 0xFFFFFFFFLL || v < qint64(INT32_MIN) || t.startsWith(QLatin1String("$-")))
        throw EConvertError(QStringLiteral("'%1' ist kein gültiger Farbwert").arg(text));
    return TColor(quint32(v));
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
    // The aspect ratio is kept: a 32x16 picture in a 16x16 list is stored as 16x8. A null picture
    // is not scaled but still appended, so it uses up an index.
    if (!p.isNull() && p.size() != QSize(m_width, m_height))
        p = p.scaled(m_width, m_height, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    m_images.append(p);
    return int(m_images.size()) - 1;
}

QPixmap TImageList::Image(int index) const
{
    // A negative index, such as -1, also ends in the null pixmap.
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
    // Set even when the colour equals the default, so a deliberately chosen clWindow differs from
    // an untouched style.
    m_colorAssigned = true;
}

void TcxStyle::SetTextColor(TColor color)
{
    m_textColor = color;
    m_textColorAssigned = true;
}

void TcxStyle::SetFont(const QString& family, int height, bool bold, bool underline)
{
    // Starts from a fresh font, so nothing of an earlier SetFont() call survives.
    m_font = QFont(family);
    // Qt wants a positive pixel size; heights of -11 and 11 both give 11 pixels.
    m_font.setPixelSize(qAbs(height));
    m_font.setBold(bold);
    m_font.setUnderline(underline);
    m_fontAssigned = true;
}
