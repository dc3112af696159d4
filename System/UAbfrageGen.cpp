/*
 * Lets a user pick a stored select, put conditions on its columns and load the result into a grid.
 * Scrolling in the list opens the select with LIMIT 0, which yields its fields without rows, and
 * builds a filter control on them. The load button turns the control's conditions into a WHERE
 * text with numbered parameters, wraps the stored select in an outer one with a row limit and
 * binds the values by number. Texts, values and parameter names must therefore stay in step
 * between BuildWhere and BtLoadSqlClick. The helpers in the namespace build the SQL, and the form
 * owns the datasets and the order in which they open and close.
 */
#include "System/UAbfrageGen.h"

#include "Komponenten/Controls/QorGridExport.h"
#include "Komponenten/Controls/QorGridView.h"
#include "System/LExportsHalvek.h"
#include "outside/Fendril280/UTavrinClasses.h"
#include "outside/Fendril280/UUserRights.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/TavrinCommon.h"
#include "outside/Gorvath280/TavrinCommon.Text.h"
#include "outside/Heskel280/UFrameDBNav.h"
#include "outside/Heskel280/UTopLabelFrame.h"
#include "platform/core/Exception.h"
#include "platform/data/DataSetModel.h"
#include "platform/db/PgResult.h"
#include "platform/db/PgSqlText.h"
#include "platform/grid/GridDataController.h"
#include "platform/grid/GridFilterWidgets.h"
#include "platform/ui/EventBoundary.h"
#include "rtl/UQorRtl.Dialogs.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace UAbfrageGen {

namespace {

// Decides two things: whether a typed condition value must be a number, and whether a result
// column gets a sum. Types not listed count as not numeric.
bool IsNumberType(TFieldType type)
{
    switch (type) {
    case ftSmallint:
    case ftWord:
    case ftInteger:
    case ftAutoInc:
    case ftLargeint:
    case ftFloat:
    case ftBCD:
    case ftFMTBCD:
    case ftCurrency:
        return true;
    default:
        return false;
    }
}

// Builds the condition text, collecting the values in order.
class TWhereWriter
{
public:
    // Keeps references only, so names, fields and database must outlive the writer.
    TWhereWriter(const QStringList& columnNames, const TDataSet& fields, TQorDatabase& db)
        : m_columnNames(columnNames)
        , m_fields(fields)
        , m_db(db)
    {
    }

    // Recursive: conditions become text in node order and nested groups become bracketed parts.
    // Two conditions under NotOr give NOT (a OR b).
    QString Group(const TGridFilterGroup& group)
    {
        QStringList parts;
        for (int i = 0; i < group.Count(); ++i) {
            const auto& node = group.Node(i);
            if (const auto* item = std::get_if<TGridFilterItem>(&node)) {
                parts << Item(*item);
            } else {
                const QString inner = Group(*std::get<std::unique_ptr<TGridFilterGroup>>(node));
                // A nested group without conditions is left out, because empty brackets are not
                // valid SQL. If nothing remains at any level, the whole text is empty.
                if (!inner.isEmpty())
                    parts << inner;
            }
        }
        if (parts.isEmpty())
            return {};
        const bool isOr = group.BoolOperator == TGridFilterBoolOperator::Or || group.BoolOperator == TGridFilterBoolOperator::NotOr;
        const bool isNot = group.BoolOperator == TGridFilterBoolOperator::NotAnd || group.BoolOperator == TGridFilterBoolOperator::NotOr;
        const QString joined = u'(' + parts.join(isOr ? QStringLiteral(" OR ") : QStringLiteral(" AND ")) + u')';
        return isNot ? QStringLiteral("NOT ") + joined : joined;
    }

    // The value at index 0 belongs to :qor_f1, index 1 to :qor_f2 and so on; values are only ever
    // appended, which keeps the numbers valid.
    QVariantList Values;

private:
    const TField& CheckedField(const QString& name)
    {
        // The name list keeps duplicates: for a join that returns id twice the count is 2. q.id
        // would then be ambiguous to the server, so the condition is refused here with a readable
        // message.
        const int count = int(m_columnNames.count(name));
        const TField* found = m_fields.FindField(name);
        if (count == 0 || !found)
            throw Exception(QStringLiteral("Die Abfrage liefert kein Feld \"%1\"; die Bedingung kann nicht gelten.").arg(name));
        if (count > 1)
            throw Exception(QStringLiteral("Die Abfrage liefert das Feld \"%1\" %2-mal; eine Bedingung darauf ist nicht eindeutig.")
                                .arg(name)
                                .arg(count));
        return *found;
    }

