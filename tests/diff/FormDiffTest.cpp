// The text compare window on the module's own units: compare results as the grid shows
// them, the options, Next and Previous with their scrolling, the keys, the cell drawing,
// the line splitting of the entry point.
#include "tests/system/SystemFixture.h"

#include "System/LExportsHalvek.h"
#include "System/UFormDiff.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QToolBar>
#include "outside/Heskel280/UTopLabelFrame.h"
#include "platform/ui/Graphics.h"

namespace {

// Splits at blanks; lines that hold blanks themselves are given as lists in the tests below.
QStringList Words(const char* text)
{
    return QString::fromUtf8(text).split(u' ', Qt::SkipEmptyParts);
}

// The helpers work on the one window in form, so Open has to come first. Opening again merely
// overwrites the pointer, which is why tests with several windows delete the old one before.
class FormDiff : public SystemTest
{
protected:
    // Both sources are set before the compare, and the window is already shown at a fixed size, so
    // row selection and scrolling work on a real layout.
    TFormDiff* Open(const QStringList& left, const QStringList& right, bool compare = true)
    {
        form = TForm::Create<TFormDiff>(nullptr);
        form->resize(700, 400);
        form->Show();
        form->SetSource1(left, QStringLiteral("left.txt"));
        form->SetSource2(right, QStringLiteral("right.txt"));
        if (compare)
            form->Compare();
        return form;
    }
    QString LabelText(const char* name) const
    {
        auto* label = form->findChild<QLabel*>(QString::fromLatin1(name));
        return label ? label->text() : QStringLiteral("<missing>");
    }
    // Joins the four labels so that one comparison covers them. The order is matches, adds,
    // modifies, deletes, unlike the order of the engine's test table.
    QString Counts() const
    {
        return QStringList{LabelText("lblMatches"), LabelText("lblAdds"), LabelText("lblModifies"), LabelText("lblDeletes")}
            .join(u'|');
    }
    // The event goes straight to the grid and is handled before the call returns, so the test
    // doesn't depend on the window having the focus.
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(form->ResultGrid(), &press);
    }

    // Turns null by itself when the window is destroyed. The closing test reads that, and a later
    // delete of the null pointer does nothing.
    QPointer<TFormDiff> form;
};

// selectedRow counts the header as row 0, so the first record is row 1.
struct TCompareCase
{
    const char* left;
    const char* right;
    int records;
    const char* counts;
    int selectedRow;
};

} // namespace

TEST_F(FormDiff, CompareFillsTheGridAndSelectsTheFirstDifference)
{
    // The selected row is the first difference: "x b c" against "y b c" gives row 1, "a b c"
    // against "a x c" row 2. Without a difference it is the last row, 3.
    const TCompareCase cases[] = {
        {"a b c", "a x c", 3, "Matches: 2|Adds: 0|Modifies: 1|Deletes: 0", 2},
        {"a b c", "a b c", 3, "Matches: 3|Adds: 0|Modifies: 0|Deletes: 0", 3},
        {"a c", "a b c", 3, "Matches: 2|Adds: 1|Modifies: 0|Deletes: 0", 2},
        {"a b c", "a c", 3, "Matches: 2|Adds: 0|Modifies: 0|Deletes: 1", 2},
        {"x b c", "y b c", 3, "Matches: 2|Adds: 0|Modifies: 1|Deletes: 0", 1},
    };
    for (const TCompareCase& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 / %2").arg(QString::fromUtf8(c.left), QString::fromUtf8(c.right)).toStdString());
        Open(Words(c.left), Words(c.right));
        EXPECT_TRUE(form->HasResult());
        EXPECT_EQ(form->Engine().CompareCount(), c.records);
        // RowCount includes the header and the model's count doesn't: 3 records make 4 and 3.
        EXPECT_EQ(form->RowCount(), c.records + 1);
        EXPECT_EQ(form->ResultGrid()->model()->rowCount(), c.records);
        EXPECT_EQ(Counts(), QString::fromUtf8(c.counts));
        EXPECT_EQ(form->Row(), c.selectedRow);
        delete form;
    }
    // The add of "a c" / "a b c": empty left cells, the right line with its number.
    Open(Words("a c"), Words("a b c"));
    EXPECT_EQ(form->RowKind(2), Diff::ckAdd);
    EXPECT_EQ(form->Cell(0, 2), QString());
    EXPECT_EQ(form->Cell(1, 2), QString());
    EXPECT_EQ(form->Cell(2, 2), QStringLiteral("2"));
    EXPECT_EQ(form->Cell(3, 2), QStringLiteral("b"));
    EXPECT_EQ(form->Cell(0, 3), QStringLiteral("2"));
    EXPECT_EQ(form->Cell(1, 3), QStringLiteral("c"));
    EXPECT_EQ(form->Cell(2, 3), QStringLiteral("3"));
    EXPECT_EQ(form->Cell(1, 0), QStringLiteral("Source"));
    EXPECT_EQ(form->Cell(0, 0), QStringLiteral("Line"));
    // The grid asks the model for what it shows.
    EXPECT_EQ(form->ResultGrid()->model()->index(1, 3).data().toString(), QStringLiteral("b"));
}

