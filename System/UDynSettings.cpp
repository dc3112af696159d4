/*
 * Reads the settings items from the database into a flat list and moves values between stored
 * settings and the controls on the pages of a page control. The constructor works out the general
 * read-only state, loads the items and then builds the position indexes that the lookups by id,
 * the parent search and the read-only test depend on. Load fills the records of the active page
 * and marks them as loaded; Save writes back changed records, and only those a Load has filled
 * before. Embedded frames load, save and report changes themselves. The settings KasseKreis and
 * ComboBoxStund are backed by a database sequence and a column default, so they take their own
 * paths in both directions.
 */
#include "System/UDynSettings.h"

#include "Komponenten/TavrinUtils.Dialogs.h"
#include "System/UTavrinEinstellungenDyn.Controls.h"
#include "outside/Fendril280/UTavrinClasses.h"
#include "outside/Fendril280/UUserRights.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/GorvathUtils.h"
#include "outside/Gorvath280/TavrinCommon.DynSettings.h"
#include "outside/Gorvath280/TavrinCommon.Settings.h"
#include "outside/Gorvath280/TavrinCommon.Text.h"
#include "platform/core/Exception.h"
#include "platform/widgets/PageControl.h"
#include "rtl/ULogHelper.h"

#include <QMetaEnum>

#include <memory>

namespace {

// The position of a name is cast straight to TItemTypes and back, so this order must match the
// enum. A name inserted in the middle without the same change there would shift the types behind
// it.
const char* const kTypeNames[] = {
    "itUndefined", "itGroup",  "itMenuItem", "itTable",   "itDBEdit",   "itPickEdit",    "itCheckBox",
    "itFrame",     "itTabSheet", "itButton", "itEdit",    "itGroupBox", "itPageControl", "itLabel",
    "itInteger",   "itString", "itNumeric",  "itBoolean", "itMultiEnum",
};
constexpr int kTypeCount = int(sizeof(kTypeNames) / sizeof(kTypeNames[0]));

// Prefers the message of the program's own exception class; other exceptions only offer what(),
// whose bytes are read in the local 8-bit encoding.
QString ExceptionText(const std::exception& e)
{
    if (const auto* ex = dynamic_cast<const Exception*>(&e))
        return ex->Message();
    return QString::fromLocal8Bit(e.what());
}

// Gives 0 with ok false for empty or non-numeric text, so callers must test ok to tell that from a
// real 0.
int StrictInt(const QString& text, bool* ok)
{
    return text.trimmed().toInt(ok);
}

} // namespace

namespace UDynSettings {

// Stored type names lack the "it" prefix: "MenuItem" becomes "itMenuItem" and matches in any
// letter case. An empty name gives itUndefined, while a name without a match, even one of blanks
// only, gives itUnknown; RebuildIndex treats these two differently.
TItemTypes ItemTypeFromName(const QString& name)
{
    if (name.isEmpty())
        return itUndefined;
    const QString full = QStringLiteral("it") + name.trimmed();
    for (int i = 0; i < kTypeCount; ++i) {
        if (full.compare(QLatin1String(kTypeNames[i]), Qt::CaseInsensitive) == 0)
            return TItemTypes(i);
    }
    return itUnknown;
}

QString ItemTypeName(TItemTypes type)
{
    // A type past the end of the table gives an empty string instead of reading beyond the array.
    return int(type) < kTypeCount ? QString::fromLatin1(kTypeNames[int(type)]) : QString();
}

} // namespace UDynSettings

TDynSettings::TDynSettings(QObject* mTree, TKitPageControl* mPages, const QString& modulName)
    : FPages(mPages)
    , FModulName(modulName)
{
    (void)mTree;
    // A failure in here is reported as a warning. The read-only state is determined before the
    // first query, so it is already set if the database calls fail.
    try {
        const TUserRights& rights = CurrentRights();
        // Either of the two administrator flags is enough to allow editing, as is a development
        // system.
        FReadOnly = !(UQorRtl::Utils::IsDevelopSystem() || rights.GetAdmin_User() || rights.GetIsAdmin());
        // COALESCE makes the query return a row even without a root entry, which then reads as -1.
        // Of several undeleted entries with that name the lowest sd_id wins.
        FRootId = DM1->GetQorDatabase().LoadInt(
            QStringLiteral("SELECT COALESCE((SELECT sd_id FROM SettingsDyn WHERE NOT sd_deleted AND LOWER(sd_name) = :root "
                           "ORDER BY sd_id LIMIT 1), -1)"),
            {QStringLiteral("settings")});
        FItems = items_load(-1);
        // Must follow each change of FItems, because the indexes hold list positions; until it has
        // run, lookups by id do not see the new items.
        RebuildIndex();
    } catch (const std::exception& e) {
        TavrinUtils::RaiseWarning(QStringLiteral("TDynSettings.Create: ") + ExceptionText(e));
    }
}

