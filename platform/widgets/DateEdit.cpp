/*
 * Turns German date and time text into typed values and back, and offers a calendar popup as a
 * second way to enter a date. Typed text reaches ParseText through TextToValue, and values reach
 * FormatValue through ValueToText, both with the edit's current kind. The popup is built on the
 * first DropDown, which preselects the date found in the text. A picked day, Today and Clear each
 * set the value, close the popup and then emit Committed, in that order.
 */
#include "platform/widgets/DateEdit.h"

#include "platform/core/TimeOfDay.h"
#include "platform/core/Timestamp.h"

#include <QCalendarWidget>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

std::function<QDateTime()> TDateEdit::Now = [] { return QDateTime::currentDateTime(); };

TDateEdit::TDateEdit(QWidget* parent, TKind kind)
    : TKitEdit(parent)
    , m_kind(kind)
{
    AddButton(QIcon(), QStringLiteral("Kalender"));
    // The button toggles the popup. The void cast gives both arms of the conditional the same
    // type, as DropDown returns a bool.
    connect(this, &TKitEdit::ButtonClicked, this, [this](int) { DroppedDown() ? CloseUp() : void(DropDown()); });
}

void TDateEdit::SetKind(TKind kind)
{
    m_kind = kind;
    // The kinds hold different value types, so the old value is dropped rather than carried into
    // the new kind.
    SetEditValue(QVariant());
}

void TDateEdit::SetShowSeconds(bool on)
{
    m_seconds = on;
    RefreshText();
}

