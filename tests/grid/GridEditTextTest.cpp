// The one formatter of grid values: the exact editor text reads back to the value for
// every field type and locale, and an editor left as it was writes nothing (kit view and
// tree list); a text that does not read keeps the editor open and writes nothing.
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/grid/GridBandedView.h"
#include "platform/grid/GridValueText.h"
#include "platform/grid/TreeList.h"
#include "platform/ui/UiLocale.h"
#include "tests/support/QtPrinting.h"

#include <QLineEdit>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Copies the default locale when constructed and sets it again when destroyed, so it has to be
// created before the first UiLocale::Apply.
struct TLocaleGuard
{
    QLocale saved;
    ~TLocaleGuard() { QLocale::setDefault(saved); }
};

// The instant flag goes with texts that carry an offset, such as "+02"; plain local stamps leave
// it false. The text must be valid, as the result is dereferenced at once.
QVariant Stamp(const char* text, bool instant = false)
{
    return QVariant::fromValue(*TTimestamp::Parse(std::string_view(text), instant));
}

QVariant Dec(const char* text)
{
    return QVariant::fromValue(*TDecimal::Parse(std::string_view(text)));
}

// Same value, same kind of value (a NaN equals itself, -0 is not 0).
bool Same(const QVariant& a, const QVariant& b)
{
    // Two nulls are the same; a null and a value are not.
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    // Doubles need their own rule, because == says that a NaN differs from itself and that -0.0
    // equals 0.0. The sign bit tells the two zeros apart.
    if (a.typeId() == QMetaType::Double && b.typeId() == QMetaType::Double) {
        const double x = a.toDouble(), y = b.toDouble();
        return (std::isnan(x) && std::isnan(y)) || (x == y && std::signbit(x) == std::signbit(y));
    }
    // Comparing the types first matters, since QVariant converts between number types and would
    // call an int 5 equal to a 64-bit 5.
    return a.metaType() == b.metaType() && a == b;
}

struct TTypedValue
{
    TFieldType type;
    QVariant value;
};

// Every kind of value the grid shows, with the edges each type allows.
const std::vector<TTypedValue>& Values()
{
    // The position in this list is also the field name in GridEditorTest: f0 is the smallest int
    // and f10 the date 28 February 1926, which the tests use by name and index. New values
    // therefore belong at the end. 9007199254740993 is 2^53 + 1, which a double cannot hold, so a
    // detour through double would show up as a changed value.
    static const std::vector<TTypedValue> values{
        {ftInteger, -2147483647 - 1},
        {ftLargeint, qlonglong(9007199254740993LL)},
        {ftLargeint, qlonglong(-9223372036854775807LL - 1)},
        {ftBCD, Dec("-1234567890123456789012345678.0123456789")},
        {ftBCD, Dec("0.10")},
        {ftFloat, 0.1},
        {ftFloat, -0.0},
        {ftFloat, std::nan("")},
        {ftFloat, 1e300},
        {ftFloat, HUGE_VAL},
        {ftDate, QDate(1926, 2, 28)},
        {ftDate, QDate(-44, 3, 15)},
        {ftDate, QDate(10000, 1, 1)},
        {ftTime, QVariant::fromValue(*TTimeOfDay::FromMicros(11045678000))},
        {ftTime, QVariant::fromValue(*TTimeOfDay::Parse(std::string_view("23:59:59.999999")))},
        {ftTime, QVariant::fromValue(*TTimeOfDay::Parse(std::string_view("24:00:00")))},
        {ftTime, QVariant::fromValue(*TTimeOfDay::Parse(std::string_view("12:00:00.000001+05:30")))},
        {ftDateTime, QDateTime(QDate(2024, 3, 31), QTime(2, 30, 45, 123))},
        {ftTimeStamp, Stamp("2024-03-31 02:30:45.123456")},
        {ftTimeStamp, Stamp("2024-03-31 02:30:00")},
        {ftTimeStamp, Stamp("2024-03-31 02:30:45.5+02", true)},
        {ftBoolean, true},
        {ftString, QStringLiteral("Grüße, Ähre & 50 % _x_")},
        {ftString, QStringLiteral(" spaced ")},
    };
    return values;
}

