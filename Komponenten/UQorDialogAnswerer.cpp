/*
 * Decides how a finished dialog gets its result: from the user, from an installed answerer, or as
 * a cancel in an unattended run. Execute makes that choice; ExecuteDialog narrows its result to OK
 * or Cancel for Qt dialogs, and InputLine is a complete dialog built on both. They rely on object
 * names, so buttons must be named with ButtonName, or by NameButtons, before the dialog is run.
 */
#include "Komponenten/UQorDialogAnswerer.h"

#include "platform/core/Exception.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <cstdio>

namespace UQorDialogAnswerer {

namespace {

// The one answerer of the process, created empty on first use; empty means that dialogs are really
// shown.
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
    if (!answerer()) {
        if (QorApplication::Unattended()) {
            std::fprintf(stderr, "unattended: dialog \"%s\" not shown: %s\n", qPrintable(record.Caption),
                         qPrintable(record.Text));
            return mrCancel;
        }
        return showModal();
    }
    record.Dialog = &dialog;
    const TDialogAnswer answer = answerer()(record);
    record.Dialog = nullptr;
    // Set before the press, so that handlers of the button already see the answered state.
    if (auto* box = dialog.findChild<QCheckBox*>(QStringLiteral("Verification")))
        box->setChecked(answer.VerificationChecked);
    auto* button = dialog.findChild<QAbstractButton*>(ButtonName(answer.ModalResult));
    // The dialog itself was not shown here, so isVisible would be false for every button;
    // isVisibleTo asks whether the button would appear along with the dialog.
    if (!button || !button->isVisibleTo(&dialog))
        throw Exception(QStringLiteral("Dialog answer %1 is not offered by the dialog \"%2\"")
                            .arg(answer.ModalResult)
                            .arg(record.Text));
    button->click();
    // The click has run its handlers by now, so a form reports what they set, which may differ
    // from the answer.
    if (auto* form = qobject_cast<TForm*>(&dialog))
        return form->ModalResult();
    return answer.ModalResult;
}

int ExecuteDialog(QDialog& dialog, TShownDialog& record)
{
    const int result = Execute(dialog, record, [&dialog] { return dialog.exec() == QDialog::Accepted ? int(mrOk) : int(mrCancel); });
    if (result != mrOk)
        return mrCancel;
    // An answered dialog may still refuse to close (its own checks): what counts is how it ended.
    return dialog.result() == QDialog::Accepted ? int(mrOk) : int(mrCancel);
}

void NameButtons(QDialogButtonBox& box, TShownDialog& record)
{
    for (QAbstractButton* button : box.buttons()) {
        const QDialogButtonBox::ButtonRole role = box.buttonRole(button);
        int result = 0;
        if (role == QDialogButtonBox::AcceptRole || role == QDialogButtonBox::YesRole)
            result = mrOk;
        else if (role == QDialogButtonBox::RejectRole || role == QDialogButtonBox::NoRole)
            result = mrCancel;
        // Buttons of other roles, such as help or apply, stay unnamed and out of the record, so no
        // answer can choose them.
        if (result == 0)
            continue;
        button->setObjectName(ButtonName(result));
        record.Buttons.append({button->text(), result, false, {}});
    }
}

std::optional<QString> InputLine(const QString& caption, const QString& prompt, const QString& value, QWidget* parent)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(caption);
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(prompt, &dialog);
    // Otherwise the label would guess the format and could render a prompt containing tags as rich
    // text.
    label->setTextFormat(Qt::PlainText);
    auto* edit = new QLineEdit(value, &dialog);
    edit->setObjectName(QStringLiteral("edValue"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(label);
    layout->addWidget(edit);
    layout->addWidget(buttons);
    TShownDialog record;
    record.Kind = TShownDialogKind::Input;
    record.Caption = caption;
    record.Text = prompt;
    record.DefaultResult = mrOk;
    NameButtons(*buttons, record);
    if (ExecuteDialog(dialog, record) != mrOk)
        return std::nullopt;
    // An empty entry confirmed with OK returns an empty string, which differs from the nullopt of
    // a cancel.
    return edit->text();
}

} // namespace UQorDialogAnswerer
