// Time spans: the layouts, the edit masks, strict and lenient parsing, typing by zones,
// spinning, and the limit of the highest zone.
#include "Komponenten/Controls/QorTimeEdit.h"
#include "platform/core/Exception.h"
#include "platform/widgets/TimeSpanEdit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <limits>
#include <memory>

using namespace TimeSpanText;

namespace {

// Checks the conversion between time spans and their zoned text, first through the functions of
// TimeSpanText and then through the edit widget. Spans are doubles counted in days, so 0.5 is
// twelve hours; strict parsing can also return seconds. The tables pair a format and a value with
// the exact text, blanks included. The widget tests type or spin inside a zone, then move the
// focus away, which makes the edit take over its text or refuse it.
struct FormatCase
{
    TQorTimeEditTimeFormat format;
    int digits;
    bool focused;
    double days;
    const char* text;
};

TEST(TimeSpanFormat, LayoutsOfTheFormats)
{
    const double s = 1.0 / 86400;
    // The highest zone takes everything above it, so 1.5 days are 36 hours and one hour is 60m in
    // a minutes-only format. Whatever is smaller than the lowest zone is cut, not rounded: 3.9
    // days give 3d. In the formats with unit letters, leading zero zones are blank without focus
    // and show their 0 with it; the colon format keeps its zeros either way.
    const FormatCase cases[] = {
        {tfQorHoursMinsSecs, 3, false, 1.5 + 61 * s, "036:01:01"},
        {tfQorHoursMinsSecs, 3, false, 0, "000:00:00"},
        {tfQorHoursMinsSecs, 3, true, 0, "000:00:00"},
        {tfDaysHoursMins, 3, false, 0.5, "   d 12h  0m"},
        {tfDaysHoursMins, 3, true, 0.5, "  0d 12h  0m"},
        {tfDaysHoursMinsSecs, 2, false, 2 + 3.0 / 24 + 4.0 / 1440 + 5 * s, " 2d  3h  4m  5s"},
        {tfHoursMins, 3, false, 1.5, " 36h  0m"},
        {tfMins, 4, false, 1.0 / 24, "  60m"},
        {tfSecs, 2, false, 61 * s, "61s"},
        {tfDays, 1, false, 3.9, "3d"},
        {tfHoursMinsSecs, 3, false, 59 * s, "   h   m 59s"},
    };
    for (const FormatCase& c : cases)
        EXPECT_EQ(FormatTimeSpan(c.format, c.digits, c.focused, c.days), QString::fromLatin1(c.text))
            << "format " << c.format << " days " << c.days;
}

TEST(TimeSpanFormat, EditMasks)
{
    // Only the highest zone takes its width from the digit count; lower zones keep two places.
    // Colons, blanks and unit letters are escaped so that the mask treats them as literals.
    EXPECT_EQ(GetEditMaskForFormat(tfQorHoursMinsSecs, 3), QStringLiteral("<000\\:00\\:00;1;0"));
    EXPECT_EQ(GetEditMaskForFormat(tfDaysHoursMins, 3), QStringLiteral("<000\\d\\ 00\\h\\ 00\\m;1;0"));
    EXPECT_EQ(GetEditMaskForFormat(tfSecs, 2), QStringLiteral("<00\\s;1;0"));
}

TEST(TimeSpanFormat, DigitsAreClampedAndPropertiesRebuildTheMask)
{
    TcxCustomTimeSpanEditProperties p;
    int changes = 0;
    QObject::connect(&p, &TcxCustomTimeSpanEditProperties::Changed, [&] { ++changes; });
    p.SetDigitsForHighestValue(0);
    EXPECT_EQ(p.DigitsForHighestValue(), 1);
    p.SetDigitsForHighestValue(12);
    EXPECT_EQ(p.DigitsForHighestValue(), 9);
    p.SetDigitsForHighestValue(9);
    // The digits are limited to 1 to 9. 0 becomes 1 and 12 becomes 9, which makes two changes;
    // setting 9 again changes nothing and sends no signal.
    EXPECT_EQ(changes, 2);
    p.SetTimeFormat(tfDaysHoursMins);
    EXPECT_EQ(p.EditMask(), QStringLiteral("<000000000\\d\\ 00\\h\\ 00\\m;1;0"));
}

struct ParseCase
{
    TQorTimeEditTimeFormat format;
    const char* text;
    // Expected result in seconds, as ExtractTimeSpan returns it when its last argument is true;
    // with false it returns days.
    double seconds;
};

TEST(TimeSpanParse, StrictParsing)
{
    const ParseCase cases[] = {
        {tfDaysHoursMins, "1d 12h 0m", 1.5 * 86400},
        {tfDaysHoursMins, "1d12h", 0}, // the suffixes with their trailing blank are not found
        {tfQorHoursMinsSecs, "036:01:01", 36 * 3600 + 61},
        {tfQorHoursMinsSecs, "1200:00:00", 999 * 3600}, // the strict parse keeps its cap
        {tfQorHoursMinsSecs, "", 0},
        {tfDaysHoursMinsSecs, " 2D  3H  4M  5S", 2 * 86400 + 3 * 3600 + 4 * 60 + 5},
        {tfDaysHoursMins, "1d 12h 30m", 1.5 * 86400 + 1800},
    };
    for (const ParseCase& c : cases)
        EXPECT_DOUBLE_EQ(ExtractTimeSpan(c.format, QString::fromLatin1(c.text), true), c.seconds) << c.text;
    EXPECT_DOUBLE_EQ(ExtractTimeSpan(tfDaysHoursMins, QStringLiteral("1d 12h 0m"), false), 1.5);
    EXPECT_THROW(ExtractTimeSpan(tfQorHoursMinsSecs, QStringLiteral("ab:00:00"), true), EConvertError);
}

TEST(TimeSpanParse, LenientParsing)
{
    // Unlike the strict parse, this one has no cap at 999 hours: 1200 / 24 = 50 days.
    EXPECT_DOUBLE_EQ(ExtractTimeSpanDef(tfQorHoursMinsSecs, QStringLiteral("1200:00:00"), -1), 50.0);
    EXPECT_DOUBLE_EQ(ExtractTimeSpanDef(tfQorHoursMinsSecs, QStringLiteral("-1:00:00"), -7), -7);
    // The hour suffix is looked for with a blank after it. Here the h ends the text, so only the
    // day counts.
    EXPECT_DOUBLE_EQ(ExtractTimeSpanDef(tfDaysHoursMins, QStringLiteral("1d 12h"), -1), 1.0);
}

TEST(TimeSpanFormat, NegativeSpansCarryOneSignAndReadBack)
{
    const double h = 1.0 / 24, s = 1.0 / 86400;
    // The sign stands once, directly before the highest zone, which then loses its padding:
    // -1:00:00, not -001:00:00. The digit count does not cut large values, so -1000 hours stay
    // whole. A zero highest zone is written out even without focus, as in -0d.
    const FormatCase cases[] = {
        {tfQorHoursMinsSecs, 3, false, -h, "-1:00:00"},
        {tfQorHoursMinsSecs, 3, true, -1.5 * h, "-1:30:00"},
        {tfQorHoursMinsSecs, 3, false, -1.5 - 61 * s, "-36:01:01"},
        {tfQorHoursMinsSecs, 3, false, -1000 * h, "-1000:00:00"},
        {tfDaysHoursMins, 3, false, -0.5, "-0d 12h  0m"},
        {tfDaysHoursMinsSecs, 2, true, -(2 + 3 * h + 5 * s), "-2d  3h  0m  5s"},
        {tfSecs, 2, false, -61 * s, "-61s"},
        {tfQorHoursMinsSecs, 3, false, -0.4 * s, "000:00:00"}, // less than a second is no span
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = FormatTimeSpan(c.format, c.digits, c.focused, c.days);
        EXPECT_EQ(text, QString::fromLatin1(c.text));
        // Leaves out the row of -0.4 seconds, whose text is plain zero and cannot give the value
        // back.
        if (c.days < -s) {
            EXPECT_NEAR(ExtractTimeSpan(c.format, text, false), c.days, 1e-9);
            EXPECT_DOUBLE_EQ(ExtractTimeSpanDef(c.format, text, -7), -7); // not a span one can type
        }
    }
}

TEST(TimeSpanFormat, NotANumberAndInfinitiesAreRefused)
{
    // 1e300 is finite but far too large for a span, so a check for NaN and infinity alone would
    // not be enough.
    for (double days : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity(), 1e300, -1e300}) {
        SCOPED_TRACE(days);
        EXPECT_THROW(FormatTimeSpan(tfQorHoursMinsSecs, 3, false, days), EConvertError);
        TTimeSpanEdit edit;
        // A valid value first, so that the failed call has something it could destroy: both value
        // and text must survive the exception.
        edit.SetEditValue(0.5);
        EXPECT_THROW(edit.SetEditValue(days), EConvertError);
        EXPECT_DOUBLE_EQ(edit.EditValue().toDouble(), 0.5); // the value stays
        EXPECT_EQ(edit.text(), QStringLiteral("012:00:00"));
    }
}

