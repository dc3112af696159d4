// The editor kit: the original mask syntax, date formats, date input, the calculator, the
// check box and combos, the edit-properties registry, and each kit editor working as the
// cell editor of a table view.
#include "Komponenten/Controls/QorTimeEdit.h"
#include "platform/core/Decimal.h"
#include "platform/core/Timestamp.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/widgets/DateEdit.h"
#include "platform/widgets/EditMask.h"
#include "platform/widgets/EditRepository.h"
#include "platform/widgets/FieldDataLink.h"
#include "platform/ui/Teardown.h"
#include "platform/ui/Form.h"
#include "platform/widgets/KitControls.h"
#include "platform/widgets/TimeSpanEdit.h"
#include "rtl/UQorRtl.Utils.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QLocale>
#include <QTableView>
#include <QTest>

namespace {

// FromOriginal splits the mask at its semicolons into pattern, save flag and blank, and rewrites
// the pattern in Qt's alphabet. The digit codes swap: a required digit is 0 in the source syntax
// but 9 in Qt, and an optional one is 9 there but 0 in Qt. So "99999;0;_" becomes "00000" with
// SaveLiterals false. The pair "<>" turns into "!", which ends case conversion in a Qt mask.
TEST(EditMaskTest, OriginalSyntaxToQt)
{
    struct Case
    {
        const char* original;
        const char* qt;
        // Comes from the second part of the mask: "0" gives false and "1" gives true. A mask
        // without that part, or an empty one, gives true.
        bool save;
        // Comes from the third part and may be a plain space, as in "LL-000;1; ". Without that
        // part it is '_'.
        QChar blank;
    } cases[] = {
        {"<000\\:00\\:00;1;0", "<999\\:99\\:99", true, u'0'},
        {"99999;0;_", "00000", false, u'_'},
        {"LL-000;1; ", "AA-999", true, u' '},
        {">ccc<>aa", ">xxx!nn", true, u'_'},
        {"0\\9x", "9\\9\\x", true, u'_'}, // an escaped 9 stays a literal, x is escaped for Qt
        {"", "", true, u'_'},
    };
    for (const Case& c : cases) {
        const EditMask::TOriginalMask m = EditMask::FromOriginal(QString::fromLatin1(c.original));
        EXPECT_EQ(m.QtMask, QString::fromLatin1(c.qt)) << c.original;
        EXPECT_EQ(m.SaveLiterals, c.save) << c.original;
        EXPECT_EQ(m.Blank, c.blank) << c.original;
    }
}

// An unescaped '/' or ':' in a mask is replaced by the separator of the default locale. Only the
// separators follow the locale: the digits fill the places in the order typed, so "12242024" reads
// 12/24/2024 under the US locale, and no day or month is reordered.
TEST(EditMaskTest, SlashAndColonAreTheLocalesSeparators)
{
    struct Case
    {
        QLocale locale;
        const char* typed;
        const char* shown;
    } cases[] = {
        {QLocale(QLocale::German, QLocale::Germany), "24122024", "24.12.2024"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "12242024", "12/24/2024"},
        {QLocale(QLocale::Finnish, QLocale::Finland), "24122024", "24.12.2024"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        // The default locale is global to the process and has to be set before ApplyOriginal
        // builds the mask. It stays set for later tests until it is put back after the loop.
        QLocale::setDefault(c.locale);
        QLineEdit date;
        EditMask::ApplyOriginal(&date, QStringLiteral("00/00/0000;1;_"));
        QTest::keyClicks(&date, QString::fromLatin1(c.typed));
        EXPECT_EQ(date.text(), QString::fromLatin1(c.shown));
        QLineEdit time;
        EditMask::ApplyOriginal(&time, QStringLiteral("!90:00;1;_"));
        QTest::keyClicks(&time, QStringLiteral("1345"));
        // Finnish writes times with a dot, as in 13.45, so the expected separator is read from the
        // locale's short time format instead of being fixed to a colon.
        const QChar sep = c.locale.timeFormat(QLocale::ShortFormat).contains(u'.') ? u'.' : u':';
        EXPECT_EQ(time.text(), QStringLiteral("13") + sep + QStringLiteral("45"));
        // An escaped slash stays a slash.
        EXPECT_EQ(EditMask::FromOriginal(QStringLiteral("00\\/00;1;_")).QtMask, QStringLiteral("99\\/99"));
    }
    // Puts the global default back to the C locale, so that tests running later do not inherit the
    // Finnish separators of the last case.
    QLocale::setDefault(QLocale::c());
}

// Both kinds of mask drop a character that does not fit and carry on with the next one. In "12a34"
// the 'a' meets a digit place and is ignored, and the literal dot is stepped over without being
// typed. In "AB1x2" the 'x' could never lead to a match, so the text ends as AB12.
TEST(EditMaskTest, MaskedEditsAcceptWhatTheMaskAllows)
{
    QLineEdit edit;
    EditMask::ApplyOriginal(&edit, QStringLiteral("00.00;1;_"));
    QTest::keyClicks(&edit, QStringLiteral("12a34"));
    EXPECT_EQ(edit.text(), QStringLiteral("12.34"));
    EXPECT_TRUE(edit.hasAcceptableInput());
    QLineEdit re;
    EditMask::ApplyRegEx(&re, QStringLiteral("[A-Z]{2}[0-9]+"));
    QTest::keyClicks(&re, QStringLiteral("AB1x2"));
    EXPECT_EQ(re.text(), QStringLiteral("AB12"));
    EXPECT_TRUE(EditMask::IsRegExMatch(QStringLiteral("[A-Z]{2}[0-9]+"), QStringLiteral("AB12")));
    // The expression has to cover the whole text. A search for a matching part would accept
    // "AB12x", because its first four characters match.
    EXPECT_FALSE(EditMask::IsRegExMatch(QStringLiteral("[A-Z]{2}[0-9]+"), QStringLiteral("AB12x")));
}

// The letter m is read by its context. After hours it means minutes, so "hh:mm:ss" gives
// "HH:mm:ss"; elsewhere it means months and becomes Qt's capital M. The letter n always stands for
// minutes and becomes Qt's small m.
TEST(DateFormatsTest, OriginalFormatsToQt)
{
    EXPECT_EQ(DateFormats::FromOriginal(QStringLiteral("dd.mm.yyyy hh:nn")), QStringLiteral("dd.MM.yyyy HH:mm"));
    EXPECT_EQ(DateFormats::FromOriginal(QStringLiteral("d/m/yy")), QStringLiteral("d/M/yy"));
    EXPECT_EQ(DateFormats::FromOriginal(QStringLiteral("hh:mm:ss")), QStringLiteral("HH:mm:ss"));
    EXPECT_EQ(DateFormats::FromOriginal(QStringLiteral("dddd, d. mmmm yyyy")), QStringLiteral("dddd, d. MMMM yyyy"));
    const QDateTime dt(QDate(2024, 12, 24), QTime(13, 45));
    EXPECT_EQ(dt.toString(DateFormats::FromOriginal(QStringLiteral("dd.mm.yyyy hh:nn"))), QStringLiteral("24.12.2024 13:45"));
}

// ParseText returns the value and reports success through its last argument. The kind decides both
// what is accepted and the type that comes back: a QDate for dkDate, a TTimestamp for dkDateTime
// and a TTimeOfDay for dkTime.
TEST(DateEditTest, ParsesGermanInputAndRejectsBadDates)
{
    bool ok = false;
    EXPECT_EQ(TDateEdit::ParseText(QStringLiteral("24.12.2024"), TDateEdit::dkDate, ok), QVariant(QDate(2024, 12, 24)));
    EXPECT_TRUE(ok);
    const QVariant dt = TDateEdit::ParseText(QStringLiteral("24.12.2024 13:45"), TDateEdit::dkDateTime, ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(dt.value<TTimestamp>().ToString(), QStringLiteral("2024-12-24 13:45:00"));
    EXPECT_EQ(TDateEdit::ParseText(QStringLiteral("13:45"), TDateEdit::dkTime, ok),
              QVariant::fromValue(*TTimeOfDay::FromTime(QTime(13, 45))));
    // These fail for different reasons: a day that February lacks, month 13, hour 25, and plain
    // letters. The last one is a valid date-time, refused only because dkDate takes no time part.
    for (const char* bad : {"31.02.2024", "24.13.2024", "24.12.2024 25:00", "abc", "24.12.2024 13:45"}) {
        TDateEdit::ParseText(QString::fromLatin1(bad), TDateEdit::dkDate, ok);
        EXPECT_FALSE(ok) << bad;
    }
    // An empty text is valid input and means null. The flag comes out of the loop as false, so the
    // next check also shows that ParseText sets it to true itself.
    EXPECT_TRUE(TDateEdit::ParseText(QString(), TDateEdit::dkDate, ok).isNull());
    EXPECT_TRUE(ok);
}

// The text a date edit shows reads back to its value: seconds and fractions appear where
// the value has them, also with seconds switched off; date-times with a time zone offset or
// at 24:00 are refused.
TEST(DateEditTest, TheShownTextReadsBackToTheSameValue)
{
    struct Case
    {
        QVariant value;
        TDateEdit::TKind kind;
        // Decides only about seconds that are zero: 02:30:00 shows as "02:30" when false and as
        // "02:30:00" when true. Seconds or fractions other than zero appear in both settings.
        bool seconds;
        const char* text;
    };
    // Both helpers dereference the result of Parse straight away, so the literals in the table
    // must be ones that Parse accepts.
    const auto stamp = [](const char* t) { return QVariant::fromValue(*TTimestamp::Parse(std::string_view(t), false)); };
    const auto clock = [](const char* t) { return QVariant::fromValue(*TTimeOfDay::Parse(std::string_view(t))); };
    // On 31 March 2024 Central European clocks skip from 02:00 to 03:00, so 02:30 does not exist
    // there as a local time. Formatting or parsing that went through local time could shift these
    // values; they have to come back unchanged.
    const Case cases[] = {
        {stamp("2024-03-31 02:30:45.123456"), TDateEdit::dkDateTime, false, "31.03.2024 02:30:45.123456"},
        {stamp("2024-03-31 02:30:45"), TDateEdit::dkDateTime, false, "31.03.2024 02:30:45"},
        {stamp("2024-03-31 02:30:00"), TDateEdit::dkDateTime, false, "31.03.2024 02:30"},
        {stamp("2024-03-31 02:30:00"), TDateEdit::dkDateTime, true, "31.03.2024 02:30:00"},
        {stamp("1999-12-31 23:59:59.999999"), TDateEdit::dkDateTime, true, "31.12.1999 23:59:59.999999"},
        {clock("03:04:05.678"), TDateEdit::dkTime, false, "03:04:05.678"},
        {clock("03:04:00"), TDateEdit::dkTime, false, "03:04"},
        {QVariant(QDate(1926, 2, 28)), TDateEdit::dkDate, false, "28.02.1926"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = TDateEdit::FormatValue(c.value, c.kind, c.seconds);
        EXPECT_EQ(text, QString::fromLatin1(c.text));
        bool ok = false;
        // The text is parsed with the same kind it was formatted for, and the result must equal
        // the starting value down to the microsecond, not merely look alike.
        const QVariant back = TDateEdit::ParseText(text, c.kind, ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(back, c.value) << back.toString().toStdString();
    }
    // A QDateTime keeps its milliseconds as well.
    const QDateTime dt(QDate(2024, 3, 31), QTime(2, 30, 45, 123));
    EXPECT_EQ(TDateEdit::FormatValue(dt, TDateEdit::dkDateTime, false), QStringLiteral("31.03.2024 02:30:45.123"));
    bool ok = true;
    // Besides the forms named above, a seventh fraction digit is refused, being finer than the
    // microseconds shown elsewhere here, and so are hours and minutes of a single digit.
    for (const char* bad : {"31.03.2024 24:00:00", "31.03.2024 02:30+02", "31.03.2024 02:30:45.1234567", "31.03.2024 2:3"}) {
        TDateEdit::ParseText(QString::fromLatin1(bad), TDateEdit::dkDateTime, ok);
        EXPECT_FALSE(ok) << bad;
    }
}

// Leaving the edit makes it convert its text. When that fails, the typed text stays for
// correction, EditValue keeps the last good date and ErrorShown becomes true. A later valid entry
// confirmed with Return clears the error and emits Committed with the new value.
TEST(DateEditTest, BadTextShowsTheErrorIconAndKeepsTextAndValue)
{
    QWidget w;
    auto* edit = new TDateEdit(&w);
    auto* other = new QLineEdit(&w);
    other->move(0, 30);
    w.show();
    // Focus changes reach the edit only in an active window, and the conversion on leaving depends
    // on them.
    QApplication::setActiveWindow(&w);
    edit->SetEditValue(QDate(2024, 1, 2));
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("31.02.2024"));
    other->setFocus();
    EXPECT_TRUE(edit->ErrorShown());
    EXPECT_EQ(edit->text(), QStringLiteral("31.02.2024"));
    EXPECT_EQ(edit->EditValue(), QVariant(QDate(2024, 1, 2)));
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("24.12.2024"));
    // Attached after the typing, so the single signal counted below belongs to the Return key
    // alone.
    QSignalSpy committed(edit, &TKitEdit::Committed);
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_FALSE(edit->ErrorShown());
    ASSERT_EQ(committed.size(), 1);
    EXPECT_EQ(committed[0][0], QVariant(QDate(2024, 12, 24)));
}

// Today and Clear in the popup set the value directly, and Today also closes the popup. DropDown
// returns whether the popup opened, which is how the blocked calendar is recognised at the end.
TEST(DateEditTest, CalendarWithIsoWeeksTodayAndClear)
{
    // Now is a static hook shared by all date edits. Pinning it to 5 March 2024 makes the Today
    // button predictable; it has to be set back to the real clock at the end for the tests that
    // follow.
    TDateEdit::Now = [] { return QDateTime(QDate(2024, 3, 5), QTime(9, 30)); };
    TDateEdit edit;
    edit.show();
    ASSERT_TRUE(edit.DropDown());
    EXPECT_EQ(edit.Calendar()->verticalHeaderFormat(), QCalendarWidget::ISOWeekNumbers);
    // The buttons are found by object name and used without a null check, so "Today" and "Clear"
    // must remain their object names whatever caption they show.
    edit.Popup()->findChild<QPushButton*>(QStringLiteral("Today"))->click();
    EXPECT_EQ(edit.EditValue(), QVariant(QDate(2024, 3, 5)));
    EXPECT_FALSE(edit.DroppedDown());
    edit.DropDown();
    edit.Popup()->findChild<QPushButton*>(QStringLiteral("Clear"))->click();
    EXPECT_TRUE(edit.EditValue().isNull());
    edit.CalendarBlocked = true;
    EXPECT_FALSE(edit.DropDown());
    TDateEdit::Now = [] { return QDateTime::currentDateTime(); };
}

// Operators are applied as they are entered, without precedence: "2+3*4=" first makes 5 of 2+3 and
// then 20 of 5*4. The comma is the decimal key. Division by zero shows "Fehler" until C clears it,
// after which 3+4 gives 7. The sum 0,1+0,2 must be exactly 0,3, which binary floating point would
// miss.
TEST(CalculatorTest, ExactArithmetic)
{
    struct Case
    {
        const char* keys;
        const char* display;
    } cases[] = {
        {"12+30=", "42"}, {"0,1+0,2=", "0,3"}, {"7*6=", "42"}, {"10-12,5=", "-2,5"}, {"1/4=", "0,25"},
        {"5/0=", "Fehler"}, {"5/0=C3+4=", "7"}, {"2+3*4=", "20"},
    };
    for (const Case& c : cases) {
        TCalculator calc;
        calc.Keys(QString::fromLatin1(c.keys));
        EXPECT_EQ(calc.Display(), QString::fromLatin1(c.display)) << c.keys;
    }
    TCalcEdit edit;
    QSignalSpy committed(&edit, &TKitEdit::Committed);
    // In the edit the '=' key also commits: the value becomes a TDecimal, the text follows and
    // Committed is emitted once for the whole sequence.
    edit.CalcKeys(QStringLiteral("12+30="));
    ASSERT_EQ(committed.size(), 1);
    EXPECT_EQ(edit.EditValue().value<TDecimal>().ToString(), QStringLiteral("42"));
    EXPECT_EQ(edit.text(), QStringLiteral("42"));
}

// The edit line shows only the first line, while MemoText holds everything. OpenWindow hands the
// whole text to the Editor callback by reference; the callback may change it and returns whether
// to accept. True stores the text and emits Committed, false emits Cancelled.
TEST(MemoPopupTest, EditsTheWholeTextInItsWindow)
{
    TMemoPopup memo;
    memo.SetEditValue(QStringLiteral("erste Zeile\nzweite Zeile"));
    EXPECT_EQ(memo.text(), QStringLiteral("erste Zeile"));
    EXPECT_THROW(memo.OpenWindow(), Exception); // no window installed
    QString seen;
    memo.Editor = [&](QString& text, bool) {
        seen = text;
        text = QStringLiteral("neu\nmehr");
        return true;
    };
    QSignalSpy committed(&memo, &TKitEdit::Committed);
    QSignalSpy cancelled(&memo, &TKitEdit::Cancelled);
    EXPECT_TRUE(memo.OpenWindow());
    EXPECT_EQ(seen, QStringLiteral("erste Zeile\nzweite Zeile"));
    EXPECT_EQ(memo.MemoText(), QStringLiteral("neu\nmehr"));
    EXPECT_EQ(committed.size(), 1);
    // The callback changes its text even though it refuses. The memo must therefore drop what was
    // written to the reference and keep "neu\nmehr".
    memo.Editor = [](QString& text, bool) {
        text = QStringLiteral("verworfen");
        return false;
    };
    EXPECT_FALSE(memo.OpenWindow());
    EXPECT_EQ(memo.MemoText(), QStringLiteral("neu\nmehr"));
    EXPECT_EQ(cancelled.size(), 1);
}

// Padding goes on the right, also with a fill character: "7" padded to 3 with '0' gives "700", not
// "007". A text already longer than the width comes back whole.
TEST(MacheStelligTest, PadsNeverCuts)
{
    EXPECT_EQ(UQorRtl::Utils::MacheStellig(QStringLiteral("ab"), 5), QStringLiteral("ab   "));
    EXPECT_EQ(UQorRtl::Utils::MacheStellig(QStringLiteral("abcdef"), 3), QStringLiteral("abcdef"));
    EXPECT_EQ(UQorRtl::Utils::MacheStellig(QStringLiteral("ab"), 0), QStringLiteral("ab"));
    EXPECT_EQ(UQorRtl::Utils::MacheStellig(QStringLiteral("7"), 3, u'0'), QStringLiteral("700"));
}

// Registration can be repeated without adding a second entry, and Find ignores upper and lower
// case. Unregistering removes the entry together with its filter editor; from then on Find returns
// null and Create throws.
TEST(EditRepositoryTest, TimeSpanPropertiesAndFilterEditorRegisteredOnce)
{
    QorTimeEdit::RegisterEditProperties();
    QorTimeEdit::RegisterEditProperties();
    EXPECT_EQ(TEditRepository::Names().count(QStringLiteral("TQorTimeEditProperties")), 1);
    const TEditPropertiesEntry* e = TEditRepository::Find(QStringLiteral("tqortimeeditproperties"));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Description, QStringLiteral("QorTimeEdit|Represents an editor displaying timespan values"));
    // Created without a parent, so the unique_ptr is the sole owner and deletes the editor at the
    // end of the test.
    std::unique_ptr<QWidget> filter(TEditRepository::CreateFilterEditor(QStringLiteral("TQorTimeEditProperties"), nullptr));
    auto* span = qobject_cast<TTimeSpanEdit*>(filter.get());
    ASSERT_NE(span, nullptr);
    EXPECT_EQ(span->EditValue(), QVariant(0.0));
    QorTimeEdit::UnregisterEditProperties();
    EXPECT_EQ(TEditRepository::Find(QStringLiteral("TQorTimeEditProperties")), nullptr);
    EXPECT_FALSE(TEditRepository::HasFilterEditor(QStringLiteral("TQorTimeEditProperties")));
    EXPECT_THROW(TEditRepository::Create(QStringLiteral("TQorTimeEditProperties"), nullptr), Exception);
}

TEST(CheckAndComboTest, ValuesSignalsAndWheel)
{
    TCheckEdit check;
    check.ValueChecked = QStringLiteral("J");
    check.ValueUnchecked = QStringLiteral("N");
    check.SetEditValue(QStringLiteral("J"));
    EXPECT_TRUE(check.isChecked());
    // With AllowNull set, a null value is kept as a third state next to "J" and "N" and reads back
    // as null.
    check.AllowNull = true;
    check.SetEditValue(QVariant());
    EXPECT_TRUE(check.EditValue().isNull());

    TClientDataSet ds;
    ds.FieldDefs().Add(QStringLiteral("id"), ftInteger);
    ds.FieldDefs().Add(QStringLiteral("name"), ftString, 20);
    ds.CreateDataSet();
    // Keys and names differ on purpose of the look-up: the rows are 10/N1, 20/N2 and 30/N3, so a
    // key can't be mistaken for a row number.
    for (int i = 1; i <= 3; ++i) {
        ds.Append();
        ds.FieldByName(QStringLiteral("id"))->SetAsInteger(i * 10);
        ds.FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("N%1").arg(i));
        ds.Post();
    }
    TDataSource source;
    source.SetDataSet(&ds);
    TLookupCombo combo;
    combo.SetKeyFieldName(QStringLiteral("id"));
    // The first field of the list supplies the text of the closed combo, so key 20 shows as "N2"
    // and not as "20".
    combo.SetListFieldName(QStringLiteral("name;id"));
    combo.SetListSource(&source);
    combo.SetHeaderVisible(false);
    EXPECT_FALSE(combo.HeaderVisible());
    combo.SetEditValue(20);
    EXPECT_EQ(combo.currentText(), QStringLiteral("N2"));
    combo.MouseWheelSelects = false;
    // A delta of -120 is one notch downwards. The same event is sent twice: with MouseWheelSelects
    // off the key stays 20, with it on the selection moves one row down to 30.
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&combo, &wheel);
    EXPECT_EQ(combo.EditValue(), QVariant(20));
    combo.MouseWheelSelects = true;
    QApplication::sendEvent(&combo, &wheel);
    EXPECT_EQ(combo.EditValue(), QVariant(30));
}

