/*
 * Check boxes built on the kit's TCheckEdit that also answer to the ITavrinControl interface, so a
 * Z48 controller can be linked to them through m_link. The common base carries the controller
 * link, the caption number, the callbacks and the focus and key overrides. Two classes derive from
 * it: one loads and saves its state as a last value, the other couples the box to a data field
 * through a TFieldDataLink and reports that field through IQorFilledStateEdit.
 */
#pragma once
// Check boxes of the module forms, with captions from the text table: TQorCheckBox keeps
// its state as remembered value (own key possible), TQorDBCheckBox posts into its field at
// once.
#include "Brevant280Export.h"
#include "Komponenten/TavrinUtils.Colors.h"
#include "Komponenten/Z48Control.h"
#include "platform/widgets/FieldDataLink.h"
#include "platform/widgets/KitControls.h"

class BREVANT280_EXPORT TQorCustomCheckBox : public TCheckEdit, public ITavrinControl
{
    Q_OBJECT
    Q_INTERFACES(ITavrinControl)
    Q_PROPERTY(TZ48Control* Z48Control READ GetMyControl WRITE SetMyControl)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(int TextNr READ TextNr WRITE SetTextNr)

public:
    // The guarded focus: a failure names the hidden or disabled parent.
    void SetFocus();
    explicit TQorCustomCheckBox(QWidget* parent = nullptr);

    void SetMyControl(TZ48Control* value) override { m_link.Set(value); }
    TZ48Control* GetMyControl() const override { return m_link.Get(); }
    void KeyDown(quint16& key, Qt::KeyboardModifiers shift) override;
    void DoEnter() override;
    void DoExit() override;
    void LoadLastValue() override {}
    void SaveLastValue() override {}
    // The base reports no user change, and the bound box inherits that answer; only TQorCheckBox
    // overrides it with a real comparison.
    bool isModifiedByUser() override { return false; }

    // Read-only is the inverse of Enabled.
    bool ReadOnly() const { return !isEnabled(); }
    // Goes through the widget's enabled state, so a read-only box is a disabled Qt widget and
    // takes neither focus nor keys.
    void SetReadOnly(bool value) { setEnabled(!value); }
    int TextNr() const { return m_textNr; }
    virtual void SetTextNr(int value);

    std::function<void(QObject*)> OnClick;
    std::function<void(QObject*)> OnChange;

protected:
    // Virtual so that the bound box can put its own handling into a change of state.
    virtual void Toggled();
    void paintEvent(QPaintEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

    bool m_detached = false;
    bool m_checkedAtEnter = false;
    int m_textNr = 0;
    bool m_captionPending = false;

private:
    TZ48ControlLink m_link;
    bool m_inside = false;
};

class BREVANT280_EXPORT TQorCheckBox : public TQorCustomCheckBox
{
    Q_OBJECT
    Q_PROPERTY(QString _LastValName MEMBER _LastValName)
    Q_PROPERTY(bool CheckedNoClick READ isChecked WRITE SetCheckedNoClick STORED false)

public:
    explicit TQorCheckBox(QWidget* parent = nullptr);
    // Plain member behind the property of the same name; writing it triggers no load or save.
    QString _LastValName;
    // Sets the state without OnClick and change events.
    void SetCheckedNoClick(bool value);
    void SetTextNr(int value) override;
    void LoadLastValue() override;
    void LoadLastValueDef(bool defaultValue);
    void SaveLastValue() override;
    // Compares with the state kept in m_checkedAtEnter, not with a history of clicks: a box that
    // was checked there, then cleared and checked again, counts as unmodified.
    bool isModifiedByUser() override { return isChecked() != m_checkedAtEnter; }
};

class BREVANT280_EXPORT TQorDBCheckBox : public TQorCustomCheckBox, public IQorFilledStateEdit
{
    Q_OBJECT
    Q_INTERFACES(IQorFilledStateEdit)
    Q_PROPERTY(TDataSource* DataSource READ DataSource WRITE SetDataSource)
    Q_PROPERTY(QString DataField READ DataField WRITE SetDataField)
    Q_PROPERTY(bool _IgnoreOnFilledComponentPage__Check MEMBER IgnoreOnFilledComponentPage__Check)

public:
    explicit TQorDBCheckBox(QWidget* parent = nullptr);
    ~TQorDBCheckBox() override;
    TDataSource* DataSource() const { return m_dataLink.DataSource(); }
    void SetDataSource(TDataSource* source);
    QString DataField() const { return m_dataLink.FieldName(); }
    void SetDataField(const QString& name) { m_dataLink.SetFieldName(name); }
    TField* Field() const { return m_dataLink.Field(); }
    bool IgnoreOnFilledComponentPage__Check = false;
    // The font written to form files only when it differs from this default.
    static QFont DefaultFont();

    TDataSource* FilledStateDataSource() const override { return DataSource(); }
    QString FilledStateFieldName() const override { return DataField(); }
    // Hands out the public flag, so a form can take a single box out of the filled-state page by
    // setting the property.
    bool IgnoreOnFilledComponentPage() const override { return IgnoreOnFilledComponentPage__Check; }

protected:
    void Toggled() override;

private:
    void showField();
    TFieldDataLink m_dataLink{this};
    bool m_showing = false;
};
