/*
 * Implements a cursor over a row store that several datasets can share: rows live in the
 * TRowStore, while the dataset keeps a list of row ids, a window from m_lo up to but not including
 * m_hi, and a position in it. Open binds store, fields and view; navigation first settles a
 * pending edit through CheckBrowseMode. Edits collect in m_editBuffer until Post writes them to
 * the store, and writes through other cursors arrive in the StoreRow callbacks. Filters and
 * calculated fields read through the ordinary field access, redirected by a temporary state.
 * Linked sources hear of changes through DataEvent.
 */
#include "platform/data/DataSet.h"

#include "platform/data/DataSetExpr.h"
#include "platform/data/DataSource.h"
#include "platform/data/ValueCompare.h"

#include <algorithm>

namespace {

// Marks "the edit buffer" as the row read in a temporary state.
constexpr TRowId kEditBufferRow = -2;
// Marks the values of a row about to be written as the row read in a temporary state.
constexpr TRowId kCandidateRow = -3;

// Names the dataset in error texts; an unnamed one is shown by its class name so that the message
// still points somewhere.
QString DataSetLabel(const TDataSet& ds)
{
    return ds.Name().isEmpty() ? QString::fromLatin1(ds.metaObject()->className()) : ds.Name();
}

} // namespace

// Shared by all datasets. It may be empty: then applying a filter with a non-blank text raises
// instead of showing unfiltered rows.
TDataSet::TFilterCompiler TDataSet::FilterCompiler = DataSetExpr::DefaultFilterCompiler();

// Follows the master dataset: any scroll or change there re-selects the detail rows.
class TDataSet::TMasterDataLink : public TDataLink
{
public:
    explicit TMasterDataLink(TDataSet& detail) : m_detail(detail) {}

protected:
    void ActiveChanged() override { Changed(); }
    void DataSetChanged() override { Changed(); }
    void DataSetScrolled(int) override { Changed(); }
    // Only an edit of a field listed in MasterFields changes the detail selection. A null field or
    // an edit elsewhere in the master record leaves the detail rows alone.
    void RecordChanged(TField* field) override
    {
        if (field && m_detail.HasMaster() && DataSet()) {
            const auto fields = DataSet()->GetFieldList(m_detail.MasterFields());
            if (std::find(fields.begin(), fields.end(), field) != fields.end())
                Changed();
        }
    }
    // Makes the detail post or cancel its own open edit when the master has to settle, while the
    // master record it belongs to is still current.
    void CheckBrowseMode() override
    {
        if (m_detail.Active())
            m_detail.CheckBrowseMode();
    }

private:
    // A closed detail needs nothing here, because Open prepares the master key itself.
    void Changed()
    {
        if (m_detail.Active())
            m_detail.MasterChanged();
    }
    // A plain reference is enough: the detail owns this link through m_masterLink and resets it
    // first in its destructor.
    TDataSet& m_detail;
};

namespace {

// Reads a given row (or the edit buffer) in a temporary state, restoring on exit.
class TTempState
{
public:
    // Binds to the dataset's own members and copies their values in the initializer list, before
    // the body overwrites them. Nested uses therefore unwind correctly, such as a calculation that
    // runs while a filter is being evaluated.
    TTempState(TDataSetState& state, TRowId& row, std::vector<QVariant>*& calc, TDataSetState newState,
               TRowId newRow, std::vector<QVariant>* newCalc)
        : m_state(state), m_row(row), m_calc(calc), m_savedState(state), m_savedRow(row), m_savedCalc(calc)
    {
        state = newState;
        row = newRow;
        calc = newCalc;
    }
    // Runs on exceptions too, so an event handler that raises does not leave the dataset reading a
    // foreign row.
    ~TTempState()
    {
        m_state = m_savedState;
        m_row = m_savedRow;
        m_calc = m_savedCalc;
    }

private:
    TDataSetState& m_state;
    TRowId& m_row;
    std::vector<QVariant>*& m_calc;
    TDataSetState m_savedState;
    TRowId m_savedRow;
    std::vector<QVariant>* m_savedCalc;
};

} // namespace

TDataSet::TDataSet(QObject* owner)
    : QObject(owner)
{
}

TDataSet::~TDataSet()
{
    // The link goes first so that no master event reaches a detail that is being taken down.
    m_masterLink.reset();
    if (m_store)
        m_store->RemoveObserver(this);
    // Iterates over a copy because a source that lets go of the dataset may take itself out of
    // m_dataSources during the loop.
    for (TDataSource* source : std::vector(m_dataSources))
        source->SetDataSet(nullptr);
}

// ---------------------------------------------------------------- opening

void TDataSet::CheckActive() const
{
    if (!Active())
        throw EDatabaseError(QStringLiteral("%1: Der Vorgang ist bei einer geschlossenen Datenmenge nicht möglich").arg(DataSetLabel(*this)));
}

void TDataSet::CheckInactive() const
{
    if (Active())
        throw EDatabaseError(QStringLiteral("%1: Der Vorgang ist bei einer geöffneten Datenmenge nicht möglich").arg(DataSetLabel(*this)));
}

void TDataSet::SetActive(bool active)
{
    if (active)
        Open();
    else
        Close();
}

void TDataSet::RunEvent(const TDataSetNotifyEvent& event)
{
    if (event)
        event(*this);
}

void TDataSet::CreateStore()
{
    // The columns follow the field definitions one to one; CreateFields relies on this when it
    // uses a definition's index as the column number.
    m_store = std::make_shared<TRowStore>(m_fieldDefs.Types());
}

// Takes a share in the store but does not register as observer; Open does that. The store has to
// be set before each opening, since Close gives up the share.
void TDataSet::SetSharedStore(std::shared_ptr<TRowStore> store)
{
    m_store = std::move(store);
}

void TDataSet::InternalOpen()
{
    if (!m_store)
        CreateStore();
}

// Builds up store, observer, fields, master key and view in that order, as each step uses the ones
// before. An exception in between takes all of it back and leaves the dataset closed. The events
// run outside that protection: raising in BeforeOpen prevents the opening, raising in AfterOpen
// leaves the dataset open.
void TDataSet::Open()
{
    if (Active())
        return;
    RunEvent(BeforeOpen);
    try {
        InternalOpen();
        if (!m_store)
            CreateStore();
        // Fields address the store by definition index, so a shared store with another number of
        // columns would give wrong or missing values.
        if (m_store->ColumnCount() != m_fieldDefs.Count())
            throw EDatabaseError(QStringLiteral("%1: Die Zeilen passen nicht zu den Felddefinitionen").arg(DataSetLabel(*this)));
        m_store->AddObserver(this);
        CreateFields();
        m_state = dsBrowse; // fields must be readable while the view is built
        PrepareMasterKey();
        BuildView();
    } catch (...) {
        // InternalClose below also runs when InternalOpen itself raised, so it has to cope with a
        // half-finished opening.
        m_state = dsInactive;
        if (m_store)
            m_store->RemoveObserver(this);
        m_store.reset();
        m_view.clear();
        DestroyFields();
        InternalClose();
        throw;
    }
    // Back to inactive for a moment: SetState ignores a change to the same state, and the sources
    // would never hear that the dataset opened.
    m_state = dsInactive;
    // A position of -1 means no current row. With three rows the cursor starts at 0 with only
    // m_bof set; with none it is -1 and both flags are set.
    m_pos = m_hi > m_lo ? m_lo : -1;
    m_bof = true;
    m_eof = m_pos < 0;
    SetState(dsBrowse);
    CalculateFields();
    RunEvent(AfterOpen);
    RunEvent(AfterScroll);
}

// Drops an open edit and the log of cached updates without writing them; who wants to keep them
// must post or apply before. The sources learn of the inactive state while store and fields still
// exist, and the fields go last.
void TDataSet::Close()
{
    if (!Active())
        return;
    RunEvent(BeforeClose);
    m_editBuffer.clear();
    m_editRow = -1;
    SetState(dsInactive);
    InternalClose();
    if (m_store)
        m_store->RemoveObserver(this);
    m_store.reset();
    m_view.clear();
    m_lo = m_hi = 0;
    m_pos = -1;
    m_bof = m_eof = true;
    m_updateLog.clear();
    m_rowPos.clear();
    m_rowPosValid = false;
    // The compiled filter knows this opening's fields; the next opening compiles anew.
    m_filterCompiled = false;
    m_filterPredicate = {};
    m_decision = {};
    m_deferredError = nullptr;
    DestroyFields();
    RunEvent(AfterClose);
}

// ---------------------------------------------------------------- fields

