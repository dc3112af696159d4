/*
 * Default behaviour of a data source and the link between it and its views. An item handle is by
 * default the item's index in pointer form, a record id the record handle's number, and the write
 * calls raise. Source and view point at each other: AttachProvider and DetachProvider change both
 * ends together, and each destructor clears the other side's pointer, so either may go first.
 */
#include "platform/grid/GridCustomDataSource.h"

TGridCustomDataProvider::~TGridCustomDataProvider()
{
    if (m_dataSource)
        m_dataSource->DetachProvider(this);
}

TGridCustomDataSource::~TGridCustomDataSource()
{
    for (TGridCustomDataProvider* provider : m_providers)
        provider->m_dataSource = nullptr;
}

void* TGridCustomDataSource::GetItemHandle(int itemIndex)
{
    // Item 0 gets a null handle, so a null item handle must not be taken for "no item".
    return reinterpret_cast<void*>(quintptr(itemIndex));
}

QString TGridCustomDataSource::GetDisplayText(void* recordHandle, void* itemHandle)
{
    const QVariant value = GetValue(recordHandle, itemHandle);
    return value.isNull() ? QString() : value.toString();
}

QVariant TGridCustomDataSource::GetRecordId(void* recordHandle)
{
    return QVariant::fromValue(quintptr(recordHandle));
}

int TGridCustomDataSource::NativeCompareFunc(void* recordHandle1, void* recordHandle2, void* /*itemHandle*/)
{
    return recordHandle1 == recordHandle2 ? 0 : (quintptr(recordHandle1) < quintptr(recordHandle2) ? -1 : 1);
}

void TGridCustomDataSource::AppendRecord()
{
    throw EGridReadOnlyDataSource(QStringLiteral("Die Datenquelle ist schreibgeschützt: es kann keine Zeile angehängt werden."));
}

void TGridCustomDataSource::InsertRecord(void* /*recordHandle*/)
{
    throw EGridReadOnlyDataSource(QStringLiteral("Die Datenquelle ist schreibgeschützt: es kann keine Zeile eingefügt werden."));
}

void TGridCustomDataSource::DeleteRecord(void* /*recordHandle*/)
{
    throw EGridReadOnlyDataSource(QStringLiteral("Die Datenquelle ist schreibgeschützt: es kann keine Zeile gelöscht werden."));
}

void TGridCustomDataSource::SetValue(void* /*recordHandle*/, void* /*itemHandle*/, const QVariant& /*value*/)
{
    throw EGridReadOnlyDataSource(QStringLiteral("Die Datenquelle ist schreibgeschützt: ein Wert kann nicht geändert werden."));
}

void TGridCustomDataSource::DataChanged()
{
    // A copy: a view may detach while it takes the change in.
    const QList<TGridCustomDataProvider*> providers = m_providers;
    for (TGridCustomDataProvider* provider : providers) {
        // The view's nested update has to be closed on the exception path too. A raise also ends
        // the loop: later views do not hear of the change.
        provider->BeginFullUpdate();
        try {
            provider->DataChanged(TGridDataChange::Data, -1, -1);
        } catch (...) {
            provider->EndFullUpdate();
            throw;
        }
        provider->EndFullUpdate();
    }
}

void TGridCustomDataSource::AttachProvider(TGridCustomDataProvider* provider)
{
    if (!provider || provider->m_dataSource == this)
        return;
    // Without leaving the old list first, the old source's destructor would later clear the link
    // to the new one.
    if (provider->m_dataSource)
        provider->m_dataSource->DetachProvider(provider);
    provider->m_dataSource = this;
    m_providers.append(provider);
}

void TGridCustomDataSource::DetachProvider(TGridCustomDataProvider* provider)
{
    if (m_providers.removeOne(provider))
        provider->m_dataSource = nullptr;
}
