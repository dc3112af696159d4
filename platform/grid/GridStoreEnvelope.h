#pragma once
#include "QorPlatformGridExport.h"
// Helpers for the versioned JSON of stored grid views, tree layouts and filters.
#include <QJsonValue>
#include <QString>

namespace GridStoreEnvelope {
// A stored value as it stands in the bytes, for error texts: a text in quotes, a number
// with its digits ("1.9", not "1"), "missing" when the key is absent.
QORPLATFORMGRID_EXPORT QString StoredText(const QJsonValue& value);
// True when the value is a whole number (1, not "1" and not 1.9).
QORPLATFORMGRID_EXPORT bool IsWholeNumber(const QJsonValue& value);
} // namespace GridStoreEnvelope
