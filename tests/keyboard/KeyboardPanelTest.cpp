/*
 * Drives a TVirtKeyboard through loading, editing, saving and painting. Most tests load a short
 * layout text, change the keyboard or one of its keys, and then check keys, geometry, load state
 * or the saved text. A recurring rule is that a refused call throws, leaves the earlier values in
 * place and, where the state is checked, sets it to klsError. KeyCaptions builds on the same
 * fixture for tests of what a single key shows. The layout and change hooks belong to one
 * keyboard, while the logging hook is static and must be reset by the test that sets it.
 */
#include "Komponenten/VirtKeyErrors.h"
#include "Komponenten/VirtKeyboard.h"
#include "tests/support/QtPrinting.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

// The options for nearly all loads here. LayoutNameRequestsTheLayout expects the keyboard to ask
// with exactly this set, so a change here has to match the keyboard's own default.
const TVirtKeyLoadOptions kPreset = kloFontSettings | kloComment | kloShowExtKey_TrueIfNotExists;

// Each test gets a new fixture object and with it an empty keyboard.
class KeyboardPanel : public ::testing::Test
{
protected:
    TVirtKeyboard keyboard;
};

TEST_F(KeyboardPanel, KeysTakeTheirRowsSizesAndPositionsFromTheLayout)
{
    // An item is a name, a colon and a value, so "None:::Enter" gives the None slot the string
    // "::Enter". Position items left out count as 0 and sizes as 40.
    keyboard.LoadKeyboardLayout(QStringLiteral("Test"),
                                QStringLiteral("Q=None:q\r\n"
                                               "W=None:w;PosX:40\r\n"
                                               "Wide=None:::Enter;PosX:80;Width:80\r\n"
                                               "A=None:a;PosY:80\r\n" // the row at 40 stays empty
                                               "Tall=None:::Shift;PosX:40;PosY:80;Height:60"),
                                kPreset);
    ASSERT_EQ(keyboard.KeyCount(), 5);
    EXPECT_EQ(keyboard.GetKeyList(), QStringList({"Q", "W", "Wide", "A", "Tall"}));
    const std::pair<const char*, QRect> expected[] = {
        {"Q", QRect(0, 0, 40, 40)},   {"W", QRect(40, 0, 40, 40)},     {"Wide", QRect(80, 0, 80, 40)},
        {"A", QRect(0, 80, 40, 40)},  {"Tall", QRect(40, 80, 40, 60)},
    };
    for (const auto& [id, rect] : expected) {
        TVirtKeyButton* key = keyboard.FindKey(QString::fromLatin1(id));
        ASSERT_NE(key, nullptr) << id;
        EXPECT_EQ(key->geometry(), rect) << id;
    }
    // Wide reaches 80 + 80 = 160 and Tall 80 + 60 = 140, so width and height come from different
    // keys.
    EXPECT_EQ(keyboard.size(), QSize(160, 140)); // largest right and bottom edge
    EXPECT_EQ(keyboard.LoadState(), klsLoadet);
    EXPECT_EQ(keyboard.LayoutName(), QStringLiteral("Test"));
}

TEST_F(KeyboardPanel, EmptyTextGivesAnEmptyKeyboard)
{
    keyboard.LoadKeyboardLayout(QStringLiteral("Leer"), QString(), kPreset);
    EXPECT_EQ(keyboard.KeyCount(), 0);
    EXPECT_EQ(keyboard.LoadState(), klsEmpty);
    // With no keys the panel keeps the size of one default key instead of shrinking to nothing.
    EXPECT_EQ(keyboard.size(), QSize(40, 40));
    QString data;
    // False means the text did not change.
    EXPECT_FALSE(keyboard.SaveKeyboardLayout(data, {}));
    EXPECT_TRUE(data.isEmpty());
}

TEST_F(KeyboardPanel, MalformedTextLeavesTheKeyboardAsItWas)
{
    keyboard.LoadKeyboardLayout(QStringLiteral("Gut"), QStringLiteral("A=None:a\r\nB=None:b;PosX:40"), kPreset);
    try {
        // The third line repeats X in lower case, which counts as the same name. Two good lines
        // come before it, so finding A and B afterwards shows that no key is taken over until the
        // whole text has been read.
        keyboard.LoadKeyboardLayout(QStringLiteral("Kaputt"), QStringLiteral("X=None:x\r\nY=None:y\r\nx=None:z"), kPreset);
        FAIL() << "no error";
    } catch (const EVirtKeyLayoutError& e) {
        EXPECT_EQ(e.Line(), 3);
    }
    EXPECT_EQ(keyboard.GetKeyList(), QStringList({"A", "B"}));
    EXPECT_EQ(keyboard.LayoutName(), QStringLiteral("Gut"));
    // Keys and name stay, but the state still records the failed load.
    EXPECT_EQ(keyboard.LoadState(), klsError);
}

