#pragma once
#include "Heskel280Export.h"
// A drop-down of the languages of the UI texts: language 0 (German, the base language)
// and the eight further text columns of table text0. It starts on the session's language.
#include <QComboBox>

class HESKEL280_EXPORT TTranslationCombo : public QComboBox
{
    Q_OBJECT
    Q_PROPERTY(int LangC READ LangC WRITE SetLangC)

public:
    static constexpr int LanguageCount = 9;

    explicit TTranslationCombo(QWidget* parent = nullptr);

    // The language number 0..8 chosen.
    int LangC() const { return qMax(0, currentIndex()); }
    // A number outside 0..8 is refused (the choice stays).
    bool SetLangC(int langC);
    // The columns of text0 that hold the chosen language's text and its customer text.
    QString TextColumn() const { return QStringLiteral("t_feld%1").arg(LangC()); }
    QString CustomerColumn() const { return QStringLiteral("t_kundtxt%1").arg(LangC()); }

    // The session's language (0 without a session or when the server cannot say).
    static int SessionLangC();
};