    // Stores the value and returns its placeholder. The number is taken after the append, so the
    // first value gets :qor_f1.
    QString Param(const TField& field, const QVariant& value)
    {
        QVariant v = value;
        // Only text is checked; a value that already has a numeric type passes as it is. " 12 " is
        // bound as "12" and "1.5e3" is accepted, while "1,5" and an empty text raise an error
        // before any statement runs.
        if (IsNumberType(field.DataType()) && v.typeId() == QMetaType::QString) {
            static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][+-]?\\d+)?$"));
            const QString text = v.toString().trimmed();
            if (!number.match(text).hasMatch())
                throw Exception(QStringLiteral("Der Wert \"%1\" ist keine Zahl; das Feld \"%2\" erwartet eine Zahl.")
                                    .arg(v.toString(), field.FieldName()));
            v = text;
        }
        Values << v;
        return QStringLiteral(":qor_f%1").arg(Values.size());
    }

    // A text pattern whose % and _ match themselves.
    QString Pattern(const QVariant& value, bool anyBefore, bool anyAfter)
    {
        QString text = value.toString();
        // The backslash must be doubled first, or the backslashes put before % and _ would be
        // doubled too. Searching for 50% anywhere gives the pattern %50\%%, in which only the
        // outer signs are wildcards.
        text.replace(u'\\', QStringLiteral("\\\\")).replace(u'%', QStringLiteral("\\%")).replace(u'_', QStringLiteral("\\_"));
        Values << QVariant(QString((anyBefore ? QStringLiteral("%") : QString()) + text + (anyAfter ? QStringLiteral("%") : QString())));
        return QStringLiteral(":qor_f%1").arg(Values.size());
    }

    QString Item(const TGridFilterItem& item)
    {
        const TField& field = CheckedField(item.FieldName);
        const QString col = QStringLiteral("q.") + m_db.EscapeName(item.FieldName);
        // Text patterns work on the column cast to text, so they can also be used on numbers and
        // dates.
        const QString text = QStringLiteral("CAST(%1 AS text)").arg(col);
        auto isNull = [](const QVariant& v) { return !v.isValid() || v.isNull(); };
        auto compare = [&](const char* op) {
            return QStringLiteral("%1 %2 %3").arg(col, QLatin1String(op), Param(field, item.Value));
        };
        // Bounds come from the value list when it has two entries. Otherwise the single value is
        // the lower bound and the upper one is null, and BETWEEN with a null bound holds for no
        // row.
        auto two = [&](int i) {
            if (item.Values.size() >= 2)
                return item.Values.at(i);
            return i == 0 ? item.Value : QVariant();
        };
        switch (item.Operator) {
        case TGridFilterOperator::Equal:
            // In SQL a comparison with null is never true, so equality with a null value has to
            // become IS NULL, and inequality IS NOT NULL.
            return isNull(item.Value) ? col + QStringLiteral(" IS NULL") : compare("=");
        case TGridFilterOperator::NotEqual:
            return isNull(item.Value) ? col + QStringLiteral(" IS NOT NULL") : compare("<>");
        case TGridFilterOperator::Less:
            return compare("<");
        case TGridFilterOperator::LessEqual:
            return compare("<=");
        case TGridFilterOperator::Greater:
            return compare(">");
        case TGridFilterOperator::GreaterEqual:
            return compare(">=");
        case TGridFilterOperator::Like:
            // Like takes the user's pattern unescaped, so % and _ act as wildcards here, unlike in
            // the Contains family, which goes through Pattern.
            Values << item.Value.toString();
            return QStringLiteral("%1 ILIKE :qor_f%2").arg(text).arg(Values.size());
        case TGridFilterOperator::NotLike:
            Values << item.Value.toString();
            return QStringLiteral("NOT (%1 ILIKE :qor_f%2)").arg(text).arg(Values.size());
        case TGridFilterOperator::Between:
        case TGridFilterOperator::NotBetween: {
            // Two separate statements fix the order: inside one argument list C++ could evaluate
            // the second call first and swap the numbers.
            const QString a = Param(field, two(0));
            const QString b = Param(field, two(1));
            const QString between = QStringLiteral("%1 BETWEEN %2 AND %3").arg(col, a, b);
            return item.Operator == TGridFilterOperator::Between ? between : QStringLiteral("NOT (%1)").arg(between);
        }
        case TGridFilterOperator::InList:
        case TGridFilterOperator::NotInList: {
            QStringList params;
            for (const QVariant& v : item.Values)
                params << Param(field, v);
            // IN () is not valid SQL. An empty list contains nothing, so InList becomes FALSE and
            // NotInList becomes TRUE.
            if (params.isEmpty())
                return item.Operator == TGridFilterOperator::InList ? QStringLiteral("FALSE") : QStringLiteral("TRUE");
            const QString in = QStringLiteral("%1 IN (%2)").arg(col, params.join(QStringLiteral(", ")));
            return item.Operator == TGridFilterOperator::InList ? in : QStringLiteral("NOT (%1)").arg(in);
        }
        case TGridFilterOperator::Contains:
            return QStringLiteral("%1 ILIKE %2").arg(text, Pattern(item.Value, true, true));
        case TGridFilterOperator::NotContains:
            return QStringLiteral("NOT (%1 ILIKE %2)").arg(text, Pattern(item.Value, true, true));
        case TGridFilterOperator::BeginsWith:
            return QStringLiteral("%1 ILIKE %2").arg(text, Pattern(item.Value, false, true));
        case TGridFilterOperator::EndsWith:
            return QStringLiteral("%1 ILIKE %2").arg(text, Pattern(item.Value, true, false));
        case TGridFilterOperator::IsNull:
            return col + QStringLiteral(" IS NULL");
        case TGridFilterOperator::IsNotNull:
            return col + QStringLiteral(" IS NOT NULL");
        }
        // Reached only by an operator value outside the cases above; raising keeps a condition
        // from being dropped silently.
        throw Exception(QStringLiteral("Unbekannter Vergleich in der Bedingung auf \"%1\"").arg(item.FieldName));
    }

    const QStringList& m_columnNames;
    const TDataSet& m_fields;
    TQorDatabase& m_db;
};

} // namespace

