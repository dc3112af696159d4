/*
 * Keeps the state of an on-screen keyboard panel in one object and declares the ways into it. Key
 * presses from registered controls arrive through eventFilter, touches through the private
 * DoButton handlers. Both go through LoadControlStates, which settles m_shiftState and m_toggle,
 * before KeyEvent decides and SendKey types through m_sender. Two timers share that state: one
 * repeats a held key, the other refreshes the down look of the keys. The enumerators walk the key
 * list by index.
 */
#pragma once
#include "Brevant280Export.h"
// The on-screen touch keyboard: a panel whose children are key buttons laid out from a
// keyboard layout text. It serves registered edit controls of this application: it shows
// itself next to them when they get the focus and turns touches on its keys into key
// events for the focused widget (TVirtKeySender); modifiers and lock keys are held by
// the panel. Physical keys typed in a registered control can be replaced by what the
// matching panel key types.
#include "platform/core/Hook.h"
#include "Komponenten/VirtKeyButton.h"
#include "Komponenten/VirtKeyLayout.h"
#include "Komponenten/VirtKeySender.h"

#include <QFrame>
#include <QPointer>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>

class TButtonEnumerator;

class BREVANT280_EXPORT TVirtKeyboard : public QFrame
{
    Q_OBJECT

public:
    explicit TVirtKeyboard(QWidget* parent = nullptr);
    ~TVirtKeyboard() override;

    // ---- events (empty until assigned) ----
    std::function<void(TVirtKeyboard*, TVirtKeySource, bool& allowed)> OnShow;
    std::function<void(TVirtKeyboard*, TVirtKeySource, bool& allowed)> OnHide;
    std::function<void(TVirtKeyboard*, TVirtKeySource, TVirtKeyButton*, int mapping, TVirtShiftState, bool& allowed)> OnKeyAllowed;
    std::function<void(TVirtKeyboard*, TVirtKeySource, TVirtKeyButton*, int mapping, TVirtShiftState, bool down,
                       TVirtKeyAllowed& allowed)>
        OnKeyEvent;
    std::function<void(TVirtKeyboard*, TVirtKeyButton*)> OnBtnKeyPress;
    // Called for a physical key that no panel key has replaced and that carries text. A null key
    // on return drops the press, another character is sent to the control in place of the typed
    // one, and an unchanged one lets the original event through.
    std::function<void(QWidget* sender, QChar& key)> OnConKeyPress;
    std::function<void(TVirtKeyboard*)> OnChanged;
    std::function<bool(TVirtKeyboard*, const QString& layoutName, QString& layoutData, TVirtKeyLoadOptions& options)> OnGetLayout;
    std::function<bool(TVirtKeyboard*, bool doLoad, const QString& fontName, const QString& fontFileName)> OnFontRequest;
    std::function<void(TVirtKeyboard*)> OnClick;
    // Called only when KeyAllowed passes the key that was double-clicked.
    std::function<void(TVirtKeyboard*)> OnDblClick;
    // The point is in the panel's coordinates, converted from those of the key under the pointer.
    std::function<void(TVirtKeyboard*, Qt::KeyboardModifiers, QPoint)> OnMouseMove;

    // Lock and toggle keys the keyboard keeps, in this order.
    static constexpr int cToggleKeysA[5] = {144, 20, 145, 45, 21};

    // Class hooks shared by all keyboards.
    static Hook<void(TVirtKeyboard* sender, const QString& text)> FOnLogging;
    static Hook<bool(TVirtKeyboard* sender, int mapping, TVirtShiftState state)> FOnSysMapping;

    // ---- keys ----
    int KeyCount() const { return int(m_keys.size()); }
    TVirtKeyButton* GetKey(int index) const;
    const QList<TVirtKeyButton*>& Keys() const { return m_keys; }
    TVirtKeyButton* AddKey(int alignKeyIndex, bool atNewLine);
    void DeleteKey(int index);
    void Clear();
    TVirtKeyButton* FindKey(const QString& keyId) const;
    TVirtKeyButton* FindKey(int map, bool isDown, int* offset = nullptr) const;
    TVirtKeyButton* FindKey(int map, TVirtShiftState state, int* offset = nullptr) const;
    QStringList GetKeyList() const; // KeyIDs in key order; the index is the key's position
    // Enumerators over the keys, first to last or last to first.
    std::unique_ptr<TButtonEnumerator> GetEnumerator() const;
    std::unique_ptr<TButtonEnumerator> ForwardKeys() const { return GetEnumerator(); }
    std::unique_ptr<TButtonEnumerator> ReverseKeys() const;

