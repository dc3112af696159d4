// The text edits: upper case, password rules, the numeric mode with German input, the
// field default of the bound edit, auto-advance, F5 and remembered values, enter, exit
// and change through the controller, and the control-value table.
#include "tests/controls/ControlsTestForm.h"

#include "Komponenten/TavrinUtils.ControlValues.h"
#include "platform/core/Decimal.h"
#include "platform/core/Exception.h"
#include "platform/data/Field.h"

#include <limits>

namespace {

using Edits = ControlsTest;

TEST_F(Edits, UpperCaseUnlessToldOtherwise)
{
    auto* upper = add<TQorEdit>("up", 0);
    auto* normal = add<TQorEdit>("normal", 30);
    // Upper case is the default, so only the exception has to be set. The same keys abc then give
    // ABC in one edit and abc in the other.
    normal->SetCharCase(ecNormal);
    show();
    upper->setFocus();
    QTest::keyClicks(upper, "abc");
    normal->setFocus();
    QTest::keyClicks(normal, "abc");
    EXPECT_EQ(upper->text(), QStringLiteral("ABC"));
    EXPECT_EQ(normal->text(), QStringLiteral("abc"));
}

TEST_F(Edits, NumericInputInGerman)
{
    auto* num = add<TQorEdit>("num", 0);
    num->SetNumeric(true);
    show();
    struct Case
    {
        const char* typed;
        int digits;
        const char* shown; // nullptr: refused, the text stays as typed
    } cases[] = {
        {"12a", 0, "12"}, {"3,", 0, "3"}, {"3,", 2, "3,00"}, {".", 0, ""}, {"1,5", 2, "1,50"},
        {"1.5", 2, "1,50"}, {"-2,25", 0, "-2,25"}, {"1,2,3", 2, nullptr}, {"3-", 0, nullptr},
    };
    // Zero digits means no fixed number of decimals, not whole numbers only: -2,25 keeps both
    // places, while a trailing comma is dropped. With two digits the text is filled up, 3, to
    // 3,00. A typed dot counts as the decimal comma, so 1.5 gives 1,50. The texts 1,2,3 and 3- can
    // be typed but form no number.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        num->SetNumDigits(c.digits);
        num->clear();
        num->setFocus();
        QTest::keyClicks(num, QString::fromLatin1(c.typed));
        // A refused text brings up a dialog while the focus is leaving, so its answer must be
        // ready before that. For an accepted text the answer would stay unused and fail the test
        // in TearDown.
        if (!c.shown)
            answers.Then(1);
        outside->setFocus();
        if (c.shown) {
            EXPECT_EQ(num->text(), QString::fromLatin1(c.shown));
            // The alignment follows the number of digits: right with fixed decimals, left without.
            EXPECT_EQ(int(num->alignment() & Qt::AlignHorizontal_Mask), int(c.digits > 0 ? Qt::AlignRight : Qt::AlignLeft));
        } else {
            EXPECT_EQ(num->text(), QString::fromLatin1(c.typed));
            // Must stop the test here, because last() on an empty list is not allowed.
            ASSERT_FALSE(answers.shown.isEmpty());
            EXPECT_TRUE(answers.shown.last().Text.contains(QString::fromLatin1(c.typed)));
            EXPECT_EQ(focused(), num); // the focus returns
        }
    }
    num->setText("0");
    // The argument decides whether a zero counts as empty.
    EXPECT_TRUE(num->IsEmpty(true));
    EXPECT_FALSE(num->IsEmpty(false));
    num->SetNumDigits(2);
    num->SetNumericValue(1.5);
    EXPECT_EQ(num->text(), QStringLiteral("1,50"));
    EXPECT_DOUBLE_EQ(num->NumericValue(), 1.5);
    // The whole-number view rounds, so 1.5 gives 2 and not 1.
    EXPECT_EQ(num->NumericValueInt(), 2);
}

