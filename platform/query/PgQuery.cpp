/*
 * Runs a PostgreSQL statement as a dataset and writes edited rows back to one of its tables.
 * Opening either takes the whole result at once or streams it: the first row opens the dataset, a
 * zero-interval timer then takes batches in short steps, and FetchAllRows drains the rest. While a
 * stream runs, m_streamLock keeps a lock on the connection; EndStream gives it up, whether the
 * result was complete or cut off. Edits resolve the table and its key columns once, send
 * parameterised SQL and are kept only when exactly one row was hit.
 */
#include "platform/query/PgQuery.h"

#include "platform/data/ValueCompare.h"
#include "platform/db/PgSqlText.h"

#include <QElapsedTimer>
#include <QTimeZone>
#include <QHash>
#include <libpq-fe.h>
#include <malloc.h>

namespace {

// A libpq result handed to the row store as it is; cells are parsed when read.
class TPgResultRows : public IRowSource
{
public:
    // The column types are looked up once here, because Value needs one for each cell it parses.
    explicit TPgResultRows(std::shared_ptr<const TPgResult> result)
        : m_result(std::move(result))
    {
        for (int c = 0; c < m_result->ColumnCount(); ++c)
            m_types.push_back(m_result->ColumnType(c));
    }

    int RowCount() const override { return m_result->RowCount(); }

    QVariant Value(int row, int column) const override
    {
        if (m_result->IsNull(row, column))
            return {};
        return PgTypes::FromText(m_types[size_t(column)], m_result->RawValue(row, column), m_result->RawLength(row, column),
                                 PQfname(m_result->Handle(), column));
    }

private:
    // Shared ownership keeps the raw cell text in memory for as long as the store holds this
    // source.
    std::shared_ptr<const TPgResult> m_result;
    std::vector<PgTypes::Oid> m_types;
};

// Rows read one by one, copied into one buffer per batch: libpq's result per row costs a
// few kilobytes, far more than the row itself, so it is freed as soon as it is copied.
class TPgRowBatch : public IRowSource
{
public:
    explicit TPgRowBatch(const TPgResult& shape)
    {
        for (int c = 0; c < shape.ColumnCount(); ++c) {
            m_types.push_back(shape.ColumnType(c));
            // Copied, because libpq's name pointer dies with its result, and the batch outlives
            // the result of the single row.
            m_names.push_back(QByteArray(PQfname(shape.Handle(), c)));
        }
    }

    void Add(const TPgResult& row)
    {
        for (int c = 0; c < int(m_types.size()); ++c) {
            if (row.IsNull(0, c)) {
                // A NULL still takes a slot, so that cell numbers stay regular. Length -1 tells it
                // from an empty text, whose length is 0.
                m_starts.push_back(0);
                m_lengths.push_back(-1);
                continue;
            }
            const int length = row.RawLength(0, c);
            // An offset and not a pointer, since m_data may move in memory as it grows.
            m_starts.push_back(qint64(m_data.size()));
            m_lengths.push_back(length);
            m_data.append(row.RawValue(0, c), size_t(length));
        }
        ++m_rows;
    }

    int RowCount() const override { return m_rows; }

    // A full batch gives back what its buffers grew beyond it: many batches of a long
    // result would otherwise hold a third more than their rows.
    void Squeeze()
    {
        m_data.shrink_to_fit();
        m_starts.shrink_to_fit();
        m_lengths.shrink_to_fit();
    }

    QVariant Value(int row, int column) const override
    {
        // Cells lie row by row: in a batch of three columns, row 2, column 1 is cell 2 * 3 + 1 =
        // 7.
        const size_t cell = size_t(row) * m_types.size() + size_t(column);
        if (m_lengths[cell] < 0)
            return {};
        return PgTypes::FromText(m_types[size_t(column)], m_data.data() + m_starts[cell], m_lengths[cell],
                                 m_names[size_t(column)].constData());
    }

private:
    std::vector<PgTypes::Oid> m_types;
    std::vector<QByteArray> m_names;
    std::string m_data;
    std::vector<qint64> m_starts;
    std::vector<int> m_lengths;
    int m_rows = 0;
};

// The rows of a batch from `offset` on: the part of the oldest batch still inside a row window.
class TRowSlice : public IRowSource
{
public:
    TRowSlice(std::shared_ptr<const IRowSource> rows, int offset)
        : m_rows(std::move(rows)), m_offset(offset)
    {
    }
    // With a batch of 20000 rows and an offset of 8000 the slice has 12000 rows, and its row 0 is
    // row 8000 of the batch.
    int RowCount() const override { return m_rows->RowCount() - m_offset; }
    QVariant Value(int row, int column) const override { return m_rows->Value(row + m_offset, column); }

private:
    std::shared_ptr<const IRowSource> m_rows;
    int m_offset;
};

// Rows per batch handed to the store; a step of the event loop also ends after kStreamStepMs.
constexpr int kStreamBatch = 20000;
constexpr int kStreamStepMs = 8;

QString label(const TDataSet& dataSet)
{
    return dataSet.Name().isEmpty() ? QStringLiteral("TPgQuery") : dataSet.Name();
}

// Decides for an update whether a column has to be sent. NULLs are settled before the typed
// comparison: two NULLs are equal, a NULL and a value are not.
bool sameValue(TFieldType type, const QVariant& a, const QVariant& b)
{
    const bool aNull = !a.isValid() || a.isNull();
    const bool bNull = !b.isValid() || b.isNull();
    if (aNull || bNull)
        return aNull == bNull;
    return ValueCompare::Compare(type, a, b) == 0;
}

// One fixed name is enough even if the caller has a savepoint of the same name: ROLLBACK TO and
// RELEASE act on the latest one.
const QString kSavepoint = QStringLiteral("qor_write_row");

} // namespace

