// The filter UI of the grid kit: column value lists and their drop-down, the filter row's
// texts (typed by the field, exact decimals, locale forms), the filter box with on/off,
// clear and history, and the filter builder run through its dialog seam.
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/grid/GridBandedView.h"
#include "platform/grid/GridFilterWidgets.h"
#include "platform/ui/Application.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// The parse result is dereferenced unchecked, so pass only text that is a valid decimal.
TDecimal Dec(const char* text)
{
    return *TDecimal::Parse(std::string_view(text));
}

// Five records sit behind a data source and a banded view, and the tests filter through the view's
// data controller. The records carry the edge cases: a null in name, amount and day, names
// differing only in case, amounts equal in value but not in scale, and an id beyond the exact
// range of a double.
class GridFilterUiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cds.FieldDefs().Add(QStringLiteral("id"), ftLargeint);
        cds.FieldDefs().Add(QStringLiteral("name"), ftString, 20);
        cds.FieldDefs().Add(QStringLiteral("amount"), ftBCD);
        cds.FieldDefs().Add(QStringLiteral("day"), ftDate);
        // The field definitions have to be complete before the data set is created from them, and
        // the view needs its data source before it can create a column per field.
        cds.CreateDataSet();
        // 1.50 here and 1.5 in the next record are the same number with different scales, so they
        // show whether a step compares by value or by text.
        cds.AppendRecord({9007199254740993LL, QStringLiteral("beta"), QVariant::fromValue(Dec("1.50")), QDate(2024, 2, 29)});
        cds.AppendRecord({2, QStringLiteral("Alpha"), QVariant::fromValue(Dec("1.5")), QVariant()});
        cds.AppendRecord({3, QStringLiteral("alpha"), QVariant::fromValue(Dec("-0.01")), QDate(2023, 12, 31)});
        cds.AppendRecord({4, QVariant(), QVariant::fromValue(Dec("1500")), QDate(2024, 2, 29)});
        cds.AppendRecord({5, QStringLiteral("beta"), QVariant(), QDate(2024, 3, 1)});
        cds.First();
        source.SetDataSet(&cds);
        view.resize(600, 300);
        view.SetDataSource(&source);
        view.CreateAllColumns();
    }
    TGridDataController& dc() { return view.DataController(); }
    // Gives the ids of the records that pass the current filter. They are sorted, so the
    // expectations do not depend on display order, and read as 64-bit integers, so
    // 9007199254740993 stays exact.
    QList<qlonglong> Ids()
    {
        QList<qlonglong> ids;
        for (int i = 0; i < dc().FilteredRecordCount(); ++i)
            ids.append(dc().RecordValue(dc().FilteredRecordIndex(i), QStringLiteral("id")).toLongLong());
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    int Col(const char* field) { return view.ColumnIndex(view.ColumnByFieldName(QString::fromLatin1(field))); }

    // Members are destroyed in reverse order, so the view goes before the source and the source
    // before the data set it points to. Keep this order.
    TClientDataSet cds;
    TDataSource source;
    TGridBandedView view;
};