TDynSettings::~TDynSettings() = default;

// Loads the menu items of the module for -1, otherwise the children of the given id. The rows are
// returned and not added to FItems. After an exception the caller gets the rows read up to that
// point, so a short list does not prove that there are no more.
TItems TDynSettings::items_load(int iid)
{
    TItems items;
    try {
        auto query = std::make_unique<TServSQL2>();
        if (iid == -1) {
            query->Set_StandardSQL(QStringLiteral("TFormEinstellungenDyn.SQL_MenuItems_Get"));
            // An empty module name is bound as NULL, not as an empty text.
            query->ParamByName(QStringLiteral("modul")).SetValue(FModulName.isEmpty() ? QVariant() : QVariant(FModulName));
            query->ParamByName(QStringLiteral("section")).SetValue(QStringLiteral("modul_settings"));
            query->ParamByName(QStringLiteral("modul_name")).SetValue(QStringLiteral("name"));
            query->ParamByName(QStringLiteral("modul_readonly")).SetValue(QStringLiteral("readonly"));
        } else {
            query->Set_StandardSQL(QStringLiteral("TFormEinstellungenDyn.SQL_Childs_Get"));
            query->ParamByName(QStringLiteral("id")).SetValue(iid);
        }
        query->OpenTable();
        const int n = query->RecordCount();
        if (n == 0)
            return items;
        items.reserve(n);
        TField* fId = query->FieldByName(QStringLiteral("sd_id"));
        TField* fName = query->FieldByName(QStringLiteral("sd_name"));
        TField* fTxt = query->FieldByName(QStringLiteral("sd_vartxtnr"));
        TField* fParent = query->FieldByName(QStringLiteral("sd_parentid"));
        TField* fSetType = query->FieldByName(QStringLiteral("sd_settingstype"));
        TField* fSetName = query->FieldByName(QStringLiteral("sd_settingsname"));
        TField* fConfig = query->FieldByName(QStringLiteral("sd_config"));
        TField* fType = query->FieldByName(QStringLiteral("sd_type"));
        // These three columns are requested for the menu query alone. For children the pointers
        // stay null, and the loop tests them before use.
        TField* fMain = iid == -1 ? query->FieldByName(QStringLiteral("sd_mainparent")) : nullptr;
        TField* fRo = iid == -1 ? query->FieldByName(QStringLiteral("sd_readonly")) : nullptr;
        TField* fLink = iid == -1 ? query->FieldByName(QStringLiteral("sd_link")) : nullptr;
        for (query->First(); !query->EoF(); query->Next()) {
            TItem it;
            it.ID = fId->AsInteger();
            // Without a text number the title is the item's own name and TextNr is -1; otherwise
            // the title comes from the text table.
            if (fTxt->IsNull()) {
                it.TextNr = -1;
                it.Titel = fName->AsString();
            } else {
                it.TextNr = fTxt->AsInteger();
                it.Titel = TavrinCommon::makeText(it.TextNr, QStringLiteral("*"));
            }
            it.ParentId = fParent->AsInteger();
            it.ParentItemPos = ItemPosByID(it.ParentId);
            it.MainParentId = fMain ? fMain->AsInteger() : 0;
            it.SettingsName = fSetName->AsString();
            const QString setType = fSetType->AsString();
            if (!setType.isEmpty()) {
                it.SettingsType = UDynSettings::ItemTypeFromName(setType);
                // Keeps the stored name even when the type lookup ended in itUnknown, so the
                // original spelling is not lost.
                it.SettingsTypeName = QStringLiteral("it") + setType;
            }
            it.Config = fConfig->AsString();
            const QString type = fType->AsString();
            if (!type.isEmpty())
                it.iType = UDynSettings::ItemTypeFromName(type);
            if (fLink) {
                it.ModulVerlinkung.Name = fLink->AsString();
                it.ModulVerlinkung.ReadOnly = fRo->AsBoolean();
            }
            items.append(it);
        }
    } catch (const std::exception& e) {
        TavrinUtils::RaiseWarning(QStringLiteral("TDynSettings.items_load(): ") + ExceptionText(e));
    }
    return items;
}

