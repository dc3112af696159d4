// The SQL console's result pages: binding after a run, data size, the fields list and the
// settings list.
#include "System/UExecSql.h"

#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/QorDB.h"
#include "outside/Gorvath280/QorQuery.h"
#include "platform/data/DataSetModel.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/query/PgQuery.h"
#include "rtl/UQorRtl.Constants.h"
#include "rtl/UQorRtl.Exception.h"
#include "rtl/UQorRtl.StrUtils.h"
#include "Komponenten/Controls/QorControls.BalloonHint.h"
#include "Komponenten/Controls/QorDBControls.Navigator.h"
#include "Komponenten/Controls/QorColumnHandler.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTime>
#include <QToolButton>

using namespace UExecSql;

namespace {

QString fieldClassName(const TField& field)
{
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(field).name(), nullptr, nullptr, &status);
    const QString text = status == 0 && name ? QString::fromLatin1(name) : QString::fromLatin1(typeid(field).name());
    std::free(name);
    return text;
}

} // namespace

QString TFormSql::DataSizeText(int fieldCount, qint64 recordCount, qint64 recordSize, qint64 blobBytes)
{
    const QLocale locale;
    const double mb = double(recordSize * recordCount + 4999) / 1024.0 / 1024.0;
    const double blobMb = double(blobBytes + 49999) / 1024.0 / 1024.0;
    return QStringLiteral("%1 x %2  (%3+%4 MB)")
        .arg(FormatN0(fieldCount), FormatN0(double(recordCount)), locale.toString(mb, 'f', 2), locale.toString(blobMb, 'f', 1));
}

void TFormSql::showResult(QObject* sender, double sqlMs)
{
    Q_UNUSED(sender);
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
            append = state == dsInsert && data->CurrentIndex() < 0;
            for (TField* field : data->Fields())
                values << field->Value();
            data->Cancel();
        }
        m_gridModel->SetDataSource(m_curDataSource);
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
                    if (fields[i]->Calculated())
                        continue;
                    try {
                        fields[i]->SetValue(values[i]);
                    } catch (const std::exception&) {
                        // A value the field no longer takes stays empty.
                    }
                }
            } catch (const std::exception& e) {
                TDM1::LogEvent(QStringLiteral("TFormSql.LoadGrid - Status wiederherstellen: "), e);
            }
        }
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
        LoadFields();
        if (const auto load = OnGridLoad)
            load();
        const double gridMs = double(gridClock.nsecsElapsed()) / 1e6;
        m_edGridTime->setText(FormatN0(gridMs) + QStringLiteral(" msec"));
        if (gridMs > LongRunMs)
            toFront();
    } catch (const Exception& e) {
        m_edGridTime->setText(FormatN0(double(gridClock.nsecsElapsed()) / 1e6) + QStringLiteral(" msec  >  VIEW-ERROR"));
        UQorRtl::Exception::QorShowExceptionDialog(&e);
    }
}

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

QString TFormSql::InfoValue(const QString& key) const
{
    for (int r = 0; r < m_settings->rowCount(); ++r) {
        if (m_settings->item(r, 0) && m_settings->item(r, 0)->text() == key)
            return m_settings->item(r, 1) ? m_settings->item(r, 1)->text() : QString();
    }
    return {};
}

void TFormSql::FillSettingsList()
{
    SetInfoValue(QStringLiteral("@ Tavrin Version"), UQorRtl::Constants::TavrinClientVersion);
    SetInfoValue(QStringLiteral("libpq Version"), QString::number(PQlibVersion()));
    if (!DM1)
        return;
    TQorDatabase& db = DM1->GetQorDatabase();
    TQorConnection& main = DM1->GetConnection();
    const auto load = [&](const QString& sql) {
        try {
            return db.LoadStr(sql);
        } catch (const std::exception& e) {
            return QString(QStringLiteral("ERROR: ") + QString::fromUtf8(e.what()));
        }
    };
    SetInfoValue(QStringLiteral("₪ Database"), main.Database);
    SetInfoValue(QStringLiteral("₪ Database Server"), QStringLiteral("%1:%2").arg(main.Server).arg(main.Port));
    SetInfoValue(QStringLiteral("₪ Database Name"), load(QStringLiteral("SELECT version()")));
    SetInfoValue(QStringLiteral("₪ Database Version"),
                 QStringLiteral("%1 / %2").arg(load(QStringLiteral("SHOW server_version"))).arg(main.ServerVersion(), 6, 10, QLatin1Char('0')));
    SetInfoValue(QStringLiteral("₪ DBCalls"), QLocale().toString(db.DBCalls()));
    // A session variable the server does not know reads as "< undefinied >".
    for (const char* name : {"tavrin.clientversion", "tavrin.userlogin"}) {
        const QString key = QString::fromLatin1(name);
        const QVariant value = db.LoadVar(QStringLiteral("SELECT current_setting(:n, true)"), {key});
        SetInfoValue(QStringLiteral("₪ ") + key, value.isNull() || value.toString().isEmpty() ? QStringLiteral("< undefinied >") : value.toString());
    }
    SetInfoValue(QStringLiteral("TSystem.Tavrinversion()"), load(QStringLiteral("SELECT TSystem.Tavrinversion()")));
}

