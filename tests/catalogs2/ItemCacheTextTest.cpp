// Item-cache maintenance without the window: the age texts over their limits and the
// binary contents read as text and written back in the encoding they came in.
#include "System/UFormItemCache.h"
#include "platform/core/Exception.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

using namespace UFormItemCache;

// The current time is passed in, so the results do not depend on the system clock. The cases sit
// on both sides of each change of unit.
TEST(ItemCacheText, AgeTextsOverTheirLimits)
{
    const QDateTime now(QDate(2026, 6, 15), QTime(12, 0), Qt::UTC);
    // The years text is expected with the default locale's decimal point, so the case does not
    // depend on the machine's language.
    const QString dp = QLocale().decimalPoint();
    // Worked through: 100 minutes are 1.67 hours, shown as 2; 99 hours and a minute are 4.13 days,
    // shown as 4; 25 months are 2.08 years, shown with one decimal. A month counts 365.25 / 12 =
    // 30.4375 days here, so 61 days are 2.004 months.
    const struct
    {
        const char* what;
        qint64 secondsAgo;
        QString text;
    } cases[] = {
        {"99 minutes", 99 * 60, QStringLiteral("99 minutes")},
        {"100 minutes: hours, rounded", 100 * 60, QStringLiteral("2 houres")},
        {"99 hours", 99 * 3600, QStringLiteral("99 houres")},
        {"99 hours and a minute: days", 99 * 3600 + 60, QStringLiteral("4 days")},
        {"60 days", 60 * 86400, QStringLiteral("60 days")},
        {"61 days: months", 61 * 86400, QStringLiteral("2 months")},
        {"24 months", qint64(24 * 365.25 / 12 * 86400), QStringLiteral("24 months")},
        {"25 months: years", qint64(25 * 365.25 / 12 * 86400), QStringLiteral("2") + dp + QStringLiteral("1 years")},
        {"just now", 0, QStringLiteral("0 minutes")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AgeText(now.addSecs(-c.secondsAgo), now), c.text) << c.what;
    // An invalid time gives an empty text, not an age.
    EXPECT_TRUE(AgeText(QDateTime(), now).isEmpty());
}

TEST(ItemCacheText, BlobsReadAsTextAndWrittenBackAsTheyCame)
{
    // Control characters made visible.
    EXPECT_EQ(BinaryText(DecodeBlob(QByteArray("A\x0A\x7F", 3))), QStringLiteral("A\u240A\u2421"));
    // The explicit length keeps the leading zero byte, at which a plain C string would end.
    EXPECT_EQ(BinaryText(DecodeBlob(QByteArray("\0\x1F", 2))), QStringLiteral("\u2400\u241F"));

    // The literals are split before the "e" because the hex escape in front would otherwise take
    // it as another digit.
    const struct
    {
        const char* what;
        QByteArray bytes;
        TBlobEncoding encoding;
        QString text;
    } cases[] = {
        {"UTF-8", QByteArray("Gr\xC3\xBC\xC3\x9F" "e"), TBlobEncoding::Utf8, QStringLiteral("Grüße")},
        {"UTF-8 with mark", QByteArray("\xEF\xBB\xBFGr\xC3\xBC\xC3\x9F" "e"), TBlobEncoding::Utf8WithMark, QStringLiteral("Grüße")},
        {"code page 1252 with an unassigned byte", QByteArray("\x80 \x81 Gr\xFC\xDF" "e"), TBlobEncoding::Ansi,
         QStringLiteral("€ \u0081 Grüße")},
    };
    for (const auto& c : cases) {
        // The byte order mark is kept in Encoding and not in Text, so editing the text cannot lose
        // it.
        const TBlobText blob = DecodeBlob(c.bytes);
        EXPECT_EQ(blob.Encoding, c.encoding) << c.what;
        EXPECT_EQ(blob.Text, c.text) << c.what;
        EXPECT_EQ(EncodeBlob(blob.Text, blob.Encoding), c.bytes) << c.what; // unchanged: the same bytes
        const QByteArray edited = EncodeBlob(blob.Text + QStringLiteral("!"), blob.Encoding);
        EXPECT_EQ(edited, c.bytes + "!") << c.what; // edited: the mark kept
    }
    // Text the code page cannot hold is refused, naming the character.
    try {
        // The umlaut and the sharp s fit code page 1252, the check mark does not. Returning
        // without an exception is the failure.
        EncodeBlob(QStringLiteral("Grüße ✓"), TBlobEncoding::Ansi);
        ADD_FAILURE();
    } catch (const EConvertError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("✓"))) << e.Message().toStdString();
    }
}

} // namespace
