// Row styling from marker columns: the grammar, colour values, the comma text of format
// columns, and grids over real queries painted offscreen (precedence in column order,
// field-specific markers, highlighted rows, format items, field references, lightening,
// errors that switch styling off and are told once after the paint).
#include "tests/rowstyle/RowStyleFixture.h"

#include "Komponenten/Controls/QorRowStyle.h"
#include "platform/core/CommaText.h"
#include "platform/core/Decimal.h"
#include "rtl/QorColors.h"

#include <QDir>
#include <QFontDatabase>

namespace {

// The result of FindValue is dereferenced unchecked, so the name has to be one the colour table
// knows.
QColor Qor(const char* name)
{
    return Graphics::ToQColor(*QorColors::FindValue(QString::fromLatin1(name)));
}

// Builds an opaque colour from the three channels, so the alpha of the pixel plays no part in
// comparisons with Qor().
QColor RgbOf(QRgb pixel)
{
    return QColor(qRed(pixel), qGreen(pixel), qBlue(pixel));
}

} // namespace

TEST(RowStyleGrammar, MarkerAndControlColumnNames)
{
    struct Case
    {
        const char* name;
        bool marker;
        bool control;
    };
    // A marker is a known name in upper or lower case, alone or after a field name and an
    // underscore, with an optional number: ak_nr_QorGreen_2 passes, while xQorRed lacks the
    // underscore and QorRed_4 has a number too high. Control columns have to match as a whole, so
    // preview_dokid2 is none.
    const Case cases[] = {
        {"QorRed", true, false},          {"qorred", true, false},          {"ak_nr_QorGreen_2", true, false},
        {"QorFormat_3", true, false},      {"QorFontGray", true, false},     {"ak_nr_QorColor", true, false},
        {"QORBOLD_1", true, false},        {"QorRed_4", false, false},       {"QorPurple", false, false},
        {"xQorRed", false, false},         {"Qor", false, false},            {"QorRed_", false, false},
        {"ak-nr_QorRed", false, false},    {"ak_nr", false, false},          {"preview_dokid", false, true},
        {"PREVIEW_TEXT", false, true},     {"IdentKeyFieldName", false, true}, {"identvaluefieldname", false, true},
        {"repository_dbrid", false, true}, {"preview_dokid2", false, false}, {"repository_text", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TQorRowStyle::IsMarkerColumn(QString::fromLatin1(c.name)), c.marker) << c.name;
        EXPECT_EQ(TQorRowStyle::IsControlColumn(QString::fromLatin1(c.name)), c.control) << c.name;
    }
}

