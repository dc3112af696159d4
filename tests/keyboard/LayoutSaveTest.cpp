/*
 * Tests the reading and writing of layout texts, first with chosen cases and then with generated
 * ones. VirtKeyLayout::Read turns a text into layout data, small helpers turn that into the
 * settings and key entries a save takes, Write merges them into a text in place, and a second Read
 * is compared with the first. Errors are checked for position, wording and length. The generated
 * tests use fixed seeds and stop at or report the text that failed; the last one takes the same
 * path through two TVirtKeyboard objects.
 */
#include "Komponenten/VirtKeyErrors.h"
#include "Komponenten/VirtKeyLayout.h"
#include "Komponenten/VirtKeyboard.h"
#include "tests/support/QtPrinting.h"

#include <QSet>

#include <gtest/gtest.h>

#include <random>

// What a save writes must read back as the layout it was given, and never be a text that
// cannot be read.

namespace {

// Gives a save the plain values a keyboard would hold: a setting the text lacked becomes an empty
// comment, shown extra captions or the default font.
TVirtKeySaveSettings SettingsOf(const TVirtKeyLayoutData& layout)
{
    TVirtKeySaveSettings settings;
    settings.Comment = layout.Comment.value_or(QString());
    settings.ShowExtKey = layout.ShowExtKey.value_or(true);
    settings.Font = layout.FontSettings.value_or(TVirtKeyLayoutData::Font());
    return settings;
}

// With stored set, each entry carries the name its line has in the text, so that Write can find
// that line again. Without it the keys count as new.
std::vector<TVirtKeySaveEntry> EntriesOf(const TVirtKeyLayoutData& layout, bool stored)
{
    std::vector<TVirtKeySaveEntry> entries;
    for (const TVirtKeyDef& key : layout.Keys)
        entries.push_back({key, stored ? key.KeyID : QString()});
    return entries;
}

// The save options that write back everything a read with these options took in.
TVirtKeyLoadOptions SaveOptionsFor(const TVirtKeyLayoutData& layout, TVirtKeyLoadOptions readOptions)
{
    // ShowExtKey is added only when the read gave a value. Otherwise the filled-in true would be
    // written as a line the first text did not have.
    TVirtKeyLoadOptions options = readOptions & (kloComment | kloFontSettings);
    if (layout.ShowExtKey)
        options |= kloShowExtKey;
    return options;
}

// Compares the optional settings as well, so a setting that is missing differs from one that is
// present but empty.
void ExpectSameLayout(const TVirtKeyLayoutData& actual, const TVirtKeyLayoutData& expected)
{
    EXPECT_EQ(actual.Keys, expected.Keys);
    EXPECT_EQ(actual.Comment, expected.Comment);
    EXPECT_EQ(actual.FontSettings, expected.FontSettings);
    EXPECT_EQ(actual.ShowExtKey, expected.ShowExtKey);
}

// Makes a layout text readable on one line of a failure message.
QString Printable(const QString& text)
{
    QString shown = text;
    // Line breaks are replaced first; the loop below would turn them into # like any other control
    // character.
    shown.replace(QLatin1String("\r"), QLatin1String("\\r")).replace(QLatin1String("\n"), QLatin1String("\\n"));
    for (QChar& c : shown)
        if (c.unicode() < 32)
            c = QLatin1Char('#');
    return shown;
}

// ---- texts whose last item ends in a blank ---------------------------------------------

struct TrailingBlank
{
    const char* what;
    const char* text;
    // Has to name the last key of the text, because the test looks at Keys.back().
    const char* keyId;
    int slot;
    // The string as it must come back, with its blanks.
    const char* keyString;
};

const TrailingBlank kTrailingBlanks[] = {
    {"space key on the last line", "A=None:a\r\nSp=None: ", "Sp", vksNone, " "},
    {"tab key on the last line", "Tab=None:\t", "Tab", vksNone, "\t"},
    {"blank caption on the last line", "X=None:x;Shift:X::   ", "X", vksShift, "X::   "},
    {"blank before a final line break", "Sp=None: \r\n", "Sp", vksNone, " "},
    {"first key named with a leading blank", " K=None:k", " K", vksNone, "k"},
};

TEST(LayoutSave, TrailingBlanksOfTheLastLineSurviveTheSave)
{
    for (const TrailingBlank& c : kTrailingBlanks) {
        SCOPED_TRACE(c.what);
        const TVirtKeyLayoutData layout = VirtKeyLayout::Read(QString::fromUtf8(c.text), {});
        QString fresh;
        auto keys = EntriesOf(layout, false);
        // Saved into an empty text without stored names, so every line is newly written and none
        // is merely left standing.
        VirtKeyLayout::Write(fresh, {}, keys, {});
        const TVirtKeyLayoutData again = VirtKeyLayout::Read(fresh, {});
        // Stops here on an empty list, where back() would be undefined.
        ASSERT_FALSE(again.Keys.empty()) << Printable(fresh).toStdString();
        EXPECT_EQ(again.Keys.back().KeyID, QString::fromUtf8(c.keyId));
        EXPECT_EQ(again.Keys.back().Strings[c.slot], QString::fromUtf8(c.keyString)) << Printable(fresh).toStdString();
        ExpectSameLayout(again, layout);
    }
}

TEST(LayoutSave, BlankLinesAroundTheContentAreDropped)
{
    QString data = QStringLiteral("\r\n  \r\nA=None:a\r\n\t\r\n");
    auto keys = EntriesOf(VirtKeyLayout::Read(data, {}), true);
    // Blank lines at either end are no change of the text.
    EXPECT_FALSE(VirtKeyLayout::Write(data, {}, keys, {}));
    EXPECT_EQ(data, QStringLiteral("A=None:a"));
}

// ---- settings written twice ------------------------------------------------------------

struct DuplicateSetting
{
    const char* what;
    const char* text;
    TVirtKeySaveSettings settings; // what the keyboard holds when it saves
    // Decides which settings the save may touch; the others keep their first line.
    TVirtKeyLoadOptions options;
    const char* saved;
};

// In the second row the names differ in case and still count as one setting, and only the name
// Sans is written because 9 and 7 are the default sizes. The third row does not save the font, yet
// the second @Font line goes as well.
const DuplicateSetting kDuplicateSettings[] = {
    {"font cleared", "@Font=Name:Arial\r\n@Font=Size:99\r\nA=None:a", {}, kloFontSettings, "A=None:a"},
    {"font changed", "@font=Name:Arial\r\nA=None:a\r\n@FONT=Size:99", {{}, true, {"Sans", 9, 7, {}}}, kloFontSettings,
     "@Font=Name:Sans\r\nA=None:a"},
    {"font not saved", "@Font=Name:Arial\r\n@Font=Size:99\r\nA=None:a", {}, {}, "@Font=Name:Arial\r\nA=None:a"},
    {"comment cleared", "@Comment=eins\r\n@Comment=zwei\r\nA=None:a", {}, kloComment, "A=None:a"},
    {"show-ext removed", "@ShowExtKey=True\r\nA=None:a\r\n@ShowExtKey=False", {}, kloRemoveShowExtKey, "A=None:a"},
};

TEST(LayoutSave, OnlyTheFirstLineOfASettingCountsAndLaterOnesGo)
{
    for (const DuplicateSetting& c : kDuplicateSettings) {
        SCOPED_TRACE(c.what);
        QString data = QString::fromUtf8(c.text);
        const TVirtKeyLoadOptions all = kloComment | kloFontSettings | kloShowExtKey;
        const TVirtKeyLayoutData before = VirtKeyLayout::Read(data, all);
        auto keys = EntriesOf(before, true);
        VirtKeyLayout::Write(data, c.settings, keys, c.options);
        EXPECT_EQ(data, QString::fromUtf8(c.saved));
        // Reads with all settings switched on, so a leftover line with Size:99 would be parsed and
        // throw.
        EXPECT_NO_THROW(VirtKeyLayout::Read(data, all));
    }
}

// ---- names a text cannot hold ------------------------------------------------------------

TEST(LayoutSave, KeysThatCouldNotBeReadBackAreRefusedAndNothingIsWritten)
{
    // Each case spoils one thing and leaves the rest valid, so the refusal can only come from
    // that.
    const struct
    {
        const char* what;
        // The escape "<br/>" is refused like a real line break because reading turns it into one.
        QString id;
        int posX, width;
    } cases[] = {
        {"control character 1", QStringLiteral("K\x01"), 0, 40},
        {"control character 2", QStringLiteral("K\x02"), 0, 40},
        {"line break", QStringLiteral("A\r\nB"), 0, 40},
        {"line-break escape", QStringLiteral("A<br/>B"), 0, 40},
        {"a setting's name", QStringLiteral("@font"), 0, 40},
        {"empty", QString(), 0, 40},
        {"equals sign", QStringLiteral("a=b"), 0, 40},
        {"negative position", QStringLiteral("K"), -1, 40},
        {"zero width", QStringLiteral("K"), 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TVirtKeyDef key;
        key.KeyID = c.id;
        key.PosX = c.posX;
        key.Width = c.width;
        std::vector<TVirtKeySaveEntry> keys{{key, QString()}};
        // An old line that must survive: an error halfway through would otherwise leave a mixed
        // text.
        QString data = QStringLiteral("Old=None:o");
        EXPECT_THROW(VirtKeyLayout::Write(data, {}, keys, {}), EVirtKeyError);
        EXPECT_EQ(data, QStringLiteral("Old=None:o"));
    }

    // Two entries whose names differ only in case. Each is valid alone, so Write has to compare
    // the entries with one another; no keyboard stands in front of it here to refuse the second.
    TVirtKeyDef a;
    a.KeyID = QStringLiteral("Ab");
    TVirtKeyDef b = a;
    b.KeyID = QStringLiteral("aB");
    std::vector<TVirtKeySaveEntry> twice{{a, QString()}, {b, QString()}};
    QString data;
    EXPECT_THROW(VirtKeyLayout::Write(data, {}, twice, {}), EVirtKeyError);
    EXPECT_TRUE(data.isEmpty());
}

// ---- errors: short, with line, column and the range --------------------------------------

struct BadText
{
    const char* what;
    QString text;
    int line;
    int column;
    // A fragment the message has to contain, not the whole message.
    const char* says;
};

TEST(LayoutSave, ErrorsNameLineAndColumnAndQuoteOnlyAnExcerpt)
{
    // Large enough that a message quoting the whole input would be obvious; the same text serves
    // as quoted item, unnamed item and key name.
    const QString huge(10'000'000, QLatin1Char('x'));
    const BadText cases[] = {
        {"unclosed quote of 10 MB", QStringLiteral("A=None:a\r\nB=None:b;\"None:") + huge, 2, 10, "closing double quote"},
        {"item without a name of 10 MB", QStringLiteral("B=") + huge, 1, 3, "expected \"Name:value\""},
        {"key name of 10 MB used twice", huge + QStringLiteral("=None:a\r\n") + huge + QStringLiteral("=None:b"), 2, 1,
         "already defined in line 1"},
        {"control character in a key line", QStringLiteral("A=None:a\r\nB=None:b\x01"), 2, 9, "control character $01"},
        {"control character in a key name", QStringLiteral("K\x02=None:a"), 1, 2, "control character $02"},
        {"line break in a key name", QStringLiteral("A<br/>B=None:a"), 1, 1, "control character $0D"},
        {"negative width", QStringLiteral("K=None:k;Width:-5"), 1, 10, "item \"Width\": -5 is outside 1..10000"},
        {"zero height", QStringLiteral("K=Height:0"), 1, 3, "item \"Height\": 0 is outside 1..10000"},
        {"position that overflows", QStringLiteral("A=None:a\r\n\r\nK=None:k;PosX:2147483647"), 3, 10,
         "item \"PosX\": 2147483647 is outside 0..10000"},
        {"negative position", QStringLiteral("K=PosY:-1"), 1, 3, "item \"PosY\": -1 is outside 0..10000"},
        {"font size", QStringLiteral("@Font=Name:Arial;Size:99"), 1, 18, "between -50 and 50"},
        {"width beyond any number", QStringLiteral("K=None:k;Width:99999999999"), 1, 10,
         "item \"Width\": \"99999999999\" is not a whole number"},
        {"position below any number", QStringLiteral("K=PosX:-99999999999"), 1, 3,
         "item \"PosX\": \"-99999999999\" is not a whole number"},
        {"width in letters", QStringLiteral("K=Width:abc"), 1, 3, "item \"Width\": \"abc\" is not a whole number"},
        {"width with a fraction", QStringLiteral("K=None:k;Width:20.5"), 1, 10, "item \"Width\": \"20.5\" is not a whole number"},
        {"hexadecimal beyond a number", QStringLiteral("A=None:a\r\nK=PosY:$FFFFFFFF"), 2, 3,
         "item \"PosY\": \"$FFFFFFFF\" is not a whole number"},
        {"height with a unit", QStringLiteral("K=Height:40px"), 1, 3, "key \"K\", item \"Height\": \"40px\""},
    };
    for (const BadText& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            // The font option is needed for the @Font row, whose size is checked only when fonts
            // are read. The result is dropped because only the exception matters.
            VirtKeyLayout::Read(c.text, kloFontSettings);
            // Records the failure and goes on with the next row, where FAIL would end the test.
            ADD_FAILURE() << "no error";
        } catch (const EVirtKeyLayoutError& e) {
            EXPECT_EQ(e.Line(), c.line);
            EXPECT_EQ(e.Column(), c.column);
            // Holds for the 10 MB rows as well. If it fails, only the first 300 characters are
            // printed.
            EXPECT_LT(e.Message().size(), 200) << e.Message().left(300).toStdString();
            EXPECT_TRUE(e.Message().contains(QStringLiteral("line %1, column %2: ").arg(c.line).arg(c.column)))
                << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.says))) << e.Message().toStdString();
        }
    }
}

