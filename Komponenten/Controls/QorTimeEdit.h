#pragma once
// The time-span editor of the module forms and of grid columns: the properties classes
// (layout, digits of the highest zone, null text) and the edits on the kit's span edit.
// TQorTimeEdit takes part in its form controller's registration but not in its key-field
// logic: it calls no TavrinEnter, TavrinExit or TavrinChange.
#include "Brevant280Export.h"
#include "Komponenten/Z48Control.h"
#include "platform/widgets/TimeSpanEdit.h"

#include <QObject>

namespace QorTimeEdit {
using TimeSpanText::ExtractTimeSpan;
using TimeSpanText::ExtractTimeSpanDef;
using TimeSpanText::FormatTimeSpan;
using TimeSpanText::GetEditMaskForFormat;
// Registers the properties with the edit-properties registry and the filter editor, once.
BREVANT280_EXPORT void RegisterEditProperties();
BREVANT280_EXPORT void UnregisterEditProperties();
inline const QString PropertiesDescription = QStringLiteral("QorTimeEdit|Represents an editor displaying timespan values");
} // namespace QorTimeEdit

class BREVANT280_EXPORT TcxCustomTimeSpanEditProperties : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int TimeFormat READ TimeFormatInt WRITE SetTimeFormatInt)
    Q_PROPERTY(int DigitsForHighestValue READ DigitsForHighestValue WRITE SetDigitsForHighestValue)

public:
    explicit TcxCustomTimeSpanEditProperties(QObject* owner = nullptr);
    TQorTimeEditTimeFormat TimeFormat() const { return m_format; }
    void SetTimeFormat(TQorTimeEditTimeFormat value);
    int TimeFormatInt() const { return int(m_format); }
    void SetTimeFormatInt(int value) { SetTimeFormat(TQorTimeEditTimeFormat(value)); }
    int DigitsForHighestValue() const { return m_digits; }
    // Clamped to 1..9; nothing happens when the value does not change.
    void SetDigitsForHighestValue(int value);
    QString EditMask() const { return m_mask; }
    double MinValue = 0;
    double MaxValue = 2147483647;
    double Increment = 1.0;

Q_SIGNALS:
    void Changed();

private:
    TQorTimeEditTimeFormat m_format = tfQorHoursMinsSecs;
    int m_digits = 3;
    QString m_mask;
};

class BREVANT280_EXPORT TQorTimeEditProperties : public TcxCustomTimeSpanEditProperties
{
    Q_OBJECT
    Q_PROPERTY(QString Nullstring MEMBER Nullstring)
    Q_PROPERTY(bool ReadOnly MEMBER ReadOnly)

public:
    using TcxCustomTimeSpanEditProperties::TcxCustomTimeSpanEditProperties;
    QString Nullstring;
    bool ReadOnly = false;
};

class BREVANT280_EXPORT TcxCustomTimeSpanEdit : public TTimeSpanEdit
{
    Q_OBJECT

public:
    explicit TcxCustomTimeSpanEdit(QWidget* parent = nullptr);
    TQorTimeEditProperties* Properties() const { return m_properties; }
    TQorTimeEditProperties* ActiveProperties() const { return m_properties; }

private:
    void applyProperties();
    TQorTimeEditProperties* m_properties;
};

class BREVANT280_EXPORT TQorTimeEdit : public TcxCustomTimeSpanEdit, public ITavrinControl
{
    Q_OBJECT
    Q_INTERFACES(ITavrinControl)
    Q_PROPERTY(TZ48Control* Z48Control READ GetMyControl WRITE SetMyControl)

public:
    explicit TQorTimeEdit(QWidget* parent = nullptr);
    // The guarded focus: a failure names the hidden or disabled parent.
    void SetFocus();
    void SetMyControl(TZ48Control* value) override { m_link.Set(value); }
    TZ48Control* GetMyControl() const override { return m_link.Get(); }
    void KeyDown(quint16& key, Qt::KeyboardModifiers shift) override;
    void DoEnter() override {}
    void DoExit() override {}
    void LoadLastValue() override;
    void SaveLastValue() override;
    bool isModifiedByUser() override;

protected:
    void focusInEvent(QFocusEvent* e) override;

private:
    TZ48ControlLink m_link;
    QString m_textAtEnter;
};