bool IsNumberField(const TField& field)
{
    return IsNumberType(field.DataType());
}

// Walks the scanned pieces from the back and moves the end forward past comments, semicolons and
// blank code until real content appears. "SELECT 1; -- x" becomes "SELECT 1". Text made only of
// comments and semicolons comes back empty, which the form uses as its test for a select without
// content.
QString StripStatementEnd(const QString& sql)
{
    // The scan tells semicolons that end a statement from other pieces, so the loop needs no
    // quoting rules of its own.
    const QList<TPgSqlPiece> pieces = PgSqlText::Scan(sql, PgSqlText::ScanFor::Params);
    int end = int(sql.size());
    for (auto it = pieces.crbegin(); it != pieces.crend(); ++it) {
        if (it->kind == TPgSqlPiece::Comment || it->kind == TPgSqlPiece::Semicolon) {
            end = it->start;
            continue;
        }
        if (it->kind == TPgSqlPiece::Code && sql.mid(it->start, it->length).trimmed().isEmpty()) {
            end = it->start;
            continue;
        }
        if (it->kind == TPgSqlPiece::Code) {
            // Trailing blanks of the last code.
            int e = it->start + it->length;
            while (e > it->start && sql.at(e - 1).isSpace())
                --e;
            end = e;
        } else {
            // Any other kind of piece belongs to the statement and is kept up to its end, without
            // trimming blanks inside it.
            end = it->start + it->length;
        }
        break;
    }
    return sql.left(std::min(end, int(sql.size()))).trimmed();
}

namespace {

// The select to wrap: one statement only, so that the wrap holds it whole.
QString SingleSelect(const QString& sql)
{
    // With the closing semicolons gone, one that is still found must stand between statements:
    // "SELECT 1;" passes, "SELECT 1; SELECT 2" is refused.
    const QString select = StripStatementEnd(sql);
    for (const TPgSqlPiece& piece : PgSqlText::Scan(select, PgSqlText::ScanFor::Params)) {
        if (piece.kind == TPgSqlPiece::Semicolon)
            throw Exception(QStringLiteral("Die gespeicherte Abfrage enthält mehrere Anweisungen; nur eine Abfrage kann geladen werden."));
    }
    return select;
}

} // namespace

