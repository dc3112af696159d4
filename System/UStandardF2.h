#pragma once
// Standard look-ups: the window TFormStandardF2 over f2standard (the definitions the F2 key
// opens by name), on the stored statement "TFormStandardF2.F2Standard".
#include "outside/Heskel280/UModulForm.h"

#include <QString>

class TFrameDBNav;
class TQorGridView;
class TServSQL2;

namespace UStandardF2 {

inline constexpr char kStatement[] = "TFormStandardF2.F2Standard";
// The list of data-row-state types: one Null entry first, then the distinct types.
QString DrsTypeStatement();
// Whether a look-up query holds WHERE, ORDER or GROUP (as written, case-sensitive): such a
// query earns the information before it is saved.
bool QueryHasClauses(const QString& query);

} // namespace UStandardF2

class TFormStandardF2 : public TModulForm
{
    Q_OBJECT

public:
    explicit TFormStandardF2(QObject* owner);
    ~TFormStandardF2() override;

    TServSQL2* F2Standard = nullptr;
    TServSQL2* SQLdrsType = nullptr;
    TQorGridView* GridStandardF2CX = nullptr;
    TFrameDBNav* FrameDBNav = nullptr;

    // Opens both datasets and makes the grid's columns.
    void OpenLists();

private:
    void F2StandardBeforePost();
};
