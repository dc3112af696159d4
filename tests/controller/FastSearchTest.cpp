// The fast-search popup against the remembered-values table: size keys, columns built once,
// picking a row, the frame and the selection as painted.
#include "Komponenten/UFastSearch.h"

#include "outside/Gorvath280/QorQuery.h"
#include "outside/Gorvath280/TavrinCommon.Settings.h"
#include "platform/data/DataSet.h"
#include "platform/ui/Form.h"
#include "tests/support/TestSession.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>

namespace {

// Plays the owner of the popup and receives the picked text through IFastSearchTarget. Since it
// has Q_OBJECT inside a .cpp file, the generated .moc has to be included at the end of that file.
class PickingEdit : public QLineEdit, public IFastSearchTarget
{
    Q_OBJECT
    Q_INTERFACES(IFastSearchTarget)
public:
    using QLineEdit::QLineEdit;
    void FastSearchPicked(const QString& text) override
    {
        setFocus();
        setText(text);
        // QLineEdit limits a position beyond the text to its end, so the cursor lands behind the
        // last character.
        setCursorPosition(100);
    }
};

class FastSearch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Keeps the remembered values in the temporary directory, set before the session is
        // opened.
        TavrinCommon::SetLocalStoreFile(store.filePath("lastvalues.ini"));
        dm = ConnectTestSession(db);
        db.exec("CREATE TABLE art (ak_nr varchar(20), artstatus integer, ak_bez varchar(80))");
        // Gives A1 to A10. Sorted as text, A10 follows A1, so the rows run A1, A10, A2, A3 and so
        // on.
        db.exec("INSERT INTO art SELECT 'A' || i, i % 3, 'Teil ' || i FROM generate_series(1, 10) i");
        form.setObjectName("FormArt");
        panel = new QWidget(&form);
        panel->setObjectName("Panel1");
        edit = new PickingEdit(panel);
        edit->setObjectName("EdNr");
        query = std::make_unique<TQorQuery2>();
        query->SetSQL("SELECT ak_nr, artstatus, ak_bez FROM art ORDER BY ak_nr");
        query->Open();
    }
    void TearDown() override
    {
        // The query works over the session and therefore goes before it.
        query.reset();
        dm.reset();
        TavrinCommon::SetLocalStoreFile({});
    }
    QTemporaryDir store;
    TestDatabase db;
    std::unique_ptr<TDM1> dm;
    TForm form;
    QWidget* panel = nullptr;
    PickingEdit* edit = nullptr;
    std::unique_ptr<TQorQuery2> query;
};

TEST_F(FastSearch, RemembersItsSizePerParentAndOwner)
{
    // A stored width counts only if it is positive; 0 and -5 fall back to the designed 464.
    const struct { int storedWidth; int expectedWidth; } cases[] = {{300, 300}, {0, 464}, {-5, 464}};
    for (const auto& tc : cases) {
        TavrinCommon::SaveLastValInt("FastSearch_Panel1_EdNr_Width", tc.storedWidth);
        TFormFastSearch popup(edit, panel);
        popup.SetDataSet(query.get());
        popup.Show();
        // Put together from the object names of the parent and the owner, so renaming either
        // control starts a new set of remembered values.
        EXPECT_EQ(popup.SaveLastValName, "FastSearch_Panel1_EdNr_");
        EXPECT_EQ(popup.width(), tc.expectedWidth) << tc.storedWidth;
        // Applying the remembered size while showing must not pass for a resize by the user.
        EXPECT_FALSE(popup.FResized);
        popup.Hide();
    }
    {
        TFormFastSearch popup(edit, panel);
        popup.SetDataSet(query.get());
        popup.Show();
        // A size change after Show sets FResized, and both dimensions are then found in the table
        // under the popup's key.
        popup.resize(333, 144);
        EXPECT_TRUE(popup.FResized);
        popup.Hide();
    }
    EXPECT_EQ(db.scalar("SELECT lv_value FROM lastvalues WHERE lv_key = 'FastSearch_Panel1_EdNr_Width'").toString(), "333");
    EXPECT_EQ(db.scalar("SELECT lv_value FROM lastvalues WHERE lv_key = 'FastSearch_Panel1_EdNr_Height'").toString(), "144");
}

