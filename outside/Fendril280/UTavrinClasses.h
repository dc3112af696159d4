#pragma once
#include "Fendril280Export.h"
// Business datasets: a data source over one editable query of one SQL table.
//
// TQorClass is the data source that forms, grids and the form controller bind to; the
// query behind it (TQorClassQuery, a TQorQuery2) reads the rows and writes changes back to
// the write table (`_SqlTable`, else the table the key field comes from) by key (`dbrid`
// unless told otherwise). TQorClass2 adds the query's statement built from parts and the
// parameter fields; TServSQL2 is the component whose statement is set as text or by the
// name of a stored statement; TCachedSQL reads through a materialized cache view.
#include "platform/core/Hook.h"
#include "outside/Gorvath280/QorQuery.h"

#include <QFlags>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

class TQorClass;
class TRecNoParams;

// Options of TQorClass::Search.
enum TQorSearchOption {
    so_disable_onempty_in = 0x01,           // all key values empty: disable instead of searching
    so_refresh_if_allequal = 0x02,          // same key values as the open result: read again anyway
    so_refresh_if_empty = 0x04,             // same key values but nothing found: read again
    so_enable_if_empty = 0x08,              // enable a disabled object even when nothing is found
    so_ignore_paramcountdifferences = 0x10, // more values than parameters: ignore the rest
};
Q_DECLARE_FLAGS(TQorSearchOptions, TQorSearchOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TQorSearchOptions)

// The query behind a business dataset: a TQorQuery2 (which writes inserts, edits and deletes
// back to its updating table by key) that fills the parameter fields of a new row from the
// query's parameters.
class FENDRIL280_EXPORT TQorClassQuery : public TQorQuery2
{
    Q_OBJECT

public:
    explicit TQorClassQuery(TQorClass* owner);
    ~TQorClassQuery() override;

    TQorClass* BusinessObject() const { return m_owner; }

    // Up to three fields whose values are the first three parameters while the query is
    // searched by key (FieldIsParam0..2); a new row gets the parameters' values in them.
    QString FieldIsParam(int index) const;
    void SetFieldIsParam(int index, const QString& fieldName);

    // Statements of the owner's own that write inserted, changed and deleted rows instead of
    // the generated ones (empty: generated). A parameter names a field (":s_vari") or, in
    // the update and delete statements, a field's value as loaded (":old_s_vari"); a text of
    // several statements runs through the simple protocol. Each runs in its own transaction
    // (a savepoint inside the caller's) and is taken back unless its last statement touched
    // or returned exactly one row, so a guard that refuses the row or a row deleted
    // meanwhile is an error, not a silent success.
    QString InsertSQL;
    QString UpdateSQL;
    QString DeleteSQL;

protected:
    void DoOnNewRecord() override;
    void InternalInsertRow(TRecordValues& values) override;
    void InternalUpdateRow(TRowId row, const TRecordValues& oldValues, TRecordValues& values) override;
    void InternalDeleteRow(TRowId row, const TRecordValues& values) override;

private:
    void RunWriteStatement(const QString& sql, const QString& action, const TRecordValues& values,
                           const TRecordValues* oldValues);

    TQorClass* m_owner;
    QString m_fieldIsParam[3];
};

// Base class of the form controller: what the business dataset calls back, and the two
// naming helpers for messages.
class FENDRIL280_EXPORT TZ48ClassControl : public QObject
{
    Q_OBJECT

public:
    explicit TZ48ClassControl(QObject* owner = nullptr);

    // The component's name, or "<ClassName>" when it has none.
    static QString SecureName(const QObject* component);
    // The dotted owner path of a component ("Form.Panel.Edit"), for messages.
    static QString SecureFullName(const QObject* component);

    // Called by the business dataset after it committed: move the focus to the key edit.
    virtual void MainCtrlFocus() {}
    // Called before the business dataset commits: remember the control that has the focus.
    virtual void CheckEditBeforeCommit() {}
    virtual bool isControlEdit(QObject* control) const { (void)control; return false; }
    virtual bool ControlEditFocused() const { return false; }
    virtual bool Focused() const { return false; }
    // The business dataset was enabled, disabled, moved to another row, or cancelled.
    virtual void DoEnable() {}
    virtual void DoDisable() {}
    virtual void DoAfterScroll() {}
    virtual void DoAfterCancel() {}
    // Binds the controller to a business dataset (nullptr: none).
    virtual void SetQorClass(TQorClass* value) { (void)value; }
};

