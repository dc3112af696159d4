/*
 * Checks how keyboard layouts are read from text and written back. VirtKeyLayout::Read turns a
 * text into keys plus optional settings, and VirtKeyLayout::Write merges keys and settings into a
 * text that may already have lines. SettingsOf and EntriesOf link the two by turning a Read result
 * into what Write takes. Two tables supply the texts for the round trips and for the errors. Write
 * changes the text and the save entries passed to it, so the save tests inspect both after the
 * call.
 */
#include "Komponenten/VirtKeyErrors.h"
#include "Komponenten/VirtKeyLayout.h"
#include "tests/support/QtPrinting.h"

#include <gtest/gtest.h>

namespace {

// Read leaves a setting without a value when its line is absent or its option is not given, while
// Write needs plain values. The fallbacks fill that gap; a round-trip row stays unaffected as long
// as its options cover the settings lines in its text.
TVirtKeySaveSettings SettingsOf(const TVirtKeyLayoutData& layout)
{
    TVirtKeySaveSettings settings;
    settings.Comment = layout.Comment.value_or(QString());
    settings.ShowExtKey = layout.ShowExtKey.value_or(true);
    settings.Font = layout.FontSettings.value_or(TVirtKeyLayoutData::Font());
    return settings;
}

// With stored set, an entry remembers the name of the line it came from, so Write can find that
// line even after Def.KeyID changes. Without it the ID is empty and the key counts as new to the
// text.
std::vector<TVirtKeySaveEntry> EntriesOf(const TVirtKeyLayoutData& layout, bool stored)
{
    std::vector<TVirtKeySaveEntry> entries;
    for (const TVirtKeyDef& key : layout.Keys)
        entries.push_back({key, stored ? key.KeyID : QString()});
    return entries;
}

// The same options go to Read and Write, so a row must name the flag of each settings line in its
// text; otherwise that line would be missing from the fresh text.
struct RoundTrip
{
    const char* what;
    const char* text;
    TVirtKeyLoadOptions options;
};

const TVirtKeyLoadOptions kAll = kloComment | kloFontSettings | kloShowExtKey;
const TVirtKeyLoadOptions kKeysOnly = {};

// Canonical texts: what a save writes for the layout it read.
const RoundTrip kRoundTrips[] = {
    {"key with nothing set", "K1=PosX:0", kKeysOnly},
    {"settings and a character key",
     "@Comment=Zwei<br/>Zeilen\r\n@Font=Name:Arial;Size:12;Small:8;File:fonts/x.ttf\r\n@ShowExtKey=False\r\n"
     "A=Mapping:65;None:a;Shift:A;PosX:10;PosY:5",
     kAll},
    {"quoted items", "Semi=\"None:;\";\"Shift:\"\"q\"\"\";Ctrl:x:y", kKeysOnly},
    {"control characters and named keys", "Enter=None:$0D::Enter;Width:80\r\nTab=None:$09\r\nEsc=None:::Esc", kKeysOnly},
    {"every shift state",
     "Q=Mapping:81;None:q;Shift:Q;Ctrl:$11;CtrlShift:$11::^Q;Alt:a;AltShift:b;AltGr:@;AltGrShift:::[]@", kKeysOnly},
    {"explicit mapping", "Pos1=Mapping:36;None:7;Shift:&", kKeysOnly},
    {"Num Lock-off assignment", "N7=None:7;NumNone:::Pos1;NumShift:::Pos1;Width:50;Height:30", kKeysOnly},
    {"link key", "L=None:Text::>Ziel", kKeysOnly},
    {"rows with an empty row between",
     "R1a=None:q\r\nR1b=None:w;PosX:40\r\nR3a=None:a;PosY:80\r\nR3b=None:s;PosX:40;PosY:80", kKeysOnly},
    {"font size defaults", "@Font=Name:Symbol\r\nX=None:x", kloFontSettings},
};

// The result of Write tells whether the text changed: true when filling an empty text, false when
// the text already says the same. Comparing the fresh text character by character works because
// the table holds texts exactly as a save lays them out.
TEST(LayoutText, ReadThenWriteGivesTheSameText)
{
    for (const RoundTrip& c : kRoundTrips) {
        SCOPED_TRACE(c.what);
        const QString text = QString::fromUtf8(c.text);
        const TVirtKeyLayoutData layout = VirtKeyLayout::Read(text, c.options);

        // Into an empty text: the whole layout is written again.
        QString fresh;
        auto keys = EntriesOf(layout, false);
        EXPECT_TRUE(VirtKeyLayout::Write(fresh, SettingsOf(layout), keys, c.options));
        EXPECT_EQ(fresh, text);

        // Into the text it came from: nothing changes.
        QString same = text;
        // Write may update the entries it gets, as the rename test shows with StoredID, so this
        // half builds its own list instead of reusing the first one.
        auto stored = EntriesOf(layout, true);
        EXPECT_FALSE(VirtKeyLayout::Write(same, SettingsOf(layout), stored, c.options));
        EXPECT_EQ(same, text);

        // And the written text reads back as the same layout.
        const TVirtKeyLayoutData again = VirtKeyLayout::Read(fresh, c.options);
        EXPECT_EQ(again.Keys, layout.Keys);
        EXPECT_EQ(again.Comment, layout.Comment);
        EXPECT_EQ(again.FontSettings, layout.FontSettings);
        EXPECT_EQ(again.ShowExtKey, layout.ShowExtKey);
    }
}

// The strings are chosen to collide with the syntax: a semicolon separates items, double quotes
// enclose them, and "::" divides a code from a label. Each must come back unchanged.
TEST(LayoutText, KeyItemsReadBackAsTheSameKey)
{
    TVirtKeyDef key;
    key.KeyID = QStringLiteral("K");
    key.Mapping = 65;
    key.Strings[vksNone] = QStringLiteral("x;y");
    key.Strings[vksShift] = QStringLiteral("\"X\"");
    key.Strings[vksAltGr] = QStringLiteral("$40::@");
    // The string "::Pos1" alone would give code 36, as K2 shows in the next test. Setting 103
    // proves that an explicit code survives next to a string naming another.
    key.NumMapping = 103;
    key.NumStrings[vksNone] = QStringLiteral("::Pos1");
    key.NumStrings[vksShift] = QStringLiteral("7");
    key.PosX = 5;
    key.PosY = 120;
    key.Width = 1;
    key.Height = 200;
    const QString items = VirtKeyLayout::KeyItems(key);
    EXPECT_EQ(VirtKeyLayout::KeyFromItems(key.KeyID, items, 1), key) << items.toStdString();
}

// Lenient reading: LF, CR and CRLF each end a line, setting names match in any case, and a line
// without "=" or without a name before it is passed over without an error.
TEST(LayoutText, ReadsWhatTheKeysAndSettingsSay)
{
    const QString text = QStringLiteral(
        "@comment=Erste<br/>Zweite\n"
        "@FONT=Name:Arial;Size:abc;Small:0\r"
        "K1=None:a;Shift:A;PosX:10;PosY:;Width:60\r\n"
        "free text without equals\r\n"
        "=also no name\r\n"
        "K2=NumNone:::Pos1;Mapping:0\r\n");
    const TVirtKeyLayoutData layout = VirtKeyLayout::Read(text, kloComment | kloFontSettings | kloShowExtKey_TrueIfNotExists);
    // The line break inside a comment comes back as CRLF, whatever ends the lines of the text
    // itself.
    EXPECT_EQ(layout.Comment, QStringLiteral("Erste\r\nZweite"));
    ASSERT_TRUE(layout.FontSettings);
    EXPECT_EQ(layout.FontSettings->Name, QStringLiteral("Arial"));
    EXPECT_EQ(layout.FontSettings->Size, 9);  // no integer: default
    EXPECT_EQ(layout.FontSettings->Small, 7); // 0: default
    EXPECT_EQ(layout.ShowExtKey, true);       // absent, with "true if not exists"
    ASSERT_EQ(layout.Keys.size(), 2u);
    EXPECT_EQ(layout.Keys[0].KeyID, QStringLiteral("K1"));
    EXPECT_EQ(layout.Keys[0].Mapping, 65); // named by "a"
    EXPECT_EQ(layout.Keys[0].PosX, 10);
    EXPECT_EQ(layout.Keys[0].PosY, 0); // unreadable: default
    EXPECT_EQ(layout.Keys[0].Width, 60);
    EXPECT_EQ(layout.Keys[0].Height, 40);
    EXPECT_EQ(layout.Keys[1].Mapping, 0);
    // The item splits at its first colon, so "NumNone:::Pos1" has the value "::Pos1". Nothing
    // stands before the "::", and the name Pos1 supplies code 36.
    EXPECT_EQ(layout.Keys[1].NumMapping, 36);
}

// Three cases must stay apart: a readable value, an unreadable one and an absent line. Without
// either ShowExtKey option the line is ignored even when present.
TEST(LayoutText, ShowExtKeyFollowsTheOptions)
{
    const QString with = QStringLiteral("@ShowExtKey=0");
    const QString garbage = QStringLiteral("@ShowExtKey=vielleicht");
    EXPECT_EQ(VirtKeyLayout::Read(with, kloShowExtKey).ShowExtKey, false);
    EXPECT_FALSE(VirtKeyLayout::Read(QString(), kloShowExtKey).ShowExtKey.has_value());
    EXPECT_EQ(VirtKeyLayout::Read(garbage, kloShowExtKey).ShowExtKey, false);
    // The unreadable value that gave false above gives true here, because the option decides the
    // fallback. An absent line under plain kloShowExtKey yields no value at all, not false.
    EXPECT_EQ(VirtKeyLayout::Read(garbage, kloShowExtKey_TrueIfNotExists).ShowExtKey, true);
    EXPECT_FALSE(VirtKeyLayout::Read(with, {}).ShowExtKey.has_value());
}

// Lines count from 1 and include settings lines. The expectation is just a part of the message, so
// the remaining wording can change without touching the table.
struct Malformed
{
    const char* what;
    const char* text;
    int line;
    const char* expectation;
};

const Malformed kMalformed[] = {
    {"unterminated quote", "A=None:a\r\nB=\"None:;", 2, "expected a closing double quote"},
    {"text after a closing quote", "A=\"None:x\"y;Shift:X", 1, "expected ';' after the quoted item"},
    {"item without a name", "@Comment=x\r\nA=None:a\r\nB=b", 3, "expected \"Name:value\""},
    {"key name twice", "A=None:a\r\nB=None:b\r\na=None:c", 3, "already defined in line 1"},
    {"font size too large", "X=None:x\r\n@Font=Name:Arial;Size:51", 2, "between -50 and 50"},
    {"small size too small", "@Font=Small:-51", 1, "between -50 and 50"},
};

TEST(LayoutText, MalformedTextsNameTheLineAndTheExpectation)
{
    for (const Malformed& c : kMalformed) {
        SCOPED_TRACE(c.what);
        try {
            // Font settings must be requested here, since the two font rows raise an error only
            // when that line is evaluated.
            VirtKeyLayout::Read(QString::fromUtf8(c.text), kloFontSettings | kloComment);
            // Reached when Read accepts the text. Without this, the catch block would be skipped
            // and the row would pass unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const EVirtKeyLayoutError& e) {
            EXPECT_EQ(e.Line(), c.line);
            EXPECT_TRUE(e.Message().contains(QStringLiteral("line %1, column").arg(c.line))) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.expectation))) << e.Message().toStdString();
        }
    }
}

