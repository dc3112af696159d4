/*
 * Declares four edits built on one pattern: a widget class comes first, ITavrinControl joins it
 * directly or through the base, and a TZ48ControlLink stands behind SetMyControl and GetMyControl.
 * The memo, the calculator edit and TQorDBLookupEdit also hold a TFieldDataLink, which answers for
 * data source, field name and field, so none of these is stored a second time. Qt's focus events
 * arrive in protected overrides, while DoEnter, DoExit and KeyDown are the public side that other
 * code reaches through the interface.
 */
#pragma once
// The read-only bound memo that edits its text in a larger window (double click, typing,
// or entering an empty field of a record being edited), the bound calculator edit and the
// look-up edits (a row of a list data source chosen by key).
#include "Brevant280Export.h"
#include "Komponenten/TavrinUtils.Colors.h"
#include "Komponenten/Z48Control.h"
#include "platform/widgets/FieldDataLink.h"
#include "platform/widgets/KitControls.h"

#include <QPlainTextEdit>
#include <QPointer>

class TAbstractMemoForm;

// QPlainTextEdit has to stay the first base, because moc expects the QObject side there. An
// interface added to the bases also needs its place in Q_INTERFACES; without it a qobject_cast to
// that interface gives null.
class BREVANT280_EXPORT TQorDBMemo : public QPlainTextEdit,
                                     public ITavrinControl,
                                     public ITavrinControlIsDisabled,
                                     public IQorFilledStateEdit
{
    Q_OBJECT
    Q_INTERFACES(ITavrinControl ITavrinControlIsDisabled IQorFilledStateEdit)
    Q_PROPERTY(TZ48Control* Z48Control READ GetMyControl WRITE SetMyControl)
    Q_PROPERTY(TDataSource* DataSource READ DataSource WRITE SetDataSource)
    Q_PROPERTY(QString DataField READ DataField WRITE SetDataField)
    Q_PROPERTY(bool AutoMemoWindow READ AutoMemoWindow WRITE SetAutoMemoWindow)
    Q_PROPERTY(bool EditWindowReadOnly READ EditWindowReadOnly WRITE SetEditWindowReadOnly)
    Q_PROPERTY(QString _F2ModulName MEMBER _F2ModulName)

public:
    // The guarded focus: a failure names the hidden or disabled parent.
    void SetFocus();
    explicit TQorDBMemo(QWidget* parent = nullptr);
    ~TQorDBMemo() override;

    void SetMyControl(TZ48Control* value) override { m_link.Set(value); }
    TZ48Control* GetMyControl() const override { return m_link.Get(); }
    void KeyDown(quint16& key, Qt::KeyboardModifiers shift) override;
    void DoEnter() override;
    void DoExit() override;
    // The memo keeps no last value, and isModifiedByUser answers false whatever the text is. Code
    // that walks over controls through the interface must not take that false as proof of
    // unchanged text.
    void LoadLastValue() override {}
    void SaveLastValue() override {}
    bool isModifiedByUser() override { return false; }
    void SetDisabled() override;
    bool GetDisabled() override;
    // isEnabled takes the parents into account: after SetEnabled(true) this still answers false
    // while a parent widget is disabled.
    bool GetEnabled() override { return isEnabled(); }
    void SetEnabled(bool value) override { setEnabled(value); }
    bool GetEnabledSetEnabled_And_PropertyEnabled_Implemented_Check() override { return true; }
    TDataSource* FilledStateDataSource() const override { return DataSource(); }
    QString FilledStateFieldName() const override { return DataField(); }

    TDataSource* DataSource() const { return m_dataLink.DataSource(); }
    void SetDataSource(TDataSource* source);
    QString DataField() const { return m_dataLink.FieldName(); }
    void SetDataField(const QString& name) { m_dataLink.SetFieldName(name); }
    TField* Field() const { return m_dataLink.Field(); }
    bool AutoMemoWindow() const { return m_autoMemoWindow; }
    void SetAutoMemoWindow(bool value);
    bool EditWindowReadOnly() const { return m_editWindowReadOnly; }
    void SetEditWindowReadOnly(bool value);
    QString _F2ModulName;
    // Empty until assigned; calling an empty std::function throws, so test it before each call.
    std::function<void(QObject*)> OnMemoWindowClose;

    // Opens the text window (addChar: the character that opened it, null for none);
    // raises when no memo window is installed.
    void OpenMemoWindow(QChar addChar = QChar());
    // Null before the first window and again once the form is destroyed, since m_window is a
    // QPointer.
    TAbstractMemoForm* MemoWindow() const { return m_window; }
    // Milliseconds since an arbitrary start; tests replace it.
    static std::function<qint64()> Clock;

protected:
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    void showField();
    void applyBackground();

    TZ48ControlLink m_link;
    TFieldDataLink m_dataLink{this};
    QPointer<TAbstractMemoForm> m_window;
    bool m_autoMemoWindow = true;
    bool m_editWindowReadOnly = false;
    bool m_inside = false;
    // Lies far in the past: with a clock reading 0 the distance is 1,000,000 ms, over 16 minutes,
    // so a memo whose window never closed does not look as if it had closed just now.
    qint64 m_lastClose = -1000000;
};

