/*
 * Checks that touches on an on-screen keyboard, calls from the program and key events from a
 * physical keyboard end up as the right text in a line edit and a memo. A fixture loads a small
 * layout, registers both edits with the panel and gives the line edit the focus. Tests then send
 * mouse events to panel keys or key events to an edit, and compare the text, the panel's state and
 * the key presses that got as far as the line edit. Shift, AltGr and Caps Lock stay on between
 * touches, so the order of touches decides the expected text. A parameterised fixture repeats the
 * Caps Lock tests for both edits.
 */
#include "Komponenten/VirtKeyboard.h"
#include "platform/core/VirtualKeys.h"
#include "tests/support/QtPrinting.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

namespace {

// One key per line, and the name before the equals sign is the id the tests pass to FindKey. The
// expected texts rest on the differences between these keys: X has mapping 88 but types $41, C has
// no Shift string, and M has an AltGr character.
const QString kLayout = QStringLiteral(
    "A=None:a;Shift:A\r\n"
    "One=None:1;Shift:!;PosX:40\r\n"
    "Caps=None:::Caps;PosX:80\r\n"
    "Enter=None:$0D::Enter;PosX:120\r\n"
    "Shift=None:::Shift;PosY:40\r\n"
    "Q=None:::Q;Shift:::Q;PosX:40;PosY:40\r\n" // no key code: typed as the key stroke Q
    "X=Mapping:88;None:$41;PosX:80;PosY:40\r\n"
    "Left=None:\u25C4::\u25C4;Mapping:37;PosX:120;PosY:40\r\n"
    "D=None:d;Shift:D;PosY:80\r\n"
    "C=None:c;PosX:40;PosY:80\r\n" // no Shift string of its own
    "Ae=None:\u00E4;Shift:\u00C4;PosX:80;PosY:80\r\n"
    "Sz=None:\u00DF;Shift:?;PosX:120;PosY:80\r\n"
    "M=None:m;Shift:M;AltGr:\u00B5;PosX:160;PosY:80\r\n"
    "AltGr=None:::AltGr;PosX:200;PosY:80");

// Records the keys of the presses that reach a widget (installed before the keyboard, so it
// sees only what the keyboard lets through or sends).
class KeyCounter : public QObject
{
public:
    QList<int> keys;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress)
            keys << static_cast<QKeyEvent*>(event)->key();
        // Returning false passes the event on to the edit, so counting does not change what is
        // typed.
        return false;
    }
};

// Sets up one window with both edits and the panel, with helpers that play the user's finger and
// the physical keyboard.
class KeySending : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.resize(400, 300);
        line = new QLineEdit(&window);
        plain = new QPlainTextEdit(&window);
        plain->move(0, 40);
        keyboard = new TVirtKeyboard(&window);
        keyboard->LoadKeyboardLayout(QStringLiteral("Test"), kLayout, kloFontSettings | kloComment | kloShowExtKey_TrueIfNotExists);
        window.show();
        // The window has to be active before setFocus, or QApplication::focusWidget would not
        // report the line edit.
        QApplication::setActiveWindow(&window);
        // Qt runs the filter installed last first, so this has to stay ahead of RegisterControl.
        // The memo has no counter, so tests that look at counter.keys must type into the line
        // edit.
        line->installEventFilter(&counter);
        keyboard->RegisterControl(line);
        keyboard->RegisterControl(plain);
        // Focus comes after registration because gaining it is what brings up the panel.
        line->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), line);
    }

    TVirtKeyButton* Key(const char* id) { return keyboard->FindKey(QString::fromLatin1(id)); }

    // Press and Release are separate so that a test can hold a key down and look at the panel in
    // between. sendEvent delivers at once, so the effect can be checked on the next line.
    void Press(TVirtKeyButton* key)
    {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), key->mapToGlobal(QPointF(10, 10)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(key, &press);
    }
    void Release(TVirtKeyButton* key)
    {
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(10, 10), key->mapToGlobal(QPointF(10, 10)), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(key, &release);
    }
    void Touch(const char* id)
    {
        TVirtKeyButton* key = Key(id);
        // The assertion leaves only this helper: the test itself goes on after an unknown id,
        // without the touch.
        ASSERT_NE(key, nullptr) << id;
        Press(key);
        Release(key);
    }
    // Sends a full stroke straight to the target as a physical keyboard would. The text is passed
    // separately from the key code, so a test can pair Key_A with "A" or "a" to imitate Caps Lock.
    void Physical(QWidget* target, int qtKey, const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, qtKey, modifiers, text);
        QCoreApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, qtKey, modifiers, text);
        QCoreApplication::sendEvent(target, &release);
    }

    // Parent of the edits and the panel, which are deleted with it; the pointers below own
    // nothing.
    QWidget window;
    QLineEdit* line = nullptr;
    QPlainTextEdit* plain = nullptr;
    TVirtKeyboard* keyboard = nullptr;
    KeyCounter counter;
};