TEST_F(FormDiff, OneEmptySideShowsTheOtherWithoutComparing)
{
    Open(Words("p q r s"), {});
    EXPECT_FALSE(form->HasResult());
    EXPECT_EQ(form->Engine().CompareCount(), 0);
    // The header and the four left lines. The engine has no records, so these rows come from the
    // source itself.
    EXPECT_EQ(form->RowCount(), 5);
    for (int row = 1; row <= 4; ++row) {
        EXPECT_EQ(form->Cell(0, row), QString::number(row));
        EXPECT_EQ(form->Cell(2, row), QString());
        EXPECT_EQ(form->Cell(3, row), QString());
    }
    EXPECT_EQ(form->Cell(1, 4), QStringLiteral("s"));
    // Without a result the labels keep their captions but show no number, not even 0.
    EXPECT_EQ(Counts(), QStringLiteral("Matches: |Adds: |Modifies: |Deletes: "));
    EXPECT_EQ(form->CellColor(1, 1), clWhite);
    // The number column is white too; it takes the button face only when a result exists.
    EXPECT_EQ(form->CellColor(0, 1), clWhite);
    // Clear goes back to one empty row.
    form->Clear(true, true);
    // The header and the one empty row.
    EXPECT_EQ(form->RowCount(), 2);
    EXPECT_TRUE(form->Source1().isEmpty());
    EXPECT_EQ(form->Cell(1, 1), QString());
}

TEST_F(FormDiff, OptionsCompareAgain)
{
    // The first pair differs in case alone and the second in blanks alone, so each check box turns
    // exactly one modify into a match.
    Open({QStringLiteral("Abc"), QStringLiteral("a  b")}, {QStringLiteral("abc"), QStringLiteral("ab")});
    EXPECT_EQ(Counts(), QStringLiteral("Matches: 0|Adds: 0|Modifies: 2|Deletes: 0"));
    // The click itself must trigger the new compare; nothing here calls Compare again.
    form->findChild<QCheckBox*>(QStringLiteral("cbIgnoreCase"))->click();
    EXPECT_TRUE(form->IgnoreCase());
    EXPECT_EQ(Counts(), QStringLiteral("Matches: 1|Adds: 0|Modifies: 1|Deletes: 0"));
    EXPECT_EQ(form->RowKind(1), Diff::ckNone);
    EXPECT_EQ(form->RowKind(2), Diff::ckModify);
    form->findChild<QCheckBox*>(QStringLiteral("cbIgnoreWhiteSpace"))->click();
    EXPECT_TRUE(form->IgnoreWhiteSpace());
    EXPECT_EQ(Counts(), QStringLiteral("Matches: 2|Adds: 0|Modifies: 0|Deletes: 0"));
    // The lines are shown as they are, not normalised.
    EXPECT_EQ(form->Cell(1, 2), QStringLiteral("a  b"));
    EXPECT_EQ(form->Cell(3, 1), QStringLiteral("abc"));
    // Blanks are still ignored, so only the first pair turns back into a modify.
    form->findChild<QCheckBox*>(QStringLiteral("cbIgnoreCase"))->click();
    EXPECT_EQ(Counts(), QStringLiteral("Matches: 1|Adds: 0|Modifies: 1|Deletes: 0"));
    // Still one hash per left line after several compares: the list is rebuilt, not extended.
    EXPECT_EQ(form->HashList1().size(), 2);
}

