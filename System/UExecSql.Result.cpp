// The SQL console's result pages: binding after a run, data size, the fields list and the
// settings list.
#include "System/UExecSql.h"

#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/QorDB.h"
#include "outside/Gorvath280/QorQuery.h"
#include "platform/data/DataSetModel.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/grid/GridNumberFormat.h"
#include "platform/grid/GridValueText.h"
#include "platform/query/PgQuery.h"
#include "platform/ui/Menus.h"
#include "outside/Gorvath280/TavrinCommon.Settings.h"
#include "rtl/UQorRtl.Constants.h"
#include "rtl/UQorRtl.Exception.h"
#include "rtl/UQorRtl.StrUtils.h"
#include "Komponenten/Controls/QorControls.BalloonHint.h"
#include "Komponenten/Controls/QorDBControls.Navigator.h"
#include "Komponenten/Controls/QorColumnHandler.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <iterator>
#include <cxxabi.h>
#include <typeinfo>

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTime>
#include <QToolButton>

using namespace UExecSql;

namespace {

// Shows the class in column 4 of the fields list. typeid on the reference gives the object's
// dynamic class when TField is polymorphic. __cxa_demangle returns a malloc'ed buffer, which is
// why it goes back through std::free; on failure the pointer is null, free accepts that, and the
// raw type name is returned instead.
QString fieldClassName(const TField& field)
{
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(field).name(), nullptr, nullptr, &status);
    const QString text = status == 0 && name ? QString::fromLatin1(name) : QString::fromLatin1(typeid(field).name());
    std::free(name);
    return text;
}

// The full-text filter of a query: rows where the shown text of any field (the grid's
// one formatter) contains the text, letter case ignored. Plain text search: % and _ are
// characters like any other. The text is kept on the query for the clean-up.
void setFullTextFilter(TDataSet& data, const QString& text)
{
    data.setProperty("FilterFullText", text);
    // The filter is off while the handler is exchanged, and for an empty text it stays off. Only
    // the end of the function switches it on again, when the new handler is in place.
    data.SetFiltered(false);
    if (text.isEmpty()) {
        data.OnFilterRecord = nullptr;
        return;
    }
    const QLocale locale;
    const TGridNumberFormatSettings numbers = TGridNumberFormatSettings::FromLocale(locale);
    // The handler is kept by the dataset and runs long after this function has returned, so text,
    // locale and number settings are captured by value. A reference to any of them would dangle.
    data.OnFilterRecord = [text, locale, numbers](TDataSet& ds, bool& accept) {
        accept = false;
        for (TField* field : ds.Fields()) {
            const TFieldType type = field->DataType();
            // Binary fields take no part in the search. NULL values are skipped below too, so a
            // row whose fields are all binary or NULL never matches.
            if (type == ftBlob || type == ftBytes || type == ftVarBytes)
                continue;
            const QVariant value = field->Value();
            if (!value.isNull() && GridValueText::Display(value, type, numbers, locale).contains(text, Qt::CaseInsensitive)) {
                accept = true;
                return;
            }
        }
    };
    data.SetFiltered(true);
}

} // namespace

// The data link of the Info tab's event log: the dataset's steps as they reach a control.
class TExecSqlEventsLink : public TDataLink
{
public:
    explicit TExecSqlEventsLink(std::function<void(const QString&)> write) : m_write(std::move(write)) {}

    // The line is written before the base class handles the event, so a Disable or Enable stands
    // in the log ahead of whatever the base class sets off through the overrides below.
    void DataEvent(TDataEvent event, qintptr info) override
    {
        if (event == deDisabledStateChange)
            m_write(info == 1 ? QStringLiteral(" Disable") : QStringLiteral(" Enable"));
        TDataLink::DataEvent(event, info);
    }

protected:
    // Only opening is logged. The snapshot is renewed in both cases, so closing clears it and
    // later events are not compared with a dataset that is gone.
    void ActiveChanged() override
    {
        if (Active())
            m_write(QStringLiteral(" AfterOpen"));
        remember();
    }
    // Tells post from cancel by the row store's version. The snapshot taken when the edit began is
    // the baseline: version 7 then and 8 at the end logs AfterPost, 7 and still 7 logs
    // AfterCancel. The closing remember() makes the present state the baseline for the next step.
    void EditingChanged() override
    {
        const TDataSet* ds = DataSet();
        // Another dataset behind the source (or none open) is no step of the shown one.
        if (!ds || !ds->Active() || ds != m_dataSet) {
            remember();
            return;
        }
        if (Editing()) {
            m_write(ds->State() == dsInsert ? QStringLiteral(" AfterInsert") : QStringLiteral(" AfterEdit"));
        } else {
            // A post wrote the row store; a cancel left it as it was.
            m_write(ds->StorePtr()->Version() != m_version ? QStringLiteral(" AfterPost") : QStringLiteral(" AfterCancel"));
        }
        remember();
    }
    void DataSetScrolled(int) override { m_write(QStringLiteral(" AfterScroll")); }
    void DataSetChanged() override
    {
        const TDataSet* ds = DataSet();
        // A delete is recognised only by all signs together: the same open dataset, no edit under
        // way, fewer rows than remembered and a changed row store. With 10 rows remembered, 9 rows
        // and a new version count as a delete; 9 rows with the old version do not.
        if (ds && ds == m_dataSet && ds->Active() && !Editing() && ds->RecordCount() < m_count
            && ds->StorePtr()->Version() != m_version)
            m_write(QStringLiteral(" AfterDelete"));
        remember();
    }

private:
    // Takes the baseline the next event is compared with. It must run after the comparison, since
    // it overwrites the old values. Without an open dataset and its store everything is reset, so
    // the identity checks in the handlers fail until a dataset is open again.
    void remember()
    {
        const TDataSet* ds = DataSet();
        const bool open = ds && ds->Active() && ds->StorePtr();
        m_dataSet = open ? ds : nullptr;
        m_version = open ? ds->StorePtr()->Version() : 0;
        m_count = open ? ds->RecordCount() : 0;
    }
    std::function<void(const QString&)> m_write;
    const TDataSet* m_dataSet = nullptr; // compared only, never used
    quint64 m_version = 0;
    int m_count = 0;
};

