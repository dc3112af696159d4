#pragma once
#include "Brevant280Export.h"
// One key of the on-screen keyboard: an identifier, two virtual-key mappings and sixteen
// key strings (eight shift states with Num Lock on and off), a pressed look, a click
// switch and a highlight colour. It paints its own captions and hands its touches to
// its keyboard. The key-string rules are its class functions (VirtKeyStrRules).
#include "Komponenten/VirtKeyStrings.h"
#include "Komponenten/VirtKeyTypes.h"

#include <QFont>
#include <QWidget>

#include <vector>

class TVirtKeyboard;

// The captions a key shows for one shift state.
struct TVirtKeyCaptions
{
    QString Main;
    QString Shift; // top left, only with the keyboard's ShowExtKey
    QString AltGr; // bottom right, only with the keyboard's ShowExtKey
};

// Where a caption is drawn: the font, the line box the text is drawn into and the box
// its glyphs cover.
struct TVirtKeyCaptionPlace
{
    QString Text;
    QFont Font;
    QRect Box;
    QRect Ink;
};

class BREVANT280_EXPORT TVirtKeyButton : public QWidget, public VirtKeyStrRules
{
    Q_OBJECT

public:
    static constexpr int cNoColor = 0x1FFFFFFF; // the class library's "no colour"

    // Fails with EVirtKeyError when the keyboard already has a key with that identifier.
    TVirtKeyButton(TVirtKeyboard* keyboard, const QString& keyId);
    ~TVirtKeyButton() override;

    TVirtKeyboard* Keyboard() const;
    int Index() const;

    const QString& KeyID() const { return m_keyId; }
    // Unique within the keyboard without regard to case, never empty, no "=".
    void SetKeyID(const QString& value);
    const QString& StoredID() const { return m_storedId; }
    void SetStoredID(const QString& id) { m_storedId = id; }

    int Mapping() const { return m_mapping; }
    void SetMapping(int value); // -1..255
    int NumMapping() const { return m_numMapping; }
    void SetNumMapping(int value);
    int AutoMapping() const;
    bool IsAutoMapping() const;
    int NumAutoMapping() const;
    bool NumIsAutoMapping() const;
    // Of the assignment that applies (Num Lock on or no Num Lock-off assignment: normal).
    int _Mapping() const { return IsNumKey() ? m_mapping : m_numMapping; }
    int _AutoMapping() const { return IsNumKey() ? AutoMapping() : NumAutoMapping(); }
    bool _IsAutoMapping() const { return IsNumKey() ? IsAutoMapping() : NumIsAutoMapping(); }

    const QString& String(int slot) const { return m_strings[slot]; }
    void SetString(int slot, const QString& value);
    const QString& NumString(int slot) const { return m_numStrings[slot]; }
    void SetNumString(int slot, const QString& value);
    const QString& _String(int slot) const { return IsNumKey() ? m_strings[slot] : m_numStrings[slot]; }
    // The effective key string for a shift state.
    QString KeyStrForState(TVirtShiftState state) const { return _String(VirtKeySlotForState(state)); }

    quint16 Allocation() const;
    bool NumOffExists() const;
    bool IsNumKey() const;
    bool HasSystemMapping() const;

    bool CanClick() const { return m_canClick; }
    void SetCanClick(bool value);
    bool Down() const { return m_down; }
    void SetDown(bool value);
    int HighlightColor() const { return m_highlightColor; }
    void SetHighlightColor(int bgr);
    bool Highlight() const { return m_highlightColor != cNoColor; }
    void SetHighlight(bool value);

    // Positions and sizes outside the range a layout text holds are refused (EVirtKeyError).
    int PosX() const { return x(); }
    void SetPosX(int value);
    int PosY() const { return y(); }
    void SetPosY(int value);
    void SetKeySize(int width, int height);

    // The key as a layout text holds it, and back.
    TVirtKeyDef Def() const;
    void ApplyDef(const TVirtKeyDef& def);

    // The captions for a shift state, as painted.
    TVirtKeyCaptions Captions(TVirtShiftState state) const;

    // The captions for a shift state as the key paints them.
    std::vector<TVirtKeyCaptionPlace> CaptionPlaces(TVirtShiftState state) const;

    // The keyboard's program press of this key.
    bool PressKey(bool bePressed);

    // Accessors by index, as the keyboard-layout editor drives them (unknown indexes
    // read False, 0 or "" and write nothing).
    bool GetBoolProp(int index) const;
    int GetIntProp(int index) const;
    QString GetStrProp(int index) const;
    void SetBoolProp(int index, bool value);
    void SetIntProp(int index, int value);
    void SetStrProp(int index, const QString& value);

    // The layout text names keys, not component names: a key never carries one.
    void SetName(const QString& name);

    QSize sizeHint() const override { return size(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    friend class TVirtKeyboard;
    static void CheckPos(int value);
    bool MayStandIn(const QString& keyStr) const;
    QString CaptionOf(const QString& keyStr) const;

    QString m_keyId;
    QString m_storedId;
    int m_mapping = 0;
    int m_numMapping = 0;
    std::array<QString, cVirtKeySlotCount> m_strings;
    std::array<QString, cVirtKeySlotCount> m_numStrings;
    bool m_canClick = true;
    bool m_down = false;
    int m_highlightColor = cNoColor;
    bool m_pressed = false; // mouse went down on this key
};
