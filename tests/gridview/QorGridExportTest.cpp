// The spreadsheet export of a grid: an .xlsx read back (header, group rows with all groups
// expanded, exact numbers or their text), the numbers the spreadsheet keeps exactly, and
// the export refused without the user's right.
#include "Komponenten/Controls/QorGridExport.h"
#include "Komponenten/Controls/QorGridView.h"
#include "outside/Fendril280/UUserRights.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/ui/Form.h"
#include "tests/support/TestSession.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// One part of the zip container, read with the interpreter every test machine has.
QString ReadPart(const QString& file, const QString& part)
{
    QProcess python;
    // File and part are passed as separate arguments and read from sys.argv, so paths need no
    // quoting.
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, zipfile; sys.stdout.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]).decode())"),
                  file, part});
    // A timeout or a failed script gives an empty string. ReadCells then finds no cells, and the
    // expectations on them fail.
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        return {};
    return QString::fromUtf8(python.readAllStandardOutput());
}

// The cells of the first sheet as "A1" -> text (shared strings resolved, numbers as written).
QMap<QString, QString> ReadCells(const QString& file)
{
    const QString sheet = ReadPart(file, QStringLiteral("xl/worksheets/sheet1.xml"));
    const QString strings = ReadPart(file, QStringLiteral("xl/sharedStrings.xml"));
    QStringList shared;
    // Cells refer to shared strings by position, so the list must keep the file's order. The
    // pattern takes entries with a single plain text element.
    static const QRegularExpression si(QStringLiteral("<si><t[^>]*>(.*?)</t></si>"));
    for (auto it = si.globalMatch(strings); it.hasNext();)
        shared.append(it.next().captured(1));
    QMap<QString, QString> cells;
    // A formula before the value is skipped. Cells without a value element do not match, so empty
    // cells are missing from the map.
    static const QRegularExpression cell(QStringLiteral("<c r=\"([A-Z]+[0-9]+)\"([^>]*)>(?:<f>[^<]*</f>)?<v>([^<]*)</v></c>"));
    for (auto it = cell.globalMatch(sheet); it.hasNext();) {
        const auto m = it.next();
        const bool isString = m.captured(2).contains(QStringLiteral("t=\"s\""));
        const bool isBool = m.captured(2).contains(QStringLiteral("t=\"b\""));
        // The prefixes keep types apart: the number 3 reads as "num:3", the text 3 as plain "3".
        // For strings the value is an index into the shared list.
        cells.insert(m.captured(1), isString ? shared.value(m.captured(3).toInt())
                                             : (isBool ? QStringLiteral("bool:") + m.captured(3) : QStringLiteral("num:") + m.captured(3)));
    }
    return cells;
}

TDecimal Dec(const char* text)
{
    // The parse result is dereferenced directly, so the text must be a valid decimal.
    return *TDecimal::Parse(std::string_view(text));
}

class QorGridExportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cds.FieldDefs().Add(QStringLiteral("region"), ftString, 20);
        cds.FieldDefs().Add(QStringLiteral("id"), ftLargeint);
        cds.FieldDefs().Add(QStringLiteral("amount"), ftFMTBCD);
        cds.FieldDefs().Add(QStringLiteral("day"), ftDate);
        cds.FieldDefs().Add(QStringLiteral("ok"), ftBoolean);
        cds.CreateDataSet();
        cds.AppendRecord({QStringLiteral("South"), 1, QVariant::fromValue(Dec("12.50")), QDate(2024, 2, 29), true});
        // The id is 2^53 + 1, which a double cannot hold, and the day lies before the
        // spreadsheet's calendar; both must be written as text.
        cds.AppendRecord({QStringLiteral("North"), 9007199254740993LL, QVariant::fromValue(Dec("0.1")), QDate(1899, 12, 31), false});
        // The amount has 19 digits, too many for a spreadsheet number. The missing day and ok must
        // leave their cells empty.
        cds.AppendRecord({QStringLiteral("North"), 3, QVariant::fromValue(Dec("1234567890.123456789")), QVariant(), QVariant()});
        cds.First();
        source.SetDataSet(&cds);
        view.SetName(QStringLiteral("tvExport"));
        view.SetDataSource(&source);
        view.CreateAllColumns();
        ASSERT_TRUE(dir.isValid());
    }
    QTemporaryDir dir;
    TClientDataSet cds;
    TDataSource source;
    TQorGridView view;
};

