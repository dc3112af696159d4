#include "host/HauptForm.h"

#include "host/FormMainMenu.h"
#include "host/HostErrors.h"
#include "Komponenten/TavrinUtils.InputQuestion.h"
#include "Komponenten/UQorDialogAnswerer.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/TavrinCommon.Modules.h"
#include "outside/Heskel280/UModulFunctions.h"
#include "outside/Nashek280/UExecLogFormAbstract.h"
#include "platform/core/Exception.h"
#include "platform/ui/Component.h"
#include "platform/ui/EventBoundary.h"
#include "rtl/UQorRtl.Dialogs.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPointer>

namespace {

// The host's input prompt: one line through the dialog seam; numbers only when asked.
bool HostInputQuestion(const QString& title, const QString& msg, QVariant& value, QString& editBezeichnung,
                       int lbBezeichnung0Hides, bool numeric, QWidget* popupParent, const QString&, const QString&)
{
    QString prompt = msg;
    if (lbBezeichnung0Hides != 0 && !editBezeichnung.isEmpty())
        prompt += QStringLiteral("\n") + editBezeichnung;
    QString text = value.isNull() ? QString() : value.toString();
    while (true) {
        const std::optional<QString> answer = UQorDialogAnswerer::InputLine(title, prompt, text, popupParent);
        if (!answer)
            return false;
        if (!numeric) {
            value = *answer;
            return true;
        }
        bool ok = false;
        const qlonglong number = answer->trimmed().toLongLong(&ok);
        if (ok) {
            value = number;
            return true;
        }
        text = *answer;
        RtlDialog::RaiseError(QStringLiteral("Bitte eine ganze Zahl eingeben."));
    }
}

QString ControlLine(const QWidget* control)
{
    QString name = Components::FullName(control);
    if (name.isEmpty())
        name = control->objectName();
    return name + QStringLiteral(" (") + QLatin1String(control->metaObject()->className()) + u')';
}

} // namespace

THauptForm::THauptForm(THostSession& session, QWidget* parent)
    : HauptFormAbstract(parent)
{
    setObjectName(QStringLiteral("HauptForm"));
    m_menu = new TFormMainMenu(session, this);
    // A main window is a window of its own by default; here it is a part of this one.
    m_menu->setWindowFlags(Qt::Widget);
    setCentralWidget(m_menu);
    m_menu->show();
    SetMainMenuForm(m_menu);
    setWindowTitle(m_menu->windowTitle());
    resize(m_menu->size());

    TavrinUtils::RaiseInputQuestion = &HostInputQuestion;
    // The log window's ring of recently active controls, while its module fills the hook.
    m_focusFeed = QObject::connect(qApp, &QApplication::focusChanged, this, [](QWidget*, QWidget* now) {
        EventBoundary::Run([now] {
            const auto add = TExecLogFormAbstract::ActiveListAdd.Get();
            if (add && now)
                (*add)(ControlLine(now));
        });
    });
}

THauptForm::~THauptForm()
{
    QObject::disconnect(m_focusFeed);
    TavrinUtils::RaiseInputQuestion = nullptr;
}

QImage THauptForm::Screenshot()
{
    return m_menu->Screenshot();
}

void THauptForm::closeEvent(QCloseEvent* event)
{
    // The main-menu window closes the forms it started first; one that refuses keeps
    // the program open (its message stays on the menu window).
    if (!m_menu->close()) {
        event->ignore();
        return;
    }
    const TShutdownReport report = ShutdownModules();
    for (const QString& failure : report.CloseFailures)
        HostErrors::Report(failure, nullptr);
    event->accept();
    HauptFormAbstract::closeEvent(event);
}

THauptForm::TShutdownReport THauptForm::ShutdownModules()
{
    TShutdownReport report;
    if (m_modulesShutDown)
        return report;
    m_modulesShutDown = true;
    report.Ran = true;
    // 1. The close routine of every loaded module that has one.
    report.CloseFailures = TavrinCommon::CallInLoadedModules(QStringLiteral("TavrinDLL_Close"));
    // 2. The module windows still open (their code lives in the modules).
    for (TForm* form : UModulFunctions::ModuleWindows()) {
        QPointer<TForm> guard(form);
        try {
            if (!form->Close()) {
                report.WindowsLeftOpen << form->windowTitle();
                continue;
            }
            if (guard)
                guard->Free();
        } catch (...) {
            report.CloseFailures << HostErrors::CurrentMessage();
        }
    }
    for (const QString& title : std::as_const(report.WindowsLeftOpen))
        TDM1::LogEvent(QStringLiteral("Beenden: das Fenster \"%1\" bleibt offen").arg(title), true);
    // 3. The modules' unit finalizations (hooks they filled), each once.
    report.Finalizations = TavrinCommon::RunModuleFinalizations();
    return report;
}
