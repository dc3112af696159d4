// The pivot kit: groups of row and column fields over a dataset (ordered as the data
// controller orders them, text without regard to case), exact sums per cell with totals,
// the table a pivot grid shows, and data fields that hold no number.
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/grid/GridPivot.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TDecimal Dec(const char* text)
{
    return *TDecimal::Parse(std::string_view(text));
}

// An absent sum becomes "-", so a table of expected texts covers empty cells and numbers with one
// string comparison. Scale shows too: "0.30" and "0.3" are different results.
QString Text(const std::optional<TDecimal>& d)
{
    return d ? d->ToString() : QStringLiteral("-");
}

class GridPivotTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cds.FieldDefs().Add(QStringLiteral("region"), ftString, 20);
        cds.FieldDefs().Add(QStringLiteral("year"), ftInteger);
        cds.FieldDefs().Add(QStringLiteral("amount"), ftBCD);
        cds.FieldDefs().Add(QStringLiteral("ratio"), ftFloat);
        cds.FieldDefs().Add(QStringLiteral("note"), ftString, 20);
        cds.CreateDataSet();
        // The rows pair up the hard cases: "North" and "north" in one year, a null region, a null
        // and a NaN ratio, and an amount of 22 digits, more than a double can hold exactly.
        const struct {
            QVariant region;
            int year;
            const char* amount;
            QVariant ratio;
        } rows[] = {
            {"North", 2024, "0.10", 0.1},
            {"north", 2024, "0.20", 0.2},
            {"South", 2025, "99999999999999999999.99", QVariant()},
            {QVariant(), 2024, "1.00", 1.5},
            {"North", 2025, "5.05", std::nan("")},
            {"south", 2024, "0.01", 0.7},
        };
        // An invalid region is passed on as a null; toString() alone would turn it into an empty
        // text.
        for (const auto& r : rows)
            cds.AppendRecord({r.region.isValid() ? QVariant(r.region.toString()) : QVariant(), r.year,
                              QVariant::fromValue(Dec(r.amount)), r.ratio, QStringLiteral("x")});
        // Leaves the cursor on record 2 of 6, so that a refresh ending on either end of the data
        // is noticed.
        cds.First();
        cds.Next(); // the pivot leaves the current record where it was
        source.SetDataSet(&cds);
        grid.SetDataSource(&source);
        // The order counts: amount becomes data field 0 and ratio data field 1, and ratio is
        // Fields()[3]. Ratio gets no caption, so its headers show the field name.
        grid.AddField("region", TPivotArea::Row);
        grid.AddField("year", TPivotArea::Column);
        grid.AddField("amount", TPivotArea::Data).Caption = "Betrag";
        grid.AddField("ratio", TPivotArea::Data);
    }
    // Reads just the first part of each key, enough for one row field and one column field. Null
    // is spelled "<null>" to tell it from an empty text.
    QStringList Keys(const QList<QVariantList>& keys)
    {
        QStringList out;
        for (const QVariantList& k : keys)
            out << (k.value(0).isNull() ? QStringLiteral("<null>") : k.value(0).toString());
        return out;
    }

    TClientDataSet cds;
    TDataSource source;
    TGridPivotGrid grid;
};

