#pragma once
// The data-aware controls' framework: forwarding a control's enter, exit and change to its
// form controller, the key under which a control's last value is remembered per user, the
// disabled look of text edits, guarded focus with a message, the row limit of look-up
// SQL, keyboard-shortcut texts, the memo-window hook, and the globals of the controls (the
// skin switch and the shared icon list and cell styles, which the package data module
// publishes while it exists, nullptr otherwise). The control classes live in
// QorDBControls.Edit.h, .Check.h, .Pick.h, .Date.h, .Navigator.h and QorTimeEdit.h.
#include "platform/core/Hook.h"
#include "Brevant280Export.h"
#include "Komponenten/TavrinCommonVcl.h"
#include "Komponenten/TavrinUtils.FormLookup.h"
#include "platform/data/DataSource.h"
#include "platform/ui/Graphics.h"

#include <QFont>
#include <QStringList>
#include <functional>

class TForm;
class TKitEdit;
class QLineEdit;
class QKeyEvent;
class TFormFastSearch;
class TServSQL2;

namespace QorDBControls {

// Starts a module by its form class name; the host program fills it. AParams alternate name
// and value; ACaller is the calling form; AReserved is passed as nullptr by every caller.
// Returns the module's form, which may be nullptr.
using TDoStartModuleByClassProc = std::function<TForm*(const QString& AModulClassName,
    const QStringList& AParams, TForm* ACaller, QObject* AReserved)>;
extern BREVANT280_EXPORT Hook<TDoStartModuleByClassProc> DoStartModuleByClass;

// 0: edit and page controls take the native look without skin; 1: skins.
extern BREVANT280_EXPORT int UseSkin;
extern BREVANT280_EXPORT TImageList* DBControlsImagesList;
extern BREVANT280_EXPORT TcxStyle* StyleLink;
extern BREVANT280_EXPORT TcxStyle* StyleInfoBk;
extern BREVANT280_EXPORT TcxStyle* StyleInfoBk_Link;
// Header glyphs: image 92 (link) and image 11 (information) of the icon list.
extern BREVANT280_EXPORT QPixmap* StyleLinkIcon;
extern BREVANT280_EXPORT QPixmap* StyleInfoHeaderIcon;

// The disabled look of text edits: background $ECEAEB (RGB 235, 234, 236).
inline constexpr int DisabledColor = 15526635;
BREVANT280_EXPORT QColor DisabledQColor();

// Forward the control's focus and change to its controller (when it answers ITavrinControl
// and has one). Errors travel on with a call-path step naming the component.
BREVANT280_EXPORT void TavrinEnter(QObject* component);
BREVANT280_EXPORT void TavrinExit(QObject* component);
BREVANT280_EXPORT void TavrinChange(QObject* component);
// The last-value key of a control ("" for classes that keep none).
BREVANT280_EXPORT QString Tavrin_LastValueName_Get(QObject* component, bool alternativeLoad);
// The module part of a last-value key: the name of the form that holds the component.
BREVANT280_EXPORT QString LastValueModulName(const QObject* component);
// Posts a kit edit's pending text and saves the control's value when the user changed it.
BREVANT280_EXPORT void Tavrin_LastValue_Save(QObject* component);

// The read-only look of a text edit that stays enabled.
BREVANT280_EXPORT void TAVRIN_SetDisabled(TKitEdit* edit);
BREVANT280_EXPORT bool TAVRIN_GetDisabled(const TKitEdit* edit);
// Focuses the control, selects a text edit's whole text and shows makeText(errorTxtNr) as
// error (critical, raising, with doException) when errorTxtNr is not 0.
BREVANT280_EXPORT void TAVRIN_SetFocusSelectAll_Error(QWidget* control, int errorTxtNr, bool doException);
// The guarded SetFocus of the edit controls: a failure names the hidden or disabled parent.
BREVANT280_EXPORT void GuardedSetFocus(QWidget* control, const QString& className);

// True when the SQL already ends with a row limit (LIMIT n|:p|ALL, OFFSET, FETCH ... ONLY),
// judged by the SQL scanner so that literals and comments do not count.
BREVANT280_EXPORT bool HasRowLimit(const QString& sql);
// The SQL with trailing blanks, ";" and a trailing comment removed, and the line
// "LIMIT 100" added unless it ends with a row limit.
BREVANT280_EXPORT QString WithRowLimit(const QString& sql);

// The keyboard-shortcut text of a key (virtual-key code and shift state reduced to Shift 1,
// Alt 2 and Ctrl 4); found false when none is defined or the cache cannot be read.
BREVANT280_EXPORT QString ShortcutTextFor(int virtualKey, Qt::KeyboardModifiers modifiers, bool* found);
// Replaces the edit's selection with the shortcut text of the key; true (key consumed)
// when a text was inserted. Read-only edits and password edits insert nothing.
BREVANT280_EXPORT bool InsertShortcutText(QLineEdit* edit, int virtualKey, Qt::KeyboardModifiers modifiers);

// Runs a control's key-down handler for a key event. A key without a virtual-key code (a
// character such as @, € or µ typed on any layout) never reaches the handler and goes to
// the widget unchanged; only a handler that sets a known key to 0 consumes it. Returns
// true when the widget's own key handling is still to run (nothing consumed, no error).
using TKeyDownHandler = std::function<void(quint16& key, Qt::KeyboardModifiers shift)>;
BREVANT280_EXPORT bool RunKeyDown(QKeyEvent* event, const TKeyDownHandler& handler);

// Sets up the fast-search popup of an edit (and grids, tree lists).
BREVANT280_EXPORT void InitPubFastSearchForm(QWidget* editComponent, TFormFastSearch*& fastSearchForm,
                                             TServSQL2*& fastSearchQuery);

// The shared label font of the visual controls (QorControls::LabelFont), "Arial" 8 while
// the visual controls are not started.
BREVANT280_EXPORT QFont QorLabelFont();

// Registers the controls with the class registry; the palette page and groups are data.
BREVANT280_EXPORT void Register();
extern BREVANT280_EXPORT const QString PalettePage;
BREVANT280_EXPORT QList<QStringList> PaletteGroups();

} // namespace QorDBControls

// The memo window that the memo controls edit their text in. Its module name is its
// AlternativeClassName when set, else its class name.
class BREVANT280_EXPORT TAbstractMemoForm : public TQorBaseForm, public IFindModuleName
{
    Q_OBJECT
    Q_INTERFACES(IFindModuleName)

public:
    explicit TAbstractMemoForm(QObject* owner = nullptr, QWidget* parent = nullptr);
    QString AlternativeClassName;
    QString GetModulName() override;
};

namespace QorDBControls {
// Returns a new memo window owned by the given control; the host installs it. Empty: a
// memo window cannot be opened (raises).
using TMemoFormConstructor = std::function<TAbstractMemoForm*(QObject* owner)>;
extern BREVANT280_EXPORT Hook<TMemoFormConstructor> GetMemoFormConstructor;
// Calls the hook; raises when it is empty or returns nothing.
BREVANT280_EXPORT TAbstractMemoForm* CreateMemoForm(QObject* owner);
// The caption of a memo window for a field.
BREVANT280_EXPORT QString MemoCaption(const TField* field);
} // namespace QorDBControls

// The maker's data source: a plain data source.
class BREVANT280_EXPORT TQorDataSource : public TDataSource
{
    Q_OBJECT
public:
    explicit TQorDataSource(QObject* owner = nullptr)
        : TDataSource(owner)
    {
    }
};