TEST_F(KeyboardPanel, SavesWhatItLoadedAndFollowsRenames)
{
    const QString text = QStringLiteral("@Comment=Test\r\n@Font=Name:Arial;Size:12\r\n@ShowExtKey=False\r\n"
                                        "A=Mapping:65;None:a;Shift:A\r\nB=None:b;PosX:40");
    keyboard.LoadKeyboardLayout(QStringLiteral("T"), text, kloComment | kloFontSettings | kloShowExtKey);
    QString same = text;
    // Saving an unchanged layout into its own text reports no change and keeps it character for
    // character.
    EXPECT_FALSE(keyboard.SaveKeyboardLayout(same, kloComment | kloFontSettings | kloShowExtKey));
    EXPECT_EQ(same, text);

    keyboard.FindKey(QStringLiteral("B"))->SetKeyID(QStringLiteral("Bee"));
    EXPECT_EQ(keyboard.LoadState(), klsEdited);
    QString renamed = text;
    // The renamed key keeps its line, its strings and its place. kloResetLoadState takes the state
    // from klsEdited back to klsLoadet.
    EXPECT_TRUE(keyboard.SaveKeyboardLayout(renamed, kloResetLoadState));
    EXPECT_TRUE(renamed.endsWith(QStringLiteral("\r\nBee=None:b;PosX:40")));
    EXPECT_EQ(keyboard.LoadState(), klsLoadet);
}

TEST_F(KeyboardPanel, KeyIdentifiersStayUnique)
{
    // With no name given, the keyboard makes one up from "New" and a number that is not yet taken.
    TVirtKeyButton* first = keyboard.AddKey(-1, false);
    TVirtKeyButton* second = keyboard.AddKey(-1, false);
    EXPECT_EQ(first->KeyID(), QStringLiteral("New1"));
    EXPECT_EQ(second->KeyID(), QStringLiteral("New2"));
    // Names are compared without regard to case, so new1 is already in use by the first key.
    EXPECT_THROW(second->SetKeyID(QStringLiteral("new1")), EVirtKeyError);
    EXPECT_EQ(keyboard.LoadState(), klsError);
    EXPECT_THROW(second->SetKeyID(QStringLiteral("a=b")), EVirtKeyError);
    EXPECT_THROW(first->SetKeyID(QStringLiteral("NEW1")), EVirtKeyError); // the key finds itself
    // The constructor checks the name as the setter does, and the count below shows that the
    // refused key was not added.
    EXPECT_THROW(TVirtKeyButton(&keyboard, QStringLiteral("NEW2")), EVirtKeyError);
    EXPECT_EQ(keyboard.KeyCount(), 2);
    // Earlier refusals do not block a later valid name.
    second->SetKeyID(QStringLiteral("Zwei"));
    EXPECT_EQ(keyboard.FindKey(QStringLiteral("zwei")), second);
}

TEST_F(KeyboardPanel, EnumeratorsWalkTheKeysBothWays)
{
    keyboard.LoadKeyboardLayout(QStringLiteral("E"), QStringLiteral("A=None:a\r\nB=None:b;PosX:40\r\nC=None:c;PosX:80"), kPreset);
    QStringList forward;
    // An enumerator starts before its first key, so MoveNext has to come before Current; its false
    // result ends the loop.
    for (auto e = keyboard.ForwardKeys(); e->MoveNext();)
        forward << e->Current()->KeyID();
    QStringList reverse;
    for (auto e = keyboard.ReverseKeys(); e->MoveNext();)
        reverse << e->Current()->KeyID();
    EXPECT_EQ(forward, QStringList({"A", "B", "C"}));
    EXPECT_EQ(reverse, QStringList({"C", "B", "A"}));
    EXPECT_EQ(keyboard.FindKey(QStringLiteral("b"))->Index(), 1);
    int offset = 0;
    // B has no Mapping item; its code 66 follows from its string "b". The search starts at offset
    // and leaves it one past the hit: found at index 1, offset becomes 2.
    EXPECT_EQ(keyboard.FindKey(66, false, &offset)->KeyID(), QStringLiteral("B"));
    EXPECT_EQ(offset, 2);
    // Continues from index 2, where only C is left, so repeated calls walk through all matches and
    // end with a null pointer.
    EXPECT_EQ(keyboard.FindKey(66, false, &offset), nullptr);
    EXPECT_EQ(keyboard.FindKey(66, true), nullptr); // not down
}