TEST_F(KeySending, FocusShowsThePanelAndTouchesTypeIntoTheFocusedEdit)
{
    EXPECT_FALSE(keyboard->isHidden());
    Touch("A");
    Touch("One");
    EXPECT_EQ(line->text(), QStringLiteral("a1"));
    // A key whose string for the state is empty types nothing.
    keyboard->FindKey(QStringLiteral("A"))->SetString(vksNone, QString());
    Touch("A");
    EXPECT_EQ(line->text(), QStringLiteral("a1"));
}

// A and One have Shift strings, while Q has none and takes its case from the Shift held in the
// sender. With Shift on the three give "A!Q", after the second touch A and Q give "aq".
TEST_F(KeySending, ShiftIsHeldByThePanelUntilTouchedAgain)
{
    Touch("Shift");
    EXPECT_TRUE(keyboard->ShiftDown());
    EXPECT_TRUE(keyboard->Sender().IsDown(VirtualKeys::VK_SHIFT));
    Touch("A");
    Touch("One");
    Touch("Q");
    Touch("Shift");
    EXPECT_FALSE(keyboard->ShiftDown());
    Touch("A");
    Touch("Q");
    EXPECT_EQ(line->text(), QStringLiteral("A!Qaq"));
}

// Q shows the lock acting on plain key strokes: "Q" with the lock, "q" with lock and Shift, "q"
// again once the lock is off. The "A" in between comes from a key with its own strings.
TEST_F(KeySending, CapsLockSwitchesTheCaseOfKeyStrokes)
{
    Touch("Caps");
    EXPECT_TRUE(keyboard->CaptialOn());
    EXPECT_TRUE(keyboard->Sender().IsLockOn(VirtualKeys::VK_CAPITAL));
    Touch("Q");
    Touch("Shift");
    Touch("Q"); // Shift with Caps Lock: small again
    Touch("Shift");
    // Keys with their own characters follow the lock too.
    Touch("A");
    Touch("Caps");
    EXPECT_FALSE(keyboard->CaptialOn());
    Touch("Q");
    EXPECT_EQ(line->text(), QStringLiteral("QqAq"));
}

// The press types the first "a" and the two ticks one each, which makes "aaa". Calling DoRepeatKey
// directly keeps the count independent of time.
TEST_F(KeySending, AHeldKeyRepeatsUntilReleased)
{
    TVirtKeyButton* a = Key("A");
    Press(a);
    EXPECT_TRUE(keyboard->RepeatRunning());
    EXPECT_EQ(keyboard->RepeatKey(), a);
    keyboard->DoRepeatKey();
    keyboard->DoRepeatKey();
    Release(a);
    EXPECT_FALSE(keyboard->RepeatRunning());
    keyboard->DoRepeatKey(); // a late tick does nothing
    EXPECT_EQ(line->text(), QStringLiteral("aaa"));

    // Lock and modifier keys never repeat, and with koNoRepeatKey nothing does.
    Press(Key("Caps"));
    EXPECT_FALSE(keyboard->RepeatRunning());
    Release(Key("Caps"));
    keyboard->SetOptions(keyboard->Options() | koNoRepeatKey);
    Press(a);
    EXPECT_FALSE(keyboard->RepeatRunning());
    Release(a);
}

// After "a", a line break and "1", Left puts the cursor before the "1", so the last touch gives
// "A1" on the second line. Left's own string is an arrow sign, yet none appears in the text. Shift
// is touched after Left because an arrow stroke with Shift would select the "1" and the letter
// would replace it.
TEST_F(KeySending, PlainTextEditGetsCharactersLineBreaksAndArrowStrokes)
{
    plain->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), plain);
    Touch("A");
    Touch("Enter");
    Touch("One");
    Touch("Left");
    Touch("Shift");
    Touch("A");
    EXPECT_EQ(plain->toPlainText(), QStringLiteral("a\nA1"));
}

TEST_F(KeySending, PhysicalKeyIsReplacedByWhatItsPanelKeyTypes)
{
    // X on the panel types '$41' = "A": the physical X is swallowed and A typed instead.
    Physical(line, Qt::Key_X, QStringLiteral("x"));
    EXPECT_EQ(line->text(), QStringLiteral("A"));
    EXPECT_EQ(counter.keys, QList<int>({Qt::Key_A}));
    // A key the panel does not have reaches the edit unchanged.
    Physical(line, Qt::Key_Z, QStringLiteral("z"));
    EXPECT_EQ(line->text(), QStringLiteral("Az"));
    EXPECT_EQ(counter.keys, QList<int>({Qt::Key_A, Qt::Key_Z}));
}

