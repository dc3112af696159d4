#pragma once
#include "QorPlatformCoreExport.h"
// A date and time to the microsecond, as PostgreSQL's timestamp and timestamptz hold it.
//
// Two meanings, kept apart:
//  - a wall-clock value (`timestamp` without time zone): a date and a time of day in no
//    zone at all. It is never converted through the local zone, so a time that the
//    client's zone skips (02:30 on the night clocks go forward) is as good as any other.
//  - an instant (`timestamptz`): a point in time; the offset it was read or written
//    with is kept for showing it, comparison is by the instant.
// Both cover the server's whole range (BC years, years after 9999) and its two
// infinities. QDateTime holds only milliseconds and cannot hold an infinity, so values
// travel as this type; conversions to QDateTime, QDate and QString are registered for
// code that wants those.
#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <optional>
#include <string>
#include <string_view>

class QORPLATFORMCORE_EXPORT TTimestamp
{
public:
    enum class Kind : unsigned char { Finite, Infinity, NegInfinity };

    TTimestamp() = default; // 2000-01-01 00:00 wall clock

    // Wall clock from a calendar date (astronomical year: 0 is 1 BC) and a time of day.
    static std::optional<TTimestamp> WallClock(int year, int month, int day, qint64 microsOfDay);
    // An instant from its wall clock at the given offset (seconds east of UTC).
    static std::optional<TTimestamp> Instant(int year, int month, int day, qint64 microsOfDay, int offsetSeconds);
    static TTimestamp Infinite(bool positive, bool instant);
    // The date and time fields of a local QDateTime give a wall-clock value; a QDateTime
    // in UTC, at an offset or in a zone gives an instant. Nothing for an invalid one.
    static std::optional<TTimestamp> FromDateTime(const QDateTime& value);
    static TTimestamp FromDate(const QDate& date);

    // The server's ISO output (DateStyle ISO): "YYYY-MM-DD HH:MM:SS[.ffffff][+hh[:mm]][ BC]",
    // "infinity", "-infinity". `instant` tells which of the two meanings the column has.
    static std::optional<TTimestamp> Parse(std::string_view text, bool instant);
    static std::optional<TTimestamp> Parse(QStringView text, bool instant);

    Kind GetKind() const { return m_kind; }
    bool IsFinite() const { return m_kind == Kind::Finite; }
    bool IsInstant() const { return m_instant; }
    int OffsetSeconds() const { return m_offset; }

    // Microseconds since 2000-01-01 00:00 (UTC for an instant, of the wall clock otherwise).
    qint64 Micros() const { return m_micros; }
    // Calendar fields of the shown wall clock (for an instant: at its kept offset).
    int Year() const;   // astronomical: 0 is 1 BC, -1 is 2 BC
    int Month() const;
    int Day() const;
    qint64 MicrosOfDay() const;

    // The server's text form; parse(text) gives this value back.
    std::string ToStdString() const;
    QString ToString() const { return QString::fromLatin1(ToStdString()); }
    // Milliseconds precision. A wall-clock value becomes local time when the local zone
    // has that time, else the same fields in UTC (never a shifted time); an instant keeps
    // its offset. Invalid for an infinity.
    QDateTime ToDateTime() const;
    QDate ToDate() const;
    // Days since 1899-12-30 with the time as fraction (the date numbers expressions and
    // stored formats use); infinities as infinite numbers.
    double ToDayNumber() const;

    // Infinities outermost; wall-clock values by their fields, instants by the instant.
    int Compare(const TTimestamp& other) const;
    friend bool operator==(const TTimestamp& a, const TTimestamp& b) { return a.Compare(b) == 0; }
    friend bool operator!=(const TTimestamp& a, const TTimestamp& b) { return a.Compare(b) != 0; }
    friend bool operator<(const TTimestamp& a, const TTimestamp& b) { return a.Compare(b) < 0; }

private:
    qint64 shownMicros() const { return m_micros + qint64(m_offset) * 1000000; }

    qint64 m_micros = 0;
    qint32 m_offset = 0; // seconds east of UTC the instant is shown at; 0 for wall clock
    bool m_instant = false;
    Kind m_kind = Kind::Finite;
};

Q_DECLARE_METATYPE(TTimestamp)

namespace TimestampCalendar {
// Days since 2000-01-01 of a proleptic Gregorian date (astronomical year) and back.
qint64 DaysFromCivil(qint64 year, int month, int day);
void CivilFromDays(qint64 days, qint64& year, int& month, int& day);
}