// Numbers that read: decimal and "$" hexadecimal; a missing or empty item keeps its default.
TEST(LayoutSave, GeometryValuesThatReadAndDefaults)
{
    // $10 is 16 and $1E is 16 + 14 = 30. "Width:;" has an empty value and keeps 40. The last row
    // uses 10000, the largest value still accepted for a position and a size.
    const struct {
        QString text;
        int posX, posY, width, height;
    } cases[] = {
        {QStringLiteral("K=None:k"), 0, 0, 40, 40},
        {QStringLiteral("K=PosX:10;PosY:20;Width:30;Height:50"), 10, 20, 30, 50},
        {QStringLiteral("K=PosX:$10;Width:$1E"), 16, 0, 30, 40},
        {QStringLiteral("K=None:k;Width:;Height:"), 0, 0, 40, 40},
        {QStringLiteral("K=PosX:10000;Width:10000"), 10000, 0, 10000, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const TVirtKeyLayoutData layout = VirtKeyLayout::Read(c.text, {});
        ASSERT_EQ(layout.Keys.size(), 1u);
        const TVirtKeyDef& key = layout.Keys.front();
        EXPECT_EQ(key.PosX, c.posX);
        EXPECT_EQ(key.PosY, c.posY);
        EXPECT_EQ(key.Width, c.width);
        EXPECT_EQ(key.Height, c.height);
    }
}

TEST(LayoutSave, ExcerptsAreShortAndPrintable)
{
    EXPECT_EQ(VirtKeyErrorText::Excerpt(QStringLiteral("kurz")), QStringLiteral("kurz"));
    // A tab counts as a control character here, so both characters become #.
    EXPECT_EQ(VirtKeyErrorText::Excerpt(QStringLiteral("a\x01\tb")), QStringLiteral("a##b"));
    const QString cut = VirtKeyErrorText::Excerpt(QString(100, QLatin1Char('y')));
    // The ellipsis comes on top of the limit, so a cut excerpt is one character longer than
    // cExcerptLength.
    EXPECT_EQ(cut, QString(VirtKeyErrorText::cExcerptLength, QLatin1Char('y')) + QChar(0x2026));
}

// ---- the round trip for every text that reads --------------------------------------------

// Texts made from pieces that stress the format: separators and quotes inside values,
// blanks at either end, escapes, settings written twice, names differing in case, numbers
// in and out of range.
class LayoutTextMaker
{
public:
    // The same seed repeats the same run with the same library. Adding or reordering a draw
    // changes all texts after it, and with them the counts the tests expect.
    explicit LayoutTextMaker(unsigned seed)
        : m_random(seed)
    {
    }

    // Up to seven lines with mixed line breaks. In one text out of three a further line follows
    // without a break, so that a value, perhaps a blank, can be the very end of the text.
    QString Text()
    {
        QString text;
        const int lines = Pick(0, 7);
        for (int i = 0; i < lines; ++i) {
            text += Line();
            text += Of({QStringLiteral("\r\n"), QStringLiteral("\n"), QStringLiteral("\r"), QStringLiteral("\r\n\r\n")});
        }
        if (Chance(3))
            text += Line(); // no break after the last line
        return text;
    }

    // 0 to 63 covers every combination of the six lowest option bits.
    TVirtKeyLoadOptions Options() { return TVirtKeyLoadOptions::fromInt(Pick(0, 63)); }

private:
    // Both ends are included.
    int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }
    bool Chance(int oneIn) { return Pick(1, oneIn) == 1; }
    // Returns a copy; the pool itself is gone after the calling expression.
    QString Of(std::initializer_list<QString> pool) { return *(pool.begin() + Pick(0, int(pool.size()) - 1)); }

    QString Line()
    {
        // About one line in twelve is no key line at all: free text, blanks or an equals sign
        // without a name.
        if (Chance(12))
            return Of({QStringLiteral("free text"), QStringLiteral("  "), QStringLiteral("=no name"), QString()});
        // A and a are one name to the format, so some texts fail as duplicates. The last two names
        // hold a line-break escape and a control character and are there to be refused.
        const QString name = Of({QStringLiteral("A"), QStringLiteral("a"), QStringLiteral("B"), QStringLiteral("Sp"),
                                 QStringLiteral("K\t1"), QStringLiteral(" lead"), QStringLiteral("trail "), QStringLiteral("Ä"),
                                 QStringLiteral("@Comment"), QStringLiteral("@Font"), QStringLiteral("@font"),
                                 QStringLiteral("@ShowExtKey"), QStringLiteral("N<br/>L"), QStringLiteral("C\x01")});
        return name + QLatin1Char('=') + Items(name);
    }

    // Builds the part after "=". A comment is free text and ShowExtKey a single word; all other
    // names, @Font included, get a list of items.
    QString Items(const QString& name)
    {
        if (name.compare(QLatin1String("@Comment"), Qt::CaseInsensitive) == 0)
            return Value();
        if (name.compare(QLatin1String("@ShowExtKey"), Qt::CaseInsensitive) == 0)
            return Of({QStringLiteral("True"), QStringLiteral("false"), QStringLiteral("0"), QStringLiteral("vielleicht"), QString()});
        QStringList items;
        const int count = Pick(0, 5);
        for (int i = 0; i < count; ++i) {
            QString item = ItemName() + QLatin1Char(':') + Value();
            if (Chance(4)) {
                // Inner quotes are doubled before the outer ones are added, or those would be
                // doubled too: None:a"b becomes "None:a""b".
                item.replace(QLatin1String("\""), QLatin1String("\"\""));
                // One quoted item in fifteen lacks its closing quote, which the reader has to
                // refuse.
                item = QLatin1Char('"') + item + (Chance(15) ? QString() : QStringLiteral("\""));
            } else if (item.contains(QLatin1Char(';')) || item.contains(QLatin1Char('"'))) {
                // A value with a separator or quote has to be quoted to be read as one item. One
                // in ten stays bare and is then split or refused.
                if (!Chance(10)) { // mostly written as a save would, now and then broken
                    item.replace(QLatin1String("\""), QLatin1String("\"\""));
                    item = QLatin1Char('"') + item + QLatin1Char('"');
                }
            }
            items << item;
        }
        QString value = items.join(QLatin1Char(';'));
        // A separator with nothing after it, which leaves an empty last item.
        if (Chance(10))
            value += QLatin1Char(';');
        return value;
    }

    // Font items turn up in key lines and key items in @Font lines, and one name is unknown, so
    // the reader also meets items in the wrong place.
    QString ItemName()
    {
        return Of({QStringLiteral("None"), QStringLiteral("none"), QStringLiteral("Shift"), QStringLiteral("AltGr"),
                   QStringLiteral("CtrlShift"), QStringLiteral("NumNone"), QStringLiteral("NumShift"), QStringLiteral("Mapping"),
                   QStringLiteral("NumMapping"), QStringLiteral("PosX"), QStringLiteral("PosY"), QStringLiteral("Width"),
                   QStringLiteral("Height"), QStringLiteral("Name"), QStringLiteral("Size"), QStringLiteral("Small"),
                   QStringLiteral("File"), QStringLiteral("Unbekannt")});
    }

    // Joins up to three pieces, often into something new: "-3" and "0" give -30, "10" and "10000"
    // give 1010000. With no pieces the value is empty.
    QString Value()
    {
        QString value;
        const int parts = Pick(0, 3);
        for (int i = 0; i < parts; ++i)
            value += Of({QStringLiteral(" "), QStringLiteral("\t"), QStringLiteral("a"), QStringLiteral("Z"), QStringLiteral(";"),
                         QStringLiteral("\""), QStringLiteral(":"), QStringLiteral("::"), QStringLiteral(":::x"),
                         QStringLiteral("$41"), QStringLiteral("$0D::Enter"), QStringLiteral("Text::>Ziel"),
                         QStringLiteral("<br/>"), QStringLiteral("ä"), QStringLiteral("ß"), QStringLiteral("10"),
                         QStringLiteral("-3"), QStringLiteral("0"), QStringLiteral("40"), QStringLiteral("99"),
                         QStringLiteral("10000"), QStringLiteral("2147483647"), QStringLiteral("$FF"), QStringLiteral("[]x"),
                         QStringLiteral("=")});
        return value;
    }

    // Every draw advances this state, so a text depends on all draws made before it.
    std::mt19937 m_random;
};

