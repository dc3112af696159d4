#include "System/UFormItemCache.h"

#include "outside/Gorvath280/TavrinCommon.YMDDate.h"
#include "outside/Gorvath280/TavrinCommon.h"

#include <QStringDecoder>

namespace UFormItemCache {

namespace {
constexpr double kDaysPerMonth = 365.25 / 12;
constexpr double kDaysPerYear = 365.25;
} // namespace

QString AgeText(const QDateTime& modified, const QDateTime& now)
{
    if (!modified.isValid())
        return {};
    const double minutes = double(modified.msecsTo(now)) / 60000.0;
    if (minutes <= 99)
        return TavrinCommon::Format(QStringLiteral("%.0n minutes"), {minutes});
    const double hours = minutes / 60;
    if (hours <= 99)
        return TavrinCommon::Format(QStringLiteral("%.0n houres"), {hours});
    const double days = hours / 24;
    if (days <= 60)
        return TavrinCommon::Format(QStringLiteral("%.0n days"), {days});
    const double months = days / kDaysPerMonth;
    if (months <= 24)
        return TavrinCommon::Format(QStringLiteral("%.0n months"), {months});
    return TavrinCommon::Format(QStringLiteral("%.1n years"), {days / kDaysPerYear});
}

TBlobText DecodeBlob(const QByteArray& bytes)
{
    TBlobText blob;
    QByteArrayView view(bytes);
    if (view.startsWith("\xEF\xBB\xBF")) {
        view = view.sliced(3);
        blob.Encoding = TBlobEncoding::Utf8WithMark;
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    blob.Text = utf8.decode(view);
    if (!utf8.hasError())
        return blob;
    blob.Encoding = TBlobEncoding::Ansi;
    blob.Text = TavrinCommon::AnsiToText(bytes);
    return blob;
}

QString BinaryText(const TBlobText& blob)
{
    QString text = blob.Text;
    for (QChar& ch : text) {
        if (ch.unicode() < 32)
            ch = QChar(char16_t(0x2400 + ch.unicode()));
        else if (ch.unicode() == 127)
            ch = QChar(char16_t(0x2421));
    }
    return text;
}

QByteArray EncodeBlob(const QString& text, TBlobEncoding encoding)
{
    switch (encoding) {
    case TBlobEncoding::Utf8WithMark: return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    case TBlobEncoding::Ansi: return TavrinCommon::TextToAnsi(text);
    case TBlobEncoding::Utf8: break;
    }
    return text.toUtf8();
}

} // namespace UFormItemCache