    // ---- layout text ----
    void LoadKeyboardLayout(const QString& layoutName, const QString& data, TVirtKeyLoadOptions loadOptions);
    bool SaveKeyboardLayout(QString& data, TVirtKeyLoadOptions saveOptions);
    static QString EncodeEvilChars(const QString& s) { return VirtKeyLayoutEscape::EncodeEvilChars(s); }
    static QString DecodeEvilChars(const QString& s) { return VirtKeyLayoutEscape::DecodeEvilChars(s); }
    TVirtKeyLoadState LoadState() const { return m_loadState; }

    // ---- update bracket ----
    void BeginUpdate() { ++m_updateCount; }
    // Each BeginUpdate needs its EndUpdate: as long as m_updateCount is above zero, DoRepeatKey
    // and DoSyncTimer return without doing anything.
    void EndUpdate();

    // ---- properties ----
    const QString& LayoutName() const { return m_layoutName; }
    void SetLayoutName(const QString& value); // requests the layout by that name
    void SetNewLayoutName(const QString& value);
    const QString& Comment() const { return m_comment; }
    void SetComment(const QString& value);
    const QString& FontName() const { return m_fontName; }
    void SetFontName(const QString& value);
    int FontSize() const { return m_fontSize; }
    void SetFontSize(int value);
    int FontSmall() const { return m_fontSmall; }
    void SetFontSmall(int value);
    const QString& FontFile() const { return m_fontFile; }
    void SetFontFile(const QString& value);
    bool FontLoadet() const;
    bool ShowExtKey() const { return m_showExtKey; }
    void SetShowExtKey(bool value) { m_showExtKey = value; } // without notifying (the editor's save)
    void SetShowExtKeyNotify(bool value);
    TVirtShiftState ShiftState() const { return m_shiftState; }
    void SetShiftState(TVirtShiftState value);
    bool CtrlDown() const { return m_shiftState.testFlag(ssCtrl); }
    void SetCtrlDown(bool value);
    bool AltDown() const { return m_shiftState.testFlag(ssAlt); }
    void SetAltDown(bool value);
    bool ShiftDown() const { return m_shiftState.testFlag(ssShift); }
    void SetShiftDown(bool value);
    // Codes outside 0 to 255 answer false, so a mapping that has no slot in m_toggle may be
    // passed.
    bool ToggleOn(int code) const { return code >= 0 && code < 256 && m_toggle[code]; }
    bool NumOn() const { return m_toggle[144]; }
    void SetNumOn(bool value) { ChangeToggle(144, value); }
    bool CaptialOn() const { return m_toggle[20]; }
    void SetCaptialOn(bool value) { ChangeToggle(20, value); }
    bool ScrollOn() const { return m_toggle[145]; }
    void SetScrollOn(bool value) { ChangeToggle(145, value); }
    int Highlight() const;
    void SetHighlight(int index);
    TVirtKeyOptions Options() const { return m_options; }
    void SetOptions(TVirtKeyOptions value);
    int VisibleShortCutKey() const { return m_shortCutKey; }
    TVirtShiftState VisibleShortCutShift() const { return m_shortCutShift; }
    // Key 0 means no shortcut. The physical Escape then no longer hides the panel either, since
    // DoControlKeyDown tests for a shortcut in both cases.
    void SetVisibleShortCut(int key, TVirtShiftState shift);
    QWidget* RegisteredControl(int index) const;
    void SetRegisteredControl(int index, QWidget* control);

    // Accessors by index, as the keyboard-layout editor drives them.
    bool GetBoolProp(int index) const;
    int GetIntProp(int index) const;
    QString GetStrProp(int index) const;
    void SetBoolProp(int index, bool value);
    void SetIntProp(int index, int value);
    void SetStrProp(int index, const QString& value);

    // ---- input ----
    void RegisterControl(QWidget* control);
    void UnregisterControl(QWidget* control);
    bool IsRegistered(QWidget* control) const;
    bool RegisteredControlIsActive() const;
    void Show(QWidget* atControl, bool doRegister, bool updatePosition);
    // Answers from what the panel holds, not from m_sender: modifiers from m_shiftState, 144 from
    // m_toggle, other codes from the down state of the panel keys.
    bool KeyIsDown(int key) const;
    bool PressKey(TVirtKeyButton* key, bool bePressed);
    // Works for codes without a panel key as well, while the overload above needs a key that is
    // not null.
    bool PressKey(int key, bool bePressed);
    static TVirtShiftState ShiftStateFromBool(bool ctrl, bool alt, bool shift);
    static bool GlobalMappingExists(int mapping, TVirtShiftState state);
    bool SystemMappingExists(int mapping, TVirtShiftState state);
    // After the keyboard is set up in code: layout request, font, registered slots, states.
    void Loaded();

