/*
 * Maps the keyboard's raw numbers to the groups it works with: a shift state to one of eight
 * string slots, a virtual-key code to "modifier" or "lock key", and a code to its names, caption
 * and hint. The functions keep no changing state and call nothing of each other, so they can be
 * used in any order. The key-name table is built once, on the first call, and then handed out by
 * reference, so callers may hold on to its rows for the life of the program.
 */
#include "Komponenten/VirtKeyTypes.h"

// The numeric value of the flags is the array index, and the array turns it into the slot order,
// which differs. Alt alone is 2 and gives vksAlt, slot 4; Ctrl alone is 4 and gives vksCtrl, slot
// 2; Ctrl+Alt is 6 and gives vksAltGr. A change to the flag values or to the slot enumeration must
// be repeated here.
int VirtKeySlotForState(TVirtShiftState state)
{
    // Shift = 1, Alt = 2, Ctrl = 4 -> None, Shift, Alt, AltShift, Ctrl, CtrlShift, AltGr, AltGrShift
    static constexpr int kSlot[8] = {vksNone, vksShift, vksAlt, vksAltShift, vksCtrl, vksCtrlShift, vksAltGr, vksAltGrShift};
    // The mask keeps the index within 0..7 even if the state carries other bits.
    return kSlot[state.toInt() & 7];
}

// Modifiers exist twice: 16..18 do not tell the sides apart, 160..165 are the left and right keys.
// The Win keys (91, 92) are not counted, so VirtKeyIsSpecialCode is false for them too.
bool VirtKeyIsModifierCode(int code)
{
    return (code >= 16 && code <= 18) || (code >= 160 && code <= 165);
}

// These keys switch a state on and off instead of being held: Caps Lock, Kana, Insert, Num Lock
// and Scroll Lock. Insert (45) belongs here although it also acts as an ordinary key.
bool VirtKeyIsLockCode(int code)
{
    return code == 20 || code == 21 || code == 45 || code == 144 || code == 145;
}