TEST_F(Edits, NumericEditKeepsEveryDigit)
{
    auto* num = add<TQorEdit>("num", 0);
    num->SetNumeric(true);
    show();
    // The values are chosen to break any detour through double. 9007199254740993 is 2^53 + 1,
    // which a double can only hold as 9007199254740992, and 1.005 as a double lies slightly below
    // the half, so it would round to 1,00 instead of 1,01. 12345678901234567890 is also too large
    // for a signed 64-bit integer.
    struct Case
    {
        const char* typed;
        int digits;
        const char* shown;
        const char* exact; // the number the edit carries, in the server's text form
    } cases[] = {
        {"12345678901234567", 0, "12345678901234567", "12345678901234567"},
        {"9007199254740993", 0, "9007199254740993", "9007199254740993"},
        {"12345678901234567890", 0, "12345678901234567890", "12345678901234567890"},
        {"12345678901234567890", 2, "12345678901234567890,00", "12345678901234567890.00"},
        {"-98765432109876543,21", 2, "-98765432109876543,21", "-98765432109876543.21"},
        {"0,1", 0, "0,1", "0.1"},
        {"0,1", 2, "0,10", "0.10"},
        {"1,005", 2, "1,01", "1.01"}, // half away from zero, on the decimal itself
        {"3,", 0, "3", "3"},
        {",5", 0, "0,5", "0.5"},
        {"2,50", 0, "2,5", "2.5"},
        {"", 0, "", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        num->SetNumDigits(c.digits);
        num->clear();
        num->setFocus();
        QTest::keyClicks(num, QString::fromLatin1(c.typed));
        outside->setFocus();
        EXPECT_EQ(num->text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(num->NumericDecimal(), *TDecimal::Parse(std::string_view(c.exact)));
        // The text form also fixes the number of decimals: 0,1 with two digits carries 0.10, and
        // 2,50 without fixed digits carries 2.5. An empty edit shows nothing but still carries 0.
        EXPECT_EQ(num->NumericDecimal().ToString(), QString::fromLatin1(c.exact));
        // What is shown reads back as the same number.
        ASSERT_TRUE(num->text().isEmpty() || TQorEdit::ParseDecimal(num->text()).has_value());
    }
    num->SetNumDigits(0);
    num->setText("12345678901234567");
    // This number is above 2^53 and odd, so a double would turn it into 12345678901234568. The
    // integer must come from the decimal itself.
    EXPECT_EQ(num->NumericValueInt(), 12345678901234567LL);
    EXPECT_DOUBLE_EQ(num->NumericValue(), 12345678901234567.0); // the double view stays
    num->SetNumericDecimal(*TDecimal::Parse(std::string_view("12345678901234567890.125")));
    EXPECT_EQ(num->text(), QStringLiteral("12345678901234567890,125"));
    // New digits reformat the shown number at once, without a change of focus: ,125 is rounded
    // half away from zero to ,13.
    num->SetNumDigits(2);
    EXPECT_EQ(num->text(), QStringLiteral("12345678901234567890,13"));
    num->SetNumDigits(0);
    // A large double is written out in full, without an exponent.
    num->SetNumericValue(1e20);
    EXPECT_EQ(num->text(), QStringLiteral("100000000000000000000"));
    // The double nearest to 0.1 has a long tail of decimals; the edit must show the short form,
    // not that tail.
    num->SetNumericValue(0.1);
    EXPECT_EQ(num->text(), QStringLiteral("0,1"));
    // NaN has no decimal form. It is refused with an error before the shown text changes.
    EXPECT_THROW(num->SetNumericValue(std::numeric_limits<double>::quiet_NaN()), EConvertError);
    EXPECT_EQ(num->text(), QStringLiteral("0,1"));
}

TEST_F(Edits, BoundEditTakesItsNameAsFieldAndAdvancesAtTheFieldSize)
{
    db.exec("CREATE TABLE kd (dbrid serial PRIMARY KEY, kd_name varchar(5), kd_ort varchar(20))");
    db.exec("INSERT INTO kd (kd_name, kd_ort) VALUES ('Abc', 'Bonn')");
    TQorQuery2* q = query("SELECT * FROM kd");
    auto* src = new TDataSource(form);
    src->SetDataSet(q);
    // No field is set for this edit, so its object name serves as the field name. The second edit
    // is called other and has to be told its column.
    auto* name = add<TQorDBEdit>("kd_name", 0);
    auto* ort = add<TQorDBEdit>("other", 30);
    ort->SetDataField("kd_ort");
    name->SetDataSource(src);
    ort->SetDataSource(src);
    EXPECT_EQ(name->DataField(), QStringLiteral("kd_name"));
    EXPECT_EQ(ort->DataField(), QStringLiteral("kd_ort"));
    EXPECT_EQ(name->text(), QStringLiteral("Abc"));
    show();
    name->setFocus();
    // The cursor goes behind Abc, so that the two new keys bring the text to the five characters
    // of varchar(5).
    name->setCursorPosition(3);
    QTest::keyClicks(name, "de");
    EXPECT_EQ(focused(), ort); // five characters: on to the next control
    // Moving on by itself also hands the text to the field, just as leaving by hand would.
    EXPECT_EQ(q->FieldByName("kd_name")->AsString(), QStringLiteral("Abcde"));
    q->Post();
    EXPECT_EQ(db.scalar("SELECT kd_name FROM kd").toString(), QStringLiteral("Abcde"));
    // Ctrl+End pads to the field's size.
    ort->setText("Köln");
    ort->setFocus();
    QTest::keyClick(ort, Qt::Key_End, Qt::ControlModifier);
    // Köln has 4 characters, so 16 are added to reach the size of varchar(20), and the cursor ends
    // up behind the last one.
    EXPECT_EQ(ort->text().size(), 20);
    EXPECT_EQ(ort->cursorPosition(), 20);
}

TEST_F(Edits, BoundNumbersShowTheLocaleFormAndPostExactly)
{
    // The column type decides how a number is shown: numeric and float8 stand on the right, int on
    // the left. The scale of numeric fixes the decimals, so the plain 1 in b appears with ten
    // zeros.
    db.exec("CREATE TABLE bn (dbrid serial PRIMARY KEY, a numeric(12,2), b numeric(38,10), f float8, n int)");
    db.exec("INSERT INTO bn (a, b, f, n) VALUES (1234.50, 1, 0.25, 7)");
    TQorQuery2* q = query("SELECT * FROM bn");
    auto* src = new TDataSource(form);
    src->SetDataSet(q);
    auto* a = add<TQorDBEdit>("a", 0);
    auto* b = add<TQorDBEdit>("b", 25);
    auto* f = add<TQorDBEdit>("f", 50);
    auto* n = add<TQorDBEdit>("n", 75);
    for (auto* e : {a, b, f, n})
        e->SetDataSource(src);
    struct Shown
    {
        TQorDBEdit* edit;
        const char* text;
        Qt::Alignment align;
    } shown[] = {{a, "1234,50", Qt::AlignRight}, {b, "1,0000000000", Qt::AlignRight}, {f, "0,25", Qt::AlignRight},
                 {n, "7", Qt::AlignLeft}};
    for (const Shown& c : shown) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.edit->text(), QString::fromLatin1(c.text));
        EXPECT_EQ(c.edit->alignment() & Qt::AlignHorizontal_Mask, c.align);
    }
    show();
    // Entering and leaving, or typing the same number in another form, changes nothing.
    for (auto* e : {a, b, f, n}) {
        // An edit that wrote its text back on each exit would put the dataset into edit mode here,
        // even though nothing was typed.
        e->setFocus();
        outside->setFocus();
    }
    a->setFocus();
    a->selectAll();
    // 1234,5 equals the stored 1234.50 as a number though not as a text, so it must not count as a
    // change.
    QTest::keyClicks(a, "1234,5");
    outside->setFocus();
    // Browse state shows that none of the steps above opened the row for editing.
    EXPECT_EQ(q->State(), dsBrowse);

    // The second value has 30 significant digits, far more than a double can hold, yet fits
    // numeric(38,10). The third is the smallest step of that column, with a minus sign before a
    // zero.
    struct Typed
    {
        TQorDBEdit* edit;
        const char* typed;
        const char* column;
        const char* stored;
    } typed[] = {
        {a, "1,5", "a", "1.50"},
        {b, "12345678901234567890,1234567891", "b", "12345678901234567890.1234567891"},
        {b, "-0,0000000001", "b", "-0.0000000001"},
        {f, "2,5", "f", "2.5"},
        {n, "42", "n", "42"},
    };
    for (const Typed& c : typed) {
        SCOPED_TRACE(c.typed);
        c.edit->setFocus();
        c.edit->selectAll();
        QTest::keyClicks(c.edit, QString::fromLatin1(c.typed));
        outside->setFocus();
        // Conversion errors arrive through the event boundary and are not thrown into the test, so
        // the list has to be looked at before Post.
        ASSERT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
        q->Post();
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT %1::text FROM bn").arg(QLatin1String(c.column))).toString(),
                  QString::fromLatin1(c.stored));
        // Compared as numbers, because the edit uses the decimal comma and the server the point.
        // Both sides are optional values, so an unreadable text in the edit would fail here too.
        EXPECT_EQ(TQorEdit::ParseDecimal(c.edit->text()), TDecimal::Parse(std::string_view(c.stored)));
    }
    // A text that is no number reaches the field's conversion error and stays as typed.
    a->setFocus();
    a->selectAll();
    QTest::keyClicks(a, "1,2,3");
    outside->setFocus();
    EXPECT_FALSE(errors.isEmpty());
    EXPECT_EQ(a->text(), QStringLiteral("1,2,3"));
    // Gives up the refused input. The 1.50 in the table is the value posted by the first round of
    // the loop.
    q->Cancel();
    EXPECT_EQ(db.scalar("SELECT a::text FROM bn").toString(), QStringLiteral("1.50"));
}

