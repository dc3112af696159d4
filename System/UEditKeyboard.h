#pragma once
// The window "Keyboard-Layouts": the shortcuts of the edit controls on one page, the
// on-screen keyboard layouts on the other. A layout is loaded into a live keyboard and
// edited key by key; every change goes back into kblay_data of the row at once (the row
// is then in edit state and posted by the header, the page change or its question).
// The rules live in UEditKeyboard.Core; this unit wires them to the controls.
#include "System/UEditKeyboard.Core.h"
#include "outside/Heskel280/UModulForm.h"

#include <QPointer>

#include <array>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class TKeyLayout;
class TQorCompEventListener;
class TQorDBGrid2;
class TQorGridView;
class TServSQL2;
class TVirtKeyButton;
class TVirtKeyboard;

class TFormEditKeyboard : public TModulForm
{
    Q_OBJECT
public:
    explicit TFormEditKeyboard(QObject* owner);
    ~TFormEditKeyboard() override;

    // ---- components ----
    QTabWidget* Pages = nullptr;
    QWidget* pageShortCut = nullptr;
    QWidget* pageKeyLayout = nullptr;
    QAction* btCacheUpdate = nullptr;
    TKeyLayout* sqlKeyLayout = nullptr;
    TServSQL2* sqlShortCut = nullptr;
    TServSQL2* sqlKeyCode = nullptr;
    TServSQL2* sqlKeyState = nullptr;
    TQorDBGrid2* gridKeyLayoutCX = nullptr;
    TQorGridView* gridKeyLayout = nullptr;
    TQorGridView* gridShortCut = nullptr;
    TQorCompEventListener* IsAdminListener = nullptr;

    TVirtKeyboard* keyKeyLayout = nullptr;
    QLineEdit* edKeyID = nullptr;
    QComboBox* cbMap = nullptr;
    QToolButton* lbMap = nullptr;
    QLineEdit* edPosX = nullptr;
    QLineEdit* edPosY = nullptr;
    QLineEdit* edWidth = nullptr;
    QLineEdit* edHeight = nullptr;
    // The eight key-string edits in window order (states 0, 1, 4, 5, 2, 3, 6, 7).
    std::array<QLineEdit*, cVirtKeySlotCount> KeyEdits{};
    QToolButton* btNum = nullptr;
    QListWidget* listLayoutButtons = nullptr;
    QToolButton* btAlphaSort = nullptr;
    QToolButton* btIndexSort = nullptr;
    QPushButton* btCreateKey = nullptr;
    QMenu* menuCreateKey = nullptr;
    QAction* miCreateKeyBehind = nullptr;
    QAction* miCreateKeyNewLine = nullptr;
    QPushButton* btDeleteKey = nullptr;
    QPushButton* btLoadLayout = nullptr;
    QPushButton* btExportLayout = nullptr;
    QComboBox* edFontName = nullptr;
    QLineEdit* edFontSize = nullptr;
    QLineEdit* edFontSmallSize = nullptr;
    QLineEdit* edFontFileName = nullptr;
    QPlainTextEdit* meComment = nullptr;
    QCheckBox* cbShowExtKey = nullptr;
    QGroupBox* gbPreview = nullptr;
    QLineEdit* edLayoutPreview = nullptr;
    QLineEdit* edPreviewText = nullptr;
    QCheckBox* cbShowPreview = nullptr;
    QCheckBox* CheckBox2 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QMenu* menuKeyLayout = nullptr;
    QAction* miLoadFontFile = nullptr;
    QAction* miRemoveFontFile = nullptr;
    QAction* miLoadPrivateFontFile = nullptr;
    QAction* miRemovePrivateFontFile = nullptr;

    TVirtKeyboard* keyShortCuts = nullptr;
    QGroupBox* panelShortCuts = nullptr;
    QCheckBox* cbShortCutsFull = nullptr;
    QCheckBox* cbShortCutsCtrl = nullptr;
    QCheckBox* cbShortCutsAlt = nullptr;
    QCheckBox* cbShortCutsShift = nullptr;

    // ---- state ----
    int FNoKeyEvents = 0;
    bool FMapping = false;
    UEditKeyboard::TKeyLayoutEditor& Editor() { return *m_editor; }
    bool FLayoutLoadet() const { return m_editor->FLayoutLoadet; }
    TVirtKeyLoadOptions FLoadOptions() const { return m_editor->FLoadOptions; }

    // ---- routines ----
    void LoadKeyLayout(bool loadEdits);
    bool SaveKeyLayout(QString& text);
    void LoadKey(bool loadEdits, bool disable);
    void SaveKey(bool reloadLayout);
    void CheckLoadedKeyLayout();
    bool CheckKeyIDEdit();
    void CheckKeyEditFont(QLineEdit* edit);
    int EditControlToState(QObject* control) const;
    QLineEdit* StateToEditControl(int state) const;
    bool ControlIsKeyEdit(QObject* control) const;
    void UnloadFontFile();
    void VirtKeyLogging(TVirtKeyboard* sender, const QString& text);
    void IsAdminListenerEvent(int flags);

    // The selected key (its index in the keyboard), -1 for none.
    int SelectedKeyIndex() const;
    QString SelectedKeyID() const;
    void SelectKey(const QString& keyId);

    // Commands of the buttons and menus.
    void CreateKey(bool atNewLine);
    void DeleteKey();
    void ImportLayout();
    void ExportLayout();
    void LoadFontFileClick(bool privateFont);
    void RemoveFontFileClick(bool privateFont);
    void UpdateFontMenu();
    void NumClick();
    void StartMapping();
    void EditKeyStr(QLineEdit* edit);
    // Marks the keys of the shortcut keyboard (after scroll, edit, post and the boxes).
    void MarkShortCuts(bool fromDataSet);

    // The layout and the state of the shortcut keyboard.
    const UEditKeyboard::TShortCutMarks& ShortCutMarks() const { return m_marks; }
    int ShortCutState() const;

    // Keyboard events of both keyboards (public so that tests can drive them as a click does).
    bool LayoutRequest(const QString& layoutName);
    TVirtKeyAllowed LayoutKeyEvent(TVirtKeyButton* key, int mapping, TVirtShiftState state, bool down);
    bool ShortCutKeyAllowed(TVirtKeySource source, TVirtKeyButton* key, int mapping, TVirtShiftState state);
    TVirtKeyAllowed ShortCutKeyEvent(TVirtKeySource source, TVirtKeyButton* key, int mapping, TVirtShiftState state, bool down);
    bool ShortCutLayoutRequest(const QString& layoutName, QString& data);

    // The key a Ctrl/Shift arrow changes; true when handled.
    bool ArrowKey(int qtKey, Qt::KeyboardModifiers modifiers);

protected:
    void DoCreate() override;
    bool CloseQuery() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildLayoutPage();
    void BuildShortCutPage();
    void LayoutAfterScroll(bool fromDataSet);
    void LayoutDataChange();
    void EditChanged(QObject* sender);
    void OptionChanged();
    void PageChanging(int index);
    void FollowPage();
    void SetPreviewMode(int mode, QObject* editFocus);
    void Log(const QString& text);
    void FillKeyList();
    void StoreText(const QString& text);
    UEditKeyboard::TKeyEditTexts EditTexts() const;

    std::unique_ptr<UEditKeyboard::TKeyLayoutEditor> m_editor;
    UEditKeyboard::TShortCutMarks m_marks;
    int m_logLine = 0;
    int m_currentPage = 0;
    bool m_pageReverting = false;
};
