/*
 * Gives each owner one reusable find dialog, stored as a component of the owner under a fixed
 * name. FindNext finds or creates it, loads it with the search routine and options, places it and
 * shows it; each find request then calls that routine and beeps when it returns nothing.
 */
#include "Komponenten/Controls/QorControls.Find.h"

#include "Komponenten/TavrinUtils.FormLookup.h"
#include "platform/ui/Component.h"

#include <QApplication>

const QString TGlobalFindNextData::DialogName = QStringLiteral("_InternalFindDialog_");

std::function<void()> TGlobalFindNextData::Beep = [] { QApplication::beep(); };

TQorInternalFindDialog::TQorInternalFindDialog(QWidget* parent)
    : TFindDialog(parent)
{
}

TQorInternalFindDialog* TGlobalFindNextData::DialogOf(const QObject* owner)
{
    return owner ? qobject_cast<TQorInternalFindDialog*>(Components::FindComponent(owner, DialogName)) : nullptr;
}

TQorInternalFindDialog* TGlobalFindNextData::FindNext(QObject* owner, TFindNextDataFunc findNextData,
                                                      bool onlyVisibleCols, QWidget* positionComp, QPoint position,
                                                      const QString& newFindText)
{
    // Reusing the named dialog keeps its last search text, which is replaced only when newFindText
    // is not empty.
    TQorInternalFindDialog* dialog = DialogOf(owner);
    if (!dialog) {
        dialog = new TQorInternalFindDialog(nullptr);
        Components::SetOwner(dialog, owner);
        Components::SetName(dialog, DialogName);
    }
    dialog->CloseDialog();
    dialog->SetOptions(TFindDialog::frDown | TFindDialog::frHideWholeWord | TFindDialog::frDisableWholeWord);
    dialog->FindNextData = std::move(findNextData);
    dialog->OnlyVisibleCols = onlyVisibleCols;
    // The handler captures nothing and reads routine, text and options from the dialog at each
    // search, so changes made by the user while it is open count. The cast holds because this
    // handler is set only on a TQorInternalFindDialog.
    dialog->OnFind = [](TFindDialog* d) {
        auto* self = static_cast<TQorInternalFindDialog*>(d);
        if (!self->FindNextData)
            return;
        const TFindDialog::TOptions o = self->Options();
        QObject* found = self->FindNextData(self->FindText(), o & TFindDialog::frMatchCase, o & TFindDialog::frDown,
                                            self->OnlyVisibleCols, true, nullptr);
        if (!found && Beep)
            Beep();
    };
    if (!newFindText.isEmpty())
        dialog->SetFindText(newFindText);

    // QPoint::isNull is true for (0, 0), so that point means "no position given" and cannot be
    // asked for as a place.
    if (!position.isNull()) {
        // The callers pass the point as (X, Y): X is the left edge, Y the top.
        dialog->SetLeft(position.x());
        dialog->SetTop(position.y());
    } else {
        QWidget* anchor = positionComp ? positionComp : qobject_cast<QWidget*>(owner);
        if (anchor) {
            // An anchor 300 pixels high puts the dialog at its inner point (10, 10), over the
            // content; one 24 pixels high puts it at (0, 26), so that the small control stays
            // visible.
            const QPoint p = anchor->height() > 100 ? anchor->mapToGlobal(QPoint(10, 10))
                                                    : anchor->mapToGlobal(QPoint(0, anchor->height() + 2));
            dialog->SetLeft(p.x());
            dialog->SetTop(p.y());
        }
    }
    dialog->Execute(TavrinUtils::TavrinGetForm(owner, true, false));
    return dialog;
}

void TGlobalFindNextData::FindExit(QObject* owner)
{
    if (TQorInternalFindDialog* dialog = DialogOf(owner))
        dialog->CloseDialog();
}
