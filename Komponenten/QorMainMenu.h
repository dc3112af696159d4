#pragma once
#include "Brevant280Export.h"
// The system's menus: the menu item with a caption by text number, item actions and
// module links (TQorMenuItem), the tool buttons, the built-in module links
// (TLinkModulConstraints) and the database-driven context menu of grids, trees and edits
// (TQorPopupMenu), which builds its run-time items for the record under the cursor each
// time it pops up.
#include "platform/core/Hook.h"
#include "Komponenten/QorMenuTarget.h"
#include "Komponenten/UPrintSettings.h"
#include "platform/ui/Menus.h"

#include <QHash>
#include <QLocale>
#include <QPair>
#include <QPointer>
#include <QStringList>
#include <QToolButton>
#include <QVariant>
#include <functional>
#include <memory>

class TDataSource;
class TForm;
class TPrintSettings;
class TQorClass2;
class TQorGridView;
class TQorPopupMenu;
class TQorQuery2;


enum TItemAction { iaNone, iaAutoFill, iaRecordMenu };

enum TLinkToModul {
    lmNone, lmArtikel, lmAdress, lmKSV, lmAVOR, lmSTV, lmVerkauf, lmVerkaufDok, lmVerkaufAnfrage, lmEinkauf,
    lmEinkaufDok, lmABK, lmProjekt, lmLagAbABK, lmLagLifsch, lmLagPermInv, lmLagzu, lmLagWendat,
    lmLagLieferscheinDok, lmEinkaufAnfrage
};
constexpr int LinkToModulCount = 20;

struct TLinkToModul_Params {
    const char* Modul;
    const char* Params;
    int TextNr;
    int Image;
    const char* Input;
};
BREVANT280_EXPORT const TLinkToModul_Params& LinkToModulParams(TLinkToModul link);

// A built-in module link of a control: the module of the row and the controls that give
// its parameter values.
class BREVANT280_EXPORT TLinkModulConstraints : public QObject
{
    Q_OBJECT

public:
    explicit TLinkModulConstraints(QObject* control);
    QObject* Control() const { return m_control; }
    TLinkToModul LinkToModul() const { return m_link; }
    void SetLinkToModul(TLinkToModul link);
    QString LinkToModulControlNames;
    // Starts the module through QorDBControls::DoStartModuleByClass; nothing for lmNone.
    void Execute();

private:
    QObject* m_control;
    TLinkToModul m_link = lmNone;
};

// The record-parameter group of an item (built by the record-parameter items of the menu).
class BREVANT280_EXPORT TPopupRecNoParams : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    bool Enable = false;
    QString PName() const { return m_pname; }
    // Clears TableName; a name loads it from the parameter's definition.
    void SetPName(const QString& name);
    QString TableName() const { return m_tableName; }
    void Assign(const TPopupRecNoParams& source);

private:
    QString m_pname;
    QString m_tableName;
};

// The form the record-menu action opens (set by the host).
class IQorMenuForm
{
public:
    virtual ~IQorMenuForm() = default;
    virtual void MenuCreate(const QString& tableName, const QString& dbrid, int reserved, const QString& category) = 0;
    virtual void Show() = 0;
};
Q_DECLARE_INTERFACE(IQorMenuForm, "{49566EEA-F30A-48B8-9D8C-F45046FBD37C}")

class BREVANT280_EXPORT TQorMenuItem : public TMenuItem
{
    Q_OBJECT
    Q_PROPERTY(int TextNr READ TextNr WRITE SetTextNr)
    Q_PROPERTY(bool _MoveAfterAutoLinks MEMBER _MoveAfterAutoLinks)

public:
    explicit TQorMenuItem(QObject* owner = nullptr);
    ~TQorMenuItem() override;

    int TextNr() const { return m_textNr; }
    void SetTextNr(int number);
    TItemAction _ItemAction = iaNone;
    bool _MoveAfterAutoLinks = false;
    TLinkModulConstraints* _LinkModul() const { return m_linkModul.get(); }
    TPopupRecNoParams* _RecNoParams() const { return m_recNoParams.get(); }
    void Set_RecNoParams(const TPopupRecNoParams& params) { m_recNoParams->Assign(params); }

    bool IsAutoLink() const { return m_isAutoLink; }
    // Built at run time: removed by the next popup of its menu, whatever IsAutoLink says.
    bool IsRunTimeItem() const { return m_runTime; }
    QString AutoLinkModulName() const { return m_autoLinkModulName; }
    QStringList AutoLinkFieldValues() const { return m_autoLinkFieldValues; }
    void SetIsAutoLink();
    void SetIsAutoLink(const QString& modulName, const QStringList& fieldValues);

    QString DataString;
    QVariant DataValue;
    bool TxtLoaded = false;

