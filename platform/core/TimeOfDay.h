#pragma once
#include "QorPlatformCoreExport.h"
// A time of day to the microsecond, as PostgreSQL's time and timetz hold it.
//
// QTime holds only milliseconds and stops before 24:00:00, which the server's time type
// allows; so times travel as this type, as timestamps travel as TTimestamp. A time with
// time zone keeps its offset: it is shown with it, and two such times are ordered as the
// server orders them (by the instant in UTC, then by the offset, so 12:00+02 and
// 11:00+01 differ). Conversions to QTime, QString and double (a fraction of a day) are
// registered for code that wants those.
#include <QMetaType>
#include <QString>
#include <QTime>
#include <optional>
#include <string>
#include <string_view>

class QORPLATFORMCORE_EXPORT TTimeOfDay
{
public:
    static constexpr qint64 kMicrosPerDay = 86400LL * 1000000;

    TTimeOfDay() = default; // 00:00:00

    // 0 to 24:00:00 inclusive; nothing outside.
    static std::optional<TTimeOfDay> FromMicros(qint64 microsOfDay);
    // A time with time zone: the offset in seconds east of UTC, as the server allows it
    // (less than 16 hours either way).
    static std::optional<TTimeOfDay> WithOffset(qint64 microsOfDay, int offsetSeconds);
    // Nothing for an invalid QTime.
    static std::optional<TTimeOfDay> FromTime(const QTime& time);

    // "H:MM", "HH:MM:SS[.ffffff]" (at most six fraction digits: nothing is rounded away),
    // followed by an offset "+hh[:mm[:ss]]" or "-hh..." for a time with time zone. The
    // server's output reads back exactly.
    static std::optional<TTimeOfDay> Parse(std::string_view text);
    static std::optional<TTimeOfDay> Parse(QStringView text);

    qint64 MicrosOfDay() const { return m_micros; }
    bool HasOffset() const { return m_hasOffset; }
    int OffsetSeconds() const { return m_offset; }

    // The server's text form: "HH:MM:SS", the fraction without trailing zeros where the
    // value has one, the offset as the server writes it. Parse(ToString()) gives this back.
    std::string ToStdString() const;
    QString ToString() const { return QString::fromLatin1(ToStdString()); }
    // Milliseconds precision (cut, not rounded, so a time never moves to the next second);
    // invalid for 24:00:00, which QTime cannot hold.
    QTime ToTime() const;
    // The fraction of a day (24:00:00 is 1.0), as stored date numbers hold a time.
    double ToDayNumber() const { return double(m_micros) / double(kMicrosPerDay); }

    // Times without zone by the clock; times with zone as the server orders timetz;
    // a time without zone before one with a zone at the same clock.
    int Compare(const TTimeOfDay& other) const;
    friend bool operator==(const TTimeOfDay& a, const TTimeOfDay& b) { return a.Compare(b) == 0; }
    friend bool operator!=(const TTimeOfDay& a, const TTimeOfDay& b) { return a.Compare(b) != 0; }
    friend bool operator<(const TTimeOfDay& a, const TTimeOfDay& b) { return a.Compare(b) < 0; }

private:
    qint64 m_micros = 0;
    qint32 m_offset = 0; // seconds east of UTC; 0 without zone
    bool m_hasOffset = false;
};

Q_DECLARE_METATYPE(TTimeOfDay)