void TDataSet::CreateFields()
{
    // One persistent data field is enough to turn off automatic creation: then only the added
    // fields exist, bound to columns by name. With no fields, or only calculated ones, a field is
    // made for every definition.
    bool persistentData = false;
    for (TField* field : m_fields)
        if (!field->Calculated())
            persistentData = true;
    if (persistentData) {
        for (TField* field : m_fields) {
            if (field->Calculated())
                continue;
            field->m_column = m_fieldDefs.IndexOf(field->FieldName());
            if (field->m_column < 0)
                throw EDatabaseError(QStringLiteral("%1: Feld '%2' nicht gefunden").arg(DataSetLabel(*this), field->FieldName()));
        }
    } else {
        // Data fields come first in definition order and the calculated ones follow. Definitions A
        // and B with a calculated C give the order A, B, C, with A in column 0 and B in column 1.
        std::vector<TField*> ordered;
        for (int i = 0; i < m_fieldDefs.Count(); ++i) {
            const TFieldDef& def = m_fieldDefs[i];
            auto field = TField::Create(def.DataType, def.Name, def.Size);
            field->m_dataSet = this;
            field->m_column = i;
            field->m_required = def.Required;
            ordered.push_back(field.get());
            // The field list holds plain pointers; m_ownedFields keeps the objects alive. These
            // fields are not marked persistent here, unlike in AddField, so DestroyFields removes
            // them on closing.
            m_ownedFields.push_back(std::move(field));
        }
        for (TField* field : m_fields)
            ordered.push_back(field);
        m_fields.m_fields = std::move(ordered);
    }
    m_calcFieldCount = 0;
    for (TField* field : m_fields)
        field->m_calcSlot = field->Calculated() ? m_calcFieldCount++ : -1;
    m_calcValues.assign(size_t(m_calcFieldCount), QVariant());
}

// Keeps the persistent fields for the next opening and unbinds them from their columns. The
// pointer list is replaced before the objects are destroyed, so it never holds a dangling field.
void TDataSet::DestroyFields()
{
    std::vector<TField*> kept;
    for (TField* field : m_fields)
        if (field->m_persistent) {
            field->m_column = -1;
            kept.push_back(field);
        }
    m_fields.m_fields = std::move(kept);
    m_ownedFields.erase(std::remove_if(m_ownedFields.begin(), m_ownedFields.end(),
                                       [](const auto& field) { return !field->m_persistent; }),
                        m_ownedFields.end());
}

// Takes ownership and returns a pointer that stays valid across closing and reopening. Allowed
// only while closed, because columns and calculation slots are assigned during Open. A name
// already in use raises and the passed field is destroyed.
TField* TDataSet::AddField(std::unique_ptr<TField> field)
{
    CheckInactive();
    if (FindField(field->FieldName()))
        throw EDatabaseError(QStringLiteral("%1: Der Feldname '%2' ist doppelt vorhanden").arg(DataSetLabel(*this), field->FieldName()));
    field->m_dataSet = this;
    field->m_persistent = true;
    TField* raw = field.get();
    m_fields.m_fields.push_back(raw);
    m_ownedFields.push_back(std::move(field));
    return raw;
}

TField* TDataSet::FindField(const QString& name) const
{
    return m_fields.FindField(name);
}

// For callers that cannot go on without the field: raises where FindField returns null, so the
// result needs no check.
TField* TDataSet::FieldByName(const QString& name) const
{
    TField* field = m_fields.FindField(name);
    if (!field)
        throw EDatabaseError(QStringLiteral("%1: Feld '%2' nicht gefunden").arg(DataSetLabel(*this), name));
    return field;
}

// Splits at semicolons, trims the names and skips blank parts: "Id; ;Name" yields Id and Name. An
// unknown name raises; an empty list of names gives an empty result.
QList<TField*> TDataSet::GetFieldList(const QString& names) const
{
    QList<TField*> fields;
    for (const QString& name : names.split(u';', Qt::SkipEmptyParts)) {
        const QString trimmed = name.trimmed();
        if (!trimmed.isEmpty())
            fields.append(FieldByName(trimmed));
    }
    return fields;
}

// The one place that decides where a field's value comes from. A temporary state takes precedence
// over the real one, which lets filters and calculations use the normal field access for a row
// that is not current.
QVariant TDataSet::GetFieldValue(const TField& field) const
{
    const TDataSetState state = m_tempState != dsInactive ? m_tempState : m_state;
    switch (state) {
    case dsInactive:
        return {};
    case dsFilter:
    case dsCalcFields:
        // Read from the calculation under way, not from m_calcValues, which belongs to the current
        // record.
        if (field.Calculated())
            return m_tempCalc && field.m_calcSlot >= 0 ? (*m_tempCalc)[size_t(field.m_calcSlot)] : QVariant();
        if (field.m_column < 0)
            return {};
        // The negative row marks select a source outside the store: -2 the edit buffer, -3 the
        // values of a row not yet written. Another negative row gives a null value.
        if (m_tempRow == kEditBufferRow)
            return m_editBuffer.value(field.m_column);
        if (m_tempRow == kCandidateRow)
            return m_candidate ? m_candidate->value(field.m_column) : QVariant();
        return m_tempRow >= 0 ? m_store->Value(m_tempRow, field.m_column) : QVariant();
    case dsEdit:
    case dsInsert:
        if (field.Calculated())
            return m_calcValues[size_t(field.m_calcSlot)];
        return field.m_column >= 0 ? m_editBuffer.value(field.m_column) : QVariant();
    default:
        if (field.Calculated())
            return field.m_calcSlot >= 0 ? m_calcValues[size_t(field.m_calcSlot)] : QVariant();
        if (m_pos < 0 || field.m_column < 0)
            return {};
        return m_store->Value(CurrentRow(), field.m_column);
    }
}

QVariant TDataSet::GetOldFieldValue(const TField& field) const
{
    if (field.m_column < 0)
        return {};
    // The store still holds the values from before the edit, since the buffer is written only on
    // posting.
    if (m_state == dsEdit && m_editRow >= 0)
        return m_store->Value(m_editRow, field.m_column);
    // A new record has no earlier values.
    if (m_state == dsInsert)
        return {};
    return GetFieldValue(field);
}

// Writes one value into the edit buffer. The order matters: store the value, validate it, mark the
// record modified, call OnChange, recalculate, and only then tell the sources, so they see a
// consistent record.
void TDataSet::SetFieldValue(TField& field, const QVariant& value)
{
    const TDataSetState state = m_tempState != dsInactive ? m_tempState : m_state;
    // While OnCalcFields runs, only calculated fields can be written, straight into the target of
    // the calculation. No event is sent and the record does not count as modified.
    if (state == dsCalcFields) {
        if (!field.Calculated() || !m_tempCalc)
            throw EDatabaseError(QStringLiteral("%1: Feld '%2' kann während der Berechnung nicht geändert werden")
                                     .arg(DataSetLabel(*this), field.FieldName()));
        (*m_tempCalc)[size_t(field.m_calcSlot)] = value;
        return;
    }
    // A filter under evaluation ends up here as well, so a filter handler cannot change fields.
    if (state != dsEdit && state != dsInsert)
        throw EDatabaseError(QStringLiteral("%1: Die Datenmenge ist nicht im Bearbeitungs- oder Einfügemodus").arg(DataSetLabel(*this)));
    // A calculated value does not mark the record as modified, and it lasts only until the next
    // CalculateFields clears the slots.
    if (field.Calculated()) {
        m_calcValues[size_t(field.m_calcSlot)] = value;
        DataEvent(deFieldChange, reinterpret_cast<qintptr>(&field));
        return;
    }
    if (field.ReadOnly())
        throw EDatabaseError(QStringLiteral("Feld '%1' kann nicht geändert werden").arg(field.FieldName()));
    QVariant& slot = m_editBuffer[field.m_column];
    const QVariant old = slot;
    // Set before OnValidate runs, so that the handler reads the new value through the field.
    slot = value;
    if (field.OnValidate) {
        try {
            field.OnValidate(field);
        } catch (...) {
            // Indexed anew instead of going through slot, because the handler may have caused the
            // buffer's storage to move.
            m_editBuffer[field.m_column] = old;
            throw;
        }
    }
    // Only an accepted value marks the record. After a rejected one, an otherwise untouched record
    // is still cancelled and not posted by CheckBrowseMode.
    m_modified = true;
    if (field.OnChange)
        field.OnChange(field);
    if (m_autoCalcFields)
        CalculateFields();
    DataEvent(deFieldChange, reinterpret_cast<qintptr>(&field));
}

