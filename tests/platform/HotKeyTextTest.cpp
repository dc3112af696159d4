// The one rule for "&" in stored captions and messages.
#include "platform/core/HotKeyText.h"

#include <gtest/gtest.h>

namespace {

TEST(HotKeyText, OneRuleForEveryAmpersand)
{
    // An "&" directly before a letter or digit marks the hot key, "&&" stands for one literal "&",
    // and before a blank, a hyphen or the end it is literal too. Pairs are taken from the left: in
    // "&&&x" the first two give "&" and the third marks x. Without a marker the expected hot key
    // is a null QChar.
    struct Case
    {
        QString stored;
        QString plain;    // shown without hot keys
        QString mnemonic; // Qt's form
        QChar hotKey;
    } cases[] = {
        {QStringLiteral("Müller & Söhne"), QStringLiteral("Müller & Söhne"), QStringLiteral("Müller && Söhne"), QChar()},
        {QStringLiteral("&Speichern"), QStringLiteral("Speichern"), QStringLiteral("&Speichern"), u'S'},
        {QStringLiteral("A && B"), QStringLiteral("A & B"), QStringLiteral("A && B"), QChar()},
        {QStringLiteral("Preis &"), QStringLiteral("Preis &"), QStringLiteral("Preis &&"), QChar()},
        {QStringLiteral("&1 Kopf"), QStringLiteral("1 Kopf"), QStringLiteral("&1 Kopf"), u'1'},
        {QStringLiteral("Größe && &Gewicht"), QStringLiteral("Größe & Gewicht"), QStringLiteral("Größe && &Gewicht"), u'G'},
        {QStringLiteral("&&x"), QStringLiteral("&x"), QStringLiteral("&&x"), QChar()},
        {QStringLiteral("&&&x"), QStringLiteral("&x"), QStringLiteral("&&&x"), u'x'},
        {QStringLiteral("&Ölwechsel"), QStringLiteral("Ölwechsel"), QStringLiteral("&Ölwechsel"), QChar(u'Ö')},
        {QStringLiteral("a &- b &"), QStringLiteral("a &- b &"), QStringLiteral("a &&- b &&"), QChar()},
        {QStringLiteral("&"), QStringLiteral("&"), QStringLiteral("&&"), QChar()},
        {QString(), QString(), QString(), QChar()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        EXPECT_EQ(HotKeyText::StripHotkey(c.stored), c.plain);
        EXPECT_EQ(HotKeyText::ToMnemonic(c.stored), c.mnemonic);
        EXPECT_EQ(HotKeyText::HotKey(c.stored), c.hotKey);
        // Qt's mnemonic form shows the plain text: "&&" one "&", a marker nothing.
        QString shownByQt = c.mnemonic;
        // The pairs are parked as \x01 before the single markers are removed, because removing
        // first would lose the literal ones as well. "&&&x" becomes "\x01&x", then "\x01x", then
        // "&x".
        shownByQt.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(u'&').replace(u'\x01', u'&');
        EXPECT_EQ(shownByQt, c.plain);
    }
}

} // namespace