// Builds both indexes from scratch. FPosById maps an id to its first position, and FNodePositions
// lists the positions of typed items in ascending order, which the binary search in MenuItemParent
// requires. With the ids 5, 7, 5, all typed, FPosById gives 0 for 5 and FNodePositions gives 0 and
// 2.
void TDynSettings::RebuildIndex()
{
    FPosById.clear();
    FNodePositions.clear();
    FPosById.reserve(FItems.size());
    for (int i = 0; i < FItems.size(); ++i) {
        const TItem& item = FItems.at(i);
        FPosById.insert(item.ID, i);
        if (item.iType != itUndefined)
            FNodePositions[item.ID].append(i);
    }
    // insert replaced earlier positions: the first one is wanted.
    for (int i = FItems.size() - 1; i >= 0; --i)
        FPosById[FItems.at(i).ID] = i;
}

// -1 means that the id is not in the list; callers must test for it before indexing FItems.
int TDynSettings::ItemPosByID(int id) const
{
    return FPosById.value(id, -1);
}

// An unknown id gives a warning and a default item, so the result alone does not show that the
// lookup failed.
TItem TDynSettings::FGetItemById(int id) const
{
    const int pos = ItemPosByID(id);
    if (pos < 0) {
        TavrinUtils::RaiseWarning(QStringLiteral("TDynSettings.FGetItemById: \nMenuItem mit id = %1 existiert nicht!").arg(id));
        return {};
    }
    return FItems.at(pos);
}

// Positions outside the list are ignored, which lets a -1 from ItemPosByID be passed in directly.
void TDynSettings::item_loaded_set(int idx, bool value)
{
    if (idx >= 0 && idx < FItems.size())
        FItems[idx].Loaded = value;
}

// Climbs from the item through its parents to the nearest menu item, or with mainNodeOnly off also
// to a group or group box. The item itself is tested first, so an id that already qualifies
// returns itself; -2 means nothing was found. Take group 10 at position 0, tab sheet 20 under it
// at 1 and edit 30 under that at 2: the search for 30 visits positions 2, 1 and 0 and returns 10.
int TDynSettings::MenuItemParent(int id, bool mainNodeOnly)
{
    try {
        // The list holds parents before children: each step looks strictly before the
        // last match, so a self-parent or a loop ends at "not found" after at most n steps.
        const QHash<int, QVector<int>>& positions = FNodePositions;
        int target = id;
        int limit = FItems.size(); // positions below this one are still open
        while (limit > 0) {
            // Items without a type are missing from this index, so a chain that leads through one
            // ends here with -2.
            const auto found = positions.constFind(target);
            if (found == positions.constEnd())
                return -2;
            // The last position with that id below the limit.
            const QVector<int>& at = *found;
            // lower_bound finds the first position at or above the limit, so the one before it is
            // the wanted one. With positions 3 and 9 and limit 9 it points at 9, and the step back
            // gives 3. If it already points at the start, no position is left below the limit.
            auto it = std::lower_bound(at.begin(), at.end(), limit);
            if (it == at.begin())
                return -2;
            const int pos = *(--it);
            const TItem& item = FItems.at(pos);
            if (mainNodeOnly ? item.iType == itMenuItem
                             : (item.iType == itGroup || item.iType == itMenuItem || item.iType == itGroupBox))
                return item.ID;
            target = item.ParentId;
            // Lowering the limit to the current position makes it shrink on each pass, which is
            // what guarantees the end of the loop.
            limit = pos;
        }
        return -2;
    } catch (const std::exception& e) {
        TavrinUtils::RaiseWarning(QStringLiteral("TDynSettings.MenuItemParent: ") + ExceptionText(e));
        return -2;
    }
}

// The link of the item's main parent can only add read-only state: a link that is not read-only
// still leaves the general flag in force. Without a module name or a main parent the general flag
// alone decides.
bool TDynSettings::FGetReadOnly(const TItem& item) const
{
    if (FModulName.isEmpty() || item.MainParentId <= 0)
        return FReadOnly;
    const int pos = ItemPosByID(item.MainParentId);
    if (pos >= 0 && FItems.at(pos).ModulVerlinkung.ReadOnly)
        return true;
    return FReadOnly;
}

