/*
 * Styles a grid cell from other columns of the same row, whose field names or texts ask for
 * colours, font styles, fonts and sizes. RowStyle handles one cell per call: a TCellStyler walks
 * the marker columns found by MarkersFor, reads their values in the drawn record and collects a
 * TCellStyle, which RowStyle then writes into the cell's draw info. The first marker to supply a
 * colour, font colour, font name or size wins, while style flags add up. Expressions, marker lists
 * and parsed texts sit in static caches without locks, so painting must stay on one thread.
 */
#include "Komponenten/Controls/QorRowStyle.h"

#include "Komponenten/TavrinUtils.Dialogs.h"
#include "platform/core/CommaText.h"
#include "platform/core/Decimal.h"
#include "platform/core/ProgrammerError.h"
#include "platform/grid/GridBandedView.h"
#include "rtl/QorColors.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QHash>
#include <QPointer>
#include <QRegularExpression>

// Not owned. RowStyle resets it on entry and sets it when the call ends with a true result, so it
// is null after an unstyled cell or an error.
TGridBandedView* TQorRowStyle::LastGridView = nullptr;

namespace {

// The grammar, compiled once for the program's lifetime.
struct TGrammar
{
    static QRegularExpression Make(const QString& pattern)
    {
        QRegularExpression re(pattern);
        // Compiles the pattern now instead of during a later match, so the cost doesn't fall into
        // a paint.
        re.optimize();
        return re;
    }
    const QRegularExpression ControlColumns = Make(QStringLiteral(
        "(?i)^(Ident(Key|Value)FieldName|preview_(dokid|tablename|dbrid)|repository_(tablename|dbrid)|preview_text)$"));
    // A marker name is an optional field prefix ending in "_", a marker word and an optional
    // suffix _1 to _3. PREIS_QorRed_2 fits, PREISQorRed doesn't. The suffix lets several columns
    // carry the same word in one view.
    const QRegularExpression AnyMarker = Make(QStringLiteral(
        "(?i)^([A-Z0-9_]+_)?(Qor(((Red|Yellow|Green|Blue|Brown|Gray)|(Color)|(Bold|Italic)|(FontRed|FontGreen|FontGray)|(Format))))(_[123])?$"));
    // The same grammar with the prefix pinned to one field: %1 takes the escaped field name, so
    // PREIS accepts QorRed and PREIS_QorRed but not MENGE_QorRed. It stays a string because
    // CellExpression compiles it per field.
    const QString CellMask = QStringLiteral(
        "(?i)^(%1_)?(Qor(((Red|Yellow|Green|Blue|Brown|Gray)|(Color)|(Bold|Italic)|(FontRed|FontGreen|FontGray)|(Format))))(_[123])?$");
    // This and the four expressions below only classify names that CellMask has already accepted,
    // so their looser prefixes do no harm. Group 1 is the prefix and group 2 the word with "Qor";
    // the expressions without "^" have the word in group 1.
    const QRegularExpression ColorWords = Make(QStringLiteral("(?i)^(.+_)?(Qor((Red|Yellow|Green|Blue|Brown|Gray)))(_[123])?$"));
    const QRegularExpression ColorValue = Make(QStringLiteral("(?i)^(.+_)?(Qor((Color)))(_[123])?$"));
    const QRegularExpression StyleWords = Make(QStringLiteral("(?i)(Qor((Bold|Italic)))(_[123])?$"));
    const QRegularExpression FontColors = Make(QStringLiteral("(?i)(Qor((FontRed|FontGreen|FontGray)))(_[123])?$"));
    const QRegularExpression Format = Make(QStringLiteral("(?i)(Qor((Format)))(_[123])?$"));
    // The prefix is greedy and the name has letters only, so the split falls at the last
    // underscore: NETTO_PREIS_Color gives NETTO_PREIS_ and Color.
    const QRegularExpression FormatItemName = Make(QStringLiteral("(?i)^([A-Z0-9._]+_)?([A-Z]+)$"));
    // Group 2 leaves out a leading "Qor": QorDarkRed gives DarkRed, while clRed stays whole.
    // NamedColor puts the prefix back.
    const QRegularExpression FormatColorNames = Make(QStringLiteral(
        "(?i)^(Qor)?((Red|DarkRed|Brown|Orange|DarkOrange|Yellow|Green|Blue|LightBlue|MidBlue|DarkBlue|Gray|InfoBk|InfoBkGreen|StyleRed)|"
        "(clBlack|clMaroon|clGreen|clOlive|clNavy|clPurple|clTeal|clGray|clSilver|clRed|clLime|clYellow|clBlue|clFuchsia|clAqua|clLtGray|"
        "clDkGray|clWhite|clMoneyGreen|clSkyBlue|clCream|clMedGray|clInfoBk|clHotLight))$"));
    const QRegularExpression FormatStyleNames = Make(QStringLiteral("(?i)^(Qor)?((Bold|Italic|Unterline|StrikeOut|Underline))$"));
    const QRegularExpression FormatFontColors = Make(QStringLiteral("(?i)^(Qor)?((FontRed|FontGreen|FontGray))$"));
    // A cell whose own field is a marker column: matches no column.
    const QRegularExpression NoColumn = Make(QStringLiteral("^$"));
};

const TGrammar& Grammar()
{
    // Built on first use; the language makes this initialisation run once even with several
    // threads.
    static const TGrammar grammar;
    return grammar;
}

// The expression of the markers that apply to a cell, by lower-cased field name.
QRegularExpression CellExpression(const QString& fieldName)
{
    static QHash<QString, QRegularExpression> cache;
    const TGrammar& g = Grammar();
    const bool marker = g.AnyMarker.match(fieldName).hasMatch();
    // Marker columns share a single entry, so a column such as QorRed isn't coloured by itself or
    // by other markers.
    const QString key = marker ? QStringLiteral(" ") : fieldName.toLower();
    auto it = cache.constFind(key);
    if (it == cache.constEnd())
        it = cache.insert(key, marker ? g.NoColumn : TGrammar::Make(g.CellMask.arg(QRegularExpression::escape(fieldName))));
    // Returned as a copy, which shares its data and stays usable when the cache later rehashes.
    return *it;
}

TColor Rgb(int r, int g, int b)
{
    // Red is in the low byte: Rgb(255, 0, 0) is 0x0000FF and Rgb(0, 128, 0) is 0x008000, as in the
    // font colours below.
    return TColor(r | (g << 8) | (b << 16));
}

TColor FromQ(const QColor& c)
{
    return c.isValid() ? Rgb(c.red(), c.green(), c.blue()) : clNone;
}

bool IsFieldRef(const QString& value)
{
    return value.startsWith(u':');
}

int HexByte(const QString& digits, const QString& text)
{
    bool ok = false;
    const int v = digits.toInt(&ok, 16);
    // toInt accepts a sign, so "+F" would pass as a number without this test. The message shows
    // the whole colour text, not just the failing digits.
    if (!ok || digits.isEmpty() || digits.startsWith(u'-') || digits.startsWith(u'+'))
        throw EConvertError(QStringLiteral("'%1' ist kein gültiger Farbwert").arg(text));
    return v;
}

constexpr TColor kFontRed = 0x0000FF;
constexpr TColor kFontGreen = 0x008000;

TColor FontColorOf(const QString& word)
{
    // Comparing the end of the word covers both sources: marker columns pass QorFontRed, format
    // items FontRed. Both grammars leave FontGray as the one remaining case.
    if (word.endsWith(QLatin1String("FontRed"), Qt::CaseInsensitive))
        return kFontRed;
    if (word.endsWith(QLatin1String("FontGreen"), Qt::CaseInsensitive))
        return kFontGreen;
    return clGrayText;
}

// The state of one cell's styling while its marker columns are read.
struct TCellStyle
{
    // clNone, an empty name and size 0 mean "not set yet"; the styler tests for them so that a
    // later marker can't replace an earlier one.
    TColor Color = clNone;
    TColor FontColor = clNone;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    QString FontName;
    int FontSize = 0;
    // True when the background came from a marker with the cell's own field as prefix; RowStyle
    // then doesn't lighten it.
    bool FieldSpecific = false;

