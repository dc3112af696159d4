#pragma once
#include "Brevant280Export.h"
// The frame base of dashboard pages and their layout frames. A stored frame always carries
// its current bounds as explicit bounds (ExplicitLeft, ExplicitTop, ExplicitWidth,
// ExplicitHeight) next to Left, Top, Width and Height.
#include "Komponenten/UQorInterfacesVcl.h"
#include "platform/ui/Form.h"

class BREVANT280_EXPORT TQorFrame : public TFrame
{
    Q_OBJECT
public:
    explicit TQorFrame(QObject* owner = nullptr, QWidget* parent = nullptr);
};

// A dashboard page: the frame on a tab sheet of a dashboard module form. Its name N ties
// together the sheet ("page_" + N), its group in the form's page navigator ("menu_" + N)
// and the save names of the grid views on its layout frames (DashName_N_FrameName).
class BREVANT280_EXPORT TQorDashboardFrame : public TQorFrame, public IQorDashboardFrame
{
    Q_OBJECT
    Q_INTERFACES(IQorDashboardFrame)
public:
    explicit TQorDashboardFrame(QObject* owner = nullptr, QWidget* parent = nullptr);

    // Renames the page and, on a tab sheet, everything named after it (see above); a grid
    // view whose data is open reloads its layout under the new save name.
    void SetName(const QString& newName);
};
