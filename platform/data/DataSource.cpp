/*
 * Relays a dataset's events to the attached links and turns state changes into activation and
 * editing hooks. While the source is enabled, an event enters at its DataEvent, goes on to the
 * links and ends in one of their virtual handlers; the source's own callbacks run after the links.
 * State is handled separately: source and link each remember what they last saw and react only to
 * a difference. They hold plain pointers to each other, so each detaches in its destructor.
 */
#include "platform/data/DataSource.h"

#include "platform/data/DataSet.h"

#include <algorithm>

TDataSource::TDataSource(QObject* owner)
    : QObject(owner)
{
}

TDataSource::~TDataSource()
{
    // Runs over a copy because SetDataSource(nullptr) calls RemoveLink, which erases from m_links.
    for (TDataLink* link : std::vector(m_links))
        link->SetDataSource(nullptr);
    if (m_dataSet)
        m_dataSet->RemoveDataSource(this);
}

void TDataSource::SetDataSet(TDataSet* dataSet)
{
    if (dataSet == m_dataSet)
        return;
    if (m_dataSet)
        m_dataSet->RemoveDataSource(this);
    m_dataSet = dataSet;
    if (m_dataSet)
        m_dataSet->AddDataSource(this);
    // Recorded here so that a later deUpdateState with the same state is not taken for a change.
    m_lastState = State();
    for (TDataLink* link : std::vector(m_links))
        link->UpdateState();
}

void TDataSource::SetEnabled(bool on)
{
    if (on == m_enabled)
        return;
    m_enabled = on;
    m_lastState = State();
    for (TDataLink* link : std::vector(m_links))
        link->UpdateState();
}

TDataSetState TDataSource::State() const
{
    // A disabled source reports dsInactive, so its links deactivate as if the dataset were closed.
    return m_dataSet && m_enabled ? m_dataSet->State() : dsInactive;
}

void TDataSource::Edit()
{
    if (m_autoEdit && State() == dsBrowse)
        m_dataSet->Edit();
}

void TDataSource::AddLink(TDataLink* link)
{
    m_links.push_back(link);
}

void TDataSource::RemoveLink(TDataLink* link)
{
    m_links.erase(std::remove(m_links.begin(), m_links.end(), link), m_links.end());
}

void TDataSource::NotifyLinks(TDataEvent event, qintptr info)
{
    for (TDataLink* link : std::vector(m_links))
        if (std::find(m_links.begin(), m_links.end(), link) != m_links.end())
            link->DataEvent(event, info);
}

void TDataSource::DataEvent(TDataEvent event, qintptr info)
{
    if (!m_enabled)
        return;
    if (event == deUpdateState) {
        const TDataSetState state = State();
        if (state != m_lastState) {
            m_lastState = state;
            for (TDataLink* link : std::vector(m_links))
                link->UpdateState();
            if (OnStateChange)
                OnStateChange(*this);
        }
        return;
    }
    NotifyLinks(event, info);
    if (event == deUpdateRecord && OnUpdateData)
        OnUpdateData(*this);
    if ((event == deFieldChange || event == deRecordChange || event == deDataSetChange
         || event == deDataSetScroll || event == deLayoutChange || (event == deDisabledStateChange && info == 0))
        && OnDataChange)
        OnDataChange(*this, event == deFieldChange ? reinterpret_cast<TField*>(info) : nullptr);
}

TDataLink::TDataLink() = default;

TDataLink::~TDataLink()
{
    // Detaches without SetDataSource(nullptr), whose UpdateState could call virtual hooks after
    // the derived part is already destroyed.
    if (m_dataSource)
        m_dataSource->RemoveLink(this);
}

void TDataLink::SetDataSource(TDataSource* source)
{
    if (source == m_dataSource)
        return;
    if (m_dataSource)
        m_dataSource->RemoveLink(this);
    m_dataSource = source;
    if (m_dataSource)
        m_dataSource->AddLink(this);
    UpdateState();
}

TDataSet* TDataLink::DataSet() const
{
    return m_dataSource ? m_dataSource->DataSet() : nullptr;
}

bool TDataLink::Edit()
{
    if (!m_readOnly && m_dataSource)
        m_dataSource->Edit();
    // m_editing changes only in UpdateState, so the answer is true once the dataset's new state
    // has reached this link, not merely because Edit was called.
    return m_editing;
}

void TDataLink::UpdateState()
{
    const TDataSetState state = m_dataSource ? m_dataSource->State() : dsInactive;
    const bool active = state != dsInactive;
    if (active != m_active) {
        // Stored before the hook runs, so that code called from the hook already sees the new
        // value.
        m_active = active;
        ActiveChanged();
    }
    const bool editing = state == dsEdit || state == dsInsert;
    if (editing != m_editing) {
        m_editing = editing;
        EditingChanged();
    }
}

void TDataLink::DataEvent(TDataEvent event, qintptr info)
{
    if (event == deUpdateState) {
        UpdateState();
        return;
    }
    if (!m_active)
        return;
    switch (event) {
    case deFieldChange:
    case deRecordChange:
        RecordChanged(reinterpret_cast<TField*>(info));
        break;
    case deDataSetChange:
        DataSetChanged();
        break;
    case deDataSetScroll:
        DataSetScrolled(int(info));
        break;
    case deLayoutChange:
        LayoutChanged();
        break;
    case deUpdateRecord:
        // An UpdateData that triggers another deUpdateRecord is not entered again. The flag is
        // also cleared on an exception, or later updates would be ignored.
        if (!m_updating) {
            m_updating = true;
            try {
                UpdateData();
            } catch (...) {
                m_updating = false;
                throw;
            }
            m_updating = false;
        }
        break;
    case deCheckBrowseMode:
        CheckBrowseMode();
        break;
    case deFocusControl:
        FocusControl(reinterpret_cast<TField*>(info));
        break;
    case deDisabledStateChange:
        if (info == 0)
            DataSetChanged();
        break;
    default:
        break;
    }
}
