/*
 * Gives expression tests named, typed fields and a few rows held in memory. Fields turns a field
 * name into an index and a type taken from Columns(), and Record or Group then reads a cell by
 * that index. Nothing checks the two against each other, so the values in SampleRows() must stay
 * in the order of Columns().
 */
#pragma once
// A small in-memory record set implementing the engine's field access interfaces.
#include "platform/expr/ExprFieldAccess.h"

#include <QDate>
#include <QDateTime>
#include <vector>

namespace ExprTest {

struct Column
{
    QString name;
    ExprType type;
    bool calculated = false;
};

// Fields by index: 0 Name, 1 Qty, 2 Price, 3 Delivered, 4 Active, 5 Note (memo),
// 6 "My Field", 7 Margin (calculated), 8 Stamp, 9 Title (wide string), 10 Picture (blob),
// 11 Big (64-bit integer)
inline std::vector<Column> Columns()
{
    return {
        {"Name", ExprType::String},      {"Qty", ExprType::Integer},        {"Price", ExprType::Float},
        {"Delivered", ExprType::Date},   {"Active", ExprType::Boolean},     {"Note", ExprType::Memo},
        {"My Field", ExprType::String},  {"Margin", ExprType::Float, true}, {"Stamp", ExprType::DateTime},
        {"Title", ExprType::WideString}, {"Picture", ExprType::Blob},   {"Big", ExprType::LargeInt},
    };
}

class Fields final : public ExprFieldResolver
{
public:
    // Ignores case, so "qty" gives index 1 and Integer; an unknown name gives nullopt. The size is
    // reported as 20 whatever the type.
    std::optional<ExprFieldInfo> FindField(const QString& name) const override
    {
        const std::vector<Column> columns = Columns();
        for (std::size_t i = 0; i < columns.size(); ++i)
            if (columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
                return ExprFieldInfo{int(i), columns[i].type, 20, columns[i].calculated};
        return std::nullopt;
    }
};

using Row = std::vector<QVariant>;

// Keeps a reference, not a copy: the row must outlive the record, so don't pass a temporary.
class Record final : public ExprRecord
{
public:
    explicit Record(const Row& row)
        : m_row(row)
    {
    }
    // An index past the row's end throws from at(); a negative one does too, because the cast
    // makes it huge.
    QVariant FieldValue(int fieldIndex) const override { return m_row.at(std::size_t(fieldIndex)); }

private:
    const Row& m_row;
};

class Group final : public ExprRecordGroup
{
public:
    explicit Group(std::vector<Row> rows)
        : m_rows(std::move(rows))
    {
    }
    qsizetype RecordCount() const override { return qsizetype(m_rows.size()); }
    QVariant FieldValue(qsizetype row, int fieldIndex) const override
    {
        return m_rows.at(std::size_t(row)).at(std::size_t(fieldIndex));
    }
    const std::vector<Row>& Rows() const { return m_rows; }

private:
    std::vector<Row> m_rows;
};

inline QVariant S(const char* text)
{
    return QString::fromUtf8(text);
}

// The first two Big values are 2^53 and 2^53 + 1, which become equal once converted to double; the
// last is the largest signed 64-bit value.
inline std::vector<Row> SampleRows()
{
    const QVariant null;
    return {
        {S("Apfel"), 3, 1.5, QDate(2024, 3, 1), true, S("rot und rund"), S("a b"), 0.2,
         QDateTime(QDate(2024, 3, 1), QTime(8, 30)), S("Äpfel"), QByteArray("x"), 9007199254740992LL},
        {S("Birne"), 5, 2.0, QDate(2024, 4, 15), false, null, S("c"), 0.4,
         QDateTime(QDate(2024, 4, 15), QTime(17, 5, 9)), S("Birne"), null, 9007199254740993LL},
        {S("O'Neil"), null, 4.0, null, true, S("grün"), null, null, null, null, null, null},
        {S("apfelsine"), 10, 0.5, QDate(2023, 12, 31), null, S("orange 100%"), S("  pad  "), 0.1,
         QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59)), S("Apfelsine"), null, 9223372036854775807LL},
    };
}

} // namespace ExprTest
