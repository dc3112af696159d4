/*
 * Sets the process-wide default locale, with German (Germany) standing in when the system locale
 * names no language.
 */
#include "platform/ui/UiLocale.h"

QLocale UiLocale::Choose(const QLocale& system)
{
    if (system.language() == QLocale::C || system.language() == QLocale::AnyLanguage)
        return QLocale(QLocale::German, QLocale::Germany);
    return system;
}

void UiLocale::Apply(const QLocale& system)
{
    QLocale::setDefault(Choose(system));
}
