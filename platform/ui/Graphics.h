#pragma once
#include "QorPlatformUiExport.h"
// Colours, image lists and cell styles as the system stores and shares them.
//
// A colour is a blue-green-red integer ($00BBGGRR); values with the high bit set name a
// system colour (clInfoBk, clBtnFace, ...), resolved through the application palette.
// An image list holds pictures of one size under fixed indexes that other parts refer to
// by number. A cell style carries a background colour, a text colour and a font, each
// only when assigned.
#include "platform/ui/Component.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPixmap>

using TColor = qint32;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clOlive = 0x008080;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clPurple = 0x800080;
inline constexpr TColor clTeal = 0x808000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clFuchsia = 0xFF00FF;
inline constexpr TColor clAqua = 0xFFFF00;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clMoneyGreen = 0xC0DCC0;
inline constexpr TColor clSkyBlue = 0xF0CAA6;
inline constexpr TColor clCream = 0xF0FBFF;
inline constexpr TColor clMedGray = 0xA4A0A0;
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;
inline constexpr TColor clSystemColor = qint32(0x80000000);
inline constexpr TColor clWindow = clSystemColor | 5;
inline constexpr TColor clWindowText = clSystemColor | 8;
inline constexpr TColor clBtnFace = clSystemColor | 15;
inline constexpr TColor clGrayText = clSystemColor | 17;
inline constexpr TColor clHighlight = clSystemColor | 13;
inline constexpr TColor clHighlightText = clSystemColor | 14;
inline constexpr TColor clBtnText = clSystemColor | 18;
inline constexpr TColor clActiveCaption = clSystemColor | 2;
inline constexpr TColor clGradientActiveCaption = clSystemColor | 27;
inline constexpr TColor clInfoText = clSystemColor | 23;
inline constexpr TColor clInfoBk = clSystemColor | 24;

namespace Graphics {
// The colour as Qt shows it (system colours from the application palette).
QORPLATFORMUI_EXPORT QColor ToQColor(TColor color);
// The blue-green-red value of a Qt colour.
TColor FromQColor(const QColor& color);
// The RGB value ($00BBGGRR) of a colour: system colours resolved through the palette.
QORPLATFORMUI_EXPORT TColor ColorToRGB(TColor color);
// "clRed" and the other standard and system names; any other value as "$00BBGGRR".
QORPLATFORMUI_EXPORT QString ColorToString(TColor color);
// A colour name (letter case ignored) or a number ("$00BBGGRR", decimal, negative);
// raises EConvertError for any other text.
QORPLATFORMUI_EXPORT TColor StringToColor(const QString& text);
// The standard name of a colour value, or an empty string.
QString ColorToIdent(TColor color);
} // namespace Graphics

class QORPLATFORMUI_EXPORT TImageList : public TComponent
{
    Q_OBJECT

public:
    explicit TImageList(QObject* owner = nullptr, int width = 16, int height = 16);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int Count() const { return int(m_images.size()); }
    // Appends an image (scaled to the list's size when it differs); returns its index.
    int Add(const QPixmap& image);
    void Clear() { m_images.clear(); }
    // The image at index; a null pixmap outside the list.
    QPixmap Image(int index) const;
    QIcon Icon(int index) const;

private:
    int m_width;
    int m_height;
    QList<QPixmap> m_images;
};

class QORPLATFORMUI_EXPORT TcxStyle : public TComponent
{
    Q_OBJECT

public:
    explicit TcxStyle(QObject* owner = nullptr);

    bool ColorAssigned() const { return m_colorAssigned; }
    TColor Color() const { return m_color; }
    void SetColor(TColor color);
    bool TextColorAssigned() const { return m_textColorAssigned; }
    TColor TextColor() const { return m_textColor; }
    void SetTextColor(TColor color);
    bool FontAssigned() const { return m_fontAssigned; }
    const QFont& Font() const { return m_font; }
    // height in pixels as the library writes it (negative: character height).
    void SetFont(const QString& family, int height, bool bold = false, bool underline = false);

private:
    TColor m_color = clWindow;
    TColor m_textColor = clWindowText;
    QFont m_font;
    bool m_colorAssigned = false;
    bool m_textColorAssigned = false;
    bool m_fontAssigned = false;
};