// Returns the settings name of the four control classes that carry one, and an empty string for
// other objects and for null.
QString TDynSettings::Name(QObject* component)
{
    if (auto* e = qobject_cast<TQorEditEx*>(component))
        return e->SettingsName;
    if (auto* c = qobject_cast<TQorCheckBoxEx*>(component))
        return c->SettingsName;
    if (auto* p = qobject_cast<TQorPickEditEx*>(component))
        return p->SettingsName;
    if (auto* m = qobject_cast<TQorRecnoEnumComboBoxEx*>(component))
        return m->SettingsName;
    return {};
}

int TDynSettings::ActivePageIndex() const
{
    return FPages ? FPages->ActivePageIndex() : -1;
}

// For plain controls the shared flag alone answers; the loop asks the frames on the page. When the
// flag is already set the frames are not asked, and their records keep the state of the last
// query.
bool TDynSettings::PageChanged(int pageIndex)
{
    if (FSettingsChanged)
        return true;
    bool changed = false;
    for (TComponentStatus& st : FComponents) {
        if (st.PageIndex != pageIndex)
            continue;
        if (auto* frame = dynamic_cast<IDynSettingsFrame*>(st.Component.data())) {
            // The loop does not stop at the first changed frame, so the Changed mark of each frame
            // on the page is brought up to date.
            st.Changed = frame->isChanged();
            changed = changed || st.Changed;
        }
    }
    return changed;
}

namespace {

// The item index of the SysLogLevel list for a stored level name (unknown: none).
int LogLevelIndex(const QString& stored)
{
    // The mask keeps the result between 0 and 127. A level of -1, for example, becomes 127, which
    // SelectIndex turns into no selection when the list is shorter.
    return int(TTavrinLog::StringToLogLevel(stored)) & 0x7F;
}

// An index outside the list clears the selection rather than leaving the previous entry visible.
void SelectIndex(QComboBox* box, int index)
{
    box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1);
}

} // namespace

// Reads the default from the field catalogue, not from the table definition; SaveComboBoxStund
// keeps the two equal. Missing or non-numeric text gives 0, which is no valid choice because the
// values start at 1.
int TDynSettings::ComboBoxStundDefault()
{
    bool ok = false;
    const int def = DM1->GetQorDatabase()
                        .LoadStr(QStringLiteral("SELECT def FROM tablefieldinfo WHERE tablename = 'op2' and field = 'o2_zeinh_tr'"))
                        .trimmed()
                        .toInt(&ok);
    return ok ? def : 0;
}

// Fills the active page only. An exception stops the loop: the record being filled stays unloaded,
// the ones after it are untouched, and FSettingsChanged keeps its value.
bool TDynSettings::Load()
{
    try {
        const int active = ActivePageIndex();
        for (auto it = FComponents.begin(); it != FComponents.end(); ++it) {
            TComponentStatus& st = it.value();
            // Records already loaded and unchanged are skipped. A changed one is read again, so
            // calling Load discards its pending edit.
            if (st.PageIndex != active || !(st.Changed || !st.Loaded))
                continue;
            QObject* c = st.Component.data();
            if (!c)
                continue;
            // Loaded only once filled: a record whose load failed is never saved.
            st.Changed = false;
            st.Loaded = false;
            if (auto* frame = dynamic_cast<IDynSettingsFrame*>(c)) {
                frame->LoadSettings();
            } else if (auto* e = qobject_cast<TQorEditEx*>(c)) {
                if (st.SettingsType == itInteger || st.SettingsType == itString) {
                    // This number is no stored setting but the current value of the receipt
                    // sequence, so it is read from the sequence itself.
                    if (st.SettingsName == QLatin1String("KasseKreis")) {
                        QString text;
                        try {
                            text = DM1->GetQorDatabase().LoadStr(QStringLiteral("SELECT last_value FROM belkopf_be_bnr_kasse_seq"));
                        } catch (const std::exception&) {
                            text.clear(); // no sequence: nothing to show
                        }
                        e->setText(text);
                    } else {
                        e->setText(TavrinCommon::GetSetting(st.SettingsName, e->CharCase() == ecUpperCase));
                    }
                } else if (st.SettingsType == itNumeric) {
                    e->SetNumericDecimal(TavrinCommon::GetNumericSetting(st.SettingsName));
                }
            } else if (auto* p = qobject_cast<TQorPickEditEx*>(c)) {
                // A list whose value is its index selects by index, as when it was created.
                if (st.SettingsType == itInteger) {
                    bool ok = false;
                    const int index = StrictInt(TavrinCommon::GetSetting(st.SettingsName, true), &ok);
                    SelectIndex(p, ok ? index : -1);
                } else if (st.SettingsName == QLatin1String("SysLogLevel")) {
                    SelectIndex(p, LogLevelIndex(TavrinCommon::GetSetting(QStringLiteral("SysLogLevel"))));
                } else if (st.SettingsName == QLatin1String("ComboBoxStund")) {
                    // The stored value counts from 1 and the list from 0: a default of 3 selects
                    // index 2, and the fallback 0 gives -1, no selection.
                    SelectIndex(p, ComboBoxStundDefault() - 1);
                } else {
                    p->setCurrentText(TavrinCommon::GetSetting(st.SettingsName));
                }
            } else if (auto* b = qobject_cast<TQorCheckBoxEx*>(c)) {
                b->setChecked(TavrinCommon::GetBoolSetting(st.SettingsName, false));
            } else if (auto* m = qobject_cast<TQorRecnoEnumComboBoxEx*>(c)) {
                m->SetEditValue(TavrinCommon::GetSetting(st.SettingsName));
            }
            st.Loaded = true;
        }
        FSettingsChanged = false;
        return true;
    } catch (const std::exception& e) {
        TavrinUtils::RaiseWarning(QStringLiteral("TDynSettings.Load: ") + ExceptionText(e));
        return false;
    }
}