TEST(LayoutText, FontErrorsOnlyWhenFontSettingsAreRead)
{
    EXPECT_NO_THROW(VirtKeyLayout::Read(QStringLiteral("@Font=Size:99"), kloComment));
}

// CRLF counts as one break, so it gives one "<br/>" and not two. The tab stays, while \x01 turns
// into "#", which decoding cannot undo.
TEST(LayoutText, EscapesLineBreaksAndControlCharacters)
{
    EXPECT_EQ(VirtKeyLayoutEscape::EncodeEvilChars(QStringLiteral("a\r\nb\rc\nd\te\x01")), QStringLiteral("a<br/>b<br/>c<br/>d\te#"));
    EXPECT_EQ(VirtKeyLayoutEscape::DecodeEvilChars(QStringLiteral("a<br/>b")), QStringLiteral("a\r\nb"));
}

// With no keys and no options, default settings add nothing, so Write reports no change.
TEST(LayoutText, EmptyTextAndEmptyKeyboard)
{
    EXPECT_TRUE(VirtKeyLayout::Read(QString(), kAll).Keys.empty());
    QString data;
    std::vector<TVirtKeySaveEntry> none;
    EXPECT_FALSE(VirtKeyLayout::Write(data, TVirtKeySaveSettings(), none, {}));
    EXPECT_TRUE(data.isEmpty());
}

