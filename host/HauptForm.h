#pragma once
// The host's main form: the application's main form, holding the main-menu window. It
// feeds the log window's ring of active controls on focus changes, answers the input
// prompt, and at its close shuts the modules down in order: the main-menu window closes
// the forms it started (one that refuses keeps everything open), then every loaded
// module's close routine runs, the remaining module windows close, and the modules'
// finalizations run. The module shutdown runs once; a second close finds nothing to do.
#include "outside/Nashek280/UMainMenuAbstract.h"

#include <QImage>
#include <QMetaObject>

class THostSession;
class TFormMainMenu;

class THauptForm : public HauptFormAbstract
{
    Q_OBJECT

public:
    explicit THauptForm(THostSession& session, QWidget* parent = nullptr);
    ~THauptForm() override;

    TFormMainMenu* MainMenu() const { return m_menu; }
    QImage Screenshot();

    // What the module shutdown found, for the caller's report.
    struct TShutdownReport
    {
        bool Ran = false;            // false: it had run before
        QStringList CloseFailures;   // close routines that failed
        QStringList WindowsLeftOpen; // module windows that refused to close
        int Finalizations = 0;       // module finalizations run
    };
    // The module shutdown (close routines, remaining windows, finalizations), once.
    TShutdownReport ShutdownModules();
    bool ModulesShutDown() const { return m_modulesShutDown; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    TFormMainMenu* m_menu = nullptr;
    bool m_modulesShutDown = false;
    QMetaObject::Connection m_focusFeed;
};