TEST_F(KeyboardPanel, AddKeyFindsTheNextFreePlace)
{
    // The first argument is the index of the key to place the new one beside, and -1 gives no
    // particular key. The second asks for a new line.
    TVirtKeyButton* first = keyboard.AddKey(-1, false);
    EXPECT_EQ(first->pos(), QPoint(0, 0));
    EXPECT_EQ(keyboard.AddKey(-1, false)->pos(), QPoint(40, 0));
    EXPECT_EQ(keyboard.AddKey(0, true)->pos(), QPoint(0, 40)); // a new line below the first key
    // A key reaching x 1000 sends the search to the next line.
    TVirtKeyButton* far = keyboard.AddKey(-2, false);
    // Placed by hand so that its right edge, 980 + 40 = 1020, lies beyond the limit of 1000.
    far->move(980, 0);
    TVirtKeyButton* next = keyboard.AddKey(1, false);
    // Key 1 starts at 40 and is 40 wide, so the place to its right begins at 80.
    EXPECT_EQ(next->pos().x(), 80);
    // From 980,0 it collides with that key: x 0, one pixel down, then right past the first row.
    EXPECT_EQ(keyboard.AddKey(3, false)->pos(), QPoint(120, 1));
}

TEST_F(KeyboardPanel, FontSizesHaveDefaultsAndLimits)
{
    // 0 stands for "use the default", which is 9 here and 7 for property 14 below.
    keyboard.SetFontSize(0);
    EXPECT_EQ(keyboard.FontSize(), 9);
    keyboard.SetFontSize(12);
    // The limit is 50. The refused value leaves 12 in place.
    EXPECT_THROW(keyboard.SetFontSize(51), EVirtKeyError);
    EXPECT_EQ(keyboard.FontSize(), 12);
    EXPECT_EQ(keyboard.LoadState(), klsError);
    keyboard.SetIntProp(14, 0);
    EXPECT_EQ(keyboard.GetIntProp(14), 7);
    // A negative size has a limit as well. From a layout text the refusal comes as a layout error,
    // which can name the line.
    EXPECT_THROW(keyboard.LoadKeyboardLayout(QStringLiteral("F"), QStringLiteral("@Font=Size:-51"), kPreset), EVirtKeyLayoutError);
}

TEST_F(KeyboardPanel, HighlightByIndex)
{
    for (int i = 0; i < 5; ++i)
        keyboard.AddKey(-1, false);
    // Highlighting by index gives the key the default colour, lime; -1 takes the highlight away.
    keyboard.SetHighlight(3);
    EXPECT_EQ(keyboard.Highlight(), 3);
    EXPECT_EQ(keyboard.GetKey(3)->HighlightColor(), 0x00FF00);
    keyboard.SetHighlight(-1);
    EXPECT_EQ(keyboard.Highlight(), -1);
    keyboard.GetKey(1)->SetHighlight(true);
    // A colour alone is enough to highlight a key, and Highlight() then reports key 4 rather than
    // key 1.
    keyboard.GetKey(4)->SetHighlightColor(0x0000FF);
    EXPECT_EQ(keyboard.Highlight(), 4);
    keyboard.GetKey(4)->SetHighlight(true); // keeps its own colour
    EXPECT_EQ(keyboard.GetKey(4)->HighlightColor(), 0x0000FF);
    // Switching the highlight off also drops the key's own colour.
    keyboard.GetKey(4)->SetHighlight(false);
    EXPECT_EQ(keyboard.GetKey(4)->HighlightColor(), TVirtKeyButton::cNoColor);
}