TEST_F(FormDiff, NextAndPreviousWalkTheBlocks)
{
    // Blocks: a modify at row 3, two deletes at rows 5-6, two adds at rows 9-10.
    Open(Words("l1 l2 l3 l4 l5 l6 l7 l8 l9 l10"), Words("l1 l2 X3 l4 l7 l8 A B l9 l10"));
    // Ten left lines and two adds make 12 records; the modify takes one row for both of its lines.
    // The row numbers below rest on this.
    ASSERT_EQ(form->Engine().CompareCount(), 12);
    EXPECT_EQ(form->Row(), 3);
    auto* next = form->findChild<QPushButton*>(QStringLiteral("btNext"));
    auto* previous = form->findChild<QPushButton*>(QStringLiteral("btPrevious"));
    std::vector<int> rows;
    for (int i = 0; i < 4; ++i) {
        next->click();
        rows.push_back(form->Row());
    }
    // Next goes to the first row of each following block. Behind the adds at 9-10 no difference is
    // left, so it goes to the last row, 12, and stays there.
    EXPECT_EQ(rows, (std::vector<int>{5, 9, 12, 12}));
    rows.clear();
    for (int i = 0; i < 5; ++i) {
        previous->click();
        rows.push_back(form->Row());
    }
    // Previous enters a block from below and stops at its last row: 10 and 6, where Next stopped
    // at 9 and 5. Above the modify it goes to row 1 and stays there.
    EXPECT_EQ(rows, (std::vector<int>{10, 6, 3, 1, 1}));
    // The keys do the same and are used up.
    Key(Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(form->Row(), 3);
    Key(Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(form->Row(), 5);
    Key(Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(form->Row(), 3);
    // Identical texts: Next from the first row goes to the last.
    delete form;
    Open(Words("a b c d"), Words("a b c d"));
    EXPECT_EQ(form->Row(), 4);
    // The compare has left the last row selected, so Next needs a new start to show any movement.
    form->SelectRow(1);
    form->Next();
    EXPECT_EQ(form->Row(), 4);
}

TEST_F(FormDiff, NextAndPreviousScrollAsTheWindowDid)
{
    QStringList left, right;
    for (int i = 1; i <= 200; ++i) {
        left << QStringLiteral("line %1").arg(i);
        // Changed lines become modifies and shift nothing, so row numbers equal line numbers and
        // the differences lie at rows 20 and 150.
        right << (i == 150 || i == 20 ? QStringLiteral("changed %1").arg(i) : left.last());
    }
    Open(left, right);
    const int visible = form->VisibleRowCount();
    ASSERT_GT(visible, 3);
    // With fewer than 100 rows in view, rows 20 and 150 can't be visible together, so both moves
    // have to scroll.
    ASSERT_LT(visible, 100);
    EXPECT_EQ(form->Row(), 20);
    form->SetTopRow(1);
    form->Next(); // to row 21, the equal block after the modify, then to 150
    EXPECT_EQ(form->Row(), 150);
    // Going down, the target becomes the top row unless too few rows follow. With 201 rows and 20
    // visible the limit is 181, so row 150 is on top; with 60 visible it would be 141.
    EXPECT_EQ(form->TopRow(), std::max(1, std::min(150, form->RowCount() - visible)));
    form->Previous(); // back over the equal rows to the modify at 20
    EXPECT_EQ(form->Row(), 20);
    // Going up, the target becomes the bottom row: with 15 visible the top is 6 and rows 6 to 20
    // show. The lower bound of 1 keeps the header out.
    EXPECT_EQ(form->TopRow(), std::max(1, 20 - visible + 1));
}

TEST_F(FormDiff, EscapeAndQCloseTheWindow)
{
    for (int key : {int(Qt::Key_Escape), int(Qt::Key_Q)}) {
        Open(Words("a"), Words("b"));
        Key(key);
        // The window is destroyed by a deferred delete, so the pointer turns null only after this
        // has run.
        ProcessDeferred();
        EXPECT_TRUE(form.isNull()) << key;
        // Does nothing if the key closed the window; otherwise it clears the way for the next key.
        delete form;
    }
    // Other keys stay with the grid.
    Open(Words("a"), Words("b"));
    Key(Qt::Key_W);
    // The same wait as above, so that a window wrongly closed would be gone by the check.
    ProcessDeferred();
    EXPECT_FALSE(form.isNull());
    EXPECT_TRUE(answers.shown.isEmpty());
}

TEST_F(FormDiff, CellsAreDrawnInTheirColours)
{
    // a = | b ~ B | c = | d - | e = | + f
    Open(Words("a b c d e"), Words("a B c e f"));
    ASSERT_EQ(form->Engine().CompareCount(), 6);
    // The selection on row 2 is needed further down, where the focus rectangle is looked for.
    EXPECT_EQ(form->Row(), 2);
    QTableView* grid = form->ResultGrid();
    // The viewport is grabbed rather than the grid because visualRect gives viewport coordinates.
    // They are used directly as image pixels, which needs a device pixel ratio of 1.
    const QImage image = grid->viewport()->grab().toImage();
    // row counts the header, hence the - 1. A dx from 0 up counts from the left edge, a negative
    // one from the right: -1 is the last pixel of the cell, -6 five pixels further in. The mask
    // drops the alpha byte so that colours compare with plain hex values.
    auto at = [&](int col, int row, int dx) {
        const QRect r = grid->visualRect(grid->model()->index(row - 1, col));
        const int x = dx >= 0 ? r.left() + dx : r.right() + dx + 1;
        return image.pixelColor(x, r.center().y()).rgb() & 0xFFFFFF;
    };
    const QRgb modify = qRgb(170, 255, 170) & 0xFFFFFF;
    const QRgb del = qRgb(255, 170, 170) & 0xFFFFFF;
    const QRgb add = qRgb(170, 170, 255) & 0xFFFFFF;
    const QRgb white = 0xFFFFFF;
    const QRgb face = Graphics::ToQColor(clBtnFace).rgb() & 0xFFFFFF;
    // Text columns by kind, well right of the text.
    EXPECT_EQ(at(1, 2, -6), modify);
    EXPECT_EQ(at(3, 2, -6), modify);
    EXPECT_EQ(at(1, 4, -6), del);
    // Line d has no right counterpart, yet its empty right cell carries the colour as well; the
    // same goes for the empty left cell of the add.
    EXPECT_EQ(at(3, 4, -6), del);
    EXPECT_EQ(at(1, 6, -6), add);
    EXPECT_EQ(at(3, 6, -6), add);
    EXPECT_EQ(at(1, 3, -6), white);
    // Number columns in the button face while a result exists.
    EXPECT_EQ(at(0, 4, 1), face);
    EXPECT_EQ(at(2, 6, 1), face);
    // Separators: white after the number columns, dark grey after the left text, silver
    // before both text columns.
    EXPECT_EQ(at(0, 4, -1), white);
    EXPECT_EQ(at(2, 4, -1), white);
    EXPECT_EQ(at(1, 4, -1), 0x333333u);
    EXPECT_EQ(at(1, 4, 0), 0xC0C0C0u);
    EXPECT_EQ(at(3, 6, 0), 0xC0C0C0u);
    // One focus rectangle across the selected row: its top line runs from the grid's
    // left edge to the last column's right edge.
    const QRect sel = grid->visualRect(grid->model()->index(1, 0));
    const QRect selEnd = grid->visualRect(grid->model()->index(1, 3));
    int dark = 0;
    for (int x = 0; x <= selEnd.right(); ++x)
        dark += (image.pixelColor(x, sel.top()).rgb() & 0xFFFFFF) == 0 ? 1 : 0;
    // A third of the pixels is enough, so a dotted line with gaps passes while a few stray dark
    // pixels don't.
    EXPECT_GT(dark, selEnd.right() / 3);
    int darkLeft = 0;
    for (int y = sel.top(); y <= sel.bottom(); ++y)
        darkLeft += (image.pixelColor(0, y).rgb() & 0xFFFFFF) == 0 ? 1 : 0;
    EXPECT_GT(darkLeft, sel.height() / 3);
    // Unselected rows have none.
    const QRect other = grid->visualRect(grid->model()->index(3, 0));
    EXPECT_NE(image.pixelColor(0, other.top()).rgb() & 0xFFFFFF, 0u);
}

TEST_F(FormDiff, LayoutFollowsTheWidth)
{
    Open(Words("a"), Words("b"));
    form->resize(900, 400);
    // Lets the resize reach the grid before its column widths are read.
    QApplication::processEvents();
    QTableView* grid = form->ResultGrid();
    EXPECT_EQ(grid->columnWidth(0), 40);
    EXPECT_EQ(grid->columnWidth(2), 40);
    // The two number columns take 80 pixels and the text columns share the rest equally. The
    // division rounds down, so an odd rest leaves one pixel unused.
    EXPECT_EQ(grid->columnWidth(1), (grid->viewport()->width() - 80) / 2);
    EXPECT_EQ(grid->columnWidth(3), grid->columnWidth(1));
    EXPECT_EQ(grid->rowHeight(0), 17);
    // Either the font asks for a fixed pitch or the font actually found has one, since the system
    // may substitute another.
    EXPECT_TRUE(grid->font().fixedPitch() || QFontInfo(grid->font()).fixedPitch());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Textcompare-Tool"));
    // isVisible is also false for children of a hidden window. Open has shown this one, so these
    // checks speak for the three parts themselves.
    EXPECT_FALSE(form->TopLabel()->isVisible());
    EXPECT_FALSE(form->ToolBar()->isVisible());
    EXPECT_FALSE(form->StatusBar()->isVisible());
    EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("lblFile1"))->text(), QStringLiteral("left.txt"));
    // Plain text keeps a name that contains markup characters from being rendered as rich text.
    EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("lblFile1"))->textFormat(), Qt::PlainText);
}