TEST(RowStyleValues, ColourValuesAsTextsNamesAndNumbers)
{
    struct Case
    {
        QVariant value;
        bool addPrefix;
        TColor expected;
    };
    // TColor keeps blue in the high byte and red in the low one, so #112233 becomes 0x332211. The
    // short form doubles its digits: #F80 is FF, 88, 00 and becomes 0x0088FF. Plain numbers are
    // taken as TColor directly, which makes 255 red and 0xFF0000 blue. The prefix turns Red into
    // QorRed but leaves clRed as it is.
    const Case cases[] = {
        {QStringLiteral("#F80"), false, 0x0088FF},
        {QStringLiteral("#0F0"), false, 0x00FF00},
        {QStringLiteral("#112233"), false, 0x332211},
        {QStringLiteral("#11223344"), false, 0x332211}, // beyond the seventh character: ignored
        {QStringLiteral("QorRed"), false, *QorColors::FindValue(QStringLiteral("QorRed"))},
        {QStringLiteral("Red"), true, *QorColors::FindValue(QStringLiteral("QorRed"))},
        {QStringLiteral("clRed"), true, clRed},
        {QStringLiteral("clInfoBk"), false, clInfoBk},
        {QStringLiteral("255"), false, clRed},
        {255, false, clRed},
        {qint64(0xFF0000), false, clBlue},
        {QVariant::fromValue(*TDecimal::Parse(QStringLiteral("255"))), false, clRed},
        {QVariant(), false, clNone},
        {QStringLiteral("  "), false, clNone},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TQorRowStyle::ColorValue(c.value, c.addPrefix), c.expected) << c.value.toString().toStdString();

    // These must throw rather than fall back to some colour. Red is here because the prefix is not
    // added in this loop, #12345 has neither three nor six digits, and 1 shifted by 40 does not
    // fit into 32 bits.
    const QVariant bad[] = {QStringLiteral("#12"), QStringLiteral("#GG0"), QStringLiteral("#12345"), QStringLiteral("keine Farbe"),
                            QStringLiteral("Red"), QStringLiteral("#-1-2-3"), qint64(1) << 40};
    for (const QVariant& v : bad)
        EXPECT_THROW(TQorRowStyle::ColorValue(v, false), EConvertError) << v.toString().toStdString();

    // The flag is written in both cases: the second call has to set it back to false after the
    // first one made it true.
    bool windowText = false;
    TQorRowStyle::NamedColor(QStringLiteral("InfoBk"), true, &windowText);
    EXPECT_TRUE(windowText);
    TQorRowStyle::NamedColor(QStringLiteral("QorYellow"), false, &windowText);
    EXPECT_FALSE(windowText);

    // In this example a channel moves a third of the way to white: 0 becomes 85 and 255 stays.
    const TColor light = TQorRowStyle::Lighten(clRed);
    EXPECT_EQ(QColor(Graphics::ToQColor(light)), QColor(255, 85, 85));
}

