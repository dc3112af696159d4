/*
 * Runs the grid's filter dialogs through the dialog answerer by installing a hook that describes
 * each dialog and turns the answer into Qt's accepted or rejected result.
 */
#include "Komponenten/Controls/QorGridFilterDialogs.h"

#include "Komponenten/UQorDialogAnswerer.h"
#include "platform/grid/GridFilterWidgets.h"
#include "platform/ui/Form.h"

#include <QAbstractButton>
#include <QDialog>

namespace QorGridFilterDialogs {

void Install()
{
    GridFilterDialogs::ExecuteHook = [](QDialog& dialog) {
        TShownDialog record;
        record.Kind = TShownDialogKind::Input;
        record.Caption = dialog.windowTitle();
        // A button the dialog lacks is left out of the record.
        for (int result : {int(mrOk), int(mrCancel)})
            if (auto* button = dialog.findChild<QAbstractButton*>(UQorDialogAnswerer::ButtonName(result)))
                record.Buttons.append({button->text(), result, false, {}});
        record.DefaultResult = mrOk;
        // Anything but mrOk counts as rejected.
        return UQorDialogAnswerer::ExecuteDialog(dialog, record) == mrOk ? int(QDialog::Accepted) : int(QDialog::Rejected);
    };
}

void Uninstall()
{
    GridFilterDialogs::ExecuteHook = nullptr;
}

} // namespace QorGridFilterDialogs
