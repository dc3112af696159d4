/*
 * Checks the rules for key strings with tables and single calls: splitting a string into code,
 * caption and link, building one from these parts, and looking up key codes and captions. Two more
 * tests cover the table of key codes itself and the choice of a string slot from the modifiers
 * held. All calls work on plain values and share no state, so no keyboard has to exist and the
 * order of the tests does not matter.
 */
#include "Komponenten/VirtKeyStrings.h"
#include "Komponenten/VirtKeyTypes.h"
#include "tests/support/QtPrinting.h"

#include <gtest/gtest.h>

namespace {

// One key string with the result each getter must give. An absent part reads as an empty string,
// so the flags tell separately which parts are there.
struct KeyStrCase
{
    // "::" separates code and caption: "$41::A" has the code 0x41, which is A. In ":::x" the first
    // colon is itself the code. "$4G" is no hexadecimal number and stays as typed.
    const char* keyStr;
    bool hasLink, hasCaption, hasKeyCode;
    const char* code;
    const char* caption;
    const char* link;
    // 0 means no key code was found. Single letters match in either case (a and A give 65), names
    // only exactly (F5 gives 116, f5 gives 0). Without a code the caption decides, as in
    // "::Enter".
    int mapping;
};

// clang-format off
const KeyStrCase kCases[] = {
    {"a",            false, false, true,  "a",  "",      "",     65},
    {"A",            false, false, true,  "A",  "",      "",     65},
    {"$41::A",       false, true,  true,  "A",  "A",     "",     65},
    {"$0D",          false, false, true,  "\r", "",      "",     0},
    {"$",            false, false, true,  "$",  "",      "",     0},
    {"$4G",          false, false, true,  "$4G", "",     "",     0},
    {":::x",         false, true,  true,  ":",  "x",     "",     0},
    {"::Enter",      false, true,  false, "",   "Enter", "",     13},
    {":: Enter",     false, true,  false, "",   "Enter", "",     13},
    {"::  x",        false, true,  false, "",   " x",    "",     0},
    {"::[]Strg",     false, true,  false, "",   "[]Strg", "",    162},
    {"Text::>Ziel ", true,  true,  false, "",   "Text",  "Ziel", 0},
    {"::> Ziel",     true,  false, false, "",   "",      "Ziel", 0},
    {"f5",           false, false, true,  "f5", "",      "",     0},
    {"F5",           false, false, true,  "F5", "",      "",     116},
    {"F25",          false, false, true,  "F25", "",     "",     0},
    {"+",            false, false, true,  "+",  "",      "",     107},
    {"Strg",         false, false, true,  "Strg", "",    "",     162},
    {" ",            false, false, true,  " ",  "",      "",     32},
    {"ab::AB",       false, true,  true,  "ab", "AB",    "",     0},
    {"",             false, false, false, "",   "",      "",     0},
};
// clang-format on

TEST(KeyStrings, PartsOfEachForm)
{
    for (const KeyStrCase& c : kCases) {
        const QString s = QString::fromUtf8(c.keyStr);
        SCOPED_TRACE(c.keyStr);
        EXPECT_EQ(VirtKeyStrRules::HasLink(s), c.hasLink);
        EXPECT_EQ(VirtKeyStrRules::HasCaption(s), c.hasCaption);
        EXPECT_EQ(VirtKeyStrRules::HasKeyCode(s), c.hasKeyCode);
        EXPECT_EQ(VirtKeyStrRules::GetKeyCodeFromKeyStr(s), QString::fromUtf8(c.code));
        EXPECT_EQ(VirtKeyStrRules::GetCaptionFromKeyStr(s), QString::fromUtf8(c.caption));
        EXPECT_EQ(VirtKeyStrRules::GetLinkFromKeyStr(s), QString::fromUtf8(c.link));
        EXPECT_EQ(VirtKeyStrRules::GetMappingFromKeyStr(s), c.mapping);
    }
}

TEST(KeyStrings, CaptionsForCodes)
{
    // Codes and captions do not pair one to one: 48 and 96 both show 0. A code without a caption,
    // such as 200, gives an empty string.
    const std::pair<int, const char*> cases[] = {
        {13, "Enter"}, {65, "A"}, {48, "0"}, {96, "0"}, {105, "9"}, {112, "F1"}, {135, "F24"},
        {17, "Strg"}, {162, "Ctrl"}, {32, ""}, {33, "Bild\u25B2"}, {254, "_"}, {200, ""}, {0, ""},
    };
    for (const auto& [code, caption] : cases)
        EXPECT_EQ(VirtKeyStrRules::GetCaptionForMapping(code), QString::fromUtf8(caption)) << code;
}

TEST(KeyStrings, MakeKeyStrBuildsEachForm)
{
    EXPECT_EQ(VirtKeyStrRules::MakeKeyStr(QStringLiteral("a")), QStringLiteral("a"));
    EXPECT_EQ(VirtKeyStrRules::MakeKeyStr(QStringLiteral("a"), QStringLiteral("A")), QStringLiteral("a::A"));
    EXPECT_EQ(VirtKeyStrRules::MakeKeyStr(QStringLiteral("a"), QStringLiteral("A"), {}, true), QStringLiteral("a::[]A"));
    // A link takes the place of the code, so the "a" passed here is missing from the result.
    EXPECT_EQ(VirtKeyStrRules::MakeKeyStr(QStringLiteral("a"), QStringLiteral("T"), QStringLiteral("Ziel")), QStringLiteral("T::>Ziel"));
    // A control character or one outside the plain range is written as "$" and its hexadecimal
    // value, with two digits for 13 and four for 0x20AC.
    EXPECT_EQ(VirtKeyStrRules::MakeKeyStr(QChar('\r'), QStringLiteral("Enter")), QStringLiteral("$0D::Enter"));
    EXPECT_EQ(VirtKeyStrRules::MakeKeyStr(QChar(0x20AC)), QStringLiteral("$20AC"));
    EXPECT_EQ(VirtKeyStrRules::MakeKeyStr(QChar('x')), QStringLiteral("x"));
    // What MakeKeyStr writes reads back as the same parts.
    const QString made = VirtKeyStrRules::MakeKeyStr(QChar(0x1B), QStringLiteral("Esc"));
    EXPECT_EQ(VirtKeyStrRules::GetKeyCodeFromKeyStr(made), QString(QChar(0x1B)));
    EXPECT_EQ(VirtKeyStrRules::GetCaptionFromKeyStr(made), QStringLiteral("Esc"));
}

TEST(KeyStrings, FontMarker)
{
    EXPECT_TRUE(VirtKeyStrRules::HasFontMarker(QStringLiteral("[]Strg")));
    EXPECT_FALSE(VirtKeyStrRules::HasFontMarker(QStringLiteral("Strg[]")));
    // One call removes one marker, and only at the start.
    EXPECT_EQ(VirtKeyStrRules::StripFontMarker(QStringLiteral("[][]x")), QStringLiteral("[]x"));
}

TEST(KeyNameTable, HasAllRowsInCodeOrder)
{
    const auto& table = cKeyMapping();
    int autoRows = 0;
    for (const TVirtKeyMapping& row : table) {
        EXPECT_GT(row.Mapping, 0); // a missing initialiser would leave a zero row
        autoRows += row.Auto ? 1 : 0;
        EXPECT_TRUE(*row.Caption || *row.Hint) << row.Mapping;
    }
    // The exact count makes a lost or added automatic row show up here; change it together with
    // the table.
    EXPECT_EQ(autoRows, 53);
    // Neighbouring rows may share a code, hence "less or equal".
    for (size_t i = 1; i < table.size(); ++i)
        EXPECT_LE(table[i - 1].Mapping, table[i].Mapping);
}

TEST(ShiftSlots, ModifiersPickTheirString)
{
    EXPECT_EQ(VirtKeySlotForState({}), vksNone);
    EXPECT_EQ(VirtKeySlotForState(ssShift), vksShift);
    EXPECT_EQ(VirtKeySlotForState(ssAlt), vksAlt);
    EXPECT_EQ(VirtKeySlotForState(ssAlt | ssShift), vksAltShift);
    EXPECT_EQ(VirtKeySlotForState(ssCtrl), vksCtrl);
    EXPECT_EQ(VirtKeySlotForState(ssCtrl | ssShift), vksCtrlShift);
    // Ctrl and Alt together select the AltGr string, not that of either modifier alone.
    EXPECT_EQ(VirtKeySlotForState(ssCtrl | ssAlt), vksAltGr);
    EXPECT_EQ(VirtKeySlotForState(ssCtrl | ssAlt | ssShift), vksAltGrShift);
}

} // namespace