TEST_F(GridFilterUiTest, ValueListIsDistinctByValueOrderedAndKnowsBlanks)
{
    const TGridFilterValueList amounts = GridColumnFilter::ValueList(dc(), QStringLiteral("amount"));
    ASSERT_EQ(amounts.Values.size(), 3); // 1.50 and 1.5 are one value
    EXPECT_EQ(amounts.Values[0].Value.value<TDecimal>(), Dec("-0.01"));
    EXPECT_EQ(amounts.Values[1].Value.value<TDecimal>(), Dec("1.5"));
    EXPECT_EQ(amounts.Values[2].Value.value<TDecimal>(), Dec("1500"));
    // The null amount of record 5 is reported by this flag and is not one of the three values.
    EXPECT_TRUE(amounts.HasBlanks);
    EXPECT_FALSE(amounts.Truncated);

    // The names are beta, Alpha, alpha, null and beta. Alpha and alpha fall together, and the
    // spelling expected is that of record 2, which comes before record 3.
    const TGridFilterValueList names = GridColumnFilter::ValueList(dc(), QStringLiteral("name"));
    QStringList texts;
    for (const TGridFilterValue& v : names.Values)
        texts.append(v.DisplayText);
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Alpha"), QStringLiteral("beta")})); // as the filter: case does not count

    // The last argument caps the list: five different ids against a limit of 2 give two values and
    // the Truncated flag.
    const TGridFilterValueList ids = GridColumnFilter::ValueList(dc(), QStringLiteral("id"), 2);
    EXPECT_TRUE(ids.Truncated);
    EXPECT_EQ(ids.Values.size(), 2);
    EXPECT_FALSE(ids.HasBlanks);
    // An unknown field is an error and not an empty list, which would look like a column without
    // values.
    EXPECT_THROW(GridColumnFilter::ValueList(dc(), QStringLiteral("nope")), EGridError);
}

TEST_F(GridFilterUiTest, DropDownChecksValuesAndItsSpecialRowsAct)
{
    const int name = Col("name");
    TGridFilterDropDown* dropDown = view.ShowFilterDropDown(name);
    ASSERT_NE(dropDown, nullptr);
    // rows: the four special rows, then Alpha (also "alpha") and beta
    dropDown->ActivateRow(TGridFilterDropDown::srCount + 1);
    // Row srCount + 1 is the second value, beta, held by the first record and by record 5.
    EXPECT_EQ(Ids(), (QList<qlonglong>{5, 9007199254740993LL}));
    dropDown->ActivateRow(TGridFilterDropDown::srCount + 0);
    // Checking Alpha adds to beta instead of replacing it, and it brings in both record 2 (Alpha)
    // and record 3 (alpha).
    EXPECT_EQ(Ids(), (QList<qlonglong>{2, 3, 5, 9007199254740993LL}));
    EXPECT_EQ(GridColumnFilter::CheckedValues(dc().Filter(), QStringLiteral("name")).size(), 2);
    dropDown->ActivateRow(TGridFilterDropDown::srCount + 1); // uncheck: one value left, an equal condition
    EXPECT_EQ(Ids(), (QList<qlonglong>{2, 3}));
    // With one checked value left the column still has a single condition, now a plain Equal.
    ASSERT_EQ(dc().Filter().Root().Count(), 1);
    EXPECT_EQ(std::get<TGridFilterItem>(dc().Filter().Root().Node(0)).Operator, TGridFilterOperator::Equal);

    // A new drop-down shows the filter's values checked.
    dropDown = view.ShowFilterDropDown(name);
    ASSERT_NE(dropDown, nullptr);
    // The check marks are read from the list widget itself, starting after the special rows, so
    // this covers what the user sees and not just the filter.
    QList<Qt::CheckState> states;
    for (int i = TGridFilterDropDown::srCount; i < dropDown->List()->count(); ++i)
        states.append(dropDown->List()->item(i)->checkState());
    EXPECT_EQ(states, (QList<Qt::CheckState>{Qt::Checked, Qt::Unchecked}));

    dropDown->ActivateRow(TGridFilterDropDown::srBlanks);
    // Choosing the blanks replaces the earlier condition on the column: record 4 is the one
    // without a name.
    EXPECT_EQ(Ids(), (QList<qlonglong>{4}));
    // The drop-down is asked for again before each special row, so the test does not rely on the
    // old pointer outliving the activation.
    dropDown = view.ShowFilterDropDown(name);
    dropDown->ActivateRow(TGridFilterDropDown::srNonBlanks);
    EXPECT_EQ(Ids().size(), 4);
    dropDown = view.ShowFilterDropDown(name);
    dropDown->ActivateRow(TGridFilterDropDown::srAll);
    EXPECT_TRUE(dc().Filter().IsEmpty());
    EXPECT_EQ(Ids().size(), 5);

    // Without blanks in the column the blank rows are not offered.
    dropDown = view.ShowFilterDropDown(Col("id"));
    // The blank rows are hidden but stay in the list, so the values still start at srCount whether
    // or not the column has blanks.
    EXPECT_TRUE(dropDown->List()->item(TGridFilterDropDown::srBlanks)->isHidden());
    EXPECT_EQ(dropDown->ValueCount(), 5);
    dropDown->close();
}