// Applies the edit's text to the console's own query. Any other kind of query raises an exception,
// while a running or closed query is left alone silently. The settings list is filled again
// afterwards because its rows for Filtered and FilterFullText have just changed.
void TFormSql::edFullTextFilterChange()
{
    auto* query = qobject_cast<TQorQuery2*>(m_localQuery);
    if (!query)
        throw EQorException(QStringLiteral("TPgQuery: Filter nur bei QorQuery"));
    if (m_running || !query->Active())
        return;
    setFullTextFilter(*query, m_edFullTextFilter->text());
    fillSourceSettings();
}

// Takes the same path as typed text: the empty edit leads setFullTextFilter into its branch that
// drops the handler and leaves the filter off.
void TFormSql::edFullTextFilterPropertiesButtonClick()
{
    m_edFullTextFilter->clear();
    edFullTextFilterChange();
}

// Writes the real visibility of each field into column 11 of the fields list. Rows find their grid
// column by the field name in column 2, not by row number, because the grid may show fewer columns
// than the dataset has fields. Signals are blocked so that these fills send no itemChanged as a
// user's click would.
void TFormSql::fillRealVisible()
{
    const QSignalBlocker block(m_fields);
    for (int r = 0; r < m_fields->rowCount(); ++r) {
        const QTableWidgetItem* name = m_fields->item(r, 2);
        int column = -1;
        for (int c = 0; name && c < m_gridModel->columnCount(); ++c)
            if (const TField* field = m_gridModel->FieldAt(c); field && field->FieldName() == name->text())
                column = c;
        auto* item = new QTableWidgetItem();
        if (column >= 0) {
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            item->setCheckState(m_grid->isColumnHidden(column) ? Qt::Unchecked : Qt::Checked);
            // Marks the rows that have a grid column. miSwitchVisibleClick switches only marked
            // rows; the others get neither a check box nor this mark.
            item->setData(Qt::UserRole, true);
        }
        m_fields->setItem(r, 11, item);
    }
}