// LIMIT 0 makes the server describe the columns without sending rows. The alias q is the one the
// conditions in Item refer to.
QString FieldsStatement(const QString& sql)
{
    return QStringLiteral("SELECT * FROM (\n%1\n) AS q LIMIT 0").arg(SingleSelect(sql));
}

// Asks the server directly, so the names come in result order and with duplicates, which
// CheckedField counts.
QStringList ColumnNames(const QString& sql, TQorDatabase& db)
{
    const TPgResult result = db.Select(FieldsStatement(sql));
    QStringList names;
    for (int i = 0; i < result.ColumnCount(); ++i)
        names << result.ColumnName(i);
    return names;
}

TSqlWhere BuildWhere(const TGridFilterCriteria& criteria, const QStringList& columnNames, const TDataSet& fields,
                     TQorDatabase& db)
{
    TSqlWhere where;
    // An empty result means no restriction; LoadStatement then leaves out the WHERE.
    if (!criteria.Active() || criteria.IsEmpty())
        return where;
    // The text must be written before the values are read, because writing it is what collects
    // them.
    TWhereWriter writer(columnNames, fields, db);
    where.Text = writer.Group(criteria.Root());
    where.Values = writer.Values;
    return where;
}

QString LoadStatement(const QString& sql, const TSqlWhere& where, int limit)
{
    QString statement = QStringLiteral("SELECT * FROM (\n%1\n) AS q").arg(SingleSelect(sql));
    if (!where.Text.isEmpty())
        statement += QStringLiteral("\nWHERE ") + where.Text;
    // The limit is filled into its own literal before joining. Filling it into the whole statement
    // could replace a "%1" that stands in the stored select or in a column name.
    return statement + QStringLiteral("\nLIMIT %1").arg(limit);
}

// This limit depends on GetIsAdmin, whereas editing the list in FormCreate depends on
// GetAdmin_User.
int LoadLimit()
{
    return CurrentRights().GetIsAdmin() ? 50000 : 10000;
}

// Puts the table's alias before the label: "name" of a table with the alias Kunden reads
// "Kunden->name". Columns without a definition or a table keep their label. A second run over the
// same fields would add the prefix again, so call it once after opening.
void RelabelFields(TDataSet& dataSet)
{
    TQorQuery2& defs = Cache_FieldDefs();
    for (TField* field : dataSet.Fields()) {
        if (!defs.Locate(QStringLiteral("column_name"), field->FieldName()))
            continue;
        const QString table = defs.FieldByName(QStringLiteral("table_name"))->AsString();
        if (table.isEmpty())
            continue;
        field->SetDisplayLabel(TDM1::GetFieldAlias(table) + QStringLiteral("->") + field->DisplayLabel());
    }
}

} // namespace UAbfrageGen

// ---- window ----

const QStringList TFormSQLGen::kListSql = {
    QStringLiteral("SELECT"),      QStringLiteral(" dbrid,"),  QStringLiteral(" sus_name,"),       QStringLiteral(" lang_text(sus_name),"),
    QStringLiteral(" sus_sql"), QStringLiteral("FROM"), QStringLiteral(" dosqluserselect")};

