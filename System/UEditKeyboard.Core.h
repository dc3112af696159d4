#pragma once
// The editing core of the keyboard-layout window: one layout text loaded into a keyboard,
// keys and options edited through their edit texts and written back into the text by the
// keyboard's own save routine; the statements of the key-code, shift-state and shortcut
// lists; the marks of keys that have shortcuts; the rules of the key-string dialog; the
// pictures of a layout; the font files a layout names.
//
// Nothing here knows the window's widgets: the window hands edit texts in and out, so every
// rule can be driven without a screen.
#include "Komponenten/VirtKeyTypes.h"
#include "platform/core/Exception.h"

#include <QHash>
#include <QImage>
#include <QSet>
#include <QStringList>
#include <QTime>
#include <QVariant>

#include <array>
#include <functional>

class TDataSet;
class TKeyLayout;
class TVirtKeyboard;

namespace UEditKeyboard {

// The run-time library's texts the editor raises.
inline constexpr char SMaskErr[] = "Invalid input value";
inline constexpr char SKeyNotFound[] = "Key not found: %1";

// Load options of a save: with and without an "@ShowExtKey" entry in the layout.
inline constexpr int cLoadOptionsWithExtKey = 39;    // font, comment, ShowExtKey, reset load state
inline constexpr int cLoadOptionsWithoutExtKey = 51; // font, comment, remove ShowExtKey, reset load state

// The list of key codes (columns value and KeyCode): a first row without code, then the
// virtual-key codes 8..254 of the platform's table under their names without "VK_".
QString KeyCodeSql();
// The rows of the key-code list as that statement yields them (code, name).
QList<QPair<int, QString>> KeyCodeRows();
// The shift-state list: (order, value, state).
QString KeyStateSql();

// The four parts of the shortcut statement; in administrator mode the where part is empty.
struct TShortCutSqlParts
{
    QString Select, From, Where, Order;
};
TShortCutSqlParts ShortCutSqlParts(bool adminMode);

// The texts of the edits for one key, as the window shows them (an empty position edit is
// 0, an empty size edit 40, Mapping 0 = none). Strings are by slot (VirtKeySlotForState).
struct TKeyEditTexts
{
    QString KeyID;
    int Mapping = 0;
    std::array<QString, cVirtKeySlotCount> Strings;
    QString PosX, PosY, Width, Height;
    bool operator==(const TKeyEditTexts&) const = default;
};

// The layout options as the option edits show them.
struct TLayoutOptionTexts
{
    QString FontName;
    QString FontSize;      // empty for 0 and 9
    QString FontSmallSize; // empty for 0 and 7
    QString FontFileName;
    QString Comment;
    Qt::CheckState ShowExtKey = Qt::PartiallyChecked; // partially: the text has no entry
    bool operator==(const TLayoutOptionTexts&) const = default;
};

// The edit and hint for a shift state, and back; any other value raises SMaskErr.
int EditIndexForState(int state);
int StateForEditIndex(int editIndex);
// The eight edits in the window's order: None, Shift, Ctrl, CtrlShift, Alt, AltShift, AltGr, AltGrShift.
inline constexpr std::array<int, cVirtKeySlotCount> cEditStates = {0, 1, 4, 5, 2, 3, 6, 7};
QString EditHintForState(int state);

// One layout in a keyboard, edited key by key. Every write goes through the layout text
// the caller keeps (the dataset's kblay_data): a change that fails leaves the text as it
// was and loads the keyboard from it again.
class TKeyLayoutEditor
{
public:
    explicit TKeyLayoutEditor(TVirtKeyboard* keyboard);

    TVirtKeyboard* Keyboard() const { return m_keyboard; }

    // The layout in the keyboard matches the text and loaded without error.
    bool FLayoutLoadet = false;
    // The options the text is saved with.
    TVirtKeyLoadOptions FLoadOptions = TVirtKeyLoadOptions::fromInt(cLoadOptionsWithoutExtKey);
    // "Num" down: the normal strings and Mapping are edited; up: the num-off half.
    bool NumDown = true;
    // The ShowExtKey box (partially = the text has no entry).
    Qt::CheckState ShowExtKeyBox = Qt::PartiallyChecked;

    // Loads the text; on an error FLayoutLoadet stays false and the error passes on.
    TLayoutOptionTexts LoadKeyLayout(const QString& name, const QString& text);
    QStringList KeyList() const;
    int KeyCount() const;
    int IndexOf(const QString& keyId) const; // -1 when there is no such key

    // Makes sure the keyboard holds the text: reloads when FLayoutLoadet is false and checks
    // that the selected key is still there (SKeyNotFound otherwise).
    void CheckLoadedKeyLayout(const QString& name, const QString& text, const QString& selectedKeyId);

    // The edit texts of a key for the current half.
    TKeyEditTexts KeyTexts(int index) const;
    // Text hints of the eight edits: with "Num" up and a key without num-off strings the
    // normal strings, else empty.
    std::array<QString, cVirtKeySlotCount> KeyTextHints(int index) const;

