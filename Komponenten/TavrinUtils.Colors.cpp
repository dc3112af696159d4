/*
 * Judges colours, image data and page contents for the controls. CheckContrastTextColor sorts
 * background and font into light, dark or in between by ColorLuminance, and uses the finer
 * ContrastRatio only to turn down a replacement that reads worse. The filled-state functions all
 * lead to scan, which lets scanChildren walk the child widgets; that calls scan again for nested
 * containers. The highest state found wins, and the debug text goes into the caller's string or
 * the log.
 */
#include "Komponenten/TavrinUtils.Colors.h"

#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "rtl/QorColors.h"
#include "rtl/ULogHelper.h"

#include <QDate>
#include <QDateTime>
#include <QIODevice>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace TavrinUtils {

namespace {

// A buffer too short for the whole signature is no match: 3 bytes tested for one byte at offset 3
// give false (3 < 4), so nothing is read past the end.
bool startsWith(const QByteArray& b, std::initializer_list<int> sig, int at = 0)
{
    if (b.size() < at + int(sig.size()))
        return false;
    int i = at;
    // Without the cast to quint8, a byte 0xFF would compare as -1 where char is signed and never
    // match.
    for (int v : sig)
        if (quint8(b[i++]) != v)
            return false;
    return true;
}

// Red sits in the lowest byte, then green, then blue. System colours must go through
// Graphics::ColorToRGB before they are taken apart here.
int red(TColor c) { return c & 0xFF; }
int green(TColor c) { return (c >> 8) & 0xFF; }
int blue(TColor c) { return (c >> 16) & 0xFF; }
TColor rgb(int r, int g, int b) { return TColor(r | (g << 8) | (b << 16)); }

} // namespace

// Looks at the start of the stream wherever it stands and puts the position back before matching.
// A failed seek leaves the buffer empty and gives ffNone.
TQorFileFormat PhysicalGetFileType(QIODevice* stream)
{
    if (!stream)
        return ffNone;
    const qint64 pos = stream->pos();
    QByteArray b;
    if (stream->seek(0))
        b = stream->read(12);
    stream->seek(pos);
    if (startsWith(b, {0x42, 0x4D}))
        return ffBMP;
    if (startsWith(b, {0x49, 0x49, 0x2A, 0x00}) || startsWith(b, {0x4D, 0x4D, 0x00, 0x2A}))
        return ffTIFF;
    // 0xDB as fourth byte is enough; 0xE0 and 0xE1 also need their six bytes at offset 6, which is
    // why 12 bytes are read. Other data beginning FF D8 FF stays ffNone.
    if (startsWith(b, {0xFF, 0xD8, 0xFF})
        && (startsWith(b, {0xDB}, 3) || (startsWith(b, {0xE0}, 3) && startsWith(b, {0x4A, 0x46, 0x49, 0x46, 0x00, 0x01}, 6))
            || (startsWith(b, {0xE1}, 3) && startsWith(b, {0x45, 0x78, 0x69, 0x66, 0x00, 0x00}, 6))))
        return ffJPG;
    if (startsWith(b, {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}))
        return ffPNG;
    return ffNone;
}

// The weights add up to 100 and the sum is divided by 256: white gives 25500 / 256 = 99, pure
// green 14025 / 256 = 54.
int ColorLuminance(TColor color)
{
    const TColor c = Graphics::ColorToRGB(color);
    return (37 * red(c) + 55 * green(c) + 8 * blue(c)) / 256;
}

// Pure green (54) is light only with percent50. As IsColorDark ends below 40, values from 40 to 70
// are neither light nor dark by default.
bool IsColorLight(TColor color, bool percent50)
{
    const int l = ColorLuminance(color);
    return l > 70 || (percent50 && l > 50);
}

bool IsColorDark(TColor color)
{
    return ColorLuminance(color) < 40;
}