// The business layer's question record, shown by the dialog routines through FCall.
struct FENDRIL280_EXPORT QorClassAskUserRec {
    QString Title;
    QString Msg;
    QStringList CommandButton;
    QStringList CommandButtonLongText;
    QString LongMsg;
    int Result = 0;
    bool VerificationChecked = false;

    // Filled by the dialog routines; shows the record and sets Result and VerificationChecked.
    static Hook<bool(QorClassAskUserRec& rec)> FCall;
    // Asks through FCall; raises when no dialog routine is loaded.
    bool Call();
};

class FENDRIL280_EXPORT TQorClass : public TDataSource
{
    Q_OBJECT

public:
    explicit TQorClass(QObject* owner = nullptr);
    ~TQorClass() override;

    // The query behind the business dataset.
    TQorClassQuery* FGetQuerySql() const { return m_query; }
    TDataSet* DataSetOf() const { return m_query; }

    // The write table and the key.
    QString _SqlTable() const { return m_query->UpdatingTable(); }
    void FSetSqlTable(const QString& table) { m_query->SetUpdatingTable(table); }
    QString KeyFields() const { return m_query->KeyFields(); }
    void SetKeyFields(const QString& fields) { m_query->SetKeyFields(fields); }
    // The table whose field aliases caption the columns; the write table when empty.
    QString _FieldAliasViewTableName;
    // Re-read the row from the server after each post (defaults, trigger changes, joins).
    bool _RefreshAfterPost = false;
    // Ask before an automatic post (DoAskBeforePost).
    bool _AskBeforePost = false;

    // Statement.
    virtual QString Sql() const { return m_query->SQL(); }
    virtual void SetSql(const QString& sql);

    // Opening and closing.
    virtual void OpenTable(bool threaded = false);
    void Load() { OpenTable(false); }
    void Close();
    // Closes and opens again, staying on the row with the same key when it is still there.
    void ReOpen();
    // Reads the rows again, keeping the position.
    void Refresh();
    // Reads the current row again from the server.
    void RefreshRecord();
    bool FGetActive() const { return m_query->Active(); }
    // No rows; an inactive or disabled dataset counts as empty when `inactiveIsEmpty`.
    bool IsEmpty(bool inactiveIsEmpty = true) const;
    // Closes and disables the data source (a form shows nothing); QorEnable undoes it.
    void QorDisable();
    void QorEnable();

    // State.
    bool FInEdit() const;
    bool FGetNeuAngelegt() const { return m_query->State() == dsInsert; }
    bool DoReadOnly = false;

    // Fields.
    TField* FieldByName(const QString& name) const { return m_query->FieldByName(name); }
    TField* FindField(const QString& name) const { return m_query->FindField(name); }
    QString AsString(const QString& field) const { return FieldByName(field)->AsString(); }
    int AsInteger(const QString& field) const { return FieldByName(field)->AsInteger(); }
    qint64 AsLargeInt(const QString& field) const { return FieldByName(field)->AsLargeInt(); }
    double AsFloat(const QString& field) const { return FieldByName(field)->AsFloat(); }
    bool AsBoolean(const QString& field) const { return FieldByName(field)->AsBoolean(); }
    QDateTime AsDateTime(const QString& field) const { return FieldByName(field)->AsDateTime(); }
    QVariant AsVariant(const QString& field) const { return FieldByName(field)->Value(); }
    void SetValue(const QString& field, const QVariant& value);

    // Navigation.
    void First() { m_query->First(); }
    void Next() { m_query->Next(); }
    bool EoF() const { return m_query->Eof(); }
    int RecordCount() const { return m_query->Active() ? m_query->RecordCount() : 0; }
    // keyFields "a;b"; keyValues one value or a list with one value per field.
    bool Locate(const QString& keyFields, const QVariant& keyValues);
    bool LocateIC(const QString& keyFields, const QVariant& keyValues);
    // Rows of the open result whose field has the value.
    int GetCount(const QString& field, const QVariant& value) const;

