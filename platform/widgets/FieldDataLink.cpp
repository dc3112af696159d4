/*
 * Keeps a control in step with one field of a dataset. Each notification from the data source
 * first checks whether the control is being torn down, then looks the field up again where it may
 * have changed, and only then calls the control's handlers. Handlers are optional, so each is
 * tested before its call.
 */
#include "platform/widgets/FieldDataLink.h"

#include "platform/data/DataSet.h"
#include "platform/data/Field.h"
#include "platform/ui/Teardown.h"

bool TFieldDataLink::detachIfGoingAway()
{
    if (!m_control || !Teardown::IsGoingAway(m_control))
        return false;
    OnDataChange = nullptr;
    OnEditingChange = nullptr;
    OnUpdateData = nullptr;
    OnActiveChange = nullptr;
    // Cleared before SetDataSource, so a notification raised by that call finds no control to
    // check and no handler to run.
    m_control = nullptr;
    m_field = nullptr;
    SetDataSource(nullptr);
    return true;
}

void TFieldDataLink::SetFieldName(const QString& name)
{
    m_fieldName = name;
    updateField();
    if (OnDataChange)
        OnDataChange();
}

void TFieldDataLink::updateField()
{
    TDataSet* ds = DataSet();
    m_field = (Active() && ds && !m_fieldName.isEmpty()) ? ds->FindField(m_fieldName) : nullptr;
}

bool TFieldDataLink::CanModify() const
{
    return Active() && m_field && !ReadOnly() && !m_field->ReadOnly() && DataSet() && !DataSet()->ReadOnly();
}

bool TFieldDataLink::EditField()
{
    return CanModify() && Edit();
}

void TFieldDataLink::WriteValue(const QVariant& value)
{
    if (!m_field)
        return;
    if (!Editing())
        Edit();
    // While this is set, RecordChanged stays silent, so the control is not told to redisplay in
    // the middle of its own write. Both exits reset it; otherwise a throwing SetValue would leave
    // the link deaf to later record changes.
    m_writing = true;
    try {
        m_field->SetValue(value);
    } catch (...) {
        m_writing = false;
        throw;
    }
    m_writing = false;
}

void TFieldDataLink::ActiveChanged()
{
    if (detachIfGoingAway())
        return;
    updateField();
    if (OnActiveChange)
        OnActiveChange();
    if (OnDataChange)
        OnDataChange();
}

void TFieldDataLink::EditingChanged()
{
    if (detachIfGoingAway())
        return;
    if (OnEditingChange)
        OnEditingChange();
}

void TFieldDataLink::DataSetChanged()
{
    if (detachIfGoingAway())
        return;
    updateField();
    if (OnDataChange)
        OnDataChange();
}

void TFieldDataLink::LayoutChanged()
{
    DataSetChanged();
}

void TFieldDataLink::RecordChanged(TField* field)
{
    if (detachIfGoingAway())
        return;
    if (m_writing)
        return;
    // A null field stands for the whole record and refreshes the control whichever field is bound.
    if (field == nullptr || field == m_field)
        if (OnDataChange)
            OnDataChange();
}

void TFieldDataLink::UpdateData()
{
    if (detachIfGoingAway())
        return;
    if (OnUpdateData)
        OnUpdateData();
}
