/*
 * Lists rows of f2poss in a grid that does not allow editing. Data flows from the query through a
 * data source and a dataset model into the table view. The constructor only wires these and
 * presets the parameter; SetModuleMask opens the query, and Open calls it before showing the
 * window.
 */
#include "outside/Heskel280/UF2EditForm.h"

#include "outside/Gorvath280/QorQuery.h"
#include "outside/Heskel280/UModulFunctions.h"
#include "platform/data/DataSetModel.h"
#include "platform/data/DataSource.h"

#include <QTableView>
#include <QVBoxLayout>

TF2EditForm::TF2EditForm(QObject* owner)
    : TModulForm(owner)
{
    setObjectName(QStringLiteral("F2EditForm"));
    setWindowTitle(QStringLiteral("F2-Editor"));
    F2Poss = new TQorQuery2(this);
    F2Poss->setObjectName(QStringLiteral("F2Poss"));
    F2Poss->SetSQL(QStringLiteral("SELECT * FROM f2poss WHERE modulname LIKE :modulname ORDER BY modulname, feldname, pos, f2_id"));
    F2Poss->ParamByName(QStringLiteral("modulname")).SetAsString(QStringLiteral("%%"));
    m_source = new TDataSource(this);
    m_source->SetDataSet(F2Poss);
    auto* model = new TDataSetModel(this);
    model->SetDataSource(m_source);
    m_grid = new QTableView(ClientArea());
    m_grid->setObjectName(QStringLiteral("GridF2Poss"));
    m_grid->setModel(model);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ClientLayout()->addWidget(m_grid, 1);
}

TF2EditForm::~TF2EditForm()
{
    // Query and source are both children of the form, so the source drops the query before child
    // deletion starts.
    m_source->SetDataSet(nullptr);
}

void TF2EditForm::SetModuleMask(const QString& mask)
{
    // A new mask takes effect only by closing, rebinding and reopening.
    F2Poss->Close();
    F2Poss->ParamByName(QStringLiteral("modulname")).SetAsString(mask);
    F2Poss->Open(false);
}

TF2EditForm* TF2EditForm::Open(const QString& moduleMask)
{
    auto* form = UModulFunctions::CreateOrGetModule<TF2EditForm>({}, true);
    form->SetModuleMask(moduleMask);
    form->show();
    return form;
}
