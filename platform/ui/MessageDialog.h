#pragma once
#include "QorPlatformUiExport.h"
// The standard message dialog: an icon by kind, the text and a row of buttons, each of
// which sets the dialog's modal result. Callers show it modal or not.
#include "platform/ui/Form.h"
#include <QFlags>

class QScrollArea;

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// Buttons in their fixed order; a set of them is TMsgDlgButtons.
enum TMsgDlgBtn : int {
    mbYes = 1 << 0, mbNo = 1 << 1, mbOK = 1 << 2, mbCancel = 1 << 3, mbAbort = 1 << 4, mbRetry = 1 << 5,
    mbIgnore = 1 << 6, mbAll = 1 << 7, mbNoToAll = 1 << 8, mbYesToAll = 1 << 9, mbHelp = 1 << 10, mbClose = 1 << 11
};
Q_DECLARE_FLAGS(TMsgDlgButtons, TMsgDlgBtn)
Q_DECLARE_OPERATORS_FOR_FLAGS(TMsgDlgButtons)

namespace MessageDialog {

// The modal result a button gives (mrNone for help, which does not close).
QORPLATFORMUI_EXPORT int ModalResultOf(TMsgDlgBtn button);
QORPLATFORMUI_EXPORT QString ButtonCaption(TMsgDlgBtn button);
// The buttons of the set in their fixed order.
QORPLATFORMUI_EXPORT QList<TMsgDlgBtn> ButtonsInOrder(TMsgDlgButtons buttons);
// An empty set means OK; a default outside the set becomes the first button of the set.
QORPLATFORMUI_EXPORT void Normalise(TMsgDlgButtons& buttons, TMsgDlgBtn& defaultButton);

// The largest text area a dialog near the widget may show (a share of its screen).
QSize MaxTextSize(const QWidget* near);
// The dialog text as plain text in an area as large as the text needs, at most
// MaxTextSize; a longer text scrolls. The label inside is named "Message".
QScrollArea* NewTextArea(const QString& msg, QWidget* dialog);

// A new, unshown dialog; the caller owns it. Buttons are named "btn" + their modal result.
// The text is shown literally and the dialog fits on the screen.
QORPLATFORMUI_EXPORT TForm* Create(const QString& msg, TMsgDlgType type, TMsgDlgButtons buttons, TMsgDlgBtn defaultButton);

} // namespace MessageDialog
