#pragma once
#include "Brevant280Export.h"
// Shared types of the on-screen keyboard: the enumerations and sets whose numbering is
// stored or handed to the keyboard-layout editor, the shift state, the description of
// one key as a layout text holds it, and the key-name table.
#include <QFlags>
#include <QString>

#include <array>

// What a load or save of a layout text covers (stored as the set value, 11 = the keyboard's preset).
enum TVirtKeyLoadOption : quint8 {
    kloFontSettings = 1 << 0,
    kloComment = 1 << 1,
    kloShowExtKey = 1 << 2,
    kloShowExtKey_TrueIfNotExists = 1 << 3,
    kloRemoveShowExtKey = 1 << 4,
    kloResetLoadState = 1 << 5,
};
Q_DECLARE_FLAGS(TVirtKeyLoadOptions, TVirtKeyLoadOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TVirtKeyLoadOptions)

enum TVirtKeyLoadState { klsEmpty, klsLoadet, klsEdited, klsError };

enum TVirtKeySource { ksVirtualKeyPrev, ksVirtualKey, ksRealKey, ksShortCut, ksEditControl, ksSystem, ksCode, ksTimer };

enum TVirtKeyOption : quint16 {
    koControlVisible = 1 << 0,
    koSystemVisible = 1 << 1,
    koPositionAtControl = 1 << 2,
    koVirtualToRealControlCode = 1 << 3,
    koVirtualToRealControlCodeSwitch = 1 << 4,
    koVirtualToRealCode = 1 << 5,
    koVirtualToRealChar = 1 << 6,
    koRealControlCodeToVirtual = 1 << 7,
    koRealCodeToVirtual = 1 << 8,
    koRealWithTimer = 1 << 9,
    koRealDoVirtualDown = 1 << 10,
    koNoRepeatKey = 1 << 11,
};
Q_DECLARE_FLAGS(TVirtKeyOptions, TVirtKeyOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TVirtKeyOptions)
inline constexpr quint16 cDefaultVirtKeyOptions = 0xFF; // the first eight members

// Modifiers the keyboard considers held; the bit values are those of stored shortcut states.
enum TVirtShift : quint8 { ssShift = 1, ssAlt = 2, ssCtrl = 4 };
Q_DECLARE_FLAGS(TVirtShiftState, TVirtShift)
Q_DECLARE_OPERATORS_FOR_FLAGS(TVirtShiftState)

// The answer of a key-event handler; 170 means the handler dealt with the key itself.
using TVirtKeyAllowed = int;
inline constexpr TVirtKeyAllowed cVirtKeyHandled = 170;

// The eight shift states of one assignment, in the order of the string items, the
// property indexes and the allocation bits.
enum TVirtKeyShiftSlot { vksNone, vksShift, vksCtrl, vksCtrlShift, vksAlt, vksAltShift, vksAltGr, vksAltGrShift };
inline constexpr int cVirtKeySlotCount = 8;

// The slot for a shift state (Ctrl+Alt is AltGr).
BREVANT280_EXPORT int VirtKeySlotForState(TVirtShiftState state);

// One key as a layout text describes it.
struct TVirtKeyDef
{
    QString KeyID;
    int Mapping = 0;    // normal assignment; 0 or less: derived from the "None" string
    int NumMapping = 0; // Num Lock-off assignment
    std::array<QString, cVirtKeySlotCount> Strings;
    std::array<QString, cVirtKeySlotCount> NumStrings;
    int PosX = 0;
    int PosY = 0;
    int Width = 40;
    int Height = 40;

    bool operator==(const TVirtKeyDef&) const = default;
};

// A row of the key-name table.
struct TVirtKeyMapping
{
    quint16 Mapping;
    bool Auto; // the caption is a name that key strings may use for the code
    const char* Caption;
    const char* Hint;
};

// The key-name table (124 rows) and the system entries of a layout text.
BREVANT280_EXPORT const std::array<TVirtKeyMapping, 124>& cKeyMapping();
inline const char* const cSystemEntry[3] = {"@Comment", "@Font", "@ShowExtKey"};

// Special codes: the modifier and lock keys the keyboard keeps in step itself.
bool VirtKeyIsModifierCode(int code);
bool VirtKeyIsLockCode(int code);
inline bool VirtKeyIsSpecialCode(int code) { return VirtKeyIsModifierCode(code) || VirtKeyIsLockCode(code); }
