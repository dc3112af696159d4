#pragma once
#include "Brevant280Export.h"
// The form controller: ties up to six key edits and an optional save control of a module
// form to one business dataset. It searches the record for the typed keys when the focus
// leaves them, offers to insert a missing one, posts when the focus leaves the form's
// data area and holds the focus on a missing key. Controls take part through the
// interface ITavrinControl and forward their enter, exit and change to the controller.
#include "outside/Fendril280/UTavrinClasses.h"
#include "Komponenten/TavrinCommonVcl.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>

class TZ48Control;
class QLabel;
class QVariant;

// Every input control driven by a form controller. Implementers also publish the property
// "Z48Control" (read through GetMyControl, written through SetMyControl).
class ITavrinControl
{
public:
    virtual ~ITavrinControl() = default;
    virtual void KeyDown(quint16& key, Qt::KeyboardModifiers shift) = 0;
    // Unregisters from a bound controller, stores value and registers with it.
    virtual void SetMyControl(TZ48Control* value) = 0;
    virtual TZ48Control* GetMyControl() const = 0;
    virtual void DoEnter() = 0;
    virtual void DoExit() = 0;
    virtual void LoadLastValue() = 0;
    virtual void SaveLastValue() = 0;
    virtual bool isModifiedByUser() = 0;
};

// Text edits that can show a read-only look while staying enabled.
class ITavrinControlIsDisabled
{
public:
    virtual ~ITavrinControlIsDisabled() = default;
    virtual void SetDisabled() = 0;
    virtual bool GetDisabled() = 0;
    virtual bool GetEnabled() = 0;
    virtual void SetEnabled(bool value) = 0;
    virtual bool GetEnabledSetEnabled_And_PropertyEnabled_Implemented_Check() = 0;
};

// Declared for look-up controls; nothing implements or calls it.
class ITavrinF2Control
{
public:
    virtual ~ITavrinF2Control() = default;
    virtual void InitF2() = 0;
    virtual bool LoadPrefill(QStringList& list) = 0;
    virtual void LoadPredefines(bool value, QStringList& list) = 0;
    virtual bool CheckF2Value() = 0;
    virtual void GetF2ScriptValue(QStringList& list) = 0;
};

Q_DECLARE_INTERFACE(ITavrinControl, "{E82A48D8-A84B-4E95-9132-E1DC79860E65}")
Q_DECLARE_INTERFACE(ITavrinControlIsDisabled, "{F7CBEA8F-B7E3-4395-9CB9-DEE0F5D13750}")
Q_DECLARE_INTERFACE(ITavrinF2Control, "{8AAB211A-3D25-4361-ACAF-E93815A94026}")

// The interface of a control when it has it (asked by the interface id), else nullptr.
BREVANT280_EXPORT ITavrinControl* SupportsTavrinControl(QObject* control);

// The SetMyControl contract, for implementers to hold: one controller reference that the
// controller's destruction clears.
class BREVANT280_EXPORT TZ48ControlLink
{
public:
    explicit TZ48ControlLink(QObject* control)
        : m_control(control)
    {
    }
    ~TZ48ControlLink();
    TZ48Control* Get() const { return m_controller; }
    void Set(TZ48Control* value);

private:
    QObject* m_control;
    QPointer<TZ48Control> m_controller;
};

enum TZ48ControlOption : quint32 {
    NewControlMode = 1u << 0,
    SelectAllOnEnter = 1u << 1,
    AutoSearch = 1u << 2,
    AutoInsert = 1u << 3,
    CloseOnEnter = 1u << 4,
    NoAutoSaveOnEnter = 1u << 5,
    NoAutoSave = 1u << 6,
    AllowEmptyControl = 1u << 7,
    AllowEmptyControl1 = 1u << 8,
    AllowEmptyControl2 = 1u << 9,
    AllowEmptyControl3 = 1u << 10,
    AllowEmptyControl4 = 1u << 11,
    DoOnEnterIfEmpty = 1u << 12,
    DoOnEnterIfEmpty1 = 1u << 13,
    DoOnEnterIfEmpty2 = 1u << 14,
    DoOnEnterIfEmpty3 = 1u << 15,
    DoOnEnterIfEmpty4 = 1u << 16,
    ClearIfPrevChanged1 = 1u << 17,
    ClearIfPrevChanged2 = 1u << 18,
    ClearIfPrevChanged3 = 1u << 19,
    ClearIfPrevChanged4 = 1u << 20,
    NotCloseAtChange = 1u << 21,
    NotCloseAtChange1 = 1u << 22,
    NotCloseAtChange2 = 1u << 23,
    NotCloseAtChange3 = 1u << 24,
    NotCloseAtChange4 = 1u << 25,
    LoadAfterChange = 1u << 26,
    LoadAfterChange1 = 1u << 27,
    LoadAfterChange2 = 1u << 28,
    LoadAfterChange3 = 1u << 29,
    LoadAfterChange4 = 1u << 30,
};
// The option set, stored as 32 bits (member n = bit n).
using TZ48ControlOptions = quint32;

class TfrmToDesignBase;
class TAbstractControlWindow;