TFormSQLGen::TFormSQLGen(QObject* owner)
    : TModulForm(owner)
{
    setObjectName(QStringLiteral("FormSQLGen"));
    TopLabel()->SetTextNr(3306);
    // Three datasets share the work: this one lists the stored selects, the next opens the chosen
    // select without rows for the filter control, and the third holds the loaded result and is
    // read-only.
    m_userFilters = new TServSQL2(this);
    m_userFilters->setObjectName(QStringLiteral("ServSqlUserFilters"));
    m_userFilters->SetSqlLines(kListSql);
    m_userFilters->FSetSqlTable(QStringLiteral("dosqluserselect"));
    m_filterBuilder = new TServSQL2(this);
    m_filterBuilder->setObjectName(QStringLiteral("ServSqlFilterBuilder"));
    m_select = new TServSQL2(this);
    m_select->setObjectName(QStringLiteral("ServSqlSELECT"));
    m_select->DoReadOnly = true;

    m_tbExport = new QToolButton(this);
    m_tbExport->setObjectName(QStringLiteral("ToolButton1"));
    m_tbExport->setText(QStringLiteral("Export"));
    m_tbGroup = new QToolButton(this);
    m_tbGroup->setObjectName(QStringLiteral("ToolButton2"));
    m_tbGroup->setText(QStringLiteral("Bereich"));
    ToolBar()->addWidget(m_tbExport);
    ToolBar()->addWidget(m_tbGroup);

    auto* splitter = new QSplitter(Qt::Horizontal, ClientArea());
    m_groupItems = new QGroupBox(TavrinCommon::makeText(3325, QStringLiteral("Bereich")), splitter);
    m_groupItems->setObjectName(QStringLiteral("GroupItems"));
    auto* groupLayout = new QVBoxLayout(m_groupItems);
    m_navigator = new TFrameDBNav(this, m_groupItems);
    m_navigator->SetDataSource(m_userFilters);
    groupLayout->addWidget(m_navigator);
    m_listModel = new TDataSetModel(this);
    m_listModel->SetDataSource(m_userFilters);
    m_gridFilters = new QTableView(m_groupItems);
    m_gridFilters->setObjectName(QStringLiteral("GridFilters"));
    m_gridFilters->setModel(m_listModel);
    m_gridFilters->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_gridFilters->setSelectionMode(QAbstractItemView::SingleSelection);
    m_gridFilters->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_gridFilters->verticalHeader()->hide();
    m_gridFilters->horizontalHeader()->setStretchLastSection(true);
    groupLayout->addWidget(m_gridFilters, 1);
    m_filterHost = new QWidget(m_groupItems);
    m_filterHost->setObjectName(QStringLiteral("PanelFilter"));
    // The layout installs itself on the host and belongs to it; ServSqlUserFiltersAfterScroll
    // reaches it through layout() to add each new filter control.
    new QVBoxLayout(m_filterHost);
    m_filterHost->layout()->setContentsMargins(0, 0, 0, 0);
    groupLayout->addWidget(m_filterHost, 1);
    m_btLoad = new QPushButton(QStringLiteral("Laden"), m_groupItems);
    m_btLoad->setObjectName(QStringLiteral("BtLoadSql"));
    groupLayout->addWidget(m_btLoad);

    m_grid = new TQorGridView(splitter);
    m_grid->setObjectName(QStringLiteral("Grid"));
    m_grid->SetDataSource(m_select);
    m_grid->Options().ShowFooter = true;
    splitter->setStretchFactor(1, 1);
    ClientLayout()->addWidget(splitter, 1);

    ConnectGuarded(m_btLoad, &QPushButton::clicked, this, [this] { BtLoadSqlClick(); });
    ConnectGuarded(m_tbExport, &QToolButton::clicked, this, [this] { ToolButton1Click(); });
    ConnectGuarded(m_tbGroup, &QToolButton::clicked, this, [this] { ToolButton2Click(); });
    ConnectGuarded(m_gridFilters->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                   [this](const QModelIndex& current, const QModelIndex&) {
                       TDataSet* ds = m_userFilters->DataSetOf();
                       // Rows count from 0 and records from 1, so row 4 is record 5. The
                       // comparison skips a record that is already current; scrolling to it again
                       // could rebuild the filter control and lose its conditions.
                       if (current.isValid() && ds->Active() && ds->RecNo() != current.row() + 1)
                           ds->SetRecNo(current.row() + 1);
                   });
    // Set before FormCreate opens the table, so the handler is in place for the first scroll.
    m_userFilters->DataSetOf()->AfterScroll = [this](TDataSet&) { ServSqlUserFiltersAfterScroll(); };

    OnCreate = [this] { FormCreate(); };
}

TFormSQLGen::~TFormSQLGen()
{
    // The dataset belongs to a child object that outlives this destructor's body, and its handler
    // refers to this form; it is detached so that no late scroll can call into a half-destroyed
    // window.
    m_userFilters->DataSetOf()->AfterScroll = nullptr;
    // The control refers to the controller, a member that goes before Qt deletes the child
    // widgets, so the control has to be deleted here first.
    delete m_filterControl;
}