// Sets the number the receipt sequence hands out next, creating the sequence if needed. Text that
// is no whole number of at least 1 throws before the database is touched; false means the user
// declined and nothing was written.
bool TDynSettings::SaveKasseKreis(const QString& text)
{
    TQorDatabase& db = DM1->GetQorDatabase();
    bool ok = false;
    const qint64 start = text.trimmed().toLongLong(&ok);
    if (!ok || start < 1)
        throw Exception(QStringLiteral("KasseKreis: \"%1\" ist keine gültige Belegnummer; die Nummernfolge bleibt unverändert.").arg(text));
    // to_regclass yields NULL for a missing relation instead of an error, so the test does not
    // break a running transaction.
    const bool exists = !db.LoadStr(QStringLiteral("SELECT to_regclass('belkopf_be_bnr_kasse_seq')::text")).isEmpty();
    if (!exists) {
        // CREATE SEQUENCE takes no bound parameters, so the number goes into the text; it is a
        // parsed integer and can add nothing but digits.
        db.ExecSql(QStringLiteral("CREATE SEQUENCE belkopf_be_bnr_kasse_seq START %1").arg(start));
        return true;
    }
    const TPgResult state = db.Select(QStringLiteral("SELECT last_value, is_called FROM belkopf_be_bnr_kasse_seq"));
    const qint64 last = state.Value(0, 0).toLongLong();
    // While is_called is false, last_value has not been handed out yet, so setting the same number
    // again duplicates nothing. With last_value 100 already used, 100 asks the user and 101 does
    // not; with 100 still unused, neither asks.
    const bool called = state.Value(0, 1).toBool();
    if (called && start <= last
        && !TavrinUtils::RaiseQuestion(
            QStringLiteral("Die Belegnummer %1 ist nicht größer als die zuletzt vergebene Nummer %2; Nummern würden doppelt vergeben.\n"
                           "Trotzdem setzen?")
                .arg(start)
                .arg(last),
            true))
        return false; // the sequence stays; the edit stays changed
    // The false argument makes the next nextval return exactly this number; with true, entering
    // 500 would make 501 the next receipt.
    db.ExecSql(QStringLiteral("SELECT setval('belkopf_be_bnr_kasse_seq', :v, false)"), {start});
    return true;
}