TEST(GridEditTextTest, TheExactTextReadsBackToTheSameValueInEveryLocale)
{
    TLocaleGuard guard;
    for (const QLocale& system : {QLocale(QLocale::German, QLocale::Germany), QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates)}) {
        UiLocale::Apply(system);
        for (const TTypedValue& v : Values()) {
            const QString text = GridValueText::EditText(v.value, v.type);
            SCOPED_TRACE(system.name().toStdString() + ": " + text.toStdString());
            const std::optional<QVariant> back = GridValueText::Parse(text, v.type);
            // An ASSERT, because the next line dereferences the result.
            ASSERT_TRUE(back.has_value());
            EXPECT_TRUE(Same(*back, v.value)) << back->toString().toStdString();
        }
        // Texts that are no value of the type are refused, not guessed.
        for (const auto& [type, text] : std::vector<std::pair<TFieldType, QString>>{
                 {ftInteger, QStringLiteral("12x")}, {ftInteger, QStringLiteral("2147483648")}, {ftDate, QStringLiteral("31.02.2024")},
                 {ftTimeStamp, QStringLiteral("2024-03-31 25:00")}, {ftBCD, QStringLiteral("1,2,3")}, {ftBoolean, QStringLiteral("vielleicht")}})
            EXPECT_FALSE(GridValueText::Parse(text, type).has_value()) << text.toStdString();
    }
    UiLocale::Apply(QLocale::c()); // German
    EXPECT_EQ(GridValueText::EditText(QDate(1926, 2, 28), ftDate), QStringLiteral("28.02.1926"));
    EXPECT_EQ(GridValueText::EditText(Stamp("2024-03-31 02:30:45.123456"), ftTimeStamp), QStringLiteral("31.03.2024 02:30:45.123456"));
    // The editor text keeps the trailing zero of the decimal's scale and has no grouping points,
    // unlike a formatted sum.
    EXPECT_EQ(GridValueText::EditText(Dec("1234.50"), ftBCD), QStringLiteral("1234,50"));
}

// One record per value; a kit view and a tree list over it.
class GridEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UiLocale::Apply(QLocale(QLocale::German, QLocale::Germany));
        cds.FieldDefs().Add(QStringLiteral("id"), ftInteger);
        cds.FieldDefs().Add(QStringLiteral("parent"), ftInteger);
        // Creates f0, f1 and so on in the order of Values(). Strings get a size of 40, the other
        // types 0.
        for (size_t i = 0; i < Values().size(); ++i)
            cds.FieldDefs().Add(QStringLiteral("f%1").arg(i), Values()[i].type, Values()[i].type == ftString ? 40 : 0);
        cds.CreateDataSet();
        // Id and parent come first, as in the field definitions, so the values that follow line up
        // with f0 onwards. The null parent makes this a top-level record for the tree.
        QVariantList row{1, QVariant()};
        for (const TTypedValue& v : Values())
            row << v.value;
        cds.AppendRecord(row);
        cds.First();
        // Attached after the record has been appended, so that posts counts only what the editors
        // cause.
        cds.AfterPost = [this](TDataSet&) { ++posts; };
        source.SetDataSet(&cds);
    }
    TLocaleGuard guard;
    TClientDataSet cds;
    TDataSource source;
    int posts = 0;
};

TEST_F(GridEditorTest, TheKitViewPostsNothingForAnUntouchedEditorAndReadsTypedTextsBack)
{
    TGridBandedView view;
    view.resize(800, 200);
    view.SetDataSource(&source);
    view.CreateAllColumns();
    view.show();
    view.SetFocusedRow(0);
    for (size_t i = 0; i < Values().size(); ++i) {
        if (Values()[i].type == ftBoolean)
            continue; // a check cell toggles in place, it opens no editor
        const QString name = QStringLiteral("f%1").arg(i);
        SCOPED_TRACE(name.toStdString());
        view.SetFocusedColumn(view.ColumnIndex(view.ColumnByFieldName(name)));
        ASSERT_TRUE(view.ShowEditor());
        auto* edit = qobject_cast<QLineEdit*>(view.Editor());
        ASSERT_NE(edit, nullptr);
        const QString text = edit->text();
        view.HideEditor(true); // Enter without typing
        // Accepting an editor whose text was not changed must not even put the dataset into edit
        // state.
        EXPECT_EQ(cds.State(), dsBrowse);
        EXPECT_TRUE(Same(cds.FieldByName(name)->Value(), Values()[i].value));
        // The same text typed again: the same value, and the edit posts it unchanged.
        ASSERT_TRUE(view.ShowEditor());
        edit = qobject_cast<QLineEdit*>(view.Editor());
        edit->setText(QString());
        edit->setText(text + u' ');
        edit->setText(text);
        // QLineEdit::setText clears the modified flag, so it is set by hand to make the text count
        // as typed.
        edit->setModified(true);
        view.HideEditor(true);
        // Ends an edit that the editor may have begun, so that the next field starts from browse
        // state again.
        if (cds.State() == dsEdit)
            cds.Post();
        EXPECT_TRUE(Same(cds.FieldByName(name)->Value(), Values()[i].value)) << cds.FieldByName(name)->Value().toString().toStdString();
    }
    // Zero across all fields, the retyped texts included: a text that reads back to the same value
    // counts as no change.
    EXPECT_EQ(posts, 0);
    // A text that does not read: the field's error, the editor stays with the typed text.
    view.SetFocusedColumn(view.ColumnIndex(view.ColumnByFieldName(QStringLiteral("f10"))));
    ASSERT_TRUE(view.ShowEditor());
    auto* edit = qobject_cast<QLineEdit*>(view.Editor());
    // February 1926 has 28 days, so this has the form of a date but is none.
    edit->setText(QStringLiteral("31.02.1926"));
    EXPECT_THROW(view.HideEditor(true), EGridError);
    EXPECT_TRUE(view.Editing());
    EXPECT_EQ(qobject_cast<QLineEdit*>(view.Editor())->text(), QStringLiteral("31.02.1926"));
    EXPECT_EQ(cds.FieldByName(QStringLiteral("f10"))->Value().toDate(), QDate(1926, 2, 28));
    // False discards the text, so the editor closes without reading it and raises no error.
    view.HideEditor(false);
    EXPECT_FALSE(view.Editing());
}