// Sets the rights before the table opens. Administrators get the navigator, the header and editing
// by double click or edit key; others see a plain read-only list.
void TFormSQLGen::FormCreate()
{
    const bool admin = CurrentRights().GetAdmin_User();
    m_userFilters->DoReadOnly = !admin;
    m_navigator->setVisible(admin);
    m_gridFilters->horizontalHeader()->setVisible(admin);
    m_gridFilters->setEditTriggers(admin ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                         : QAbstractItemView::NoEditTriggers);
    m_userFilters->OpenTable();
    // Only the translated name shows.
    TDataSet* ds = m_userFilters->DataSetOf();
    for (const char* hidden : {"dbrid", "sus_name", "sus_sql"}) {
        if (TField* f = ds->FindField(QString::fromLatin1(hidden)))
            f->SetVisible(false);
    }
    // The model got its source in the constructor, before the table was open and fields were
    // hidden, so it is attached afresh now.
    m_listModel->SetDataSource(nullptr);
    m_listModel->SetDataSource(m_userFilters);
}

// While a filter control exists its conditions count, since the user may have changed them;
// m_criteria serves only when there is none.
TGridFilterCriteria TFormSQLGen::Criteria() const
{
    return m_filterControl ? m_filterControl->Criteria() : m_criteria;
}

// Stores the conditions and passes them to an existing control. A later change of the stored
// select clears them again.
void TFormSQLGen::SetCriteria(const TGridFilterCriteria& criteria)
{
    m_criteria = criteria;
    if (m_filterControl)
        m_filterControl->SetCriteria(criteria);
}

// Rebuilds the filter control for the select that is now current. BtLoadSqlClick also calls it
// when the field dataset is not open.
void TFormSQLGen::ServSqlUserFiltersAfterScroll()
{
    TDataSet* list = m_userFilters->DataSetOf();
    if (!list->Active() || list->RecordCount() == 0)
        return;
    const QString sql = list->FieldByName(QStringLiteral("sus_sql"))->AsString();
    if (UAbfrageGen::StripStatementEnd(sql).isEmpty())
        return;
    // The builder of the previous select goes, with its conditions.
    delete m_filterControl;
    // Criteria and SetCriteria test this pointer, so it must not keep the deleted address if a
    // step below fails.
    m_filterControl = nullptr;
    m_criteria.Clear();
    // The controller may go only after the control that refers to it, and before the dataset it
    // reads is closed.
    m_builderController.reset();
    m_columnNames.clear();
    m_filterBuilder->Close();
    // Raises an error when the stored text holds several statements; by then the old control,
    // conditions and names are gone, so nothing of the previous select is left.
    m_filterBuilder->SetSql(UAbfrageGen::FieldsStatement(sql));
    try {
        m_filterBuilder->OpenTable();
    } catch (const Exception& e) {
        m_filterBuilder->Close();
        TDM1::RaiseZ48Exception(QStringLiteral("Error: ") + e.Message(), this);
    }
    // If the error report above returns, there are no fields to build a control from, and the form
    // stays without one.
    if (!m_filterBuilder->FGetActive())
        return;
    m_columnNames = UAbfrageGen::ColumnNames(sql, DM1->GetQorDatabase());
    // Relabelled before the controller and the control are created, so they are built on fields
    // that already carry the table alias.
    UAbfrageGen::RelabelFields(*m_filterBuilder->DataSetOf());
    m_builderController = std::make_unique<TGridDataController>();
    m_builderController->SetDataSource(m_filterBuilder);
    m_filterControl = new TGridFilterBuilder(*m_builderController, m_filterHost);
    m_filterControl->setObjectName(QStringLiteral("cxDBFilterControl1"));
    // Makes the control an embedded child instead of a window of its own. Changing the flags can
    // hide a widget in Qt, which is why show() follows.
    m_filterControl->setWindowFlags(Qt::Widget);
    m_filterHost->layout()->addWidget(m_filterControl);
    m_filterControl->show();
}