void TDataSet::ClearFields()
{
    if (m_state != dsEdit && m_state != dsInsert)
        throw EDatabaseError(QStringLiteral("%1: Die Datenmenge ist nicht im Bearbeitungs- oder Einfügemodus").arg(DataSetLabel(*this)));
    // Writes the buffer directly: read-only fields are cleared too, OnValidate and OnChange do not
    // run, and a single record event stands for all fields.
    for (auto& value : m_editBuffer)
        value = QVariant();
    m_modified = true;
    CalculateFields();
    DataEvent(deRecordChange);
}

// ---------------------------------------------------------------- calculated fields

void TDataSet::CalculateFields()
{
    if (!HasCalcFields())
        return;
    // Cleared first, so a handler that sets only some of the fields leaves the others null instead
    // of showing values of the previous record.
    std::fill(m_calcValues.begin(), m_calcValues.end(), QVariant());
    const bool editing = m_state == dsEdit || m_state == dsInsert;
    const TRowId row = editing ? kEditBufferRow : CurrentRow();
    // Only -1 means no row. The mark for the edit buffer is -2 and passes, so a new record in an
    // empty dataset is calculated too.
    if (row == -1 || !OnCalcFields)
        return;
    std::vector<QVariant>* calc = &m_calcValues;
    // The target is m_calcValues itself, so the handler can read back a calculated field it has
    // just set.
    TTempState temp(m_tempState, m_tempRow, m_tempCalc, dsCalcFields, row, calc);
    OnCalcFields(*this);
}

// Calculates a row that need not be current, into its own vector, so m_calcValues stays untouched.
// OnCalcFields runs on every call, which makes this costly in loops. Without a handler all values
// are null.
std::vector<QVariant> TDataSet::CalcValuesFor(TRowId row) const
{
    std::vector<QVariant> values(static_cast<size_t>(m_calcFieldCount));
    if (!OnCalcFields || m_calcFieldCount == 0)
        return values;
    // The dataset is changed only for the duration of the event and restored by TTempState, which
    // allows const readers such as RecordValue to call this.
    auto* self = const_cast<TDataSet*>(this);
    TTempState temp(self->m_tempState, self->m_tempRow, self->m_tempCalc, dsCalcFields, row, &values);
    self->OnCalcFields(*self);
    return values;
}

// ---------------------------------------------------------------- state and links

void TDataSet::SetState(TDataSetState state)
{
    // Setting the same state again must not reset m_modified; a real change of state does.
    if (m_state == state)
        return;
    m_state = state;
    m_modified = false;
    DataEvent(deUpdateState);
}

void TDataSet::AddDataSource(TDataSource* source)
{
    // A source is listed once, so that it does not receive an event twice.
    if (std::find(m_dataSources.begin(), m_dataSources.end(), source) == m_dataSources.end())
        m_dataSources.push_back(source);
}

void TDataSet::RemoveDataSource(TDataSource* source)
{
    m_dataSources.erase(std::remove(m_dataSources.begin(), m_dataSources.end(), source), m_dataSources.end());
}

// While controls are disabled, events are dropped, not queued; EnableControls sends a summary
// instead.
void TDataSet::DataEvent(TDataEvent event, qintptr info)
{
    if (m_disableCount > 0) {
        m_pendingChange = true;
        return;
    }
    notifySources(event, info);
}

void TDataSet::notifySources(TDataEvent event, qintptr info)
{
    // A handler may attach or detach sources. The loop therefore runs over a copy, and a source
    // that left in the meantime is skipped, since it may no longer exist.
    for (TDataSource* source : std::vector(m_dataSources))
        if (std::find(m_dataSources.begin(), m_dataSources.end(), source) != m_dataSources.end())
            source->DataEvent(event, info);
}

// Calls nest and each needs its EnableControls. Only the outermost one remembers the state and
// informs the sources.
void TDataSet::DisableControls()
{
    if (m_disableCount++ == 0) {
        m_disableState = m_state;
        m_pendingChange = false;
        // Told past the suppression: the links learn that they stop following.
        notifySources(deDisabledStateChange, 1);
    }
}

// With two nested calls the first EnableControls only lowers the count from 2 to 1; the second
// sends the events. A call without a matching DisableControls does nothing. The final event
// carries 0 if the dataset was open at both ends of the pause, otherwise 2.
void TDataSet::EnableControls()
{
    if (m_disableCount == 0 || --m_disableCount > 0)
        return;
    // The sources missed state changes during the pause and must know the current state before
    // they refresh.
    if (m_disableState != m_state)
        DataEvent(deUpdateState);
    // The change of the disabled state stands for the whole data change: links refresh
    // once, as after deDataSetChange.
    if (m_disableState != dsInactive && m_state != dsInactive)
        DataEvent(deDisabledStateChange, 0);
    else
        DataEvent(deDisabledStateChange, 2);
    m_pendingChange = false;
}

// ---------------------------------------------------------------- view

bool TDataSet::HasRowConditions() const
{
    // A text filter counts only once it is compiled, so callers that depend on it run
    // CompileFilter first.
    return HasMaster() || (m_filtered && (m_filterPredicate || OnFilterRecord));
}

// Compiles the text on first need and keeps the result until text, options or opening change. A
// blank text counts as compiled with no predicate. The flag is set last, so a failed compilation
// is tried again next time.
void TDataSet::CompileFilter()
{
    if (m_filterCompiled)
        return;
    m_filterPredicate = {};
    if (!m_filterText.trimmed().isEmpty()) {
        if (!FilterCompiler)
            throw EDatabaseError(QStringLiteral("%1: Es ist kein Ausdrucksauswerter geladen, der den Filter '%2' anwenden kann")
                                     .arg(DataSetLabel(*this), m_filterText));
        m_filterPredicate = FilterCompiler(*this, m_filterText, m_filterOptions);
    }
    m_filterCompiled = true;
}

bool TDataSet::FilterAccepts(TRowId row)
{
    // Calculated before the filter state is entered, because filter text and handler may refer to
    // calculated fields.
    std::vector<QVariant> calc = HasCalcFields() ? CalcValuesFor(row) : std::vector<QVariant>();
    TTempState temp(m_tempState, m_tempRow, m_tempCalc, dsFilter, row, &calc);
    bool accept = true;
    if (m_filterPredicate)
        accept = m_filterPredicate(*this);
    // Both filters must agree: the handler is asked only about rows the text filter let through,
    // and it starts with accept set to true.
    if (accept && OnFilterRecord)
        OnFilterRecord(*this, accept);
    return accept;
}

QString TDataSet::DetailFieldNames() const
{
    // Detail fields default to the names of the master fields.
    return m_detailFields.isEmpty() ? m_masterFields : m_detailFields;
}

// Converts the master's current key values to the types of the detail columns, so that later
// comparisons of rows need no conversion.
void TDataSet::PrepareMasterKey()
{
    m_masterColumns.clear();
    m_masterKey.clear();
    // Assumes no match until the whole key is ready. Each early return below, such as for a closed
    // or empty master, thus means that no detail row is shown.
    m_masterNone = true;
    if (!HasMaster() || !Active())
        return;
    TDataSet* master = m_masterSource->DataSet();
    if (!master || !master->Active() || (master->IsEmpty() && master->State() != dsInsert))
        return;
    const QList<TField*> masterFields = master->GetFieldList(m_masterFields);
    const QList<TField*> detailFields = GetFieldList(DetailFieldNames());
    // The two lists are paired by index, so they have to be of equal length.
    if (masterFields.size() != detailFields.size())
        throw EDatabaseError(QStringLiteral("%1: Die Masterfelder '%2' passen nicht zu den Detailfeldern '%3'")
                                 .arg(DataSetLabel(*this), m_masterFields, DetailFieldNames()));
    for (int i = 0; i < detailFields.size(); ++i) {
        QVariant key;
        // One unusable part spoils the whole key. Columns collected up to that point may remain,
        // so readers must test m_masterNone before using them.
        if (detailFields[i]->m_column < 0 || !ValueCompare::TryConvert(detailFields[i]->DataType(), masterFields[i]->Value(), key)
            || key.isNull())
            return;
        m_masterColumns.append(detailFields[i]->m_column);
        m_masterKey.append(key);
    }
    m_masterNone = false;
}