// A name can stand in rows of different codes. "Strg" is listed for 17, 162 and 163, but only 162
// is an Auto row; "+" is an Auto name of both 107 and 187, so row order matters to a search by
// name. The array size is part of the type: a new row needs the count raised here and in the
// header, and a count above the number of rows would leave zeroed rows with null captions.
const std::array<TVirtKeyMapping, 124>& cKeyMapping()
{
    // Auto rows give the names a key string may use; the first row of a code gives the
    // caption shown for it. Rows without a caption only describe the code.
    // clang-format off
    static const std::array<TVirtKeyMapping, 124> table = {{
        {8, true, "Back", ""}, {8, true, "Backspace", ""},
        {9, true, "Tab", ""}, {9, true, "Tabulator", ""},
        {12, false, "_", "Clear"},
        {13, true, "Enter", ""}, {13, true, "Return", ""},
        {16, false, "Shift", ""},
        {17, false, "Strg", ""},
        {18, false, "Alt", ""},
        {19, true, "Pause", ""},
        {20, true, "Caps", ""}, {20, true, "Caps Lock", ""},
        {21, false, "", "Kana (21)"},
        {23, false, "", "Junja (23)"},
        {24, false, "", "Final (24)"},
        {25, false, "", "Kanji (25)"},
        {27, true, "Esc", ""},
        {28, false, "", "Convert (28)"},
        {29, false, "", "NonConvert (29)"},
        {30, false, "", "Accept (30)"},
        {31, false, "", "ModeChange (31)"},
        {32, false, "", "Space (32)"}, {32, true, " ", ""},
        {33, true, "Bild\u25B2", ""}, {33, true, "Page up", ""},
        {34, true, "Bild\u25BC", ""}, {34, true, "Page down", ""},
        {35, true, "Ende", ""}, {35, true, "End", ""},
        {36, true, "Pos1", ""},
        {37, true, "\u25C4", ""}, {37, true, "Left", ""},
        {38, true, "\u25B2", ""}, {38, true, "Up", ""},
        {39, true, "\u25BA", ""}, {39, true, "Right", ""},
        {40, true, "\u25BC", ""}, {40, true, "Down", ""},
        {41, true, "Rollen", ""}, {41, true, "Roll", ""},
        {42, true, "Druck", ""}, {42, true, "Print", ""},
        {43, false, "", "Execute (43)"},
        {44, false, "", "Snapshot (44)"},
        {45, true, "Einfg", ""}, {45, true, "Ins", ""}, {45, true, "Insert", ""},
        {46, true, "Entf", ""}, {46, true, "Del", ""}, {46, true, "Delete", ""},
        {47, false, "", "Help (47)"},
        {48, false, "", "0..9 (48..57)"},
        {65, false, "", "A..Z (65..90)"},
        {91, true, "Win", ""},
        {92, false, "Win", ""},
        {93, true, "Menu", ""},
        {95, false, "", "Sleep (95)"},
        {96, false, "", "Num 0..9 (96..105)"},
        {106, true, "*", ""},
        {107, true, "+", ""},
        {108, false, "", "Separator (108)"},
        {109, true, "-", ""},
        {110, false, "", "Decimal (110)"},
        {111, true, "/", ""},
        {112, false, "", "F1-F24 (112..135)"},
        {144, true, "Num", ""},
        {145, false, "", "Scroll Lock (145)"},
        {146, false, "", "OEM (146..150)"},
        {160, true, "Shift", ""},
        {161, false, "Shift", ""},
        {162, true, "Ctrl", ""}, {162, true, "Strg", ""},
        {163, false, "Strg", ""},
        {164, true, "Alt", ""},
        {165, true, "AltGr", ""}, {165, true, "Alt Gr", ""},
        {166, false, "", "Browser Back (166)"},
        {167, false, "", "Browser Forward (167)"},
        {168, false, "", "Browser Refresh (168)"},
        {169, false, "", "Browser Stop (169)"},
        {170, false, "", "Browser Search (170)"},
        {171, false, "", "Browser Favorites (171)"},
        {172, false, "", "Browser Home (172)"},
        {173, false, "", "Volume Mute (173)"},
        {174, false, "", "Volume Down (174)"},
        {175, false, "", "Volume Up (175)"},
        {176, false, "", "Media Next Track (176)"},
        {177, false, "", "Media Prev Track (177)"},
        {178, false, "", "Media Stop (178)"},
        {179, false, "", "Media Play/Pause (179)"},
        {180, false, "", "Launch Mail (180)"},
        {181, false, "", "Launch Media Select (181)"},
        {182, false, "", "Launch App 1 (182)"},
        {183, false, "", "Launch App 2 (183)"},
        {186, false, "", "OEM 1 (186)"},
        {187, true, "+", ""},
        {188, true, ",", ""},
        {189, true, "-", ""},
        {190, true, ".", ""},
        {191, false, "", "OEM 2 (191)"},
        {192, false, "", "OEM 3 (192)"},
        {219, false, "", "OEM 4 (219)"},
        {220, false, "", "OEM 5 (220)"},
        {221, false, "", "OEM 6 (221)"},
        {222, false, "", "OEM 7 (222)"},
        {223, false, "", "OEM 8 (223)"},
        {225, false, "", "OEM AX (225)"},
        {226, false, "", "OEM 102 (226)"},
        {227, false, "", "ICO Help (227)"},
        {228, false, "", "ICO 00 (228)"},
        {229, false, "", "Process Key (229)"},
        {230, false, "", "ICO Clear (230)"},
        {231, false, "", "Packet (231)"},
        {233, false, "", "OEM Reset (233)"},
        {246, false, "", "Attn (246)"},
        {247, false, "", "CrSel (247)"},
        {248, false, "", "ExSel (248)"},
        {249, false, "", "Erase EOF (249)"},
        {250, false, "", "Play (250)"},
        {251, false, "", "Zoom (251)"},
        {252, false, "", "NoName (252)"},
        {253, false, "", "PA1 (253)"},
        {254, false, "_", "OEM Clear (254)"},
    }};
    // clang-format on
    return table;
}