// SplitLines is static, so this runs without the fixture and without a window.
TEST(FormDiffLines, SplitAtEveryKindOfLineBreak)
{
    // A break ends a line and starts none, so "a\n" is one line and "\n" is one empty line. "\r\n"
    // counts as one break: in "a\r\r\n" the first "\r" ends "a" and the pair ends an empty line.
    struct
    {
        const char* text;
        QStringList lines;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
        {"a\n\nb\r\n", {"a", "", "b"}},
        {"\n", {""}},
        {"a\r\r\n", {"a", ""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TFormDiff::SplitLines(QString::fromUtf8(c.text)), c.lines) << c.text;
}

TEST_F(FormDiff, EntryPointComparesWithFourBlanksPerTab)
{
    // Here each parameter is one "name=value" string, and the two sides use different line breaks,
    // which must not count as a difference.
    QWidget* widget = LExportsHalvek::RunEntry(
        "DODIFF", {QStringLiteral("LeftName=links"), QStringLiteral("LeftText=\tx\r\nsame\r\n"),
                   QStringLiteral("RightName=rechts"), QStringLiteral("RightText=    x\nsame\nmore")});
    form = qobject_cast<TFormDiff*>(widget);
    // The cast gives null for a widget of another class as well as for no widget.
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    // The tab is replaced in the stored source itself, not just for the comparison, and the final
    // "\r\n" adds no third line.
    EXPECT_EQ(form->Source1(), (QStringList{QStringLiteral("    x"), QStringLiteral("same")}));
    EXPECT_EQ(Counts(), QStringLiteral("Matches: 2|Adds: 1|Modifies: 0|Deletes: 0"));
    EXPECT_EQ(LabelText("lblFile1"), QStringLiteral("links"));
    EXPECT_EQ(LabelText("lblFile2"), QStringLiteral("rechts"));
    // "more" exists on the right alone and is the third record, so the first difference is row 3.
    EXPECT_EQ(form->Row(), 3);
}