// All key columns have to match. A null in a detail column matches nothing.
bool TDataSet::MasterAccepts(TRowId row) const
{
    if (!HasMaster())
        return true;
    if (m_masterNone)
        return false;
    for (int i = 0; i < m_masterColumns.size(); ++i) {
        const int column = m_masterColumns[i];
        const QVariant value = m_store->Value(row, column);
        if (value.isNull() || ValueCompare::Compare(m_store->ColumnType(column), value, m_masterKey[i]) != 0)
            return false;
    }
    return true;
}

// Applies the conditions of MasterAccepts and the filter to values that are not in the store yet,
// so a condition that raises can do so before anything is written.
bool TDataSet::ValuesAccepted(const TRecordValues& values)
{
    if (HasMaster()) {
        if (m_masterNone)
            return false;
        for (int i = 0; i < m_masterColumns.size(); ++i) {
            const int column = m_masterColumns[i];
            const QVariant value = values.value(column);
            if (value.isNull() || ValueCompare::Compare(m_store->ColumnType(column), value, m_masterKey[i]) != 0)
                return false;
        }
    }
    if (!m_filtered)
        return true;
    CompileFilter();
    if (!m_filterPredicate && !OnFilterRecord)
        return true;
    // FilterAccepts reads the values through m_candidate. The pointer refers to the caller's
    // object, so it is reset on leaving, even when the filter raises.
    const TRecordValues* saved = m_candidate;
    m_candidate = &values;
    struct Restore
    {
        const TRecordValues*& slot;
        const TRecordValues* saved;
        ~Restore() { slot = saved; }
    } restore{m_candidate, saved};
    return FilterAccepts(kCandidateRow);
}

void TDataSet::StoreDecideRow(const TRecordValues& values, TRowId row)
{
    // Cleared first: if the check below raises, no older decision is left to be used.
    m_decision = {};
    if (!Active())
        return;
    const bool accepted = ValuesAccepted(values);
    // The serial ties the decision to this one write, and RowAccepted ignores it once the store
    // has moved on.
    m_decision = {true, row, m_store->DecisionSerial(), accepted};
}

bool TDataSet::RowAccepted(TRowId row)
{
    // Uses the decision made before the write. The filter handler does not run a second time and
    // cannot raise once the row is stored.
    if (m_decision.valid && m_decision.row == row && m_decision.serial == m_store->WriteSerial())
        return m_decision.accepted;
    if (!MasterAccepts(row))
        return false;
    if (m_filtered) {
        CompileFilter();
        if (m_filterPredicate || OnFilterRecord)
            return FilterAccepts(row);
    }
    return true;
}

void TDataSet::BuildView()
{
    // Has to come before HasRowConditions, which looks at the compiled predicate.
    if (m_filtered)
        CompileFilter();
    const auto& order = m_store->NaturalOrder();
    if (!HasRowConditions()) {
        m_view = order;
    } else {
        // Built aside: a condition that raises on a row leaves the view as it was.
        std::vector<TRowId> view;
        for (TRowId row : order)
            if (RowAccepted(row))
                view.push_back(row);
        m_view = std::move(view);
    }
    m_lo = 0;
    m_hi = int(m_view.size());
    ViewChanged();
}

// Turns a row id into its index in m_view, or -1. The reverse table is built on demand, so lookups
// after the first are cheap. For the view 5, 2, 7 the entries are 5 to 0, 2 to 1 and 7 to 2. The
// result is not checked against the window; callers do that.
int TDataSet::ViewPosition(TRowId row) const
{
    if (row < 0 || !m_store)
        return -1;
    // Also rebuilt when the store has grown, because ids of new rows would lie beyond the end of
    // the table.
    if (!m_rowPosValid || int(m_rowPos.size()) < m_store->Capacity()) {
        m_rowPos.assign(size_t(m_store->Capacity()), -1);
        int i = 0;
        for (TRowId viewRow : m_view)
            m_rowPos[size_t(viewRow)] = i++;
        m_rowPosValid = true;
    }
    return row < int(m_rowPos.size()) ? m_rowPos[size_t(row)] : -1;
}

// Returns the index at which the row was placed, or -1 if the conditions hide it. The wish is
// limited to the window: with m_lo 0 and m_hi 3, a request for 5 appends at 3.
int TDataSet::PlaceInsertedRow(TRowId row, int insertAt)
{
    if (HasRowConditions() && !RowAccepted(row))
        return -1;
    insertAt = std::clamp(insertAt, m_lo, m_hi);
    m_view.insert(size_t(insertAt), row);
    ++m_hi;
    ViewChanged();
    return insertAt;
}

int TDataSet::PlaceUpdatedRow(TRowId row, const TRecordValues&)
{
    int pos = ViewPosition(row);
    // Without conditions an update changes neither membership nor place.
    if (!HasRowConditions())
        return pos;
    const bool accepted = RowAccepted(row);
    if (pos >= 0 && !accepted) {
        m_view.erase(size_t(pos));
        --m_hi;
        ViewChanged();
        return -1;
    }
    // A row that now meets the conditions belongs at its place in the store's order, which is
    // found by building the view again.
    if (pos < 0 && accepted) {
        BuildView();
        return ViewPosition(row);
    }
    return pos;
}

void TDataSet::RemoveDeletedRow(TRowId row, const TRecordValues&)
{
    const int pos = ViewPosition(row);
    if (pos < 0)
        return;
    m_view.erase(size_t(pos));
    // Removing an entry shifts the window when it lies before its end. With a window of 2 to 5,
    // removing index 1 gives 1 to 4; removing index 6 changes nothing.
    if (pos < m_hi)
        --m_hi;
    if (pos < m_lo)
        --m_lo;
    ViewChanged();
}

void TDataSet::Resync(bool keepPosition)
{
    // Remembered as a row id, because the index loses its meaning once the view is rebuilt.
    const TRowId current = CurrentRow();
    PrepareMasterKey();
    BuildView();
    int pos = keepPosition ? ViewPosition(current) : -1;
    // If the former row is gone or not wanted, the cursor goes to the first row.
    if (pos < m_lo || pos >= m_hi)
        pos = m_hi > m_lo ? m_lo : -1;
    m_pos = pos;
    m_bof = pos < 0 || pos == m_lo;
    m_eof = pos < 0;
    CalculateFields();
    DataEvent(deDataSetChange);
}

// Moves without range check or events and leaves m_bof and m_eof to the caller; it only keeps the
// calculated values in step with the row.
void TDataSet::SetCurrentPosition(int pos)
{
    m_pos = pos;
    CalculateFields();
}

// Takes an index into the view. It is limited to the window only after CheckBrowseMode, since
// posting may change the number of rows: with four rows, 9 becomes 3.
void TDataSet::MoveToPosition(int pos)
{
    CheckBrowseMode();
    RunEvent(BeforeScroll);
    if (pos < m_lo || pos >= m_hi)
        pos = m_hi > m_lo ? std::clamp(pos, m_lo, m_hi - 1) : -1;
    SetCurrentPosition(pos);
    m_bof = pos < 0;
    m_eof = pos < 0;
    DataEvent(deDataSetChange);
    RunEvent(AfterScroll);
}

// ---------------------------------------------------------------- store changes through other cursors

void TDataSet::DeferError()
{
    // Has to be called from a catch block. The first error is kept, as later ones often only
    // follow from it.
    if (!m_deferredError)
        m_deferredError = std::current_exception();
}

// Reports what a store callback could not. The view is rebuilt first, so after the report the
// cursor is usable again; then the original error is raised once.
void TDataSet::RaiseDeferredError()
{
    if (!m_deferredError)
        return;
    std::exception_ptr error = m_deferredError;
    m_deferredError = nullptr;
    if (m_state == dsBrowse) {
        try {
            Resync(true);
        } catch (...) {
            m_deferredError = std::current_exception(); // still out of step: the next move tries again
            throw;
        }
    }
    std::rethrow_exception(error);
}

// Returns where the current row ends up. In the view 4, 6 with the cursor on 6, placing row 9
// before 4 moves the cursor from index 1 to 2. If the neighbour is not visible here, the row goes
// to the end.
int TDataSet::FollowInsert(TRowId row, TRowId before)
{
    const TRowId current = CurrentRow();
    const int beforePos = ViewPosition(before);
    PlaceInsertedRow(row, beforePos >= m_lo && beforePos <= m_hi ? beforePos : m_hi);
    return ViewPosition(current);
}

int TDataSet::FollowUpdate(TRowId row, const TRecordValues& oldValues)
{
    const TRowId current = CurrentRow();
    PlaceUpdatedRow(row, oldValues);
    return ViewPosition(current);
}