TEST(LayoutSave, EveryTextThatReadsIsSavedIntoATextThatReadsAsTheSameLayout)
{
    LayoutTextMaker maker(20261217);
    int parsed = 0;
    int refused = 0;
    for (int i = 0; i < 6000; ++i) {
        const QString text = maker.Text();
        const TVirtKeyLoadOptions options = maker.Options();
        TVirtKeyLayoutData layout;
        try {
            // The reader itself decides which texts count: whatever it accepts has to survive the
            // round trip, and the rest is only counted.
            layout = VirtKeyLayout::Read(text, options);
        } catch (const EVirtKeyLayoutError&) {
            ++refused;
            continue;
        }
        ++parsed;
        // Shows text and options on failure, which is enough to repeat the case by hand.
        SCOPED_TRACE(Printable(text).toStdString() + " / options " + std::to_string(options.toInt()));
        const TVirtKeyLoadOptions saveOptions = SaveOptionsFor(layout, options);

        // Into an empty text, and into the text it came from (other lines stay there).
        QString fresh;
        // No stored names, since an empty text has no lines to match.
        auto freshKeys = EntriesOf(layout, false);
        VirtKeyLayout::Write(fresh, SettingsOf(layout), freshKeys, saveOptions);
        QString merged = text;
        auto storedKeys = EntriesOf(layout, true);
        // Works on the source text, so lines must be replaced in place, repeated settings removed
        // and unrelated lines kept, all without changing what is read.
        VirtKeyLayout::Write(merged, SettingsOf(layout), storedKeys, saveOptions);

        for (const QString& saved : {fresh, merged}) {
            try {
                // Reads with the options of the first read; with others the two layouts could
                // differ for that reason alone.
                ExpectSameLayout(VirtKeyLayout::Read(saved, options), layout);
            } catch (const EVirtKeyLayoutError& e) {
                ADD_FAILURE() << "the saved text does not read: " << e.Message().toStdString() << "\n"
                              << Printable(saved).toStdString();
            }
        }
        // Saved once, the text is what a save of the same layout writes again.
        QString again = merged;
        // A second save has to report no change, or a keyboard would look changed after every
        // save. The stored names still fit because no key was renamed.
        EXPECT_FALSE(VirtKeyLayout::Write(again, SettingsOf(layout), storedKeys, saveOptions));
        EXPECT_EQ(again, merged);
        // One failing text is enough; going on would bury it under thousands of others.
        if (HasFailure())
            break;
    }
    // The maker must produce enough of both kinds for the check to mean something.
    EXPECT_GT(parsed, 1000);
    EXPECT_GT(refused, 500);
}

