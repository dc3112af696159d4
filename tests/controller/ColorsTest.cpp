// Colour, contrast, colour-text, file-signature and filled-state routines.
#include "tests/controller/TestControls.h"

#include "Komponenten/TavrinUtils.Colors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "rtl/QorColors.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <unistd.h>
#include <pwd.h>

using namespace TavrinUtils;

namespace {

// Red sits in the lowest byte and blue in the third, so rgb(0, 185, 5) is 0x05B900. The parts are
// not masked: each must lie in 0 to 255 or it spills into its neighbour.
TColor rgb(int r, int g, int b) { return TColor(r | (g << 8) | (b << 16)); }

TEST(Colors, LightAndDark)
{
    // Luminance is a whole number that reaches 99 for white, not 100. The flag light50 stands for
    // the looser test: 58 passes it but not the normal one, while clGray with 50 passes neither
    // and is not dark either.
    const struct { TColor c; int l; bool light; bool light50; bool dark; } cases[] = {
        {clWhite, 99, true, true, false},
        {clBlack, 0, false, false, true},
        {clSilver, 75, true, true, false},
        {clGray, 50, false, false, false},
        {rgb(150, 150, 150), 58, false, true, false},
    };
    for (const auto& tc : cases) {
        EXPECT_EQ(ColorLuminance(tc.c), tc.l) << tc.c;
        EXPECT_EQ(IsColorLight(tc.c), tc.light) << tc.c;
        EXPECT_EQ(IsColorLight(tc.c, true), tc.light50) << tc.c;
        EXPECT_EQ(IsColorDark(tc.c), tc.dark) << tc.c;
    }
}

TEST(Colors, ContrastTextColor)
{
    // Without selection the font colour is kept, except highlight text, which becomes
    // clWindowText. With selection a readable pair stays, and a poor one is replaced by black or
    // silver, whichever contrasts better: silver on navy, black on grey.
    const struct { const char* what; TColor bk, fg; bool selected, gridFocused; TColor expected; } cases[] = {
        {"font none stays", clWhite, clNone, true, true, clNone},
        {"unselected keeps font", clWhite, clRed, false, true, clRed},
        {"unselected highlight text on normal back", clWhite, clHighlightText, false, true, clWindowText},
        {"selected black on white", clWhite, clBlack, true, true, clBlack},
        {"selected grey on silver", clSilver, clGray, true, true, clGray},
        {"selected silver on black: differences too small? no, good", clBlack, clWhite, true, true, clWhite},
        {"selected dark on dark", clNavy, clBlack, true, true, clSilver},
        {"selected grey on grey: neither", clGray, clGray, true, true, clBlack},
    };
    for (const auto& tc : cases)
        EXPECT_EQ(CheckContrastTextColor(tc.bk, tc.fg, tc.selected, false, tc.gridFocused), tc.expected) << tc.what;
}

TEST(Colors, ContrastIsNeverLoweredOverAColourGrid)
{
    // Black on a strong green (7.9:1) stays black rather than silver (1.45:1).
    EXPECT_EQ(CheckContrastTextColor(rgb(0, 185, 5), clBlack, true, false, true), clBlack);
    // The ratio runs from 1 for equal colours to 21 for black on white. These two values are the
    // ground for the check above: silver would cut 7.9 down to 1.45.
    EXPECT_NEAR(ContrastRatio(rgb(0, 185, 5), clBlack), 7.9, 0.05);
    EXPECT_NEAR(ContrastRatio(rgb(0, 185, 5), clSilver), 1.45, 0.05);
    EXPECT_DOUBLE_EQ(ContrastRatio(clWhite, clBlack), 21.0);
    EXPECT_DOUBLE_EQ(ContrastRatio(clGray, clGray), 1.0);

    int replaced = 0, checked = 0;
    // Steps of 17 give 16 values per channel, 0 and 255 included, so 4096 backgrounds. Each meets
    // 6 x 3 font colours, with and without focus, which makes 147456 checks.
    for (int r = 0; r < 256; r += 17)
        for (int g = 0; g < 256; g += 17)
            for (int b = 0; b < 256; b += 17) {
                const TColor bk = rgb(r, g, b);
                for (int f = 0; f < 256; f += 51)
                    for (TColor fg : {rgb(f, f, f), rgb(f, 255 - f, 0), rgb(0, f, 255 - f)})
                        for (bool focused : {true, false}) {
                            const TColor got = CheckContrastTextColor(bk, fg, true, false, focused);
                            ++checked;
                            if (got != fg)
                                ++replaced;
                            // An unchanged colour meets this trivially, which is why replacements
                            // are counted as well. The 1e-12 absorbs rounding, and ASSERT stops at
                            // the first bad pair instead of reporting thousands.
                            ASSERT_GE(ContrastRatio(bk, got) + 1e-12, ContrastRatio(bk, fg))
                                << "back " << r << "," << g << "," << b << " font " << fg << " got " << got;
                        }
            }
    EXPECT_GT(replaced, 0);        // the rule still replaces where it helps
    EXPECT_LT(replaced, checked);
}

TEST(Colors, ColourTextsBothWays)
{
    // Each text is read, written in its standard form and read again. Names ignore case but come
    // back in their declared spelling; a number without a name comes back as "$" and eight hex
    // digits, so decimal 1193046 turns into "$00123456".
    const struct { const char* text; TColor value; const char* written; } cases[] = {
        {"clRed", clRed, "clRed"},
        {"CLRED", clRed, "clRed"},
        {"clBtnFace", clBtnFace, "clBtnFace"},
        {"clNone", clNone, "clNone"},
        {"clDefault", clDefault, "clDefault"},
        {"$00123456", 0x123456, "$00123456"},
        {"1193046", 0x123456, "$00123456"},
        {"QorInfoBk", 0x7CC7FC, "QorInfoBk"},
        {"qorred", *QorColors::FindValue("QorRed"), "QorRed"},
    };
    for (const auto& tc : cases) {
        EXPECT_EQ(StringToQorColor(tc.text), tc.value) << tc.text;
        EXPECT_EQ(QorColorToString(tc.value), tc.written) << tc.text;
        EXPECT_EQ(StringToQorColor(QorColorToString(tc.value)), tc.value) << tc.text;
    }
    // Names must match in full, so "clRedd" does not pass as clRed, and "$1FFFFFFFF" fails because
    // it needs more than 32 bits.
    for (const char* bad : {"rot", "", "$XYZ", "clRedd", "$1FFFFFFFF"})
        EXPECT_THROW(StringToQorColor(bad), EConvertError) << bad;
    // Size, first and last entry pin the table, so adding or moving a colour at either end has to
    // be followed here.
    EXPECT_EQ(QorColors::Entries().size(), 15);
    EXPECT_EQ(QorColors::Entries().first().name, QStringLiteral("QorRed"));
    EXPECT_EQ(QorColors::Entries().last().name, QStringLiteral("QorStyleRed"));
}

TEST(Colors, FileSignatures)
{
    // Lengths are given wherever a signature holds zero bytes, since a plain literal would end at
    // the first one. The JFIF form needs all 12 bytes, so the same start cut to 11 is ffNone,
    // whereas FF D8 FF DB is accepted with four.
    const struct { QByteArray bytes; TQorFileFormat expected; } cases[] = {
        {"BM", ffBMP},
        {"B", ffNone},
        {QByteArray("II*\0", 4), ffTIFF},
        {QByteArray("MM\0*", 4), ffTIFF},
        {QByteArray("\xFF\xD8\xFF\xDB", 4), ffJPG},
        {QByteArray("\xFF\xD8\xFF\xE0\0\0JFIF\0\x01", 12), ffJPG},
        {QByteArray("\xFF\xD8\xFF\xE0\0\0JFIF\0", 11), ffNone}, // too short for the signature
        {QByteArray("\xFF\xD8\xFF\xE1\0\0Exif\0\0", 12), ffJPG},
        {QByteArray("\x89PNG\r\n\x1A\n", 8), ffPNG},
        {QByteArray("\x89PNG\r\n", 6), ffNone},
        {"", ffNone},
    };
    for (const auto& tc : cases) {
        QByteArray data = tc.bytes + (tc.bytes.isEmpty() ? QByteArray() : QByteArray());
        QBuffer buf(&data);
        buf.open(QIODevice::ReadOnly);
        // Starting in the middle, at byte 4 of the 8 PNG bytes, shows that the routine looks at
        // the beginning of the stream whatever the position, and puts the position back
        // afterwards.
        buf.seek(data.size() / 2);
        const qint64 before = buf.pos();
        EXPECT_EQ(PhysicalGetFileType(&buf), tc.expected) << tc.bytes.toHex().constData();
        EXPECT_EQ(buf.pos(), before);
    }
    EXPECT_EQ(PhysicalGetFileType(nullptr), ffNone);
}

TEST(Colors, PosInStringsAndNames)
{
    const QStringList lines = {"eins", "zwei drei", "vier"};
    // The result is the index of the line counted from 0, and a part of the line is enough. The
    // search minds case, as "Eins" shows.
    EXPECT_EQ(PosInStrings("drei", lines), 1);
    EXPECT_EQ(PosInStrings("ei\r\nvi", lines), -1); // in the whole text, in no line
    EXPECT_EQ(PosInStrings("fünf", lines), -1);
    EXPECT_EQ(PosInStrings("Eins", lines), -1);
    // The expected name comes from the effective user id, not from an environment variable, which
    // may be unset or differ.
    const passwd* pw = getpwuid(geteuid());
    ASSERT_NE(pw, nullptr);
    EXPECT_EQ(GetUserName(), QString::fromLocal8Bit(pw->pw_name));
    EXPECT_FALSE(GetComputerName().isEmpty());
}

// One in-memory row with a field of each type tested, reached through a data source as bound
// controls do.
class FilledState : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cds.FieldDefs().Add("s", ftString, 20);
        cds.FieldDefs().Add("b", ftBoolean);
        cds.FieldDefs().Add("i", ftInteger);
        cds.FieldDefs().Add("f", ftFloat);
        cds.FieldDefs().Add("d", ftDate);
        // The field definitions have to be complete by now, because the dataset builds its fields
        // from them.
        cds.CreateDataSet();
        source.SetDataSet(&cds);
    }
    void row(const QVariant& s, const QVariant& b, const QVariant& i, const QVariant& f, const QVariant& d)
    {
        // Emptying first keeps the dataset at exactly one row, so a case never sees values of the
        // one before. A QVariant() leaves its field null.
        cds.EmptyDataSet();
        cds.Append();
        cds.FieldByName("s")->SetValue(s);
        cds.FieldByName("b")->SetValue(b);
        cds.FieldByName("i")->SetValue(i);
        cds.FieldByName("f")->SetValue(f);
        cds.FieldByName("d")->SetValue(d);
        cds.Post();
    }
    // Declared before the source so that it is destroyed after it; the source never outlives the
    // dataset it points to.
    TClientDataSet cds;
    TDataSource source;
};