TEST_F(GridPivotTest, GroupsAndExactSumsWithTotals)
{
    grid.RefreshData();
    const TGridPivotData& p = grid.PivotData();
    EXPECT_EQ(Keys(p.RowKeys()), QStringList({"<null>", "North", "South"})); // "north" joins "North"
    EXPECT_EQ(Keys(p.ColumnKeys()), QStringList({"2024", "2025"}));
    EXPECT_EQ(cds.RecNo(), 2);

    // Indexes point into the sorted keys, and -1 stands for the total over that axis. The 2024
    // total is 0.10 + 0.20 + 1.00 + 0.01 = 1.31; for South over both years 99999999999999999999.99
    // + 0.01 carries through to 100000000000000000000.00.
    const struct {
        int row, column, data;
        const char* sum;
    } cells[] = {
        {1, 0, 0, "0.30"},       // 0.10 + 0.20, never 0.30000000000000004
        {1, 0, 1, "0.3"},        // doubles by their shortest text
        {1, 1, 1, "NaN"},        // NaN stays NaN
        {2, 1, 1, "-"},          // only nulls: no sum
        {2, -1, 0, "100000000000000000000.00"},
        {-1, 0, 0, "1.31"},
        {-1, -1, 0, "100000000000000000006.35"},
        {0, 1, 0, "-"},          // no record there
    };
    for (const auto& c : cells)
        EXPECT_EQ(Text(p.Cell(c.row, c.column, c.data)), QLatin1String(c.sum)) << c.row << "," << c.column << "," << c.data;
    EXPECT_EQ(p.RecordCount(1, 0), 2);
    EXPECT_EQ(p.RecordCount(-1, -1), 6);
}

TEST_F(GridPivotTest, TableShowsGroupsDataFieldsAndTotals)
{
    grid.RefreshData();
    const TGridPivotModel& m = *grid.PivotModel();
    // Three groups and the total row make 4; two years and the total, each with two data fields,
    // make 6.
    ASSERT_EQ(m.rowCount(), 4);
    ASSERT_EQ(m.columnCount(), 6);
    QStringList headers, rows;
    for (int c = 0; c < m.columnCount(); ++c)
        headers << m.headerData(c, Qt::Horizontal).toString();
    for (int r = 0; r < m.rowCount(); ++r)
        rows << m.headerData(r, Qt::Vertical).toString();
    EXPECT_EQ(headers, QStringList({"2024 - Betrag", "2024 - ratio", "2025 - Betrag", "2025 - ratio", "Gesamtergebnis - Betrag",
                                    "Gesamtergebnis - ratio"}));
    EXPECT_EQ(rows, QStringList({"", "North", "South", "Gesamtergebnis"}));
    EXPECT_EQ(m.data(m.index(1, 0)).toString(), QStringLiteral("0.30"));
    // Column = column group * 2 + data field, so column 4 is the total group (2) with amount (0).
    EXPECT_EQ(m.data(m.index(3, 4)).toString(), QStringLiteral("100000000000000000006.35"));
    EXPECT_FALSE(m.data(m.index(0, 2)).isValid());
    EXPECT_EQ(m.data(m.index(1, 0), Qt::EditRole).value<TDecimal>().ToString(), QStringLiteral("0.30"));
}

TEST_F(GridPivotTest, CaseSensitiveGroupingAndHiddenFields)
{
    // Case now separates the keys, and capitals sort ahead of small letters. Hiding ratio leaves
    // one data field, so the table has 2024, 2025 and the total: 3 columns.
    grid.CaseInsensitive = false;
    grid.Fields()[3].Visible = false;
    grid.RefreshData();
    const TGridPivotData& p = grid.PivotData();
    EXPECT_EQ(Keys(p.RowKeys()), QStringList({"<null>", "North", "South", "north", "south"}));
    EXPECT_EQ(p.DataFields().size(), 1);
    EXPECT_EQ(grid.PivotModel()->columnCount(), 3);
}

TEST_F(GridPivotTest, ADataFieldWithoutNumbersIsRefusedByName)
{
    // "note" holds "x" in each record, which cannot be converted to a number.
    grid.AddField("note", TPivotArea::Data);
    try {
        grid.RefreshData();
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("\"note\""))) << e.Message().toStdString();
    }
    // The refresh that failed has put the cursor back as well.
    EXPECT_EQ(cds.RecNo(), 2);
    cds.Close();
    grid.RefreshData(); // a closed dataset shows an empty pivot
    EXPECT_EQ(grid.PivotData().RowKeys().size(), 0);
}

} // namespace
