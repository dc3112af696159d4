#pragma once
#include "Gorvath280Export.h"
// Small shared helpers of the database layer: the run-time library's Format with its
// argument list, null-tolerant variant helpers, and the hooks that higher layers fill.
#include "platform/core/Hook.h"
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <initializer_list>
#include <memory>

class QObject;

// A timer for code that cannot link the visual controls: created through _CreateQorTimer,
// alive while a reference to it is held. The handler gets the timer object as sender.
class IQorTimer
{
public:
    virtual ~IQorTimer() = default;
    virtual bool GetEnabled() const = 0;
    virtual void SetEnabled(bool value) = 0;
    virtual unsigned GetInterval() const = 0;
    virtual void SetInterval(unsigned value) = 0;
    virtual std::function<void(QObject* sender)> GetOnTimer() const = 0;
    virtual void SetOnTimer(std::function<void(QObject* sender)> value) = 0;
};
// The counted reference: the last one released destroys the timer (on the main thread).
using IQorTimerRef = std::shared_ptr<IQorTimer>;

namespace TavrinCommon {

// Formats like the run-time library's Format: "%" [index ":"] ["-"] [width] ["." precision]
// type, types d u e f g n m p s x (upper or lower case), "*" takes width or precision from
// the arguments, "%%" is a percent sign. "n" and "m" group thousands. Separators come from
// the default QLocale. A missing or unsuitable argument raises EConvertError.
GORVATH280_EXPORT QString Format(const QString& format, const QVariantList& args);

// The first argument that is not null (an empty string counts as a value); null when all are.
GORVATH280_EXPORT QVariant Coalesce(std::initializer_list<QVariant> values);

// The variant as an integer, or the default when it is null or not a whole number.
GORVATH280_EXPORT int VarAsInt(const QVariant& value, int defaultValue = 0);

// Hooks filled by higher layers (empty until then).
// Runs a program through the shell and, when Wait is set, waits for its end; returns its exit code.
extern GORVATH280_EXPORT Hook<int(const QString& fileName, const QString& parameters, bool wait)> _DoExecuteAndWait;
// The full component name path of an object ("Form.Panel.Button").
extern GORVATH280_EXPORT Hook<QString(const QObject* component)> GetComponentName;
// Creates a running, named timer (the visual controls' timer class) with its handler and
// interval; empty while the visual controls are not loaded.
extern GORVATH280_EXPORT Hook<IQorTimerRef(const QString& name, std::function<void(QObject* sender)> onTimer, unsigned interval)>
    _CreateQorTimer;

// Starts a program or opens a document through the hook; without the hook an error is raised
// (when DoShowError) or nothing happens.
GORVATH280_EXPORT void DoExecute(const QString& fileName, const QString& parameters, bool doShowError = true);

} // namespace TavrinCommon