TEST(RowStyleValues, CommaTextItemsAndRoundTrip)
{
    struct Case
    {
        const char* text;
        QStringList items;
    };
    // Blanks and tabs separate items just as commas do, but a comma with nothing before or after
    // it makes an empty item: "a," gives two items, the empty text none. Inside a quoted item a
    // doubled quote stands for one.
    const Case cases[] = {
        {"Bold, ak_nr_Red=True,FontSize=12", {"Bold", "ak_nr_Red=True", "FontSize=12"}},
        {"  a b\tc  ", {"a", "b", "c"}},
        {"\"Font=Courier New\",Size=9", {"Font=Courier New", "Size=9"}},
        {"Font=\"Courier New\"", {"Font=\"Courier", "New\""}}, // quotes only group at an item's start
        {"\"a\"\"b\"", {"a\"b"}},
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a", ""}},
        {"\"unclosed, text", {"unclosed, text"}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CommaText::Split(QString::fromUtf8(c.text)), c.items) << c.text;

    // A list with one empty item and an empty list must stay different. Since the empty text
    // splits into no items, Join has to write the single empty item in another way.
    const QList<QStringList> lists = {
        {"Bold", "Font=Courier New", "x\"y", ""}, {""}, {}, {"a,b", " lead", "trail "}, {"ä", "ö=ü"}};
    for (const QStringList& items : lists)
        EXPECT_EQ(CommaText::Split(CommaText::Join(items)), items) << CommaText::Join(items).toStdString();
}

TEST(RowStyleValues, BooleanTexts)
{
    // Blanks around the text and its case do not matter, and a number other than 0 is true, -2
    // included. A text that is neither, such as "ja", gives back the default, which is why it is
    // tried with both.
    EXPECT_TRUE(TQorRowStyle::StrToBoolDef(QStringLiteral("TRUE"), false));
    EXPECT_TRUE(TQorRowStyle::StrToBoolDef(QStringLiteral(" 1 "), false));
    EXPECT_TRUE(TQorRowStyle::StrToBoolDef(QStringLiteral("-2"), false));
    EXPECT_FALSE(TQorRowStyle::StrToBoolDef(QStringLiteral("false"), true));
    EXPECT_FALSE(TQorRowStyle::StrToBoolDef(QStringLiteral("0"), true));
    EXPECT_TRUE(TQorRowStyle::StrToBoolDef(QStringLiteral("ja"), true));
    EXPECT_FALSE(TQorRowStyle::StrToBoolDef(QStringLiteral("ja"), false));
    EXPECT_FALSE(TQorRowStyle::VarToBool(QVariant()));
    // The decimal is compared with zero as it is. Rounding it to an integer first would turn 0.001
    // into false.
    EXPECT_TRUE(TQorRowStyle::VarToBool(QVariant::fromValue(*TDecimal::Parse(QStringLiteral("0.001")))));
    EXPECT_FALSE(TQorRowStyle::VarToBool(QVariant::fromValue(*TDecimal::Parse(QStringLiteral("0.000")))));
}

class RowStyleTest : public GridOverQueryTest
{
protected:
    // Hides the Open of the base class and calls it. The base creates a new view each time, so the
    // selection settings and the draw hook have to be set again here.
    void Open(const QString& sql)
    {
        GridOverQueryTest::Open(sql);
        view->DataController().SetMultiSelect(true);
        // With no row selected, the cells are painted without highlight. A highlighted row would
        // take field-specific colours only.
        view->DataController().ClearSelection();
        // RowStyle changes the cell in place, so the values are recorded after it has run.
        // enableColor is the fixture's own field: an error in one cell switches it off for the
        // cells painted after it.
        view->OnCustomDrawCell = [this](TGridBandedView& v, TGridCellDrawInfo& cell, bool&) {
            const bool handled = TQorRowStyle::RowStyle(v, cell, enableColor, grayOutOnExit, onRowStyle, view->ColumnHandler());
            painted.insert(Key(cell.Row, cell.Item->FieldName), {cell.BrushColor, cell.FontColor, cell.Font, handled});
        };
    }

    // The cell as the painter hook would hand it over, for states an offscreen window
    // cannot reach (the grid holding the keyboard focus).
    TGridCellDrawInfo CellInfo(int row, const QString& fieldName, bool selected, bool focused, bool gridFocused)
    {
        // Row and record index are kept apart, since RowStyle gets both; the record index comes
        // from the data controller.
        TGridCellDrawInfo cell;
        cell.Row = row;
        cell.RecordIndex = view->DataController().RowInfo(row).RecordIndex;
        cell.Item = view->ColumnByFieldName(fieldName);
        cell.Column = view->ColumnIndex(cell.Item);
        cell.Font = view->font();
        // The colours start as the palette's highlight or base, so a test can tell whether
        // RowStyle replaced them or left them alone.
        cell.BrushColor = selected ? view->palette().color(QPalette::Highlight) : view->palette().color(QPalette::Base);
        cell.FontColor = selected ? view->palette().color(QPalette::HighlightedText) : view->palette().color(QPalette::Text);
        cell.Selected = selected;
        cell.Focused = focused;
        cell.GridFocused = gridFocused;
        return cell;
    }

    // RowStyle sets this to false on an error and the fixture's Open does not set it back, so a
    // test with several queries does that itself.
    bool enableColor = true;
    bool grayOutOnExit = false;
    TQorRowStyle::TRowEvent onRowStyle;
};

TEST_F(RowStyleTest, FirstApplicableColourColumnWinsAndPrefixesLimitToTheirField)
{
    // The order of the marker columns decides. In A1 both are true: ak_nr takes green, which comes
    // first, while ak_bez is not the field named in the prefix and takes red. In A2 green is
    // false, so red reaches ak_nr as well. In A4 false and NULL both mean no colour.
    Open(QStringLiteral("SELECT ak_nr, ak_bez, \"ak_nr_QorGreen\", \"QorRed\" FROM (VALUES ('A1', 'eins', true, true),"
                        " ('A2', 'zwei', false, true), ('A3', 'drei', true, false), ('A4', 'vier', false, NULL))"
                        " v(ak_nr, ak_bez, \"ak_nr_QorGreen\", \"QorRed\") ORDER BY ak_nr"));
    const QImage image = Paint();
    EXPECT_EQ(Cell(0, "ak_nr").Brush, Qor("QorGreen"));
    EXPECT_EQ(Cell(0, "ak_bez").Brush, Qor("QorRed"));
    // The pixels are checked beside the recorded values, to show that the colours set by the hook
    // are really painted.
    EXPECT_EQ(RgbOf(PixelOf(image, 0, "ak_nr")), Qor("QorGreen"));
    EXPECT_EQ(RgbOf(PixelOf(image, 0, "ak_bez")), Qor("QorRed"));
    EXPECT_EQ(Cell(1, "ak_nr").Brush, Qor("QorRed"));
    EXPECT_EQ(Cell(2, "ak_nr").Brush, Qor("QorGreen"));
    EXPECT_EQ(Cell(2, "ak_bez").Brush, view->palette().color(QPalette::Base));
    EXPECT_FALSE(Cell(3, "ak_nr").Handled);
    EXPECT_TRUE(Cell(0, "ak_bez").Handled);
    // The marker columns themselves take no styling.
    EXPECT_EQ(Cell(0, "QorRed").Brush, view->palette().color(QPalette::Base));
    // The picture is for looking at and goes below the working directory; nothing is checked
    // against it.
    QDir().mkpath(QStringLiteral("artefacts"));
    view->grab().save(QStringLiteral("artefacts/rowstyle_markers.png"));

    // The row-wide marker first: it colours the ak_nr cell as well.
    Open(QStringLiteral("SELECT ak_nr, ak_bez, \"QorRed\", \"QorYellow\", \"ak_nr_QorGreen\" FROM (VALUES ('A1', 'eins', true, true, true),"
                        " ('A2', 'zwei', false, true, true)) v(ak_nr, ak_bez, \"QorRed\", \"QorYellow\", \"ak_nr_QorGreen\") ORDER BY ak_nr"));
    Paint();
    EXPECT_EQ(Cell(0, "ak_nr").Brush, Qor("QorRed"));
    EXPECT_EQ(Cell(0, "ak_bez").Brush, Qor("QorRed"));
    // QorRed is false in A2, so the next column, QorYellow, wins over the field's own green that
    // comes after it.
    EXPECT_EQ(Cell(1, "ak_nr").Brush, Qor("QorYellow"));
    EXPECT_EQ(Cell(1, "ak_bez").Brush, Qor("QorYellow"));
}

TEST_F(RowStyleTest, HighlightedRowKeepsOnlyFieldSpecificColours)
{
    Open(QStringLiteral("SELECT ak_nr, ak_bez, \"ak_nr_QorGreen\", \"QorRed\", \"QorFormat\" FROM (VALUES ('A1', 'eins', true, true,"
                        " 'ak_bez_Blue Yellow')) v(ak_nr, ak_bez, \"ak_nr_QorGreen\", \"QorRed\", \"QorFormat\")"));
    const QColor highlight = view->palette().color(QPalette::Highlight);
    for (const char* field : {"ak_nr", "ak_bez", "QorRed"}) {
        // Selected, not focused, in a grid with the focus: this is the state in which the
        // highlight stands above row-wide colours.
        TGridCellDrawInfo cell = CellInfo(0, QString::fromLatin1(field), true, false, true);
        EXPECT_TRUE(TQorRowStyle::RowStyle(*view, cell, enableColor, false)) << field;
        if (QByteArray(field) == "ak_nr")
            EXPECT_EQ(cell.BrushColor, Qor("QorGreen"));
        else if (QByteArray(field) == "ak_bez")
            EXPECT_EQ(cell.BrushColor, Qor("QorBlue")); // the format item with the field's prefix
        else
            EXPECT_EQ(cell.BrushColor, highlight) << field;
    }
    // The focused cell of the selected row is not highlighted: the row-wide colour applies.
    TGridCellDrawInfo focused = CellInfo(0, QStringLiteral("ak_bez"), true, true, true);
    TQorRowStyle::RowStyle(*view, focused, enableColor, false);
    // Red wins here over the field's own blue, because the QorRed column comes before QorFormat.
    EXPECT_EQ(focused.BrushColor, Qor("QorRed"));
    EXPECT_TRUE(enableColor);
}

TEST_F(RowStyleTest, FormatItemsSetFontsStylesAndFieldColours)
{
    // An installed family is needed, since a Font item with an unknown one has no effect, as the
    // third row shows. Its name is put into the SQL text and quoted as one item because it may
    // contain blanks.
    const QString family = QFontDatabase::families().value(0);
    ASSERT_FALSE(family.isEmpty()) << "no font installed";
    Open(QStringLiteral("SELECT ak_nr, ak_bez, fmt AS \"QorFormat\" FROM (VALUES"
                        " ('A1', 'eins', :f1), ('A2', 'zwei', 'FontSize=40,Italic,Unterline=1,StrikeOut=0,QorFontGreen'),"
                        " ('A3', 'drei', 'FontSize=4 \"Font=Keine Schrift 123\" Color=#0F0 Red ak_bez_FontRed=0'),"
                        " ('A4', 'vier', 'zz_Bold x=y =1 ak_bez_Size=9')) v(ak_nr, ak_bez, fmt) ORDER BY ak_nr")
             .replace(QStringLiteral(":f1"), QStringLiteral("'Bold, ak_nr_Red=True, FontSize=12, \"Font=%1\"'").arg(family)));
    Paint();
    for (const char* f : {"ak_nr", "ak_bez"}) {
        EXPECT_TRUE(Cell(0, f).TextFont.bold()) << f;
        EXPECT_EQ(Cell(0, f).TextFont.pointSize(), 12) << f;
        EXPECT_EQ(Cell(0, f).TextFont.family(), family) << f;
    }
    EXPECT_EQ(Cell(0, "ak_nr").Brush, Qor("QorRed"));
    EXPECT_EQ(Cell(0, "ak_bez").Brush, view->palette().color(QPalette::Base));

    const int defaultSize = view->font().pointSize();
    // The reference points into painted and is good until the next Paint empties the map.
    const TPaintedCell& second = Cell(1, "ak_bez");
    EXPECT_EQ(second.TextFont.pointSize(), defaultSize); // 40 is out of range
    EXPECT_TRUE(second.TextFont.italic());
    EXPECT_TRUE(second.TextFont.underline());
    EXPECT_FALSE(second.TextFont.strikeOut());
    // Bold was set for the row above. The font of a cell must not carry over to the next row.
    EXPECT_FALSE(second.TextFont.bold());
    EXPECT_EQ(second.Font, QColor(0, 128, 0));

    const TPaintedCell& third = Cell(2, "ak_bez");
    // A size of 4 is accepted while 40 in the row above was refused.
    EXPECT_EQ(third.TextFont.pointSize(), 4);
    EXPECT_EQ(third.TextFont.family(), view->font().family()); // not installed: left alone
    EXPECT_EQ(third.Brush, QColor(0, 255, 0)); // the first colour item wins over "Red"

    const TPaintedCell& fourth = Cell(3, "ak_bez");
    EXPECT_FALSE(fourth.TextFont.bold()); // another field's item
    EXPECT_EQ(fourth.TextFont.pointSize(), 9);
    EXPECT_EQ(Cell(3, "ak_nr").TextFont.pointSize(), defaultSize);
    // The items x=y and =1 in the fourth row mean nothing and are passed over. They are not
    // errors, so styling stays on.
    EXPECT_TRUE(enableColor);
}

TEST_F(RowStyleTest, FieldReferencesDecidePerRow)
{
    // A text that starts with a colon names a field of the same row, in upper or lower case, whose
    // value switches the marker. In A1 ak_done is true and ak_flag 0: bold and italic, no green.
    // In A2 it is the other way round, with 7 counting as true. In A3 NULL switches everything
    // off.
    Open(QStringLiteral("SELECT ak_nr, ak_done, ak_flag, ':ak_done'::text AS \"QorBold\", ':ak_flag'::text AS \"ak_nr_QorGreen\","
                        " 'QorItalic=:ak_done'::text AS \"QorFormat\", ':AK_FLAG'::text AS \"QorFontGray\" FROM (VALUES ('A1', true, 0),"
                        " ('A2', false, 7), ('A3', NULL, NULL)) v(ak_nr, ak_done, ak_flag) ORDER BY ak_nr"));
    Paint();
    EXPECT_TRUE(Cell(0, "ak_nr").TextFont.bold());
    EXPECT_TRUE(Cell(0, "ak_flag").TextFont.italic());
    EXPECT_FALSE(Cell(1, "ak_nr").TextFont.bold());
    EXPECT_FALSE(Cell(1, "ak_nr").TextFont.italic());
    EXPECT_FALSE(Cell(2, "ak_nr").TextFont.bold());
    EXPECT_EQ(Cell(1, "ak_nr").Brush, Qor("QorGreen"));
    EXPECT_EQ(Cell(0, "ak_nr").Brush, view->palette().color(QPalette::Base));
    // The green has the prefix ak_nr and stays off this cell, while the grey font has none and
    // covers the whole row.
    EXPECT_EQ(Cell(1, "ak_done").Brush, view->palette().color(QPalette::Base));
    EXPECT_EQ(Cell(1, "ak_done").Font, Graphics::ToQColor(clGrayText));
    EXPECT_NE(Cell(0, "ak_done").Font, Graphics::ToQColor(clGrayText));
    EXPECT_TRUE(enableColor);
}

TEST_F(RowStyleTest, ErrorsSwitchStylingOffUntilTheNextLoadAndAreToldOnce)
{
    struct Case
    {
        const char* column;
        const char* value;
        const char* message;
    };
    // A field reference can stand for yes or no only. Where a colour, a font name or a size is
    // expected it is an error, and so is a colour that cannot be read or a field that is not in
    // the query.
    const Case cases[] = {
        {"QorFormat", "Bold,Color=:ak_flag", "TQorColumnHandler.RowStyle QorColor: FieldRef not allowed"},
        {"QorColor", ":ak_flag", "TQorColumnHandler.RowStyle QorColor: FieldRef not allowed"},
        {"QorFormat", "Font=:ak_flag", "TQorColumnHandler.RowStyle QorFontName: FieldRef not allowed"},
        {"QorFormat", "Size=:ak_flag", "TQorColumnHandler.RowStyle QorFontSize: FieldRef not allowed"},
        {"QorColor", "keine Farbe", "'keine Farbe' ist kein gültiger Farbwert"},
        {"QorFormat", "FontRed=:ak_flag", "TQorColumnHandler.RowStyle QorFontColor: FieldRef not allowed"},
        {"QorRed", ":nope", "TQorColumnHandler.RowStyle FieldRef: column \"nope\" not found"},
    };
    for (const Case& c : cases) {
        // QorBold comes after the faulty marker: no cell may get it once the error struck.
        Open(QStringLiteral("SELECT ak_nr, true AS ak_flag, '%1'::text AS \"%2\", true AS \"QorBold\" FROM generate_series(1, 3) ak_nr")
                 .arg(QString::fromUtf8(c.value), QString::fromLatin1(c.column)));
        // The case before has left styling switched off, so it is turned on again by hand, and the
        // list of shown messages starts empty.
        enableColor = true;
        answers.shown.clear();
        answers.Then(1);
        Paint();
        EXPECT_FALSE(enableColor) << c.value;
        // Row 2 is painted after the error has struck in row 0. If styling were still on, the true
        // in QorBold would make it bold.
        EXPECT_FALSE(Cell(2, "ak_nr").TextFont.bold()) << c.value;
        // The message is not shown from inside the paint but waits in the event queue, so the
        // events have to run before it can be counted.
        QCoreApplication::processEvents();
        // ASSERT, because the next line reads the first message and must not run on an empty list.
        ASSERT_EQ(answers.shown.size(), 1) << c.value;
        EXPECT_EQ(answers.shown[0].Text, QStringLiteral("TQorColumnHandler.RowStyle: ") + QString::fromUtf8(c.message));
        Paint(); // styling stays off: nothing more is told
        QCoreApplication::processEvents();
        EXPECT_EQ(answers.shown.size(), 1) << c.value;
    }
}

TEST_F(RowStyleTest, FocusedCellLightensWhenTheGridLostFocusAndFontColoursFollow)
{
    // The select list names p before c, but the values are in the order c, p. So '#F00' in A2 is
    // the row-wide QorColor and '#00F' the one for ak_bez, which comes first in the column order.
    Open(QStringLiteral("SELECT ak_nr, ak_bez, p AS \"ak_bez_QorColor\", c AS \"QorColor\", i AS \"QorYellow\" FROM (VALUES"
                        " ('A1', 'eins', '#F00', NULL, false), ('A2', 'zwei', '#F00', '#00F', false), ('A3', 'drei', NULL, NULL, true))"
                        " v(ak_nr, ak_bez, c, p, i) ORDER BY ak_nr"));
    struct Case
    {
        int row;
        const char* field;
        bool grayOut;
        bool gridFocused;
        QColor expected;
    };
    // Lightening needs three things together: the option is on, the grid has no focus and the
    // colour is row-wide. The first line meets them and red becomes 255, 85, 85. The next ones
    // drop the option, the missing focus and the row-wide colour in turn.
    const Case cases[] = {
        {0, "ak_nr", true, false, QColor(255, 85, 85)},
        {0, "ak_nr", false, false, QColor(255, 0, 0)},
        {0, "ak_nr", true, true, QColor(255, 0, 0)},
        {1, "ak_bez", true, false, QColor(0, 0, 255)}, // field-specific: not lightened
        {1, "ak_nr", true, false, QColor(255, 85, 85)},
    };
    for (const Case& c : cases) {
        TGridCellDrawInfo cell = CellInfo(c.row, QString::fromLatin1(c.field), false, true, c.gridFocused);
        TQorRowStyle::RowStyle(*view, cell, enableColor, c.grayOut);
        EXPECT_EQ(cell.BrushColor, c.expected) << c.row << c.field << c.grayOut << c.gridFocused;
    }
    // The info background keeps the window text colour; a colour without font colour gets
    // a readable one.
    grayOutOnExit = false;
    Open(QStringLiteral("SELECT ak_nr, 'QorInfoBk'::text AS \"QorColor\", 'Bold'::text AS \"QorFormat\" FROM generate_series(1, 1) ak_nr"));
    // The row is selected but the grid has no focus, so the row-wide colour replaces the
    // highlight, unlike in a focused grid.
    TGridCellDrawInfo cell = CellInfo(0, QStringLiteral("ak_nr"), true, false, false);
    // White is set beforehand so that the check can see the window text colour being put in its
    // place.
    cell.FontColor = QColor(255, 255, 255);
    TQorRowStyle::RowStyle(*view, cell, enableColor, false);
    EXPECT_EQ(cell.BrushColor, Qor("QorInfoBk"));
    EXPECT_EQ(cell.FontColor, Graphics::ToQColor(clWindowText));
    EXPECT_TRUE(cell.Font.bold());
}

TEST_F(RowStyleTest, RowEventAndLastGridView)
{
    Open(QStringLiteral("SELECT ak_nr, ak_nr = 1 AS \"QorGreen\" FROM generate_series(1, 2) ak_nr"));
    QList<int> rows;
    // Row 1 has no marker that applies, so its colour and the true that RowStyle returns come from
    // this event alone. Row 0 is left as QorGreen styled it.
    onRowStyle = [&](QObject* sender, TGridCellDrawInfo& cell, bool& handled) {
        EXPECT_EQ(sender, view->ColumnHandler());
        rows.append(cell.Row);
        if (cell.Row == 1) {
            cell.BrushColor = QColor(1, 2, 3);
            handled = true;
        }
    };
    TGridCellDrawInfo first = CellInfo(0, QStringLiteral("ak_nr"), false, false, false);
    EXPECT_TRUE(TQorRowStyle::RowStyle(*view, first, enableColor, false, onRowStyle, view->ColumnHandler()));
    EXPECT_EQ(TQorRowStyle::LastGridView, view.get());
    TGridCellDrawInfo second = CellInfo(1, QStringLiteral("ak_nr"), false, false, false);
    EXPECT_TRUE(TQorRowStyle::RowStyle(*view, second, enableColor, false, onRowStyle, view->ColumnHandler()));
    EXPECT_EQ(second.BrushColor, QColor(1, 2, 3));
    onRowStyle = {};
    EXPECT_FALSE(TQorRowStyle::RowStyle(*view, second, enableColor, false));
    // The view is remembered after the calls with an event and a column handler, and the pointer
    // is empty again after this call without them.
    EXPECT_EQ(TQorRowStyle::LastGridView, nullptr);
    // A selected, unfocused row does not reach the event.
    TGridCellDrawInfo selected = CellInfo(1, QStringLiteral("ak_nr"), true, false, true);
    // The offset of 100 would make a call for the selected row show up as 101, apart from the 0
    // and 1 entered before.
    onRowStyle = [&](QObject*, TGridCellDrawInfo& cell, bool&) { rows.append(100 + cell.Row); };
    TQorRowStyle::RowStyle(*view, selected, enableColor, false, onRowStyle);
    EXPECT_EQ(rows, (QList<int>{0, 1}));
}

// The grid view's own painting: an active column handler styles every cell from the marker
// columns without any handler set by the form.
TEST_F(GridOverQueryTest, AnActiveColumnHandlerStylesTheViewsCells)
{
    // This test uses the base fixture, so no draw hook is set and painted stays empty. The result
    // can be read from the pixels only.
    Open(QStringLiteral("SELECT ak_nr, ak_bez, \"QorRed\" FROM (VALUES ('A1', 'eins', true), ('A2', 'zwei', false))"
                        " v(ak_nr, ak_bez, \"QorRed\") ORDER BY ak_nr"));
    TQorGridViewColumnHandler* handler = view->ColumnHandler();
    ASSERT_NE(handler, nullptr);
    // The handler gets its source first, is then made active, and InitColumns comes last, when
    // both are in place.
    handler->SetQuery(source.get());
    handler->SetActive(true);
    handler->InitColumns();
    ASSERT_TRUE(handler->Settings()->_EnableColor);
    // A highlighted row would hide the red, so the selection is emptied before the paint.
    view->DataController().SetMultiSelect(true);
    view->DataController().ClearSelection();
    const QImage styled = Paint();
    EXPECT_EQ(RgbOf(PixelOf(styled, 0, "ak_bez")), Qor("QorRed"));
    EXPECT_NE(RgbOf(PixelOf(styled, 1, "ak_bez")), Qor("QorRed"));

    // The same view and data are painted again without the handler, which shows that the red came
    // from it.
    handler->SetActive(false);
    const QImage plain = Paint();
    EXPECT_NE(RgbOf(PixelOf(plain, 0, "ak_bez")), Qor("QorRed"));
}