class BREVANT280_EXPORT TZ48Control : public TZ48ClassControl
{
    Q_OBJECT
    Q_PROPERTY(quint32 Options READ GetOptions WRITE SetOptions)

public:
    using TZ48NotifyEvent = std::function<void(TZ48Control* sender, QObject* control, bool isControlEdit)>;
    using TNotifyEvent = std::function<void(TZ48Control* sender)>;
    using TSondFuncEvent = std::function<void(TfrmToDesignBase* sender)>;

    explicit TZ48Control(QObject* owner = nullptr);
    ~TZ48Control() override;

    // Key edits 0..5 (key index 1..6) and the save control.
    QWidget* ControlEdit(int index) const;
    void SetControlEdit(int index, QWidget* control);
    QWidget* SaveControl() const { return m_save; }
    void SetSaveControl(QWidget* control);
    // The key edits in order, up to the first unassigned one.
    QList<QWidget*> EditControlsList() const;

    TZ48ControlOptions GetOptions() const { return m_options; }
    void SetOptions(TZ48ControlOptions value);
    bool HasOption(TZ48ControlOption o) const { return (m_options & o) != 0; }

    TQorClass* GetQorClass() const { return m_qorClass; }
    void SetQorClass(TQorClass* value) override;
    TZ48Control* BeforeControl() const { return m_before; }
    void SetBeforeControl(TZ48Control* value);

    // Old form files: "ControlEd".."ControlEd3" are read into the key edits and
    // "AutoTabControl" is skipped. True when the property was one of them.
    bool ReadOldProperty(const QString& name, const QVariant& value);

    TZ48NotifyEvent OnBeforeEnter, OnEnter, OnExit, OnChange;
    TNotifyEvent OnLeaveCtrlEdit, OnEnterCtrlEdit, OnEnable, OnDisable, OnAfterScroll, OnAfterCancel;
    TSondFuncEvent OnSondFunc, OnAfterSondFunc;

    // Registration of controls.
    void AddControl(QObject* control);
    void DeleteControl(QObject* control);
    bool isRegistered(QObject* control) const;
    const QList<QObject*>& RegisteredObjects() const { return m_registered; }
    bool isControlEdit(QObject* control) const override;
    int GetControlEditIndex(QObject* control) const;
    bool ControlEditFocused() const override;
    bool Focused() const override;

    // Small operations.
    void ClearEdits();
    void CheckEditBeforeCommit() override;
    void MakeInsertWithoutQuestion(QWidget* forControlEdit, bool createImmediatly);
    void ResetInsertWithoutQuestion() { m_autogenerated = 0; }
    bool IsInsertWithoutQuestion() const { return m_autogenerated != 0; }
    void SetControlEditWithoutChanges(QWidget* control, const QString& value, bool disableControlOnChange);
    void DoEnable() override;
    void DoDisable() override;
    void DoAfterScroll() override;
    void DoAfterCancel() override;
    void DoBeforeEnter(QObject* sender);
    // Shows the controller's special-functions window under the mouse.
    static void ShowControlWindow(TZ48Control* control);

    // Key-field logic.
    QWidget* CheckControlEdits(QObject* lastControlEdit, bool disableOnEnterIfEmpty, bool disableOnChange);
    void DoEnter(QObject* sender);
    void DoExit(QObject* sender);
    void DoChange(QObject* sender);
    void Load(QObject* sender, bool setControlFocus);
    void Close(bool enterControlEdit);
    void MainCtrlFocus() override;

    // Kept for callers; the controller does not read them.
    bool Modified = false;
    bool AllowExit = false;
    QPointer<QWidget> FLastControl;
    QPointer<TAbstractControlWindow> FControlWindow;
    bool Entered() const { return m_entered; }

    // Text of a key edit ("" for none); key edits that are no text edits answer their
    // "text" property when they have one.
    static QString ControlText(const QWidget* control);

private:
    void freeNotify(QObject* component);
    void watch(QObject* component);
    void applyOptions(TZ48ControlOptions value, TZ48ControlOptions old);
    bool isKeyRequired(int k) const;
    int keyIndex(const QObject* control) const;
    QWidget* activeControl() const;
    void showAndFocus(QWidget* control);
    void selectAll(QWidget* control);
    bool isDesigning() const;
    bool allKeysValidOld() const;
    bool hasFocus(const QWidget* control) const;
    [[noreturn]] void abortLogged(const char* step);
    void clearKey(QWidget* control);

    QPointer<QWidget> m_edits[6];
    QPointer<QWidget> m_save;
    int m_autogenerated = 0;
    int m_disableUpdate = 0;
    bool m_entered = false;
    QPointer<QWidget> m_checkEdit;
    TZ48ControlOptions m_options = NewControlMode;
    QPointer<TQorClass> m_qorClass;
    QPointer<TZ48Control> m_before;
    QList<QObject*> m_registered;
};

// Base of the special-functions window a form can show for its controller.
class TAbstractControlWindow : public TQorBaseForm
{
    Q_OBJECT
public:
    explicit TAbstractControlWindow(QObject* owner = nullptr, QWidget* parent = nullptr);
    QLabel* sonderLb[6] = {};
    QString SqlTable;
};

// Base of forms that the form designer builds at run time.
class TfrmToDesignBase : public TForm
{
    Q_OBJECT
public:
    using TForm::TForm;
    int rtfid = 0;
    QString ModulName;
    QString ModulName_OwnerForm;
    QString ResultTxt;
    QStringList FormValues;
    QString TemplateDokumentName;
    QObject* ExecQuery = nullptr;
};
