#pragma once
#include "Heskel280Export.h"
// The editor of look-up definitions as the system module reaches it: a module window over
// table f2poss whose query F2Poss takes the module-name mask as its first parameter.
// Editing the definitions is the forms package's own business and not built here.
#include "outside/Heskel280/UModulForm.h"

class QTableView;
class TDataSource;
class TQorQuery2;

class HESKEL280_EXPORT TF2EditForm : public TModulForm
{
    Q_OBJECT

public:
    explicit TF2EditForm(QObject* owner = nullptr);
    ~TF2EditForm() override;

    // The definitions whose module name matches the mask (LIKE), by module, field, position.
    TQorQuery2* F2Poss = nullptr;
    void SetModuleMask(const QString& mask);

    // A new editor over the mask, shown.
    static TF2EditForm* Open(const QString& moduleMask);

private:
    TDataSource* m_source = nullptr;
    QTableView* m_grid = nullptr;
};
