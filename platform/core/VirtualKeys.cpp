/*
 * Answers four questions about virtual-key codes by scanning constant tables: the name of a code,
 * the code of a name, the Qt key of a code and the code of a Qt key. kRows serves all four,
 * kQtAliases only the way from a Qt key to a code. Each scan stops at its first match, so the
 * order of the rows is part of the behaviour and must be kept when rows are added. The functions
 * hold no state and report an unknown input with an empty or zero result. Going to a Qt key and
 * back can lose detail, since several codes share one Qt key.
 */
#include "platform/core/VirtualKeys.h"


namespace VirtualKeys {
namespace {

// One row per code name. The first row of a code gives its name and its Qt key; alias
// rows (same code, later) are only read for names.
struct Row
{
    // Written as a number here, while kQtAliases uses the header's constants, so a changed code
    // has to be changed in both places. Some codes have more than one row: 0x15 has three, 0x19
    // and 0x92 have two each.
    int vk;
    // Must be in capitals and begin with "VK_", because VirtualKeyFromName brings its input into
    // that form and then compares exactly.
    const char* name;
    // 0 when the code has no Qt key, and also in the later rows of a shared code. Where codes
    // share a Qt key the generic one must come first: Key_Shift stands at 0x10, 0xA0 and 0xA1, and
    // a lookup by Qt key is meant to end at 0x10.
    int qtKey;
    // True for the codes that Qt reports with the keypad modifier. It is what separates rows with
    // the same Qt key, such as VK_5 (0x35) and VK_NUMPAD5 (0x65), both Key_5.
    bool keypad;
};

// clang-format off
constexpr Row kRows[] = {
    {0x01, "VK_LBUTTON", 0, false},
    {0x02, "VK_RBUTTON", 0, false},
    {0x03, "VK_CANCEL", Qt::Key_Cancel, false},
    {0x04, "VK_MBUTTON", 0, false},
    {0x05, "VK_XBUTTON1", 0, false},
    {0x06, "VK_XBUTTON2", 0, false},
    {0x08, "VK_BACK", Qt::Key_Backspace, false},
    {0x09, "VK_TAB", Qt::Key_Tab, false},
    {0x0C, "VK_CLEAR", Qt::Key_Clear, false},
    {0x0D, "VK_RETURN", Qt::Key_Return, false},
    {0x10, "VK_SHIFT", Qt::Key_Shift, false},
    {0x11, "VK_CONTROL", Qt::Key_Control, false},
    {0x12, "VK_MENU", Qt::Key_Alt, false},
    {0x13, "VK_PAUSE", Qt::Key_Pause, false},
    {0x14, "VK_CAPITAL", Qt::Key_CapsLock, false},
    {0x15, "VK_KANA", Qt::Key_Kana_Lock, false},
    {0x15, "VK_HANGEUL", 0, false},
    {0x15, "VK_HANGUL", 0, false},
    {0x16, "VK_IME_ON", 0, false},
    {0x17, "VK_JUNJA", Qt::Key_Hangul_Jeonja, false},
    {0x18, "VK_FINAL", Qt::Key_Hangul_End, false},
    {0x19, "VK_HANJA", Qt::Key_Hangul_Hanja, false},
    {0x19, "VK_KANJI", 0, false},
    {0x1A, "VK_IME_OFF", 0, false},
    {0x1B, "VK_ESCAPE", Qt::Key_Escape, false},
    {0x1C, "VK_CONVERT", Qt::Key_Henkan, false},
    {0x1D, "VK_NONCONVERT", Qt::Key_Muhenkan, false},
    {0x1E, "VK_ACCEPT", 0, false},
    {0x1F, "VK_MODECHANGE", Qt::Key_Mode_switch, false},
    {0x20, "VK_SPACE", Qt::Key_Space, false},
    {0x21, "VK_PRIOR", Qt::Key_PageUp, false},
    {0x22, "VK_NEXT", Qt::Key_PageDown, false},
    {0x23, "VK_END", Qt::Key_End, false},
    {0x24, "VK_HOME", Qt::Key_Home, false},
    {0x25, "VK_LEFT", Qt::Key_Left, false},
    {0x26, "VK_UP", Qt::Key_Up, false},
    {0x27, "VK_RIGHT", Qt::Key_Right, false},
    {0x28, "VK_DOWN", Qt::Key_Down, false},
    {0x29, "VK_SELECT", Qt::Key_Select, false},
    {0x2A, "VK_PRINT", Qt::Key_Printer, false},
    {0x2B, "VK_EXECUTE", Qt::Key_Execute, false},
    {0x2C, "VK_SNAPSHOT", Qt::Key_Print, false},
    {0x2D, "VK_INSERT", Qt::Key_Insert, false},
    {0x2E, "VK_DELETE", Qt::Key_Delete, false},
    {0x2F, "VK_HELP", Qt::Key_Help, false},
    {0x30, "VK_0", Qt::Key_0, false},
    {0x31, "VK_1", Qt::Key_1, false},
    {0x32, "VK_2", Qt::Key_2, false},
    {0x33, "VK_3", Qt::Key_3, false},
    {0x34, "VK_4", Qt::Key_4, false},
    {0x35, "VK_5", Qt::Key_5, false},
    {0x36, "VK_6", Qt::Key_6, false},
    {0x37, "VK_7", Qt::Key_7, false},
    {0x38, "VK_8", Qt::Key_8, false},
    {0x39, "VK_9", Qt::Key_9, false},
    {0x41, "VK_A", Qt::Key_A, false},
    {0x42, "VK_B", Qt::Key_B, false},
    {0x43, "VK_C", Qt::Key_C, false},
    {0x44, "VK_D", Qt::Key_D, false},
    {0x45, "VK_E", Qt::Key_E, false},
    {0x46, "VK_F", Qt::Key_F, false},
    {0x47, "VK_G", Qt::Key_G, false},
    {0x48, "VK_H", Qt::Key_H, false},
    {0x49, "VK_I", Qt::Key_I, false},
    {0x4A, "VK_J", Qt::Key_J, false},
    {0x4B, "VK_K", Qt::Key_K, false},
    {0x4C, "VK_L", Qt::Key_L, false},
    {0x4D, "VK_M", Qt::Key_M, false},
    {0x4E, "VK_N", Qt::Key_N, false},
    {0x4F, "VK_O", Qt::Key_O, false},
    {0x50, "VK_P", Qt::Key_P, false},
    {0x51, "VK_Q", Qt::Key_Q, false},
    {0x52, "VK_R", Qt::Key_R, false},
    {0x53, "VK_S", Qt::Key_S, false},
    {0x54, "VK_T", Qt::Key_T, false},
    {0x55, "VK_U", Qt::Key_U, false},
    {0x56, "VK_V", Qt::Key_V, false},
    {0x57, "VK_W", Qt::Key_W, false},
    {0x58, "VK_X", Qt::Key_X, false},
    {0x59, "VK_Y", Qt::Key_Y, false},
    {0x5A, "VK_Z", Qt::Key_Z, false},
    {0x5B, "VK_LWIN", Qt::Key_Super_L, false},
    {0x5C, "VK_RWIN", Qt::Key_Super_R, false},
    {0x5D, "VK_APPS", Qt::Key_Menu, false},
    {0x5F, "VK_SLEEP", Qt::Key_Sleep, false},
    {0x60, "VK_NUMPAD0", Qt::Key_0, true},
    {0x61, "VK_NUMPAD1", Qt::Key_1, true},
    {0x62, "VK_NUMPAD2", Qt::Key_2, true},
    {0x63, "VK_NUMPAD3", Qt::Key_3, true},
    {0x64, "VK_NUMPAD4", Qt::Key_4, true},
    {0x65, "VK_NUMPAD5", Qt::Key_5, true},
    {0x66, "VK_NUMPAD6", Qt::Key_6, true},
    {0x67, "VK_NUMPAD7", Qt::Key_7, true},
    {0x68, "VK_NUMPAD8", Qt::Key_8, true},
    {0x69, "VK_NUMPAD9", Qt::Key_9, true},
    {0x6A, "VK_MULTIPLY", Qt::Key_Asterisk, true},
    {0x6B, "VK_ADD", Qt::Key_Plus, true},
    {0x6C, "VK_SEPARATOR", Qt::Key_Comma, true},
    {0x6D, "VK_SUBTRACT", Qt::Key_Minus, true},
    {0x6E, "VK_DECIMAL", Qt::Key_Period, true},
    {0x6F, "VK_DIVIDE", Qt::Key_Slash, true},
    {0x70, "VK_F1", Qt::Key_F1, false},
    {0x71, "VK_F2", Qt::Key_F2, false},
    {0x72, "VK_F3", Qt::Key_F3, false},
    {0x73, "VK_F4", Qt::Key_F4, false},
    {0x74, "VK_F5", Qt::Key_F5, false},
    {0x75, "VK_F6", Qt::Key_F6, false},
    {0x76, "VK_F7", Qt::Key_F7, false},
    {0x77, "VK_F8", Qt::Key_F8, false},
    {0x78, "VK_F9", Qt::Key_F9, false},
    {0x79, "VK_F10", Qt::Key_F10, false},
    {0x7A, "VK_F11", Qt::Key_F11, false},
    {0x7B, "VK_F12", Qt::Key_F12, false},
    {0x7C, "VK_F13", Qt::Key_F13, false},
    {0x7D, "VK_F14", Qt::Key_F14, false},
    {0x7E, "VK_F15", Qt::Key_F15, false},
    {0x7F, "VK_F16", Qt::Key_F16, false},
    {0x80, "VK_F17", Qt::Key_F17, false},
    {0x81, "VK_F18", Qt::Key_F18, false},
    {0x82, "VK_F19", Qt::Key_F19, false},
    {0x83, "VK_F20", Qt::Key_F20, false},
    {0x84, "VK_F21", Qt::Key_F21, false},
    {0x85, "VK_F22", Qt::Key_F22, false},
    {0x86, "VK_F23", Qt::Key_F23, false},
    {0x87, "VK_F24", Qt::Key_F24, false},
    {0x88, "VK_NAVIGATION_VIEW", 0, false},
    {0x89, "VK_NAVIGATION_MENU", 0, false},
    {0x8A, "VK_NAVIGATION_UP", 0, false},
    {0x8B, "VK_NAVIGATION_DOWN", 0, false},
    {0x8C, "VK_NAVIGATION_LEFT", 0, false},
    {0x8D, "VK_NAVIGATION_RIGHT", 0, false},
    {0x8E, "VK_NAVIGATION_ACCEPT", 0, false},
    {0x8F, "VK_NAVIGATION_CANCEL", 0, false},
    {0x90, "VK_NUMLOCK", Qt::Key_NumLock, false},
    {0x91, "VK_SCROLL", Qt::Key_ScrollLock, false},
    {0x92, "VK_OEM_NEC_EQUAL", Qt::Key_Equal, true},
    {0x92, "VK_OEM_FJ_JISHO", 0, false},
    {0x93, "VK_OEM_FJ_MASSHOU", 0, false},
    {0x94, "VK_OEM_FJ_TOUROKU", 0, false},
    {0x95, "VK_OEM_FJ_LOYA", 0, false},
    {0x96, "VK_OEM_FJ_ROYA", 0, false},
    {0xA0, "VK_LSHIFT", Qt::Key_Shift, false},
    {0xA1, "VK_RSHIFT", Qt::Key_Shift, false},
    {0xA2, "VK_LCONTROL", Qt::Key_Control, false},
    {0xA3, "VK_RCONTROL", Qt::Key_Control, false},
    {0xA4, "VK_LMENU", Qt::Key_Alt, false},
    {0xA5, "VK_RMENU", Qt::Key_AltGr, false},
    {0xA6, "VK_BROWSER_BACK", Qt::Key_Back, false},
    {0xA7, "VK_BROWSER_FORWARD", Qt::Key_Forward, false},
    {0xA8, "VK_BROWSER_REFRESH", Qt::Key_Refresh, false},
    {0xA9, "VK_BROWSER_STOP", Qt::Key_Stop, false},
    {0xAA, "VK_BROWSER_SEARCH", Qt::Key_Search, false},
    {0xAB, "VK_BROWSER_FAVORITES", Qt::Key_Favorites, false},
    {0xAC, "VK_BROWSER_HOME", Qt::Key_HomePage, false},
    {0xAD, "VK_VOLUME_MUTE", Qt::Key_VolumeMute, false},
    {0xAE, "VK_VOLUME_DOWN", Qt::Key_VolumeDown, false},
    {0xAF, "VK_VOLUME_UP", Qt::Key_VolumeUp, false},
    {0xB0, "VK_MEDIA_NEXT_TRACK", Qt::Key_MediaNext, false},
    {0xB1, "VK_MEDIA_PREV_TRACK", Qt::Key_MediaPrevious, false},
    {0xB2, "VK_MEDIA_STOP", Qt::Key_MediaStop, false},
    {0xB3, "VK_MEDIA_PLAY_PAUSE", Qt::Key_MediaTogglePlayPause, false},
    {0xB4, "VK_LAUNCH_MAIL", Qt::Key_LaunchMail, false},
    {0xB5, "VK_LAUNCH_MEDIA_SELECT", Qt::Key_LaunchMedia, false},
    {0xB6, "VK_LAUNCH_APP1", Qt::Key_Launch0, false},
    {0xB7, "VK_LAUNCH_APP2", Qt::Key_Launch1, false},
    // The OEM codes name positions, not characters; the Qt keys are those of the
    // US layout, the German characters of the same positions map back below.
    {0xBA, "VK_OEM_1", Qt::Key_Semicolon, false},
    {0xBB, "VK_OEM_PLUS", Qt::Key_Plus, false},
    {0xBC, "VK_OEM_COMMA", Qt::Key_Comma, false},
    {0xBD, "VK_OEM_MINUS", Qt::Key_Minus, false},
    {0xBE, "VK_OEM_PERIOD", Qt::Key_Period, false},
    {0xBF, "VK_OEM_2", Qt::Key_Slash, false},
    {0xC0, "VK_OEM_3", Qt::Key_QuoteLeft, false},
    {0xC3, "VK_GAMEPAD_A", 0, false},
    {0xC4, "VK_GAMEPAD_B", 0, false},
    {0xC5, "VK_GAMEPAD_X", 0, false},
    {0xC6, "VK_GAMEPAD_Y", 0, false},
    {0xC7, "VK_GAMEPAD_RIGHT_SHOULDER", 0, false},
    {0xC8, "VK_GAMEPAD_LEFT_SHOULDER", 0, false},
    {0xC9, "VK_GAMEPAD_LEFT_TRIGGER", 0, false},
    {0xCA, "VK_GAMEPAD_RIGHT_TRIGGER", 0, false},
    {0xCB, "VK_GAMEPAD_DPAD_UP", 0, false},
    {0xCC, "VK_GAMEPAD_DPAD_DOWN", 0, false},
    {0xCD, "VK_GAMEPAD_DPAD_LEFT", 0, false},
    {0xCE, "VK_GAMEPAD_DPAD_RIGHT", 0, false},
    {0xCF, "VK_GAMEPAD_MENU", 0, false},
    {0xD0, "VK_GAMEPAD_VIEW", 0, false},
    {0xD1, "VK_GAMEPAD_LEFT_THUMBSTICK_BUTTON", 0, false},
    {0xD2, "VK_GAMEPAD_RIGHT_THUMBSTICK_BUTTON", 0, false},
    {0xD3, "VK_GAMEPAD_LEFT_THUMBSTICK_UP", 0, false},
    {0xD4, "VK_GAMEPAD_LEFT_THUMBSTICK_DOWN", 0, false},
    {0xD5, "VK_GAMEPAD_LEFT_THUMBSTICK_RIGHT", 0, false},
    {0xD6, "VK_GAMEPAD_LEFT_THUMBSTICK_LEFT", 0, false},
    {0xD7, "VK_GAMEPAD_RIGHT_THUMBSTICK_UP", 0, false},
    {0xD8, "VK_GAMEPAD_RIGHT_THUMBSTICK_DOWN", 0, false},
    {0xD9, "VK_GAMEPAD_RIGHT_THUMBSTICK_RIGHT", 0, false},
    {0xDA, "VK_GAMEPAD_RIGHT_THUMBSTICK_LEFT", 0, false},
    {0xDB, "VK_OEM_4", Qt::Key_BracketLeft, false},
    {0xDC, "VK_OEM_5", Qt::Key_Backslash, false},
    {0xDD, "VK_OEM_6", Qt::Key_BracketRight, false},
    {0xDE, "VK_OEM_7", Qt::Key_Apostrophe, false},
    {0xDF, "VK_OEM_8", 0, false},
    {0xE1, "VK_OEM_AX", 0, false},
    {0xE2, "VK_OEM_102", Qt::Key_Less, false},
    {0xE3, "VK_ICO_HELP", 0, false},
    {0xE4, "VK_ICO_00", 0, false},
    {0xE5, "VK_PROCESSKEY", 0, false},
    {0xE6, "VK_ICO_CLEAR", 0, false},
    {0xE7, "VK_PACKET", 0, false},
    {0xE9, "VK_OEM_RESET", 0, false},
    {0xEA, "VK_OEM_JUMP", 0, false},
    {0xEB, "VK_OEM_PA1", 0, false},
    {0xEC, "VK_OEM_PA2", 0, false},
    {0xED, "VK_OEM_PA3", 0, false},
    {0xEE, "VK_OEM_WSCTRL", 0, false},
    {0xEF, "VK_OEM_CUSEL", 0, false},
    {0xF0, "VK_OEM_ATTN", 0, false},
    {0xF1, "VK_OEM_FINISH", 0, false},
    {0xF2, "VK_OEM_COPY", 0, false},
    {0xF3, "VK_OEM_AUTO", 0, false},
    {0xF4, "VK_OEM_ENLW", 0, false},
    {0xF5, "VK_OEM_BACKTAB", 0, false},
    {0xF6, "VK_ATTN", 0, false},
    {0xF7, "VK_CRSEL", 0, false},
    {0xF8, "VK_EXSEL", 0, false},
    {0xF9, "VK_EREOF", 0, false},
    {0xFA, "VK_PLAY", Qt::Key_Play, false},
    {0xFB, "VK_ZOOM", Qt::Key_Zoom, false},
    {0xFC, "VK_NONAME", 0, false},
    {0xFD, "VK_PA1", 0, false},
    {0xFE, "VK_OEM_CLEAR", 0, false},
};

// Qt keys that only map back: other spellings of a key that has its row above.
struct QtAlias
{
    // Compared without regard to the keypad modifier, so Key_Enter gives VK_RETURN with or without
    // it.
    int qtKey;
    // Several Qt keys may lead to one code: Key_AsciiCircum and Key_Dead_Circumflex both give
    // VK_OEM_5. The opposite way is not affected, as QtKeyFromVirtualKey does not read this table.
    int vk;
};
// Key_Equal is the one key here that also has a row in kRows, as the keypad key 0x92. Without the
// keypad modifier it is to give VK_OEM_PLUS, which depends on when VirtualKeyFromQtKey looks at
// this table.
constexpr QtAlias kQtAliases[] = {
    {Qt::Key_Enter, VK_RETURN},
    {Qt::Key_Backtab, VK_TAB},
    {Qt::Key_Meta, VK_LWIN},
    {Qt::Key_Hangul, VK_KANA},
    {Qt::Key_Kanji, VK_KANJI},
    {Qt::Key_Equal, VK_OEM_PLUS},
    {Qt::Key_Udiaeresis, VK_OEM_1},
    {Qt::Key_Odiaeresis, VK_OEM_3},
    {Qt::Key_Adiaeresis, VK_OEM_7},
    {Qt::Key_ssharp, VK_OEM_4},
    {Qt::Key_NumberSign, VK_OEM_2},
    {Qt::Key_AsciiCircum, VK_OEM_5},
    {Qt::Key_Dead_Circumflex, VK_OEM_5},
    {Qt::Key_Dead_Acute, VK_OEM_6},
    {Qt::Key_Greater, VK_OEM_102},
    {Qt::Key_Bar, VK_OEM_102},
};
// clang-format on

} // namespace

QString VirtualKeyName(int vk)
{
    // The first row of a code wins, so 0x19 gives VK_HANJA and not VK_KANJI. A code that has no
    // row, such as 0x07, falls through to the empty string.
    for (const Row& row : kRows)
        if (row.vk == vk)
            return QString::fromLatin1(row.name);
    return {};
}

int VirtualKeyFromName(const QString& name)
{
    // Outer blanks and letter case are removed from the input once, so the loop can compare
    // exactly with the capitals in the table.
    QString wanted = name.trimmed().toUpper();
    // The short form gets its prefix, so "return" is looked up as "VK_RETURN". Digits are taken as
    // a key name and not as a code: "5" becomes "VK_5" and gives 0x35, while "13" becomes "VK_13"
    // and finds nothing. An empty input becomes "VK_", which matches no row either.
    if (!wanted.startsWith(QLatin1String("VK_")))
        wanted.prepend(QLatin1String("VK_"));
    // Runs over the later rows of a shared code too, which is how VK_HANGUL finds 0x15. No name
    // occurs twice, so the order does not matter for this lookup.
    for (const Row& row : kRows)
        if (wanted == QLatin1String(row.name))
            return row.vk;
    // 0 is free to mean unknown because the lowest code in the table is 0x01.
    return 0;
}

QtKeyStroke QtKeyFromVirtualKey(int vk)
{
    // Only the first row of a code is used, so it has to be the one that carries the Qt key; with
    // VK_HANGUL placed before VK_KANA, 0x15 would lose its key. Code 0x65 gives Key_5 with the
    // keypad modifier, 0xA1 gives plain Key_Shift. The modifier is added only when there is a key,
    // so a row without one gives the same empty stroke as an unknown code.
    for (const Row& row : kRows)
        if (row.vk == vk)
            return {row.qtKey, row.keypad && row.qtKey ? Qt::KeypadModifier : Qt::NoModifier};
    // A caller that must tell an unknown code from a known one without a Qt key can ask
    // VirtualKeyName, which is empty only for the unknown code.
    return {};
}

// Tries the rows and then the aliases, at first with the keypad flag respected and then without
// it. Because left and right modifier codes share a Qt key, VK_RSHIFT turned into a Qt key and
// back comes out as VK_SHIFT.
int VirtualKeyFromQtKey(int qtKey, Qt::KeyboardModifiers modifiers)
{
    // Rows without a Qt key hold 0 as well, so without this test a zero key would match the first
    // of them and come back as VK_LBUTTON.
    if (qtKey == 0)
        return 0;
    // The keypad flag is the only modifier that counts; Shift, Ctrl and the others do not change
    // the result.
    const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
    // First pass prefers rows of the same pad; the second accepts the other one, so a
    // keypad Enter or keypad Home still finds its code.
    for (int pass = 0; pass < 2; ++pass) {
        // In pass 0 Key_Period gives VK_DECIMAL with the keypad flag and VK_OEM_PERIOD without it.
        // Keypad Home finds nothing there, as its row is not a keypad row, and gets VK_HOME in
        // pass 1. In the same way Key_Asterisk without the flag ends at VK_MULTIPLY, the only row
        // that has it.
        for (const Row& row : kRows)
            if (row.qtKey == qtKey && (pass == 1 || row.keypad == keypad))
                return row.vk;
        // Has to stay inside the loop, before pass 1. Key_Equal without the keypad flag misses its
        // keypad row in pass 0 and is caught here as VK_OEM_PLUS; if the aliases came after both
        // passes, pass 1 would already have returned VK_OEM_NEC_EQUAL.
        for (const QtAlias& alias : kQtAliases)
            if (alias.qtKey == qtKey)
                return alias.vk;
    }
    // Reached by Qt keys that stand in neither table, for example Key_Exclam: a shifted character
    // is not traced back to the key that types it.
    return 0;
}

} // namespace VirtualKeys