// Runs the same data changes once for each starting point of a teardown. A link must fall silent
// and let go of its source as soon as its control or any object above it has begun to go, although
// the objects themselves still exist. A second link without a control shows that the source kept
// sending events.
TEST(FieldDataLinkTest, DetachesOnceItsControlOrFormIsGoingAway)
{
    // Which object of the chain form > frame > panel > control begins its destruction.
    enum Going { Nothing, Control, Panel, Frame, Form };
    for (Going going : {Nothing, Control, Panel, Frame, Form}) {
        SCOPED_TRACE(int(going));
        TClientDataSet ds;
        ds.FieldDefs().Add(QStringLiteral("name"), ftString, 20);
        ds.CreateDataSet();
        for (const char* n : {"a", "b"}) {
            ds.Append();
            ds.FieldByName(QStringLiteral("name"))->SetAsString(QString::fromLatin1(n));
            ds.Post();
        }
        ds.First();
        TDataSource source;
        source.SetDataSet(&ds);
        TForm form;
        auto* frame = new TFrame(&form, &form);
        auto* panel = new QWidget(frame);
        auto* control = new QLineEdit(panel);
        TFieldDataLink link(control);
        TFieldDataLink plain; // knows no control: always reacts
        int shown = 0, plainShown = 0, active = 0, updates = 0;
        link.OnDataChange = [&] { ++shown; };
        link.OnActiveChange = [&] { ++active; };
        link.OnUpdateData = [&] { ++updates; };
        plain.OnDataChange = [&] { ++plainShown; };
        for (TFieldDataLink* l : {&link, &plain}) {
            l->SetFieldName(QStringLiteral("name"));
            l->SetDataSource(&source);
        }
        ASSERT_NE(link.Field(), nullptr);
        QObject* flagged[] = {nullptr, control, panel, frame, &form};
        if (flagged[going])
            Teardown::Begin(flagged[going]);
        // Attaching the links and opening the data already raised events, which must not count.
        // What remains comes from the steps that follow: moving to "b", changing it to "c",
        // posting and closing.
        shown = plainShown = active = 0;
        ds.Next();
        ds.Edit();
        ds.FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("c"));
        ds.Post();
        ds.Close();
        EXPECT_GT(plainShown, 0);
        if (going == Nothing) {
            EXPECT_GT(shown, 0);
            // Only Close changes the active state after the reset, and the one edited record asks
            // for its data once.
            EXPECT_EQ(active, 1);
            EXPECT_EQ(updates, 1);
            EXPECT_EQ(link.DataSource(), &source);
        } else {
            // The counters only ever go up, so a sum of zero means that none of the three events
            // arrived.
            EXPECT_EQ(shown + active + updates, 0);
            EXPECT_EQ(link.DataSource(), nullptr);
            EXPECT_EQ(link.Field(), nullptr);
        }
    }
}