// Turns the check marks of the selected rows round, or that of the current row if no whole row is
// selected. The grid is not touched here: the marks change with signals on, so the columns follow
// only through a receiver of the table's itemChanged.
void TFormSql::miSwitchVisibleClick()
{
    QList<int> rows;
    for (const QModelIndex& index : m_fields->selectionModel()->selectedRows())
        rows << index.row();
    if (rows.isEmpty() && m_fields->currentRow() >= 0)
        rows << m_fields->currentRow();
    // Brings the marks up to the grid's present state first, since columns can also be hidden
    // through the header menu. Otherwise a stale mark would be switched to the state the column
    // already has.
    fillRealVisible();
    for (const int r : rows)
        if (QTableWidgetItem* item = m_fields->item(r, 11); item && item->data(Qt::UserRole).toBool())
            item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

// Brings the page just shown up to date: the plain grid is bound only when it comes into view, and
// the fields page reads the column visibility anew. showResult calls this as well, after setting
// m_selectFilterRun, which the last statement depends on.
void TFormSql::resultPageChanged()
{
    if (!m_fields || !m_meEvents)
        return;
    QWidget* page = m_resultPages->currentWidget();
    if (page == m_plainGrid->parentWidget())
        bindPlainGrid();
    else if (page == m_fields)
        fillRealVisible();
    // The filter works on the console's own query while it is shown in the grid (the
    // result display runs after the last row came).
    auto* query = qobject_cast<TQorQuery2*>(m_localQuery);
    m_edFullTextFilter->setEnabled(page != m_fields && m_selectFilterRun && query && query->Active() && m_curDataSource
                                   && m_curDataSource->DataSet() == query);
}

// Collects the values by name first and then spreads them over the rows by the text in column 0. A
// name used here must therefore match a row label exactly; a value without such a row is dropped
// without notice.
void TFormSql::fillSourceSettings()
{
    QHash<QString, QString> values;
    TDataSource* source = m_curDataSource;
    TDataSet* data = source ? source->DataSet() : nullptr;
    const auto flag = [](bool on) { return on ? QStringLiteral("True") : QStringLiteral("False"); };
    if (source) {
        values.insert(QStringLiteral("Enabled / Active"), flag(source->Enabled()) + QStringLiteral(" / ") + flag(data && data->Active()));
        values.insert(QStringLiteral("DataSource.Class"), QString::fromLatin1(source->metaObject()->className()));
        values.insert(QStringLiteral("DataSource.Name"), source->objectName());
    }
    values.insert(QStringLiteral("SqlTable"), m_edSqlTable->text());
    if (data) {
        values.insert(QStringLiteral("Filter / ClientFilter"), data->Filter());
        values.insert(QStringLiteral("Filtered"), flag(data->Filtered()));
        QString options;
        if (data->FilterOptions() & foCaseInsensitive)
            options += QStringLiteral("CaseInsensitive ");
        if (data->FilterOptions() & foNoPartialCompare)
            options += QStringLiteral("NoPartialCompare ");
        values.insert(QStringLiteral("FilterOptions"), options);
        values.insert(QStringLiteral("DataSet.Class"), QString::fromLatin1(data->metaObject()->className()));
        values.insert(QStringLiteral("DataSet.Name"), data->objectName());
    }
    // data may be null here; qobject_cast passes null through, so both blocks are simply skipped.
    // A dataset of another class gets no entries from them either.
    if (auto* pg = qobject_cast<TPgQuery*>(data)) {
        values.insert(QStringLiteral("Sql"), flag(!pg->SQL().trimmed().isEmpty()));
        values.insert(QStringLiteral("KeyFields"), pg->KeyFields());
    }
    if (auto* qor = qobject_cast<TQorQuery2*>(data)) {
        values.insert(QStringLiteral("_Filter / FilterSQL"), qor->FilterSQL());
        values.insert(QStringLiteral("FilterFullText"), qor->property("FilterFullText").toString());
    }
    // Rows this source has no value for show the bar.
    for (int r = 0; r < m_sourceSettings->rowCount(); ++r) {
        const QString key = m_sourceSettings->item(r, 0)->text();
        // Three cases: without a source the cell is empty, a collected value is shown even if it
        // is an empty text, and a key that was not collected gets the bar.
        m_sourceSettings->setItem(r, 1, new QTableWidgetItem(source ? values.value(key, QStringLiteral("\u25AC")) : QString()));
    }
}

void TFormSql::postOrDeleteError(const Exception& error)
{
    // The message keeps its class and goes on to the caller; the log gets it without
    // taking the page away from the grid.
    auto& raised = const_cast<Exception&>(error);
    // The const is cast away so that the caller's own exception object carries the prefix on. The
    // check keeps an error that passes here twice from getting it twice.
    if (!raised.Message().startsWith(QStringLiteral("[PostOrDelete] ")))
        raised.SetMessage(QStringLiteral("[PostOrDelete] ") + raised.Message());
    const QString savedStart = m_startTime;
    // showLastError runs with the time of this error in m_startTime. The start time of the run is
    // put back afterwards, since the run's own messages still belong to it.
    m_startTime = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    showLastError(&raised, true, 0);
    m_startTime = savedStart;
}

// Builds the size text, with decimal signs by locale. The added bytes lift small sizes: 12 fields,
// 500 records of 1200 bytes and no blobs give (600000 + 4999) / 1048576 = 0.577, shown as "12 x
// 500  (0.58+0.0 MB)". A total of 244 bytes already shows as 0.01, while zero stays 0.00 because
// 4999 bytes are just under half of the last digit.
QString TFormSql::DataSizeText(int fieldCount, qint64 recordCount, qint64 recordSize, qint64 blobBytes)
{
    const QLocale locale;
    const double mb = double(recordSize * recordCount + 4999) / 1024.0 / 1024.0;
    const double blobMb = double(blobBytes + 49999) / 1024.0 / 1024.0;
    return QStringLiteral("%1 x %2  (%3+%4 MB)")
        .arg(FormatN0(fieldCount), FormatN0(double(recordCount)), locale.toString(mb, 'f', 2), locale.toString(blobMb, 'f', 1));
}

// Binds the result of a run to the pages and measures the time this takes. The order counts: the
// grid model is bound first, then the column options are applied, then widths and read-only flags
// are set, and last the pages that read all this are filled. Without an open dataset it returns
// early and the grid time stays "-".
void TFormSql::showResult(QObject* sender, double sqlMs)
{
    m_edSqlTime->setText(FormatN0(sqlMs) + QStringLiteral(" msec"));
    m_edGridTime->setText(QStringLiteral("-"));
    QElapsedTimer gridClock;
    gridClock.start();
    try {
        TDataSet* data = m_curDataSource ? m_curDataSource->DataSet() : nullptr;
        if (!data || !data->Active())
            return;
        const qint64 records = data->RecordCount();
        if (records == 0 || m_rowsAffectedResult) {
            m_edDataSize->setText(QStringLiteral("no data"));
        } else {
            // The bytes are known only for the console's own query; without one the size counts as
            // 0. The division drops the remainder, so 1000 bytes in 300 records count as 3 bytes
            // each, 900 in all.
            const qint64 bytes = m_localQuery && m_localQuery->StreamedBytes() > 0 ? m_localQuery->StreamedBytes() : 0;
            const qint64 recordSize = records > 0 ? bytes / records : 0;
            m_edDataSize->setText(DataSizeText(data->FieldCount(), records, recordSize, 0));
        }
        showSqlResult();
        // A dataset handed over while being edited keeps its state and typed values: the
        // edit is cancelled for the binding and taken up again.
        const TDataSetState state = data->State();
        QList<QVariant> values;
        bool append = false;
        if (state == dsEdit || state == dsInsert) {
            // Position and values must be read before Cancel, which ends the insert. No current
            // row means the new record was being appended; otherwise it is inserted again at its
            // place.
            append = state == dsInsert && data->CurrentIndex() < 0;
            for (TField* field : data->Fields())
                values << field->Value();
            data->Cancel();
        }
        m_gridModel->SetDataSource(m_curDataSource);
        // The link is created once and then only moved to the current source. The form owns it, so
        // the captured this stays valid for the writer.
        if (!m_queryDataLink)
            m_queryDataLink = std::make_unique<TExecSqlEventsLink>([this](const QString& text) {
                // Events are written only while the tab holding the log is in front. That page is
                // two parents above the text box, so a changed nesting of the widgets must be
                // followed here.
                if (m_resultPages->currentWidget() == m_meEvents->parentWidget()->parentWidget())
                    m_meEvents->appendPlainText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz")) + text);
            });
        m_queryDataLink->SetDataSource(m_curDataSource);
        if (state == dsEdit || state == dsInsert) {
            try {
                if (state == dsEdit)
                    data->Edit();
                else if (append)
                    data->Append();
                else
                    data->Insert();
                const TFields& fields = data->Fields();
                for (int i = 0; i < fields.Count() && i < values.size(); ++i) {
                    // Calculated fields are skipped because their values are derived. The values
                    // are matched by index, so the field order must be the same as when they were
                    // collected.
                    if (fields[i]->Calculated())
                        continue;
                    try {
                        fields[i]->SetValue(values[i]);
                    } catch (const std::exception&) {
                        // A value the field no longer takes stays empty.
                    }
                }
            } catch (const std::exception& e) {
                // A failure to take the edit up again is only logged. The result itself is bound
                // by now and the steps below still run.
                TDM1::LogEvent(QStringLiteral("TFormSql.LoadGrid - Status wiederherstellen: "), e);
            }
        }
        // Null means that no user clicked: the options are applied even if m_running is still set,
        // and no balloon appears. It must come before the width limits below, as it sets column
        // widths itself.
        cbShowColumnsClick(nullptr);
        if (m_resultPages->currentWidget() == m_plainGrid->parentWidget())
            bindPlainGrid();
        if (m_rowsAffectedResult)
            m_grid->setColumnWidth(0, 85);
        else if (m_explainResult)
            m_grid->resizeColumnsToContents();
        else {
            for (int c = 0; c < m_gridModel->columnCount(); ++c)
                if (m_grid->columnWidth(c) > 500)
                    m_grid->setColumnWidth(c, 500);
        }
        // Editing: only columns of the key's base table (the server names each column's
        // table); computed and joined columns and keyless results stay read-only. A linked
        // dataset keeps its own rules.
        if (auto* query = qobject_cast<TPgQuery*>(data); query && query == m_localQuery) {
            // The first key field found in the result decides the base table. With key "id", id
            // and name from table 100 stay editable, while a city joined from table 200 and a
            // computed column with table 0 become read-only. If no key field is in the result,
            // keyTable is 0 and every field that is not calculated is locked.
            TField* key = nullptr;
            for (const QString& name : query->KeyFields().split(u';', Qt::SkipEmptyParts))
                if ((key = query->FindField(name.trimmed())))
                    break;
            const PgTypes::Oid keyTable = key ? query->ColumnTableOid(key->FieldName()) : 0;
            for (TField* field : data->Fields())
                if (!field->Calculated() && (keyTable == 0 || query->ColumnTableOid(field->FieldName()) != keyTable))
                    field->SetReadOnly(true);
        }
        if (m_localQuery)
            setProperty("LoadetSqlTables", LoadedSqlTables(m_runText));
        // Must be set before resultPageChanged, which reads it to enable the full-text filter. A
        // start from the miSelect menu item counts like a SELECT run.
        m_selectFilterRun = m_selectRun || (qobject_cast<TMenuItem*>(sender) && sender->objectName() == QLatin1String("miSelect"));
        resultPageChanged();
        fillSourceSettings();
        LoadFields();
        // The callback is copied before the call, so a handler that replaces OnGridLoad does not
        // destroy itself while running. Its time counts as grid time.
        if (const auto load = OnGridLoad)
            load();
        const double gridMs = double(gridClock.nsecsElapsed()) / 1e6;
        m_edGridTime->setText(FormatN0(gridMs) + QStringLiteral(" msec"));
        if (gridMs > LongRunMs)
            toFront();
    } catch (const Exception& e) {
        // The time up to the failure is shown with the error mark. The steps after the failing one
        // have not run, so the later pages may still hold their former content.
        m_edGridTime->setText(FormatN0(double(gridClock.nsecsElapsed()) / 1e6) + QStringLiteral(" msec  >  VIEW-ERROR"));
        UQorRtl::Exception::QorShowExceptionDialog(&e);
    }
}

// Changes the first row with this key or appends a new one. A key that occurs twice, such as
// TavrinVersion in rows 9 and 28, is changed only in row 9.
void TFormSql::SetInfoValue(const QString& key, const QString& value)
{
    for (int r = 0; r < m_settings->rowCount(); ++r) {
        if (m_settings->item(r, 0) && m_settings->item(r, 0)->text() == key) {
            m_settings->setItem(r, 1, new QTableWidgetItem(value));
            return;
        }
    }
    const int r = m_settings->rowCount();
    m_settings->insertRow(r);
    m_settings->setItem(r, 0, new QTableWidgetItem(key));
    m_settings->setItem(r, 1, new QTableWidgetItem(value));
}

// Returns the value of the first row with this key. A missing key and an empty value both give an
// empty string, so the caller cannot tell them apart.
QString TFormSql::InfoValue(const QString& key) const
{
    for (int r = 0; r < m_settings->rowCount(); ++r) {
        if (m_settings->item(r, 0) && m_settings->item(r, 0)->text() == key)
            return m_settings->item(r, 1) ? m_settings->item(r, 1)->text() : QString();
    }
    return {};
}

// Fills the list in two stages: all keys with empty values first, then the values that can be had.
// Several rows are addressed by fixed index (0, 3 to 7, 13 and 17, and the loop from 9), so a key
// inserted or removed in the table moves them and these numbers must be changed with it.
void TFormSql::FillSettingsList()
{
    // The keys in their order; blank keys are spacer rows.
    static const char* const keys[] = {
        "@ Tavrin Version", "@ Code Revision", "", "\u20AA Database", "\u20AA Database Server", "\u20AA Database Name",
        "\u20AA Database Version", "\u20AA DBCalls", "", "TavrinVersion", "\u20AA tavrin.clientversion",
        "\u20AA tavrin.userlogin", "", "libpq Version", "", "KUNDE", "Lang", "LangC", "LANG", "curr_lang", "",
        "AdminLoginAllowed", "IsDevelopSystem", "IsVostraActive", "", "triggersdisabled", "DoCREATEIDFIELD", "",
        "TavrinVersion", "MajorVersion", "MinorVersion", "PatchVersion", "CustomBuildVersion", "Revision",
        "TSystem.Tavrinversion()",
    };
    const int count = int(std::size(keys));
    // Also cuts off rows that SetInfoValue appended below the fixed keys, so the list starts
    // afresh each time.
    m_settings->setRowCount(count);
    const auto put = [this](int row, const QString& key, const QString& value) {
        m_settings->setItem(row, 0, new QTableWidgetItem(key));
        m_settings->setItem(row, 1, new QTableWidgetItem(value));
    };
    for (int r = 0; r < count; ++r)
        put(r, QString::fromUtf8(keys[r]), QString());
    put(0, QString::fromUtf8(keys[0]), UQorRtl::Constants::TavrinClientVersion);
    put(13, QString::fromUtf8(keys[13]), QString::number(PQlibVersion()));
    // Without the data module only the keys and the two values that need no connection are shown.
    if (!DM1)
        return;
    TQorDatabase& db = DM1->GetQorDatabase();
    TQorConnection& main = DM1->GetConnection();
    const auto failed = [](const std::exception& e) { return QString(QStringLiteral("ERROR: ") + QString::fromUtf8(e.what())); };
    // From the tenth row on the key says where its value comes from: "@" a build
    // constant, "₪" a session variable of the server, "(" an expression of the server
    // (the keys are fixed above), anything else a setting.
    for (int r = 9; r < count; ++r) {
        const QString key = QString::fromUtf8(keys[r]);
        if (key.isEmpty() || key.startsWith(u'@') || r == 13)
            continue;
        QString value;
        try {
            if (key.startsWith(QStringLiteral("\u20AA "))) {
                // NULL: the server does not know the variable; an empty text is a value.
                const QVariant v = db.LoadVar(QStringLiteral("SELECT current_setting(:n, true)"), {key.mid(2)});
                value = v.isNull() ? QStringLiteral("< undefinied >") : v.toString();
            } else if (key.contains(u'(')) {
                value = db.LoadStr(QStringLiteral("SELECT ") + key);
            } else {
                value = TavrinCommon::GetSetting(key);
            }
        } catch (const std::exception& e) {
            value = failed(e);
        }
        put(r, key, value);
    }
    // An error becomes the text of its own cell, so one failing statement does not keep the rows
    // after it from being filled.
    const auto load = [&](const QString& sql) {
        try {
            return db.LoadStr(sql);
        } catch (const std::exception& e) {
            return failed(e);
        }
    };
    put(3, QString::fromUtf8(keys[3]), main.Database);
    put(4, QString::fromUtf8(keys[4]), QStringLiteral("%1:%2").arg(main.Server).arg(main.Port));
    put(5, QString::fromUtf8(keys[5]), load(QStringLiteral("SELECT version()")));
    // The number is padded to six digits: 90603 shows as 090603, 150004 stays as it is.
    put(6, QString::fromUtf8(keys[6]),
        QStringLiteral("%1 / %2").arg(load(QStringLiteral("SHOW server_version"))).arg(main.ServerVersion(), 6, 10, QLatin1Char('0')));
    put(7, QString::fromUtf8(keys[7]), QLocale().toString(db.DBCalls()));
    const QString langC = TavrinCommon::GetSetting(QStringLiteral("LangC"));
    // Replaces the plain setting the loop put into this row. With LangC "2" the cell reads "2
    // (t_feld2=...)" followed by the alias of that field. Both texts go into one arg call, so a
    // percent sign in the alias is not taken for a placeholder.
    put(17, QString::fromUtf8(keys[17]), QStringLiteral("%1  (t_feld%1=%2)").arg(langC, TDM1::GetFieldAlias(QStringLiteral("t_feld") + langC)));
}

// Empties the fields list. With keepTableEdits the table edits, the source settings and the filter
// state survive, which LoadFields needs because it only rebuilds the list within a result. The
// full clear also unlocks the table edits and disables the filter until a new result is shown.
void TFormSql::ClearFields(bool keepTableEdits)
{
    m_fields->setRowCount(0);
    setProperty("LoadetSqlTables", QStringLiteral("%"));
    if (keepTableEdits)
        return;
    m_selectFilterRun = false;
    m_edFullTextFilter->setEnabled(false);
    for (int r = 0; r < m_sourceSettings->rowCount(); ++r)
        m_sourceSettings->setItem(r, 1, new QTableWidgetItem());
    m_edSqlTable->setReadOnly(false);
    m_edSqlTable->setToolTip(QString());
    m_edFieldAliasTable->setReadOnly(false);
    m_edFieldAliasTable->setToolTip(QString());
}

void TFormSql::LoadFields()
{
    // The current field is remembered by name and before the list is cleared, since the same field
    // may stand in another row afterwards.
    const QString focused = m_fields->currentRow() >= 0 && m_fields->item(m_fields->currentRow(), 2)
        ? m_fields->item(m_fields->currentRow(), 2)->text()
        : QString();
    ClearFields(true);
    TDataSet* data = m_curDataSource ? m_curDataSource->DataSet() : nullptr;
    if (!data || !data->Active())
        return;
    const auto* pg = qobject_cast<TPgQuery*>(data);
    TQorDatabase* database = nullptr;
    if (auto* qor = qobject_cast<TQorQuery2*>(data); qor && qor->QorConnection())
        database = &qor->QorConnection()->GetQorDatabase();
    const auto cell = [](const QString& text) {
        auto* item = new QTableWidgetItem(text);
        return item;
    };
    int row = 0;
    for (TField* field : data->Fields()) {
        m_fields->insertRow(row);
        // Each field has its own try block: a failing lookup leaves the row number and the error's
        // class in the row, and the fields after it are still listed. The row counter moves on
        // outside the block, so the next field gets a row of its own.
        try {
            m_fields->setItem(row, 0, cell(QString::number(field->Index())));
            m_fields->setItem(row, 1, cell(field->Visible() ? QStringLiteral("True") : QStringLiteral("False")));
            m_fields->setItem(row, 2, cell(field->FieldName()));
            m_fields->setItem(row, 3, cell(field->DisplayLabel()));
            m_fields->setItem(row, 4, cell(fieldClassName(*field)));
            m_fields->setItem(row, 5, cell(FieldTypeName(field->DataType())));
            QString dataType = FieldTypeName(field->DataType());
            if (field->Size() > 0)
                dataType += QStringLiteral("(%1)").arg(field->Size());
            m_fields->setItem(row, 6, cell(dataType));
            QString table;
            if (pg && database) {
                const quint32 oid = pg->ColumnTableOid(field->FieldName());
                // Table 0 means that the column comes from no table, as with an expression; its
                // table cell stays empty.
                if (oid != 0)
                    table = database->QualifiedTableNameOfOid(oid);
            }
            m_fields->setItem(row, 7, cell(table));
            QString alias;
            // The alias is looked up by the bare table name: "public.orders" gives "orders", and
            // an empty name stays empty. SelectedFieldAlias belongs to the SelectFieldAlias call
            // before it, so no other lookup may come between the two. An alias without a table
            // name is labelled as valid for the field alone.
            if (TDM1::SelectFieldAlias(field->FieldName(), table.section(u'.', -1))) {
                if (auto a = TDM1::SelectedFieldAlias())
                    alias = UQorRtl::StrUtils::UnicodeFormat(a->TableName.isEmpty() ? QStringLiteral("Field: ") : QStringLiteral("Table+Field: "),
                                                             UQorRtl::StrUtils::ufItalic)
                        + TDM1::GetFieldAlias(field->FieldName(), table.section(u'.', -1));
            }
            m_fields->setItem(row, 9, cell(alias));
            QStringList options;
            if (field->Required())
                options << QStringLiteral("Required");
            if (field->Calculated())
                options << QStringLiteral("CalcField");
            m_fields->setItem(row, 10, cell(options.join(u' ')));
        } catch (const Exception& e) {
            m_fields->setItem(row, 0, cell(QString::number(row)));
            m_fields->setItem(row, 10, cell(e.ClassName()));
            appendNotifyLines({QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) + u' ' + e.ClassName() + QStringLiteral(": ") + e.Message()});
        }
        ++row;
    }
    setProperty("LoadetSqlTables", LoadedSqlTables(m_runText));
    // Needs the complete rows, because it finds the grid columns by the names in column 2.
    fillRealVisible();
    for (int r = 0; r < m_fields->rowCount(); ++r) {
        // A row that failed early may have no item in column 2, hence the null check.
        if (m_fields->item(r, 2) && m_fields->item(r, 2)->text() == focused) {
            m_fields->setCurrentCell(r, 2);
            break;
        }
    }
}

