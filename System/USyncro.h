#pragma once
// Synchronisation of configuration tables with the central sync database.
//
// The catalogue of synchronisation sets (one per configuration table) with the statement
// each side runs, the compare that gives every row a record state, and the transfer of
// rows in either direction. Both sides are read into cached result sets on the two
// synchronisation connections of the session; states and hidden rows live in those caches
// only (applying them to a database is refused). The window TFormSyncro shows this.
#include "Komponenten/ImExp/UImpExp.h"
#include "outside/Gorvath280/QorQuery.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class TLoadForm;

namespace USyncro {

enum TSyncroTableItems {
    synctable_dbupdates,
    synctable_text0,
    synctable_fieldalias,
    synctable_mainmenu,
    synctable_runtimemorms,
    synctable_sondfunc,
    synctable_systemsqlstatement,
    synctable_f2standard,
    synctable_f2poss,
    empty1,
    synctable_picndoku,
    synctable_dokutypes,
    synctable_DokSealSQL,
    synctable_RecnoCommentKategorie,
    empty3,
    synctable_reports,
    synctable_report_links,
    synctable_report_translations,
    empty4,
    synctable_SettingsDyn,
    synctable_edi,
    empty7,
    synctable_doSqluserselect,
    synctable_olapbisettings,
    emptyA,
    synctable_component_options,
    synctable_gridlayout,
    synctable_gridfilter,
    synctable_helpindex,
    emptyB,
    synctable_Keyboard_ShortCuts,
    synctable_Keyboard_Layouts,
    synctable_Count
};

struct TSyncroTableMenuEntry
{
    const char* TableName; // empty for a separator
    const char* Caption;
};
extern const TSyncroTableMenuEntry cSyncroTableMenu[synctable_Count];

// Long text columns offered for a side-by-side text compare.
const QStringList& DiffableFields();
// Columns whose differences are listed as ignored.
extern const QStringList cNoDiffFields;

// The parameters of one loaded set.
struct TSyncroSet
{
    int ItemIndex = -1;
    QString UpdatingTable;
    QString ViewStatement;
    QString SyncIDField;
    bool ShowIDField = false;
    QString DateField;
    QString IDField;
    QString IDQuery;
    QString DeletedField;
    QString KundeField;
    QString ItemListIDField;
    QString NotThisFields;
    QString HiddenFields;
    QString ErrorFields;
    QString SyncSQL;
    QString Dependency;
    QString KeyConflict;
    UImpExp::TImpExpCopyProc CopyProc;

    // The ID query, else "*." and the ID field, else "*." and the stamp field.
    QString IdentityExpression() const;
    // The column that holds the row's customer for the transfer's guard ("" for none).
    QString GuardKundeColumn() const;
};

// Set `index` with the customer edit's text as an escaped literal; nullopt for a
// separator. Raises for an index outside the catalogue.
std::optional<TSyncroSet> SyncroSetOf(int index, const QString& kundeLiteral);

// The text of &SyncFields for one side (the central one gets the later fallback date).
QString SyncFieldsText(const TSyncroSet& set, bool server, const QString& prefixTable);

// Values the window's edits give the statements.
struct TSyncroFilter
{
    QString Kunde;     // the customer edit; "%" for all
    QString Version;   // the version edit; empty for no version filter
    QString SyncDB;    // the central database's name (&sync_db)
};

// Gives one side's query its final statement and opens it.
void SyncroTableInit(TQorQuery2& query, const TSyncroSet& set, bool server, const TSyncroFilter& filter);

// A result set of one side: a cached query whose changes never reach the database.
class TSyncroQuery : public TQorQuery2
{
public:
    explicit TSyncroQuery(QObject* owner = nullptr);
    // Rows hidden from the list (until the next open).
    QSet<QString> Hidden;
    void ApplyHidden();

protected:
    void InternalInsertRow(TRecordValues& values) override;
    void InternalUpdateRow(TRowId row, const TRecordValues& oldValues, TRecordValues& values) override;
    void InternalDeleteRow(TRowId row, const TRecordValues& values) override;
};

enum TLoadMode { lmLoad, lmLoadAll, lmSmallCompare, lmFullCompare };
enum TTransferKind { tkUpload, tkDownload, tkDownloadAll };

// Compare and transfer of one set between the two synchronisation connections.
class TSyncro
{
public:
    TSyncro();
    ~TSyncro();