// What a write needs to know about its table. The lists run in parallel: names[k] belongs to
// columns[k] and keyNames[k] to keyColumns[k]. The key columns are also contained in columns, and
// the RETURNING list follows the order of names.
struct TPgQuery::WriteTarget {
    QString table;        // as the server spells it in SQL (quoted where needed)
    QList<int> columns;   // dataset columns that belong to the table
    QStringList names;    // their quoted column names in the table
    QList<int> keyColumns;
    QStringList keyNames;
};

TPgQuery::TPgQuery(QObject* owner)
    : TDataSet(owner)
{
}

TPgQuery::~TPgQuery()
{
    // Close here, while this class's overrides still exist.
    try {
        // Errors are swallowed, because an exception that leaves a destructor ends the program.
        Close();
    } catch (...) {
    }
}

void TPgQuery::SetConnection(TPgConnection* connection)
{
    if (connection == m_connection)
        return;
    // Closing comes first, as it may still have to cancel a stream on the old connection. The
    // write target is dropped because its names were resolved there.
    Close();
    m_connection = connection;
    m_target.reset();
}

// Closes the dataset and rebuilds the parameter and macro lists from the new text, carrying values
// over by name without regard to case. Going from :a, :b to :b, :c keeps the value of b and leaves
// c unset. The new lists are built aside because the old ones are still searched meanwhile;
// references from ParamByName and MacroByName do not survive this call.
void TPgQuery::SetSQL(const QString& sql)
{
    Close();
    m_sql = sql;
    m_target.reset();
    QList<TPgParam> params;
    for (const QString& name : PgSqlText::ParamNames(sql)) {
        params.append(TPgParam(name));
        if (const TPgParam* old = FindParam(name))
            params.back().SetValue(old->Value());
    }
    m_params = std::move(params);
    QList<TPgMacro> macros;
    for (const QString& name : PgSqlText::MacroNames(sql)) {
        macros.append(TPgMacro(name));
        for (const TPgMacro& old : std::as_const(m_macros))
            if (old.Name().compare(name, Qt::CaseInsensitive) == 0)
                macros.back().SetValue(old.Value());
    }
    m_macros = std::move(macros);
}

