/*
 * Asks for a password in a modal dialog that lives on the stack and returns the text to the
 * caller. AskPassword describes the dialog in a record holding the prompts but not the entry, and
 * UQorDialogAnswerer runs it. InitializeUnit offers the function through RtlDialog::FAskPassword,
 * and FinalizeUnit empties that slot.
 */
#include "outside/Heskel280/UPassW.h"

#include "Komponenten/UQorDialogAnswerer.h"
#include "outside/Heskel280/Heskel280Package.h"
#include "platform/ui/Form.h"
#include "rtl/UQorRtl.Dialogs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace UPassW {

QString AskPassword(const QString& dialogCaption, const QString& dialogSubCaption, bool* ok)
{
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("FormPassword"));
    dialog.setWindowTitle(dialogCaption);
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(dialogSubCaption, &dialog);
    label->setObjectName(QStringLiteral("lbSubCaption"));
    // Plain text shows the sub-caption literally; otherwise QLabel could take markup in it for
    // rich text.
    label->setTextFormat(Qt::PlainText);
    auto* edit = new QLineEdit(&dialog);
    edit->setObjectName(QStringLiteral("edPassword"));
    edit->setEchoMode(QLineEdit::Password);
    // No completion, no clipboard copy of the value, no input-method history.
    edit->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(label);
    layout->addWidget(edit);
    layout->addWidget(buttons);
    edit->setFocus();

    TShownDialog record;
    record.Kind = TShownDialogKind::Input;
    record.Caption = dialogCaption;
    record.Text = dialogSubCaption;
    record.DefaultResult = mrOk;
    UQorDialogAnswerer::NameButtons(*buttons, record);
    const bool accepted = UQorDialogAnswerer::ExecuteDialog(dialog, record) == mrOk;
    // An empty result is ambiguous, since OK on an empty edit returns one too. Only this flag
    // tells it from Cancel.
    if (ok)
        *ok = accepted;
    if (!accepted)
        return {};
    // Copied before the edit is emptied, as clear() would lose the entry.
    QString value = edit->text();
    edit->clear();
    return value;
}

void InitializeUnit()
{
    // The hook has no ok parameter, so its callers cannot tell Cancel from an empty entry.
    RtlDialog::FAskPassword = [](const QString& caption, const QString& subCaption) {
        return AskPassword(caption, subCaption);
    };
}

void FinalizeUnit()
{
    RtlDialog::FAskPassword = nullptr;
}

namespace {
const Heskel280Package::TUnitRegistration registration("UPassW", &InitializeUnit, &FinalizeUnit);
}

} // namespace UPassW