TEST_F(KeyboardPanel, LayoutNameRequestsTheLayout)
{
    QStringList asked;
    // The return value says whether the layout exists. The hook fills data for both names, so the
    // empty keyboard after "Fehlt" shows that the data is ignored when the answer is false.
    keyboard.OnGetLayout = [&](TVirtKeyboard*, const QString& name, QString& data, TVirtKeyLoadOptions& options) {
        asked << name;
        EXPECT_EQ(options, kPreset);
        data = QStringLiteral("K=None:k");
        return name == QLatin1String("Da");
    };
    keyboard.SetLayoutName(QStringLiteral("Fehlt"));
    EXPECT_EQ(keyboard.KeyCount(), 0);
    keyboard.SetLayoutName(QStringLiteral("Da"));
    EXPECT_EQ(asked, QStringList({"Fehlt", "Da"}));
    EXPECT_EQ(keyboard.GetKeyList(), QStringList({"K"}));
}

TEST_F(KeyboardPanel, ChangesNotifyOncePerBracket)
{
    int changes = 0;
    keyboard.OnChanged = [&](TVirtKeyboard*) { ++changes; };
    // Three changes of different kinds fall inside the bracket; the notice waits for EndUpdate and
    // comes once.
    keyboard.BeginUpdate();
    keyboard.AddKey(-1, false);
    keyboard.SetComment(QStringLiteral("x"));
    keyboard.SetFontSize(10);
    EXPECT_EQ(changes, 0);
    keyboard.EndUpdate();
    EXPECT_EQ(changes, 1);
}

TEST_F(KeyboardPanel, LoggingOnlyWhenHooked)
{
    QStringList log;
    // Static, so it would log for every keyboard. It refers to the local list and is reset before
    // the list goes out of scope.
    TVirtKeyboard::FOnLogging = [&](TVirtKeyboard*, const QString& text) { log << text; };
    keyboard.LoadKeyboardLayout(QStringLiteral("L"), QStringLiteral("A=None:a"), kPreset);
    TVirtKeyboard::FOnLogging = nullptr;
    EXPECT_TRUE(log.contains(QStringLiteral("LoadKeyboardLayout")));
    EXPECT_TRUE(log.contains(QStringLiteral("LoadKeyboardLayout-End")));
    const qsizetype before = log.size();
    // A change after unhooking must add no entry.
    keyboard.SetComment(QStringLiteral("y"));
    EXPECT_EQ(log.size(), before);
}

// ---- key captions and painting ----

class KeyCaptions : public KeyboardPanel
{
protected:
    // Loads a layout of one line and returns its only key. A further call loads over it, so the
    // tests use a returned key only until the next call.
    TVirtKeyButton* Load(const QString& line)
    {
        keyboard.LoadKeyboardLayout(QStringLiteral("C"), line, kPreset);
        return keyboard.GetKey(0);
    }
};

TEST_F(KeyCaptions, LetterWithItsCapitalShowsOneCaption)
{
    // Main and Shift caption equal but for case: one caption stays, the capital.
    const TVirtKeyCaptions c = Load(QStringLiteral("A=None:a;Shift:A"))->Captions({});
    EXPECT_EQ(c.Main, QStringLiteral("A"));
    EXPECT_TRUE(c.Shift.isEmpty());
}

TEST_F(KeyCaptions, DigitShowsItsShiftCharacterToo)
{
    // The AltGr string has a hexadecimal code and a caption of its own: $B9 is the superscript one
    // that the caption shows.
    TVirtKeyButton* key = Load(QStringLiteral("One=None:1;Shift:!;AltGr:$B9::\u00B9"));
    const TVirtKeyCaptions c = key->Captions({});
    EXPECT_EQ(c.Main, QStringLiteral("1"));
    EXPECT_EQ(c.Shift, QStringLiteral("!"));
    EXPECT_EQ(c.AltGr, QStringLiteral("$B9::\u00B9")); // the whole string
    // Without ShowExtKey only the caption of the state.
    keyboard.SetShowExtKeyNotify(false);
    // With the extra captions off, Main follows the modifier: Shift gives "!" there and the Shift
    // field stays empty.
    EXPECT_EQ(key->Captions(ssShift).Main, QStringLiteral("!"));
    EXPECT_TRUE(key->Captions(ssShift).Shift.isEmpty());
}

TEST_F(KeyCaptions, KeyWithoutStringsShowsTheNameOfItsCode)
{
    TVirtKeyButton* key = Load(QStringLiteral("E=Mapping:13"));
    // No string is set, so the caption comes from the name of code 13.
    EXPECT_EQ(key->Captions({}).Main, QStringLiteral("Enter"));
    // There is no Shift string, so the caption of the None string is shown even while Shift is
    // held.
    EXPECT_EQ(Load(QStringLiteral("L=None:Text::>Ziel"))->Captions(ssShift).Main, QStringLiteral("Text"));
    // A link without a caption gets the general word "Link" so that the key is not blank.
    EXPECT_EQ(Load(QStringLiteral("L=None:::>Ziel"))->Captions({}).Main, QStringLiteral("Link"));
}