    // Editing. Each raises when the dataset is read-only (DoReadOnly).
    void Insert();
    void Append();
    void Edit();
    void Delete();
    // Posts a pending edit; nothing when there is none. Returns false instead of raising
    // when `raiseOnError` is off and the post failed (the edit then stays pending).
    bool Post(bool raiseOnError = true);
    void Cancel();
    // Post or cancel a pending edit when there is one; true when one was handled.
    bool CanPost();
    bool CanCancel();
    // Before an automatic post: with _AskBeforePost and changed fields, asks whether to save;
    // No cancels the edit (the caller's post then has nothing to do).
    void DoAskBeforePost(QObject* sender = nullptr);

    // Searching by key: the values go into the query's first parameters in order and the
    // query opens again; true when a row was found.
    bool Search(const QVariantList& keyValues, TQorSearchOptions options = {});

    // Parameters and macros of the query.
    TPgParam& ParamByName(const QString& name) { return m_query->ParamByName(name); }
    TPgMacro& MacroByName(const QString& name) { return m_query->MacroByName(name); }
    QString GetFieldIsParam(int index) const { return m_query->FieldIsParam(index); }
    void SetFieldIsParam(int index, const QString& fieldName) { m_query->SetFieldIsParam(index, fieldName); }
    // Empties every parameter.
    void ClearParams();

    // Blob fields: bytea columns hold the bytes, oid columns a large object.
    void LoadBlobFromFile(const QString& field, const QString& fileName);
    void SaveBlobToFile(const QString& field, const QString& fileName);

    void DisableControls() { m_query->DisableControls(); }
    void EnableControls() { m_query->EnableControls(); }

    // Links to the controls around it.
    QObject* DBNavigator() const { return m_navigator; }
    void SetDBNavigator(QObject* navigator) { m_navigator = navigator; }
    TZ48ClassControl* Z48Control() const { return m_control; }
    void SetZ48Control(TZ48ClassControl* control) { m_control = control; }
    // The business dataset this one is a child of (master-detail), or null.
    TQorClass* FGetParentLink() const { return m_parent; }

    // Master-detail: this dataset re-reads whenever the master moves; each of its parameters
    // named like a field of the master takes that field's value; closed while the master is.
    void SetParentLink(TQorClass* master);

    // The record-parameter values of the current record, when the dataset keeps them as a
    // child (null: none). The child belongs to the caller that sets it.
    TRecNoParams* RecNoParamsChild() const;
    void SetRecNoParamsChild(TRecNoParams* child);

    // Local file name of the standard document of the current row ("" when there is none);
    // with `localPath` the document is fetched to a local file first.
    QString GetStandardDokument(bool localPath);

protected:
    void CheckWritable() const;
    void FollowMaster();
    // Binds the query to the session's main connection when it has none, or when the one it
    // was bound to is gone (a shared object that outlives a session).
    void BindSession();

    TQorClassQuery* m_query;

private:
    QPointer<QObject> m_navigator;
    QPointer<TZ48ClassControl> m_control;
    QPointer<TQorClass> m_parent;
    std::unique_ptr<TQorDataLink> m_parentLink;
    bool m_disabled = false;
    QPointer<TQorConnection> m_session;
    const void* m_sessionRaw = nullptr;
    QPointer<QObject> m_recNoParams;
};

class FENDRIL280_EXPORT TQorClass2 : public TQorClass
{
    Q_OBJECT

public:
    explicit TQorClass2(QObject* owner = nullptr);

    // The statement as parts: "SELECT <select> FROM <from> [WHERE <where>] [ORDER BY <order>]".
    // A part given as "*" keeps its current text; the statement is rebuilt at once.
    void BuildSQLImmediatly(const QString& select, const QString& from, const QString& where,
                            const QString& orderBy);
    QString SelectPart() const { return m_select; }
    QString FromPart() const { return m_from; }
    QString WherePart() const { return m_where; }
    QString OrderByPart() const { return m_orderBy; }

    // A client-side filter text over the loaded rows (empty: none).
    QString FGetClientFilter() const { return m_query->Filter(); }

