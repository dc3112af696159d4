#pragma once
#include "QorPlatformCoreExport.h"
// Virtual-key codes as the system stores and compares them (layouts, shortcuts, key
// handlers), and the one table that maps them to Qt keys and back.
//
// Qt tells keypad keys apart by Qt::KeypadModifier and does not tell left from right
// modifiers; the table therefore maps the numeric pad codes to a key with the keypad
// modifier, and the left/right modifier codes to the plain Qt modifier key (a Qt key
// maps back to the generic code: Key_Shift gives VK_SHIFT).
#include <QString>
#include <Qt>

namespace VirtualKeys {

// clang-format off
constexpr int VK_LBUTTON = 0x01;
constexpr int VK_RBUTTON = 0x02;
constexpr int VK_CANCEL = 0x03;
constexpr int VK_MBUTTON = 0x04;
constexpr int VK_XBUTTON1 = 0x05;
constexpr int VK_XBUTTON2 = 0x06;
constexpr int VK_BACK = 0x08;
constexpr int VK_TAB = 0x09;
constexpr int VK_CLEAR = 0x0C;
constexpr int VK_RETURN = 0x0D;
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
constexpr int VK_MENU = 0x12;
constexpr int VK_PAUSE = 0x13;
constexpr int VK_CAPITAL = 0x14;
constexpr int VK_KANA = 0x15;
constexpr int VK_HANGEUL = 0x15;
constexpr int VK_HANGUL = 0x15;
constexpr int VK_IME_ON = 0x16;
constexpr int VK_JUNJA = 0x17;
constexpr int VK_FINAL = 0x18;
constexpr int VK_HANJA = 0x19;
constexpr int VK_KANJI = 0x19;
constexpr int VK_IME_OFF = 0x1A;
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_CONVERT = 0x1C;
constexpr int VK_NONCONVERT = 0x1D;
constexpr int VK_ACCEPT = 0x1E;
constexpr int VK_MODECHANGE = 0x1F;
constexpr int VK_SPACE = 0x20;
constexpr int VK_PRIOR = 0x21;
constexpr int VK_NEXT = 0x22;
constexpr int VK_END = 0x23;
constexpr int VK_HOME = 0x24;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;
constexpr int VK_SELECT = 0x29;
constexpr int VK_PRINT = 0x2A;
constexpr int VK_EXECUTE = 0x2B;
constexpr int VK_SNAPSHOT = 0x2C;
constexpr int VK_INSERT = 0x2D;
constexpr int VK_DELETE = 0x2E;
constexpr int VK_HELP = 0x2F;
// '0'..'9' and 'A'..'Z' are their ASCII codes (0x30..0x39, 0x41..0x5A).
constexpr int VK_0 = 0x30;
constexpr int VK_9 = 0x39;
constexpr int VK_A = 0x41;
constexpr int VK_Z = 0x5A;
constexpr int VK_LWIN = 0x5B;
constexpr int VK_RWIN = 0x5C;
constexpr int VK_APPS = 0x5D;
constexpr int VK_SLEEP = 0x5F;
constexpr int VK_NUMPAD0 = 0x60;
constexpr int VK_NUMPAD1 = 0x61;
constexpr int VK_NUMPAD2 = 0x62;
constexpr int VK_NUMPAD3 = 0x63;
constexpr int VK_NUMPAD4 = 0x64;
constexpr int VK_NUMPAD5 = 0x65;
constexpr int VK_NUMPAD6 = 0x66;
constexpr int VK_NUMPAD7 = 0x67;
constexpr int VK_NUMPAD8 = 0x68;
constexpr int VK_NUMPAD9 = 0x69;
constexpr int VK_MULTIPLY = 0x6A;
constexpr int VK_ADD = 0x6B;
constexpr int VK_SEPARATOR = 0x6C;
constexpr int VK_SUBTRACT = 0x6D;
constexpr int VK_DECIMAL = 0x6E;
constexpr int VK_DIVIDE = 0x6F;
constexpr int VK_F1 = 0x70;
constexpr int VK_F2 = 0x71;
constexpr int VK_F3 = 0x72;
constexpr int VK_F4 = 0x73;
constexpr int VK_F5 = 0x74;
constexpr int VK_F6 = 0x75;
constexpr int VK_F7 = 0x76;
constexpr int VK_F8 = 0x77;
constexpr int VK_F9 = 0x78;
constexpr int VK_F10 = 0x79;
constexpr int VK_F11 = 0x7A;
constexpr int VK_F12 = 0x7B;
constexpr int VK_F13 = 0x7C;
constexpr int VK_F14 = 0x7D;
constexpr int VK_F15 = 0x7E;
constexpr int VK_F16 = 0x7F;
constexpr int VK_F17 = 0x80;
constexpr int VK_F18 = 0x81;
constexpr int VK_F19 = 0x82;
constexpr int VK_F20 = 0x83;
constexpr int VK_F21 = 0x84;
constexpr int VK_F22 = 0x85;
constexpr int VK_F23 = 0x86;
constexpr int VK_F24 = 0x87;
constexpr int VK_NAVIGATION_VIEW = 0x88;
constexpr int VK_NAVIGATION_MENU = 0x89;
constexpr int VK_NAVIGATION_UP = 0x8A;
constexpr int VK_NAVIGATION_DOWN = 0x8B;
constexpr int VK_NAVIGATION_LEFT = 0x8C;
constexpr int VK_NAVIGATION_RIGHT = 0x8D;
constexpr int VK_NAVIGATION_ACCEPT = 0x8E;
constexpr int VK_NAVIGATION_CANCEL = 0x8F;
constexpr int VK_NUMLOCK = 0x90;
constexpr int VK_SCROLL = 0x91;
constexpr int VK_OEM_NEC_EQUAL = 0x92;
constexpr int VK_OEM_FJ_JISHO = 0x92;
constexpr int VK_OEM_FJ_MASSHOU = 0x93;
constexpr int VK_OEM_FJ_TOUROKU = 0x94;
constexpr int VK_OEM_FJ_LOYA = 0x95;
constexpr int VK_OEM_FJ_ROYA = 0x96;
constexpr int VK_LSHIFT = 0xA0;
constexpr int VK_RSHIFT = 0xA1;
constexpr int VK_LCONTROL = 0xA2;
constexpr int VK_RCONTROL = 0xA3;
constexpr int VK_LMENU = 0xA4;
constexpr int VK_RMENU = 0xA5;
constexpr int VK_BROWSER_BACK = 0xA6;
constexpr int VK_BROWSER_FORWARD = 0xA7;
constexpr int VK_BROWSER_REFRESH = 0xA8;
constexpr int VK_BROWSER_STOP = 0xA9;
constexpr int VK_BROWSER_SEARCH = 0xAA;
constexpr int VK_BROWSER_FAVORITES = 0xAB;
constexpr int VK_BROWSER_HOME = 0xAC;
constexpr int VK_VOLUME_MUTE = 0xAD;
constexpr int VK_VOLUME_DOWN = 0xAE;
constexpr int VK_VOLUME_UP = 0xAF;
constexpr int VK_MEDIA_NEXT_TRACK = 0xB0;
constexpr int VK_MEDIA_PREV_TRACK = 0xB1;
constexpr int VK_MEDIA_STOP = 0xB2;
constexpr int VK_MEDIA_PLAY_PAUSE = 0xB3;
constexpr int VK_LAUNCH_MAIL = 0xB4;
constexpr int VK_LAUNCH_MEDIA_SELECT = 0xB5;
constexpr int VK_LAUNCH_APP1 = 0xB6;
constexpr int VK_LAUNCH_APP2 = 0xB7;
constexpr int VK_OEM_1 = 0xBA;
constexpr int VK_OEM_PLUS = 0xBB;
constexpr int VK_OEM_COMMA = 0xBC;
constexpr int VK_OEM_MINUS = 0xBD;
constexpr int VK_OEM_PERIOD = 0xBE;
constexpr int VK_OEM_2 = 0xBF;
constexpr int VK_OEM_3 = 0xC0;
constexpr int VK_GAMEPAD_A = 0xC3;
constexpr int VK_GAMEPAD_B = 0xC4;
constexpr int VK_GAMEPAD_X = 0xC5;
constexpr int VK_GAMEPAD_Y = 0xC6;
constexpr int VK_GAMEPAD_RIGHT_SHOULDER = 0xC7;
constexpr int VK_GAMEPAD_LEFT_SHOULDER = 0xC8;
constexpr int VK_GAMEPAD_LEFT_TRIGGER = 0xC9;
constexpr int VK_GAMEPAD_RIGHT_TRIGGER = 0xCA;
constexpr int VK_GAMEPAD_DPAD_UP = 0xCB;
constexpr int VK_GAMEPAD_DPAD_DOWN = 0xCC;
constexpr int VK_GAMEPAD_DPAD_LEFT = 0xCD;
constexpr int VK_GAMEPAD_DPAD_RIGHT = 0xCE;
constexpr int VK_GAMEPAD_MENU = 0xCF;
constexpr int VK_GAMEPAD_VIEW = 0xD0;
constexpr int VK_GAMEPAD_LEFT_THUMBSTICK_BUTTON = 0xD1;
constexpr int VK_GAMEPAD_RIGHT_THUMBSTICK_BUTTON = 0xD2;
constexpr int VK_GAMEPAD_LEFT_THUMBSTICK_UP = 0xD3;
constexpr int VK_GAMEPAD_LEFT_THUMBSTICK_DOWN = 0xD4;
constexpr int VK_GAMEPAD_LEFT_THUMBSTICK_RIGHT = 0xD5;
constexpr int VK_GAMEPAD_LEFT_THUMBSTICK_LEFT = 0xD6;
constexpr int VK_GAMEPAD_RIGHT_THUMBSTICK_UP = 0xD7;
constexpr int VK_GAMEPAD_RIGHT_THUMBSTICK_DOWN = 0xD8;
constexpr int VK_GAMEPAD_RIGHT_THUMBSTICK_RIGHT = 0xD9;
constexpr int VK_GAMEPAD_RIGHT_THUMBSTICK_LEFT = 0xDA;
constexpr int VK_OEM_4 = 0xDB;
constexpr int VK_OEM_5 = 0xDC;
constexpr int VK_OEM_6 = 0xDD;
constexpr int VK_OEM_7 = 0xDE;
constexpr int VK_OEM_8 = 0xDF;
constexpr int VK_OEM_AX = 0xE1;
constexpr int VK_OEM_102 = 0xE2;
constexpr int VK_ICO_HELP = 0xE3;
constexpr int VK_ICO_00 = 0xE4;
constexpr int VK_PROCESSKEY = 0xE5;
constexpr int VK_ICO_CLEAR = 0xE6;
constexpr int VK_PACKET = 0xE7;
constexpr int VK_OEM_RESET = 0xE9;
constexpr int VK_OEM_JUMP = 0xEA;
constexpr int VK_OEM_PA1 = 0xEB;
constexpr int VK_OEM_PA2 = 0xEC;
constexpr int VK_OEM_PA3 = 0xED;
constexpr int VK_OEM_WSCTRL = 0xEE;
constexpr int VK_OEM_CUSEL = 0xEF;
constexpr int VK_OEM_ATTN = 0xF0;
constexpr int VK_OEM_FINISH = 0xF1;
constexpr int VK_OEM_COPY = 0xF2;
constexpr int VK_OEM_AUTO = 0xF3;
constexpr int VK_OEM_ENLW = 0xF4;
constexpr int VK_OEM_BACKTAB = 0xF5;
constexpr int VK_ATTN = 0xF6;
constexpr int VK_CRSEL = 0xF7;
constexpr int VK_EXSEL = 0xF8;
constexpr int VK_EREOF = 0xF9;
constexpr int VK_PLAY = 0xFA;
constexpr int VK_ZOOM = 0xFB;
constexpr int VK_NONAME = 0xFC;
constexpr int VK_PA1 = 0xFD;
constexpr int VK_OEM_CLEAR = 0xFE;
// clang-format on

// A Qt key with the modifiers that tell it apart (Qt::KeypadModifier for the numeric pad).
struct QtKeyStroke
{
    int key = 0; // a Qt::Key, 0 when the code has no Qt counterpart
    Qt::KeyboardModifiers modifiers;
};

// "VK_RETURN" for 13; "VK_0".."VK_9" and "VK_A".."VK_Z" for digits and letters; empty
// for a code without a name. Codes with several names give the first (VK_KANA for 0x15).
QORPLATFORMCORE_EXPORT QString VirtualKeyName(int vk);

// The code of a name, without regard to case, with or without the "VK_" prefix;
// every alias is accepted (VK_HANGUL, VK_KANJI). 0 for an unknown name.
QORPLATFORMCORE_EXPORT int VirtualKeyFromName(const QString& name);

// The Qt key of a code; key 0 when Qt has none (mouse buttons, IME and OEM-only codes).
QORPLATFORMCORE_EXPORT QtKeyStroke QtKeyFromVirtualKey(int vk);

// The code of a Qt key; with Qt::KeypadModifier the numeric pad codes are preferred
// (Key_5 gives VK_NUMPAD5, Key_Plus gives VK_ADD). 0 when no code matches.
QORPLATFORMCORE_EXPORT int VirtualKeyFromQtKey(int qtKey, Qt::KeyboardModifiers modifiers = {});

} // namespace VirtualKeys