TColor CheckContrastTextColor(TColor backColor, TColor fontColor, bool rowIsSelected, bool cellHasFocus,
                              bool gridIsFocused)
{
    (void)cellHasFocus;
    if (fontColor == clNone)
        return fontColor;
    if (backColor == clNone)
        backColor = clDefault;
    // Outside a selected row nothing is tested; only highlight text that lost its highlight
    // background is changed.
    if (!rowIsSelected) {
        if (backColor != clHighlight && fontColor == clHighlightText)
            return clWindowText;
        return fontColor;
    }
    // A selected row without its own background is tested against clHighlight in a focused grid,
    // else against a light grey.
    if (backColor == clDefault)
        backColor = gridIsFocused ? clHighlight : rgb(240, 240, 240);
    // A default font is tested as highlight text, but a good pair still returns clDefault to the
    // caller.
    const TColor testFont = fontColor == clDefault ? clHighlightText : fontColor;
    const TColor bk = Graphics::ColorToRGB(backColor);
    const TColor fg = Graphics::ColorToRGB(testFont);
    // A mid colour on either side makes the pair poor, so black (0) on pure green (54) goes on to
    // the replacement.
    const bool good = (IsColorLight(bk) && IsColorDark(fg)) || (IsColorDark(bk) && IsColorLight(fg));
    bool poor = !good;
    if (good) {
        const int dR = std::abs(red(bk) - red(fg));
        const int dG = std::abs(green(bk) - green(fg));
        const int dB = std::abs(blue(bk) - blue(fg)) / 2;
        if (dR + dG + dB < 80 || std::max({dR, dG, dB}) < 65)
            poor = true;
        else if (bk == Graphics::ColorToRGB(clHighlight) && fg == rgb(200, 200, 200))
            poor = true;
    }
    if (!poor)
        return fontColor;
    // White on white is poor and becomes clGray, with a ratio of about 3.9 against 1. A mid
    // background takes black.
    const TColor replacement = IsColorDark(bk) ? clSilver : IsColorLight(bk) ? clGray : clBlack;
    // The rule above judges by a rough luminance; a replacement that reads worse than the
    // given colour (silver instead of black on a strong green) is no improvement.
    if (ContrastRatio(bk, Graphics::ColorToRGB(replacement)) < ContrastRatio(bk, fg))
        return fontColor;
    return replacement;
}

