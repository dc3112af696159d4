#include "host/HostErrors.h"

#include "outside/Gorvath280/DM1.h"
#include "platform/core/Exception.h"
#include "platform/ui/Application.h"
#include "platform/ui/EventBoundary.h"
#include "rtl/ULogHelper.h"
#include "rtl/UQorRtl.Dialogs.h"

#include <QMessageBox>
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
        TTavrinLog::Error(message);
        TDM1::LogEvent(message, true);
        std::fprintf(stderr, "TavrinERP: %s\n", qPrintable(message));
        if (QorApplication::Unattended())
            return;
        if (RtlDialog::FRaiseError) {
            RtlDialog::FRaiseError(message);
        } else {
            QMessageBox box(QMessageBox::Critical, QStringLiteral("TAVRIN ERP"), message, QMessageBox::Ok, parent);
            box.setTextFormat(Qt::PlainText);
            box.exec();
        }
    } catch (...) {
        std::fprintf(stderr, "TavrinERP: error while reporting an error: %s\n", qPrintable(message));
    }
}

QString HostErrors::CurrentMessage()
{
    try {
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
    if (!EventBoundary::OnException)
        EventBoundary::OnException = [](const Exception& e) { Report(e.Message()); };
}