// In contrast to the memo and the look-up edits, the last-value methods and isModifiedByUser are
// not stubbed in place here.
class BREVANT280_EXPORT TQorDBCalcEdit : public TCalcEdit, public ITavrinControl
{
    Q_OBJECT
    Q_INTERFACES(ITavrinControl)
    Q_PROPERTY(TZ48Control* Z48Control READ GetMyControl WRITE SetMyControl)
    Q_PROPERTY(TDataSource* DataSource READ DataSource WRITE SetDataSource)
    Q_PROPERTY(QString DataField READ DataField WRITE SetDataField)

public:
    // The guarded focus: a failure names the hidden or disabled parent.
    void SetFocus();
    explicit TQorDBCalcEdit(QWidget* parent = nullptr);
    ~TQorDBCalcEdit() override;
    void SetMyControl(TZ48Control* value) override { m_link.Set(value); }
    TZ48Control* GetMyControl() const override { return m_link.Get(); }
    void KeyDown(quint16& key, Qt::KeyboardModifiers shift) override;
    void DoEnter() override;
    void DoExit() override;
    void LoadLastValue() override;
    void SaveLastValue() override;
    bool isModifiedByUser() override;
    bool PostEditValue() override;

    TDataSource* DataSource() const { return m_dataLink.DataSource(); }
    void SetDataSource(TDataSource* source);
    QString DataField() const { return m_dataLink.FieldName(); }
    void SetDataField(const QString& name) { m_dataLink.SetFieldName(name); }
    TField* Field() const { return m_dataLink.Field(); }

protected:
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void showField();
    TZ48ControlLink m_link;
    TFieldDataLink m_dataLink{this};
    bool m_showing = false;
    bool m_inside = false;
    // A QVariant can be without a value, which keeps an empty entry apart from the number 0.
    QVariant m_valueAtEnter;
};

// The unbound base: it has the control link and the focus handling but no field link.
// TQorDBLookupEdit overrides neither DoEnter nor DoExit, so a change to them here reaches both
// classes.
class BREVANT280_EXPORT TQorLookupEdit : public TLookupCombo, public ITavrinControl
{
    Q_OBJECT
    Q_INTERFACES(ITavrinControl)
    Q_PROPERTY(TZ48Control* Z48Control READ GetMyControl WRITE SetMyControl)

public:
    // The guarded focus: a failure names the hidden or disabled parent.
    void SetFocus();
    explicit TQorLookupEdit(QWidget* parent = nullptr);
    void SetMyControl(TZ48Control* value) override { m_link.Set(value); }
    TZ48Control* GetMyControl() const override { return m_link.Get(); }
    // Keys get no extra handling: this hook is empty and keyPressEvent is not overridden, so key
    // events are left to TLookupCombo.
    void KeyDown(quint16&, Qt::KeyboardModifiers) override {}
    void DoEnter() override;
    void DoExit() override;
    void LoadLastValue() override {}
    void SaveLastValue() override {}
    bool isModifiedByUser() override { return false; }
    std::function<void(QObject*)> OnChange;

protected:
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    TZ48ControlLink m_link;
    bool m_inside = false;
};

// Q_INTERFACES need not be repeated, as qobject_cast finds ITavrinControl through the base class.
// The empty last-value methods are inherited too.
class BREVANT280_EXPORT TQorDBLookupEdit : public TQorLookupEdit
{
    Q_OBJECT
    Q_PROPERTY(TDataSource* DataSource READ DataSource WRITE SetDataSource)
    Q_PROPERTY(QString DataField READ DataField WRITE SetDataField)

public:
    explicit TQorDBLookupEdit(QWidget* parent = nullptr);
    ~TQorDBLookupEdit() override;
    TDataSource* DataSource() const { return m_dataLink.DataSource(); }
    void SetDataSource(TDataSource* source);
    QString DataField() const { return m_dataLink.FieldName(); }
    void SetDataField(const QString& name) { m_dataLink.SetFieldName(name); }
    TField* Field() const { return m_dataLink.Field(); }

private:
    void showField();
    TFieldDataLink m_dataLink{this};
    bool m_showing = false;
};