TEST_F(GridFilterUiTest, HeaderFilterButtonIsHitAndOpensTheDropDown)
{
    view.Options().ShowFilterButtons = true;
    // The option is written straight into the options object, so the view has to be told before
    // the button has a rectangle.
    view.OptionsChanged();
    const int amount = Col("amount");
    const QRect button = view.FilterButtonRect(amount);
    ASSERT_FALSE(button.isEmpty());
    EXPECT_EQ(view.HitTest(button.center()).Type, TGridHitType::FilterButton);
    // The button lies within the header, so the hit test has to prefer it there while a point near
    // the header's corner still counts as the column header.
    EXPECT_EQ(view.HitTest(view.HeaderRect(amount).topLeft() + QPoint(3, 3)).Type, TGridHitType::ColumnHeader);
    // A scroll area gets its mouse input through the viewport, so the press is sent there with the
    // position in viewport coordinates and the matching global position.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(button.center()), view.viewport()->mapToGlobal(QPointF(button.center())),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &press);
    ASSERT_NE(view.FilterDropDown(), nullptr);
    EXPECT_EQ(view.FilterDropDown()->FieldName(), QStringLiteral("amount"));
    EXPECT_EQ(view.Column(amount).SortOrder, TGridSortOrder::None); // the button does not sort
    view.FilterDropDown()->close();
    // Turning off Filterable for one column beats the view-wide option: the button rectangle is
    // empty, and opening the drop-down from code gives null as well.
    view.Column(amount).Filterable = false;
    EXPECT_TRUE(view.FilterButtonRect(amount).isEmpty());
    EXPECT_EQ(view.ShowFilterDropDown(amount), nullptr);
}

// One typed text with the locale it is read in and the condition expected from it. The type held
// by value counts too, because the test compares meta types: an id expects a 64-bit 3LL, not an
// int.
struct TRowCase
{
    const char* locale;
    const char* field;
    const char* text;
    TGridFilterOperator op;
    QVariant value;
};