    TSyncroQuery* ServerQuery;
    TSyncroQuery* LocalQuery;
    TSyncroSet Set;
    TSyncroFilter Filter;
    TLoadMode FCompareMode = lmLoad;

    // Milliseconds of a monotonic clock (progress once a second); tests replace it.
    std::function<qint64()> Clock;
    // Owner of the wait forms (nullptr: none shown).
    QObject* WaitOwner = nullptr;
    // Around every load: views detach from the result sets before and attach after.
    std::function<void()> BeforeLoad;
    std::function<void()> AfterLoad;

    // Loads set `table` in the mode; a separator loads nothing.
    void LoadSyncroTableData(int table, TLoadMode mode);
    void LoadSyncroTable(const TSyncroSet& set, TLoadMode mode);
    // Writes the state into the current row of each query given.
    void SetSyncState(TQorQuery2* q1, TQorQuery2* q2, int state, TQorConnection* dependencyDestination);
    QVariant CheckDependency(TQorQuery2& query, TQorConnection& destination);
    bool IsFullEqual(TQorQuery2& serverQuery, TQorQuery2& localQuery, const QString& table, bool smallCompare);
    bool CompareFieldContent(TField* serverField, TField* localField);

    // Counters of the last load.
    int NewLocal = 0, NewServer = 0, LocalNewer = 0, LocalOlderOrModified = 0, RealModify = 0;
    QString Duration;

    // Transfer.
    bool oneonly = false;
    bool autosync = false;
    bool NoToAll = false;
    bool YesToAll = false;
    bool FPositiveAdminCheck = false;
    bool FDoSync = false;
    int FDSUpdate = 0;
    bool FTextDownloaded = false;
    bool FMenuDownloaded = false;
    QString SyncServerName; // the server edit (for the right check)
    QStringList Errors;     // of the last transfer
    bool AnythingDownloaded = false;
    // Called after a bulk download of update scripts when the user wants them run first.
    std::function<void()> OnOpenUpdates;
    // The error question at the end of a transfer; false (Cancel) ends with a silent abort.
    void UpOrDownLoad(TTransferKind kind);
    bool CheckNewer(TTransferKind kind);
    // Hides the current row of the query until the next load.
    void HideRow(TSyncroQuery& query);
    // Deletes the row of the local database (through the sync connection) and hides it.
    void DeleteLocalRow();
    // Deletes the current central row (after the right check) and hides it.
    void DeleteServerRow();
    // Sets the deletion mark of the current local row (through the main connection).
    void SetDeletedLocalRow();

    // Connects both synchronisation connections (marked as such for the database).
    void ConnectBoth();
    // Frees the full-compare data.
    void FreeFullCompare();

private:
    void comparePasses(TLoadForm* wait);
    void progress(TLoadForm* wait, const QString& title, int row, int count, int& sinceLast, qint64& last);
    void transferRow(bool import);
    void addError(const QString& message);
    QStringList excludedFields() const;

    std::unique_ptr<TQorQuery2> m_dependencyQuery;
    std::unique_ptr<TQorQuery2> m_fullServer, m_fullLocal;
    QHash<QString, int> m_fullServerIndex, m_fullLocalIndex;
    QStringList m_deletedKeys;
    QString m_lastFullDiff;    // columns found different outside the grid by the last compare
    QString m_pendingFullDiff; // written into the local row with its state
    TQorQuery2* m_cmpServer = nullptr;
    TQorQuery2* m_cmpLocal = nullptr;
};

} // namespace USyncro
