#pragma once
// Interfaces of the runtime base that other layers implement.
#include "rtl/ULogHelper.h"

#include <QString>
#include <memory>

class QObject;

// Something that can stop a running operation.
class IQorAbortable
{
public:
    virtual ~IQorAbortable() = default;
    // Only the first call acts; a call after the operation ended does nothing.
    virtual void Abort() = 0;
};

// Receiver of a shell command run. Every method is called from a worker thread; the
// receiver marshals to its own thread. The receiver must outlive the run.
class IQorRunThreadCallback
{
public:
    virtual ~IQorRunThreadCallback() = default;
    virtual void OnConsoleStdOut(QObject* Sender, const QString& AText) = 0;
    virtual void OnConsoleStdErr(QObject* Sender, const QString& AText) = 0;
    // Whether the receiver is shutting down.
    virtual bool IsTerminated() = 0;
    virtual void SetAbortable(QObject* Sender, std::shared_ptr<IQorAbortable> AAbortable) = 0;
    // The run ended; a run that could not take place reports the exit code 4294967295.
    virtual void OnDone(QObject* Sender, quint32 AExitCode, const QString& AOutput) = 0;
    // Writes a log record for the thread (as TTavrinLog::WriteLog) and returns its id, or -1.
    virtual qint64 WriteLog(QObject* ASender, TQorLogEntryType ALogType, TTavrinLogLevel ALogLevel, qint64 AParentID,
        const QString& AFncName, const QString& AContext, const QString& AMessage) = 0;
};