namespace {

// A time alone: "H:mm", "H:mm:ss" with up to six fraction digits after a point or comma,
// 24:00:00 and the server's form with an offset.
std::optional<TTimeOfDay> parseTimeOfDay(const QString& text)
{
    // A comma before the fraction becomes a point. The view points into a temporary string that
    // lives until the call to Parse is over.
    return TTimeOfDay::Parse(QStringView(QString(text).replace(u',', u'.')));
}

// The time of a time edit: seconds when asked for or when the value has them, and the
// fraction where it has one, so the text is the exact value.
QString timeOfDayText(const TTimeOfDay& t, bool seconds)
{
    QString text = t.ToString();
    // A whole minute leaves no remainder, so "13:45:00" is cut to "13:45"; 13:45:10 leaves
    // 10000000 and keeps its seconds. The cut counts on the seconds standing at position 5.
    const qint64 micros = t.MicrosOfDay();
    if (!seconds && micros % 60000000 == 0)
        text.remove(5, 3); // ":00"
    return text;
}

bool parseDate(const QString& text, QDate& out)
{
    // The anchors refuse anything around the date, and a year has two or four digits, never three.
    static const QRegularExpression re(QStringLiteral("^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{2}|\\d{4})$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return false;
    int year = m.captured(3).toInt();
    // Two digits always mean this century: 24 becomes 2024 and 99 becomes 2099.
    if (m.captured(3).size() == 2)
        year += 2000;
    // The pattern checks only digit counts; QDate does the calendar check, so 31.02.2024 passes
    // the match and fails here.
    out = QDate(year, m.captured(2).toInt(), m.captured(1).toInt());
    return out.isValid();
}

} // namespace

// A null result alone does not tell an empty text from a bad one: ok is true for the first and
// false for the second. ok is set to false once the text is known to hold something, so each early
// return below means failure.
QVariant TDateEdit::ParseText(const QString& raw, TKind kind, bool& ok)
{
    // Runs of blanks shrink to one and the outer ones go, so a single space can separate date and
    // time below.
    const QString text = raw.simplified();
    ok = true;
    if (text.isEmpty())
        return {};
    ok = false;
    if (kind == dkTime) {
        const std::optional<TTimeOfDay> t = parseTimeOfDay(text);
        if (!t)
            return {};
        ok = true;
        return QVariant::fromValue(*t);
    }
    // "24.12.2024 13:45" splits at index 10 into the date and "13:45", which gives 49500000000
    // microseconds.
    const int space = text.indexOf(u' ');
    QDate d;
    if (!parseDate(space < 0 ? text : text.left(space), d))
        return {};
    if (kind == dkDate) {
        // A date edit refuses any time part, even midnight, instead of dropping it silently.
        if (space >= 0)
            return {};
        ok = true;
        return d;
    }
    // The time of a date-time as exact as its text: seconds and up to six fraction digits.
    qint64 micros = 0;
    if (space >= 0) {
        const std::optional<TTimeOfDay> t = parseTimeOfDay(text.mid(space + 1));
        // An offset has no place in a wall clock value, and 24:00:00 would belong to the next day;
        // a time edit may accept both, a date-time may not.
        if (!t || t->HasOffset() || t->MicrosOfDay() >= TTimeOfDay::kMicrosPerDay)
            return {};
        micros = t->MicrosOfDay();
    }
    const auto ts = TTimestamp::WallClock(d.year(), d.month(), d.day(), micros);
    if (!ts)
        return {};
    ok = true;
    return QVariant::fromValue(*ts);
}

QString TDateEdit::FormatValue(const QVariant& value, TKind kind, bool seconds)
{
    if (value.isNull() || !value.isValid())
        return {};
    // The time part as exact as the value: seconds when asked for or when the value has
    // them, the fraction where it has one, so an untouched text reads back to the value.
    auto timeText = [seconds](qint64 microsOfDay) {
        const std::optional<TTimeOfDay> t = TTimeOfDay::FromMicros(microsOfDay);
        return t ? timeOfDayText(*t, seconds) : QString();
    };
    // Handles the two pure time types. Other values in a time edit go on to the branches below,
    // where a timestamp shows just its time of day.
    if (kind == dkTime)
        if (const std::optional<TTimeOfDay> t = value.metaType() == QMetaType::fromType<TTimeOfDay>()
                                                    ? std::optional<TTimeOfDay>(value.value<TTimeOfDay>())
                                                    : value.typeId() == QMetaType::QTime ? TTimeOfDay::FromTime(value.toTime())
                                                                                         : std::nullopt)
            return timeOfDayText(*t, seconds);
    if (value.metaType() == QMetaType::fromType<TTimestamp>()) {
        const TTimestamp ts = value.value<TTimestamp>();
        const QString date = ts.ToDateTime().date().toString(QStringLiteral("dd.MM.yyyy"));
        if (kind == dkDate)
            return date;
        if (kind == dkTime)
            return timeText(ts.MicrosOfDay());
        return date + u' ' + timeText(ts.MicrosOfDay());
    }
    switch (kind) {
    case dkDate: return value.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    // QTime counts milliseconds. The widening comes before the multiplication because 13:45 is
    // 49500000 ms, and times 1000 that no longer fits an int.
    case dkTime: return timeText(qint64(value.toTime().msecsSinceStartOfDay()) * 1000);
    case dkDateTime: {
        const QDateTime dt = value.toDateTime();
        return dt.date().toString(QStringLiteral("dd.MM.yyyy ")) + timeText(qint64(dt.time().msecsSinceStartOfDay()) * 1000);
    }
    }
    return {};
}

QVariant TDateEdit::TextToValue(const QString& text, bool& ok) const
{
    return ParseText(text, m_kind, ok);
}

QString TDateEdit::ValueToText(const QVariant& value, bool) const
{
    return FormatValue(value, m_kind, m_seconds);
}

bool TDateEdit::DroppedDown() const
{
    return m_popup && m_popup->isVisible();
}

void TDateEdit::ensurePopup()
{
    // The popup is built once and reused. As a child of the edit it is freed with it, and
    // Calendar() gives null until this has run.
    if (m_popup)
        return;
    m_popup = new QFrame(this, Qt::Popup);
    m_popup->setObjectName(QStringLiteral("CalendarPopup"));
    m_popup->setFrameShape(QFrame::Box);
    auto* box = new QVBoxLayout(m_popup);
    box->setContentsMargins(2, 2, 2, 2);
    m_calendar = new QCalendarWidget(m_popup);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::ISOWeekNumbers);
    m_calendar->setFirstDayOfWeek(Qt::Monday);
    m_calendar->setGridVisible(true);
    box->addWidget(m_calendar);
    auto* buttons = new QHBoxLayout;
    auto* today = new QPushButton(QStringLiteral("Heute"), m_popup);
    today->setObjectName(QStringLiteral("Today"));
    auto* clear = new QPushButton(QStringLiteral("Löschen"), m_popup);
    clear->setObjectName(QStringLiteral("Clear"));
    buttons->addWidget(today);
    buttons->addWidget(clear);
    box->addLayout(buttons);
    // A mouse click emits clicked, while Enter in the calendar emits activated; both lead to the
    // same pick.
    connect(m_calendar, &QCalendarWidget::activated, this, [this](const QDate& d) { pick(d); });
    connect(m_calendar, &QCalendarWidget::clicked, this, [this](const QDate& d) { pick(d); });
    connect(today, &QPushButton::clicked, this, [this] { ClickToday(); });
    connect(clear, &QPushButton::clicked, this, [this] { ClickClear(); });
}

bool TDateEdit::DropDown()
{
    if (CalendarBlocked || m_kind == dkTime || isReadOnly())
        return false;
    ensurePopup();
    bool ok = true;
    // The text in the edit is read, not the stored value, so a date typed but not yet committed is
    // preselected. Empty or unreadable text leaves today selected.
    const QVariant v = TextToValue(text(), ok);
    QDate current = Now().date();
    if (ok && !v.isNull())
        current = v.metaType() == QMetaType::fromType<TTimestamp>() ? v.value<TTimestamp>().ToDateTime().date() : v.toDate();
    // Setting the date from code emits neither clicked nor activated, so preselecting does not
    // count as a pick.
    m_calendar->setSelectedDate(current);
    m_popup->move(mapToGlobal(QPoint(0, height())));
    m_popup->show();
    Q_EMIT DroppedDownChanged(true);
    return true;
}

void TDateEdit::CloseUp()
{
    // The check makes a call without an open popup harmless, so the pick and button handlers can
    // call this whether or not it is down.
    if (m_popup && m_popup->isVisible()) {
        m_popup->hide();
        Q_EMIT DroppedDownChanged(false);
    }
}

void TDateEdit::pick(const QDate& date)
{
    QVariant v = date;
    if (m_kind == dkDateTime) {
        // The time of day already typed stays.
        bool ok = true;
        const QVariant old = TextToValue(text(), ok);
        // Stays 0 when the text is empty or unreadable, so the picked day then starts at midnight.
        qint64 micros = 0;
        if (ok && old.metaType() == QMetaType::fromType<TTimestamp>())
            micros = qint64(old.value<TTimestamp>().ToDateTime().time().msecsSinceStartOfDay()) * 1000;
        v = QVariant::fromValue(*TTimestamp::WallClock(date.year(), date.month(), date.day(), micros));
    }
    SetModifiedAfterEnter(true);
    SetEditValue(v);
    CloseUp();
    // Sent last, so that listeners find the new value in place and the popup closed.
    Q_EMIT Committed(EditValue());
}

void TDateEdit::ClickToday()
{
    // The clock is read once; two reads around midnight could pair the old date with the new time.
    const QDateTime now = Now();
    // A date-time takes the current time as well. Going through pick would keep the time already
    // typed.
    if (m_kind == dkDateTime) {
        SetModifiedAfterEnter(true);
        SetEditValue(QVariant::fromValue(*TTimestamp::WallClock(now.date().year(), now.date().month(),
            now.date().day(), qint64(now.time().msecsSinceStartOfDay()) * 1000)));
        CloseUp();
        Q_EMIT Committed(EditValue());
    } else {
        pick(now.date());
    }
}

void TDateEdit::ClickClear()
{
    SetModifiedAfterEnter(true);
    SetEditValue(QVariant());
    CloseUp();
    Q_EMIT Committed(EditValue());
}

void TDateEdit::keyPressEvent(QKeyEvent* e)
{
    // Alt+Down and F4 are used up here even when DropDown refuses, so the base class does not see
    // them.
    if ((e->key() == Qt::Key_Down && (e->modifiers() & Qt::AltModifier)) || e->key() == Qt::Key_F4) {
        DropDown();
        return;
    }
    TKitEdit::keyPressEvent(e);
}
