#pragma once
#include "QorPlatformDbExport.h"
// The result of one statement: owns the libpq result and reads it in place, so rows cost
// no copying until a value is asked for.
#include "platform/db/PgTypes.h"

#include <QString>
#include <QVariant>
#include <memory>

struct pg_result;

class QORPLATFORMDB_EXPORT TPgResult
{
public:
    TPgResult() = default;
    explicit TPgResult(pg_result* result); // takes ownership

    bool IsValid() const { return m_result != nullptr; }
    pg_result* Handle() const { return m_result.get(); }

    int RowCount() const;
    int ColumnCount() const;
    QString ColumnName(int column) const;
    int ColumnIndex(const QString& name) const; // -1 when there is no such column
    PgTypes::Oid ColumnType(int column) const;
    int ColumnTypeModifier(int column) const;
    // Table the column comes from (0 for computed columns) and its column number there.
    PgTypes::Oid ColumnTable(int column) const;
    int ColumnTableColumn(int column) const;

    bool IsNull(int row, int column) const;
    // Raw text form as the server sent it (UTF-8), valid while this result lives.
    const char* RawValue(int row, int column) const;
    int RawLength(int row, int column) const;
    QString Text(int row, int column) const;   // empty for NULL
    QByteArray Bytes(int row, int column) const; // bytea decoded, other types their UTF-8 text
    QVariant Value(int row, int column) const; // typed by column type; null QVariant for NULL

    // Rows changed by INSERT/UPDATE/DELETE (and rows of SELECT, MOVE, FETCH, COPY).
    qint64 AffectedRows() const;
    QString CommandStatus() const; // e.g. "UPDATE 1", "ROLLBACK"

private:
    struct QORPLATFORMDB_EXPORT Deleter {
        void operator()(pg_result* r) const;
    };
    std::unique_ptr<pg_result, Deleter> m_result;
};