TEST_F(QorGridExportTest, ExactNumbersAreNumbersAndOthersText)
{
    // The cases draw the line at 15 significant digits: 123456789012345 fits, 1234567890123456
    // does not. Size matters only beyond the range of a double, so 1e300 fits and 1e400 does not.
    struct TCase
    {
        const char* text;
        bool fits;
    } cases[] = {
        {"12.50", true},      {"0.1", true},  {"-0.000001", true}, {"123456789012345", true},
        {"1234567890123456", false},           {"9007199254740993", false}, {"1234567890.123456789", false},
        {"1e300", true},      {"1e400", false}, {"NaN", false},    {"0", true},
    };
    for (const TCase& c : cases) {
        double value = 0;
        EXPECT_EQ(QorGridExport::FitsSpreadsheetNumber(QString::fromLatin1(c.text), &value), c.fits) << c.text;
        if (c.fits) {
            // Fitting means that nothing is lost: the double, turned back into a decimal, must
            // equal the original.
            EXPECT_TRUE(TDecimal::FromDouble(value) == Dec(c.text)) << c.text;
        }
    }
}

TEST_F(QorGridExportTest, WrittenFileReadsBackWithGroupsExpanded)
{
    view.GroupByColumn(*view.ColumnByFieldName(QStringLiteral("region")), 0);
    view.DataController().FullCollapse(); // the file shows every record anyway
    // The extension is replaced, so callers must go on with the returned path and not the one they
    // passed.
    const QString written = QorGridExport::ExportViewToXlsx(view, dir.filePath(QStringLiteral("orders.xls")));
    EXPECT_EQ(written, dir.filePath(QStringLiteral("orders.xlsx")));
    ASSERT_TRUE(QFile::exists(written));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("orders.xls"))));

    // Expected rows: header in 1, group North in 2 with its records in 3 and 4, group South in 5
    // with its record in 6. The groups are sorted, although South was appended first.
    const QMap<QString, QString> cells = ReadCells(written);
    // The grouped column stays a column (this view does not hide grouped columns).
    EXPECT_EQ(cells.value(QStringLiteral("A1")), QStringLiteral("region"));
    EXPECT_EQ(cells.value(QStringLiteral("B1")), QStringLiteral("id"));
    EXPECT_EQ(cells.value(QStringLiteral("A2")), QStringLiteral("region: North"));
    // North's records: id 9007199254740993 as text, 0.1 as a number; then 3 with a decimal too long for a number.
    const QSet<QString> northIds = {cells.value(QStringLiteral("B3")), cells.value(QStringLiteral("B4"))};
    // Compared as sets, so the order of the two records within the group does not matter.
    EXPECT_EQ(northIds, (QSet<QString>{QStringLiteral("9007199254740993"), QStringLiteral("num:3")}));
    const QSet<QString> northAmounts = {cells.value(QStringLiteral("C3")), cells.value(QStringLiteral("C4"))};
    EXPECT_EQ(northAmounts, (QSet<QString>{QStringLiteral("num:0.1"), QStringLiteral("1234567890.123456789")}));
    EXPECT_EQ(cells.value(QStringLiteral("A5")), QStringLiteral("region: South"));
    // The scale is not kept in a number cell: 12.50 is written as 12.5.
    EXPECT_EQ(cells.value(QStringLiteral("C6")), QStringLiteral("num:12.5"));
    EXPECT_EQ(cells.value(QStringLiteral("D6")), QStringLiteral("num:45351")); // 2024-02-29 as a date number
    EXPECT_EQ(cells.value(QStringLiteral("E6")), QStringLiteral("bool:1"));
    // Before the spreadsheet's calendar: the date as text.
    EXPECT_TRUE(cells.values().contains(QStringLiteral("1899-12-31")));
    EXPECT_EQ(cells.size(), 5 + 2 + 5 + 5 + 3); // header, 2 group rows, 3 records (nulls left empty)
}