// Keys as an editor may leave them (any strings, names and geometry the setters accept):
// the save writes a text that reads, with the same keys in the same order.
TEST(LayoutSave, WhateverTheSettersAcceptIsSavedIntoAReadableText)
{
    std::mt19937 random(4711);
    const auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    // Line breaks, their escape, separators, quotes and a control character: the pieces that can
    // tear a line apart if a save does not treat them.
    const QString junk[] = {QStringLiteral(""), QStringLiteral(" "), QStringLiteral("\x01"), QStringLiteral("\r"),
                            QStringLiteral("\n"), QStringLiteral("\r\n"), QStringLiteral("<br/>"), QStringLiteral(";"),
                            QStringLiteral("\""), QStringLiteral(":"), QStringLiteral("a"), QStringLiteral("=")};
    // Joins up to four pieces; the result can be empty.
    const auto junkText = [&] {
        QString s;
        for (int i = pick(0, 4); i > 0; --i)
            s += junk[pick(0, int(std::size(junk)) - 1)];
        return s;
    };
    for (int round = 0; round < 500; ++round) {
        std::vector<TVirtKeySaveEntry> keys;
        QSet<QString> ids;
        for (int k = pick(0, 6); k > 0; --k) {
            TVirtKeyDef key;
            // The digit keeps the name from being empty, and with only ten digits names often
            // collide.
            key.KeyID = junkText() + QString::number(pick(0, 9));
            // Write throws for such names, which would end the test, so they are filtered by the
            // rule the setter uses. Case folding matches the comparison without case.
            if (!VirtKeyLayout::KeyIdProblem(key.KeyID).isEmpty() || ids.contains(key.KeyID.toCaseFolded()))
                continue; // the identifier setter refuses these
            ids.insert(key.KeyID.toCaseFolded());
            for (int slot = 0; slot < cVirtKeySlotCount; ++slot) {
                key.Strings[slot] = junkText();
                key.NumStrings[slot] = junkText();
            }
            key.Mapping = pick(-1, 255);
            key.NumMapping = pick(-1, 255);
            // Takes the limits from VirtKeyLayout, so the test follows if the ranges change.
            key.PosX = pick(VirtKeyLayout::cPosMin, VirtKeyLayout::cPosMax);
            key.PosY = pick(VirtKeyLayout::cPosMin, VirtKeyLayout::cPosMax);
            key.Width = pick(VirtKeyLayout::cSizeMin, VirtKeyLayout::cSizeMax);
            key.Height = pick(VirtKeyLayout::cSizeMin, VirtKeyLayout::cSizeMax);
            keys.push_back({key, QString()});
        }
        TVirtKeySaveSettings settings;
        settings.Comment = junkText();
        settings.Font.Name = junkText();
        settings.Font.File = junkText();
        settings.Font.Size = pick(-50, 50);
        // The old text may itself be unreadable, or hold a line such as "a=" that looks like a
        // key. The save still has to leave a readable text with just the given keys.
        QString data = junkText() + QStringLiteral("\r\n") + junkText();
        const TVirtKeyLoadOptions options = TVirtKeyLoadOptions::fromInt(pick(0, 63));
        VirtKeyLayout::Write(data, settings, keys, options);
        try {
            // Reads all settings although the save got random options, so old setting lines left
            // in the text are checked too.
            const TVirtKeyLayoutData layout = VirtKeyLayout::Read(data, kloComment | kloFontSettings | kloShowExtKey);
            // Has to stop on a difference, because the loop below uses one index for both lists.
            ASSERT_EQ(layout.Keys.size(), keys.size()) << Printable(data).toStdString();
            for (size_t i = 0; i < keys.size(); ++i) {
                // Compares names, horizontal positions and widths; the strings are compared in the
                // round trip of read texts above.
                EXPECT_EQ(layout.Keys[i].KeyID, keys[i].Def.KeyID);
                EXPECT_EQ(layout.Keys[i].PosX, keys[i].Def.PosX);
                EXPECT_EQ(layout.Keys[i].Width, keys[i].Def.Width);
            }
        } catch (const EVirtKeyLayoutError& e) {
            FAIL() << "the saved text does not read: " << e.Message().toStdString() << "\n" << Printable(data).toStdString();
        }
    }
}