TEST_F(KeyCaptions, NumLockChoosesTheAssignment)
{
    // The items starting with Num hold the assignment for NumLock off. While it is on, the plain
    // items apply.
    TVirtKeyButton* key = Load(QStringLiteral("N7=None:7;NumNone:::Pos1"));
    EXPECT_TRUE(key->IsNumKey());
    EXPECT_EQ(key->_String(vksNone), QStringLiteral("7"));
    // 55 is the code of the character 7. With NumLock off, 36 is derived from the caption Pos1 in
    // the same way.
    EXPECT_EQ(key->_AutoMapping(), 55);
    keyboard.SetNumOn(false);
    EXPECT_FALSE(key->IsNumKey());
    EXPECT_EQ(key->_String(vksNone), QStringLiteral("::Pos1"));
    EXPECT_EQ(key->_AutoMapping(), 36);
    EXPECT_EQ(key->Captions({}).Main, QStringLiteral("Pos1"));
}

TEST_F(KeyCaptions, PaintsTheFillOfItsKind)
{
    keyboard.LoadKeyboardLayout(QStringLiteral("P"), QStringLiteral("A=None:a\r\nEnter=None:::Enter;PosX:40\r\nH=None:h;PosX:80"), kPreset);
    keyboard.FindKey(QStringLiteral("H"))->SetHighlight(true);
    // Renders one key into an image without showing a window and reads a single pixel. The mask
    // removes the alpha byte, which would otherwise be part of the number.
    const auto fillOf = [&](const char* id) {
        TVirtKeyButton* key = keyboard.FindKey(QString::fromLatin1(id));
        const QImage image = key->grab().toImage();
        return image.pixelColor(5, 34).rgb() & 0xFFFFFF; // inside the rounded body, below the caption
    };
    EXPECT_EQ(fillOf("A"), 0xC0C0C0u);
    EXPECT_EQ(fillOf("Enter"), 0xA0A0A0u); // a control key
    EXPECT_EQ(fillOf("H"), 0x00FF00u);     // lime highlight
    // The pressed state changes the fill of the same key from 0xC0C0C0 to the darker 0x808080.
    keyboard.FindKey(QStringLiteral("A"))->SetDown(true);
    EXPECT_EQ(fillOf("A"), 0x808080u);
}

TEST_F(KeyboardPanel, ClearedFontIsSavedIntoALayoutThatLoadsAgain)
{
    // Only the first @Font line counts, so the bad size 99 in the second does no harm yet.
    // Clearing the font removes the first line; if the save left the second, it would become the
    // first and the next load would fail on 99.
    QString data = QStringLiteral("@Font=Name:Arial\r\n@Font=Size:99\r\nA=None:a");
    keyboard.LoadKeyboardLayout(QStringLiteral("Doppelt"), data, kPreset);
    EXPECT_EQ(keyboard.FontName(), QStringLiteral("Arial"));
    keyboard.SetFontName(QString());
    EXPECT_TRUE(keyboard.SaveKeyboardLayout(data, kloFontSettings | kloComment));
    EXPECT_NO_THROW(keyboard.LoadKeyboardLayout(QStringLiteral("Doppelt"), data, kPreset)) << data.toStdString();
    EXPECT_TRUE(keyboard.FontName().isEmpty());
    EXPECT_EQ(keyboard.FontSize(), 9);
    EXPECT_EQ(keyboard.LoadState(), klsLoadet);
}

TEST_F(KeyboardPanel, SpaceKeyOnTheLastLineStillTypesABlankAfterASave)
{
    // Sp2 ends the text with the blank it types. Trimming the last line on save or load would
    // leave that key with an empty string. Sp has the same blank followed by more items, where it
    // is not at the end of the line.
    keyboard.LoadKeyboardLayout(QStringLiteral("L"), QStringLiteral("A=None:a\r\nSp=None: ;PosX:40;Width:200\r\nSp2=None: "), kPreset);
    QString saved;
    keyboard.SaveKeyboardLayout(saved, {});
    keyboard.LoadKeyboardLayout(QStringLiteral("L"), saved, kPreset);
    ASSERT_NE(keyboard.FindKey(QStringLiteral("Sp2")), nullptr);
    EXPECT_EQ(keyboard.FindKey(QStringLiteral("Sp2"))->String(vksNone), QStringLiteral(" "));
    EXPECT_EQ(keyboard.FindKey(QStringLiteral("Sp"))->String(vksNone), QStringLiteral(" "));
}