int TDataSet::FollowDelete(TRowId row, const TRecordValues& oldValues)
{
    const TRowId current = CurrentRow();
    const int oldPos = m_pos;
    RemoveDeletedRow(row, oldValues);
    // If the current row itself was deleted, its old index now holds the following row, and the
    // cursor stays there.
    return current == row ? oldPos : ViewPosition(current);
}

// Lets this cursor follow a row inserted through another one. The row is already stored, so errors
// are deferred to this cursor's next move and do not disturb the one that wrote it.
void TDataSet::StoreRowInserted(TRowId row, TRowId before)
{
    if (!Active())
        return;
    try {
        const int pos = FollowInsert(row, before);
        // A cursor that had no current row goes to the first one.
        m_pos = pos >= 0 ? pos : (m_hi > m_lo ? m_lo : -1);
        m_eof = m_eof && m_pos < 0;
        m_bof = m_bof && (m_pos < 0 || m_pos == m_lo);
        m_decision = {}; // used up: later rebuilds evaluate the row anew
        CalculateFields();
        DataEvent(deDataSetChange);
    } catch (...) {
        m_decision = {};
        DeferError();
    }
}

void TDataSet::StoreRowUpdated(TRowId row, const TRecordValues& oldValues)
{
    if (!Active())
        return;
    try {
        const int pos = FollowUpdate(row, oldValues);
        m_decision = {};
        // If the update hides the current row, the cursor goes to the first row of the window.
        m_pos = pos >= m_lo && pos < m_hi ? pos : (m_hi > m_lo ? m_lo : -1);
        if (m_pos < 0)
            m_bof = m_eof = true;
        CalculateFields();
        DataEvent(deDataSetChange);
    } catch (...) {
        m_decision = {};
        DeferError();
    }
}

void TDataSet::StoreRowDeleted(TRowId row, const TRecordValues& oldValues)
{
    if (!Active())
        return;
    try {
        int pos = FollowDelete(row, oldValues);
        // After the last row was deleted, the cursor steps back to the new last one.
        if (pos >= m_hi)
            pos = m_hi - 1;
        if (pos < m_lo)
            pos = m_hi > m_lo ? m_lo : -1;
        m_pos = pos;
        if (m_pos < 0)
            m_bof = m_eof = true;
        // The row being edited no longer exists, so there is nothing left to post to and the edit
        // is discarded.
        if (m_state == dsEdit && m_editRow == row) {
            m_editBuffer.clear();
            m_editRow = -1;
            SetState(dsBrowse);
        }
        CalculateFields();
        DataEvent(deDataSetChange);
    } catch (...) {
        DeferError();
    }
}

void TDataSet::StoreReset()
{
    if (!Active())
        return;
    try {
        if (m_state == dsEdit || m_state == dsInsert) {
            m_editBuffer.clear();
            m_editRow = -1;
            SetState(dsBrowse);
        }
        // Former row ids are not used after a reset; the cursor starts at the first row.
        Resync(false);
    } catch (...) {
        DeferError();
    }
}

// ---------------------------------------------------------------- navigation

bool TDataSet::IsEmpty() const
{
    // A record being inserted counts, although it is not in the view yet.
    return m_hi <= m_lo && m_state != dsInsert;
}

int TDataSet::RecordCount() const
{
    return Active() ? m_hi - m_lo : 0;
}

// Counts from 1 within the window; -1 stands for a new record or no row.
int TDataSet::RecNo() const
{
    if (m_state == dsInsert || m_pos < 0)
        return -1;
    return m_pos - m_lo + 1;
}

void TDataSet::SetRecNo(int recNo)
{
    CheckActive();
    CheckBrowseMode();
    if (m_pos < 0)
        return;
    // Numbers out of range go to the nearest end: with five rows, 0 gives the first and 9 the
    // fifth.
    const int target = std::clamp(m_lo + recNo - 1, m_lo, m_hi - 1);
    if (target != m_pos)
        MoveBy(target - m_pos);
}

void TDataSet::First()
{
    CheckActive();
    CheckBrowseMode();
    RunEvent(BeforeScroll);
    SetCurrentPosition(m_hi > m_lo ? m_lo : -1);
    // Set even though a row is current, so Prior returns at once. m_eof is set as well only when
    // there are no rows.
    m_bof = true;
    m_eof = m_pos < 0;
    DataEvent(deDataSetChange);
    RunEvent(AfterScroll);
}

void TDataSet::Last()
{
    CheckActive();
    CheckBrowseMode();
    RunEvent(BeforeScroll);
    SetCurrentPosition(m_hi > m_lo ? m_hi - 1 : -1);
    m_eof = true;
    m_bof = m_pos < 0;
    DataEvent(deDataSetChange);
    RunEvent(AfterScroll);
}

void TDataSet::Next()
{
    MoveBy(1);
}

void TDataSet::Prior()
{
    MoveBy(-1);
}

// Returns the distance really moved, with its sign. At index 3 of five rows, a move by 4 ends at
// index 4, sets m_eof and returns 1. Reaching the last row exactly does not set m_eof; only trying
// to go past it does, which loops that run until the end depend on.
int TDataSet::MoveBy(int distance)
{
    CheckActive();
    CheckBrowseMode();
    if (distance == 0 || (distance > 0 && m_eof) || (distance < 0 && m_bof))
        return 0;
    m_bof = m_eof = false;
    RunEvent(BeforeScroll);
    if (m_pos < 0) {
        m_bof = m_eof = true;
        RunEvent(AfterScroll);
        return 0;
    }
    int target = m_pos + distance;
    if (target >= m_hi) {
        target = m_hi - 1;
        m_eof = true;
    }
    if (target < m_lo) {
        target = m_lo;
        m_bof = true;
    }
    const int moved = target - m_pos;
    SetCurrentPosition(target);
    // A move blocked at the end changes no row, so there is no scroll event, though AfterScroll
    // still runs.
    if (moved != 0)
        DataEvent(deDataSetScroll, moved);
    RunEvent(AfterScroll);
    return moved;
}

// ---------------------------------------------------------------- editing

void TDataSet::CheckCanModify() const
{
    if (!CanModify())
        throw EDatabaseError(QStringLiteral("%1: Eine schreibgeschützte Datenmenge kann nicht geändert werden").arg(DataSetLabel(*this)));
}

void TDataSet::CheckNotEmpty() const
{
    if (m_pos < 0)
        throw EDatabaseError(QStringLiteral("%1: Der Vorgang ist bei einer leeren Datenmenge nicht möglich").arg(DataSetLabel(*this)));
}

// Repeats the step until it succeeds or the handler gives up, so a step must be repeatable after a
// failure. Without a handler, the error passes through unchanged.
void TDataSet::RunWithErrorEvent(const TDataSetErrorEvent& handler, const std::function<void()>& step)
{
    for (;;) {
        try {
            step();
            return;
        } catch (const Exception& error) {
            if (!handler)
                throw;
            // A handler that does not choose an action lets the error through.
            TDataAction action = daFail;
            handler(*this, error, action);
            if (action == daFail)
                throw;
            if (action == daAbort)
                Abort();
        }
    }
}

// Gives linked sources the chance to write pending input into the fields before the record is
// judged or posted.
void TDataSet::UpdateRecord()
{
    if (m_state != dsEdit && m_state != dsInsert)
        throw EDatabaseError(QStringLiteral("%1: Die Datenmenge ist nicht im Bearbeitungs- oder Einfügemodus").arg(DataSetLabel(*this)));
    DataEvent(deUpdateRecord);
}

// Returns only in browse state, otherwise it raises. A changed record is posted and an unchanged
// one cancelled. If posting fails, the exception stops the navigation that called this and the
// edit stays open. Errors deferred by store callbacks are reported here as well.
void TDataSet::CheckBrowseMode()
{
    CheckActive();
    DataEvent(deCheckBrowseMode);
    if (m_state == dsEdit || m_state == dsInsert) {
        UpdateRecord();
        if (m_modified)
            Post();
        else
            Cancel();
    }
    RaiseDeferredError();
}

void TDataSet::Edit()
{
    CheckActive();
    if (m_state == dsEdit || m_state == dsInsert)
        return;
    // With no row to edit, a new record is started.
    if (m_pos < 0) {
        Insert();
        return;
    }
    CheckCanModify();
    RunEvent(BeforeEdit);
    // Kept as a row id, since inserts and deletes through other cursors can shift m_pos during the
    // edit.
    m_editRow = CurrentRow();
    m_editBuffer = m_store->Row(m_editRow);
    SetState(dsEdit);
    CalculateFields();
    DataEvent(deRecordChange);
    RunEvent(AfterEdit);
}

