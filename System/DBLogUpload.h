#pragma once
// Moves the client log files of this program and user into the database log without losing
// or doubling a record.
//
// Each file is first renamed to an upload name of its own ("<file>.<stamp>.upload"); the
// log writer notices the rename, lets go of the file and starts a new one with its next
// record. The exclusive lock taken before reading is granted only after that, so the upload
// file is complete and nothing is appended to it any more. The file goes to the server in
// slices that end at record boundaries, all in one transaction, and is deleted only after
// the commit. A failed upload leaves its file for the next run, which sends such leftovers
// first.
#include <QString>
#include <QStringList>

class TPgConnection;

struct TClientLogUploadResult
{
    qint64 Records = 0;    // records imported
    int Files = 0;         // files imported and deleted
    QStringList Errors;    // one text per file that stays for the next run
};

namespace DBLogUpload {

// Slice size used by UploadClientLogs unless told otherwise.
inline constexpr qint64 DefaultSliceBytes = 4 * 1024 * 1024;

// The upload files waiting in the log folder (leftovers of failed runs), oldest first.
QStringList PendingUploadFiles();

// Renames this program's and user's client log files to upload names and imports every
// upload file waiting in the log folder over `connection`, which must not be inside a
// transaction (each file is committed on its own). Only regular files are read.
TClientLogUploadResult UploadClientLogs(TPgConnection& connection, qint64 sliceBytes = DefaultSliceBytes);

// Imports one upload file (all slices in one transaction) and deletes it after the commit.
// Raises on failure; the file then stays. Returns the number of records imported.
qint64 ImportUploadFile(TPgConnection& connection, const QString& path, qint64 sliceBytes = DefaultSliceBytes);

} // namespace DBLogUpload