// A delegate that edits cells with kit editors, as the grid wraps them.
class KitDelegate : public QStyledItemDelegate
{
public:
    // The column numbers must match the layout of the model in the test below, which fills columns
    // 0 to 4. The view passes its viewport as parent, which the test relies on to find the editor
    // again.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        switch (index.column()) {
        case 0: return new TDateEdit(parent);
        case 1: return new TTimeSpanEdit(parent);
        case 2: return new TCheckEdit(parent);
        case 3: return new TPickCombo(parent);
        default: return new TCalcEdit(parent);
        }
    }
    // Date, time span and calculator editors share the base TKitEdit and take the first branch.
    // The check box and the combo do not derive from it and need their own casts.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        const QVariant v = index.data(Qt::EditRole);
        if (auto* e = qobject_cast<TKitEdit*>(editor))
            e->SetEditValue(v);
        else if (auto* c = qobject_cast<TCheckEdit*>(editor))
            c->SetEditValue(v);
        else if (auto* p = qobject_cast<TPickCombo*>(editor))
            p->SetEditValue(v);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        QVariant v;
        if (auto* e = qobject_cast<TKitEdit*>(editor)) {
            // The commit can arrive while the editor still has focus, so the typed text has to be
            // converted here first. Otherwise EditValue would still return the old value.
            if (!e->PostEditValue())
                return; // nothing is written from a text that does not convert
            v = e->EditValue();
        } else if (auto* c = qobject_cast<TCheckEdit*>(editor)) {
            v = c->EditValue();
        } else if (auto* p = qobject_cast<TPickCombo*>(editor)) {
            v = p->EditValue();
        }
        // The model should hold plain text, not the kit's own decimal type, so the calculator's
        // result is stored as the string "42".
        if (v.metaType() == QMetaType::fromType<TDecimal>())
            v = v.value<TDecimal>().ToString();
        model->setData(index, v, Qt::EditRole);
    }
};

