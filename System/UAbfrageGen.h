#pragma once
// The stored-select window: the user picks one of the selects of dosqluserselect, narrows
// it with conditions, loads the result into a grid (at most 10000 rows, 50000 for
// administrators) and exports it to a spreadsheet. The entry point SQLSELECT opens it.
//
// The conditions reach the server: they become a WHERE over the stored select, wrapped as
// "SELECT * FROM (<select>) AS q", with every value bound and every field name checked
// against the fields the select returns and quoted. A result that reaches the limit says
// so.
#include "outside/Heskel280/UModulForm.h"
#include "platform/grid/GridFilterCriteria.h"

#include <QVariantList>

class QGroupBox;
class QPushButton;
class QTableView;
class QToolButton;
class QWidget;
class TDataSet;
class TField;
class TDataSetModel;
class TFrameDBNav;
class TGridDataController;
class TGridFilterBuilder;
class TQorDatabase;
class TQorGridView;
class TServSQL2;

namespace UAbfrageGen {

// The select without what may trail it: blanks, ";" and comments.
QString StripStatementEnd(const QString& sql);
// The statement that gives the select's fields without rows.
QString FieldsStatement(const QString& sql);

// A WHERE condition with its values (parameters :qor_f1, :qor_f2, ... in order).
struct TSqlWhere
{
    QString Text;
    QVariantList Values;
};
// The criteria as a condition over the wrapped select's columns ("q"; columnNames as the
// server named them, doubles included; fields give their types). Raises, naming the field,
// for a field the select does not return, a name it returns twice, and a value that is no
// number for a number field.
TSqlWhere BuildWhere(const TGridFilterCriteria& criteria, const QStringList& columnNames, const TDataSet& fields,
                     TQorDatabase& db);
// The column names of the select as the server gives them (a name may come twice).
QStringList ColumnNames(const QString& sql, TQorDatabase& db);
// The select wrapped, narrowed and limited.
QString LoadStatement(const QString& sql, const TSqlWhere& where, int limit);
// Whether conditions and sums treat the field as a number.
bool IsNumberField(const TField& field);
// Rows a load shows at most: 50000 for administrators, else 10000.
int LoadLimit();
// Gives every field that the field-definition cache knows the caption "<alias of its
// table>-><caption>".
void RelabelFields(TDataSet& dataSet);

} // namespace UAbfrageGen

class TFormSQLGen : public TModulForm
{
    Q_OBJECT
public:
    explicit TFormSQLGen(QObject* owner);
    ~TFormSQLGen() override;

    // The seven lines of the stored-select list.
    static const QStringList kListSql;

    TServSQL2* ServSqlUserFilters() const { return m_userFilters; }
    TServSQL2* ServSqlFilterBuilder() const { return m_filterBuilder; }
    TServSQL2* ServSqlSELECT() const { return m_select; }
    QTableView* GridFilters() const { return m_gridFilters; }
    TFrameDBNav* Navigator() const { return m_navigator; }
    TQorGridView* Grid() const { return m_grid; }
    QGroupBox* GroupItems() const { return m_groupItems; }
    // The condition builder of the chosen select (null before one is chosen).
    TGridFilterBuilder* FilterControl() const { return m_filterControl; }
    // The conditions Load applies (the builder's when there is one).
    TGridFilterCriteria Criteria() const;
    void SetCriteria(const TGridFilterCriteria& criteria);

    // Choosing a select (after scroll of the list).
    void ServSqlUserFiltersAfterScroll();
    // "Laden".
    void BtLoadSqlClick();
    // Export to a spreadsheet file, then open it.
    void ToolButton1Click();
    // Shows or hides the list of selects.
    void ToolButton2Click();

    // The statement the last load ran.
    const QString& LastLoadStatement() const { return m_lastStatement; }
    // True when the last load reached the limit.
    bool LimitReached() const { return m_limitReached; }

private:
    void FormCreate();
    void BuildResultColumns();

    TServSQL2* m_userFilters = nullptr;
    TServSQL2* m_filterBuilder = nullptr;
    TServSQL2* m_select = nullptr;
    TDataSetModel* m_listModel = nullptr;
    QTableView* m_gridFilters = nullptr;
    TFrameDBNav* m_navigator = nullptr;
    QGroupBox* m_groupItems = nullptr;
    QWidget* m_filterHost = nullptr;
    std::unique_ptr<TGridDataController> m_builderController;
    TGridFilterBuilder* m_filterControl = nullptr;
    TGridFilterCriteria m_criteria;
    TQorGridView* m_grid = nullptr;
    QPushButton* m_btLoad = nullptr;
    QToolButton* m_tbExport = nullptr;
    QToolButton* m_tbGroup = nullptr;
    QStringList m_columnNames;
    QString m_lastStatement;
    bool m_limitReached = false;
};
