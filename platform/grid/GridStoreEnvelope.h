#pragma once
#include "QorPlatformGridExport.h"
// The versioned JSON envelope of stored grid views, tree layouts and filters: a size cap, a
// JSON object with its format name and version, read and written the same way for all.
// One version policy: every version from 1 up to the writer's current one is read.
#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <functional>

namespace GridStoreEnvelope {
// What makes bytes unreadable, for the caller's own error text.
enum class TFault { TooLarge, NotOurs, Version };

struct TFormat
{
    QString Name;     // the "format" key
    int Version = 1;  // the current version (written, and the highest read)
    qsizetype MaxBytes = 4 << 20;
};

// The object inside the envelope. fail gets the fault and a detail (the size, the parser's
// message, the stored version as text) and must raise; ours may refuse an object the
// format name alone does not tell apart.
QORPLATFORMGRID_EXPORT QJsonObject Read(const QByteArray& bytes, const TFormat& format,
                                        const std::function<void(TFault, const QString& detail)>& fail,
                                        const std::function<bool(const QJsonObject&)>& ours = {});
// The object with the format's name and current version, as compact JSON.
QORPLATFORMGRID_EXPORT QByteArray Write(QJsonObject body, const TFormat& format);

// A stored value as it stands in the bytes, for error texts: a text in quotes, a number
// with its digits ("1.9", not "1"), "missing" when the key is absent.
QORPLATFORMGRID_EXPORT QString StoredText(const QJsonValue& value);
// True when the value is a whole number (1, not "1" and not 1.9).
QORPLATFORMGRID_EXPORT bool IsWholeNumber(const QJsonValue& value);
} // namespace GridStoreEnvelope
