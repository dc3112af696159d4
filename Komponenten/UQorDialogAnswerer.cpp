#include "Komponenten/UQorDialogAnswerer.h"

#include "platform/core/Exception.h"
#include "platform/ui/Form.h"

#include <QAbstractButton>
#include <QCheckBox>

namespace UQorDialogAnswerer {

namespace {

TDialogAnswerer& answerer()
{
    static TDialogAnswerer current;
    return current;
}

} // namespace

void Install(TDialogAnswerer a)
{
    answerer() = std::move(a);
}

bool Installed()
{
    return bool(answerer());
}

QString ButtonName(int modalResult)
{
    return QStringLiteral("btn%1").arg(modalResult);
}

int Execute(QWidget& dialog, TShownDialog& record, const std::function<int()>& showModal)
{
    if (!answerer())
        return showModal();
    record.Dialog = &dialog;
    const TDialogAnswer answer = answerer()(record);
    record.Dialog = nullptr;
    if (auto* box = dialog.findChild<QCheckBox*>(QStringLiteral("Verification")))
        box->setChecked(answer.VerificationChecked);
    auto* button = dialog.findChild<QAbstractButton*>(ButtonName(answer.ModalResult));
    if (!button || !button->isVisibleTo(&dialog))
        throw Exception(QStringLiteral("Dialog answer %1 is not offered by the dialog \"%2\"")
                            .arg(answer.ModalResult)
                            .arg(record.Text));
    button->click();
    if (auto* form = qobject_cast<TForm*>(&dialog))
        return form->ModalResult();
    return answer.ModalResult;
}

} // namespace UQorDialogAnswerer