// An unknown name gives null. The callers in these pages use the result without a check, so the
// buttons must be registered under exactly these names before a result is shown.
QToolButton* TFormSql::OptionButton(const QString& name) const
{
    return m_optionButtons.value(name);
}

// Does nothing if the grid already shows this source with a dataset. The widths are therefore
// limited only at a new binding, and those the user has set survive a change of pages. The
// navigator is moved along so that it steers the same source; m_navigator must really be a
// TQorDBNavigator, as the cast does not check it.
void TFormSql::bindPlainGrid()
{
    if (m_plainModel->DataSource() == m_curDataSource && m_plainModel->DataSet())
        return;
    m_plainModel->SetDataSource(m_curDataSource);
    static_cast<TQorDBNavigator*>(m_navigator)->SetDataSource(m_curDataSource);
    for (int c = 0; c < m_plainModel->columnCount(); ++c)
        if (m_plainGrid->columnWidth(c) > 500)
            m_plainGrid->setColumnWidth(c, 500);
}

// Applies the option buttons to both grids. userClick is the button clicked, or null when
// showResult calls. The button for customization labels follows at once even during a run; all the
// rest waits for the end of the run.
void TFormSql::cbShowColumnsClick(QToolButton* userClick)
{
    const bool fieldNames = OptionButton(QStringLiteral("cbNoDisplayLabels"))->isChecked();
    OptionButton(QStringLiteral("cbNoCustomizeDisplayLabels"))->setEnabled(!fieldNames);
    // A run in progress keeps its columns; the end of the run applies the options.
    if (userClick && m_running)
        return;
    const auto visibleColumns = [this] {
        int count = 0;
        for (int c = 0; c < m_gridModel->columnCount(); ++c)
            count += m_grid->isColumnHidden(c) ? 0 : 1;
        return count;
    };
    // Counted before the models change, for the balloon at the end.
    const int before = visibleColumns();
    for (TDataSetModel* model : {m_gridModel, m_plainModel}) {
        model->SetFieldNameCaptions(fieldNames);
        model->SetShowHidden(OptionButton(QStringLiteral("cbShowHidden"))->isChecked());
    }
    // Control and marker columns (preview_*, qorred ...) steer the display; they show only
    // with "Control" down.
    const bool showControl = OptionButton(QStringLiteral("cbShowControl"))->isChecked();
    // Comes after the models have their options, because SetShowHidden can change which columns
    // exist. The flag is set both ways, so columns the user hid through the header menu show again
    // after a click on any of these options.
    for (const auto& [view, model] : {std::pair{m_grid, m_gridModel}, std::pair{m_plainGrid, m_plainModel}})
        for (int c = 0; c < model->columnCount(); ++c)
            if (const TField* field = model->FieldAt(c))
                view->setColumnHidden(c, !showControl && TQorColumnHandler::IsControlColumn(field->FieldName()));
    const int after = visibleColumns();

    // An EXPLAIN result is selected by whole rows whatever the button says.
    const bool multi = OptionButton(QStringLiteral("cbMultiSelect"))->isChecked() || m_explainResult;
    m_grid->setSelectionBehavior(multi ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    m_grid->setSelectionMode(multi ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);

    // BLOB columns are narrow; memo columns too with "BlobEdit" (not for a SELECT run),
    // else at least 100 pixels.
    const bool blobEdit = OptionButton(QStringLiteral("cbBlobMemos"))->isChecked() && !m_selectRun;
    // The last case undoes the narrow width once "BlobEdit" is off: a memo column of 50 pixels
    // goes to 100, while one the user drew to 240 keeps its width.
    for (int c = 0; c < m_gridModel->columnCount(); ++c) {
        const TField* field = m_gridModel->FieldAt(c);
        if (!field)
            continue;
        const TFieldType type = field->DataType();
        if (type == ftBlob || type == ftBytes || type == ftVarBytes)
            m_grid->setColumnWidth(c, 50);
        else if ((type == ftMemo || type == ftWideMemo) && blobEdit)
            m_grid->setColumnWidth(c, 50);
        else if ((type == ftMemo || type == ftWideMemo) && m_grid->columnWidth(c) <= 50)
            m_grid->setColumnWidth(c, 100);
    }

    // Only these two buttons can change the number of columns, so only they show it, for example
    // "12 -> 15". The balloon is created at its first use and belongs to the form.
    if (userClick && (userClick == OptionButton(QStringLiteral("cbShowHidden")) || userClick == OptionButton(QStringLiteral("cbShowControl")))) {
        if (!m_balloon)
            m_balloon = new TQorBalloonHint(this);
        m_balloon->ShowHintTopCenter(userClick, QStringLiteral("Anzahl der Spalten"),
                                     before == after ? QStringLiteral("unverändert") : QStringLiteral("%1 -> %2").arg(before).arg(after), 2);
    }
}

// Names both texts only if they differ: "kd_nr" with the label "Kundennummer" gives "Kundennummer
// (kd_nr)". With an empty label, or one that differs only in letter case, the field name stands
// alone.
QString TFormSql::MixedHeaderHint(const QString& fieldName, const QString& displayLabel)
{
    if (displayLabel.isEmpty() || displayLabel.compare(fieldName, Qt::CaseInsensitive) == 0)
        return fieldName;
    return displayLabel + QStringLiteral(" (") + fieldName + u')';
}

QStringList TFormSql::QuickCustomizationEntries() const
{
    // "Customization" down: the list names the fields, not their display labels.
    const bool fieldNames = OptionButton(QStringLiteral("cbNoDisplayLabels"))->isChecked()
        || OptionButton(QStringLiteral("cbNoCustomizeDisplayLabels"))->isChecked();
    QStringList entries;
    for (int c = 0; c < m_gridModel->columnCount(); ++c)
        if (const TField* field = m_gridModel->FieldAt(c))
            entries << (fieldNames || field->DisplayLabel().isEmpty() ? field->FieldName() : field->DisplayLabel());
    return entries;
}

// The place of an entry serves as the column number, so the list must keep the order of the grid's
// columns. The menu lives on the stack and exec waits until it closes; its actions and their
// connections go with it. pos is taken in header coordinates.
void TFormSql::showQuickCustomization(const QPoint& pos)
{
    const QStringList entries = QuickCustomizationEntries();
    QMenu menu(m_grid);
    for (int c = 0; c < entries.size(); ++c) {
        QAction* action = menu.addAction(entries[c]);
        action->setCheckable(true);
        // Set before the connection is made, so showing the present state does not itself hide or
        // show a column.
        action->setChecked(!m_grid->isColumnHidden(c));
        connect(action, &QAction::toggled, m_grid, [this, c](bool on) { m_grid->setColumnHidden(c, !on); });
    }
    menu.exec(m_grid->horizontalHeader()->mapToGlobal(pos));
}
