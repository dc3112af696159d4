// Button lists written as text: names, captions, text references, defaults and options.
#include "Komponenten/TavrinUtils.ButtonList.h"

#include <gtest/gtest.h>

using namespace TavrinUtils;

namespace {

// Standard captions of a small text table; everything else is a missing translation.
TButtonCaptionTranslator FakeTexts()
{
    return {[](TMsgDlgBtn b) {
                switch (b) {
                case mbYes: return QStringLiteral("Ja");
                case mbNo: return QStringLiteral("Nein");
                case mbOK: return QStringLiteral("OK");
                default: return QStringLiteral("?xtt%1").arg(ButtonCaptionTextNr(b));
                }
            },
            [](const QString& text) {
                if (text == QLatin1String("xtt31174"))
                    return QStringLiteral("Alle");
                if (text.startsWith(QLatin1String("xtt")))
                    return QString(QStringLiteral("?") + text);
                return text;
            }};
}

struct ListCase
{
    const char* list;
    const char* help;
    QStringList lines;      // prepared lines
    TMsgDlgButtons set;
    bool standard;
    bool large;
    QStringList unknown;
    const char* mode;
    bool onTop;
};

class ButtonListTable : public ::testing::TestWithParam<ListCase>
{
};

TEST_P(ButtonListTable, PreparesLines)
{
    const ListCase& c = GetParam();
    const TButtonList list =
        PrepareButtonList(SplitButtonList(QString::fromUtf8(c.list)), QString::fromUtf8(c.help), FakeTexts());
    EXPECT_EQ(list.Lines, c.lines);
    EXPECT_EQ(list.Set, c.set);
    EXPECT_EQ(list.Standard, c.standard);
    EXPECT_EQ(list.LargeLayout, c.large);
    EXPECT_EQ(list.UnknownNames, c.unknown);
    EXPECT_EQ(list.Mode, QString::fromUtf8(c.mode));
    EXPECT_EQ(list.OnTop, c.onTop);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, ButtonListTable,
    ::testing::Values(
        ListCase{"Yes|No", "", {"Yes=DEFAULT", "No=DEFAULT"}, mbYes | mbNo, true, false, {}, "", false},
        // A literal caption needs the custom form.
        ListCase{"Yes|No|Ignore=heute nicht", "", {"Yes=DEFAULT", "No=DEFAULT", "Ignore=heute nicht"},
                 mbYes | mbNo | mbIgnore, false, false, {}, "", false},
        // Empty captions and the standard caption itself count as DEFAULT.
        ListCase{"Yes=Ja|No=", "", {"Yes=DEFAULT", "No=DEFAULT"}, mbYes | mbNo, true, false, {}, "", false},
        ListCase{"OK= DEFAULT ", "", {"OK=DEFAULT"}, mbOK, true, false, {}, "", false},
        // Text references are translated; a missing one names its button.
        ListCase{"Ignore|All=xtt31174", "", {"Ignore=DEFAULT", "All=Alle"}, mbIgnore | mbAll, false, false, {}, "", false},
        ListCase{"OK=xtt999", "", {"OK=?xtt999 (OK)"}, mbOK, false, true, {}, "", false},
        // Names in any letter case; a name that is no button is reported and skipped.
        ListCase{"yes|NO", "", {"yes=DEFAULT", "NO=DEFAULT"}, mbYes | mbNo, true, false, {}, "", false},
        ListCase{"Yes|Bogus|No", "", {"Yes=DEFAULT", "Bogus", "No=DEFAULT"}, mbYes | mbNo, true, false, {"Bogus"}, "",
                 false},
        // Everything after the first "=" is the caption, accelerators included.
        ListCase{"Yes=a=b|No", "", {"Yes=a=b", "No=DEFAULT"}, mbYes | mbNo, false, false, {}, "", false},
        ListCase{"Yes=&Speichern|No", "", {"Yes=&Speichern", "No=DEFAULT"}, mbYes | mbNo, false, false, {}, "", false},
        // Options are no buttons and rule out the standard dialog.
        ListCase{"OK|Mode=Show", "", {"OK=DEFAULT", "Mode=Show"}, mbOK, false, false, {}, "Show", false},
        ListCase{"OK|Mode=hide", "", {"OK=DEFAULT", "Mode=hide"}, mbOK, false, false, {}, "Hide", false},
        ListCase{"OK|OnTop=true", "", {"OK=DEFAULT", "OnTop=true"}, mbOK, false, false, {}, "", true},
        ListCase{"OK|OnTop=false", "", {"OK=DEFAULT", "OnTop=false"}, mbOK, true, false, {}, "", false},
        // Long captions of one OK or a Yes/No pair get the large layout.
        ListCase{"OK=Verstanden und weiter", "", {"OK=Verstanden und weiter"}, mbOK, false, true, {}, "", false},
        ListCase{"OK=Weiter", "", {"OK=Weiter"}, mbOK, false, false, {}, "", false},
        ListCase{"Yes=Ja, bitte speichern|No", "", {"Yes=Ja, bitte speichern", "No=DEFAULT"}, mbYes | mbNo, false, true,
                 {}, "", false},
        ListCase{"Yes=Ja, bitte speichern|No|Cancel", "", {"Yes=Ja, bitte speichern", "No=DEFAULT", "Cancel=DEFAULT"},
                 mbYes | mbNo | mbCancel, false, false, {}, "", false},
        // A help keyword adds a Help line (once) and needs the custom form.
        ListCase{"Yes|No", "kw", {"Yes=DEFAULT", "No=DEFAULT", "Help=DEFAULT"}, mbYes | mbNo | mbHelp, false, false, {},
                 "", false},
        ListCase{"Yes|Help", "kw", {"Yes=DEFAULT", "Help=DEFAULT"}, mbYes | mbHelp, false, false, {}, "", false}));

TEST(ButtonList, SplitsAtBarsAndKnowsEveryButton)
{
    EXPECT_EQ(SplitButtonList(QStringLiteral("Yes|No|Ignore=heute nicht")),
              (QStringList{"Yes", "No", "Ignore=heute nicht"}));
    const struct {
        const char* name;
        TMsgDlgBtn button;
        int textNr;
    } table[] = {{"Yes", mbYes, 2731},         {"No", mbNo, 2732},           {"OK", mbOK, 4769},
                 {"Cancel", mbCancel, 5218},   {"Abort", mbAbort, 5218},     {"Retry", mbRetry, 17935},
                 {"Ignore", mbIgnore, 13235},  {"All", mbAll, 10443},        {"NoToAll", mbNoToAll, 17936},
                 {"YesToAll", mbYesToAll, 17937}, {"Help", mbHelp, 2928},    {"Close", mbClose, 10154}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ButtonByName(QString::fromLatin1(row.name).toUpper()), row.button);
        EXPECT_EQ(ButtonCaptionTextNr(row.button), row.textNr);
    }
    EXPECT_FALSE(ButtonByName(QStringLiteral("mbYes")).has_value());
}

} // namespace