    // The application's keyboard the panel types on.
    TVirtKeySender& Sender() { return m_sender; }
    // Both repeat times are in milliseconds, as QTimer takes them.
    int RepeatDelay() const { return m_repeatDelay; }
    int RepeatSpeed() const { return m_repeatSpeed; }
    bool RepeatRunning() const { return m_repeatTimer.isActive(); }
    TVirtKeyButton* RepeatKey() const { return m_repeatKey; }
    // One tick of the repeat timer and of the sync timer (the timers call these).
    void DoRepeatKey();
    void DoSyncTimer();

    // ---- layout fonts: application fonts only ----
    static void LoadFontFile(const QString& fontFileName, bool loadAsPrivateFont);
    static void UnloadFontFile(const QString& fontFileName, bool unloadAnPrivateFont);
    static int ColorDarken(int bgr);
    static int ColorLighten(int bgr);
    void DoLog(const QString& text);

    // ---- the change routine (keys use it too) ----
    void ChangeBool(bool& field, bool value, bool marks);
    void ChangeInt(int& field, int value, bool marks, int low, int high);
    void ChangeString(QString& field, const QString& value, bool marks);
    void Changed();

    // Hands back the current size, so a Qt layout is told to keep the panel as it is instead of
    // deriving a size from its children.
    QSize sizeHint() const override { return size(); }

protected:
    // Asked last, after the options for the source have agreed; false leaves the panel hidden.
    virtual bool DoShow(TVirtKeySource source);
    // Here false keeps the panel on screen, though the key repeat has been stopped by then.
    virtual bool DoHide(TVirtKeySource source);
    // Receives the verdict KeyAllowed worked out and returns the one that counts, so an override
    // can permit a refused key or refuse a permitted one. The key is null when no panel key
    // matches a physical one.
    virtual bool DoKeyAllowed(TVirtKeySource source, TVirtKeyButton* key, int mapping, TVirtShiftState state, bool allowed);
    // KeyEvent knows three answers: 0 ends the event with nothing sent, cVirtKeyHandled ends it as
    // done with nothing sent, and any other value goes on to the sending rules.
    virtual TVirtKeyAllowed DoKeyEvent(TVirtKeySource source, TVirtKeyButton* key, int mapping, TVirtShiftState state,
                                       bool down, TVirtKeyAllowed allowed);
    virtual void DoChanged();
    virtual bool DoGetLayout(const QString& layoutName, QString& layoutData, TVirtKeyLoadOptions& loadOptions);
    virtual bool DoFontRequest(bool doLoad, const QString& fontName, const QString& fontFileName);
    // Consulted only for a mapping that GlobalMappingExists does not know, with the state cut down
    // to Shift, Alt and Ctrl.
    virtual bool DoSysMapping(int mapping, TVirtShiftState state);

    // Watches the registered controls; true swallows a key event, false lets it go on to the
    // control.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Gives the keys access to the private DoButton handlers below.
    friend class TVirtKeyButton;
    class TimerGuard;

    // keys joining and leaving
    void KeyJoined(TVirtKeyButton* key);
    void KeyLeft(TVirtKeyButton* key);
    void DoResize();
    void FitToKeys();
    void RequestLayout();
    void LoadLayoutFont();
    void UnloadLayoutFont();
    void ChangeToggle(int code, bool value);
    void ApplyFontToControls();

    // input
    void LoadControlStates(TVirtKeySource source, TVirtShiftState state = {}, bool down = false, int key = 0);
    bool KeyAllowed(TVirtKeySource source, TVirtKeyButton* key, TVirtShiftState state, int mapping);
    bool KeyEvent(TVirtKeySource source, TVirtKeyButton* key, int mapping, TVirtShiftState state, bool down);
    // active 0 means release, anything else press. For lock keys it is the wanted lock state, and
    // cVirtKeyHandled there asks for a tap whatever the state.
    void SendKey(int code, const QString& keyStr, int active);
    void ShowKeyboard(TVirtKeySource source, QWidget* atControl, bool atPosition);
    void HideKeyboard(TVirtKeySource source);
    void StartRepeat(TVirtKeyButton* key);
    void StopRepeat();
    QWidget* FocusedRegisteredControl() const;
    TVirtShiftState MouseState(Qt::KeyboardModifiers modifiers) const;
    void UpdateKeyCursor(TVirtKeyButton* key);