TEST_F(GridEditorTest, TheTreeListWritesNothingForAnUntouchedEditor)
{
    TTreeList tree;
    tree.resize(800, 200);
    // Only the value columns are created, so column i shows field f<i> and the model index below
    // needs no offset.
    for (size_t i = 0; i < Values().size(); ++i)
        tree.CreateColumn(QStringLiteral("f%1").arg(i));
    tree.SetKeyField(QStringLiteral("id"));
    tree.SetParentField(QStringLiteral("parent"));
    tree.Options().Editing = true;
    tree.OptionsChanged();
    tree.SetDataSource(&source);
    tree.show();
    for (size_t i = 0; i < Values().size(); ++i) {
        SCOPED_TRACE(i);
        tree.setCurrentIndex(tree.model()->index(0, int(i)));
        // The cast reaches the one-argument edit slot of the base class, Qt's own way to open an
        // editor; ShowEditor, the tree's own way, is used further down.
        static_cast<QAbstractItemView&>(tree).edit(tree.currentIndex());
        auto* edit = qobject_cast<QLineEdit*>(tree.focusWidget());
        ASSERT_NE(edit, nullptr);
        // Taken before HideEditor, since the editor may be gone afterwards; the last check of the
        // loop parses this text.
        const QString text = edit->text();
        tree.HideEditor(true);
        EXPECT_EQ(cds.State(), dsBrowse);
        EXPECT_TRUE(Same(cds.FieldByName(QStringLiteral("f%1").arg(i))->Value(), Values()[i].value));
        // Shows that the editor held the exact value and not a shortened display text, which the
        // unchanged field alone would not prove.
        EXPECT_TRUE(Same(*GridValueText::Parse(text, Values()[i].type), Values()[i].value)) << text.toStdString();
    }
    EXPECT_EQ(posts, 0);
    // A text that does not read: the error names the column, the editor stays open with the
    // typed text and the record is neither edited nor posted.
    const QString column = QStringLiteral("f10");
    tree.setCurrentIndex(tree.model()->index(0, 10));
    ASSERT_TRUE(tree.ShowEditor());
    auto* edit = qobject_cast<QLineEdit*>(tree.InplaceEditor());
    ASSERT_NE(edit, nullptr);
    edit->setText(QStringLiteral("31.02.1926"));
    // Caught by hand rather than with EXPECT_THROW, because the message has to name the column.
    try {
        tree.HideEditor(true);
        ADD_FAILURE() << "no error for a text that is no date";
    } catch (const ETreeListError& e) {
        EXPECT_TRUE(e.Message().contains(column)) << e.Message().toStdString();
    }
    // The refused text leaves everything as it was: the editor is open with what was typed, and
    // the dataset is in browse state with the old date.
    EXPECT_TRUE(tree.IsEditing());
    EXPECT_EQ(qobject_cast<QLineEdit*>(tree.InplaceEditor())->text(), QStringLiteral("31.02.1926"));
    EXPECT_EQ(cds.State(), dsBrowse);
    EXPECT_EQ(cds.FieldByName(column)->Value().toDate(), QDate(1926, 2, 28));
    tree.HideEditor(false);
    EXPECT_FALSE(tree.IsEditing());
    EXPECT_EQ(posts, 0);
}

} // namespace
