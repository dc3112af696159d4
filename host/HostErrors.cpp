#include "host/HostErrors.h"

#include "outside/Gorvath280/DM1.h"
#include "platform/core/Exception.h"
#include "platform/ui/EventBoundary.h"
#include "rtl/ULogHelper.h"
#include "rtl/UQorRtl.Dialogs.h"

#include <QMessageBox>
#include <atomic>
#include <cstdio>

namespace {
std::atomic<bool> g_unattended{false};
}

void HostErrors::SetUnattended(bool unattended)
{
    g_unattended = unattended;
}

bool HostErrors::Unattended()
{
    return g_unattended;
}

void HostErrors::Report(const QString& message, QWidget* parent) noexcept
{
    try {
        TTavrinLog::Error(message);
        TDM1::LogEvent(message, true);
        std::fprintf(stderr, "TavrinERP: %s\n", qPrintable(message));
        if (g_unattended)
            return;
        if (RtlDialog::FRaiseError)
            RtlDialog::FRaiseError(message);
        else
            QMessageBox::critical(parent, QStringLiteral("TAVRIN ERP"), message);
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
