// The shared find dialog of grids and trees: one per owner, placed at the caller's point
// or at the control, calling the owner's search routine and beeping without result.
#include "Komponenten/Controls/QorControls.Find.h"
#include "platform/ui/Component.h"
#include "platform/ui/Form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>

namespace {

// Drives the find dialog through TGlobalFindNextData and checks where it appears, how it is reused
// and what reaches the search routine. The fixture shows a form with a low and a high widget and
// swaps the global beep for a counter. The routine handed to FindNext is a recorder: a Find on the
// dialog appends one FindCall and returns a preset object, and a null result leads to a beep. The
// tests then compare the recorded calls and the beep count with the options set before.
struct FindCall {
    QString text;
    bool matchCase, down, onlyVisible, focusNode;
    QObject* start;
};

class FindDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The beep hook is static and outlives the fixture, while the lambda below captures this.
        // TearDown has to put the old hook back, or a later beep would write into a destroyed
        // fixture.
        savedBeep = TGlobalFindNextData::Beep;
        TGlobalFindNextData::Beep = [this] { ++beeps; };
        form = new TForm();
        form->setObjectName("FormFind");
        form->setGeometry(100, 80, 500, 400);
        low = new QWidget(form);
        low->setObjectName("low");
        low->setGeometry(20, 40, 200, 30);
        high = new QWidget(form);
        high->setObjectName("high");
        high->setGeometry(20, 100, 300, 250);
        Components::SetOwner(low, form);
        Components::SetOwner(high, form);
        form->show();
    }
    void TearDown() override
    {
        // Takes low and high along as Qt children. A test that deletes low itself is fine, because
        // a dying child leaves its parent's list.
        delete form;
        TGlobalFindNextData::Beep = savedBeep;
    }
    TFindNextDataFunc recorder(QObject* result)
    {
        return [this, result](const QString& t, bool mc, bool down, bool only, bool focus, QObject* start) {
            // Filled by position, so the order of the FindCall fields must match: text, matchCase,
            // down, onlyVisible, focusNode, start. Swapping two bools would still compile.
            calls.append({t, mc, down, only, focus, start});
            return result;
        };
    }

    std::function<void()> savedBeep;
    int beeps = 0;
    QList<FindCall> calls;
    TForm* form = nullptr;
    QWidget* low = nullptr;
    QWidget* high = nullptr;
};

TEST_F(FindDialogTest, PlacedAtThePointOrAtTheControl)
{
    // The expected points follow from the geometries in SetUp. Low lies at y 40 and is 30 high, so
    // the dialog goes to 40 + 30 + 2 = 72; high starts at (20, 100), which gives (30, 110). Change
    // both places together.
    const struct {
        const char* owner;
        const char* positionComp;
        QPoint position;
        QPoint expected; // in form coordinates for control-relative cases
        bool screenPoint;
    } cases[] = {
        {"low", nullptr, QPoint(200, 50), QPoint(200, 50), true},   // left = X, top = Y
        {"low", nullptr, QPoint(0, 50), QPoint(0, 50), true},       // one coordinate 0 is still a point
        {"low", nullptr, QPoint(0, 0), QPoint(20, 40 + 30 + 2), false},  // 2 pixels below a low control
        {"high", nullptr, QPoint(0, 0), QPoint(20 + 10, 100 + 10), false}, // inside a high control
        {"high", "low", QPoint(0, 0), QPoint(20, 72), false},       // the position control wins
    };
    for (const auto& c : cases) {
        QWidget* owner = form->findChild<QWidget*>(c.owner);
        QWidget* comp = c.positionComp ? form->findChild<QWidget*>(c.positionComp) : nullptr;
        // Rows with the same owner get the same dialog, still visible from the row before, so they
        // also check that a repeated call moves it.
        TQorInternalFindDialog* d = TGlobalFindNextData::FindNext(owner, recorder(nullptr), false, comp, c.position, {});
        ASSERT_NE(d, nullptr);
        // Both widgets are direct children of the form, so form coordinates only need mapping to
        // the screen, where pos() of the dialog is measured.
        const QPoint expected = c.screenPoint ? c.expected : form->mapToGlobal(c.expected);
        EXPECT_EQ(d->pos(), expected) << c.owner << " " << c.position.x() << "," << c.position.y();
        EXPECT_TRUE(d->isVisible());
        EXPECT_FALSE(d->isModal());
    }
}

TEST_F(FindDialogTest, OneDialogPerOwnerWithTheLatestRoutine)
{
    QObject hit;
    TQorInternalFindDialog* first = TGlobalFindNextData::FindNext(low, recorder(nullptr), true, nullptr, {}, "Meier");
    EXPECT_EQ(first->objectName(), TGlobalFindNextData::DialogName);
    EXPECT_EQ(Components::Owner(first), low);
    EXPECT_EQ(first->FindText(), QStringLiteral("Meier"));
    // Replaces both the routine and the onlyVisible flag of the existing dialog. The new routine
    // returns a non-null object, which is why Find below must not beep.
    TQorInternalFindDialog* again = TGlobalFindNextData::FindNext(low, recorder(&hit), false, nullptr, {}, {});
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->FindText(), QStringLiteral("Meier")); // an empty new text keeps the old one
    TQorInternalFindDialog* other = TGlobalFindNextData::FindNext(high, recorder(nullptr), false, nullptr, {}, "x");
    EXPECT_NE(other, first);

    // Whole word is hidden and disabled; down is preset.
    const TFindDialog::TOptions o = again->Options();
    EXPECT_TRUE(o & TFindDialog::frDown);
    EXPECT_TRUE(o & TFindDialog::frHideWholeWord);
    EXPECT_TRUE(o & TFindDialog::frDisableWholeWord);

    again->Find();
    // Stops the test here if nothing was recorded, since calls[0] would then be out of range.
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].text, QStringLiteral("Meier"));
    EXPECT_FALSE(calls[0].matchCase);
    EXPECT_TRUE(calls[0].down);
    EXPECT_FALSE(calls[0].onlyVisible); // the second call's value
    EXPECT_TRUE(calls[0].focusNode);
    EXPECT_EQ(calls[0].start, nullptr);
    EXPECT_EQ(beeps, 0);

    // The raw pointer would dangle after the delete; QPointer turns null by itself and makes the
    // check possible.
    QPointer<TQorInternalFindDialog> guard(first);
    delete low;
    low = nullptr;
    EXPECT_TRUE(guard.isNull()); // the owner frees its dialog
}

TEST_F(FindDialogTest, NoResultBeepsAndFindExitCloses)
{
    TQorInternalFindDialog* d = TGlobalFindNextData::FindNext(high, recorder(nullptr), true, nullptr, {}, "abc");
    // SetOptions takes the whole set, so the flag is merged with the current options to keep the
    // others, such as the hidden whole word.
    d->SetOptions(d->Options() | TFindDialog::frMatchCase);
    d->SetOptions(d->Options() & ~TFindDialog::frDown);
    d->Find();
    d->Find();
    EXPECT_EQ(beeps, 2);
    ASSERT_EQ(calls.size(), 2);
    EXPECT_TRUE(calls[1].matchCase);
    EXPECT_FALSE(calls[1].down);
    EXPECT_TRUE(calls[1].onlyVisible);

    TGlobalFindNextData::FindExit(high);
    // Reads d after the exit, so FindExit must hide the dialog and not delete it at once.
    EXPECT_FALSE(d->isVisible());
    TGlobalFindNextData::FindExit(low); // no dialog: nothing happens
    EXPECT_EQ(TGlobalFindNextData::DialogOf(low), nullptr);
}

} // namespace