TEST_F(FilledState, FieldsOfBoundEdits)
{
    // Blank text, zero and null count as empty. So does 30 December 1899, which is day zero of the
    // date type. A boolean runs the other way: true gives unchecked. A field name the dataset
    // lacks gives unchecked, however full the row is.
    const struct { const char* field; QVariant s, b, i, f, d; TQorComponentFilledState expected; } cases[] = {
        {"s", "   ", false, 0, 0.0, QVariant(), filled_unchecked},
        {"s", "x", false, 0, 0.0, QVariant(), filled_checked},
        {"s", QVariant(), false, 0, 0.0, QVariant(), filled_unchecked},
        {"b", "", false, 0, 0.0, QVariant(), filled_checked}, // False counts as filled
        {"b", "", true, 0, 0.0, QVariant(), filled_unchecked},
        {"i", "", false, 0, 0.0, QVariant(), filled_unchecked},
        {"i", "", false, 7, 0.0, QVariant(), filled_checked},
        {"f", "", false, 0, 0.0, QVariant(), filled_unchecked},
        {"f", "", false, 0, 0.5, QVariant(), filled_checked},
        {"d", "", false, 0, 0.0, QDate(1899, 12, 30), filled_unchecked},
        {"d", "", false, 0, 0.0, QDate(2024, 1, 2), filled_checked},
        {"nichtda", "x", false, 1, 1.0, QVariant(), filled_unchecked},
    };
    for (const auto& tc : cases) {
        row(tc.s, tc.b, tc.i, tc.f, tc.d);
        QWidget page;
        // The page owns the edit and deletes it at the end of each pass, so every case scans a
        // page with a single control.
        new TTestDBEdit(&page, &source, tc.field);
        EXPECT_EQ(IsFilledEditOnComponent_State(&page), tc.expected) << tc.field;
    }
}