TEST_F(GridFilterUiTest, FilterRowTextsBecomeTypedConditionsAndReadBack)
{
    // Text without an operator means Equal for numbers and dates, BeginsWith for text, and Like
    // once it holds a "%". In de_DE the dot groups thousands, so "1.500" is 1500 and "1,5" is 1.5.
    // A date is read in the locale's form or as year-month-day. A bare "=" asks for blanks, a bare
    // "<>" for non-blanks.
    const TRowCase cases[] = {
        {"de_DE", "amount", "1,5", TGridFilterOperator::Equal, QVariant::fromValue(Dec("1.5"))},
        {"de_DE", "amount", "1.500", TGridFilterOperator::Equal, QVariant::fromValue(Dec("1500"))},
        {"de_DE", "amount", ">=0,10", TGridFilterOperator::GreaterEqual, QVariant::fromValue(Dec("0.10"))},
        {"en_US", "amount", "<-0.01", TGridFilterOperator::Less, QVariant::fromValue(Dec("-0.01"))},
        {"en_US", "amount", "0.1000000000000000000000001", TGridFilterOperator::Equal,
         QVariant::fromValue(Dec("0.1000000000000000000000001"))},
        {"en_US", "id", "9007199254740993", TGridFilterOperator::Equal, 9007199254740993LL},
        {"en_US", "id", "<>3", TGridFilterOperator::NotEqual, 3LL},
        {"de_DE", "day", "29.02.2024", TGridFilterOperator::Equal, QDate(2024, 2, 29)},
        {"en_US", "day", ">2024-02-29", TGridFilterOperator::Greater, QDate(2024, 2, 29)},
        {"en_US", "name", "al", TGridFilterOperator::BeginsWith, QStringLiteral("al")},
        {"en_US", "name", "a%a", TGridFilterOperator::Like, QStringLiteral("a%a")},
        {"en_US", "name", "=beta", TGridFilterOperator::Equal, QStringLiteral("beta")},
        {"en_US", "name", "<= b", TGridFilterOperator::LessEqual, QStringLiteral("b")},
        {"en_US", "name", "=", TGridFilterOperator::IsNull, QVariant()},
        {"en_US", "amount", "<>", TGridFilterOperator::IsNotNull, QVariant()},
    };
    for (const TRowCase& c : cases) {
        const QLocale locale{QString::fromLatin1(c.locale)};
        const TField& field = *cds.FieldByName(QString::fromLatin1(c.field));
        SCOPED_TRACE(std::string(c.locale) + " " + c.field + " " + c.text);
        const std::optional<TGridFilterItem> item = GridColumnFilter::ParseFilterRowText(field, QString::fromUtf8(c.text), locale);
        ASSERT_TRUE(item.has_value());
        EXPECT_EQ(item->Operator, c.op);
        // Checked apart from the value, because variants of different numeric types can compare
        // equal, such as an int 3 and a 64-bit 3.
        EXPECT_EQ(item->Value.metaType(), c.value.metaType());
        TGridFilterItem expected;
        expected.FieldName = field.FieldName();
        expected.Operator = c.op;
        expected.Value = c.value;
        // The display text is copied from the result, so the comparison below leaves it out and
        // judges field, operator and value.
        expected.DisplayValue = item->DisplayValue;
        EXPECT_TRUE(*item == expected) << item->Value.toString().toStdString();
        // The row shows the condition so that reading it again gives the same condition.
        TGridFilterCriteria criteria;
        GridColumnFilter::ApplyFilterRowText(criteria, field, QString::fromUtf8(c.text), locale);
        const QString shown = GridColumnFilter::FilterRowText(criteria, field, locale);
        const std::optional<TGridFilterItem> again = GridColumnFilter::ParseFilterRowText(field, shown, locale);
        ASSERT_TRUE(again.has_value()) << shown.toStdString();
        EXPECT_EQ(again->Operator, c.op);
        // Two nulls count as equal whatever type their variants carry, which covers the "=" and
        // "<>" cases.
        EXPECT_TRUE(again->Value == c.value || (again->Value.isNull() && c.value.isNull())) << shown.toStdString();
    }
    // Each text fails for its own reason: a trailing letter, a number above the 64-bit maximum of
    // 9223372036854775807, two decimal commas, 31 February, and operators other than "=" and "<>"
    // without a value.
    const std::pair<const char*, const char*> bad[] = {
        {"id", "12x"}, {"id", "99999999999999999999"}, {"amount", "1,2,3"}, {"day", "31.02.2024"}, {"amount", "<"}, {"day", ">="},
        {"day", "29.02.24"}, // a two-digit year is refused rather than read as 1924
    };
    for (const auto& [fieldName, text] : bad) {
        TGridFilterCriteria criteria;
        // The criteria start with a condition, so an apply that cleared or replaced it before
        // failing would show in the comparison with the copy.
        criteria.AddItem(QStringLiteral("id"), TGridFilterOperator::Equal, 1LL);
        const TGridFilterCriteria before = criteria;
        EXPECT_THROW(GridColumnFilter::ApplyFilterRowText(criteria, *cds.FieldByName(QString::fromLatin1(fieldName)),
                                                          QString::fromLatin1(text), QLocale(QStringLiteral("de_DE"))),
                     EGridFilterError)
            << fieldName << " " << text;
        EXPECT_TRUE(criteria == before);
    }
    // Blank text is not an error: it yields no condition, which is how a cell of the row is
    // emptied.
    EXPECT_FALSE(GridColumnFilter::ParseFilterRowText(*cds.FieldByName(QStringLiteral("name")), QStringLiteral("  ")).has_value());
}