double ContrastRatio(TColor a, TColor b)
{
    // Relative luminance of sRGB colours and their contrast ratio (1 to 21).
    auto luminance = [](TColor c) {
        // Turns a gamma-coded channel into linear light from 0 to 1, as only linear values may be
        // weighted and added.
        auto channel = [](int v) {
            const double x = v / 255.0;
            return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
        };
        const TColor rgbValue = Graphics::ColorToRGB(c);
        return 0.2126 * channel(red(rgbValue)) + 0.7152 * channel(green(rgbValue)) + 0.0722 * channel(blue(rgbValue));
    };
    const double la = luminance(a), lb = luminance(b);
    // With the lighter colour on top, the order of the arguments does not matter. The 0.05 keeps
    // the divisor above zero: white and black give 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TColor StringToQorColor(const QString& s)
{
    // The QorColors table is asked first, so its value wins for a name known to both tables.
    if (const auto v = QorColors::FindValue(s))
        return *v;
    return Graphics::StringToColor(s);
}

QString QorColorToString(TColor color)
{
    const QString name = QorColors::FindName(color);
    return name.isEmpty() ? Graphics::ColorToString(color) : name;
}

// The index of the first line containing subText, case-sensitive. The joined text is only a quick
// way out: a subText reaching over a line break is found there but in no single line, so the
// result is still -1.
int PosInStrings(const QString& subText, const QStringList& text)
{
    if (!text.join(QStringLiteral("\r\n")).contains(subText))
        return -1;
    for (int i = 0; i < text.size(); ++i)
        if (text[i].contains(subText))
            return i;
    return -1;
}

QString GetComputerName()
{
    // The zeroed buffer and the byte held back keep the name terminated even when it is cut short.
    char name[261] = {};
    if (::gethostname(name, sizeof(name) - 1) != 0)
        return {};
    return QString::fromLocal8Bit(name);
}

QString GetUserName()
{
    // The user the process runs as, not what the environment claims.
    const passwd* pw = ::getpwuid(::geteuid());
    // getpwuid returns shared storage that a later call may overwrite, so the name is copied at
    // once. A user without an entry gives an empty string.
    return pw && pw->pw_name ? QString::fromLocal8Bit(pw->pw_name).left(85) : QString();
}

namespace {

const char* stateName(TQorComponentFilledState s)
{
    // Indexed by the enum value: a new state needs its name here at the same place.
    static const char* names[] = {"filled_unchecked", "filled_checked_grayed", "filled_checked",
                                  "filled_checked_highlight"};
    return names[s];
}

// Null is unfilled for every type. Text of blanks only and numbers equal to zero count as unfilled
// too.
bool fieldFilled(const TField* f)
{
    if (!f || f->IsNull())
        return false;
    switch (f->DataType()) {
    case ftString: case ftWideString: case ftFixedChar: case ftMemo: case ftWideMemo:
        return !f->AsString().trimmed().isEmpty();
    case ftBoolean:
        return !f->AsBoolean();
    case ftSmallint: case ftWord: case ftInteger: case ftAutoInc: case ftLargeint:
        return f->AsString() != QLatin1String("0");
    case ftFloat: case ftBCD: case ftFMTBCD: case ftCurrency:
        return f->AsFloat() != 0.0;
    // 1899-12-30 is day zero of the date type, so it stands for no date.
    case ftDate:
        return f->AsDateTime().date() != QDate(1899, 12, 30);
    default:
        return true;
    }
}

// Only chooses the wording of the debug text, "EMPTY" or "UNKNOWN"; the state does not depend on
// it.
bool reportsEmpty(TFieldType t)
{
    switch (t) {
    case ftString: case ftWideString: case ftFixedChar: case ftMemo: case ftWideMemo:
    case ftSmallint: case ftWord: case ftInteger: case ftAutoInc: case ftLargeint:
    case ftFloat: case ftBCD: case ftFMTBCD: case ftCurrency:
        return true;
    default:
        return false;
    }
}

TQorComponentFilledState scan(QWidget* component, QString& debugString, bool outsideDebug);

// Edits and grids are judged themselves, other child widgets are searched by scan. The texts of
// this level gather in s, those of nested levels in debugString.
TQorComponentFilledState scanChildren(QWidget* component, QString& s, QString& debugString, bool outsideDebug)
{
    TQorComponentFilledState result = filled_unchecked;
    const int level = int(TTavrinLog::FCurrentLogLevel.load());
    for (QObject* o : component->children()) {
        // filled_checked_grayed does not stop the search, since a later child may still raise it
        // to filled_checked.
        if (result >= filled_checked)
            break;
        auto* child = qobject_cast<QWidget*>(o);
        if (!child)
            continue;
        bool hadSource = false;
        try {
            if (auto* edit = qobject_cast<IQorFilledStateEdit*>(child)) {
                if (edit->IgnoreOnFilledComponentPage())
                    continue;
                TDataSource* ds = edit->FilledStateDataSource();
                const QString fieldName = edit->FilledStateFieldName();
                TDataSet* set = ds ? ds->DataSet() : nullptr;
                if (ds && ds->Enabled() && set && set->Active() && !set->IsEmpty() && !fieldName.isEmpty()) {
                    hadSource = true;
                    const TField* f = set->FindField(fieldName);
                    if (fieldFilled(f))
                        result = filled_checked;
                    else if (f && reportsEmpty(f->DataType()))
                        s += QStringLiteral(" Field EMPTY:");
                    else
                        s += QStringLiteral(" Field UNKNOWN ") + (f ? FieldTypeName(f->DataType()) : QStringLiteral("[nil]"))
                            + u':';
                } else {
                    s += QStringLiteral(" Field NOT FOUND:");
                    hadSource = ds != nullptr;
                }
                // Prints the running result of the container, not the state of this child alone.
                if (level >= 5)
                    s += QStringLiteral("  ") + child->objectName() + u'=' + QLatin1String(stateName(result)) + QStringLiteral("\r\n");
                // An edit that answered is done and its children are not searched. One that threw
                // falls through and is tried as a grid or searched as a container.
                continue;
            }
        } catch (const std::exception& e) {
            if (level >= 4)
                TTavrinLog::LogMessage(pllError, QStringLiteral("IsFilledEditOnComponent_State: Error with :")
                                                     + QLatin1String(child->metaObject()->className()) + u'.'
                                                     + child->objectName() + QStringLiteral("\r\n")
                                                     + QString::fromUtf8(e.what()));
            hadSource = false;
        }
        if (hadSource)
            continue;
        if (auto* grid = qobject_cast<IQorFilledStateGrid*>(child)) {
            try {
                TDataSource* ds = grid->FilledStateDataSource();
                TDataSet* set = ds ? ds->DataSet() : nullptr;
                TQorComponentFilledState g = filled_unchecked;
                // A row being inserted may not be counted yet, so dsInsert is let in without
                // records.
                if (ds && ds->Enabled() && set && set->Active() && !set->IsEmpty()
                    && (set->RecordCount() > 0 || set->State() == dsInsert)) {
                    const bool hasRecords = set->RecordCount() > 0;
                    // With 12 records and a filter that hides them all the grid is grayed; without
                    // a filter, records alone make it checked.
                    if (grid->FilteredRecordCount() > 0 || (!grid->FilterActive() && hasRecords))
                        g = filled_checked;
                    else if (grid->FilterActive() && hasRecords)
                        g = filled_checked_grayed;
                }
                // The maximum works because the enum values rise with the strength of the state;
                // keep that order.
                result = std::max(result, g);
                if (level >= 5)
                    s += QStringLiteral("  ") + child->objectName() + u'=' + QLatin1String(stateName(result)) + QStringLiteral("\r\n");
            } catch (const std::exception& e) {
                if (level >= 4)
                    TTavrinLog::LogMessage(pllError, QStringLiteral("IsFilledEditOnComponent_State: Error with TQorDBGrid2:")
                                                         + child->objectName() + QStringLiteral("\r\n") + QString::fromUtf8(e.what()));
            }
        } else {
            result = std::max(result, scan(child, debugString, outsideDebug));
        }
    }
    return result;
}

TQorComponentFilledState scan(QWidget* component, QString& debugString, bool outsideDebug)
{
    if (!component)
        return filled_unchecked;
    QString s;
    TQorComponentFilledState result = filled_unchecked;
    // Nested scans have finished by now, so their blocks stand before that of their container.
    // Nothing is written when s is blank.
    auto finish = [&] {
        if (s.trimmed().isEmpty())
            return;
        if (outsideDebug) {
            QString d = debugString;
            while (d.endsWith(u' '))
                d.chop(1);
            const QString text = d + QStringLiteral("\r\nIsFilledEditOnComponent:")
                + QLatin1String(component->metaObject()->className()) + QStringLiteral("\r\n") + s + QStringLiteral("-----");
            // Trimming drops the line break left at the front when debugString was empty.
            debugString = text.trimmed() + QStringLiteral("\r\n");
        } else {
            TTavrinLog::DebugVerbose(QStringLiteral("IsFilledEditOnComponent:\r\n") + s);
        }
    };
    try {
        result = scanChildren(component, s, debugString, outsideDebug);
    } catch (...) {
        // Writes the text gathered in nested levels' containers before the exception goes on, as
        // far as s holds any.
        finish();
        throw;
    }
    finish();
    return result;
}

} // namespace

TQorComponentFilledState IsFilledEditOnComponent_State(QWidget* component, QString& debugString, bool outsideDebug)
{
    return scan(component, debugString, outsideDebug);
}

TQorComponentFilledState IsFilledEditOnComponent_State(QWidget* component)
{
    QString d;
    return scan(component, d, false);
}

// A grayed state counts as filled, so a grid whose filter hides all its rows still gives true.
bool IsFilledEditOnComponent(QWidget* component, QString& debugString, bool outsideDebug)
{
    return IsFilledEditOnComponent_State(component, debugString, outsideDebug) != filled_unchecked;
}

bool IsFilledEditOnComponent(QWidget* component)
{
    return IsFilledEditOnComponent_State(component) != filled_unchecked;
}

} // namespace TavrinUtils