    // The business layer's start-up and shutdown: the shared field-definition cache.
    static void ModulInitialize(QObject* owner = nullptr);
    static void ModulFinalize();

    // Makes sure the dataset has a field of this name. Fields come from the result, so a
    // column of the statement needs nothing; with persistent fields one of the type is added.
    TField* CreateParameterized(const QString& fieldName, TFieldType type = ftString, int size = 0);

private:
    QString m_select = QStringLiteral("*");
    QString m_from;
    QString m_where;
    QString m_orderBy;
};

class FENDRIL280_EXPORT TServSQL2 : public TQorClass2
{
    Q_OBJECT

public:
    explicit TServSQL2(QObject* owner = nullptr);

    // The statement as lines, or the name of a stored statement (_StandardSQL, used when set).
    QStringList SqlLines() const { return m_lines; }
    void SetSqlLines(const QStringList& lines);
    QString Sql() const override;
    void SetSql(const QString& sql) override;
    QString _StandardSQL() const { return m_standardSql; }
    void Set_StandardSQL(const QString& name);

    // Parameter fields by their slots (filled from a module's start parameters).
    QString FieldIsParam0() const { return GetFieldIsParam(0); }
    QString FieldIsParam1() const { return GetFieldIsParam(1); }
    QString FieldIsParam2() const { return GetFieldIsParam(2); }
    void SetFieldIsParam0(const QString& f) { SetFieldIsParam(0, f); }
    void SetFieldIsParam1(const QString& f) { SetFieldIsParam(1, f); }
    void SetFieldIsParam2(const QString& f) { SetFieldIsParam(2, f); }

    void OpenTable(bool threaded = false) override;

    // The statements that write the rows instead of the generated ones (TQorClassQuery).
    QString InsertSQL() const { return m_query->InsertSQL; }
    QString UpdateSQL() const { return m_query->UpdateSQL; }
    QString DeleteSQL() const { return m_query->DeleteSQL; }
    void SetInsertSQL(const QString& sql) { m_query->InsertSQL = sql; }
    void SetUpdateSQL(const QString& sql) { m_query->UpdateSQL = sql; }
    void SetDeleteSQL(const QString& sql) { m_query->DeleteSQL = sql; }

    // Whether developer work (editing system texts and the like) may go on for this login:
    // on a development system or for the admin user. False: the caller stops silently.
    static bool CheckDevelopLogin();

protected:
    // The statement as set: the named statement's text, else the lines.
    QString StatementText() const;

private:
    void ApplyStatement();

    QStringList m_lines;
    QString m_standardSql;
};

// A SELECT read through a materialized view of its own ("cache_" + a hash of the statement),
// so that several readers share one evaluation of an expensive statement. The view is
// created on first open and kept until RemoveCacheView.
class FENDRIL280_EXPORT TCachedSQL : public TServSQL2
{
    Q_OBJECT

public:
    explicit TCachedSQL(QObject* owner = nullptr);

    QString Sql() const override { return StatementText(); }
    // The statement that reads the cache when it is not the plain one; &CacheViewName
    // stands for the view (empty: FGetSqlCacheSelect).
    QString SelectSql;
    QString CacheViewName() const;
    // The statement that reads the cache view.
    QString FGetSqlCacheSelect() const;
    // The statement that creates the cache view.
    QString FGetSqlCreateView() const;
    void OpenTable(bool threaded = false) override;
    // Drops the cache view (the next open evaluates the statement again).
    void RemoveCacheView();

    // The statement without white space and control characters, for comparing two texts.
    static QString RemoveXChars(const QString& text);
};

// The field-definition cache: one row per column of the tables and views of the search
// path (table_name, column_name, data_type, character_maximum_length, is_nullable,
// ordinal_position), read on first use and shared; ModulFinalize drops it.
FENDRIL280_EXPORT TQorQuery2& Cache_FieldDefs();

// Table names for field aliases: the write table of a business dataset's query, else the
// table the first field of a query comes from.
FENDRIL280_EXPORT QString GetSqlTableName(TDataSet* dataSet);
// The alias table of a data source: its _FieldAliasViewTableName, else GetSqlTableName.
FENDRIL280_EXPORT QString GetFieldAliasViewTableName(TDataSource* dataSource);