TEST_F(GridFilterUiTest, FilterRowInTheViewFiltersAndKeepsTheFilterOnBadText)
{
    view.Options().ShowFilterRow = true;
    view.OptionsChanged();
    const int id = Col("id");
    const QRect cell = view.FilterRowRect(id);
    ASSERT_FALSE(cell.isEmpty());
    EXPECT_EQ(view.HitTest(cell.center()).Type, TGridHitType::FilterRow);
    // The filter row has to fit between the bottom of the header and the top of the first record,
    // overlapping neither.
    EXPECT_GE(cell.top(), view.HeaderRect(id).bottom());
    EXPECT_LE(cell.bottom(), view.CellRect(0, id).top());

    ASSERT_TRUE(view.ShowFilterRowEditor(id));
    view.FilterRowEditor()->setText(QStringLiteral(">3"));
    // Setting the text does not filter yet; the Return key sent to the editor commits it.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(view.FilterRowEditor(), &enter);
    EXPECT_EQ(Ids(), (QList<qlonglong>{4, 5, 9007199254740993LL}));
    EXPECT_EQ(view.FilterRowText(id), QStringLiteral(">3"));

    // The view reports bad text by returning false and keeping a message, where
    // GridColumnFilter::ApplyFilterRowText throws. The ids below confirm that ">3" is still in
    // force.
    EXPECT_FALSE(view.ApplyFilterRowText(id, QStringLiteral(">drei")));
    EXPECT_TRUE(view.FilterRowError().contains(QStringLiteral("drei")));
    EXPECT_EQ(Ids(), (QList<qlonglong>{4, 5, 9007199254740993LL}));
    // Empty text removes the column's condition and also clears the message left by the failed
    // attempt.
    EXPECT_TRUE(view.ApplyFilterRowText(id, QString()));
    EXPECT_TRUE(dc().Filter().IsEmpty());
    EXPECT_TRUE(view.FilterRowError().isEmpty());
}

TEST_F(GridFilterUiTest, FilterBoxShowsSwitchesClearsAndRecallsTheHistory)
{
    // A child widget counts as visible only while its parent is shown, so the isVisible() checks
    // below need the view on screen.
    view.show();
    TGridFilterBox* box = view.FilterBox();
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isVisible());
    // Kept to show that the box takes its height from the viewport when it appears and gives it
    // back when it hides.
    const QRect viewportBefore = view.viewport()->geometry();

    GridColumnFilter::SetValues(dc().Filter(), QStringLiteral("name"), {{QStringLiteral("beta"), QStringLiteral("beta")}});
    EXPECT_EQ(Ids().size(), 2);
    EXPECT_TRUE(box->isVisible());
    EXPECT_LT(view.viewport()->geometry().height(), viewportBefore.height());
    EXPECT_EQ(box->Text(), dc().Filter().FilterText());
    // Plain text format matters because the label shows values typed by users; otherwise Qt could
    // take something like <b> in them for markup.
    EXPECT_EQ(box->findChild<QLabel*>(QStringLiteral("lbFilterText"))->textFormat(), Qt::PlainText);

    auto* active = box->findChild<QCheckBox*>(QStringLiteral("cbFilterActive"));
    ASSERT_TRUE(active->isChecked());
    // click() runs the same signals as a user's click, so the connection from check box to filter
    // is covered too.
    active->click();
    EXPECT_FALSE(dc().Filter().Active());
    EXPECT_EQ(Ids().size(), 5);
    EXPECT_TRUE(box->isVisible()); // a switched-off filter is still there to switch on
    active->click();
    EXPECT_EQ(Ids().size(), 2);

    GridColumnFilter::SetValues(dc().Filter(), QStringLiteral("id"), {{3LL, QStringLiteral("3")}});
    // Conditions on different columns are joined by "and": name is beta on two records, neither of
    // which has id 3, so nothing passes.
    EXPECT_EQ(Ids(), (QList<qlonglong>{}));
    ASSERT_GE(dc().FilterHistory().Count(), 2);
    // The menu lists the last filters, most recent first; picking the second brings it back.
    box->HistoryMenu()->aboutToShow();
    ASSERT_EQ(box->HistoryMenu()->actions().size(), dc().FilterHistory().Count());
    // Read before the entry is triggered, since applying a filter can change the order of the
    // history.
    const QString older = dc().FilterHistory().Item(1).FilterText();
    // Qt takes a single "&" in an action's text as the mark of a shortcut letter, so the menu has
    // to double it to show it.
    EXPECT_EQ(box->HistoryMenu()->actions()[1]->text(), QString(older).replace(u'&', QStringLiteral("&&")));
    box->HistoryMenu()->actions()[1]->trigger();
    EXPECT_EQ(dc().Filter().FilterText(), older);
    // An index past the end of the history is refused with an exception and not ignored.
    EXPECT_THROW(box->ApplyHistory(99), EGridError);

    box->findChild<QToolButton*>(QStringLiteral("btnFilterClear"))->click();
    EXPECT_TRUE(dc().Filter().IsEmpty());
    EXPECT_EQ(Ids().size(), 5);
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(view.viewport()->geometry(), viewportBefore);
}