void TDataSet::Insert()
{
    BeginInsertAppend(false);
}

void TDataSet::Append()
{
    BeginInsertAppend(true);
}

void TDataSet::BeginInsertAppend(bool append)
{
    CheckBrowseMode();
    CheckCanModify();
    RunEvent(BeforeInsert);
    RunEvent(BeforeScroll);
    // Insert places the record before the current row, Append at the end. m_pos itself is left
    // alone, so Cancel returns to the former row.
    m_insertAt = append || m_pos < 0 ? m_hi : m_pos;
    m_editRow = -1;
    m_editBuffer = TRecordValues(m_store->ColumnCount());
    // The state has to change before OnNewRecord runs, because fields accept values only while
    // editing or inserting.
    SetState(dsInsert);
    FillDetailFieldsFromMaster();
    CalculateFields();
    DoOnNewRecord();
    // Values from the master and from OnNewRecord are defaults, not input: a record left untouched
    // is cancelled and not posted.
    m_modified = false;
    DataEvent(deDataSetChange);
    RunEvent(AfterInsert);
    RunEvent(AfterScroll);
}

void TDataSet::FillDetailFieldsFromMaster()
{
    if (!HasMaster() || m_masterNone)
        return;
    // Puts the key straight into the buffer, so the new record belongs to the current master row,
    // without change events and even if the field is read-only.
    for (int i = 0; i < m_masterColumns.size(); ++i)
        m_editBuffer[m_masterColumns[i]] = m_masterKey[i];
}

void TDataSet::DoOnNewRecord()
{
    RunEvent(OnNewRecord);
}

void TDataSet::CheckRequiredFields()
{
    // Calculated and read-only fields are left out, since the user could not fill them in.
    for (TField* field : m_fields)
        if (field->Required() && !field->Calculated() && !field->ReadOnly() && field->IsNull())
            throw EDatabaseError(QStringLiteral("Feld '%1' muss einen Wert haben").arg(field->DisplayLabel()));
}

// BeforePost runs ahead of the check for required fields, so its handler can still supply values.
// If InternalPost fails, OnPostError may ask for another try. AfterPost is outside that loop: an
// error there does not post again.
void TDataSet::Post()
{
    CheckActive();
    UpdateRecord(); // raises outside edit and insert mode
    DataEvent(deCheckBrowseMode);
    RunEvent(BeforePost);
    CheckRequiredFields();
    RunWithErrorEvent(OnPostError, [this] { InternalPost(); });
    DataEvent(deDataSetChange);
    RunEvent(AfterPost);
}

// Works on a copy of the buffer, so a refused post leaves the edit open with its values, ready to
// be corrected or repeated.
void TDataSet::InternalPost()
{
    // All or nothing: every cursor over the store checks the new values and decides whether
    // it shows them before anything is written, here or on the server. Once the row is
    // stored, the post completes; a cursor that cannot follow reports at its next move.
    TRecordValues values = m_editBuffer;
    int pos = -1;
    int fallback = m_pos;
    std::exception_ptr afterWrite;
    if (m_state == dsInsert) {
        m_store->CheckRow(values, -1);
        if (!m_cachedUpdates)
            InternalInsertRow(values);
        // The store needs a neighbouring row instead of a view index; -1 puts the new row at the
        // end.
        const TRowId before = m_insertAt >= m_lo && m_insertAt < m_hi ? m_view[size_t(m_insertAt)] : -1;
        // Tells two failures apart: an unchanged version means the store refused the row, a
        // changed one means it is stored and something failed afterwards.
        const quint64 version = m_store->Version();
        // Read before inserting, as the id the new row will receive.
        const TRowId row = m_store->NextRowId();
        try {
            // Passing this names the writing cursor, which places the row itself below.
            m_store->InsertRow(std::move(values), before, this);
        } catch (...) {
            if (m_store->Version() == version)
                throw; // refused: nothing was stored
            afterWrite = std::current_exception();
        }
        if (m_cachedUpdates)
            m_updateLog.push_back({PendingUpdate::Insert, row, {}, -1});
        try {
            pos = PlaceInsertedRow(row, m_insertAt);
        } catch (...) {
            afterWrite = std::current_exception();
        }
        fallback = m_insertAt;
    } else {
        const TRowId row = m_editRow;
        TRecordValues oldValues = m_store->Row(row);
        m_store->CheckRow(values, row);
        if (!m_cachedUpdates)
            InternalUpdateRow(row, oldValues, values);
        const quint64 version = m_store->Version();
        try {
            m_store->UpdateRow(row, std::move(values), this);
        } catch (...) {
            if (m_store->Version() == version)
                throw;
            afterWrite = std::current_exception();
        }
        if (m_cachedUpdates) {
            // Only the first change of a row is logged, which keeps its original values. Changing
            // 1 to 2 and then to 3 leaves one entry with 1 as the old value, and a row that was
            // inserted stays logged as an insert.
            const bool logged = std::any_of(m_updateLog.begin(), m_updateLog.end(),
                                            [row](const PendingUpdate& u) { return u.row == row; });
            if (!logged)
                m_updateLog.push_back({PendingUpdate::Update, row, oldValues, -1});
        }
        try {
            pos = PlaceUpdatedRow(row, oldValues);
        } catch (...) {
            afterWrite = std::current_exception();
        }
    }
    m_decision = {};
    if (afterWrite) {
        // The row is stored but this cursor's view may have missed it: rebuild it after
        // the state is back to browse, and report then.
        m_deferredError = afterWrite;
        pos = -1;
    }
    // The row is not visible here or could not be placed, so the cursor goes to the nearest
    // remaining position.
    if (pos < 0)
        pos = m_hi > m_lo ? std::clamp(fallback, m_lo, m_hi - 1) : -1;
    m_editBuffer.clear();
    m_editRow = -1;
    m_pos = pos;
    m_bof = m_eof = pos < 0;
    SetState(dsBrowse);
    CalculateFields();
}

// Discards the buffer without touching the store. Outside edit and insert state it does nothing,
// so it can be called at any time.
void TDataSet::Cancel()
{
    if (m_state != dsEdit && m_state != dsInsert)
        return;
    DataEvent(deCheckBrowseMode);
    RunEvent(BeforeCancel);
    m_editBuffer.clear();
    m_editRow = -1;
    if (m_pos >= m_hi)
        m_pos = m_hi > m_lo ? m_hi - 1 : -1;
    SetState(dsBrowse);
    CalculateFields();
    DataEvent(deDataSetChange);
    RunEvent(AfterCancel);
}

void TDataSet::Delete()
{
    CheckActive();
    // A new record is not stored yet, so deleting it means cancelling it.
    if (m_state == dsInsert) {
        Cancel();
        return;
    }
    CheckNotEmpty();
    CheckCanModify();
    DataEvent(deCheckBrowseMode);
    RunEvent(BeforeDelete);
    RunEvent(BeforeScroll);
    // During an edit the edited row counts, wherever m_pos points by now.
    const TRowId row = m_state == dsEdit ? m_editRow : CurrentRow();
    const TRecordValues values = m_store->Row(row);
    // Runs before the store is touched: if it fails, the row remains here too.
    RunWithErrorEvent(OnDeleteError, [&] {
        if (!m_cachedUpdates)
            InternalDeleteRow(row, values);
    });
    if (m_cachedUpdates) {
        // Folds earlier log entries of the row into one result. A row inserted since the last
        // apply leaves no entry at all. An updated row leaves one delete entry with the values
        // from before its first update, and an untouched row one with its current values.
        TRecordValues original = values;
        bool inserted = false;
        for (auto it = m_updateLog.begin(); it != m_updateLog.end();) {
            if (it->row != row) {
                ++it;
                continue;
            }
            if (it->kind == PendingUpdate::Insert)
                inserted = true;
            else
                original = it->oldValues;
            it = m_updateLog.erase(it);
        }
        if (!inserted) {
            // Has to be taken before the row is removed; CancelUpdates uses it to put the row back
            // in its place.
            const TRowId successor = m_store->NaturalSuccessor(row);
            m_updateLog.push_back({PendingUpdate::Delete, row, original, successor});
        }
    }
    const int oldPos = m_pos;
    m_store->DeleteRow(row, this);
    RemoveDeletedRow(row, values);
    // The same index now shows the following row; after deleting the last row, the cursor moves to
    // the new last one.
    int pos = oldPos >= m_hi ? m_hi - 1 : oldPos;
    if (pos < m_lo)
        pos = m_hi > m_lo ? m_lo : -1;
    m_editBuffer.clear();
    m_editRow = -1;
    m_pos = pos;
    m_bof = m_eof = pos < 0;
    SetState(dsBrowse);
    CalculateFields();
    DataEvent(deDataSetChange);
    RunEvent(AfterDelete);
    RunEvent(AfterScroll);
}