TEST(KitInTableView, EachEditorWritesItsCell)
{
    QStandardItemModel model(1, 5);
    model.setData(model.index(0, 0), QDate(2024, 1, 1));
    model.setData(model.index(0, 1), 0.5);
    model.setData(model.index(0, 2), false);
    model.setData(model.index(0, 3), QStringLiteral("A"));
    model.setData(model.index(0, 4), QStringLiteral("1"));
    QTableView view;
    KitDelegate delegate;
    view.setItemDelegate(&delegate);
    view.setModel(&model);
    view.show();
    QApplication::setActiveWindow(&view);

    // Plays one complete edit of a cell: open the editor, type into it, commit, close. An ASSERT
    // inside the lambda leaves only the lambda, not the test.
    auto edit = [&](int column, const std::function<void(QWidget*)>& typeInto) {
        const QModelIndex index = model.index(0, column);
        view.setCurrentIndex(index);
        view.edit(index);
        QWidget* editor = QApplication::focusWidget();
        // Focus may sit in an inner widget, such as the line edit of a combo. The loop climbs
        // until it reaches the direct child of the viewport, which is the widget createEditor
        // returned.
        while (editor && editor->parentWidget() != view.viewport())
            editor = editor->parentWidget();
        ASSERT_NE(editor, nullptr);
        typeInto(editor);
        // The view answers commitData by calling setModelData. It must come before closeEditor,
        // which gives the editor up along with its text.
        Q_EMIT delegate.commitData(editor);
        Q_EMIT delegate.closeEditor(editor, QAbstractItemDelegate::NoHint);
    };
    edit(0, [](QWidget* w) {
        auto* e = qobject_cast<TDateEdit*>(w);
        ASSERT_NE(e, nullptr);
        e->selectAll();
        QTest::keyClicks(e, QStringLiteral("24.12.2024"));
    });
    EXPECT_EQ(model.data(model.index(0, 0)), QVariant(QDate(2024, 12, 24)));
    // PostEditValue fails for this date, so nothing is written and the cell keeps the value of the
    // previous edit.
    edit(0, [](QWidget* w) {
        auto* e = qobject_cast<TDateEdit*>(w);
        e->selectAll();
        QTest::keyClicks(e, QStringLiteral("31.02.2024"));
    });
    EXPECT_EQ(model.data(model.index(0, 0)), QVariant(QDate(2024, 12, 24)));
    // The value counts days, so the starting 0.5 is 12 hours. Typing "036" from position 0
    // overwrites the hours, and 36 hours are 1.5 days.
    edit(1, [](QWidget* w) {
        auto* e = qobject_cast<TTimeSpanEdit*>(w);
        ASSERT_NE(e, nullptr);
        e->setCursorPosition(0);
        QTest::keyClicks(e, QStringLiteral("036"));
    });
    EXPECT_DOUBLE_EQ(model.data(model.index(0, 1)).toDouble(), 1.5);
    edit(2, [](QWidget* w) {
        auto* c = qobject_cast<TCheckEdit*>(w);
        ASSERT_NE(c, nullptr);
        QTest::keyClick(c, Qt::Key_Space);
    });
    EXPECT_EQ(model.data(model.index(0, 2)), QVariant(true));
    // No list entries are given to the combo, so this also covers free text being accepted as its
    // value.
    edit(3, [](QWidget* w) {
        auto* p = qobject_cast<TPickCombo*>(w);
        ASSERT_NE(p, nullptr);
        QLineEdit* le = p->lineEdit();
        le->selectAll();
        QTest::keyClicks(le, QStringLiteral("Hallo"));
    });
    EXPECT_EQ(model.data(model.index(0, 3)), QVariant(QStringLiteral("Hallo")));
    // The calculator goes on from the cell's value: 1 followed by "+41=" gives 42.
    edit(4, [](QWidget* w) {
        auto* c = qobject_cast<TCalcEdit*>(w);
        ASSERT_NE(c, nullptr);
        c->CalcKeys(QStringLiteral("+41="));
    });
    EXPECT_EQ(model.data(model.index(0, 4)), QVariant(QStringLiteral("42")));
}

} // namespace
