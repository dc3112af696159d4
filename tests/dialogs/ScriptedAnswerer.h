#pragma once
// Answers the dialogs of a test from a script and keeps a record of each one shown.
#include "Komponenten/UQorDialogAnswerer.h"

#include <gtest/gtest.h>

#include <QList>
#include <functional>

class ScriptedAnswerer
{
public:
    ScriptedAnswerer()
    {
        UQorDialogAnswerer::Install([this](const TShownDialog& d) { return Answer(d); });
    }
    ~ScriptedAnswerer() { UQorDialogAnswerer::Install({}); }
    ScriptedAnswerer(const ScriptedAnswerer&) = delete;
    ScriptedAnswerer& operator=(const ScriptedAnswerer&) = delete;

    ScriptedAnswerer& Then(int modalResult, bool verificationChecked = false)
    {
        m_script.append({modalResult, verificationChecked});
        return *this;
    }
    bool ScriptDone() const { return m_script.isEmpty(); }

    QList<TShownDialog> shown;
    // Runs while the dialog is up (to press buttons that do not close it).
    std::function<void(const TShownDialog&)> whileShown;

private:
    TDialogAnswer Answer(const TShownDialog& d)
    {
        if (whileShown)
            whileShown(d);
        TShownDialog copy = d;
        copy.Dialog = nullptr;
        shown.append(copy);
        if (m_script.isEmpty()) {
            ADD_FAILURE() << "unexpected dialog: " << d.Text.toStdString();
            return {d.DefaultResult};
        }
        return m_script.takeFirst();
    }

    QList<TDialogAnswer> m_script;
};

inline QList<int> ResultsOf(const TShownDialog& d)
{
    QList<int> results;
    for (const TShownButton& b : d.Buttons)
        results.append(b.ModalResult);
    return results;
}
