#pragma once
#include "Brevant280Export.h"
// The wait form that long operations show: a caption, an optional progress text and an
// optional progress bar. It is never modal; the caller works on and calls NextStep, which
// repaints without handing user input to the forms.
#include "Komponenten/TavrinCommonVcl.h"
#include <functional>

class QFrame;
class QLabel;
class QProgressBar;

class BREVANT280_EXPORT TLoadForm : public TQorBaseForm
{
    Q_OBJECT
public:
    TLoadForm(QObject* owner, bool canClose);

    // Shows the progress text: " " + waitText, or the current text for "*"; steps the bar.
    void NextStep(const QString& waitText, bool incProgressBar);
    // As above; the bar moves to setProgressBar, with the maximum setProgressMax when
    // that is positive and not below the position.
    void NextStep(const QString& waitText, int setProgressBar, int setProgressMax);
    // Allows closing and closes the form.
    void Close();

    bool CanClose() const { return FCanClose; }

    // Ends the process at once, after a log record, with a non-zero exit code.
    static void KillSelf();
    // How KillSelf ends the process; tests replace it.
    static std::function<void(int exitCode)> ExitProcess;

    QLabel* StatusText;
    QFrame* Panel1;
    QLabel* imgTavrin;
    QLabel* ProgressText;
    QProgressBar* ProgressBar1;

protected:
    bool CloseQuery() override;
    void DoShow() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void SetProgressText(const QString& waitText);
    bool FCanClose;
};

namespace ULoadForm {

// Creates and shows the wait form owned by owner (the caller frees it when done).
BREVANT280_EXPORT TLoadForm* LoadFormInit(QObject* owner, int progrBarRange, const QString& waitText, const QString& title,
                        bool canClose);

// Installs LoadFormInit as the dialog facade's wait-form hook; Finalize clears it.
BREVANT280_EXPORT void Initialize();
BREVANT280_EXPORT void Finalize();

} // namespace ULoadForm