// Turns the list index into the value counted from 1, so index 2 stores 3. No selection writes
// nothing, and an unchanged value returns early to spare the table an ALTER TABLE with its
// exclusive lock.
void TDynSettings::SaveComboBoxStund(int itemIndex)
{
    if (itemIndex < 0)
        return;
    const int d = itemIndex + 1;
    if (d == ComboBoxStundDefault())
        return;
    TQorDatabase& db = DM1->GetQorDatabase();
    // The column default and its copy in the field catalogue change in one transaction; otherwise
    // a failure between the two statements would leave Load showing a default the table does not
    // use.
    db.BeginTransaction();
    try {
        db.ExecSql(QStringLiteral("ALTER TABLE op2 ALTER COLUMN o2_zeinh_tr SET DEFAULT %1").arg(d));
        db.ExecSql(QStringLiteral("UPDATE tablefieldinfo SET def = :def WHERE tablename = 'op2' and field = 'o2_zeinh_tr'"),
                   {QString::number(d)});
        db.Commit();
    } catch (...) {
        if (db.InTransaction())
            db.Rollback();
        // Passed on after the rollback so that Save reports the error and keeps the record marked
        // as changed.
        throw;
    }
}

// Writes one record by the class of its control and its settings type, mirroring the cases in
// Load. False comes only from a declined receipt number and tells Save to keep the record changed.
// A record whose control is gone counts as done.
bool TDynSettings::SaveRecord(const QString& name, TComponentStatus& st)
{
    (void)name;
    QObject* c = st.Component.data();
    if (!c)
        return true;
    if (auto* frame = dynamic_cast<IDynSettingsFrame*>(c)) {
        frame->SaveSettings();
    } else if (auto* e = qobject_cast<TQorEditEx*>(c)) {
        if (st.SettingsType == itInteger || st.SettingsType == itString) {
            if (st.SettingsName == QLatin1String("KasseKreis"))
                return SaveKasseKreis(e->text());
            else
                TavrinCommon::SetSetting(st.SettingsName, e->text());
        } else if (st.SettingsType == itNumeric) {
            TavrinCommon::SetNumericSetting(st.SettingsName, e->NumericDecimal());
        }
    } else if (auto* p = qobject_cast<TQorPickEditEx*>(c)) {
        if (st.SettingsType == itInteger) {
            // Stores the index itself, which Load reads back as an index. An empty selection is
            // stored as -1 and comes back as no selection.
            TavrinCommon::SetSetting(st.SettingsName, p->currentIndex());
        } else if (st.SettingsType == itString) {
            if (st.SettingsName == QLatin1String("SysLogLevel")) {
                const int index = p->currentIndex();
                // The index doubles as the log level, so one outside the known levels is not
                // written and the stored level stays.
                if (index >= 0 && index <= int(pllAlways))
                    TavrinCommon::SetSetting(st.SettingsName, TTavrinLog::LogLevelToString(TTavrinLogLevel(index)));
            } else if (st.SettingsName == QLatin1String("ComboBoxStund")) {
                SaveComboBoxStund(p->currentIndex());
            } else {
                TavrinCommon::SetSetting(st.SettingsName, p->currentText());
            }
        }
    } else if (auto* b = qobject_cast<TQorCheckBoxEx*>(c)) {
        TavrinCommon::SetSetting(st.SettingsName, b->isChecked());
    } else if (auto* m = qobject_cast<TQorRecnoEnumComboBoxEx*>(c)) {
        TavrinCommon::SetSetting(st.SettingsName, m->EditValue().toString());
    }
    return true;
}

// Saves the given page, or the active one for -1. Records are written one after another without a
// common transaction: if one throws, those before it stay saved, the rest keep their Changed
// marks, and the result is false.
bool TDynSettings::Save(int pageIndex)
{
    try {
        const int page = pageIndex == -1 ? ActivePageIndex() : pageIndex;
        for (auto it = FComponents.begin(); it != FComponents.end(); ++it) {
            TComponentStatus& st = it.value();
            if (st.PageIndex != page)
                continue;
            bool changed = st.Changed;
            // A frame is asked directly, since its stored mark is only as recent as the last
            // PageChanged call.
            if (auto* frame = dynamic_cast<IDynSettingsFrame*>(st.Component.data()))
                changed = frame->isChanged();
            // A record never loaded holds no stored value: writing it would overwrite one.
            if (!changed || !st.Loaded)
                continue;
            if (SaveRecord(it.key(), st))
                st.Changed = false;
        }
        FSettingsChanged = false;
        TDM1::Cache_ClearSettingCache(QString());
        return true;
    } catch (const std::exception& e) {
        TavrinUtils::RaiseWarning(QStringLiteral("TDynSettings.Save: ") + ExceptionText(e));
        return false;
    }
}