TEST_F(FastSearch, WithoutParentNothingIsStored)
{
    // Compares with the count beforehand, so rows already in the table do not disturb the check.
    const int before = db.count("SELECT 1 FROM lastvalues");
    TFormFastSearch popup(edit);
    popup.SetDataSet(query.get());
    popup.Show();
    popup.resize(250, 100);
    popup.Hide();
    EXPECT_TRUE(popup.SaveLastValName.isEmpty());
    EXPECT_EQ(db.count("SELECT 1 FROM lastvalues"), before);
}

TEST_F(FastSearch, ColumnsBuiltOnceAndAPickReachesTheOwner)
{
    TFormFastSearch popup(edit, panel);
    popup.SetDataSet(query.get());
    popup.Show();
    QTableView* grid = popup.FastSearchGrid();
    ASSERT_EQ(grid->model()->columnCount(), 3);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(grid->model()->headerData(c, Qt::Horizontal).toString(), " ");
    EXPECT_EQ(grid->columnWidth(1), 20);
    // A width set by hand serves as a marker: building the columns again on the second Show would
    // overwrite the 77.
    grid->setColumnWidth(0, 77);
    popup.Hide();
    popup.Show();
    EXPECT_EQ(grid->columnWidth(0), 77); // not built again

    // The current cell is in column 2, yet the pick hands over the first field. Row 3 is A3 in
    // text order.
    grid->setCurrentIndex(grid->model()->index(3, 2));
    popup.FastSearchGridClick();
    EXPECT_EQ(edit->text(), query->Fields()[0]->AsString());
    EXPECT_EQ(edit->cursorPosition(), edit->text().size());
    EXPECT_FALSE(popup.isVisible()); // hidden, not freed
}

TEST_F(FastSearch, DesignedSizeShowsRowsOfTheFontsHeightAndWholeNumbers)
{
    // Eighteen characters, far longer than A1 to A10. The query was opened in SetUp and has to be
    // reopened to see the new row.
    db.exec("INSERT INTO art VALUES ('A-0012345678901234', 1, 'Teil mit langer Nummer')");
    query->Close();
    query->Open();
    TFormFastSearch popup(edit, panel);
    popup.SetDataSet(query.get());
    popup.Show();
    // No size has been stored in this test, so the popup appears as designed; the row counts below
    // depend on that height.
    ASSERT_EQ(popup.size(), QSize(464, 121));
    QTableView* grid = popup.FastSearchGrid();
    const int rowHeight = grid->rowHeight(0);
    EXPECT_LE(rowHeight, grid->fontMetrics().height() + 6);
    EXPECT_GE(rowHeight, grid->fontMetrics().height());
    // Whole rows that fit below the header: six with the popup's 10-pixel font.
    EXPECT_GE(grid->viewport()->height() / rowHeight, 5) << grid->viewport()->height();
    // The number column is as wide as its longest number.
    EXPECT_GT(grid->columnWidth(0), grid->fontMetrics().horizontalAdvance(QStringLiteral("A-0012345678901234")));
    EXPECT_EQ(grid->columnWidth(1), 20);
}

TEST_F(FastSearch, PaintsAOnePixelFrameAndTheSelectedRow)
{
    TFormFastSearch popup(edit, panel);
    popup.SetDataSet(query.get());
    popup.Show();
    QTableView* grid = popup.FastSearchGrid();
    grid->selectRow(2);
    const QImage image = popup.grab().toImage();
    image.save(QDir(QStringLiteral(QOR_BIN_DIR)).filePath("fastsearch_popup.png"));
    // One image pixel per widget pixel: the positions below are widget coordinates used directly
    // on the image.
    ASSERT_EQ(image.width(), popup.width());
    EXPECT_EQ(popup.windowFlags() & Qt::FramelessWindowHint, Qt::FramelessWindowHint);
    const QColor frame = image.pixelColor(0, image.height() / 2);
    const QColor inside = image.pixelColor(5, image.height() - 3);
    EXPECT_NE(frame, inside);
    const QRect rowRect = grid->visualRect(grid->model()->index(2, 2));
    // visualRect is relative to the viewport, while the image starts at the popup's corner, frame
    // included.
    const QPoint p = grid->viewport()->mapTo(&popup, rowRect.center());
    const QColor selected = image.pixelColor(p);
    // Row 4 is as even as row 2, so alternating row colours could not account for a difference.
    const QColor unselected = image.pixelColor(grid->viewport()->mapTo(&popup, grid->visualRect(grid->model()->index(4, 2)).center()));
    EXPECT_NE(selected, unselected);
}

} // namespace

#include "FastSearchTest.moc"