// Neither Z nor B is on the panel, so both strokes go to the edit by way of the handler. A null
// QChar drops the character, any other value is typed in its place: "z" vanishes and "b" becomes
// "B".
TEST_F(KeySending, ConKeyPressMayChangeOrDropTheCharacter)
{
    keyboard->OnConKeyPress = [](QWidget*, QChar& key) { key = key == QLatin1Char('z') ? QChar() : key.toUpper(); };
    Physical(line, Qt::Key_Z, QStringLiteral("z"));
    Physical(line, Qt::Key_B, QStringLiteral("b"));
    EXPECT_EQ(line->text(), QStringLiteral("B"));
}

// The key still goes down and up on the panel when the handler claims it; only the typing is left
// out.
TEST_F(KeySending, HandlerThatDealsWithTheKeyStopsTheSending)
{
    keyboard->OnKeyEvent = [](TVirtKeyboard*, TVirtKeySource, TVirtKeyButton*, int, TVirtShiftState, bool, TVirtKeyAllowed& allowed) {
        allowed = cVirtKeyHandled;
    };
    TVirtKeyButton* a = Key("A");
    Press(a);
    EXPECT_TRUE(a->Down());
    Release(a);
    EXPECT_FALSE(a->Down());
    EXPECT_TRUE(line->text().isEmpty());
}

// Without a shortcut Esc belongs to the edit and is counted there. Once F2 is set, Esc hides the
// panel and F2 brings it back.
TEST_F(KeySending, EscClosesThePanelOnlyWithAShortcut)
{
    Physical(line, Qt::Key_Escape, QString());
    EXPECT_FALSE(keyboard->isHidden());
    EXPECT_EQ(counter.keys, QList<int>({Qt::Key_Escape}));

    keyboard->SetVisibleShortCut(VirtualKeys::VK_F2, {});
    Physical(line, Qt::Key_Escape, QString());
    EXPECT_TRUE(keyboard->isHidden());
    Physical(line, Qt::Key_F2, QString());
    EXPECT_FALSE(keyboard->isHidden());
    EXPECT_EQ(counter.keys, QList<int>({Qt::Key_Escape})); // neither the second Esc nor F2 reached the edit
}

// The new edit is never registered, so moving the focus to it hides the panel. Unregistering the
// line edit hides it too, even though the focus stays there.
TEST_F(KeySending, LeavingTheRegisteredControlsHidesThePanel)
{
    auto* other = new QLineEdit(&window);
    other->move(200, 0);
    other->show();
    other->setFocus();
    EXPECT_TRUE(keyboard->isHidden());
    line->setFocus();
    EXPECT_FALSE(keyboard->isHidden());
    ASSERT_TRUE(line->hasFocus());
    keyboard->UnregisterControl(line);
    EXPECT_TRUE(keyboard->isHidden());
    Physical(line, Qt::Key_X, QStringLiteral("x")); // no longer replaced
    EXPECT_EQ(line->text(), QStringLiteral("x"));
}

// With true the key types once and is left repeating; with false it types again and the repeat
// ends, hence "a" and then "aa". A key can be given by code or by pointer, and an unknown code
// returns false.
TEST_F(KeySending, ProgramPressSendsTheDownPartAndRepeats)
{
    EXPECT_TRUE(keyboard->PressKey(65, true));
    EXPECT_TRUE(keyboard->RepeatRunning());
    EXPECT_EQ(line->text(), QStringLiteral("a"));
    EXPECT_TRUE(keyboard->PressKey(65, false)); // the key does not show as down: down part again, then up
    EXPECT_FALSE(keyboard->RepeatRunning());
    EXPECT_EQ(line->text(), QStringLiteral("aa"));
    EXPECT_FALSE(keyboard->PressKey(200, false)); // no key with that code: nothing
    EXPECT_TRUE(keyboard->PressKey(Key("One"), false));
    EXPECT_EQ(line->text(), QStringLiteral("aa1"));
}

// The modifiers must match as a set: 67 counts with Ctrl but not alone, and 46 needs Shift besides
// Ctrl and Alt.
TEST_F(KeySending, SystemKeyCombinations)
{
    EXPECT_TRUE(TVirtKeyboard::GlobalMappingExists(VirtualKeys::VK_SHIFT, ssCtrl));
    EXPECT_TRUE(TVirtKeyboard::GlobalMappingExists(67, ssCtrl));
    EXPECT_FALSE(TVirtKeyboard::GlobalMappingExists(67, {}));
    EXPECT_TRUE(TVirtKeyboard::GlobalMappingExists(46, ssCtrl | ssAlt | ssShift));
    EXPECT_FALSE(TVirtKeyboard::GlobalMappingExists(46, ssCtrl | ssAlt));
    TVirtKeyboard::FOnSysMapping = [](TVirtKeyboard*, int mapping, TVirtShiftState state) { return mapping == 66 && state == ssAlt; };
    EXPECT_TRUE(keyboard->SystemMappingExists(66, ssAlt));
    // The handler is static and would outlive this test, so it has to be reset. The same query
    // then turns false, which shows that the handler had supplied the answer.
    TVirtKeyboard::FOnSysMapping = nullptr;
    EXPECT_FALSE(keyboard->SystemMappingExists(66, ssAlt));
}

