#pragma once
#include "QorPlatformUiExport.h"
// Ordering of menu captions as the user reads them: locale-aware and case-sensitive
// (the system locale's collation, QCollator), numbers compared as text.
#include <QString>
#include <QStringList>

namespace CaptionSort {
// Negative, zero or positive as a sorts before, with or after b.
QORPLATFORMUI_EXPORT int Compare(const QString& a, const QString& b);
// Sorts in place; equal captions keep their order.
QORPLATFORMUI_EXPORT void Sort(QStringList& captions);
} // namespace CaptionSort