TPgParam* TPgQuery::FindParam(const QString& name)
{
    for (TPgParam& p : m_params)
        if (p.Name().compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

TPgParam& TPgQuery::ParamByName(const QString& name)
{
    if (TPgParam* p = FindParam(name))
        return *p;
    throw EDatabaseError(QStringLiteral("%1: Parameter '%2' nicht gefunden").arg(label(*this), name));
}

TPgMacro& TPgQuery::MacroByName(const QString& name)
{
    for (TPgMacro& m : m_macros)
        if (m.Name().compare(name, Qt::CaseInsensitive) == 0)
            return m;
    throw EDatabaseError(QStringLiteral("%1: Makro '%2' nicht gefunden").arg(label(*this), name));
}

// The cached write target depends on this name, so the next write resolves it again. The rows
// already open are not touched.
void TPgQuery::SetUpdatingTable(const QString& table)
{
    m_updatingTable = table;
    m_target.reset();
}

void TPgQuery::SetKeyFields(const QString& fields)
{
    m_keyFields = fields;
    m_target.reset();
}

TFieldType TPgQuery::FieldTypeOf(PgTypes::Oid type)
{
    switch (type) {
    case PgTypes::Bool: return ftBoolean;
    case PgTypes::Int2: return ftSmallint;
    case PgTypes::Int4: return ftInteger;
    case PgTypes::Int8:
    // An oid is an unsigned 32-bit number; values above 2147483647 would not fit a signed integer
    // field.
    case PgTypes::ObjectId: return ftLargeint;
    case PgTypes::Float4:
    case PgTypes::Float8: return ftFloat;
    case PgTypes::Numeric: return ftFMTBCD;
    case PgTypes::Bytea: return ftBlob;
    case PgTypes::Date: return ftDate;
    case PgTypes::Time:
    case PgTypes::TimeTz: return ftTime;
    case PgTypes::Timestamp:
    case PgTypes::TimestampTz: return ftTimeStamp;
    case PgTypes::Text:
    case PgTypes::Json:
    case PgTypes::Jsonb:
    case PgTypes::Xml: return ftWideMemo;
    // Varchar and char columns end here too, as does any type without a case of its own.
    default: return ftWideString;
    }
}

TPgConnection& TPgQuery::CheckConnection() const
{
    if (!m_connection)
        throw EDatabaseError(QStringLiteral("%1: keine Verbindung zugewiesen").arg(label(*this)));
    return *m_connection;
}

TPgValues TPgQuery::ParamValues() const
{
    TPgValues values;
    for (const TPgParam& p : std::as_const(m_params))
        values.Set(p.Name(), p.Value());
    return values;
}

TPgValues TPgQuery::MacroValues() const
{
    TPgValues values;
    for (const TPgMacro& m : std::as_const(m_macros))
        values.Set(m.Name(), m.Value());
    return values;
}

TPgResult TPgQuery::RunQuery()
{
    return CheckConnection().Execute(m_sql, ParamValues(), MacroValues());
}

qint64 TPgQuery::ExecSQL()
{
    m_rowsAffected = RunQuery().AffectedRows();
    return m_rowsAffected;
}

std::shared_ptr<const TPgResult> TPgQuery::Fetch()
{
    auto result = std::make_shared<const TPgResult>(CheckConnection().Execute(OpenSQL(), ParamValues(), MacroValues()));
    // No columns means a statement such as an UPDATE without RETURNING. It has already run by now,
    // so the number of affected rows travels with the exception and the caller need not run it
    // again.
    if (result->ColumnCount() == 0) {
        m_rowsAffected = result->AffectedRows();
        throw EPgNoResultSet(QStringLiteral("%1: Die Anweisung liefert keine Ergebnismenge").arg(label(*this)), m_rowsAffected);
    }
    return result;
}

void TPgQuery::DefineFields(const TPgResult& result)
{
    FieldDefs().Clear();
    m_origins.clear();
    for (int c = 0; c < result.ColumnCount(); ++c) {
        // Same-named columns (a join's two ids) get a number, as field names must be unique.
        const QString base = result.ColumnName(c);
        QString name = base;
        // The first repeat of id becomes id_1, the next id_2; a number whose name an earlier
        // column already has is passed over.
        for (int n = 1; FieldDefs().IndexOf(name) >= 0; ++n)
            name = base + u'_' + QString::number(n);
        const PgTypes::Oid type = result.ColumnType(c);
        const int modifier = result.ColumnTypeModifier(c);
        // The server stores the declared length plus 4 as modifier: varchar(20) arrives as 24 and
        // gives size 20. Without a declared length the modifier is -1, and the size stays 0.
        const bool sized = (type == PgTypes::Varchar || type == PgTypes::Bpchar) && modifier >= 4;
        FieldDefs().Add(name, FieldTypeOf(type), sized ? modifier - 4 : 0);
        // One entry per result column, in the order of the field definitions, so that a field's
        // index also finds its table, table column and server type when writing.
        m_origins.append({result.ColumnTable(c), result.ColumnTableColumn(c), type});
    }
}

void TPgQuery::InternalOpen()
{
    m_streamError.reset();
    m_rowsDropped = 0;
    m_windowBatches.clear();
    m_windowOffset = 0;
    m_streamedBytes = 0;
    // Measured before the statement runs: TakeStreamRows subtracts it to see how much the heap has
    // grown since the open.
    m_heapAtOpen = m_streamByteLimit > 0 ? HeapInUse() : 0;
    if (m_streaming) {
        OpenStreaming();
        return;
    }
    const auto result = Fetch();
    DefineFields(*result);
    CreateStore();
    Store().AppendSource(std::make_shared<TPgResultRows>(result));
}

// Sends the statement and waits for its first result only, because that already carries the column
// descriptions and decides whether there is a result set at all. The lock stays local until
// everything that can fail has passed, so an exception releases it; after that it moves to
// m_streamLock.
void TPgQuery::OpenStreaming()
{
    TPgConnection& c = CheckConnection();
    auto lock = std::make_unique<TPgConnectionLock>(c);
    const quint64 id = c.SendQuery(OpenSQL(), ParamValues(), MacroValues());
    TPgResult first;
    try {
        if (OnStreamWait) {
            // The caller keeps its thread responsive while the server works on the first row.
            for (;;) {
                // Polls without blocking. An empty poll with the stream still active waits briefly
                // and then calls the hook, so OnStreamWait runs again and again until the first
                // result is there.
                first = c.NextRow(false);
                if (first.IsValid() || !c.StreamActive())
                    break;
                c.WaitForStream(10);
                OnStreamWait();
            }
        } else {
            first = c.NextRow(true);
        }
    } catch (...) {
        // The cancel has to come before the local lock is released, which happens as the exception
        // leaves the method.
        c.CancelStream();
        throw;
    }
    if (!first.IsValid() || first.ColumnCount() == 0) {
        // A valid result without columns reports its affected rows; -1 stands for a stream that
        // ended without any result.
        const qint64 affected = first.IsValid() ? first.AffectedRows() : -1;
        c.CancelStream();
        m_rowsAffected = affected;
        throw EPgNoResultSet(QStringLiteral("%1: Die Anweisung liefert keine Ergebnismenge").arg(label(*this)), affected);
    }
    // The statement's final result describes the columns of an empty result as well.
    DefineFields(first);
    CreateStore();
    if (first.RowCount() == 0)
        return; // all there is; the statement ran once
    try {
        // The first row counts against the byte limit as well, so a single oversized row already
        // makes the open fail.
        CountStreamedBytes(first);
    } catch (...) {
        c.CancelStream();
        throw;
    }
    // The first row forms a batch of its own, which lets the dataset open with something to show.
    // Its shape also supplies the column types and names.
    auto batch = std::make_shared<TPgRowBatch>(first);
    batch->Add(first);
    // With a row window the batches are remembered here too, as TrimToWindow rebuilds the store
    // from them.
    if (m_rowWindow > 0)
        m_windowBatches.push_back(batch);
    Store().AppendSource(std::move(batch));
    // From here on the stream counts as running: TakeStreamRows and StreamStep go by this lock.
    // The id lets them notice later that the connection has ended this stream.
    m_streamLock = std::move(lock);
    m_streamId = id;
    // The rest arrives while the event loop runs.
    if (!m_streamTimer) {
        // Created once and reused by later opens. With an interval of 0 it fires whenever the
        // event loop has dealt with its pending events.
        m_streamTimer = new QTimer(this);
        m_streamTimer->setInterval(0);
        connect(m_streamTimer, &QTimer::timeout, this, [this] { StreamStep(); });
    }
    m_streamTimer->start();
}

void TPgQuery::StreamStep()
{
    // No exception may cross the event loop: a failure cuts the result off and is kept
    // for the caller (StreamError, FetchAllRows, OnStreamEnd).
    try {
        TakeStreamRows(false);
    } catch (...) {
        // A failure while reading has already been recorded by TakeStreamRows. Other failures, for
        // instance from showing the rows, are recorded here and end the stream.
        if (!m_streamError)
            CutOffStream(Exception::FromCurrent());
    }
    // The lock still being held means more rows are to come. Once it is gone, the result is
    // complete or cut off and the end is reported.
    if (m_streamLock)
        return;
    try {
        if (OnStreamEnd)
            OnStreamEnd(*this);
    } catch (const std::exception& e) {
        qWarning("%s: Fehler in OnStreamEnd: %s", qPrintable(label(*this)), e.what());
    } catch (...) {
        qWarning("%s: Unbekannter Fehler in OnStreamEnd", qPrintable(label(*this)));
    }
}

// Reads streamed rows into batches, hands them to the store and then updates the view. With wait
// false it is one timer step, ended by a full batch, by the time limit or by a lack of data. With
// wait true it reads to the end, and for a result that was cut off earlier it raises the kept
// error again. An error on the way keeps the rows that arrived, ends the stream and is raised.
void TPgQuery::TakeStreamRows(bool wait)
{
    if (!m_streamLock) {
        if (wait && m_streamError)
            m_streamError->Raise();
        return;
    }
    if (!wait && State() != dsBrowse)
        return; // an edit in progress keeps its view; the rows wait in the connection
    TPgConnection& c = CheckConnection();
    // Rows appended later get ids from this value on, which is how ShowArrivedRows finds the new
    // ones.
    const TRowId from = Store().Capacity();
    std::shared_ptr<TPgRowBatch> batch;
    bool took = false;
    const auto flush = [&] {
        if (!batch)
            return;
        took = true;
        batch->Squeeze();
        // Has to happen before the move into the store, which leaves batch empty.
        if (m_rowWindow > 0)
            m_windowBatches.push_back(batch);
        Store().AppendSource(std::move(batch));
        batch.reset();
        // With a window the rows before it go at once, also while FetchAllRows reads on.
        if (m_rowWindow > 0)
            TrimToWindow();
    };
    QElapsedTimer clock;
    clock.start();
    bool done = false;
    try {
        // A different id means the connection has closed or replaced this stream. Reading on could
        // take rows that belong to another statement.
        if (c.StreamId() != m_streamId)
            throw EPgConnectionLost(QStringLiteral("Die Verbindung wurde geschlossen, bevor alle Zeilen gelesen waren"));
        for (;;) {
            const TPgResult row = c.NextRow(wait);
            if (!row.IsValid()) {
                // An invalid result has two meanings: the stream is over, or nothing has arrived
                // yet.
                if (!c.StreamActive()) {
                    done = true;
                    break;
                }
                if (wait)
                    continue;
                // Nothing buffered: wait for the server, but not beyond the step.
                const qint64 left = kStreamStepMs - clock.elapsed();
                // With 3 ms of the step used up, the wait gets the remaining 5. When that brings
                // nothing the step ends, and the timer starts the next one.
                if (left <= 0 || !c.WaitForStream(int(left)))
                    break;
                continue;
            }
            if (row.RowCount() == 0) {
                done = true; // the statement's final result
                break;
            }
            // Counted before the row is added, so the row that passes the limit does not enter the
            // batch.
            CountStreamedBytes(row);
            if (!batch)
                batch = std::make_shared<TPgRowBatch>(row);
            batch->Add(row);
            if (batch->RowCount() >= kStreamBatch) {
                flush();
                if (!wait)
                    break;
            } else if (!wait && (batch->RowCount() & 255) == 0 && clock.elapsed() >= kStreamStepMs) {
                // The clock is asked only at every 256th row of a batch, which keeps the check
                // cheap beside the copying.
                break;
            }
        }
    } catch (...) {
        // The rows that arrived stay; the result is marked cut off.
        std::shared_ptr<const Exception> error = Exception::FromCurrent();
        // Stores the unfinished batch first; otherwise the rows read since the last flush would be
        // lost with the error.
        flush();
        if (took)
            ShowArrivedRows(from);
        CutOffStream(std::move(error));
        m_streamError->Raise();
    }
    flush();
    if (took)
        ShowArrivedRows(from);
    if (done) {
        EndStream();
        return;
    }
    // The growth is that of the whole process, so memory taken elsewhere since the open counts
    // too. It is checked only when this call stored rows and the stream has not ended.
    if (took && m_streamByteLimit > 0 && HeapInUse() - m_heapAtOpen > m_streamByteLimit) {
        // What the rows cost with all that shows them (views, headers, spare capacity)
        // passed the limit, though the estimate per row did not.
        CutOffStream(std::make_shared<EPgResultTooLarge>(
            QStringLiteral("%1: Ergebnis größer als %2 Bytes").arg(label(*this)).arg(m_streamByteLimit)));
        m_streamError->Raise();
    }
}

qint64 TPgQuery::HeapInUse()
{
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
    // Sums what is handed out from the heap and what large blocks take through mmap; big row
    // buffers may be found only in the second figure.
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
#else
    // A constant makes every difference 0, so here only the per-row estimate enforces the limit.
    return 0;
#endif
}

void TPgQuery::CountStreamedBytes(const TPgResult& row)
{
    // What the row costs once stored: its text, the start and length of each value, and
    // its place in the store and the view.
    const int columns = row.ColumnCount();
    // Each value costs 12 bytes for its start (8) and length (4), each row another 16. Three
    // columns with 10 bytes of text come to 16 + 36 + 10 = 62.
    m_streamedBytes += 16 + 12 * qint64(columns);
    for (int c = 0; c < columns; ++c)
        m_streamedBytes += row.RawLength(0, c);
    if (m_streamByteLimit > 0 && m_streamedBytes > m_streamByteLimit)
        throw EPgResultTooLarge(QStringLiteral("%1: Ergebnis größer als %2 Bytes").arg(label(*this)).arg(m_streamByteLimit));
}

void TPgQuery::ShowArrivedRows(TRowId from)
{
    if (m_rowWindow > 0) {
        // Trimmed as the batches came; the view is rebuilt, which costs the window only.
        Resync(true);
        return;
    }
    const TRowId to = Store().Capacity();
    if (from >= to)
        return;
    // The new rows stand at the end of the natural order: an unfiltered view just grows,
    // so taking a batch costs the batch, not the rows taken before.
    if (HasRowConditions() || m_lo != 0 || m_pos < 0 || size_t(to - from) + m_view.size() != size_t(Store().LiveCount())) {
        // Appending ids is right only if the view shows all live rows from the start and has a
        // current row. With a filter, a shifted start, no position or a differing count, the view
        // is rebuilt instead.
        Resync(true);
        return;
    }
    const qintptr before = qintptr(m_view.size());
    for (TRowId row = from; row < to; ++row)
        m_view.push_back(row); // grows geometrically: no copy of the view per batch
    m_hi = int(m_view.size());
    // There are rows behind the cursor again, even if it had already run to the end.
    m_eof = false;
    ViewChanged();
    // Info > 0: rows were appended after the first info - 1; views insert them instead of
    // starting over.
    DataEvent(deDataSetChange, before + 1);
}

// Drops the oldest rows beyond the window and rebuilds store and view; returns false when nothing
// had to go. With a window of 50000 and three batches of 20000, 10000 rows are too many: the first
// batch stays with m_windowOffset 10000. After a fourth batch 70000 are held, so the remaining
// 10000 of the first batch go with it and the offset in the second becomes 10000. m_rowsDropped is
// then 30000.
bool TPgQuery::TrimToWindow()
{
    qint64 held = -m_windowOffset;
    for (const auto& batch : m_windowBatches)
        held += batch->RowCount();
    if (held <= m_rowWindow)
        return false;
    // The cursor's place is noted as a number counted from the start of the result, because
    // positions in the view shift once rows are dropped.
    const qint64 current = m_pos >= 0 ? m_rowsDropped + (m_pos - m_lo) : -1;
    qint64 drop = held - m_rowWindow;
    while (drop > 0) {
        const int left = m_windowBatches.front()->RowCount() - m_windowOffset;
        // A batch that falls entirely outside the window is given up; otherwise only the offset
        // moves, and its leading rows keep their memory until the whole batch goes.
        if (left <= drop) {
            m_windowBatches.pop_front();
            m_windowOffset = 0;
            m_rowsDropped += left;
            drop -= left;
        } else {
            m_windowOffset += int(drop);
            m_rowsDropped += drop;
            drop = 0;
        }
    }
    // The store is built anew from the batches still inside the window.
    Store().Clear(this);
    Store().Reserve(m_rowWindow);
    for (size_t i = 0; i < m_windowBatches.size(); ++i)
        Store().AppendSource(i == 0 && m_windowOffset > 0 ? std::make_shared<TRowSlice>(m_windowBatches[i], m_windowOffset)
                                                          : m_windowBatches[i]);
    if (HasRowConditions()) {
        Resync(false);
        return true;
    }
    BuildView();
    int pos = -1;
    // Keeps the cursor on its row. If 30000 rows are gone, number 35000 becomes position 5000,
    // while a row that was itself dropped gives way to the oldest one left.
    if (m_hi > m_lo)
        pos = current < 0 ? m_lo : m_lo + int(std::clamp<qint64>(current - m_rowsDropped, 0, m_hi - m_lo - 1));
    m_pos = pos;
    m_bof = pos < 0 || pos == m_lo;
    m_eof = pos < 0;
    CalculateFields();
    DataEvent(deDataSetChange);
    return true;
}

void TPgQuery::SetRowWindow(int rows)
{
    CheckInactive();
    // 0 means no window, and a negative number is taken as 0. The setting is fixed while the
    // dataset is open, since batches are remembered for trimming only when a window was set.
    m_rowWindow = std::max(rows, 0);
}

void TPgQuery::MoveToRow(qint64 number)
{
    CheckActive();
    if (number <= m_rowsDropped)
        throw EDatabaseError(QStringLiteral("%1: Zeile %2 liegt vor dem Fenster der letzten %3 Zeilen und ist nicht mehr vorhanden")
                                 .arg(label(*this))
                                 .arg(number)
                                 .arg(m_rowWindow));
    // Numbers count from 1 at the start of the result: with 30000 rows dropped, 30001 is record 1
    // of the window. A number beyond the rows read so far goes to the last record.
    SetRecNo(int(std::min<qint64>(number - m_rowsDropped, RecordCount())));
}

void TPgQuery::FetchAllRows()
{
    TakeStreamRows(true);
}

void TPgQuery::CutOffStream(std::shared_ptr<const Exception> error)
{
    // Kept beside the rows, which stay in the dataset, so that a caller can tell an incomplete
    // result from a finished one.
    m_streamError = std::move(error);
    EndStream();
}

// Stops the timer, cancels what is left of the stream and only then gives up the lock, so the
// connection is still held during the cancel. Without a running stream it changes nothing of note,
// which lets InternalClose call it each time.
void TPgQuery::EndStream()
{
    if (m_streamTimer)
        m_streamTimer->stop();
    // A stream the connection ended itself (Close) is not ours to cancel any more.
    if (m_streamLock && m_connection && m_connection->StreamId() == m_streamId && m_streamId != 0)
        m_connection->CancelStream();
    m_streamLock.reset();
    m_streamId = 0;
}

void TPgQuery::InternalClose()
{
    EndStream();
    m_streamError.reset();
    m_windowBatches.clear();
    m_origins.clear();
    m_target.reset();
}

void TPgQuery::InternalRefresh()
{
    // The new result is fetched and checked before the store is cleared, so a failing statement
    // leaves the old rows in place.
    const auto result = Fetch();
    bool sameShape = result->ColumnCount() == FieldDefs().Count();
    // Only the number of columns and their field types are compared. Server types with the same
    // field type, such as int8 and oid, count as equal.
    for (int c = 0; sameShape && c < result->ColumnCount(); ++c)
        sameShape = FieldTypeOf(result->ColumnType(c)) == FieldDefs()[c].DataType;
    if (!sameShape)
        throw EDatabaseError(QStringLiteral("%1: Die Spalten haben sich geändert; die Abfrage neu öffnen").arg(label(*this)));
    Store().Clear(this);
    Store().AppendSource(std::make_shared<TPgResultRows>(result));
    Store().NotifyReset(this);
}

// ---------------------------------------------------------------------------------------
// Writing

const TPgQuery::WriteTarget& TPgQuery::Target()
{
    // Resolved at the first write and reused until the connection, the SQL, the table, the key
    // fields or the open state changes. The methods that read m_target directly rely on a call of
    // Target before them.
    if (m_target)
        return *m_target;
    TPgConnection& c = CheckConnection();
    auto target = std::make_unique<WriteTarget>();
    const QStringList keys = m_keyFields.split(u';', Qt::SkipEmptyParts);
    if (keys.isEmpty())
        throw EDatabaseError(QStringLiteral("%1: keine Schlüsselfelder angegeben").arg(label(*this)));

    PgTypes::Oid table = 0;
    if (!m_updatingTable.isEmpty()) {
        // The name is resolved by the server as a bound value, never spliced into SQL.
        table = PgTypes::Oid(c.ExecuteRaw(QStringLiteral("SELECT $1::regclass::oid"), {m_updatingTable}).Value(0, 0).toLongLong());
    } else {
        // Without a table set by the caller, the table the first key field comes from is the one
        // written to. Table 0 marks a column that belongs to no table, such as an expression.
        const int keyColumn = FieldDefs().IndexOf(keys.first().trimmed());
        if (keyColumn >= 0 && keyColumn < m_origins.size())
            table = m_origins[keyColumn].table;
        if (table == 0)
            throw EDatabaseError(QStringLiteral("%1: keine aktualisierbare Tabelle für das Schlüsselfeld %2")
                                     .arg(label(*this), keys.first()));
    }
    // The way back from oid to text lets the server add quotes and the schema where the name needs
    // them, so the result can stand in SQL as it is.
    target->table = c.ExecuteRaw(QStringLiteral("SELECT $1::oid::regclass::text"), {qlonglong(table)}).Text(0, 0);

    const TPgResult attributes = c.ExecuteRaw(
        QStringLiteral("SELECT attnum, attname FROM pg_attribute WHERE attrelid = $1::oid AND attnum > 0 AND NOT attisdropped"),
        {qlonglong(table)});
    QHash<int, QString> columnNames;
    for (int r = 0; r < attributes.RowCount(); ++r)
        columnNames.insert(attributes.Value(r, 0).toInt(), attributes.Text(r, 1));
    // Columns of other tables in a join drop out here and are not written. For orders.id,
    // customers.name, orders.total with orders as the table, columns becomes 0 and 2.
    for (int col = 0; col < m_origins.size(); ++col) {
        const ColumnOrigin& origin = m_origins[col];
        if (origin.table != table || !columnNames.contains(origin.tableColumn))
            continue;
        target->columns.append(col);
        target->names.append(c.EscapeName(columnNames.value(origin.tableColumn)));
    }
    for (const QString& key : keys) {
        const int col = FieldDefs().IndexOf(key.trimmed());
        const qsizetype at = target->columns.indexOf(col);
        // A key field has to be selected and has to come from this table; otherwise its value
        // could not identify the row to change.
        if (col < 0 || at < 0)
            throw EDatabaseError(QStringLiteral("%1: Schlüsselfeld %2 gehört nicht zur Tabelle %3")
                                     .arg(label(*this), key.trimmed(), target->table));
        target->keyColumns.append(col);
        target->keyNames.append(target->names[at]);
    }
    // Stored only when complete: after a failure above, the next write starts the look-up again.
    m_target = std::move(target);
    return *m_target;
}

// Runs one write and makes it final only if it hit exactly one row and the returned row could be
// read. Any failure before that is undone and passed on to the caller. The lock is held from start
// to end, so that the steps of the transaction or savepoint stay together on the connection.
void TPgQuery::WriteOneRow(const QString& sql, const QVariantList& values, const QString& action, TRecordValues* returned)
{
    TPgConnection& c = CheckConnection();
    TPgConnectionLock guard(c);
    // Our own transaction, or a savepoint inside the caller's, so a write that touched
    // the wrong number of rows, or whose returned row cannot be read, can be taken back.
    const bool ownTransaction = !c.InTransaction();
    if (ownTransaction)
        c.BeginTransaction();
    else
        c.ExecuteRaw(QStringLiteral("SAVEPOINT ") + kSavepoint);
    const auto undo = [&] {
        try {
            if (ownTransaction)
                c.Rollback();
            else {
                // Rolling back revives a transaction the error had aborted but leaves the
                // savepoint in place, so it is released as well.
                c.ExecuteRaw(QStringLiteral("ROLLBACK TO SAVEPOINT ") + kSavepoint);
                c.ExecuteRaw(QStringLiteral("RELEASE SAVEPOINT ") + kSavepoint);
            }
        } catch (const EPgError&) {
            // The original error says more; a lost connection has undone the work anyway.
        }
    };
    // The row as the server stored it is read before the write is made final: a row the
    // client cannot take must not leave a change behind that the caller is told failed.
    TRecordValues taken;
    try {
        const TPgResult result = c.ExecuteRaw(sql, values);
        const qint64 rows = result.AffectedRows();
        // 0 rows means that the row has been deleted or its key changed meanwhile; more than one
        // means that the key fields do not identify a single row.
        if (rows != 1)
            throw EDatabaseError(QStringLiteral("%1: %2 hätte genau eine Zeile von %3 treffen sollen, traf aber %4; die Änderung wurde verworfen")
                                     .arg(label(*this), action, Target().table)
                                     .arg(rows));
        if (returned) {
            // Starts as a copy, so fields outside the table keep their values. The caller's record
            // is replaced only after the commit or release has succeeded.
            taken = *returned;
            TakeReturnedRow(result, taken);
        }
    } catch (...) {
        undo();
        throw;
    }
    if (ownTransaction)
        c.Commit();
    else
        c.ExecuteRaw(QStringLiteral("RELEASE SAVEPOINT ") + kSavepoint);
    if (returned)
        *returned = std::move(taken);
}

// Relies on the RETURNING list being t.names: result column k is then dataset column t.columns[k].
// Values are converted to the field's type, which brings defaults and changes made by triggers
// into the record.
void TPgQuery::TakeReturnedRow(const TPgResult& result, TRecordValues& values) const
{
    const WriteTarget& t = *m_target;
    for (int k = 0; k < t.columns.size(); ++k) {
        const int col = t.columns[k];
        const QVariant v = result.Value(0, k);
        values[col] = v.isValid() ? ValueCompare::Convert(FieldDefs()[col].DataType, v) : QVariant();
    }
}

// Builds the WHERE part for the key and appends its values to params. Numbering goes on after the
// values already there: behind two assignments the first key becomes $3. A NULL key is refused,
// because a comparison with = NULL matches no row.
QString TPgQuery::KeyCondition(const TRecordValues& values, QVariantList& params) const
{
    const WriteTarget& t = *m_target;
    QStringList conditions;
    for (int k = 0; k < t.keyColumns.size(); ++k) {
        const QVariant& key = values[t.keyColumns[k]];
        if (!key.isValid() || key.isNull())
            throw EDatabaseError(QStringLiteral("%1: Schlüsselfeld %2 ist leer; die Zeile ist nicht eindeutig")
                                     .arg(label(*this), FieldDefs()[t.keyColumns[k]].Name));
        params.append(key);
        conditions.append(QStringLiteral("%1 = $%2").arg(t.keyNames[k]).arg(params.size()));
    }
    return conditions.join(QStringLiteral(" AND "));
}

// Inserts only the fields that have a value and reads the stored row back, so a generated key
// arrives in values. With id NULL, name and qty set, the statement names name and qty with $1 and
// $2 and returns all three columns.
void TPgQuery::InternalInsertRow(TRecordValues& values)
{
    const WriteTarget& t = Target();
    QStringList columns;
    QStringList placeholders;
    QVariantList params;
    for (int k = 0; k < t.columns.size(); ++k) {
        const QVariant& v = values[t.columns[k]];
        if (!v.isValid() || v.isNull())
            continue; // left to the column's default (a key from its sequence, say)
        params.append(ValueForColumn(t.columns[k], v));
        columns.append(t.names[k]);
        placeholders.append(u'$' + QString::number(params.size()));
    }
    const QString returning = t.names.join(QStringLiteral(", "));
    // With no value at all, DEFAULT VALUES is needed, since SQL does not accept an empty column
    // list.
    const QString sql = columns.isEmpty()
        ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES RETURNING %2").arg(t.table, returning)
        : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) RETURNING %4")
              .arg(t.table, columns.join(QStringLiteral(", ")), placeholders.join(QStringLiteral(", ")), returning);
    WriteOneRow(sql, params, QStringLiteral("INSERT"), &values);
}

// Sends only the columns whose value differs and sends no statement at all when none does.
void TPgQuery::InternalUpdateRow(TRowId, const TRecordValues& oldValues, TRecordValues& values)
{
    const WriteTarget& t = Target();
    QStringList assignments;
    QVariantList params;
    for (int k = 0; k < t.columns.size(); ++k) {
        const int col = t.columns[k];
        if (sameValue(FieldDefs()[col].DataType, oldValues[col], values[col]))
            continue;
        params.append(ValueForColumn(col, values[col]));
        assignments.append(QStringLiteral("%1 = $%2").arg(t.names[k]).arg(params.size()));
    }
    if (assignments.isEmpty())
        return;
    // The old key values find the row, so a key field can itself be edited. This follows the
    // assignments because the placeholder numbers go on from theirs.
    const QString condition = KeyCondition(oldValues, params);
    const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3 RETURNING %4")
                            .arg(t.table, assignments.join(QStringLiteral(", ")), condition, t.names.join(QStringLiteral(", ")));
    WriteOneRow(sql, params, QStringLiteral("UPDATE"), &values);
}

// Asks for no returned row, so WriteOneRow checks only that exactly one was deleted.
void TPgQuery::InternalDeleteRow(TRowId, const TRecordValues& values)
{
    const WriteTarget& t = Target();
    QVariantList params;
    const QString condition = KeyCondition(values, params);
    WriteOneRow(QStringLiteral("DELETE FROM %1 WHERE %2").arg(t.table, condition), params, QStringLiteral("DELETE"), nullptr);
}

// Turns a wall-clock timestamp bound for a timestamptz column into an instant, using the local
// zone of this machine. Other columns and types, instants and infinite values pass through
// unchanged.
QVariant TPgQuery::ValueForColumn(int column, const QVariant& value) const
{
    if (column < 0 || column >= m_origins.size() || m_origins[column].type != PgTypes::TimestampTz
        || value.metaType() != QMetaType::fromType<TTimestamp>())
        return value;
    const TTimestamp t = value.value<TTimestamp>();
    if (t.IsInstant() || !t.IsFinite())
        return value;
    // The server would read a wall clock in its session zone; the caller meant its own.
    const qint64 micros = t.MicrosOfDay();
    const int year = t.Year();
    // QDate has no year 0 and calls the year before 1 the year -1, so year 0 becomes -1 and -1
    // becomes -2.
    const QDate date(year <= 0 ? year - 1 : year, t.Month(), t.Day());
    // Milliseconds are enough to find the zone's offset; the instant below is built from the full
    // microseconds.
    const QTime time = QTime::fromMSecsSinceStartOfDay(int(micros / 1000));
    const QDateTime local(date, time, Qt::LocalTime);
    // When clocks jump from 02:00 to 03:00, a time of 02:30 does not exist. Qt may report it as
    // invalid or move it, so date and time are compared with what went in.
    if (!local.isValid() || local.date() != date || local.time() != time)
        throw EConvertError(QStringLiteral("Spalte %1: Die Ortszeit %2 gibt es in der Zeitzone %3 nicht (Zeitumstellung); nichts wurde gespeichert")
                                .arg(FieldDefs()[column].Name, t.ToString(), QString::fromUtf8(QTimeZone::systemTimeZoneId())));
    // The offset is the one in force at that date, so summer and winter values of the same zone
    // differ.
    const std::optional<TTimestamp> instant = TTimestamp::Instant(year, t.Month(), t.Day(), micros, local.offsetFromUtc());
    if (!instant)
        throw EConvertError(QStringLiteral("Spalte %1: Der Zeitpunkt %2 liegt außerhalb des Bereichs").arg(FieldDefs()[column].Name, t.ToString()));
    return QVariant::fromValue(*instant);
}

// Gives 0 for an unknown field as well as for a column without a table.
PgTypes::Oid TPgQuery::ColumnTableOid(const QString& fieldName) const
{
    const int column = const_cast<TPgQuery*>(this)->FieldDefs().IndexOf(fieldName);
    return column >= 0 && column < m_origins.size() ? m_origins[column].table : 0;
}

// Reads the current row again by wrapping the statement in a subquery filtered by the row's key,
// and replaces the stored row only once the new values are complete. Allowed only while browsing,
// so that an edit in progress is not overwritten.
void TPgQuery::RefreshRecord()
{
    if (!Active() || IsEmpty() || CurrentRow() < 0)
        throw EDatabaseError(QStringLiteral("%1: RefreshRecord ohne aktuellen Datensatz").arg(label(*this)));
    if (State() != dsBrowse)
        throw EDatabaseError(QStringLiteral("%1: RefreshRecord während der Bearbeitung").arg(label(*this)));
    const TRowId row = CurrentRow();
    TRecordValues values = Store().Row(row);
    const WriteTarget& t = Target();
    if (t.keyColumns.isEmpty())
        throw EDatabaseError(QStringLiteral("%1: RefreshRecord ohne Schlüsselfeld").arg(label(*this)));
    // The statement with its parameters as sent at open, narrowed to the row's key.
    TPgValues params = ParamValues();
    QStringList conditions;
    for (int k = 0; k < t.keyColumns.size(); ++k) {
        const QVariant& key = values[t.keyColumns[k]];
        if (!key.isValid() || key.isNull())
            throw EDatabaseError(QStringLiteral("%1: Schlüsselfeld %2 ist leer; die Zeile ist nicht eindeutig")
                                     .arg(label(*this), FieldDefs()[t.keyColumns[k]].Name));
        // The key goes in as named parameters beside the statement's own, because Execute takes
        // its values by name; a two-field key uses qor_refresh_key0 and qor_refresh_key1.
        const QString name = QStringLiteral("qor_refresh_key%1").arg(k);
        params.Set(name, key);
        conditions.append(QStringLiteral("qor_refresh.%1 = :%2").arg(t.keyNames[k], name));
    }
    QString inner = OpenSQL().trimmed();
    // A closing semicolon would end the statement inside the parentheses.
    while (inner.endsWith(u';'))
        inner.chop(1);
    // The line breaks around the inner text keep a trailing -- comment from swallowing the closing
    // parenthesis.
    const QString sql = QStringLiteral("SELECT * FROM (\n%1\n) AS qor_refresh WHERE %2")
                            .arg(inner, conditions.join(QStringLiteral(" AND ")));
    const TPgResult result = CheckConnection().Execute(sql, params, MacroValues());
    // Several matches are refused just like none, since then the key does not pick out one row.
    if (result.RowCount() != 1)
        throw EDatabaseError(QStringLiteral("%1: RefreshRecord: der Datensatz ist nicht mehr vorhanden").arg(label(*this)));
    for (int c = 0; c < result.ColumnCount() && c < values.size(); ++c) {
        const QVariant v = result.Value(0, c);
        // Converted to the field's type, so the replaced row holds the same kinds of values as a
        // written one.
        values[c] = v.isValid() ? ValueCompare::Convert(FieldDefs()[c].DataType, v) : QVariant();
    }
    Store().UpdateRow(row, values, nullptr);
}