    // Writes the key's texts into the keyboard and the keyboard into the text; true when
    // the text changed. A failure (a duplicate KeyID, a value out of range) leaves `text`
    // unchanged, reloads the keyboard from it and passes the error on.
    bool SaveKey(const QString& name, int index, const TKeyEditTexts& texts, QString& text);
    // The options into the keyboard and the text.
    bool SaveOptions(const QString& name, const TLayoutOptionTexts& options, QString& text);
    // The keyboard into the text, with the box's ShowExtKey for the duration.
    bool SaveKeyLayout(QString& text);
    // A new key next to the key at `index` (on a new line); its index after reloading, -1
    // when the text did not change.
    int AddKey(const QString& name, int index, bool atNewLine, QString& text);
    // Deletes the key; the index to select afterwards (the old position or the last), -1
    // when the text did not change.
    int DeleteKey(const QString& name, int index, QString& text);
    // Takes the keys of another layout text into the current text (under the current
    // name); true when the text changed.
    bool ImportLayout(const QString& name, const QString& otherText, QString& text);

private:
    template <typename F>
    bool Guarded(const QString& name, QString& text, F&& change);

    TVirtKeyboard* m_keyboard;
};

// Moves and sizes with the arrow keys on a 4-pixel grid. Ctrl with Left/Right moves PosX
// (0..960), Ctrl with Up/Down PosY (0..280); Shift alone with Left/Right sizes the width
// (20..320), with Up/Down the height (20..160); Ctrl and Shift together step ten times.
enum class TArrowTarget { None, PosX, PosY, Width, Height };
struct TArrowMove
{
    TArrowTarget Target = TArrowTarget::None;
    int Value = 0;
};
TArrowMove ArrowMove(const TKeyEditTexts& texts, int qtKey, Qt::KeyboardModifiers modifiers);

// ---- shortcuts --------------------------------------------------------------------------

// The (code, state) pairs of the loaded shortcuts, for marking keys without a look-up per key.
class TShortCutMarks
{
public:
    void Rebuild(TDataSet& shortcuts); // keeps the dataset's position
    bool Has(int code, int state) const { return m_pairs.contains(Key(code, state)); }
    bool HasCode(int code) const { return m_codes.contains(code); }

private:
    static quint32 Key(int code, int state) { return quint32(code) << 3 | quint32(state & 7); }
    QSet<quint32> m_pairs;
    QSet<int> m_codes;
};

// Marks every key of the keyboard with a shortcut: any state with "Alles anzeigen",
// else the state S; marked keys get the half-bright green.
void MarkShortCutKeys(TVirtKeyboard& keyboard, const TShortCutMarks& marks, bool showAll, int state);

// Whether a click on the shortcut keyboard counts (OnKeyAllowed).
bool ShortCutKeyAllowed(int mapping, int autoMapping, int clickedState, bool inEdit, bool showAll,
                        const TShortCutMarks& marks);
bool IsShortCutModifier(int code);

// ---- key-string dialog ------------------------------------------------------------------

// "<layout> -> <KeyID>" and, with modifiers, "   (Ctrl+Alt+Shift)".
QString KeyStrDialogCaption(const QString& layoutName, const QString& keyId, int state);
// The code labels of a key code that is one character (a pair of UTF-16 units counts as one).
struct TKeyCodeLabels
{
    bool Visible = false;
    QString Ord;
    QString Hex;
};
TKeyCodeLabels KeyCodeLabels(const QString& keyCode);
// The proposal of the code entry: "$%.4x" of the first character, or nothing.
QString CodeEntryProposal(const QString& keyCode);
// The character of an entered code (decimal or "$" hexadecimal; 1..0x10FFFF without the
// surrogates); anything else raises EConvertError.
QString CharFromCodeEntry(const QString& entry);

// ---- pictures ---------------------------------------------------------------------------

struct TLayoutImages
{
    QImage First;  // every group, ShowExtKey on
    QImage Second; // null when the ShowExtKey box is unchecked
};
// Paints the keyboard in every shift state that has content; restores its states.
TLayoutImages RenderLayoutImages(TVirtKeyboard& keyboard, bool withSecond);
// The chosen file without extension and one trailing "_".
QString ImageBaseName(const QString& chosenFile);
// Writes base + "_.png" and (when present) base + ".png" through QSaveFile. When a file
// the dialog did not ask about exists, `confirm` is asked once with its name; false writes
// nothing. Returns the files written.
QStringList SaveLayoutImages(const TLayoutImages& images, const QString& chosenFile,
                             const std::function<bool(const QString& existingFile)>& confirm);

// ---- fonts ------------------------------------------------------------------------------

// The font file a layout names, in the application folder: a plain file name only, and the
// canonical result must lie in that folder and be a regular file; else a clear error.
QString ResolveFontFile(const QString& appFolder, const QString& fileName);
bool FontInstalled(const QString& family);
struct TFontMenuState
{
    bool Load = false;
    bool Unload = false;
};
TFontMenuState FontMenuState(const QVariant& fontFileName, bool inEdit, const QVariant& fontName);

// ---- the layout dataset's columns -------------------------------------------------------

// Adds the calculated columns read from the layout text (font name, sizes, file, comment,
// first comment line), kblay_fontloadet and kblay_vorlage to a closed layout dataset.
void AddLayoutColumns(TKeyLayout& layouts);

// ---- logging ----------------------------------------------------------------------------

// "<n> mm:ss <text>".
QString LogLine(int lineNo, const QTime& time, const QString& text);

} // namespace UEditKeyboard