// The second line edit gives the focus somewhere to go, since leaving the time edit is what ends
// an input. Both edits are children of window and are destroyed with it.
class TimeSpanEditTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.resize(200, 50);
        edit = new TTimeSpanEdit(&window);
        other = new QLineEdit(&window);
        other->move(0, 25);
        window.show();
        // A widget reports focus only inside the active window.
        QApplication::setActiveWindow(&window);
        edit->setFocus();
    }
    // Puts the caret at pos and types.
    void typeAt(int pos, const QString& keys)
    {
        edit->setCursorPosition(pos);
        QTest::keyClicks(edit, keys);
    }
    QWidget window;
    TTimeSpanEdit* edit = nullptr;
    QLineEdit* other = nullptr;
};

TEST_F(TimeSpanEditTest, TypingByZones)
{
    ASSERT_TRUE(edit->hasFocus());
    EXPECT_EQ(edit->text(), QStringLiteral("000:00:00"));
    typeAt(4, QStringLiteral("7")); // above 5 in the first minute digit: "07"
    EXPECT_EQ(edit->text(), QStringLiteral("000:07:00"));
    typeAt(0, QStringLiteral("036"));
    EXPECT_EQ(edit->text(), QStringLiteral("036:07:00"));
    // Starting from 036:07:00, the 1 gives 136 and the comma blanks the 36; the 2 gives 27 and the
    // comma blanks the 7; the 3 replaces only the first digit of the seconds, leaving 30.
    typeAt(0, QStringLiteral("1,2,3"));
    // "," jumps: the rest of the zone from the caret becomes blank.
    EXPECT_EQ(edit->text(), QStringLiteral("1  :2 :30"));
    other->setFocus();
    // Blanks left in a zone do not count as digits: "1  " is one hour and "2 " two minutes. The
    // text is then written anew with full padding.
    EXPECT_DOUBLE_EQ(edit->EditValue().toDouble(), 1.0 / 24 + 2.0 / 1440 + 30.0 / 86400);
    EXPECT_EQ(edit->text(), QStringLiteral("001:02:30"));
}