TEST_F(KeyboardPanel, KeyNamesALayoutCannotHoldAreRefusedWhenSet)
{
    keyboard.LoadKeyboardLayout(QStringLiteral("N"), QStringLiteral("K=None:k"), kPreset);
    TVirtKeyButton* key = keyboard.FindKey(QStringLiteral("K"));
    // Each of these would break or change its own line: a line break or its escape splits the
    // name, "=" ends it early, "@Comment" would read as a setting, and an empty name leaves
    // nothing before "=".
    for (const QString& bad : {QStringLiteral("K\x01"), QStringLiteral("K\x02"), QStringLiteral("K\n"), QStringLiteral("@Comment"),
                               QStringLiteral("A<br/>B"), QStringLiteral("a=b"), QString()}) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_THROW(key->SetKeyID(bad), EVirtKeyError);
        EXPECT_EQ(key->KeyID(), QStringLiteral("K"));
        // The same names are refused at construction, so neither way in can produce a key that
        // cannot be saved.
        EXPECT_THROW({ TVirtKeyButton refused(&keyboard, bad); }, EVirtKeyError);
    }
    EXPECT_EQ(keyboard.KeyCount(), 1);
    key->SetKeyID(QStringLiteral("K\t1")); // a tab is kept by the text as it is
    QString saved;
    keyboard.SaveKeyboardLayout(saved, {});
    EXPECT_EQ(saved, QStringLiteral("K\t1=None:k"));
}

TEST_F(KeyboardPanel, KeyPositionsAndSizesOutsideTheirRangeAreRefused)
{
    keyboard.LoadKeyboardLayout(QStringLiteral("G"), QStringLiteral("K=None:k;PosX:40"), kPreset);
    TVirtKeyButton* key = keyboard.FindKey(QStringLiteral("K"));
    // The numbered property obeys the same range as the named setters.
    EXPECT_THROW(key->SetIntProp(90, -1), EVirtKeyError);
    // At this value the bottom edge, position plus height, would no longer fit into an int.
    EXPECT_THROW(key->SetPosY(2147483647), EVirtKeyError);
    EXPECT_THROW(key->SetKeySize(-5, 40), EVirtKeyError);
    EXPECT_THROW(key->SetKeySize(40, 0), EVirtKeyError);
    // None of the four refused calls moved or resized the key, not even where only one of two
    // sizes was bad.
    EXPECT_EQ(key->geometry(), QRect(40, 0, 40, 40));
    key->SetKeySize(80, 60);
    // The panel grows with the key: 40 + 80 = 120 wide and 60 high.
    EXPECT_EQ(keyboard.size(), QSize(120, 60));

    // A size the widget got some other way is not written into a text that will not load.
    key->resize(0, 40);
    // Filled with the earlier text, so that a partly written save would show.
    QString data = QStringLiteral("K=None:k;PosX:40");
    EXPECT_THROW(keyboard.SaveKeyboardLayout(data, {}), EVirtKeyError);
    EXPECT_EQ(data, QStringLiteral("K=None:k;PosX:40"));

    // A text with such values does not load, and says where.
    try {
        keyboard.LoadKeyboardLayout(QStringLiteral("Riesig"), QStringLiteral("K=None:k;PosX:2147483647"), kPreset);
        FAIL() << "no error";
    } catch (const EVirtKeyLayoutError& e) {
        EXPECT_EQ(e.Line(), 1);
        EXPECT_TRUE(e.Message().contains(QStringLiteral("PosX"))) << e.Message().toStdString();
    }
}

TEST_F(KeyboardPanel, LoadErrorsNameTheLayout)
{
    try {
        keyboard.LoadKeyboardLayout(QStringLiteral("Deutsch (Werk 2)"), QStringLiteral("A=None:a\r\nB=\"None:b"), kPreset);
        FAIL() << "no error";
    } catch (const EVirtKeyLayoutError& e) {
        EXPECT_EQ(e.LayoutName(), QStringLiteral("Deutsch (Werk 2)"));
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Keyboard layout \"Deutsch (Werk 2)\", line 2, column 3: ")))
            << e.Message().toStdString();
    }
}

} // namespace