    // Inserts a new item captioned "new" after this one (design-time action).
    void DoOneItem(bool value);

    // Items from the rows of a query with the columns menubez, menudata (and menuicon).
    void LoadItemsFromQuery(TQorQuery2& query, std::function<void(QObject*)> clickEvent, bool makeAutoLink,
                            TMenuItem* afterThisItem = nullptr, const QString& dataValue = {});
    void LoadItemsFromQuery(TQorClass2& query, std::function<void(QObject*)> clickEvent, bool makeAutoLink,
                            TMenuItem* afterThisItem = nullptr, const QString& dataValue = {});
    void LoadItemsFromQuery(const QString& sql, std::function<void(QObject*)> clickEvent, bool makeAutoLink,
                            TMenuItem* afterThisItem = nullptr, const QString& dataValue = {});
    void LoadItemsFromQuery(const QString& sql, const QVariant& param, std::function<void(QObject*)> clickEvent,
                            bool makeAutoLink, TMenuItem* afterThisItem = nullptr, const QString& dataValue = {});

    void Click() override;

    // --- record-parameter items (QorMainMenu.RecNoParams.cpp)
    // One value of the item's enumeration: whether it is set, and its sub item's name.
    struct TEnum {
        bool Status = false;
        QString ItemName;
    };
    // The enum dictionary (code -> value), in the order of the parameter's values.
    const QList<QPair<QString, TEnum>>& EnumDict() const { return m_enums; }
    bool RecNoExclusive() const { return m_recNoExclusive; }
    bool RecNoGridValue() const { return m_recNoGridValue; }
    // The codes whose Status is set, joined by ","; for an exclusive item with more than
    // one, the user is asked whether to go on (false: No, nothing should be written).
    QString GetEnumsString(bool* confirmed = nullptr) const;
    // Whether the comma text `values` (blanks split as well, quotes keep parts together)
    // holds `code`, without regard to case.
    static bool isCodeInString(const QString& code, const QString& values);

    // The record menu's form class (set by the host); it must implement IQorMenuForm.
    static Hook<QObject*(QObject* owner)> MenuFormClass;

private:
    void doClick();
    void openLinkedModule();
    void autoFill(const struct TQorMenuDestination& dest);
    void openRecordMenu(const struct TQorMenuDestination& dest);

    int m_textNr = 0;
    bool m_isAutoLink = false;
    bool m_runTime = false;
    QString m_autoLinkModulName;
    QStringList m_autoLinkFieldValues;
    std::unique_ptr<TPopupRecNoParams> m_recNoParams;
    std::unique_ptr<TLinkModulConstraints> m_linkModul;
    QList<QPair<QString, TEnum>> m_enums;
    bool m_recNoExclusive = false;
    bool m_recNoGridValue = false;
    friend class TQorPopupMenu;
};

class BREVANT280_EXPORT TQorToolButton : public QToolButton
{
    Q_OBJECT
    Q_PROPERTY(int TextNr READ TextNr WRITE SetTextNr)

public:
    explicit TQorToolButton(QWidget* parent = nullptr);
    ~TQorToolButton() override;
    int TextNr() const { return m_textNr; }
    void SetTextNr(int number);
    int ImageIndex = -1;
    TLinkModulConstraints* _LinkModul() const { return m_linkModul.get(); }
    // The click: the button's own reaction, then the built-in link.
    virtual void Click();

private:
    int m_textNr = 0;
    std::unique_ptr<TLinkModulConstraints> m_linkModul;
};

class BREVANT280_EXPORT TQorToolCheckButton : public TQorToolButton, public Components::IComponentLoaded
{
    Q_OBJECT

public:
    explicit TQorToolCheckButton(QWidget* parent = nullptr);
    bool SaveDownState = false;
    bool Down() const { return isChecked(); }
    void SetDown(bool down) { setChecked(down); }
    // The remembered Down state of this user, when SaveDownState.
    void Loaded() override;
    void Click() override;
    // The key the state is remembered under.
    QString LastValKey() const;
};

// Where a menu was opened.
struct BREVANT280_EXPORT TQorMenuDestination {
    QObject* _Comp = nullptr;
    QWidget* Form = nullptr;
    TQorPopupMenu* Menu = nullptr;
    TDataSource* DataSource = nullptr;
    QString FocusedField;
    int FocusedFIndex = -1;
    QObject* Grid = nullptr; // the view or tree list; nullptr for an edit
    IQorMenuTarget* GridTarget() const { return Grid ? qobject_cast<IQorMenuTarget*>(Grid) : nullptr; }
    void Clear() { *this = TQorMenuDestination(); }
};