// Puts a function in place of the dialog's modal loop for as long as the object lives. The hook is
// static, and the destructor clears it even when a failed ASSERT leaves the test early. It resets
// to null and not to an earlier hook, so do not nest two of these.
class FilterDialogRoute
{
public:
    explicit FilterDialogRoute(GridFilterDialogs::TExecute route) { GridFilterDialogs::ExecuteHook = std::move(route); }
    ~FilterDialogRoute() { GridFilterDialogs::ExecuteHook = nullptr; }
};

TEST_F(GridFilterUiTest, BuilderEditsGroupsKeepsUntouchedValuesAndRefusesBadOnes)
{
    // The filter holds a value no text form keeps exactly (a decimal with its scale).
    dc().Filter().BeginUpdate();
    dc().Filter().AddItem(QStringLiteral("amount"), TGridFilterOperator::Equal, QVariant::fromValue(Dec("1.50")));
    TGridFilterGroup& any = dc().Filter().Root().AddGroup(TGridFilterBoolOperator::Or);
    // The root now has two nodes: the amount condition at 0 and the or-group at 1. The tree in the
    // dialog and the checks after it rely on these positions.
    any.AddItem({QStringLiteral("id"), TGridFilterOperator::Equal, 9007199254740993LL, {}, {}});
    dc().Filter().EndUpdate();
    // A copy, unlike the reference named after further down, which follows the live filter.
    const TGridFilterCriteria before = dc().Filter();

    int runs = 0;
    FilterDialogRoute route([&](QDialog& dialog) {
        ++runs;
        // A cast to a reference throws if some other dialog arrives here, so the test cannot go on
        // with the wrong one.
        auto& builder = dynamic_cast<TGridFilterBuilder&>(dialog);
        QTreeWidget* tree = builder.Tree();
        QTreeWidgetItem* root = tree->topLevelItem(0);
        EXPECT_EQ(root->childCount(), 2);
        QTreeWidgetItem* group = root->child(1);
        // A second condition in the or-group: id between 2 and 3.
        tree->setCurrentItem(group);
        // The new condition goes into the group because the group is the tree's current item; the
        // selection has to come first.
        QTreeWidgetItem* added = builder.AddCondition();
        // Both combos are set by the data stored with their entries, a field name here and the
        // operator's number next, so the test does not depend on the captions.
        builder.FieldCombo(added)->setCurrentIndex(builder.FieldCombo(added)->findData(QStringLiteral("id")));
        builder.OperatorCombo(added)->setCurrentIndex(builder.OperatorCombo(added)->findData(int(TGridFilterOperator::Between)));
        // The two bounds of a Between are typed in one edit, split by a semicolon. "x" is no
        // integer, so the first click on btn1 has to fail.
        builder.ValueEdit(added)->setText(QStringLiteral("2;x"));
        dialog.findChild<QAbstractButton*>(QStringLiteral("btn1"))->click();
        // Rejected is also the result of a dialog that has not finished, so this shows that the
        // click did not accept it.
        EXPECT_EQ(dialog.result(), QDialog::Rejected); // refused: the dialog stays
        EXPECT_TRUE(dialog.findChild<QLabel*>(QStringLiteral("lbError"))->text().contains(QStringLiteral("\"x\"")));
        builder.ValueEdit(added)->setText(QStringLiteral("2;3"));
        dialog.findChild<QAbstractButton*>(QStringLiteral("btn1"))->click();
        return dialog.result();
    });
    ASSERT_TRUE(view.ShowFilterBuilder());
    EXPECT_EQ(runs, 1);
    const TGridFilterCriteria& after = dc().Filter();
    ASSERT_EQ(after.Root().Count(), 2);
    const auto& amount = std::get<TGridFilterItem>(after.Root().Node(0));
    EXPECT_EQ(amount.Value.value<TDecimal>().Scale(), 2); // untouched: still 1.50, not 1.5
    // Groups sit in the node variant as unique_ptr, so the reference stays valid only while the
    // filter keeps this node.
    const TGridFilterGroup& group = *std::get<std::unique_ptr<TGridFilterGroup>>(after.Root().Node(1));
    EXPECT_EQ(group.BoolOperator, TGridFilterBoolOperator::Or);
    ASSERT_EQ(group.Count(), 2);
    EXPECT_EQ(std::get<TGridFilterItem>(group.Node(0)).Value.toLongLong(), 9007199254740993LL);
    const auto& between = std::get<TGridFilterItem>(group.Node(1));
    EXPECT_EQ(between.Operator, TGridFilterOperator::Between);
    // The bounds come back as 64-bit integers, the type of the id field, and not as the text that
    // was typed.
    EXPECT_EQ(between.Values, (QList<QVariant>{2LL, 3LL}));
    // amount = 1.50 (1.5 is the same number) and (id = big or id between 2 and 3)
    EXPECT_EQ(Ids(), (QList<qlonglong>{2, 9007199254740993LL}));
    EXPECT_FALSE(after == before);
}

