/*
 * Checks the percent formatting of Format and the helpers Coalesce and VarAsInt, with no database
 * involved. Good formats run as a table of cases; bad ones have to raise EConvertError.
 */
#include "outside/Gorvath280/TavrinCommon.h"

#include "platform/core/Exception.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace TavrinCommon;

TEST(GorvathFormat, FormatsLikeTheRunTimeLibrary)
{
    const QLocale saved;
    // Separators come from the default locale: 1234.6 with %.0n is rounded to 1.235 only with
    // German settings. The old default is put back at the end for later tests.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // After an index, counting goes on from there: %1:s, %0:s, %s take b, a, b. The * takes its
    // width from the list, before the value.
    const struct { const char* fmt; QVariantList args; const char* expected; } cases[] = {
        {"%s (%s, %s)", {"xtt34027", "_ResourceIDSelect", "TPlantafel"}, "xtt34027 (_ResourceIDSelect, TPlantafel)"},
        {"%d|%5d|%-5d|%.3d", {7, 42, 42, -5}, "7|   42|42   |-005"},
        {"%.0n minutes", {1234.6}, "1.235 minutes"},
        {"%.1n years", {2.26}, "2,3 years"},
        {"%.2f", {3.14159}, "3,14"},
        {"%x", {255}, "FF"},
        {"%1:s-%0:s-%s", {"a", "b"}, "b-a-b"},
        {"%*d", {4, 7}, "   7"},
        {"100%%", {}, "100%"},
        {"%.3s", {"abcdef"}, "abc"},
        {"%s: %.6d", {"15.4", 150004}, "15.4: 150004"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Format(QString::fromUtf8(c.fmt), c.args), QString::fromUtf8(c.expected)) << c.fmt;
    QLocale::setDefault(saved);
}

TEST(GorvathFormat, WrongArgumentsRaiseConvertErrors)
{
    EXPECT_THROW(Format("%d", {"text"}), EConvertError);
    EXPECT_THROW(Format("%s %s", {"one"}), EConvertError);
    EXPECT_THROW(Format("%q", {1}), EConvertError);
    EXPECT_THROW(Format("trailing %", {}), EConvertError);
}

TEST(GorvathFormat, VariantHelpers)
{
    // A variant holding a null string has a type and counts as a value, so it wins over 5.
    EXPECT_EQ(Coalesce({QVariant(), QVariant(QString()), 5}).typeId(), QMetaType::QString);
    EXPECT_EQ(Coalesce({QVariant(), 5}).toInt(), 5);
    EXPECT_TRUE(Coalesce({QVariant(), QVariant()}).isNull());
    EXPECT_EQ(VarAsInt(QVariant(), -1), -1);
    EXPECT_EQ(VarAsInt(" 12 "), 12);
    // Text has to be a number as a whole, and a fraction isn't rounded; both fall back to the
    // default.
    EXPECT_EQ(VarAsInt("12a", -1), -1);
    EXPECT_EQ(VarAsInt(3.0), 3);
    EXPECT_EQ(VarAsInt(3.5, -1), -1);
}