    void DoControlEnter(QWidget* control);
    void DoControlExit(QWidget* control);
    bool DoControlKeyDown(QWidget* control, QKeyEvent* event);
    bool DoControlKeyUp(QWidget* control, QKeyEvent* event);
    void TakeCapsLockFrom(const QKeyEvent* event, TVirtShiftState shift);
    void DoButtonCanClick(TVirtKeyButton* key);
    void DoButtonDown(TVirtKeyButton* key, Qt::KeyboardModifiers modifiers);
    void DoButtonUp(TVirtKeyButton* key, Qt::KeyboardModifiers modifiers);
    void DoButtonPress(TVirtKeyButton* key);
    void DoButtonDblClick(TVirtKeyButton* key);
    void DoButtonMouseMove(TVirtKeyButton* key, Qt::KeyboardModifiers modifiers, QPoint pos);
    void DoAppStateChanged(Qt::ApplicationState state);

    QList<TVirtKeyButton*> m_keys;
    // Guarded pointers, because a control may be destroyed while it is still registered.
    QList<QPointer<QWidget>> m_registered;
    std::array<QPointer<QWidget>, 2> m_regSlots;
    QString m_layoutName;
    QString m_comment;
    QString m_fontName;
    QString m_fontFile;
    int m_fontSize = 9;
    int m_fontSmall = 7;
    // The modifiers the panel counts as held. KeyEvent picks the text of a key by this field, so
    // it has to be brought up to date first.
    TVirtShiftState m_shiftState;
    // Lock state by key code, for instance m_toggle[20] for CaptialOn. Code that indexes it
    // directly has to stay within 0 to 255.
    std::array<bool, 256> m_toggle{};
    bool m_showExtKey = true;
    QTimer m_syncTimer;
    QTimer m_repeatTimer;
    TVirtKeyOptions m_options = TVirtKeyOptions::fromInt(cDefaultVirtKeyOptions);
    // True while the panel itself sends input. eventFilter then lets everything through, which
    // keeps the panel from answering its own keys, and SendKey throws if it is entered again.
    bool m_sending = false;
    // With 500 and 100 a held key repeats for the first time after 500 ms, then at 600, 700 and so
    // on.
    int m_repeatDelay = 500;
    int m_repeatSpeed = 100;
    // Becomes null by itself if the key is deleted; DoRepeatKey checks for that before it uses the
    // key.
    QPointer<TVirtKeyButton> m_repeatKey;
    // The shift state at the time of the press; each repeat passes it on to KeyEvent.
    TVirtShiftState m_repeatShift;
    int m_updateCount = 0;
    // A counter rather than a flag, so scopes that hold off the timers can be nested; ticks do
    // nothing until it is back at zero.
    int m_timerDisable = 0;
    bool m_updatePending = false;
    // While this is set, both PressKey overloads throw, and so does an attempt to show the hidden
    // panel.
    bool m_loading = false;
    TVirtKeyLoadState m_loadState = klsEmpty;
    int m_shortCutKey = 0;
    TVirtShiftState m_shortCutShift;
    TVirtKeySender m_sender;
    bool m_fontLoadedHere = false;
};

// Walks the keys of a keyboard; starts before the first key (or after the last).
class TButtonEnumerator
{
public:
    // Keeps a plain pointer, so the keyboard has to outlive the enumerator.
    explicit TButtonEnumerator(const TVirtKeyboard* keyboard)
        : m_keyboard(keyboard)
    {
    }
    virtual ~TButtonEnumerator() = default;
    // Has to be called before the first Current. With three keys the index goes from -1 to 0, 1
    // and 2; the fourth call reaches 3 and returns false. KeyCount is read on each call, so a key
    // appended during the walk is still visited.
    virtual bool MoveNext() { return ++m_index < m_keyboard->KeyCount(); }
    TVirtKeyButton* Current() const { return m_keyboard->GetKey(m_index); }

protected:
    const TVirtKeyboard* m_keyboard;
    int m_index = -1;
};

// Same protocol from the other end: with three keys the index starts at 3, MoveNext steps to 2, 1
// and 0, then reaches -1 and returns false.
class TReverseButtonEnumerator : public TButtonEnumerator
{
public:
    explicit TReverseButtonEnumerator(const TVirtKeyboard* keyboard)
        : TButtonEnumerator(keyboard)
    {
        // Set in the body because a base-class member cannot be named in this constructor's
        // initializer list. The count is taken once, so keys appended later are not visited.
        m_index = keyboard->KeyCount();
    }
    bool MoveNext() override { return --m_index >= 0; }
};