TEST_F(GridFilterUiTest, BuilderCancelledOrUnattendedChangesNothing)
{
    dc().Filter().AddItem(QStringLiteral("name"), TGridFilterOperator::Contains, QStringLiteral("a"));
    // A direct AddItem applies at once; the copy on the next line is what both halves of the test
    // compare with.
    const TGridFilterCriteria before = dc().Filter();
    {
        FilterDialogRoute route([](QDialog& dialog) {
            auto& builder = dynamic_cast<TGridFilterBuilder&>(dialog);
            builder.RemoveSelected(); // nothing selected: the root stays
            builder.Tree()->setCurrentItem(builder.Tree()->topLevelItem(0)->child(0));
            builder.RemoveSelected();
            // The removal shows in the builder's tree straight away, but btn2 drops it: the filter
            // itself is written on acceptance only.
            EXPECT_EQ(builder.Tree()->topLevelItem(0)->childCount(), 0);
            dialog.findChild<QAbstractButton*>(QStringLiteral("btn2"))->click();
            return dialog.result();
        });
        EXPECT_FALSE(view.ShowFilterBuilder());
        EXPECT_TRUE(dc().Filter() == before);
    }
    // The route above has gone out of scope, so no hook answers here. In unattended mode the call
    // has to return false instead of opening a dialog that would wait for a user. The setting is
    // application-wide and is switched back before the checks so later tests are not affected.
    QorApplication::SetUnattended(true);
    const bool shown = view.ShowFilterBuilder();
    QorApplication::SetUnattended(false);
    EXPECT_FALSE(shown);
    EXPECT_TRUE(dc().Filter() == before);
}

} // namespace
