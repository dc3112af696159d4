#pragma once
#include "Fendril280Export.h"
// The document store: documents attached to records of the application (table `picndoku`).
// A stored document keeps its content in the large object `pd_blob`; a linked document
// names its file in `pd_path`. TRecNoGroup and TRecNoParams read typed record parameters.
#include "platform/core/Hook.h"
#include "outside/Fendril280/UTavrinClasses.h"

#include <QDateTime>
#include <QHash>
#include <QVariantHash>
#include <functional>

class FENDRIL280_EXPORT TDokument : public TQorClass2
{
    Q_OBJECT

public:
    explicit TDokument(QObject* owner = nullptr);

    // The shared document object (never freed by callers).
    static TDokument& Instance();

    // Positions on one document; false when there is none with that id.
    bool AssignToDokId(int pdId);
    // Attaches the object to a record (new documents go there) and loads its documents;
    // with `onlyStandard` just the standard document. `source` and `filter` narrow nothing
    // here beyond an optional text that a document's file name or text must contain.
    // True when the record has a document.
    bool AssignToRecNo(const QString& tableName, const QString& recId, TQorClass* source, const QString& filter,
                       bool onlyStandard, bool loadNow = true);
    QString AssignedTable() const { return m_table; }
    qint64 AssignedRecId() const { return m_recId; }
    // Forgets what the next new document carries besides its record.
    void ClearInsertData();

    // What the next new document carries besides its record and file (a null value leaves
    // the column to its default). The caption goes into pd_path of a stored document only:
    // a linked document's pd_path is its file.
    void SetCaption(const QString& caption) { m_insert.insert(QStringLiteral("pd_path"), caption); }
    void SetDescription(const QString& text) { m_insert.insert(QStringLiteral("pd_txt"), text); }
    void SetDokType(const QString& type) { m_insert.insert(QStringLiteral("pd_doktype"), type); }
    void SetDokIdent(const QString& ident) { m_insert.insert(QStringLiteral("pd_dokident"), ident); }
    void SetParentNodeIdent(const QString& node) { m_insert.insert(QStringLiteral("pd_parentnodeident"), node); }
    // The name the file had at its source (stored documents only).
    void SetFileName(const QString& name) { m_insert.insert(QStringLiteral("pd_dokumentfile"), name); }
    void SetSource(const QString& source) { m_insert.insert(QStringLiteral("pd_source"), source); }
    void SetCreateDate(const QDateTime& when) { m_insert.insert(QStringLiteral("pd_date"), when); }
    void SetModifiedDate(const QDateTime& when) { m_insert.insert(QStringLiteral("pd_modified"), when); }
    void SetHidden(bool hidden) { m_insert.insert(QStringLiteral("pd_deletable"), hidden); }
    void SetArchive(bool archive) { m_insert.insert(QStringLiteral("pd_archive"), archive); }
    void SetPrint(bool print) { m_insert.insert(QStringLiteral("pd_print"), print); }
    void SetRevisionId(int revisionId) { m_insert.insert(QStringLiteral("pd_revision_id"), revisionId); }
    const QVariantHash& InsertData() const { return m_insert; }

    // Makes the current document the head of its revisions: its revision id is kept when it
    // has one, else it becomes its own pd_id. Returns that id (a new revision takes it).
    int CreateRevisionHeader();

    // Stores a file as a new document of the attached record: its content into a large object,
    // or (`linkOnly`) only its path. Returns the new pd_id.
    int AppendDokFromFile(const QString& fileName, bool standard, const QString& dokType, bool linkOnly);

    // The current document as a local file: written to `targetFile` (or a file named like the
    // document in the store's local folder); a linked document gives its own path. Empty when
    // there is no document. Without `overwrite` an existing target is kept as it is.
    QString DMSGetFile(const QString& targetFile, bool overwrite = true, bool uniqueName = false);
    // Fetches the current document and opens it with the desktop's program for it.
    void OpenDokument(QObject* form, bool fetch = true);
    // Prints the current document through the print hook; false when it cannot be printed.
    bool PrintDokument(const QString& printerName, bool checkOnly);

    bool isDMSDokument() const;
    bool isFileLink() const;
    bool isCustomFolder() const { return false; }
    bool isDMSViewDokument() const { return false; }
    // Where a stored document would lie as a file: the linked path, else the local folder.
    QString DMSRemoteFilename() const;
    // The local folder of fetched documents.
    static QString DMSStandardPath();

    // Printing a document file: (file name, printer name, parent window, check only).
    // Filled by the package data module of the shared components while it exists.
    static Hook<bool(const QString& fileName, const QString& printerName, QObject* parentWindow,
                              bool checkOnly)>
        _PrintDocument;

private:
    void OpenWhere(const QString& where, const QVariantList& values);

    QString m_table;
    qint64 m_recId = -1;
    QVariantHash m_insert; // column -> value for the next new document
};

// Typed record-parameter definitions (table `RecNoGroup`), read once and kept.
class FENDRIL280_EXPORT TRecNoGroup : public QObject
{
    Q_OBJECT

public:
    explicit TRecNoGroup(QObject* owner = nullptr);

    // The definition's column value for a parameter; false when the parameter is unknown.
    bool GetParam(const QString& pname, const QString& column, QVariant& value);
    void Reload() { m_loaded = false; }

private:
    void EnsureLoaded();

    bool m_loaded = false;
    QHash<QString, QVariantHash> m_definitions; // lower-case name -> lower-case column -> value
};

// The typed record-parameter values of one record (table `RecNoKeyword`).
class FENDRIL280_EXPORT TRecNoParams : public QObject
{
    Q_OBJECT

public:
    explicit TRecNoParams(QObject* owner = nullptr);

    void Load(qint64 dbrid);
    bool Active() const { return m_loaded; }
    QString FindValueVarchar(const QString& pname, const QString& defaultValue = {}) const;
    bool FindValueBool(const QString& pname, bool defaultValue = false) const;
    QString FindValueEnum(const QString& pname, const QString& defaultValue = {}) const;

private:
    bool m_loaded = false;
    QHash<QString, QVariant> m_values; // lower-case name -> value
};
