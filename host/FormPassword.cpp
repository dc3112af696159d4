/*
 * Builds the modal password dialog in code and wraps it in one static call that returns the typed
 * text. Ask composes the prompt, creates the dialog on the stack, describes it in a TShownDialog
 * record and hands both to the dialog answerer. Its result must keep null and empty strings apart,
 * because THostSession::Login treats null as a cancelled login.
 */
#include "host/FormPassword.h"

#include "Komponenten/TavrinUtils.Dialogs.h"
#include "Komponenten/UQorDialogAnswerer.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageDialog.h"
#include "platform/ui/PlainText.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFormPassword::TFormPassword(const QString& prompt, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FormPassword"));
    setWindowTitle(QStringLiteral("TAVRIN ERP - Anmeldung"));
    auto* layout = new QVBoxLayout(this);
    QLabel* label = PlainText::NewLabel(prompt, this);
    label->setObjectName(QStringLiteral("LabelPrompt"));
    layout->addWidget(label);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("EditPassword"));
    m_edit->setEchoMode(QLineEdit::Password);
    layout->addWidget(m_edit);
    m_buttons = new QDialogButtonBox(this);
    // As the default button, OK also answers the Enter key pressed in the edit.
    m_buttons->addButton(MessageDialog::ButtonCaption(mbOK), QDialogButtonBox::AcceptRole)->setDefault(true);
    m_buttons->addButton(MessageDialog::ButtonCaption(mbCancel), QDialogButtonBox::RejectRole);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(m_buttons);
}

QString TFormPassword::Ask(const THostLogin& login, const QString& reason)
{
    QString prompt = QStringLiteral("Passwort für %1:").arg(login.Describe());
    if (!reason.isEmpty())
        prompt = reason + u'\n' + prompt;
    // Checked before the dialog is built: such a run logs the prompt and returns the same null
    // string as a cancel.
    if (QorApplication::Unattended()) {
        TavrinUtils::LogUnattended(QStringLiteral("Anmeldung: ") + prompt, true);
        return {};
    }
    TFormPassword dialog(prompt);
    TShownDialog record;
    record.Kind = TShownDialogKind::Input;
    record.Caption = dialog.windowTitle();
    record.Text = prompt;
    record.DefaultResult = mrOk;
    UQorDialogAnswerer::NameButtons(*dialog.Buttons(), record);
    if (UQorDialogAnswerer::ExecuteDialog(dialog, record) != mrOk)
        return {};
    const QString password = dialog.Edit()->text();
    // text() of an untouched edit can be null. The literal makes it empty but not null, so Login
    // tries an empty password instead of aborting.
    return password.isNull() ? QStringLiteral("") : password;
}