TEST_F(TimeSpanEditTest, HourZoneBelowTheHighestZone)
{
    edit->SetTimeFormat(tfDaysHoursMinsSecs);
    edit->SetDigitsForHighestValue(3);
    edit->SetEditValue(QVariant());
    other->setFocus();
    edit->setFocus();
    const int hours = edit->ZoneList()[1].Start;
    // Below the days, an hour cannot start with 3, so the digit moves to the second place behind a
    // 0.
    typeAt(hours, QStringLiteral("3"));
    EXPECT_EQ(edit->text().mid(hours, 2), QStringLiteral("03"));
}

TEST_F(TimeSpanEditTest, SpinningByTheZoneUnderTheCaret)
{
    edit->SetEditingText(QStringLiteral("001:00:00"));
    edit->setCursorPosition(1);
    QTest::keyClick(edit, Qt::Key_Up);
    EXPECT_EQ(edit->text(), QStringLiteral("002:00:00"));
    EXPECT_EQ(edit->selectedText(), QStringLiteral("2"));
    edit->setCursorPosition(5);
    QTest::keyClick(edit, Qt::Key_PageUp); // fast: five minutes
    EXPECT_EQ(edit->text(), QStringLiteral("002:05:00"));
    edit->setCursorPosition(0);
    QTest::keyClick(edit, Qt::Key_Down);
    QTest::keyClick(edit, Qt::Key_Down);
    // From 002:05:00 two steps reach 000:05:00. The third would go below zero and ends at zero,
    // taking the five minutes with it.
    QTest::keyClick(edit, Qt::Key_Down);
    EXPECT_EQ(edit->text(), QStringLiteral("000:00:00")); // never below zero
}

