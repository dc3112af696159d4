/*
 * Turns exceptions and messages into log entries, a line on standard error and, when a user is
 * present, a dialog. CurrentMessage gets the text inside a catch block and Report delivers it;
 * InstallBoundaryHandler connects Report to the event boundary. The unattended switch is kept in
 * QorApplication, so these functions hold no state of their own.
 */
#include "host/HostErrors.h"

#include "Komponenten/UQorDialogAnswerer.h"
#include "outside/Gorvath280/DM1.h"
#include "platform/core/Exception.h"
#include "platform/ui/Application.h"
#include "platform/ui/EventBoundary.h"
#include "rtl/ULogHelper.h"
#include "rtl/UQorRtl.Dialogs.h"

#include <QMessageBox>
#include <QPushButton>
#include <cstdio>

void HostErrors::SetUnattended(bool unattended)
{
    QorApplication::SetUnattended(unattended);
}

bool HostErrors::Unattended()
{
    return QorApplication::Unattended();
}

void HostErrors::Report(const QString& message, QWidget* parent) noexcept
{
    try {
        // The logs and standard error come before any dialog, so the message is on record even if
        // showing it fails.
        TTavrinLog::Error(message);
        TDM1::LogEvent(message, true);
        std::fprintf(stderr, "TavrinERP: %s\n", qPrintable(message));
        if (QorApplication::Unattended())
            return;
        if (RtlDialog::FRaiseError) {
            RtlDialog::FRaiseError(message);
        } else {
            // Before the dialog routines are there: a plain box, still through the answerer.
            QMessageBox box(QMessageBox::Critical, QStringLiteral("TAVRIN ERP"), message, QMessageBox::NoButton, parent);
            box.setTextFormat(Qt::PlainText);
            box.addButton(QMessageBox::Ok)->setObjectName(UQorDialogAnswerer::ButtonName(1));
            TShownDialog record;
            record.Kind = TShownDialogKind::SystemBox;
            record.Caption = box.windowTitle();
            record.Text = message;
            record.Buttons.append({QStringLiteral("OK"), 1, false, {}});
            record.DefaultResult = 1;
            UQorDialogAnswerer::Execute(box, record, [&box] {
                box.exec();
                return 1;
            });
        }
    } catch (...) {
        // An exception from a log writer or a dialog ends here, since leaving a noexcept function
        // would terminate the program. The message can then appear on standard error twice.
        std::fprintf(stderr, "TavrinERP: error while reporting an error: %s\n", qPrintable(message));
    }
}

QString HostErrors::CurrentMessage()
{
    try {
        // Rethrows the current exception to sort it by type. With no exception being handled, this
        // statement calls std::terminate.
        throw;
    } catch (const Exception& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("Unbekannter Fehler");
    }
}

void HostErrors::InstallBoundaryHandler()
{
    // A handler that is already set stays in place, so a second call changes nothing.
    if (!EventBoundary::OnException)
        EventBoundary::OnException = [](const Exception& e) { Report(e.Message()); };
}
