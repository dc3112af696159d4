/*
 * Declares the date and time edits as a small hierarchy: a base with the controller link and the
 * last-value handling, an unbound edit on top of it, and a bound layer from which the database
 * date and time edits derive. The base fixes the sequence of the focus and key events and asks its
 * subclasses through small virtual functions for a label, the exit order and the moment F5 acts.
 * The bound layer adds the field link and overrides posting and the writing of loaded values.
 */
#pragma once
// Date and clock-time edits of the module forms: TQorDateEdit (unbound), TQorDBDateEdit
// and TQorDBTimeEdit (bound). A text that is no date shows the error icon, posts nothing
// and stays as typed.
#include "Brevant280Export.h"
#include "Komponenten/TavrinUtils.Colors.h"
#include "Komponenten/Z48Control.h"
#include "platform/widgets/DateEdit.h"
#include "platform/widgets/FieldDataLink.h"

// Abstract, because ClassLabel has no body here; a concrete edit must supply at least that.
class BREVANT280_EXPORT TQorCustomDateEdit : public TDateEdit, public ITavrinControl
{
    Q_OBJECT
    Q_INTERFACES(ITavrinControl)
    Q_PROPERTY(TZ48Control* Z48Control READ GetMyControl WRITE SetMyControl)
    Q_PROPERTY(bool OnEnterAssigned READ OnEnterAssigned)

public:
    TQorCustomDateEdit(QWidget* parent, TKind kind);

    void SetMyControl(TZ48Control* value) override { m_link.Set(value); }
    TZ48Control* GetMyControl() const override { return m_link.Get(); }
    void KeyDown(quint16& key, Qt::KeyboardModifiers shift) override;
    void DoEnter() override;
    void DoExit() override;
    void LoadLastValue() override;
    void SaveLastValue() override;
    // Relative to the value at focus in, so it is meaningful from the first focus on.
    bool isModifiedByUser() override;
    Q_INVOKABLE void Clear() { SetEditValue(QVariant()); }
    void SetFocus();

    std::function<void(QObject*)> OnEnter;
    std::function<void(QObject*)> OnChange;
    bool OnEnterAssigned() const { return bool(OnEnter); }
    // Invokable by name through Qt's meta-object system, so a caller can run the handler without
    // knowing this class; without a handler it does nothing.
    Q_INVOKABLE void FireOnEnter(QObject* sender)
    {
        if (OnEnter)
            OnEnter(sender);
    }

protected:
    // Passed on by SetFocus to the guarded focus call to identify the kind of control.
    virtual QString ClassLabel() const = 0;
    // Whether the exit runs the kit's handling (posting) before the controller's.
    virtual bool KitExitFirst() const { return false; }
    // F5 on key-up (the unbound edit) or key-down.
    virtual bool F5OnKeyUp() const { return false; }
    // The hook between reading a remembered value and using it: LoadLastValue calls it only with
    // text that parses and is not blank.
    virtual void PutLoadedValue(const QString& value);
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;

    // Written by focusInEvent and read by isModifiedByUser.
    QVariant m_valueAtEnter;

private:
    TZ48ControlLink m_link;
    // True between a focus in and the next focus out; it pairs the controller's enter and exit.
    bool m_inside = false;
};

class BREVANT280_EXPORT TQorDateEdit : public TQorCustomDateEdit
{
    Q_OBJECT
    Q_PROPERTY(int _Kind READ KindInt WRITE SetKindInt)
    Q_PROPERTY(bool _SaveTime MEMBER _SaveTime)
    Q_PROPERTY(bool _ShowTime READ ShowTime WRITE SetShowTime)

public:
    explicit TQorDateEdit(QWidget* parent = nullptr);
    int KindInt() const { return int(Kind()); }
    // The number is cast without a range check, so the caller must pass a value of TKind.
    void SetKindInt(int kind) { SetKind(TKind(kind)); }
    bool _SaveTime = false;
    bool ShowTime() const { return Kind() == dkDateTime; }
    // Switching off selects the date kind whatever was set before, so it also turns a pure time
    // kind into a date.
    void SetShowTime(bool on) { SetKind(on ? dkDateTime : dkDate); }

protected:
    QString ClassLabel() const override { return QStringLiteral("TQorDateEdit"); }
    // The typed text is processed by the kit before the controller's exit code runs, so that code
    // finds the finished value.
    bool KitExitFirst() const override { return true; }
    bool F5OnKeyUp() const override { return true; }
};

// What the bound date and time edits share: the field link.
class BREVANT280_EXPORT TQorCustomDBDateEdit : public TQorCustomDateEdit
{
    Q_OBJECT
    Q_PROPERTY(TDataSource* DataSource READ DataSource WRITE SetDataSource)
    Q_PROPERTY(QString DataField READ DataField WRITE SetDataField)

public:
    TQorCustomDBDateEdit(QWidget* parent, TKind kind);
    ~TQorCustomDBDateEdit() override;
    TDataSource* DataSource() const { return m_dataLink.DataSource(); }
    void SetDataSource(TDataSource* source);
    QString DataField() const { return m_dataLink.FieldName(); }
    void SetDataField(const QString& name) { m_dataLink.SetFieldName(name); }
    TField* Field() const { return m_dataLink.Field(); }
    // Returns false if the base does not accept the text. True does not prove a write: it is also
    // returned without a field or when nothing differs.
    bool PostEditValue() override;

protected:
    // Needs an editable field; otherwise the loaded value is dropped and the edit stays unchanged.
    void PutLoadedValue(const QString& value) override;

private:
    void showField();
    TFieldDataLink m_dataLink{this};
    // Guards the way between edit and field in both directions; it is set while one of them is
    // being written from here.
    bool m_showing = false;
};

class BREVANT280_EXPORT TQorDBDateEdit : public TQorCustomDBDateEdit, public ITavrinControlIsDisabled,
                                         public IQorFilledStateEdit
{
    Q_OBJECT
    Q_INTERFACES(ITavrinControlIsDisabled IQorFilledStateEdit)
    Q_PROPERTY(QString PasswordChar READ PasswordChar WRITE SetPasswordChar)
    Q_PROPERTY(bool ReadOnly READ isReadOnly WRITE setReadOnly)

public:
    explicit TQorDBDateEdit(QWidget* parent = nullptr);
    QString PasswordChar() const { return m_passwordChar; }
    // With a password character the calendar never opens.
    void SetPasswordChar(const QString& value);

    void SetDisabled() override;
    bool GetDisabled() override;
    // Enabled is passed straight to the widget, while Disabled goes through the TAVRIN helpers;
    // they are two separate switches of the interface.
    bool GetEnabled() override { return isEnabled(); }
    void SetEnabled(bool value) override { setEnabled(value); }
    bool GetEnabledSetEnabled_And_PropertyEnabled_Implemented_Check() override { return true; }
    TDataSource* FilledStateDataSource() const override { return DataSource(); }
    QString FilledStateFieldName() const override { return DataField(); }

protected:
    QString ClassLabel() const override { return QStringLiteral("TQorDBDateEdit"); }

private:
    QString m_passwordChar;
};

// Differs from its base only in the time kind, set by the constructor, and in the label.
class BREVANT280_EXPORT TQorDBTimeEdit : public TQorCustomDBDateEdit
{
    Q_OBJECT

public:
    explicit TQorDBTimeEdit(QWidget* parent = nullptr);

protected:
    QString ClassLabel() const override { return QStringLiteral("TQorDBTimeEdit"); }
};
