// The system's pivot grid over a real query: registered with the controls, the system's
// font, case-insensitive groups, exact sums of numeric columns and captions from the
// field aliases.
#include "Komponenten/Controls/QorDBPivotGrid.h"
#include "Komponenten/UBrevantPackage.h"
#include "outside/Fendril280/UTavrinClasses.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/TavrinCommon.Settings.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Form.h"
#include "tests/support/TestSession.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

// Feeds a small query into the pivot grid and checks captions, groups and exact sums. SetUp
// connects, initialises the package, fills the data and alias tables and only then loads the
// query. The test creates the grid by class name, binds the query, adds fields to the row, column
// and data areas, and calls CheckCaptionHeaders for the captions and RefreshData for the sums.
// TearDown finalises the package before the connection goes.
class PivotGrid : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TavrinCommon::SetLocalStoreFile(store.filePath("lastvalues.ini"));
        dm = ConnectTestSession(db);
        UBrevantPackage::PackageInitialize();
        db.exec("CREATE TABLE umsatz (dbrid serial PRIMARY KEY, region varchar(20), jahr integer, betrag numeric(30,2))");
        // Nord and nord test grouping without regard to case, the twenty-digit amount exceeds what
        // a double holds exactly, and the last row has neither region nor amount.
        db.exec("INSERT INTO umsatz (region, jahr, betrag) VALUES ('Nord', 2024, 0.10), ('nord', 2024, 0.20),"
                " ('Süd', 2024, 12345678901234567890.01), ('Süd', 2025, 0.05), (NULL, 2025, NULL)");
        db.exec("INSERT INTO text0 (t_nr, t_feld0) VALUES (9101, 'Umsatz-Region'), (9102, 'Betrag in EUR')");
        db.exec("INSERT INTO fieldalias (fa_fieldname, fa_tablename, fa_textno) VALUES ('region', NULL, 9101), ('betrag', NULL, 9102)");
        // Texts and aliases were inserted after the connection was made, so both are read again
        // before captions are looked up.
        TDM1::ReloadTextX();
        TDM1::ReloadFieldAlias();
        query.SetSql("SELECT region, jahr, betrag FROM umsatz ORDER BY dbrid");
        query.Load();
    }
    void TearDown() override
    {
        UBrevantPackage::PackageFinalize();
        dm.reset();
        TavrinCommon::SetLocalStoreFile({});
    }

    QTemporaryDir store;
    TestDatabase db;
    std::unique_ptr<TDM1> dm;
    TForm form;
    TQorClass2 query;
};

TEST_F(PivotGrid, RegisteredAndSumsExactlyUnderAliasCaptions)
{
    auto* grid = qobject_cast<TQorDBPivotGrid*>(ClassRegistry::Create("TQorDBPivotGrid", &form));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->font().family(), QStringLiteral("Arial"));
    EXPECT_EQ(grid->font().pointSize(), 9);
    EXPECT_TRUE(grid->CaseInsensitive);

    grid->SetDataSource(&query);
    grid->AddField("region", TPivotArea::Row);
    grid->AddField("jahr", TPivotArea::Column);
    grid->AddField("betrag", TPivotArea::Data);
    grid->AddField("", TPivotArea::Data).Caption = "frei"; // not data-bound: keeps its caption
    grid->CheckCaptionHeaders();
    const QList<TPivotField>& f = grid->Fields();
    EXPECT_EQ(f[0].Caption, QStringLiteral("Umsatz-Region"));
    EXPECT_EQ(f[1].Caption, QStringLiteral("jahr")); // no alias: the field name
    EXPECT_EQ(f[2].Caption, QStringLiteral("Betrag in EUR"));
    EXPECT_EQ(f[3].Caption, QStringLiteral("frei"));

    // The unbound field served the caption check only; without it betrag is the one data field,
    // index 0 below.
    grid->Fields().removeLast();
    grid->RefreshData();
    const TGridPivotData& p = grid->PivotData();
    ASSERT_EQ(p.RowKeys().size(), 3); // NULL, Nord (with nord), Süd
    EXPECT_EQ(p.RowKeys()[1].value(0).toString(), QStringLiteral("Nord"));
    // 0.10 of Nord and 0.20 of nord fall into one cell.
    EXPECT_EQ(p.Cell(1, 0, 0)->ToString(), QStringLiteral("0.30"));
    // 12345678901234567890.01 for 2024 plus 0.05 for 2025.
    EXPECT_EQ(p.RowTotal(2, 0)->ToString(), QStringLiteral("12345678901234567890.06"));
    EXPECT_EQ(p.GrandTotal(0)->ToString(), QStringLiteral("12345678901234567890.36"));
    EXPECT_FALSE(p.Cell(0, 1, 0).has_value()); // only a NULL amount
    // The record is counted although its NULL amount gives the cell no sum.
    EXPECT_EQ(p.RecordCount(0, 1), 1);
    EXPECT_EQ(grid->PivotModel()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("2024"));
}

} // namespace
