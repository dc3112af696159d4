#pragma once
#include "Brevant280Export.h"
// Reading and writing the value of any component of a module form by one call, whatever
// its class: the single place that knows where a control keeps its value (the bound
// field, the typed text, the checked state, the active page). Each control class registers
// its reader and writer in TControlValueRegistry; the Qt controls, datasets, data sources
// and fields are registered here, and every control class of the package that lands later
// registers its own entry when it lands. A widget of an unregistered class is resolved
// through its parent.
#include <QFlags>
#include <QString>
#include <QVariant>
#include <functional>

class QMetaObject;
class QObject;
class TField;

namespace TavrinUtils {

enum TGetControlValueOption {
    scvUseParamsIfEmpty = 0x01,        // an empty parameter query gives its parameter values
    gcvErrorIfNotFound = 0x02,         // nothing read raises instead of answering false
    gcvNotAddSourceToException = 0x04, // errors pass without the added call-path step
};
Q_DECLARE_FLAGS(TGetControlValueOptions, TGetControlValueOption)

enum TSetControlValueOption {
    scvIgnoreCalcFields = 0x01,            // a calculated field answers false instead of raising
    scvAllowAccessToReadOnlyFields = 0x02, // write-protection checks are skipped
    scvErrorIfNothingSet = 0x04,           // nothing written raises
    scvShowException = 0x08,               // an error is shown and answered false
    scvNotAddSourceToException = 0x10,     // errors pass without the added call-path step
    scvClearField = 0x20,                  // memos are replaced instead of appended to
};
Q_DECLARE_FLAGS(TSetControlValueOptions, TSetControlValueOption)

// Reads the value (Null when none); true when a value was read.
BREVANT280_EXPORT bool GetControlValue(QVariant& value, QObject* editControl, const QString& subName = {},
                     TGetControlValueOptions options = {});
BREVANT280_EXPORT bool GetControlValue(QVariant& value, TField* field, const QString& subName = {},
                     TGetControlValueOptions options = {});
// Writes the value (Null clears a field); true when a value was written. sourceField is the
// field the value comes from (rich edits read its plain and RTF twin fields).
BREVANT280_EXPORT bool SetControlValue(const QVariant& newValue, QObject* editControl, const QString& subName = {},
                     TSetControlValueOptions options = {}, TField* sourceField = nullptr);
BREVANT280_EXPORT bool SetControlValue(const QVariant& newValue, TField* field, const QString& subName = {},
                     TSetControlValueOptions options = {}, TField* sourceField = nullptr);

// How one control class reads and writes its value. A reader answers false when it read
// nothing; a writer when it wrote nothing. Both may raise.
struct TControlValueAccess
{
    std::function<bool(QObject* control, const QString& subName, TGetControlValueOptions options, QVariant& value)>
        Get;
    std::function<bool(QObject* control, const QVariant& value, const QString& subName,
                       TSetControlValueOptions options, TField* sourceField)>
        Set;
    // A grid or tree whose in-place editors write through it (the editor's grandparent or
    // great-grandparent).
    bool InPlaceHost = false;
};

class BREVANT280_EXPORT TControlValueRegistry
{
public:
    TControlValueRegistry() = delete;
    // Registers (or replaces) the access of a class; the most derived registered class of
    // a control decides.
    static void Register(const QMetaObject* cls, TControlValueAccess access);
    static void Unregister(const QMetaObject* cls);
    static const TControlValueAccess* Find(const QObject* control);
};

} // namespace TavrinUtils

Q_DECLARE_OPERATORS_FOR_FLAGS(TavrinUtils::TGetControlValueOptions)
Q_DECLARE_OPERATORS_FOR_FLAGS(TavrinUtils::TSetControlValueOptions)
