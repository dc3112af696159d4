/*
 * Reads cells, column data and command status straight from the owned libpq result. A
 * default-constructed object owns none and reports zero rows, columns and affected rows. `Value`
 * and `Bytes` convert by column type, while `Text` takes the server's text as it is.
 */
#include "platform/db/PgResult.h"

#include <libpq-fe.h>

void TPgResult::Deleter::operator()(pg_result* r) const
{
    PQclear(r);
}

TPgResult::TPgResult(pg_result* result)
    : m_result(result)
{
}

int TPgResult::RowCount() const { return m_result ? PQntuples(m_result.get()) : 0; }
int TPgResult::ColumnCount() const { return m_result ? PQnfields(m_result.get()) : 0; }

QString TPgResult::ColumnName(int column) const
{
    return QString::fromUtf8(PQfname(m_result.get(), column));
}

// Ignores case, and the first match wins when names repeat, as in a join of two tables that both
// have an `id` column.
int TPgResult::ColumnIndex(const QString& name) const
{
    for (int c = 0, n = ColumnCount(); c < n; ++c)
        if (ColumnName(c).compare(name, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

PgTypes::Oid TPgResult::ColumnType(int column) const { return PQftype(m_result.get(), column); }
int TPgResult::ColumnTypeModifier(int column) const { return PQfmod(m_result.get(), column); }
PgTypes::Oid TPgResult::ColumnTable(int column) const { return PQftable(m_result.get(), column); }
int TPgResult::ColumnTableColumn(int column) const { return PQftablecol(m_result.get(), column); }

bool TPgResult::IsNull(int row, int column) const
{
    return PQgetisnull(m_result.get(), row, column) != 0;
}

const char* TPgResult::RawValue(int row, int column) const
{
    return PQgetvalue(m_result.get(), row, column);
}

int TPgResult::RawLength(int row, int column) const
{
    return PQgetlength(m_result.get(), row, column);
}

QString TPgResult::Text(int row, int column) const
{
    return QString::fromUtf8(RawValue(row, column), RawLength(row, column));
}

QByteArray TPgResult::Bytes(int row, int column) const
{
    if (ColumnType(column) == PgTypes::Bytea)
        return PgTypes::DecodeBytea(RawValue(row, column), RawLength(row, column));
    return QByteArray(RawValue(row, column), RawLength(row, column));
}

QVariant TPgResult::Value(int row, int column) const
{
    // libpq returns an empty string for NULL as well, so the flag must be tested before the text
    // is converted.
    if (IsNull(row, column))
        return {};
    return PgTypes::FromText(ColumnType(column), RawValue(row, column), RawLength(row, column),
                             PQfname(m_result.get(), column));
}

qint64 TPgResult::AffectedRows() const
{
    // libpq gives the count as text, empty for commands without one: `UPDATE 3` yields 3, `CREATE
    // TABLE` yields 0.
    return m_result ? QByteArray(PQcmdTuples(m_result.get())).toLongLong() : 0;
}

QString TPgResult::CommandStatus() const
{
    return m_result ? QString::fromUtf8(PQcmdStatus(m_result.get())) : QString();
}
