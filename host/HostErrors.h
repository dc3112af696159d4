#pragma once
// How the host tells the user about errors: always into the log (the runtime base's log
// writer and the database layer's event log) and onto standard error; then through the
// dialog routines when the shared components have filled the dialog facade, else a plain
// message box. In unattended mode (tests, screenshots) no dialog is shown.
#include <QString>
#include <exception>

class QWidget;

namespace HostErrors {

// The process's one unattended switch (QorApplication::Unattended).
void SetUnattended(bool unattended);
bool Unattended();

// Never raises.
void Report(const QString& message, QWidget* parent = nullptr) noexcept;

// The message of the exception being handled (inside a catch block only).
QString CurrentMessage();

// Sends exceptions that reach an event boundary to Report while nobody else handles them.
void InstallBoundaryHandler();

} // namespace HostErrors
