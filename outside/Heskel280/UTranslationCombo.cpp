/*
 * The box fills itself so that an item's index is its language number, and then picks the language
 * the database session reports. A number outside 0 to 8 is refused when a caller sets it, but
 * becomes 0 when it comes from the server.
 */
#include "outside/Heskel280/UTranslationCombo.h"

#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/QorDB.h"

#include <exception>

TTranslationCombo::TTranslationCombo(QWidget* parent)
    : QComboBox(parent)
{
    setObjectName(QStringLiteral("TranslationCombo"));
    addItem(QStringLiteral("0 Deutsch"));
    // Both places of %1 are filled: i = 3 gives "3 Sprache 3".
    for (int i = 1; i < LanguageCount; ++i)
        addItem(QStringLiteral("%1 Sprache %1").arg(i));
    setCurrentIndex(SessionLangC());
}

bool TTranslationCombo::SetLangC(int langC)
{
    if (langC < 0 || langC >= LanguageCount)
        return false;
    setCurrentIndex(langC);
    return true;
}

int TTranslationCombo::SessionLangC()
{
    if (!DM1 || !DM1->Connected())
        return 0;
    try {
        const int l = DM1->GetQorDatabase().LoadInt(QStringLiteral("SELECT tsystem.current_langc()"));
        return (l >= 0 && l < LanguageCount) ? l : 0;
    } catch (const std::exception& e) {
        TDM1::LogEvent(QStringLiteral("TTranslationCombo: session language unknown"), e);
        return 0;
    }
}
