#pragma once
#include "Brevant280Export.h"
// The module base form: the forms that module entry points open with a list of named
// start parameters (name=value lines), filtered by an allowed-parameter mask when the form
// is created. It also carries the focus diagnosis every control's focus call uses: when a
// focus change fails, the error names the target, the previously focused controls and
// every hidden or disabled control on the way up to the form.
#include "Komponenten/TavrinCommonVcl.h"

#include <QPointer>
#include <QStringList>
#include <QVariant>

class QWidget;

// Hands out opaque ids for live components. A start parameter is text from a menu row or
// a caller, so it must never be turned into an object address; the starting code registers
// the owner it means and passes the id instead. An id is withdrawn with its component.
class BREVANT280_EXPORT TLiveComponentIds
{
public:
    TLiveComponentIds() = delete;
    // The id of the component (the same id for the same live component).
    static QString Issue(QObject* component);
    // The live component of an id, or nullptr for an unknown or withdrawn id.
    static QObject* Resolve(const QString& id);
};

class BREVANT280_EXPORT TZ48GrundForm : public TQorBaseForm
{
    Q_OBJECT
    Q_PROPERTY(QString AlternativeClassName READ AlternativeClassName WRITE SetAlternativeClassName)
    Q_PROPERTY(int HelpContext READ HelpContext WRITE SetHelpContext)

public:
    explicit TZ48GrundForm(QObject* owner = nullptr, QWidget* parent = nullptr);
    // Every "," and ";" in params separates two lines.
    TZ48GrundForm(QObject* owner, const QString& params, const QString& paramsFilter, bool addDefaultFilter);
    TZ48GrundForm(QObject* owner, const QStringList& params, const QString& paramsFilter, bool addDefaultFilter);
    ~TZ48GrundForm() override;

    static const QString DefaultParamsFilter;

    // The lines of params that the filter lets pass, in order (raises EQorBaseUserNotify
    // for a filter entry with an asterisk before its end).
    static QStringList FilterParameters(const QStringList& params, const QString& paramsFilter, bool addDefaultFilter);

    QString AlternativeClassName() const { return m_alternativeClassName; }
    void SetAlternativeClassName(const QString& name) { m_alternativeClassName = name; }
    int HelpContext() const { return m_helpContext; }
    void SetHelpContext(int context) { m_helpContext = context; }

    const QStringList& Parameters() const { return m_parameters; }

    // Parameter access, safe on any object (other objects have no parameters).
    static QVariant GetParameter(const QObject* form, const QString& name);
    static QString GetParameterStr(const QObject* form, const QString& name);
    // 0 when missing or empty; a non-numeric value raises EConvertError.
    static int GetParameterInt(const QObject* form, const QString& name);
    // false when missing or empty; an invalid value raises EConvertError.
    static bool GetParameterBool(const QObject* form, const QString& name);
    static bool ParameterExists(const QObject* form, const QString& name);
    static const QStringList* GetParameters(const QObject* form);
    // Setters need a module form; other objects raise an assertion error.
    static void SetParameterStr(QObject* form, const QString& name, const QString& value);
    static void SetParameter(QObject* form, const QString& name, const QVariant& value);
    static void SetParameterInt(QObject* form, const QString& name, int value);
    static void SetParameterBool(QObject* form, const QString& name, bool value);

    QString ParameterStr(const QString& name) const { return GetParameterStr(this, name); }
    void SetParameterStr(const QString& name, const QString& value) { SetParameterStr(this, name, value); }

    // The next control in tab order after curControl (nullptr: the first); wraps to the
    // first control when none follows.
    QWidget* FindNextControl(QWidget* curControl, bool goForward, bool checkTabStop, bool checkParent) const;
    // Focuses the control FindNextControl finds; true when one was found.
    bool TryFocusToNext(QWidget* curControl, bool goForward, bool checkTabStop, bool checkParent);

    // Guarded focus changes: a failure carries the focus diagnosis in its call path.
    void SetFocus();
    bool SetFocusedControl(QWidget* control);
    QWidget* ActiveControl() const;
    void SetActiveControl(QWidget* control);

    // Notes the controls that had the focus before a focus change.
    static void FocusError_Init(QObject* cOwner, QObject* control, QWidget*& lastControl,
                                QWidget*& lastGlobalControl);
    // Inside a catch block of a failed focus change: raises the exception again with the
    // diagnosis as a new call-path step (an abort passes unchanged).
    [[noreturn]] static void FocusError_Exec(const QString& objectClass, const QString& funcName, QObject* cOwner,
                                             QObject* control, QWidget* lastControl, QWidget* lastGlobalControl,
                                             bool withoutDest);

private:
    struct TPrepared
    {
        QObject* owner = nullptr;
        QStringList parameters;
        QString alternativeClassName;
    };
    static TPrepared Prepare(QObject* owner, const QStringList& params, const QString& paramsFilter,
                             bool addDefaultFilter);
    explicit TZ48GrundForm(TPrepared prepared);

    QString m_alternativeClassName;
    QStringList m_parameters;
    int m_helpContext = 100;
};

// Look-up (F2) forms: tell which module a chosen entry links to.
class TTavrinF2GrundForm : public TZ48GrundForm
{
    Q_OBJECT

public:
    using TZ48GrundForm::TZ48GrundForm;
    using TF2LinkToModuleEvent = std::function<void(QObject* sender, QWidget* linkedModule)>;
    TF2LinkToModuleEvent OnLinkToModule;
    virtual int F2ID() = 0;
};

namespace TavrinUtils {
// The next control of form in tab order after curControl (nullptr or not found: the first,
// or the last going backward); wraps around. Only controls that can take the focus count;
// checkTabStop keeps those reached by Tab, checkParent only direct children of form.
QWidget* FindNextControlIn(const QWidget* form, QWidget* curControl, bool goForward, bool checkTabStop,
                           bool checkParent);
// Lets the window helpers store remembered values of a module form under its start
// parameter "LastVal_AlternativeClassName"; Finalize clears that hook.
BREVANT280_EXPORT void InitializeGrundForm();
BREVANT280_EXPORT void FinalizeGrundForm();
// The full name path of a component for messages; "nil" for none, "<Class>" when unnamed.
QString SecureFullName(const QObject* component);
} // namespace TavrinUtils