// One collected link of a popup build.
struct TNewItem {
    int ImageIndex = 92;
    int TextNr = 0;
    QString Caption;
    QString CompareCap;
    bool Enabled = true;
    bool Visible = true;
    QString ModulName;
    QStringList FieldValues;
    bool Unused = false;
};

class BREVANT280_EXPORT TQorPopupMenu : public TPopupMenu
{
    Q_OBJECT

public:
    explicit TQorPopupMenu(QObject* owner = nullptr);
    ~TQorPopupMenu() override;

    bool _LoadFieldLinkModules = false;
    bool _LoadAllLinkModules = false;
    bool _ShowLinkModuleParams = true;
    bool _CreateDetailPopups = true;
    QString _IdentKeyFieldName;
    QString _IdentValueFieldName;
    bool _ShowErrorIfNotFound = false;
    QString _DefaultFieldAliasTableName;
    bool _AutoFillEnabled = false;
    bool _AutoSetStyleOddEven = true;
    TPrintSettings* _PrintSettings() const { return m_printSettings.data(); }
    void Set_PrintSettings(TPrintSettings* settings) { m_printSettings = settings; }
    bool _PivotViewItems = false;
    // The band of the view that receives the pivot-parameter columns (-1: none).
    int _PivotViewGridBand = -1;
    bool _MinimizeOnLinkedModule = true;

    // Appends a new item captioned "new" (design-time action).
    void DoOneItem(bool value);

    // Builds the run-time items for the popup component, then shows the menu.
    void Popup(int x, int y) override;
    // The build alone (steps before showing), so callers and tests can inspect the items.
    void BuildRunTimeItems();
    void DoPopup(QObject* sender) override;
    void CheckDoPopup() { DoPopup(nullptr); }
    void PopupAtMousePosition();

    TMenuItem* ItemByName(const QString& itemName, TMenuItem* parentItem = nullptr) const;
    void Items__Hide_All();
    static QString PrintSettingsItemName(TPrintSetting setting);

    static void SearchDestination(QObject* comp, TQorMenuDestination& dest);
    static QString InternalGetTableName(QObject* popupMenu);
    static void MarkHeaderForLinkModules(QObject* grid);
    static QString GetKeyName(const QString& identKeyFieldValue);
    static QString GetKeyTable(const QString& identKeyFieldValue, const QString& tableName);

    // The build log of the last popup (for diagnostics and tests).
    QString LastBuildLog() const { return m_log; }

    // --- record-parameter and pivot items (QorMainMenu.RecNoParams.cpp)
    // The click on a value of a record-parameter item (the item's parent is one).
    static void RecNoParamsClick(TQorMenuItem* item, const TQorMenuDestination& dest);
    // Prepares the pivot-parameter columns of a view: captions, header hints, the pivot
    // band (unless a stored layout was loaded), RecNoParam_DBRID hidden.
    void InitColumns(TQorGridView* gridView);
    // The click handlers of the pivot items (sender: the item).
    void PivotBooleanClick(QObject* sender);
    void PivotValueClick(QObject* sender);
    void PivotInputClick(QObject* sender);
    // The text forms the input item shows and reads, in the application's locale; the
    // conversion back refuses (EConvertError naming the text and the type) what it cannot read.
    static QString PivotValueToText(const QString& paramType, const QString& storedText, const QLocale& locale);
    static QString PivotTextToStored(const QString& paramType, const QString& text, const QLocale& locale);
    // The host's look-up form ("TF2Form") is told that a link opened a module over it.
    static std::function<void(QWidget* lookupForm, TQorMenuItem* item, TForm* module)> FOnF2LinkOpened;

    // The hook of the database layer; the package start-up calls these.
    static void InstallPopupTableHook();
    static void RemovePopupTableHook();

private:
    void removeRunTimeItems();
    void appendAuto(TQorMenuItem* item);
    void buildAutoFillItem(const TQorMenuDestination& dest);
    void buildNoteItems(const TQorMenuDestination& dest);
    void buildPrintItems(const TQorMenuDestination& dest);
    void buildRecNoParamItems(const TQorMenuDestination& dest);
    void buildPivotItems(const TQorMenuDestination& dest);
    void pivotWrite(QObject* sender, const std::function<void(TQorMenuItem& item, const QStringList& recIds)>& write);
    void loadLinks(const TQorMenuDestination& dest, QString loadField);
    void showItems(bool newGroup);
    void addLog(const QString& line) { m_log += QStringLiteral("\r\n") + line; }
    static void markView(QObject* view);

    QPointer<TPrintSettings> m_printSettings;
    QList<TNewItem> m_newItems;
    QStringList m_addedKeys;
    QPointer<TQorMenuItem> m_unusedSubmenu;
    QString m_log;
    static QPointer<QObject> FLockUpdate;
};
