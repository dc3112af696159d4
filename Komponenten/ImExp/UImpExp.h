#pragma once
#include "Brevant280Export.h"
// Transfer of single configuration rows between the local database and the central sync
// database, in either direction, on the two synchronisation connections of the session
// data module (`Syncro_LocalDB`, `Syncro_SyncDB`).
//
// A row is known in both databases by its sync identity (a stamp column, or whatever key
// the caller's statement compares with its first parameter). One call moves one row: the
// column lists of both sides are compared, the values copied, ids, sequences, links and
// large objects fixed up, and the row posted in the target.
//
// Every routine works inside a transaction on the target connection, and on the source
// connection when it writes there (uploads), that it commits at its end and rolls back on
// any failure; a routine called by another (a runtime form of an F2 definition) joins the
// caller's transaction. Nothing here touches the application's main connection. Every
// routine that writes to the central database checks the upload right itself.
#include "outside/Gorvath280/QorQuery.h"

#include <QString>
#include <functional>
#include <memory>

class TUserRights;

namespace UImpExp {

// Called by the generic table transfer after the columns were copied, before the post.
using TImpExpCopyProc = std::function<void(TQorQuery2& Source, TQorQuery2& Target, bool Import)>;

// Set by the system module for a test run: every transfer stops before its final write.
extern BREVANT280_EXPORT bool ImpExp_DBUpdateDebugMode;
// A modification-date column that an upload moves one second forward ("" for none).
extern BREVANT280_EXPORT QString ImpExp_ForceUpdate_Modified;
// The user's answer to the last column-difference question (a modal result).
extern int ImpExpTransferCols_Choice;
// Text of the last column difference found; empty when the last compared row had none.
extern BREVANT280_EXPORT QString ImpExpTransferCols_LastError;

// The logged-in customer name whose follow-up reports are transferred (besides those of no
// customer). Empty until the host sets it.
extern BREVANT280_EXPORT std::function<QString()> ImpExp_CustomerName;
// Waits before a new grid filter row is posted (so its time stamps differ); tests replace it.
extern std::function<void(int milliseconds)> ImpExp_Wait;

BREVANT280_EXPORT void ImpExpClear(bool CloseConnection, bool OnlyReset);

// Prepares and opens a cached pair for the row SyncID of TableName. `MoreParams` gives the
// values of the statement's further parameters, in the order they first appear.
void ImpExpInitialize(std::unique_ptr<TQorQuery2>& Source, std::unique_ptr<TQorQuery2>& Target, bool Import,
                      const QString& SyncID, const QString& TableName, const QString& SyncSQL,
                      const QString& IDQuery, const QVariantList& MoreParams = {});

// Compares the column lists and copies the current source row into the target row (which
// must be in insert or edit state). Asks once per distinct difference when the target
// lacks source columns.
void ImpExpTransferCols(TQorQuery2& Source, TQorQuery2& Target, const QString& NotThisFields);

BREVANT280_EXPORT void ImpExpTable(const QString& SyncID, bool Import, bool Sync, const QString& TableName, const QString& SyncSQL,
                 const QString& IDQuery, const QString& ErrorFields, const QString& NotThisFields,
                 const TImpExpCopyProc& CopyProc = {});
BREVANT280_EXPORT void ImpExpItemList(const QString& SyncID, bool Import, bool Sync, const QString& TableName, const QString& IDField,
                    const QString& ItemListIDField, const QString& NotThisFields);

// Per-table transfers.
BREVANT280_EXPORT void ImpExpMainMenu(const QString& SyncID, bool Import, bool Sync);
BREVANT280_EXPORT void ImpExpSondFunc(const QString& SyncID, bool Import, bool Sync);
BREVANT280_EXPORT void ImpExpOLAPBISett(const QString& SyncID, bool Import, bool Sync);
BREVANT280_EXPORT void ImpExpDokImages(const QString& SyncID, bool Import, bool Sync);
BREVANT280_EXPORT void ImpExpDokSealScript(const QString& SyncID, bool Import, bool Sync);
BREVANT280_EXPORT void ImpExpRTF(const QString& SyncID, bool Import, bool Sync);
BREVANT280_EXPORT void ImpExpStandardF2(const QString& SyncID, bool Import, bool Sync);
BREVANT280_EXPORT void ImpExpF2(const QString& SyncID, bool Import, bool Sync, const QString& NewModulName = {});
BREVANT280_EXPORT void ImpExpRepo(const QString& SyncID, bool Import, bool Sync);
BREVANT280_EXPORT void ImpExpRepoAfterReps(const QString& RepID, bool Import);

// Whether a database of this name is a master copy (uploads into it clear the local flag).
BREVANT280_EXPORT bool ImpExpIsMasterDatabase(const QString& databaseName);

// Records in the local settings which rows the central sync database holds for one of the
// system tables. True when recorded; a failed read keeps the old state and gives False.
BREVANT280_EXPORT bool ImpExpStateUpdate(const QString& TableName, const QString& IDField, const QString& DateField,
                       const QString& DeletedField);

// The admin access code of the deployment (environment variable "SuperAdminAccessCode" by
// default), trimmed when read; empty means no code is accepted and nobody is asked.
// Never logged or shown.
extern BREVANT280_EXPORT std::function<QString()> ImpExp_SuperAdminAccessCode;
// Wrong codes in a row after which the prompt is locked for ImpExp_AccessCodeLockSeconds;
// a right code starts the count anew.
extern int ImpExp_MaxAccessCodeFailures;
extern BREVANT280_EXPORT int ImpExp_AccessCodeLockSeconds;
// Monotonic milliseconds for the lock-out; tests replace it.
extern BREVANT280_EXPORT std::function<qint64()> ImpExp_AccessCodeClock;
// Forgets the failed attempts and ends a lock-out (tests, a new login).
BREVANT280_EXPORT void ImpExpResetAccessCodeFailures();

// Asks for the admin access code (constant-time compare, lock-out after repeated wrong
// codes, never logged); false when no code is configured or the code is wrong.
BREVANT280_EXPORT bool ImpExpAskAccessCode();

// Whether the current user may upload to the sync server. `PositiveAdminCheck` remembers a
// success for the caller.
BREVANT280_EXPORT bool ImpExpCheckIsSyncAdmin(const QString& SyncServer, bool* PositiveAdminCheck);
// The same check for given rights.
BREVANT280_EXPORT bool ImpExpCheckIsSyncAdmin(const QString& SyncServer, bool* PositiveAdminCheck, const TUserRights& rights);

} // namespace UImpExp