// Assigns the values to the fields by index. An invalid QVariant skips its field, which keeps its
// default, and surplus values are ignored. If an assignment raises, the dataset stays in insert
// state.
void TDataSet::AppendRecord(const QVariantList& values)
{
    Append();
    for (int i = 0; i < values.size() && i < FieldCount(); ++i)
        if (!m_fields[i]->Calculated() && values[i].isValid())
            m_fields[i]->SetValue(values[i]);
    Post();
}

void TDataSet::InsertRecord(const QVariantList& values)
{
    Insert();
    for (int i = 0; i < values.size() && i < FieldCount(); ++i)
        if (!m_fields[i]->Calculated() && values[i].isValid())
            m_fields[i]->SetValue(values[i]);
    Post();
}

void TDataSet::InternalRefresh()
{
}

// Settles a pending edit first, then rebuilds the view and stays on the same row if it is still
// visible.
void TDataSet::Refresh()
{
    CheckBrowseMode();
    RunEvent(BeforeRefresh);
    InternalRefresh();
    Resync(true);
    RunEvent(AfterRefresh);
}

// ---------------------------------------------------------------- locate

TRowId TDataSet::FindRow(const QList<TField*>& fields, const QVariantList& keys, TLocateOptions options)
{
    // Finds the first matching row in view order, or -1, without moving the cursor. An exact
    // search on stored columns asks the store for candidates; partial keys and calculated fields
    // need a pass through the window.
    const bool caseInsensitive = options.testFlag(loCaseInsensitive);
    const bool partial = options.testFlag(loPartialKey);
    TRecordValues converted;
    bool indexable = !partial;
    for (int i = 0; i < fields.size(); ++i) {
        QVariant key;
        if (!ValueCompare::TryConvertKey(fields[i]->DataType(), keys[i], key)) {
            if (!partial)
                return -1; // a key that cannot be a value of the field matches nothing
            // A partial key need not be a full value of the field's type, so it is kept as given.
            key = keys[i];
        }
        converted.append(key);
        if (fields[i]->Calculated())
            indexable = false;
    }
    if (indexable) {
        QList<int> columns;
        for (TField* field : fields)
            columns.append(field->m_column);
        // Candidates may include rows this cursor does not show and need not come in view order,
        // so the visible one with the lowest position wins.
        int best = -1;
        for (TRowId row : m_store->LocateCandidates(columns, converted, caseInsensitive)) {
            const int pos = ViewPosition(row);
            if (pos >= m_lo && pos < m_hi && (best < 0 || pos < best))
                best = pos;
        }
        return best < 0 ? -1 : m_view[size_t(best)];
    }
    for (int pos = m_lo; pos < m_hi; ++pos) {
        const TRowId row = m_view[size_t(pos)];
        std::vector<QVariant> calc;
        bool match = true;
        for (int i = 0; i < fields.size() && match; ++i) {
            const TField* field = fields[i];
            QVariant value;
            if (field->Calculated()) {
                // Calculated at most once per row, and only if the comparison gets as far as a
                // calculated field.
                if (calc.empty())
                    calc = CalcValuesFor(row);
                value = calc[size_t(field->m_calcSlot)];
            } else {
                value = m_store->Value(row, field->m_column);
            }
            // Prefix comparison applies to text fields with a non-null key: "Ber" finds "Berlin".
            // Other fields are compared for equality even in a partial search.
            if (partial && ValueCompare::IsText(field->DataType()) && !converted[i].isNull()) {
                match = !value.isNull()
                        && value.toString().startsWith(converted[i].toString(),
                                                       caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
            } else {
                match = ValueCompare::HashKey(field->DataType(), value, caseInsensitive)
                        == ValueCompare::HashKey(field->DataType(), converted[i], caseInsensitive);
            }
        }
        if (match)
            return row;
    }
    return -1;
}

namespace {

// A single field accepts a bare value, several fields need a list. Callers compare the number of
// values with the number of fields and raise if they differ.
QVariantList KeyList(int fieldCount, const QVariant& keyValues)
{
    if (fieldCount == 1 && keyValues.typeId() != QMetaType::QVariantList)
        return {keyValues};
    return keyValues.toList();
}

} // namespace

// Moves to the first match and returns true. Without a match the cursor stays and AfterScroll does
// not run, though BeforeScroll already has.
bool TDataSet::Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options)
{
    CheckBrowseMode();
    const QList<TField*> fields = GetFieldList(keyFields);
    const QVariantList keys = KeyList(int(fields.size()), keyValues);
    if (keys.size() != fields.size())
        throw EDatabaseError(QStringLiteral("%1: %2 Schlüsselwerte für die %3 Felder '%4' angegeben")
                                 .arg(DataSetLabel(*this)).arg(keys.size()).arg(fields.size()).arg(keyFields));
    RunEvent(BeforeScroll);
    const TRowId row = FindRow(fields, keys, options);
    if (row < 0)
        return false;
    SetCurrentPosition(ViewPosition(row));
    m_bof = m_eof = false;
    DataEvent(deDataSetChange);
    RunEvent(AfterScroll);
    return true;
}

bool TDataSet::LocateIC(const QString& keyFields, const QVariant& keyValues)
{
    return Locate(keyFields, keyValues, loCaseInsensitive);
}

// Reads from a matching row without moving the cursor or ending an edit. One result field gives
// its bare value, several give a list, and no match gives an invalid QVariant.
QVariant TDataSet::Lookup(const QString& keyFields, const QVariant& keyValues, const QString& resultFields)
{
    CheckActive();
    const QList<TField*> fields = GetFieldList(keyFields);
    const QVariantList keys = KeyList(int(fields.size()), keyValues);
    if (keys.size() != fields.size())
        throw EDatabaseError(QStringLiteral("%1: %2 Schlüsselwerte für die %3 Felder '%4' angegeben")
                                 .arg(DataSetLabel(*this)).arg(keys.size()).arg(fields.size()).arg(keyFields));
    const QList<TField*> results = GetFieldList(resultFields);
    const TRowId row = FindRow(fields, keys, {});
    if (row < 0)
        return {};
    // RecordValue counts from the start of the window, not of the view.
    const int index = ViewPosition(row) - m_lo;
    if (results.size() == 1)
        return RecordValue(index, *results[0]);
    QVariantList values;
    for (TField* field : results)
        values.append(RecordValue(index, *field));
    return values;
}

// ---------------------------------------------------------------- bookmarks

TBookmark TDataSet::GetBookmark() const
{
    // A new record has no row id yet that a bookmark could hold.
    if (m_state == dsInsert)
        return {};
    return {CurrentRow()};
}

// The row must still exist and also be visible to this cursor; a filter can make a bookmark
// invalid for a while.
bool TDataSet::BookmarkValid(const TBookmark& bookmark) const
{
    if (bookmark.IsNull() || !m_store || !m_store->IsLive(bookmark.Row))
        return false;
    const int pos = ViewPosition(bookmark.Row);
    return pos >= m_lo && pos < m_hi;
}

void TDataSet::GotoBookmark(const TBookmark& bookmark)
{
    CheckBrowseMode();
    if (!BookmarkValid(bookmark))
        throw EDatabaseError(QStringLiteral("%1: Datensatz nicht gefunden").arg(DataSetLabel(*this)));
    RunEvent(BeforeScroll);
    SetCurrentPosition(ViewPosition(bookmark.Row));
    m_bof = m_eof = false;
    DataEvent(deDataSetChange);
    RunEvent(AfterScroll);
}

// A null bookmark sorts before others. Positions in the view decide, but if either row is not
// visible, both are compared by row id, so the two scales are never mixed.
int TDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) const
{
    if (a.IsNull() || b.IsNull())
        return a.IsNull() == b.IsNull() ? 0 : (a.IsNull() ? -1 : 1);
    int pa = ViewPosition(a.Row), pb = ViewPosition(b.Row);
    if (pa < 0 || pb < 0) {
        pa = a.Row;
        pb = b.Row;
    }
    return pa < pb ? -1 : (pa > pb ? 1 : 0);
}

// ---------------------------------------------------------------- filters

void TDataSet::SetFiltered(bool on)
{
    if (on == m_filtered)
        return;
    ChangeFilter(m_filterText, m_filterOptions, on);
}

