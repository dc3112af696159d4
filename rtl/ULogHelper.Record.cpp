#include "rtl/ULogHelper.Record.h"

#include <QChar>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <charconv>
#include <cstring>
#include <iterator>

namespace TavrinLogRecord {
namespace {

constexpr qint64 MicrosPerSecond = 1000000;

// The most bytes one UTF-16 unit of a field can become ("\u001F").
constexpr size_t MaxBytesPerUnit = 6;
// Everything but the three free-text fields, with room to spare.
constexpr size_t FixedPartBound = 640;

qint64 floorDiv(qint64 a, qint64 b)
{
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Writes without bounds checks: the caller reserved the bound of the whole record.
class Cursor
{
public:
    explicit Cursor(char* at) : m_at(at) {}
    char* position() const { return m_at; }

    template<size_t N>
    void literal(const char (&text)[N])
    {
        std::memcpy(m_at, text, N - 1);
        m_at += N - 1;
    }
    void bytes(const char* text, size_t length)
    {
        std::memcpy(m_at, text, length);
        m_at += length;
    }
    void put(char c) { *m_at++ = c; }

    void integer(qint64 value) { m_at = std::to_chars(m_at, m_at + 24, value).ptr; }

    // Zero-padded to `width` digits; value is not negative.
    void digits(qint64 value, int width)
    {
        char* const end = m_at + width;
        for (char* p = end; p != m_at;) {
            *--p = char('0' + value % 10);
            value /= 10;
        }
        m_at = end;
    }

    // The member name; a value outside the enumeration is written as its number.
    template<size_t N>
    void name(const char* const (&names)[N], unsigned value)
    {
        if (value < N)
            bytes(names[value], std::strlen(names[value]));
        else
            integer(value);
    }

    void utf8(char32_t code)
    {
        if (code < 0x800) {
            put(char(0xC0 | (code >> 6)));
            put(char(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            put(char(0xE0 | (code >> 12)));
            put(char(0x80 | ((code >> 6) & 0x3F)));
            put(char(0x80 | (code & 0x3F)));
        } else {
            put(char(0xF0 | (code >> 18)));
            put(char(0x80 | ((code >> 12) & 0x3F)));
            put(char(0x80 | ((code >> 6) & 0x3F)));
            put(char(0x80 | (code & 0x3F)));
        }
    }

    void hex4(unsigned value)
    {
        static const char hex[] = "0123456789ABCDEF";
        literal("\\u");
        for (int shift = 12; shift >= 0; shift -= 4)
            put(hex[(value >> shift) & 0xF]);
    }

    // A field value as a quoted JSON string in UTF-8. The framing characters 0x01 and 0x02
    // and NUL become "[$01]"/"[$02]"/"[$00]" (the log table is text, and PostgreSQL refuses
    // \u0000 there), line breaks (CR LF, CR, LF) become \n, and every other control
    // character is escaped, so no value can break a record's line or its JSON.
    void escaped(QStringView text)
    {
        put('"');
        const char16_t* p = text.utf16();
        const char16_t* const end = p + text.size();
        while (p < end) {
            p = plainRun(p, end);
            if (p == end)
                break;
            const char16_t c = *p++;
            switch (c) {
            case u'"': literal("\\\""); break;
            case u'\\': literal("\\\\"); break;
            case 0x00: literal("[$00]"); break;
            case 0x01: literal("[$01]"); break;
            case 0x02: literal("[$02]"); break;
            case u'\r':
                if (p < end && *p == u'\n')
                    ++p;
                literal("\\n");
                break;
            case u'\n': literal("\\n"); break;
            case u'\f': literal("\\f"); break;
            case u'\b': literal("\\b"); break;
            case u'\t': literal("\\t"); break;
            default:
                if (c < 0x20)
                    hex4(c);
                else if (QChar::isHighSurrogate(c) && p < end && QChar::isLowSurrogate(*p))
                    utf8(QChar::surrogateToUcs4(c, *p++));
                else if (QChar::isSurrogate(c))
                    utf8(0xFFFD);
                else
                    utf8(c);
            }
        }
        put('"');
    }

private:
    static bool isPlain(char16_t c) { return c >= 0x20 && c < 0x80 && c != u'"' && c != u'\\'; }

    // Copies the printable ASCII characters from p on that need no escaping (most text
    // consists of nothing else), eight at a time where the processor allows; returns the
    // first character that needs more.
    const char16_t* plainRun(const char16_t* p, const char16_t* end)
    {
#if defined(__SSE2__)
        const __m128i below = _mm_set1_epi16(0x20);
        const __m128i above = _mm_set1_epi16(0x7F);
        const __m128i quote = _mm_set1_epi16(u'"');
        const __m128i backslash = _mm_set1_epi16(u'\\');
        while (end - p >= 8) {
            const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            // Signed comparisons: units from 0x8000 on count as below 0x20, which is right.
            const __m128i special =
                _mm_or_si128(_mm_or_si128(_mm_cmplt_epi16(units, below), _mm_cmpgt_epi16(units, above)),
                             _mm_or_si128(_mm_cmpeq_epi16(units, quote), _mm_cmpeq_epi16(units, backslash)));
            if (_mm_movemask_epi8(special) != 0)
                break;
            _mm_storel_epi64(reinterpret_cast<__m128i*>(m_at), _mm_packus_epi16(units, units));
            m_at += 8;
            p += 8;
        }
#endif
        while (p < end && isPlain(*p))
            put(char(*p++));
        return p;
    }

    char* m_at;
};

// "yyyy-mm-ddThh:nn:ss.zzzzzz" in UTC. One integer count of microseconds is
// split, so the seconds and the fraction always belong to the same instant.
constexpr size_t TimestampBound = 48;
size_t formatTimestamp(char (&out)[TimestampBound], qint64 micros)
{
    const qint64 seconds = floorDiv(micros, MicrosPerSecond);
    const qint64 fraction = micros - seconds * MicrosPerSecond;
    const qint64 days = floorDiv(seconds, 86400);
    const qint64 secondOfDay = seconds - days * 86400;
    // Civil date from days since 1970-01-01 (proleptic Gregorian).
    const qint64 z = days + 719468;
    const qint64 era = floorDiv(z, 146097);
    const qint64 doe = z - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    const qint64 day = doy - (153 * mp + 2) / 5 + 1;
    const qint64 month = mp < 10 ? mp + 3 : mp - 9;
    const qint64 year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    Cursor c(out);
    if (year >= 0 && year <= 9999)
        c.digits(year, 4);
    else
        c.integer(year); // outside the format's range: at least the true number

    c.put('-');
    c.digits(month, 2);
    c.put('-');
    c.digits(day, 2);
    c.put('T');
    c.digits(secondOfDay / 3600, 2);
    c.put(':');
    c.digits(secondOfDay / 60 % 60, 2);
    c.put(':');
    c.digits(secondOfDay % 60, 2);
    c.put('.');
    c.digits(fraction, 6);
    return size_t(c.position() - out);
}

bool isTrimmed(char16_t c)
{
    return c <= 0x20;
}

} // namespace

Text::Text(const Fields& fields)
{
    const size_t bound =
        FixedPartBound +
        MaxBytesPerUnit * size_t(fields.fncName.size() + fields.context.size() + fields.message.size());
    if (bound > sizeof m_inline) {
        m_heap.resize(bound);
        m_data = m_heap.data();
    }
    char stamp[TimestampBound];
    const size_t stampLength = formatTimestamp(stamp, fields.micros);

    Cursor out(m_data);
    out.integer(fields.id);
    out.literal("\x02\x01{\"dbl_id\":");
    out.integer(fields.id);
    out.literal(",\"dbl_ts_tx\":\"");
    out.bytes(stamp, stampLength);
    out.literal("\",\"dbl_ts_stmt\":\"");
    out.bytes(stamp, stampLength);
    out.literal("\",\"dbl_type\":\"");
    out.name(TQorLogEntryTypeNames, fields.type);
    out.literal("\",\"dbl_level\":\"");
    out.name(TTavrinLogLevelNames, fields.level);
    out.literal("\",\"dbl_source\":\"");
    out.name(TQorLogSourceNames, plsClient);
    out.literal("\",\"dbl_conn_suser\":\"?\",\"dbl_conn_cuser\":\"?\",\"dbl_conn_ip\":\"0.0.0.0\",\"dbl_conn_pid\":0,"
                "\"dbl_conn_application\":\"TAVRIN ERP\",\"dbl_txid\":null,\"dbl_txid_snapshot\":null,"
                "\"dbl_parent_id\":");
    out.integer(fields.parentId);
    out.literal(",\"dbl_func_name\":");
    out.escaped(fields.fncName);
    out.literal(",\"dbl_ctx\":");
    out.escaped(fields.context);
    out.literal(",\"dbl_msg\":");
    out.escaped(fields.message);
    out.literal("}\x01\r\n");
    m_size = size_t(out.position() - m_data);
}

QStringView trimmedMessage(const QString& message)
{
    const char16_t* first = reinterpret_cast<const char16_t*>(message.utf16());
    const char16_t* last = first + message.size();
    while (first < last && isTrimmed(*first))
        ++first;
    while (last > first && isTrimmed(last[-1]))
        --last;
    return QStringView(first, last);
}

} // namespace TavrinLogRecord