// Where a test types: the line edit or the memo.
enum class Into { Line, Memo };

// One row of the Caps Lock table: a label for failure messages, the ids touched in order, and the
// expected text as UTF-8.
struct CapsCase
{
    const char* what;
    std::vector<const char*> touches;
    const char* typed;
};

// Each row starts with Caps Lock off. It may leave the lock on, but must touch Shift and AltGr an
// even number of times, because the loop that runs the rows resets only the lock.
const CapsCase kCapsCases[] = {
    {"letters between two touches of Caps", {"Caps", "A", "D", "Caps", "C"}, "ADc"},
    {"Shift with Caps Lock gives small letters", {"Caps", "Shift", "A", "D", "Shift", "A"}, "adA"},
    {"a letter without a Shift string", {"Caps", "C"}, "C"},
    {"umlaut follows, sharp s and digits stay", {"Caps", "Ae", "Sz", "One"}, "\u00C4\u00DF1"},
    {"AltGr level stays as it is", {"Caps", "AltGr", "M", "AltGr", "M"}, "\u00B5M"},
};

// Runs each of its tests once per edit. SetUp leaves the focus in the line edit, so a test has to
// call Focus before it types.
class CapsLockInto : public KeySending, public ::testing::WithParamInterface<Into>
{
protected:
    QString Typed() const { return GetParam() == Into::Line ? line->text() : plain->toPlainText(); }
    void Focus()
    {
        if (GetParam() == Into::Memo)
            plain->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), GetParam() == Into::Line ? static_cast<QWidget*>(line) : plain);
    }
};

TEST_P(CapsLockInto, PanelLettersFollowCapsLock)
{
    Focus();
    for (const CapsCase& c : kCapsCases) {
        SCOPED_TRACE(c.what);
        line->clear();
        plain->clear();
        for (const char* id : c.touches)
            Touch(id);
        EXPECT_EQ(Typed(), QString::fromUtf8(c.typed));
        // All rows share one keyboard, so a lock left on, as after "C", would turn the case of the
        // next row around.
        if (keyboard->CaptialOn())
            Touch("Caps");
        ASSERT_FALSE(keyboard->CaptialOn());
    }
}

// Press and one tick give "aa" without the lock, press and two ticks give "AAA" with it.
TEST_P(CapsLockInto, HeldKeyRepeatsWithTheCaseOfTheLock)
{
    Focus();
    TVirtKeyButton* a = Key("A");
    Press(a);
    keyboard->DoRepeatKey();
    Release(a);
    Touch("Caps");
    Press(a);
    keyboard->DoRepeatKey();
    keyboard->DoRepeatKey();
    Release(a);
    EXPECT_FALSE(keyboard->RepeatRunning());
    EXPECT_EQ(Typed(), QStringLiteral("aaAAA"));
}

// The lock is read from case and Shift together: a capital without Shift or a small letter with
// Shift means on, the other two pairs mean off. The four strokes cover all pairs and type "AdaD".
TEST_P(CapsLockInto, PhysicalCapsLockIsKeptWhenThePanelReplacesTheKey)
{
    Focus();
    QWidget* target = GetParam() == Into::Line ? static_cast<QWidget*>(line) : plain;
    // What the physical keyboard typed shows its Caps Lock: the panel key types the same case.
    Physical(target, Qt::Key_A, QStringLiteral("A"));
    EXPECT_TRUE(keyboard->CaptialOn());
    Physical(target, Qt::Key_D, QStringLiteral("d"), Qt::ShiftModifier); // Shift with Caps Lock
    EXPECT_TRUE(keyboard->CaptialOn());
    Physical(target, Qt::Key_A, QStringLiteral("a"));
    EXPECT_FALSE(keyboard->CaptialOn());
    Physical(target, Qt::Key_D, QStringLiteral("D"), Qt::ShiftModifier);
    EXPECT_EQ(Typed(), QStringLiteral("AdaD"));
}

// The function names the runs LineEdit and Memo instead of 0 and 1. GoogleTest requires such names
// to be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Edits, CapsLockInto, ::testing::Values(Into::Line, Into::Memo),
                         [](const ::testing::TestParamInfo<Into>& info) { return info.param == Into::Line ? "LineEdit" : "Memo"; });

} // namespace