void TFormSql::ClearFields(bool keepTableEdits)
{
    m_fields->setRowCount(0);
    setProperty("LoadetSqlTables", QStringLiteral("%"));
    if (keepTableEdits)
        return;
    m_edSqlTable->setReadOnly(false);
    m_edSqlTable->setToolTip(QString());
    m_edFieldAliasTable->setReadOnly(false);
    m_edFieldAliasTable->setToolTip(QString());
}

void TFormSql::LoadFields()
{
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
                if (oid != 0)
                    table = database->QualifiedTableNameOfOid(oid);
            }
            m_fields->setItem(row, 7, cell(table));
            QString alias;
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
    for (int r = 0; r < m_fields->rowCount(); ++r) {
        if (m_fields->item(r, 2) && m_fields->item(r, 2)->text() == focused) {
            m_fields->setCurrentCell(r, 2);
            break;
        }
    }
}

QToolButton* TFormSql::OptionButton(const QString& name) const
{
    return m_optionButtons.value(name);
}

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
    const int before = visibleColumns();
    for (TDataSetModel* model : {m_gridModel, m_plainModel}) {
        model->SetFieldNameCaptions(fieldNames);
        model->SetShowHidden(OptionButton(QStringLiteral("cbShowHidden"))->isChecked());
    }
    // Control and marker columns (preview_*, qorred ...) steer the display; they show only
    // with "Control" down.
    const bool showControl = OptionButton(QStringLiteral("cbShowControl"))->isChecked();
    for (const auto& [view, model] : {std::pair{m_grid, m_gridModel}, std::pair{m_plainGrid, m_plainModel}})
        for (int c = 0; c < model->columnCount(); ++c)
            if (const TField* field = model->FieldAt(c))
                view->setColumnHidden(c, !showControl && TQorColumnHandler::IsControlColumn(field->FieldName()));
    const int after = visibleColumns();

    const bool multi = OptionButton(QStringLiteral("cbMultiSelect"))->isChecked() || m_explainResult;
    m_grid->setSelectionBehavior(multi ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    m_grid->setSelectionMode(multi ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);

    // BLOB columns are narrow; memo columns too with "BlobEdit" (not for a SELECT run),
    // else at least 100 pixels.
    const bool blobEdit = OptionButton(QStringLiteral("cbBlobMemos"))->isChecked() && !m_selectRun;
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

    if (userClick && (userClick == OptionButton(QStringLiteral("cbShowHidden")) || userClick == OptionButton(QStringLiteral("cbShowControl")))) {
        if (!m_balloon)
            m_balloon = new TQorBalloonHint(this);
        m_balloon->ShowHintTopCenter(userClick, QStringLiteral("Anzahl der Spalten"),
                                     before == after ? QStringLiteral("unverändert") : QStringLiteral("%1 -> %2").arg(before).arg(after), 2);
    }
}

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

void TFormSql::showQuickCustomization(const QPoint& pos)
{
    const QStringList entries = QuickCustomizationEntries();
    QMenu menu(m_grid);
    for (int c = 0; c < entries.size(); ++c) {
        QAction* action = menu.addAction(entries[c]);
        action->setCheckable(true);
        action->setChecked(!m_grid->isColumnHidden(c));
        connect(action, &QAction::toggled, m_grid, [this, c](bool on) { m_grid->setColumnHidden(c, !on); });
    }
    menu.exec(m_grid->horizontalHeader()->mapToGlobal(pos));
}
