#pragma once
#include "QorPlatformWidgetsExport.h"
// The data link of a control bound to one field: finds the field by name when the dataset
// opens or changes, tells the control when the field's value or the editing state changed,
// and writes the control's value into the field (starting edit through the data source).
//
// A link that knows its control detaches as soon as the control or the form that holds it
// has begun its destruction: a dataset closed while its form is torn down (the
// form's query freed before its controls) never calls into a control that is going away.
#include "platform/data/DataSource.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QORPLATFORMWIDGETS_EXPORT TFieldDataLink : public TDataLink
{
public:
    explicit TFieldDataLink(QWidget* control = nullptr)
        : m_control(control)
    {
    }

    QString FieldName() const { return m_fieldName; }
    void SetFieldName(const QString& name);
    // The bound field; nullptr while the dataset is closed or has no such field.
    TField* Field() const { return m_field; }
    // True when the field can be written: active, field found, nothing read-only.
    bool CanModify() const;
    // Starts editing when allowed; true when the dataset is editing.
    bool EditField();
    // Writes the value (null clears); starts editing first. Raises what the field raises.
    void WriteValue(const QVariant& value);

    // The control's reactions.
    std::function<void()> OnDataChange;    // show the field's value again
    std::function<void()> OnEditingChange; // editing state changed
    std::function<void()> OnUpdateData;    // write pending text into the field
    std::function<void()> OnActiveChange;

protected:
    void ActiveChanged() override;
    void EditingChanged() override;
    void DataSetChanged() override;
    void LayoutChanged() override;
    void RecordChanged(TField* field) override;
    void UpdateData() override;

private:
    void updateField();
    // True (and the link detached, its reactions dropped) when the control is going away.
    bool detachIfGoingAway();

    QString m_fieldName;
    TField* m_field = nullptr;
    bool m_writing = false;
    QWidget* m_control = nullptr;
};