TEST_F(TimeSpanEditTest, AboveTheHighestZoneIsInvalidAndKeepsTheText)
{
    edit->SetEditValue(0.5);
    edit->SetEditingText(QStringLiteral("1200:00:00"));
    // SetEditingText only places the text; this flag makes it count as the user's input when the
    // focus leaves.
    edit->SetModifiedAfterEnter(true);
    other->setFocus();
    EXPECT_TRUE(edit->ErrorShown());
    EXPECT_EQ(edit->text(), QStringLiteral("1200:00:00"));
    // The edit does not cap the hours at 999 as strict parsing does; it keeps the old value and
    // leaves the wrong text for correction.
    EXPECT_DOUBLE_EQ(edit->EditValue().toDouble(), 0.5);
}

TEST_F(TimeSpanEditTest, NullShowsNullstringUnfocusedAndZeroesFocused)
{
    edit->Nullstring = QStringLiteral("-");
    edit->SetEditValue(QVariant());
    // The edit still has the focus, so null appears as zeros ready for typing; Nullstring appears
    // only after leaving.
    EXPECT_EQ(edit->text(), QStringLiteral("000:00:00"));
    other->setFocus();
    EXPECT_EQ(edit->text(), QStringLiteral("-"));
    EXPECT_DOUBLE_EQ(edit->TimeSpan(), 0);
    edit->SetEditValue(QStringLiteral("036:01:01")); // a text value is parsed strictly
    EXPECT_EQ(edit->text(), QStringLiteral("036:01:01"));
    EXPECT_NEAR(edit->TimeSpan(), 1.5 + 61.0 / 86400, 1e-12);
}

TEST_F(TimeSpanEditTest, NegativeValueShowsItsSignAsInvalid)
{
    for (bool qor : {false, true}) {
        SCOPED_TRACE(qor);
        // Deleting the edit at the end of each pass also removes it from its parent, so window
        // does not delete it again.
        std::unique_ptr<TTimeSpanEdit> owned(qor ? new TQorTimeEdit(&window) : new TTimeSpanEdit(&window));
        TTimeSpanEdit* e = owned.get();
        e->SetEditValue(-1.5 / 24);
        EXPECT_EQ(e->text(), QStringLiteral("-1:30:00"));
        EXPECT_TRUE(e->ErrorShown());
        EXPECT_DOUBLE_EQ(e->TimeSpan(), 0); // the span a caller reads is never negative
        EXPECT_FALSE(e->IsEditingTextValid());
        // A valid value must clear the error state left by the negative one.
        e->SetEditValue(1.5 / 24);
        EXPECT_EQ(e->text(), QStringLiteral("001:30:00"));
        EXPECT_FALSE(e->ErrorShown());
    }
}

} // namespace
