/*
 * Checks the VirtualKeys conversions between Windows virtual-key codes, their VK_ names and Qt
 * keys with modifiers. A table of plain pairs goes through all four functions in both directions.
 * The other tests take the inputs that do not map one to one, such as sided modifiers, other
 * spellings and unknown values, and a last loop compares names and codes over the whole one-byte
 * range. The tests keep no state between them, so their order does not matter.
 */
#include "platform/core/VirtualKeys.h"

#include <gtest/gtest.h>

using namespace VirtualKeys;

namespace {

// A row has to survive both round trips, code to name to code and code to Qt key to code. A code
// whose Qt key leads back to another code, such as VK_LSHIFT, cannot stand here.
struct KeyCase
{
    int vk;
    const char* name;
    int qtKey;
    Qt::KeyboardModifiers modifiers;
};

// Some rows share a Qt key and differ only in KeypadModifier: Key_0 without it is 0x30, with it
// VK_NUMPAD0.
const KeyCase kKeys[] = {
    {VK_BACK, "VK_BACK", Qt::Key_Backspace, Qt::NoModifier},
    {VK_TAB, "VK_TAB", Qt::Key_Tab, Qt::NoModifier},
    {VK_RETURN, "VK_RETURN", Qt::Key_Return, Qt::NoModifier},
    {VK_SHIFT, "VK_SHIFT", Qt::Key_Shift, Qt::NoModifier},
    {VK_CONTROL, "VK_CONTROL", Qt::Key_Control, Qt::NoModifier},
    {VK_MENU, "VK_MENU", Qt::Key_Alt, Qt::NoModifier},
    {VK_CAPITAL, "VK_CAPITAL", Qt::Key_CapsLock, Qt::NoModifier},
    {VK_ESCAPE, "VK_ESCAPE", Qt::Key_Escape, Qt::NoModifier},
    {VK_SPACE, "VK_SPACE", Qt::Key_Space, Qt::NoModifier},
    {VK_PRIOR, "VK_PRIOR", Qt::Key_PageUp, Qt::NoModifier},
    {VK_NEXT, "VK_NEXT", Qt::Key_PageDown, Qt::NoModifier},
    {VK_LEFT, "VK_LEFT", Qt::Key_Left, Qt::NoModifier},
    {VK_DOWN, "VK_DOWN", Qt::Key_Down, Qt::NoModifier},
    {VK_SNAPSHOT, "VK_SNAPSHOT", Qt::Key_Print, Qt::NoModifier},
    {VK_INSERT, "VK_INSERT", Qt::Key_Insert, Qt::NoModifier},
    {VK_DELETE, "VK_DELETE", Qt::Key_Delete, Qt::NoModifier},
    {0x30, "VK_0", Qt::Key_0, Qt::NoModifier},
    {0x41, "VK_A", Qt::Key_A, Qt::NoModifier},
    {0x5A, "VK_Z", Qt::Key_Z, Qt::NoModifier},
    {VK_APPS, "VK_APPS", Qt::Key_Menu, Qt::NoModifier},
    {VK_NUMPAD0, "VK_NUMPAD0", Qt::Key_0, Qt::KeypadModifier},
    {VK_NUMPAD7, "VK_NUMPAD7", Qt::Key_7, Qt::KeypadModifier},
    {VK_MULTIPLY, "VK_MULTIPLY", Qt::Key_Asterisk, Qt::KeypadModifier},
    {VK_ADD, "VK_ADD", Qt::Key_Plus, Qt::KeypadModifier},
    {VK_SUBTRACT, "VK_SUBTRACT", Qt::Key_Minus, Qt::KeypadModifier},
    {VK_DECIMAL, "VK_DECIMAL", Qt::Key_Period, Qt::KeypadModifier},
    {VK_DIVIDE, "VK_DIVIDE", Qt::Key_Slash, Qt::KeypadModifier},
    {VK_F1, "VK_F1", Qt::Key_F1, Qt::NoModifier},
    {VK_F24, "VK_F24", Qt::Key_F24, Qt::NoModifier},
    {VK_NUMLOCK, "VK_NUMLOCK", Qt::Key_NumLock, Qt::NoModifier},
    {VK_SCROLL, "VK_SCROLL", Qt::Key_ScrollLock, Qt::NoModifier},
    {VK_RMENU, "VK_RMENU", Qt::Key_AltGr, Qt::NoModifier},
    {VK_OEM_PLUS, "VK_OEM_PLUS", Qt::Key_Plus, Qt::NoModifier},
    {VK_OEM_COMMA, "VK_OEM_COMMA", Qt::Key_Comma, Qt::NoModifier},
    {VK_OEM_MINUS, "VK_OEM_MINUS", Qt::Key_Minus, Qt::NoModifier},
    {VK_OEM_PERIOD, "VK_OEM_PERIOD", Qt::Key_Period, Qt::NoModifier},
    {VK_OEM_102, "VK_OEM_102", Qt::Key_Less, Qt::NoModifier},
    {VK_VOLUME_UP, "VK_VOLUME_UP", Qt::Key_VolumeUp, Qt::NoModifier},
};

TEST(VirtualKeys, CodeNameAndQtKeyMapBothWays)
{
    for (const KeyCase& c : kKeys) {
        // Without the trace a failed modifiers check would not tell which row it came from.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VirtualKeyName(c.vk), QLatin1String(c.name));
        EXPECT_EQ(VirtualKeyFromName(QLatin1String(c.name)), c.vk);
        const QtKeyStroke stroke = QtKeyFromVirtualKey(c.vk);
        EXPECT_EQ(stroke.key, c.qtKey);
        EXPECT_EQ(stroke.modifiers, c.modifiers);
        // The way back needs the modifiers as well: Key_Plus gives VK_ADD with KeypadModifier and
        // VK_OEM_PLUS without it.
        EXPECT_EQ(VirtualKeyFromQtKey(c.qtKey, c.modifiers), c.vk);
    }
}

TEST(VirtualKeys, SidedModifiersMapToTheQtKeyAndBackToTheGenericCode)
{
    EXPECT_EQ(QtKeyFromVirtualKey(VK_LSHIFT).key, Qt::Key_Shift);
    EXPECT_EQ(QtKeyFromVirtualKey(VK_RCONTROL).key, Qt::Key_Control);
    EXPECT_EQ(QtKeyFromVirtualKey(VK_LMENU).key, Qt::Key_Alt);
    // Qt::Key_Shift does not say which side was pressed, so VK_LSHIFT taken to Qt and back ends at
    // VK_SHIFT.
    EXPECT_EQ(VirtualKeyFromQtKey(Qt::Key_Shift), VK_SHIFT);
}

TEST(VirtualKeys, OtherSpellingsOfKeysFindTheirCode)
{
    // Qt has Key_Return and Key_Enter, Windows one code for both.
    EXPECT_EQ(VirtualKeyFromQtKey(Qt::Key_Enter, Qt::KeypadModifier), VK_RETURN);
    // Qt reports Shift+Tab as Key_Backtab, which is still the Tab key.
    EXPECT_EQ(VirtualKeyFromQtKey(Qt::Key_Backtab), VK_TAB);
    EXPECT_EQ(VirtualKeyFromQtKey(Qt::Key_Adiaeresis), VK_OEM_7);
    // A keypad navigation key (Num Lock off) is the ordinary navigation code.
    EXPECT_EQ(VirtualKeyFromQtKey(Qt::Key_Home, Qt::KeypadModifier), VK_HOME);
}

TEST(VirtualKeys, NamesAcceptAliasesCaseAndMissingPrefix)
{
    EXPECT_EQ(VirtualKeyFromName(QStringLiteral("vk_hangul")), 0x15);
    EXPECT_EQ(VirtualKeyFromName(QStringLiteral("KANJI")), 0x19);
    EXPECT_EQ(VirtualKeyFromName(QStringLiteral("return")), VK_RETURN);
    // Several names lead to 0x15 but one comes back, so an alias like vk_hangul does not survive
    // the way to the code and back.
    EXPECT_EQ(VirtualKeyName(0x15), QStringLiteral("VK_KANA"));
    EXPECT_EQ(VirtualKeyFromName(QStringLiteral("VK_NOSUCHKEY")), 0);
}

TEST(VirtualKeys, UnknownCodesAndKeysGiveNothing)
{
    EXPECT_TRUE(VirtualKeyName(0x07).isEmpty());
    EXPECT_EQ(QtKeyFromVirtualKey(0x07).key, 0);
    // A mouse button has a virtual-key code but is no key for Qt.
    EXPECT_EQ(QtKeyFromVirtualKey(VK_LBUTTON).key, 0);
    EXPECT_EQ(VirtualKeyFromQtKey(0), 0);
    EXPECT_EQ(VirtualKeyFromQtKey(Qt::Key_Dead_Hook), 0);
}

TEST(VirtualKeys, EveryNameFindsItsOwnCode)
{
    // Catches a name given to two codes, which would make one of them unreachable.
    for (int vk = 1; vk < 256; ++vk) {
        const QString name = VirtualKeyName(vk);
        // Codes without a name give an empty string, as 0x07 does above, and have nothing to look
        // up.
        if (!name.isEmpty())
            EXPECT_EQ(VirtualKeyFromName(name), vk) << name.toStdString();
    }
}

} // namespace