void TFormSQLGen::BtLoadSqlClick()
{
    TDataSet* list = m_userFilters->DataSetOf();
    if (!list->Active() || list->RecordCount() == 0)
        return;
    const QString sql = list->FieldByName(QStringLiteral("sus_sql"))->AsString();
    if (UAbfrageGen::StripStatementEnd(sql).isEmpty())
        return;
    // The conditions are read and checked before anything closes.
    const TGridFilterCriteria criteria = Criteria();
    // The rebuild clears the form's conditions, so they were copied above. It also fills the
    // column names that BuildWhere checks against.
    if (!m_filterBuilder->FGetActive())
        ServSqlUserFiltersAfterScroll();
    TQorDatabase& db = DM1->GetQorDatabase();
    // Bad conditions and multiple statements raise errors here or at LoadStatement, while the old
    // result is still open, so it stays on screen.
    const UAbfrageGen::TSqlWhere where = UAbfrageGen::BuildWhere(criteria, m_columnNames, *m_filterBuilder->DataSetOf(), db);
    const int limit = UAbfrageGen::LoadLimit();
    const QString statement = UAbfrageGen::LoadStatement(sql, where, limit);

    m_select->Close();
    m_select->SetSql(statement);
    // The names repeat the numbering of TWhereWriter: the value at index 0 goes to qor_f1. Both
    // places have to change together.
    for (int i = 0; i < where.Values.size(); ++i)
        m_select->ParamByName(QStringLiteral("qor_f%1").arg(i + 1)).SetValue(where.Values.at(i));
    m_lastStatement = statement;
    m_limitReached = false;
    m_select->OpenTable();
    UAbfrageGen::RelabelFields(*m_select->DataSetOf());
    BuildResultColumns();
    // The statement never returns more rows than the limit, so reaching it is the only sign of a
    // cut. A result of exactly that size may still be complete, hence the cautious wording.
    if (m_select->RecordCount() >= limit) {
        m_limitReached = true;
        // A translated text may hold a backslash and an n as two characters, so they are turned
        // into a real line break before %d receives the limit.
        RtlDialog::RaiseInformation(
            TavrinCommon::makeText(31245, QStringLiteral("Anzeigelimit %d erreicht.\nEs könnte sein, dass Datensätze fehlen."))
                .replace(QStringLiteral("\\n"), QStringLiteral("\n"))
                .replace(QStringLiteral("%d"), QString::number(limit)));
    }
}

// Runs after each load, because another select brings other columns. The old ones are removed from
// the last to the first, so the index stays valid until none is left.
void TFormSQLGen::BuildResultColumns()
{
    while (m_grid->ColumnCount() > 0)
        m_grid->DeleteColumn(m_grid->ColumnCount() - 1);
    TGridDataController& controller = m_grid->DataController();
    // This is the controller's own list, changed in place, so SummariesChanged has to follow once
    // it is complete. An integer column adds two entries, a text column one.
    QList<TGridSummaryItem>& summaries = controller.FooterSummaries();
    summaries.clear();
    for (const TField* field : m_select->DataSetOf()->Fields()) {
        m_grid->CreateColumn(field->FieldName());
        // A count under every column, a sum under number columns.
        summaries.append({field->FieldName(), TGridSummaryKind::Count, {}, field->FieldName()});
        if (UAbfrageGen::IsNumberField(*field))
            summaries.append({field->FieldName(), TGridSummaryKind::Sum, {}, field->FieldName()});
    }
    controller.SummariesChanged();
}

// Cancelling the dialog ends the export. Otherwise the dialog leaves the chosen name in
// RaiseDialogFileName, and the path that the export returns is the one opened afterwards.
void TFormSQLGen::ToolButton1Click()
{
    if (!RtlDialog::RaiseSaveDialog(this, QString::fromLatin1(metaObject()->className()), {}, QStringLiteral("xlsx"), {},
                                    QStringLiteral("Excel (*.xlsx)|*.xlsx"), {}, false))
        return;
    const QString written = QorGridExport::ExportViewToXlsx(*m_grid, RtlDialog::RaiseDialogFileName);
    // Opened with the desktop's program for it; a failure to start it shows nothing.
    TavrinCommon::DoExecute(written, {}, false);
}

// Hides or shows the left part with the list, filter and load button, leaving the grid more room;
// the conditions are kept.
void TFormSQLGen::ToolButton2Click()
{
    m_groupItems->setVisible(!m_groupItems->isVisible());
}

namespace {

// Runs while the library loads and puts the handler under "SQLSELECT", which must match its row in
// kEntries. That row gives the window no owner and no position correction, so each call creates a
// new, independent window.
const LExportsHalvek::TEntryRegistration kSqlSelect("SQLSELECT", [](const LExportsHalvek::TEntryCall& call) -> QWidget* {
    auto* form = TForm::Create<TFormSQLGen>(call.Owner());
    call.Show(form);
    return form;
});

} // namespace