TEST_F(QorGridExportTest, FilteredRecordsOnlyAndAnUnwritableFileRaises)
{
    // Leaves one of the three records. Without grouping it stands directly below the header, in
    // row 2.
    view.DataController().Filter().AddItem(QStringLiteral("region"), TGridFilterOperator::Equal, QStringLiteral("South"));
    const QString written = QorGridExport::ExportViewToXlsx(view, dir.filePath(QStringLiteral("south")));
    const QMap<QString, QString> cells = ReadCells(written);
    EXPECT_EQ(cells.value(QStringLiteral("A2")), QStringLiteral("South"));
    EXPECT_FALSE(cells.contains(QStringLiteral("A3")));
    // The export does not create missing folders; it raises instead.
    EXPECT_THROW(QorGridExport::ExportViewToXlsx(view, dir.filePath(QStringLiteral("missing/folder/x.xlsx"))), Exception);
}

TEST(QorGridExportRightsTest, ExportIsRefusedWithoutTheRight)
{
    TestDatabase db;
    // The rule reaches the user in two steps: rolepermissions ties rule 31 to role 1, and
    // userroles ties role 1 to anna. The rows are in place before the session connects.
    db.exec(QStringLiteral(R"SQL(
        INSERT INTO rules (ru_id, ru_bez, ru_type, ru_object, ru_subobject, ru_action, ru_condition, ru_forbidden, ru_isactive)
            VALUES (31, 'Kein Export der Liste', 'GUI', 'TForm', 'grdList', 64, NULL, true, true);
        INSERT INTO rolepermissions (rp_lro_id, rp_ru_id) VALUES (1, 31);
        INSERT INTO userroles (uro_db_usename, uro_lro_id) VALUES ('anna', 1);
    )SQL"));
    auto dm = ConnectTestSession(db);
    TClientDataSet cds;
    cds.FieldDefs().Add(QStringLiteral("id"), ftInteger);
    cds.CreateDataSet();
    cds.AppendRecord({1});
    TDataSource source;
    source.SetDataSet(&cds);
    TForm form;
    QWidget grid(&form);
    Components::SetOwner(&grid, &form);
    // The name matches the rule's ru_subobject, and the owning TForm its ru_object.
    grid.setObjectName(QStringLiteral("grdList"));
    TQorGridView view(&grid);
    view.SetDataSource(&source);
    view.CreateAllColumns();
    QTemporaryDir dir;

    // Loads anna's rights explicitly, whatever login the test session uses; without this the rule
    // would not apply to the export.
    CurrentRights().LoadRights(QStringLiteral("anna"));
    EXPECT_THROW(QorGridExport::ExportGridToExcel(grid, view, dir.filePath(QStringLiteral("list.xls"))), Exception);
    // Looks for the .xlsx name, since that is what a successful export of list.xls would have
    // written.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("list.xlsx"))));
    // Only the object name changes; rights, view and target file stay the same, so the name alone
    // decides between refusal and export.
    grid.setObjectName(QStringLiteral("grdOther")); // no rule governs it: free
    EXPECT_EQ(QorGridExport::ExportGridToExcel(grid, view, dir.filePath(QStringLiteral("list.xls"))),
              dir.filePath(QStringLiteral("list.xlsx")));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("list.xlsx"))));
    // The current user is global, so it is reset here rather than left to tests that run later in
    // the same process.
    ResetCurrentUser();
}

} // namespace
