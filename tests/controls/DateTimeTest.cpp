// Date, clock-time and span edits on forms: F5 with good and stale remembered values, the
// order of kit exit and controller exit, the blocked calendar, the span edit outside the
// key logic; and a form with every control saved as a picture for review.
#include "tests/controls/ControlsTestForm.h"

#include "platform/core/Timestamp.h"
#include "platform/data/Field.h"

#include <QDir>

namespace {

class DateTime : public ControlsTest
{
protected:
    void SetUp() override
    {
        // The base must come first: it makes the session that the table needs and the form that
        // owns query and source.
        ControlsTest::SetUp();
        db.exec("CREATE TABLE dt (dbrid serial PRIMARY KEY, d date, t time)");
        db.exec("INSERT INTO dt (d, t) VALUES ('2024-01-02', '08:15')");
        q = query("SELECT * FROM dt");
        src = new TDataSource(form);
        src->SetDataSet(q);
    }
    TQorQuery2* q = nullptr;
    TDataSource* src = nullptr;
};

TEST_F(DateTime, F5LoadsARememberedDateOnlyWhenItParses)
{
    auto* d = add<TQorDBDateEdit>("d", 0);
    d->SetDataField("d");
    d->SetDataSource(src);
    EXPECT_EQ(d->text(), QStringLiteral("02.01.2024"));
    EXPECT_EQ(d->width(), 100);
    EXPECT_EQ(d->height(), 21);
    show();
    struct Case
    {
        const char* remembered;
        // Only the first text is a date. 31.02.2024 does not exist and abc is no date at all, so
        // in both cases F5 must leave the 24.12.2024 from the first round in the field. The order
        // of the cases therefore matters.
        QDate expected;
    } cases[] = {{"24.12.2024", QDate(2024, 12, 24)}, {"31.02.2024", QDate(2024, 12, 24)}, {"abc", QDate(2024, 12, 24)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remembered);
        // The key is made of the form's class and the control's name, not of the form's object
        // name FormTest.
        TavrinCommon::SaveLastVal("TControlsForm~d", QString::fromLatin1(c.remembered));
        d->setFocus();
        QTest::keyClick(d, Qt::Key_F5);
        EXPECT_EQ(q->FieldByName("d")->Value().toDate(), c.expected);
    }
    // F5 only changes the field of the current row; the table has the new date after this Post.
    q->Post();
    EXPECT_EQ(db.scalar("SELECT d::text FROM dt").toString(), QStringLiteral("2024-12-24"));
}

TEST_F(DateTime, BadDateShowsTheIconPostsNothingAndKeepsTheText)
{
    auto* d = add<TQorDBDateEdit>("d", 0);
    d->SetDataField("d");
    d->SetDataSource(src);
    d->SetMyControl(ctrl);
    show();
    d->setFocus();
    d->selectAll();
    QTest::keyClicks(d, "31.02.2024");
    // Leaving the edit starts the check. The text stays for the user to correct, while the field
    // keeps 2024-01-02 from the table.
    outside->setFocus();
    EXPECT_TRUE(d->ErrorShown());
    EXPECT_EQ(d->text(), QStringLiteral("31.02.2024"));
    EXPECT_EQ(q->FieldByName("d")->Value().toDate(), QDate(2024, 1, 2));
    // A refused date must not be remembered, or F5 would offer it again later.
    EXPECT_FALSE(TavrinCommon::ExistsLastVal("TControlsForm~d"));
}

TEST_F(DateTime, ExitOrders)
{
    auto* free = add<TQorDateEdit>("free", 0);
    auto* bound = add<TQorDBDateEdit>("bound", 30);
    bound->SetDataField("d");
    bound->SetDataSource(src);
    free->SetMyControl(ctrl);
    bound->SetMyControl(ctrl);
    show();
    // The casts give the list one element type, as the two edits are of different classes.
    for (TQorCustomDateEdit* e : {static_cast<TQorCustomDateEdit*>(free), static_cast<TQorCustomDateEdit*>(bound)}) {
        e->setFocus();
        e->selectAll();
        // Typed without leading zeros on purpose: the text in the exit log then tells whether the
        // controller came before the formatting (1.2.2024) or after it (01.02.2024). The day comes
        // first, so the date is the first of February.
        QTest::keyClicks(e, "1.2.2024");
        outside->setFocus();
    }
    // The unbound edit runs the kit's exit (which shows the formatted date) before the
    // controller sees it; the bound edit lets the controller see it first.
    EXPECT_TRUE(log.contains("exit free 01.02.2024")) << log.join('|').toStdString();
    EXPECT_TRUE(log.contains("exit bound 1.2.2024")) << log.join('|').toStdString();
    EXPECT_EQ(free->EditValue(), QVariant(QDate(2024, 2, 1)));
    EXPECT_EQ(q->FieldByName("d")->Value().toDate(), QDate(2024, 2, 1));
    // ClearEdits clears the date edit's value through its own Clear.
    ctrl->ClearEdits();
    EXPECT_TRUE(free->EditValue().isNull());
}

TEST_F(DateTime, PasswordDateEditNeverOpensItsCalendar)
{
    auto* d = add<TQorDBDateEdit>("d", 0);
    show();
    d->SetPasswordChar("*");
    // The refusal shows only in the result; no error is raised.
    EXPECT_FALSE(d->DropDown());
    d->SetPasswordChar("");
    EXPECT_TRUE(d->DropDown());
    // Closes the calendar again, so that no popup is open when the form is deleted.
    d->CloseUp();
}

TEST_F(DateTime, TimeEditAndSpanEdit)
{
    auto* t = add<TQorDBTimeEdit>("t", 0);
    t->SetDataField("t");
    t->SetDataSource(src);
    EXPECT_EQ(t->text(), QStringLiteral("08:15"));
    auto* span = add<TQorTimeEdit>("span", 30);
    span->SetMyControl(ctrl);
    // The controller knows the span edit, so the missing enter and exit entries below are not due
    // to a failed registration.
    EXPECT_TRUE(ctrl->isRegistered(span));
    show();
    t->setFocus();
    t->selectAll();
    QTest::keyClicks(t, "13:45");
    span->setFocus(); // the span edit takes no part in the key logic
    EXPECT_EQ(q->FieldByName("t")->Value().toTime(), QTime(13, 45));
    EXPECT_FALSE(log.contains("enter span"));
    span->setCursorPosition(0);
    // Typing at position 0 fills the hour places, which gives 036:00:00. The span counts in days,
    // so 36 hours read as 36 / 24 = 1.5.
    QTest::keyClicks(span, "036");
    outside->setFocus();
    // SetUp logs an exit with the control's text, so this is the exact entry that an exit of the
    // span edit would have left.
    EXPECT_FALSE(log.contains("exit span 036:00:00"));
    EXPECT_DOUBLE_EQ(span->TimeSpan(), 1.5);
    span->SaveLastValue();
    EXPECT_EQ(TavrinCommon::LoadLastVal("TControlsForm~span"), QStringLiteral("036:00:00"));
    // Emptied first, so that the 1.5 after LoadLastValue can only come from the store.
    span->SetEditValue(QVariant());
    span->LoadLastValue();
    EXPECT_DOUBLE_EQ(span->TimeSpan(), 1.5);
}

TEST_F(DateTime, FormWithEveryControlSavedForReview)
{
    auto* ed = add<TQorEdit>("ed", 0);
    ed->setText("TEXT");
    auto* num = add<TQorEdit>("num", 25);
    num->SetNumeric(true);
    // The digits are set before the value, so 1.5 is shown as 1,50 in the picture.
    num->SetNumDigits(2);
    num->SetNumericValue(1.5);
    auto* dbEdit = add<TQorDBDateEdit>("d", 50);
    dbEdit->SetDataField("d");
    dbEdit->SetDataSource(src);
    add<TQorDateEdit>("free", 75)->SetEditValue(QDate(2024, 12, 24));
    add<TQorDBTimeEdit>("t", 100);
    add<TQorTimeEdit>("span", 125)->SetEditValue(1.5);
    auto* pick = add<TQorPickEdit>("pick", 150);
    pick->SetItems({"A", "B"});
    add<TQorCheckBox>("cb", 175)->setText("Prüfen");
    add<TQorDBCheckBox>("dbcb", 200)->setText("Gebucht");
    show();
    // grab() paints the form with its child controls into a pixmap, so the picture needs no
    // screenshot of the desktop.
    const QImage image = form->grab().toImage();
    EXPECT_FALSE(image.isNull());
    const QString dir = QStringLiteral(QOR_BIN_DIR) + QStringLiteral("/../artefacts");
    // QImage::save does not create directories, so the path must exist beforehand.
    QDir().mkpath(dir);
    EXPECT_TRUE(image.save(dir + QStringLiteral("/controls_form.png")));
}

} // namespace
