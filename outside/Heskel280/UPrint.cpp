/*
 * Lists stored reports in a read-only grid, fed from the QorReport1 query through a data source
 * and a model. Print takes the open window or creates one, sets the mask and reopens the query.
 */
#include "outside/Heskel280/UPrint.h"

#include "outside/Gorvath280/QorQuery.h"
#include "outside/Heskel280/UModulFunctions.h"
#include "platform/data/DataSetModel.h"
#include "platform/data/DataSource.h"

#include <QTableView>
#include <QVBoxLayout>

TPrintForm::TPrintForm(QObject* owner)
    : TModulForm(owner)
{
    setObjectName(QStringLiteral("PrintForm"));
    setWindowTitle(QStringLiteral("Drucken"));
    QorReport1 = new TQorQuery2(this);
    QorReport1->setObjectName(QStringLiteral("QorReport1"));
    // Without coalesce a report whose r_modul is NULL would match no mask, not even '%'.
    QorReport1->SetSQL(QStringLiteral("SELECT * FROM reports WHERE NOT r_deleted AND coalesce(r_modul, '') LIKE :modul ORDER BY r_modul, r_detail, r_id"));
    m_source = new TDataSource(this);
    m_source->SetDataSet(QorReport1);
    auto* model = new TDataSetModel(this);
    model->SetDataSource(m_source);
    m_grid = new QTableView(ClientArea());
    m_grid->setObjectName(QStringLiteral("GridReports"));
    m_grid->setModel(model);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ClientLayout()->addWidget(m_grid, 1);
}

TPrintForm::~TPrintForm()
{
    // Detached first, because query and source are child objects deleted only after this body.
    m_source->SetDataSet(nullptr);
}

TPrintForm* TPrintForm::Print(const QString& moduleMask)
{
    auto* form = UModulFunctions::CreateOrGetModule<TPrintForm>();
    // A reused window still has the previous mask's rows open.
    form->QorReport1->Close();
    form->QorReport1->ParamByName(QStringLiteral("modul")).SetAsString(moduleMask);
    form->QorReport1->Open(false);
    form->show();
    return form;
}