TEST_F(Edits, RemembersOnExitAndReloadsWithF5)
{
    auto* ed = add<TQorEdit>("ed", 0);
    auto* pw = add<TQorEdit>("pw", 30);
    // A password character is what turns a plain edit into a password edit; the rules checked
    // below hang on it.
    pw->SetPasswordChar("*");
    auto* ro = add<TQorEdit>("ro", 60);
    ro->setReadOnly(true);
    for (auto* e : {ed, pw, ro})
        e->SetMyControl(ctrl);
    show();
    ed->setFocus();
    QTest::keyClicks(ed, "MUSTER");
    pw->setFocus();
    QTest::keyClicks(pw, "GEHEIM");
    outside->setFocus();
    // Leaving the edit was enough to store the text; no test code saved it.
    EXPECT_EQ(TavrinCommon::LoadLastVal("TControlsForm~ed"), QStringLiteral("MUSTER"));
    EXPECT_FALSE(TavrinCommon::ExistsLastVal("TControlsForm~pw")); // passwords are never stored
    EXPECT_TRUE(log.contains("enter ed"));
    // The controller sees the exit when the focus leaves its controls.
    EXPECT_TRUE(log.contains("exit pw GEHEIM")) << log.join('|').toStdString();

    // Values are planted for the password and the read-only edit, so that F5 would have something
    // to load. If it changes nothing, the edits themselves refused it.
    TavrinCommon::SaveLastVal("TControlsForm~pw", "alt");
    TavrinCommon::SaveLastVal("TControlsForm~ro", "alt");
    // Emptied so that MUSTER can only come back from the store.
    ed->clear();
    for (auto* e : {ed, pw, ro}) {
        e->setFocus();
        QTest::keyClick(e, Qt::Key_F5);
    }
    EXPECT_EQ(ed->text(), QStringLiteral("MUSTER"));
    EXPECT_EQ(pw->text(), QStringLiteral("GEHEIM"));
    EXPECT_EQ(ro->text(), QString());
    // Password edits never pad.
    pw->setMaxLength(10);
    // With a maximum of 10 the six characters of GEHEIM leave four places that padding would fill.
    pw->setFocus();
    QTest::keyClick(pw, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(pw, Qt::Key_Right);
    EXPECT_EQ(pw->text(), QStringLiteral("GEHEIM"));
}

TEST_F(Edits, ControlValueTable)
{
    db.exec("CREATE TABLE cv (dbrid serial PRIMARY KEY, cv_name varchar(20), cv_date date, cv_ok boolean)");
    db.exec("INSERT INTO cv (cv_name, cv_date, cv_ok) VALUES ('x', '2024-12-24', true)");
    TQorQuery2* q = query("SELECT * FROM cv");
    auto* src = new TDataSource(form);
    src->SetDataSet(q);
    auto* name = add<TQorDBEdit>("cv_name", 0);
    name->SetDataSource(src);
    auto* date = add<TQorDBDateEdit>("cv_date", 30);
    date->SetDataField("cv_date");
    date->SetDataSource(src);
    auto* ok = add<TQorDBCheckBox>("cv_ok", 60);
    ok->SetDataField("cv_ok");
    ok->SetDataSource(src);
    auto* num = add<TQorEdit>("num", 90);
    num->SetNumeric(true);
    auto* span = add<TQorTimeEdit>("span", 120);
    auto* free = add<TQorDateEdit>("free", 150);

    QVariant v;
    // The result only tells whether the control gave a value; the value itself goes into v. As v
    // is reused throughout, a failure must stop the test, or an old value would be checked.
    ASSERT_TRUE(TavrinUtils::GetControlValue(v, name));
    EXPECT_EQ(v.toString(), QStringLiteral("x"));
    ASSERT_TRUE(TavrinUtils::GetControlValue(v, date));
    EXPECT_EQ(v.toDate(), QDate(2024, 12, 24));
    ASSERT_TRUE(TavrinUtils::GetControlValue(v, ok));
    EXPECT_EQ(v, QVariant(true));
    ASSERT_TRUE(TavrinUtils::GetControlValue(v, num));
    // An empty numeric edit gives null here, although its NumericDecimal() reads as 0, so callers
    // can tell no input from a typed zero.
    EXPECT_TRUE(v.isNull());
    num->setText("2,5");
    ASSERT_TRUE(TavrinUtils::GetControlValue(v, num));
    EXPECT_DOUBLE_EQ(v.toDouble(), 2.5);

    // Setting a bound control reaches its field without any change of focus, which is why the Post
    // below finds all three new values.
    EXPECT_TRUE(TavrinUtils::SetControlValue(QStringLiteral("neu"), name));
    EXPECT_TRUE(TavrinUtils::SetControlValue(QDate(2025, 1, 2), date));
    EXPECT_TRUE(TavrinUtils::SetControlValue(false, ok));
    q->Post();
    EXPECT_EQ(db.scalar("SELECT cv_name || ' ' || cv_date || ' ' || cv_ok FROM cv").toString(),
              QStringLiteral("neu 2025-01-02 false"));
    EXPECT_EQ(date->text(), QStringLiteral("02.01.2025"));

    // The number is a span in days: 1.5 times 24 makes the 36 hours shown as 036:00:00.
    EXPECT_TRUE(TavrinUtils::SetControlValue(1.5, span));
    ASSERT_TRUE(TavrinUtils::GetControlValue(v, span));
    EXPECT_DOUBLE_EQ(v.toDouble(), 1.5);
    EXPECT_EQ(span->text(), QStringLiteral("036:00:00"));
    // Setting reports success even for a date that is too early; only reading it back shows that
    // it counts as no date.
    EXPECT_TRUE(TavrinUtils::SetControlValue(QDate(1905, 1, 1), free));
    ASSERT_TRUE(TavrinUtils::GetControlValue(v, free));
    EXPECT_TRUE(v.isNull()); // on or before 1910-01-01: no date
    name->setReadOnly(true);
    // A read-only control is refused with an exception, not with a false result, so callers that
    // only look at the result must expect it.
    EXPECT_THROW(TavrinUtils::SetControlValue(QStringLiteral("x"), name), Exception);
}

} // namespace