void TDataSet::SetFilter(const QString& text)
{
    if (text == m_filterText)
        return;
    ChangeFilter(text, m_filterOptions, m_filtered);
}

void TDataSet::SetFilterOptions(TFilterOptions options)
{
    if (options == m_filterOptions)
        return;
    ChangeFilter(m_filterText, options, m_filtered);
}

// Changes text, options and switch together or not at all. The new filter is compiled before
// anything is touched, and if it fails while the view is rebuilt, the former filter, view and
// position come back. On a closed dataset the settings are only stored.
void TDataSet::ChangeFilter(const QString& text, TFilterOptions options, bool filtered)
{
    if (!Active()) { // compiled when the dataset opens
        m_filterText = text;
        m_filterOptions = options;
        m_filtered = filtered;
        m_filterCompiled = false;
        m_filterPredicate = {};
        return;
    }
    CheckBrowseMode();
    // Extends the message of the exception in flight; the plain rethrow after it passes on the
    // same object.
    auto notChanged = [&](Exception& error) {
        error.SetMessage(QStringLiteral("%1: Filter '%2' nicht angewendet, der Filter bleibt, wie er war: %3")
                             .arg(DataSetLabel(*this), text, error.Message()));
    };
    TFilterPredicate predicate;
    if (filtered && !text.trimmed().isEmpty()) {
        if (!FilterCompiler)
            throw EDatabaseError(QStringLiteral("%1: Es ist kein Ausdrucksauswerter geladen, der den Filter '%2' anwenden kann")
                                     .arg(DataSetLabel(*this), text));
        try {
            predicate = FilterCompiler(*this, text, options);
        } catch (Exception& error) {
            notChanged(error);
            throw;
        }
    }
    // What a failed rebuild must restore (evaluating the new filter on a row can fail too).
    const QString oldText = m_filterText;
    const TFilterOptions oldOptions = m_filterOptions;
    const bool oldFiltered = m_filtered;
    TFilterPredicate oldPredicate = m_filterPredicate;
    const bool oldCompiled = m_filterCompiled;
    // Rebuilding gives the cursor a new list and leaves this one as it is.
    std::shared_ptr<TViewRows::List> oldView = m_view.Shared();
    const int oldLo = m_lo, oldHi = m_hi, oldPos = m_pos;
    const bool oldBof = m_bof, oldEof = m_eof;

    m_filterText = text;
    m_filterOptions = options;
    m_filtered = filtered;
    m_filterPredicate = std::move(predicate);
    // Also true when filtering is off and nothing was compiled: switching it on comes through here
    // again and compiles then.
    m_filterCompiled = true;
    try {
        Resync(false);
        First();
    } catch (Exception& error) {
        m_filterText = oldText;
        m_filterOptions = oldOptions;
        m_filtered = oldFiltered;
        m_filterPredicate = std::move(oldPredicate);
        m_filterCompiled = oldCompiled;
        m_view.Share(std::move(oldView));
        m_lo = oldLo;
        m_hi = oldHi;
        m_pos = oldPos;
        m_bof = oldBof;
        m_eof = oldEof;
        ViewChanged();
        CalculateFields();
        // Sources may already have seen the new rows, so they are told to read the restored ones.
        DataEvent(deDataSetChange);
        notChanged(error);
        throw;
    }
}

// ---------------------------------------------------------------- master-detail

TDataSource* TDataSet::MasterSource() const
{
    return m_masterSource.data();
}

void TDataSet::SetMasterSource(TDataSource* source)
{
    if (source == m_masterSource)
        return;
    // A dataset that is its own master would react to its own moves by selecting its rows again.
    if (source && source->DataSet() == this)
        throw EDatabaseError(QStringLiteral("%1: Zirkuläre Datenverknüpfungen sind nicht zulässig").arg(DataSetLabel(*this)));
    m_masterSource = source;
    m_masterLink.reset();
    if (source) {
        // The old link is gone before the new one is attached, so the former master no longer
        // triggers a new selection.
        m_masterLink = std::make_unique<TMasterDataLink>(*this);
        m_masterLink->SetDataSource(source);
    }
    if (Active())
        MasterChanged();
}

void TDataSet::SetMasterFields(const QString& fields)
{
    m_masterFields = fields;
    if (Active())
        MasterChanged();
}

void TDataSet::SetDetailFields(const QString& fields)
{
    m_detailFields = fields;
    if (Active())
        MasterChanged();
}

void TDataSet::MasterChanged()
{
    if (!Active())
        return;
    // A pending edit has to be posted while the old key still applies; with the new one, the
    // record would be judged against the wrong master row.
    CheckBrowseMode();
    PrepareMasterKey();
    BuildView();
    First();
}

// ---------------------------------------------------------------- cached updates

void TDataSet::SetCachedUpdates(bool on)
{
    if (on == m_cachedUpdates)
        return;
    // Later posts would bypass the log while older changes still wait in it.
    if (!on && UpdatesPending())
        throw EDatabaseError(QStringLiteral("%1: Zuerst die ausstehenden Änderungen übernehmen oder verwerfen").arg(DataSetLabel(*this)));
    m_cachedUpdates = on;
}

// Sends the logged changes in the order they were made. An entry is removed only after it
// succeeded, so when one raises, it stays at the front and the next call resumes with it.
void TDataSet::ApplyUpdates()
{
    CheckBrowseMode();
    while (!m_updateLog.empty()) {
        const PendingUpdate update = m_updateLog.front();
        switch (update.kind) {
        case PendingUpdate::Insert: {
            TRecordValues values = m_store->Row(update.row);
            const TRecordValues before = values;
            InternalInsertRow(values);
            // InternalInsertRow may amend the values; the stored row then takes them over. Passing
            // null as the writer means this cursor is to follow the change as well.
            if (values != before)
                m_store->UpdateRow(update.row, values, nullptr);
            break;
        }
        case PendingUpdate::Update: {
            TRecordValues values = m_store->Row(update.row);
            const TRecordValues before = values;
            InternalUpdateRow(update.row, update.oldValues, values);
            if (values != before)
                m_store->UpdateRow(update.row, values, nullptr);
            break;
        }
        case PendingUpdate::Delete:
            InternalDeleteRow(update.row, update.oldValues);
            break;
        }
        m_updateLog.erase(m_updateLog.begin());
    }
}

void TDataSet::CancelUpdates()
{
    if (m_state == dsEdit || m_state == dsInsert)
        Cancel();
    // Undone from the newest to the oldest, so that each step meets the store as it was right
    // after the change it reverses.
    while (!m_updateLog.empty()) {
        const PendingUpdate update = m_updateLog.back();
        m_updateLog.pop_back();
        switch (update.kind) {
        case PendingUpdate::Insert:
            m_store->DeleteRow(update.row, nullptr);
            break;
        case PendingUpdate::Update:
            m_store->UpdateRow(update.row, update.oldValues, nullptr);
            break;
        case PendingUpdate::Delete:
            // Goes back before its former successor, or to the end if that row no longer exists.
            m_store->InsertRow(update.oldValues, m_store->IsLive(update.before) ? update.before : -1, nullptr);
            break;
        }
    }
    if (Active())
        Resync(true);
}

// ---------------------------------------------------------------- reading for views

QVariant TDataSet::RecordValue(int index, const TField& field) const
{
    // The index counts visible rows from 0, which lets views read rows without moving the cursor.
    const int pos = m_lo + index;
    if (!Active() || index < 0 || pos >= m_hi)
        return {};
    const TRowId row = m_view[size_t(pos)];
    // The current or edited row is read through GetFieldValue to include unsaved input. While
    // inserting, the buffer belongs to the new record, so listed rows come from the store.
    if ((m_state == dsEdit && row == m_editRow) || pos == m_pos)
        if (m_state != dsInsert)
            return GetFieldValue(field);
    if (field.Calculated())
        return CalcValuesFor(row)[size_t(field.m_calcSlot)];
    return field.m_column >= 0 ? m_store->Value(row, field.m_column) : QVariant();
}

TBookmark TDataSet::RecordBookmark(int index) const
{
    const int pos = m_lo + index;
    if (!Active() || index < 0 || pos >= m_hi)
        return {};
    return {m_view[size_t(pos)]};
}

// Reverse of RecordBookmark: the index within the window, or -1 if this cursor does not show the
// row.
int TDataSet::BookmarkIndex(const TBookmark& bookmark) const
{
    if (!Active() || bookmark.IsNull())
        return -1;
    const int pos = ViewPosition(bookmark.Row);
    return pos >= m_lo && pos < m_hi ? pos - m_lo : -1;
}
