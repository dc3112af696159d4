/*
 * Wraps a JSON object with a format name and version, and checks both when reading it back. Read
 * tests size, syntax, format and version in that order and reports the first fault through the
 * caller's handler. If that handler returns instead of raising, the caller gets an empty object.
 */
#include "platform/grid/GridStoreEnvelope.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <charconv>
#include <cmath>

QString GridStoreEnvelope::StoredText(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Undefined: return QStringLiteral("missing");
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        // Shortest digits that read back to the same double, with a point in every locale.
        char buffer[64];
        const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value.toDouble());
        return QString::fromLatin1(buffer, end - buffer);
    }
    case QJsonValue::String: return u'"' + value.toString() + u'"';
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    }
    return {};
}

bool GridStoreEnvelope::IsWholeNumber(const QJsonValue& value)
{
    if (!value.isDouble())
        return false;
    const double d = value.toDouble();
    // The bound keeps the number within int, so that toInt in Read returns it unchanged.
    return std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 2147483648.0;
}

QJsonObject GridStoreEnvelope::Read(const QByteArray& bytes, const TFormat& format,
                                    const std::function<void(TFault, const QString&)>& fail,
                                    const std::function<bool(const QJsonObject&)>& ours)
{
    // Checked before parsing, so oversized input costs no parse.
    if (bytes.size() > format.MaxBytes) {
        fail(TFault::TooLarge, QString::number(bytes.size()));
        return {};
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        fail(TFault::NotOurs, error.errorString());
        return {};
    }
    QJsonObject o = doc.object();
    // The caller's own test runs only once the format name matches.
    if (o.value(u"format").toString() != format.Name || (ours && !ours(o))) {
        fail(TFault::NotOurs, {});
        return {};
    }
    const QJsonValue version = o.value(u"version");
    if (!IsWholeNumber(version) || version.toInt() < 1 || version.toInt() > format.Version) {
        fail(TFault::Version, StoredText(version));
        return {};
    }
    return o;
}

QByteArray GridStoreEnvelope::Write(QJsonObject body, const TFormat& format)
{
    // Replaces keys of the same name in the body, which is a copy of the caller's object.
    body[u"format"] = format.Name;
    body[u"version"] = format.Version;
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}
