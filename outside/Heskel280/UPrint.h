#pragma once
#include "Heskel280Export.h"
// The print window of the forms package as the system module reaches it: the reports of a
// module (mask on r_modul) in its dataset QorReport1. Rendering a report needs the report
// engine, which lies outside this system; the window only lists and positions.
#include "outside/Heskel280/UModulForm.h"

class QTableView;
class TDataSource;
class TQorQuery2;

class HESKEL280_EXPORT TPrintForm : public TModulForm
{
    Q_OBJECT

public:
    explicit TPrintForm(QObject* owner = nullptr);
    ~TPrintForm() override;

    TQorQuery2* QorReport1 = nullptr;

    // The print window of the module mask (one window, reused), shown with its reports.
    static TPrintForm* Print(const QString& moduleMask);

private:
    TDataSource* m_source = nullptr;
    QTableView* m_grid = nullptr;
};