    void SetNamedColor(const QString& name, bool addQorPrefix)
    {
        bool windowText = false;
        Color = TQorRowStyle::NamedColor(name, addQorPrefix, &windowText);
        // The font colour set here also blocks font-colour markers that come later, while one
        // found earlier is kept.
        if (windowText && FontColor == clNone)
            FontColor = clWindowText;
    }
    void SetColorValue(const QVariant& value, bool addQorPrefix)
    {
        bool windowText = false;
        Color = TQorRowStyle::ColorValue(value, addQorPrefix, &windowText);
        if (windowText && FontColor == clNone)
            FontColor = clWindowText;
    }
    void SetStyle(const QString& word)
    {
        if (word.endsWith(QLatin1String("Bold"), Qt::CaseInsensitive))
            Bold = true;
        else if (word.endsWith(QLatin1String("Italic"), Qt::CaseInsensitive))
            Italic = true;
        else if (word.endsWith(QLatin1String("StrikeOut"), Qt::CaseInsensitive))
            StrikeOut = true;
        else // "Underline" and the old spelling "Unterline"
            Underline = true;
    }
};

// A marker column as the cell expression found it, classified once.
enum class TMarkerKind { ColorWord, ColorValue, Style, FontColor, Format };
struct TMarker
{
    QString FieldName;
    TMarkerKind Kind;
    // Filled for the two colour kinds only; style, font colour and format treat prefixed and
    // general markers alike.
    bool Prefixed = false;
    QString Word; // "QorRed", "QorBold", "QorFontRed"
};

// The markers that apply to each cell field of a view, valid while the view's columns
// carry the same field names. Painting asks for them per cell; matching every column
// against the cell expression each time would cost most of the paint.
struct TViewMarkers
{
    QStringList Columns;
    QHash<QString, QVector<TMarker>> ByField;
};

// Returns a reference into the cache, which a later call can invalidate by inserting or clearing.
// Run iterates over it, so nothing inside that loop may call MarkersFor.
const QVector<TMarker>& MarkersFor(const TGridBandedView& view, const QString& fieldName)
{
    static QHash<const TGridBandedView*, TViewMarkers> cache;
    // Has to come before the entry is fetched, since clearing would leave vm dangling.
    if (cache.size() > 256 && !cache.contains(&view))
        cache.clear(); // views come and go; entries of gone ones are only a few names
    TViewMarkers& vm = cache[&view];
    // The key is just an address, and a new view may get that of a destroyed one. Comparing the
    // names in order catches this as well as added, removed or moved columns.
    bool same = vm.Columns.size() == view.ColumnCount();
    for (int i = 0; same && i < view.ColumnCount(); ++i)
        same = vm.Columns[i] == view.Column(i).FieldName;
    if (!same) {
        vm.Columns.clear();
        for (int i = 0; i < view.ColumnCount(); ++i)
            vm.Columns.append(view.Column(i).FieldName);
        vm.ByField.clear();
    }
    auto it = vm.ByField.constFind(fieldName);
    if (it != vm.ByField.constEnd())
        return *it;
    const TGrammar& g = Grammar();
    const QRegularExpression applies = CellExpression(fieldName);
    QVector<TMarker> markers;
    // Column order becomes marker order, and thus decides which of several colours wins.
    for (const QString& name : vm.Columns) {
        if (!applies.match(name).hasMatch())
            continue;
        // The word keeps its "Qor" here, so Run looks it up without adding a prefix.
        if (const auto m = g.ColorWords.match(name); m.hasMatch())
            markers.append({name, TMarkerKind::ColorWord, m.capturedLength(1) > 0, m.captured(2)});
        else if (const auto m = g.ColorValue.match(name); m.hasMatch())
            markers.append({name, TMarkerKind::ColorValue, m.capturedLength(1) > 0, {}});
        else if (const auto m = g.StyleWords.match(name); m.hasMatch())
            markers.append({name, TMarkerKind::Style, false, m.captured(1)});
        else if (const auto m = g.FontColors.match(name); m.hasMatch())
            markers.append({name, TMarkerKind::FontColor, false, m.captured(1)});
        else if (g.Format.match(name).hasMatch())
            markers.append({name, TMarkerKind::Format, false, {}});
    }
    // An empty list is stored too, so a field without markers isn't matched again at each paint.
    return *vm.ByField.insert(fieldName, markers);
}

// One item of a format text, classified once per distinct text.
enum class TFormatKind { ColorName, Color, Style, FontColor, FontName, FontSize };
struct TFormatItem
{
    TFormatKind Kind;
    QString Prefix; // the field prefix without "_"
    QString Word;   // the colour, style or font-colour name
    QString Value;
};

bool IsName(const QString& name, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        if (name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Turns a format text into items in the order written. PREIS_Color=#F00 becomes a Color item with
// prefix PREIS and value #F00; a bare Bold becomes a Style item with value True. Returned by
// value, so clearing the cache can't affect a caller still looping over the items.
QVector<TFormatItem> ParseFormat(const QString& text)
{
    static QHash<QString, QVector<TFormatItem>> cache;
    if (const auto it = cache.constFind(text); it != cache.constEnd())
        return *it;
    const TGrammar& g = Grammar();
    QVector<TFormatItem> items;
    for (const QString& item : CommaText::Split(text)) {
        const qsizetype eq = item.indexOf(u'=');
        const QString fullName = eq < 0 ? item : item.left(eq);
        // An item without "=" counts as switched on, whereas "Bold=" has an empty value and later
        // reads as false.
        const QString value = eq < 0 ? QStringLiteral("True") : item.mid(eq + 1);
        const auto nameMatch = g.FormatItemName.match(fullName);
        // An item whose name doesn't fit is dropped without an error, as is one that none of the
        // cases below recognises.
        if (!nameMatch.hasMatch())
            continue;
        QString prefix = nameMatch.captured(1);
        // Removes the "_" so that the prefix can be compared with a field name; an empty prefix
        // stays empty.
        prefix.chop(1);
        const QString name = nameMatch.captured(2);
        if (const auto m = g.FormatColorNames.match(name); m.hasMatch())
            items.append({TFormatKind::ColorName, prefix, m.captured(2), value});
        else if (IsName(name, {"QorColor", "Color"}))
            items.append({TFormatKind::Color, prefix, {}, value});
        else if (const auto m = g.FormatStyleNames.match(name); m.hasMatch())
            items.append({TFormatKind::Style, prefix, m.captured(2), value});
        else if (const auto m = g.FormatFontColors.match(name); m.hasMatch())
            items.append({TFormatKind::FontColor, prefix, m.captured(2), value});
        else if (IsName(name, {"QorFontName", "FontName", "Font"}))
            items.append({TFormatKind::FontName, prefix, {}, value});
        else if (IsName(name, {"QorFontSize", "FontSize", "Size"}))
            items.append({TFormatKind::FontSize, prefix, {}, value});
    }
    if (cache.size() > 1000) // format texts come from data: keep the cache bounded
        cache.clear();
    cache.insert(text, items);
    return items;
}

// Reads the marker columns of one row for one cell.
class TCellStyler
{
public:
    // Keeps references to the view and the cell, so it must not outlive them. The style
    // accumulates in the object, so each cell needs a new one.
    TCellStyler(TGridBandedView& view, const TGridCellDrawInfo& cell, bool highlighted)
        : m_view(view), m_cell(cell), m_highlighted(highlighted)
    {
    }

    TCellStyle Run(const QString& fieldName)
    {
        for (const TMarker& marker : MarkersFor(m_view, fieldName)) {
            const QVariant value = Value(marker.FieldName);
            switch (marker.Kind) {
            case TMarkerKind::ColorWord:
                // This break leaves the switch, not the loop: later columns can still add styles
                // or a font colour.
                if (m_style.Color != clNone)
                    break;
                // In a highlighted row general colours are skipped and field-prefixed ones still
                // apply. With true values in QorRed and then PREIS_QorBlue, the PREIS cell is
                // normally red, but blue when highlighted.
                if (!(m_highlighted && !marker.Prefixed) && BoolOrRef(value))
                    m_style.SetNamedColor(marker.Word, false);
                // The colour was unset on entry, so a colour present now came from this marker.
                if (m_style.Color != clNone && marker.Prefixed)
                    m_style.FieldSpecific = true;
                break;
            case TMarkerKind::ColorValue:
                if (m_style.Color != clNone || (m_highlighted && !marker.Prefixed))
                    break;
                // A colour column holds the colour itself, so a ":" reference to a Boolean column
                // makes no sense here and is reported.
                if (value.typeId() == QMetaType::QString && IsFieldRef(value.toString()))
                    throw EProgrammerNotFound(QStringLiteral("TQorColumnHandler.RowStyle QorColor: FieldRef not allowed"));
                if (!value.isNull())
                    m_style.SetColorValue(value, false);
                if (m_style.Color != clNone && marker.Prefixed)
                    m_style.FieldSpecific = true;
                break;
            case TMarkerKind::Style:
                // Style columns know just Bold and Italic, so once both are set their values
                // needn't be read as Booleans.
                if ((!m_style.Bold || !m_style.Italic) && BoolOrRef(value))
                    m_style.SetStyle(marker.Word);
                break;
            case TMarkerKind::FontColor:
                // Unlike backgrounds, font colours and styles also apply in highlighted rows, with
                // or without a prefix.
                if (m_style.FontColor == clNone && BoolOrRef(value))
                    m_style.FontColor = FontColorOf(marker.Word);
                break;
            case TMarkerKind::Format: {
                const QString text = value.isNull() ? QString() : value.toString();
                if (!text.isEmpty())
                    ApplyFormat(text, fieldName);
                break;
            }
            }
        }
        return m_style;
    }

private:
    QVariant Value(const QString& fieldName) const
    {
        return m_view.DataController().RecordValue(m_cell.RecordIndex, fieldName);
    }

    // The Boolean a marker value stands for: its own, or that of the column it refers to.
    bool BoolOrRef(const QVariant& value) const
    {
        if (value.typeId() == QMetaType::QString && IsFieldRef(value.toString()))
            return RefValue(value.toString());
        return TQorRowStyle::VarToBool(value);
    }

    bool RefValue(const QString& ref) const
    {
        // ":AKTIV" and ": AKTIV" both name the column AKTIV. References go one level deep: if that
        // column itself holds a ":" text, VarToBool reads it as false.
        const QString fieldName = ref.mid(1).trimmed();
        const TGridColumn* column = m_view.ColumnByFieldName(fieldName);
        // The column must be in the view and its field in the data; otherwise a mistyped name
        // would look like a false value.
        if (!column || !m_view.DataController().Field(column->FieldName))
            throw EProgrammerNotFound(QStringLiteral("TQorColumnHandler.RowStyle FieldRef: column \"%1\" not found").arg(fieldName));
        return TQorRowStyle::VarToBool(Value(column->FieldName));
    }

    bool TextOrRef(const QString& value) const
    {
        return IsFieldRef(value) ? RefValue(value) : TQorRowStyle::StrToBoolDef(value, false);
    }

    void ApplyFormat(const QString& text, const QString& fieldName)
    {
        for (const TFormatItem& item : ParseFormat(text)) {
            // One format column can address several cells: an item with a prefix applies to that
            // field alone, one without to whichever cell is being styled.
            if (!item.Prefix.isEmpty() && item.Prefix.compare(fieldName, Qt::CaseInsensitive) != 0)
                continue;
            ApplyFormatItem(item, !item.Prefix.isEmpty());
        }
    }

    void ApplyFormatItem(const TFormatItem& item, bool prefixed)
    {
        const QString& value = item.Value;
        switch (item.Kind) {
        case TFormatKind::ColorName:
            if (m_style.Color != clNone || (m_highlighted && !prefixed))
                return;
            // The parsed word may have lost its "Qor", hence the true: DarkRed is looked up as
            // QorDarkRed, clRed as it stands.
            if (TextOrRef(value))
                m_style.SetNamedColor(item.Word, true);
            if (m_style.Color != clNone && prefixed)
                m_style.FieldSpecific = true;
            return;
        case TFormatKind::Color:
            if (m_style.Color != clNone || (m_highlighted && !prefixed))
                return;
            if (IsFieldRef(value))
                throw EProgrammerNotFound(QStringLiteral("TQorColumnHandler.RowStyle QorColor: FieldRef not allowed"));
            if (!value.isEmpty())
                m_style.SetColorValue(value, true);
            if (m_style.Color != clNone && prefixed)
                m_style.FieldSpecific = true;
            return;
        case TFormatKind::Style:
            // Format items can set all four flags, so the shortcut needs all four, unlike the one
            // for style columns in Run.
            if (!(m_style.Bold && m_style.Italic && m_style.Underline && m_style.StrikeOut) && TextOrRef(value))
                m_style.SetStyle(item.Word);
            return;
        case TFormatKind::FontColor:
            if (m_style.FontColor != clNone)
                return;
            // References are refused here although a QorFontRed column accepts them through
            // BoolOrRef.
            if (IsFieldRef(value))
                throw EProgrammerNotFound(QStringLiteral("TQorColumnHandler.RowStyle QorFontColor: FieldRef not allowed"));
            if (TQorRowStyle::StrToBoolDef(value, false))
                m_style.FontColor = FontColorOf(item.Word);
            return;
        case TFormatKind::FontName:
            if (!m_style.FontName.isEmpty())
                return;
            if (IsFieldRef(value))
                throw EProgrammerNotFound(QStringLiteral("TQorColumnHandler.RowStyle QorFontName: FieldRef not allowed"));
            // Without this test Qt would silently substitute another font. A missing family leaves
            // the name unset, so a later item can still supply one.
            if (FontInstalled(value))
                m_style.FontName = value;
            return;
        case TFormatKind::FontSize: {
            if (m_style.FontSize != 0)
                return;
            if (IsFieldRef(value))
                throw EProgrammerNotFound(QStringLiteral("TQorColumnHandler.RowStyle QorFontSize: FieldRef not allowed"));
            bool ok = false;
            const int size = value.trimmed().toInt(&ok);
            // Sizes outside 4 to 30 points and texts that aren't whole numbers are ignored, and a
            // later item may still set the size.
            if (ok && size >= 4 && size <= 30)
                m_style.FontSize = size;
            return;
        }
        }
    }

    static bool FontInstalled(const QString& family)
    {
        if (family.trimmed().isEmpty())
            return false;
        for (const QString& f : QFontDatabase::families())
            if (f.compare(family, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }

    TGridBandedView& m_view;
    const TGridCellDrawInfo& m_cell;
    bool m_highlighted;
    TCellStyle m_style;
};

// The message of a painting error is shown once, after the paint: a dialog inside a
// paint event would re-enter painting.
void ShowAfterPaint(const QString& message)
{
    QObject* target = QCoreApplication::instance();
    if (!target)
        return;
    // The message is captured by value because the caller's string is gone when the queued call
    // runs. It goes to the application object, so it doesn't depend on the grid still existing.
    QMetaObject::invokeMethod(target, [message] { TavrinUtils::RaiseError(message); }, Qt::QueuedConnection);
}

} // namespace

bool TQorRowStyle::IsControlColumn(const QString& fieldName)
{
    return Grammar().ControlColumns.match(fieldName).hasMatch();
}

bool TQorRowStyle::IsMarkerColumn(const QString& fieldName)
{
    // True for any prefix, whether or not the view has a field of that name.
    return Grammar().AnyMarker.match(fieldName).hasMatch();
}

// Looks in the program's own colours first and then in the platform's names. With addQorPrefix,
// "Red" becomes QorRed, while names starting with "Qor" or "cl" are left alone. An unknown name
// throws EConvertError.
TColor TQorRowStyle::NamedColor(const QString& name, bool addQorPrefix, bool* forcesWindowText)
{
    QString lookup = name.trimmed();
    if (addQorPrefix && !lookup.startsWith(QLatin1String("Qor"), Qt::CaseInsensitive)
        && !lookup.startsWith(QLatin1String("cl"), Qt::CaseInsensitive))
        lookup.prepend(QStringLiteral("Qor"));
    const std::optional<qint32> own = QorColors::FindValue(lookup);
    // Compares the value, not the name, and is false for a colour found through the platform's
    // names.
    if (forcesWindowText)
        *forcesWindowText = own && *own == QorColors::QorInfoBk;
    if (own)
        return TColor(*own);
    try {
        return Graphics::StringToColor(lookup);
    } catch (const EConvertError&) {
        // The error names what the user wrote, not the name looked up for it.
        throw EConvertError(QStringLiteral("'%1' ist kein gültiger Farbwert").arg(name.trimmed()));
    }
}

// Accepts names, "#" notation and numbers. Null and blank text give clNone, meaning no colour,
// while unreadable input throws EConvertError. The out flag is cleared first because most paths
// return without NamedColor, which would set it.
TColor TQorRowStyle::ColorValue(const QVariant& value, bool addQorPrefix, bool* forcesWindowText)
{
    if (forcesWindowText)
        *forcesWindowText = false;
    if (value.isNull())
        return clNone;
    const int type = value.typeId();
    if (type == QMetaType::QString || type == QMetaType::QByteArray) {
        const QString text = value.toString().trimmed();
        if (text.isEmpty())
            return clNone;
        if (text.startsWith(u'#')) {
            if (text.size() == 4) {
                const int r = HexByte(text.mid(1, 1), text), g = HexByte(text.mid(2, 1), text), b = HexByte(text.mid(3, 1), text);
                // Times 17 doubles a hex digit: "#F80" gives 255, 136 and 0, the same colour as
                // "#FF8800".
                return Rgb(r * 17, g * 17, b * 17);
            }
            if (text.size() < 7)
                throw EConvertError(QStringLiteral("'%1' ist kein gültiger Farbwert").arg(text));
            return Rgb(HexByte(text.mid(1, 2), text), HexByte(text.mid(3, 2), text), HexByte(text.mid(5, 2), text));
        }
        return NamedColor(text, addQorPrefix, forcesWindowText);
    }
    if (value.metaType() == QMetaType::fromType<TDecimal>()) {
        const std::optional<qint64> v = value.value<TDecimal>().ToInt64();
        // The range covers signed and unsigned notation of a 32-bit colour: -1 and 4294967295 both
        // pass and the cast gives them the same bits.
        if (!v || *v > 0xFFFFFFFFLL || *v < qint64(INT32_MIN))
            throw EConvertError(QStringLiteral("'%1' ist kein gültiger Farbwert").arg(value.value<TDecimal>().ToString()));
        return TColor(quint32(*v));
    }
    bool ok = false;
    const qint64 v = value.toLongLong(&ok);
    if (!ok || v > 0xFFFFFFFFLL || v < qint64(INT32_MIN))
        throw EConvertError(QStringLiteral("'%1' ist kein gültiger Farbwert").arg(value.toString()));
    return TColor(quint32(v));
}

TColor TQorRowStyle::Lighten(TColor color)
{
    // System colours are symbolic values without usable channels, so they are resolved before the
    // arithmetic.
    const TColor rgb = Graphics::ColorToRGB(color);
    // Cuts the distance to white to two thirds, in integers: 0 becomes 85, 128 becomes 171 and 255
    // stays 255.
    const auto up = [](int v) { return 255 - (2 * (255 - v)) / 3; };
    return Rgb(up(rgb & 0xFF), up((rgb >> 8) & 0xFF), up((rgb >> 16) & 0xFF));
}

bool TQorRowStyle::StrToBoolDef(const QString& text, bool defaultValue)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (ok)
        return d != 0;
    return defaultValue;
}

// Null, unreadable text and values that can't be converted to a number all count as false, so such
// a marker has no effect.
bool TQorRowStyle::VarToBool(const QVariant& value)
{
    if (value.isNull())
        return false;
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (value.metaType() == QMetaType::fromType<TDecimal>())
        return !value.value<TDecimal>().IsZero();
    if (value.typeId() == QMetaType::QString)
        return StrToBoolDef(value.toString(), false);
    bool ok = false;
    const double d = value.toDouble(&ok);
    return ok && d != 0;
}

// Returns whether the cell counts as styled, starting from whether it is highlighted. enableColor
// works in both directions: an error clears it, and a caller that passes the same variable again
// gets no more marker styling and no repeated message.
bool TQorRowStyle::RowStyle(TGridBandedView& view, TGridCellDrawInfo& cell, bool& enableColor, bool grayOutOnExit,
                            const TRowEvent& onRowStyle, QObject* sender)
{
    LastGridView = nullptr;
    // Without a record or a column there is nothing to read, so the cell stays untouched and the
    // event isn't raised.
    if (cell.RecordIndex < 0 || !cell.Item)
        return true;
    const bool rowSelected = cell.Selected;
    // The focused cell isn't highlighted, nor is a selected row in a grid without focus; both take
    // general colours as usual.
    const bool highlighted = rowSelected && !cell.Focused && cell.GridFocused;
    bool result = highlighted;
    try {
        if (enableColor) {
            TCellStyle style = TCellStyler(view, cell, highlighted).Run(cell.Item->FieldName);
            // Pales a general colour in the focused cell once the grid has lost focus, if the
            // caller wants that; a field-specific colour keeps its strength.
            if (style.Color != clNone && !style.FieldSpecific && cell.Focused && !cell.GridFocused && grayOutOnExit)
                style.Color = Lighten(style.Color);
            // Must follow the lightening, because the contrast depends on the final background. An
            // explicit font colour is left alone.
            if (style.Color != clNone && style.FontColor == clNone)
                style.FontColor = TavrinUtils::CheckContrastTextColor(style.Color, FromQ(cell.FontColor), rowSelected,
                                                                      cell.Focused, cell.GridFocused);
            if (style.Color != clNone) {
                cell.BrushColor = Graphics::ToQColor(style.Color);
                result = true;
            }
            if (style.FontColor != clNone)
                cell.FontColor = Graphics::ToQColor(style.FontColor);
            if (!style.FontName.isEmpty())
                cell.Font.setFamily(style.FontName);
            if (style.FontSize > 0)
                cell.Font.setPointSize(style.FontSize);
            // Flags are only switched on, so a font that is already bold in the grid stays bold.
            if (style.Bold)
                cell.Font.setBold(true);
            if (style.Italic)
                cell.Font.setItalic(true);
            if (style.Underline)
                cell.Font.setUnderline(true);
            if (style.StrikeOut)
                cell.Font.setStrikeOut(true);
        }
        // Runs even with enableColor off, and after the markers, so the handler sees their result
        // in the cell. In a selected row it runs for the focused cell alone.
        if (onRowStyle && (!rowSelected || cell.Focused))
            onRowStyle(sender, cell, result);
        if (result)
            LastGridView = &view;
    } catch (const Exception& e) {
        // Exceptions must not leave a Qt paint event, so they end here. What was already written
        // to the cell stays, and the result keeps the value it had reached.
        enableColor = false;
        ShowAfterPaint(QStringLiteral("TQorColumnHandler.RowStyle: ") + e.Message());
    } catch (const std::exception& e) {
        enableColor = false;
        ShowAfterPaint(QStringLiteral("TQorColumnHandler.RowStyle: ") + QString::fromLocal8Bit(e.what()));
    }
    return result;
}