// A save tidies the text in one pass. "Old" goes because no entry has that stored name, the second
// "A" line goes as a duplicate, and kloRemoveShowExtKey takes out its setting. The comment is
// trimmed from "  neu\r\n" to "neu" and moves to the top, while the free line stays.
TEST(LayoutText, SaveKeepsUnknownLinesAndDropsKeysThatAreGone)
{
    QString data = QStringLiteral("free line\r\nOld=None:o\r\nA=None:a\r\nA=None:duplicate\r\n@ShowExtKey=True\r\n@Comment=c");
    TVirtKeyDef a;
    a.KeyID = QStringLiteral("A");
    a.Strings[vksNone] = QStringLiteral("a");
    // Reading "None:a" yields 65 too, so the existing line already describes this key.
    a.Mapping = 65;
    std::vector<TVirtKeySaveEntry> keys{{a, QStringLiteral("A")}};
    TVirtKeySaveSettings settings;
    settings.Comment = QStringLiteral("  neu\r\n");
    EXPECT_TRUE(VirtKeyLayout::Write(data, settings, keys, kloComment | kloRemoveShowExtKey));
    EXPECT_EQ(data, QStringLiteral("@Comment=neu\r\nfree line\r\nA=None:a"));
}

TEST(LayoutText, RenamedKeyReplacesItsLineInPlace)
{
    QString data = QStringLiteral("A=None:a\r\nB=None:b\r\nC=None:c");
    TVirtKeyLayoutData layout = VirtKeyLayout::Read(data, {});
    auto keys = EntriesOf(layout, true);
    // Just the definition is renamed; StoredID still says "B" and leads Write to the second line,
    // which keeps its place between A and C.
    keys[1].Def.KeyID = QStringLiteral("Bee");
    EXPECT_TRUE(VirtKeyLayout::Write(data, {}, keys, {}));
    EXPECT_EQ(data, QStringLiteral("A=None:a\r\nBee=None:b\r\nC=None:c"));
    EXPECT_EQ(keys[1].StoredID, QStringLiteral("Bee"));
    // A second save finds the line by the new name.
    keys[1].Def.Strings[vksNone] = QStringLiteral("B");
    EXPECT_TRUE(VirtKeyLayout::Write(data, {}, keys, {}));
    EXPECT_EQ(data, QStringLiteral("A=None:a\r\nBee=None:B\r\nC=None:c"));
}

// Both lines must be located by their old names before either rename counts. Renaming one after
// the other in the text would pass through two lines called "B", and the second lookup could hit
// the wrong one.
TEST(LayoutText, KeysThatSwappedNamesKeepBothLines)
{
    // Key 0 was saved as "A" and is now "B"; key 1 was "B" and is now "A".
    QString data = QStringLiteral("A=None:1\r\nB=None:2");
    TVirtKeyLayoutData layout = VirtKeyLayout::Read(data, {});
    auto keys = EntriesOf(layout, true);
    keys[0].Def.KeyID = QStringLiteral("B");
    keys[1].Def.KeyID = QStringLiteral("A");
    VirtKeyLayout::Write(data, {}, keys, {});
    EXPECT_EQ(data, QStringLiteral("B=None:1\r\nA=None:2"));
}

} // namespace
