#pragma once
// The model of the dynamic settings dialog: the definition rows of `SettingsDyn` as an item
// list, one status record per created control (keyed and ordered by the control's name,
// which is the saving order), and the moving of values between the controls of the active
// page and the settings store.
#include <QHash>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QVector>

class QObject;
class TKitPageControl;

enum TItemTypes : quint8 {
    itUndefined = 0,
    itGroup = 1,
    itMenuItem = 2,
    itTable = 3,
    itDBEdit = 4,
    itPickEdit = 5,
    itCheckBox = 6,
    itFrame = 7,
    itTabSheet = 8,
    itButton = 9,
    itEdit = 10,
    itGroupBox = 11,
    itPageControl = 12,
    itLabel = 13,
    itInteger = 14,
    itString = 15,
    itNumeric = 16,
    itBoolean = 17,
    itMultiEnum = 18,
    itUnknown = 255, // a name that is no member
};

struct TModulVerlinkung
{
    QString Name;
    bool ReadOnly = false;
};

struct TItem
{
    int ID = 0;
    QString Titel;
    int TextNr = -1;
    int ParentId = 0;
    int ParentItemPos = -1;
    int MainParentId = 0;
    QString SettingsName;
    TItemTypes SettingsType = itUndefined;
    QString SettingsTypeName;
    QString Config;
    TItemTypes iType = itUndefined;
    TModulVerlinkung ModulVerlinkung;
    bool Loaded = false;
};
using TItems = QVector<TItem>;

struct TComponentStatus
{
    int PageIndex = -1;
    QPointer<QObject> Component;
    QString SettingsName;
    TItemTypes SettingsType = itUndefined;
    bool Changed = true;
    bool Loaded = false;
};

namespace UDynSettings {
// "it" + name looked up without regard to case; 255 for a name that is no member, 0 for empty.
TItemTypes ItemTypeFromName(const QString& name);
// The member's name with its "it" prefix ("" for 255).
QString ItemTypeName(TItemTypes type);
// The receipt-number sequence of the cash desk, set from the "KasseKreis" edit.
inline constexpr char kKasseSequence[] = "belkopf_be_bnr_kasse_seq";
} // namespace UDynSettings

class TDynSettings
{
public:
    TDynSettings(QObject* mTree, TKitPageControl* mPages, const QString& modulName);
    ~TDynSettings();
    TDynSettings(const TDynSettings&) = delete;
    TDynSettings& operator=(const TDynSettings&) = delete;

    // -1: the full list; another id: the children of that item (its page, parents first).
    TItems items_load(int iid);
    int ItemPosByID(int id) const;
    TItem FGetItem(int pos) const { return FItems.at(pos); }
    TItem Item(int pos) const { return FGetItem(pos); }
    // The item with that id; a warning and an empty item (ID 0) when there is none.
    TItem FGetItemById(int id) const;
    TItem ItemById(int id) const { return FGetItemById(id); }
    int FGetItemsCount() const { return FItems.size(); }
    int ItemsCount() const { return FGetItemsCount(); }
    void item_loaded_set(int idx, bool value);
    // Id of the owning group or menu entry (menu entry only with mainNodeOnly); -2 when none.
    int MenuItemParent(int id, bool mainNodeOnly);
    bool FGetReadOnly(const TItem& item) const;
    bool isReadOnly(const TItem& item) const { return FGetReadOnly(item); }
    bool ReadOnly() const { return FReadOnly; }
    int RootId() const { return FRootId; }
    bool Changed() const { return FSettingsChanged; }
    void SetChanged(bool value) { FSettingsChanged = value; }
    QString ModulName() const { return FModulName; }

    // The settings name a value control carries; empty for anything else.
    static QString Name(QObject* component);
    bool PageChanged(int pageIndex);
    // Fills the controls of the active page. False after a failure (shown as a warning).
    bool Load();
    // Writes the changed controls of a page (-1: the active page). False after a failure.
    bool Save(int pageIndex);

    QMap<QString, TComponentStatus>& FGetComponents() { return FComponents; }
    QMap<QString, TComponentStatus>& Components() { return FComponents; }

private:
    int ActivePageIndex() const;
    // False when the user kept the stored value (the record stays changed).
    bool SaveRecord(const QString& name, TComponentStatus& status);
    bool SaveKasseKreis(const QString& text);
    void SaveComboBoxStund(int itemIndex);
    static int ComboBoxStundDefault();
    void RebuildIndex();

    QPointer<TKitPageControl> FPages;
    bool FSettingsChanged = false;
    QMap<QString, TComponentStatus> FComponents;
    TItems FItems;
    QHash<int, int> FPosById; // first position of each id in FItems
    QHash<int, QVector<int>> FNodePositions; // positions of each id whose type is defined, ascending
    QString FModulName;
    int FRootId = -1;
    bool FReadOnly = true;
};