// The same through the keyboard: what it loads and saves, it loads again as the same keys
// and settings (the editor's round trip).
TEST(LayoutSave, KeyboardLoadsWhatItSavedAsTheSameLayout)
{
    LayoutTextMaker maker(31337);
    int loaded = 0;
    for (int i = 0; i < 1500; ++i) {
        const QString text = maker.Text();
        // The added option gives the keyboard a defined ShowExtKey value when the text has no such
        // line.
        const TVirtKeyLoadOptions options = maker.Options() | kloShowExtKey_TrueIfNotExists;
        TVirtKeyboard first;
        try {
            first.LoadKeyboardLayout(QStringLiteral("P"), text, options);
        } catch (const EVirtKeyLayoutError&) {
            continue;
        }
        ++loaded;
        SCOPED_TRACE(Printable(text).toStdString() + " / options " + std::to_string(options.toInt()));
        // Odd rounds merge into the text that was loaded, even rounds write a new one, so both
        // ways of saving are covered.
        QString saved = i % 2 ? text : QString(); // into its own text, or a new one
        // Comment and font are saved only if they were loaded; otherwise the empty values of the
        // keyboard would replace those in the text. ShowExtKey is saved each time.
        first.SaveKeyboardLayout(saved, (options & (kloComment | kloFontSettings)) | kloShowExtKey);
        TVirtKeyboard second;
        try {
            // A second keyboard, so that nothing left over from the first can hide a value the
            // text lost.
            second.LoadKeyboardLayout(QStringLiteral("P"), saved, options);
        } catch (const EVirtKeyLayoutError& e) {
            FAIL() << "the saved text does not load: " << e.Message().toStdString() << "\n" << Printable(saved).toStdString();
        }
        // Stops on a difference before keys are fetched by index from both keyboards.
        ASSERT_EQ(second.KeyCount(), first.KeyCount());
        for (int k = 0; k < first.KeyCount(); ++k)
            EXPECT_EQ(second.GetKey(k)->Def(), first.GetKey(k)->Def());
        EXPECT_EQ(second.Comment(), first.Comment());
        EXPECT_EQ(second.FontName(), first.FontName());
        EXPECT_EQ(second.FontFile(), first.FontFile());
        EXPECT_EQ(second.FontSize(), first.FontSize());
        EXPECT_EQ(second.FontSmall(), first.FontSmall());
        EXPECT_EQ(second.ShowExtKey(), first.ShowExtKey());
        if (HasFailure())
            break;
    }
    // Guards against a run in which nearly every text was refused and almost nothing was compared.
    EXPECT_GT(loaded, 200);
}

} // namespace
