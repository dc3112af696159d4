/*
 * Compares and sorts captions through one cached collator, so both functions agree on the order.
 */
#include "platform/ui/CaptionSort.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>
#include <optional>

namespace CaptionSort {

namespace {
// One collator per thread, made again when the default locale changes.
const QCollator& collator()
{
    thread_local QString localeName;
    thread_local std::optional<QCollator> current;
    // A default-constructed QLocale is the current default locale.
    const QLocale locale;
    if (!current || localeName != locale.name()) {
        current.emplace(locale);
        // A fresh collator has lost this setting, so it is made again after each rebuild.
        current->setCaseSensitivity(Qt::CaseSensitive);
        localeName = locale.name();
    }
    return *current;
}
} // namespace

int Compare(const QString& a, const QString& b)
{
    return collator().compare(a, b);
}

void Sort(QStringList& captions)
{
    std::stable_sort(captions.begin(), captions.end(), [](const QString& a, const QString& b) { return Compare(a, b) < 0; });
}

} // namespace CaptionSort