TEST_F(FilledState, NestedIgnoredAndStoppingScan)
{
    row("x", false, 0, 0.0, QVariant());
    QWidget page;
    // Two levels below the page, so the edit added later is found only if the scan goes down
    // through nested children.
    auto* inner = new QWidget(new QWidget(&page));
    new TTestDBEdit(&page, &source, "s", true); // ignored
    // The field holds "x" and would count as filled, so the result shows that the ignored edit was
    // passed over.
    EXPECT_EQ(IsFilledEditOnComponent_State(&page), filled_unchecked);
    new TTestDBEdit(inner, &source, "s");
    EXPECT_EQ(IsFilledEditOnComponent_State(&page), filled_checked);
    EXPECT_TRUE(IsFilledEditOnComponent(&page));
    // The row is still there, but through a disabled source its field cannot be reached and the
    // edit no longer counts.
    source.SetEnabled(false);
    EXPECT_FALSE(IsFilledEditOnComponent(&page));
    QString debug = "vorher  ";
    // Called for its debug text. The new text goes after the old on a line of its own, and the
    // trailing blanks of "vorher  " are dropped first.
    IsFilledEditOnComponent_State(&page, debug, true);
    EXPECT_TRUE(debug.startsWith("vorher\r\nIsFilledEditOnComponent:QWidget")) << debug.toStdString();
    EXPECT_TRUE(debug.contains(" Field NOT FOUND:"));
}

TEST_F(FilledState, GridsByTheirRowCounts)
{
    row("x", false, 0, 0.0, QVariant());
    // The dataset holds one row throughout. Showing none of it under a filter gives the grayed
    // state, since data exists but is hidden; showing none without a filter still gives checked.
    const struct { int shown; bool filter; TQorComponentFilledState expected; } cases[] = {
        {1, false, filled_checked}, {0, true, filled_checked_grayed}, {1, true, filled_checked}, {0, false, filled_checked}};
    for (const auto& tc : cases) {
        QWidget page;
        new TTestFilledGrid(&page, &source, tc.shown, tc.filter);
        EXPECT_EQ(IsFilledEditOnComponent_State(&page), tc.expected) << tc.shown << tc.filter;
    }
    // The same grid, 0 shown with a filter, is now unchecked rather than grayed, because there is
    // no row left for the filter to hide.
    cds.EmptyDataSet();
    QWidget page;
    new TTestFilledGrid(&page, &source, 0, true);
    EXPECT_EQ(IsFilledEditOnComponent_State(&page), filled_unchecked);
    QString d;
    EXPECT_FALSE(IsFilledEditOnComponent(&page, d, true));
}

} // namespace
