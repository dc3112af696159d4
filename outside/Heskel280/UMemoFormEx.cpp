/*
 * Shows a plain or RTF text in a memo window and hands the edited text back only after OK. The
 * EditText overload with reference parameters does the work: it sets the read-only state, loads
 * the text, runs the dialog and copies the result out. The overload for a single string wraps it,
 * and a read-only text can instead open in a window that stays on its own. SetReadOnly has to come
 * before LoadText, which checks that state. InitializeUnit offers all this to other units through
 * hooks.
 */
#include "outside/Heskel280/UMemoFormEx.h"

#include "Komponenten/TavrinUtils.Rtf.h"
#include "Komponenten/UQorDialogAnswerer.h"
#include "outside/Heskel280/Heskel280Package.h"
#include "rtl/UQorRtl.Dialogs.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include <memory>

TMemoFormEx::TMemoFormEx(QObject* owner, QWidget* parent)
    : TAbstractMemoForm(owner, parent)
{
    setObjectName(QStringLiteral("MemoFormEx"));
    resize(700, 500);
    auto* layout = new QVBoxLayout(this);
    m_memo = new QTextEdit(this);
    m_memo->setObjectName(QStringLiteral("Memo"));
    m_memo->setAcceptRichText(false);
    layout->addWidget(m_memo, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_btOk = new QPushButton(QStringLiteral("OK"), this);
    m_btOk->setObjectName(QStringLiteral("btn1"));
    m_btCancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    m_btCancel->setObjectName(QStringLiteral("btn2"));
    buttons->addWidget(m_btOk);
    buttons->addWidget(m_btCancel);
    layout->addLayout(buttons);
    connect(m_btOk, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
    // In a modal run the result ends the dialog. Without modality no loop waits for it, so the
    // window is closed explicitly, which also frees it through WA_DeleteOnClose.
    connect(m_btCancel, &QPushButton::clicked, this, [this] {
        SetModalResult(mrCancel);
        if (windowModality() == Qt::NonModal && isVisible())
            close(); // a read-only text shown without modality
    });
}

// RTF is used only if the caller asks for it and the string really is RTF; otherwise the plain
// text is loaded, so callers must fill that one too.
void TMemoFormEx::LoadText(const QString& text, const QString& rtfText, bool isRtf, int cursorStart, QChar addChar)
{
    m_rich = isRtf;
    m_memo->setAcceptRichText(isRtf);
    if (isRtf && TavrinUtils::IsRtf(rtfText)) {
        // A stored RTF that cannot be read is shown as its plain text rather than lost.
        try {
            TavrinUtils::TRtfDocument::Parse(rtfText).ToTextDocument(*m_memo->document());
        } catch (const ERtfError&) {
            m_memo->setPlainText(text);
        }
    } else {
        m_memo->setPlainText(text);
    }
    QTextCursor cursor(m_memo->document());
    // The count includes the final paragraph separator: "abc" counts 4, so the last position is 3.
    // A cursorStart of 10 becomes 3, and -1 becomes 0.
    const int end = int(m_memo->document()->characterCount()) - 1;
    cursor.setPosition(qBound(0, cursorStart, qMax(0, end)));
    // A null character means nothing to insert. Otherwise it goes in at the start position and the
    // cursor ends up behind it.
    if (!addChar.isNull() && !m_readOnly)
        cursor.insertText(QString(addChar));
    m_memo->setTextCursor(cursor);
    // Loading and the inserted character do not count as a change by the user.
    m_memo->document()->setModified(false);
}

// Reading leaves a single button, which then says close instead of cancel.
void TMemoFormEx::SetReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    m_memo->setReadOnly(readOnly);
    m_btOk->setVisible(!readOnly);
    m_btCancel->setText(readOnly ? QStringLiteral("Schließen") : QStringLiteral("Abbrechen"));
}

QString TMemoFormEx::PlainText() const
{
    return m_memo->toPlainText();
}

QString TMemoFormEx::RtfText() const
{
    // Generated anew from the document, not kept from loading, so the RTF text can differ from the
    // input even without an edit.
    return TavrinUtils::TRtfDocument::FromTextDocument(*m_memo->document()).ToRtf();
}

bool TMemoFormEx::Execute(const QString& caption)
{
    setWindowTitle(caption);
    TShownDialog record;
    record.Kind = TShownDialogKind::Input;
    record.Caption = caption;
    record.Text = PlainText();
    // The default and the buttons follow the read-only state, so OK is offered only where it can
    // have an effect.
    record.DefaultResult = m_readOnly ? int(mrCancel) : int(mrOk);
    if (!m_readOnly)
        record.Buttons.append({m_btOk->text(), mrOk, false, {}});
    record.Buttons.append({m_btCancel->text(), mrCancel, false, {}});
    const int result = UQorDialogAnswerer::Execute(*this, record, [this] { return ShowModal(); });
    // Even an OK answer gives false for a read-only text, so callers never copy anything back from
    // it.
    return result == mrOk && !m_readOnly;
}

namespace UMemoFormEx {

namespace {

// A read-only text asked to be shown without modality stays open on its own and frees
// itself when closed; the call returns at once.
bool ShowNonModal(const QString& fieldName, const QString& text, const QString& rtf, bool isRtf, int cursorStart)
{
    auto* form = TForm::Create<TMemoFormEx>(nullptr);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->SetReadOnly(true);
    form->LoadText(text, rtf, isRtf, cursorStart, QChar());
    form->setWindowTitle(fieldName);
    form->Show();
    // The window is still open at this point; false tells the caller to leave its text as it is.
    return false;
}

} // namespace

bool EditText(const QString& fieldName, QString& text, QString& rtfText, bool readOnly, bool isRtf, QChar addChar,
              int cursorStart, bool showNonModalOnlyIfReadOnly)
{
    // The flag for no modality counts only together with readOnly; an editable text is always run
    // modally because its result is needed.
    if (readOnly && showNonModalOnlyIfReadOnly)
        return ShowNonModal(fieldName, text, rtfText, isRtf, cursorStart);
    std::unique_ptr<TMemoFormEx> form(TForm::Create<TMemoFormEx>(nullptr));
    form->SetReadOnly(readOnly);
    form->LoadText(text, rtfText, isRtf, cursorStart, addChar);
    if (!form->Execute(fieldName))
        return false;
    // Both strings are assigned only after OK and stay untouched on any other outcome. For plain
    // text, rtfText is never changed.
    text = form->PlainText();
    if (isRtf)
        rtfText = form->RtfText();
    return true;
}

QString EditText(const QString& fieldName, const QString& edText, int cursorStart, bool readOnly, bool isRtf,
                 QChar addChar, bool showNonModalOnlyIfReadOnly)
{
    QString text = edText;
    // The one string serves as both forms. With isRtf set and plain input "abc", LoadText falls
    // back to the plain form, and after OK the result is nevertheless RTF. Without OK the input
    // comes back unchanged.
    QString rtf = isRtf ? edText : QString();
    if (!EditText(fieldName, text, rtf, readOnly, isRtf, addChar, cursorStart, showNonModalOnlyIfReadOnly))
        return edText;
    return isRtf ? rtf : text;
}

void InitializeUnit()
{
    QorDBControls::GetMemoFormConstructor = [](QObject* owner) -> TAbstractMemoForm* {
        return TForm::Create<TMemoFormEx>(owner);
    };
    RtlDialog::FEditText = [](const QString& fieldName, const QString& edText, int cursorStart, bool readOnly,
                              bool isRtf, QChar addChar, bool nonModal) {
        return EditText(fieldName, edText, cursorStart, readOnly, isRtf, addChar, nonModal);
    };
    // This hook takes addChar before cursorStart, the other one the reverse. The argument types
    // pick the matching overload, so the order must be kept in each.
    RtlDialog::FEditText2 = [](const QString& fieldName, QString& text, QString& rtf, bool readOnly, bool isRtf,
                               QChar addChar, int cursorStart, bool nonModal) {
        return EditText(fieldName, text, rtf, readOnly, isRtf, addChar, cursorStart, nonModal);
    };
}

void FinalizeUnit()
{
    // Clears every hook that InitializeUnit set, so none keeps pointing at functions of this unit.
    QorDBControls::GetMemoFormConstructor = nullptr;
    RtlDialog::FEditText = nullptr;
    RtlDialog::FEditText2 = nullptr;
}

namespace {
const Heskel280Package::TUnitRegistration registration("UMemoFormEx", &InitializeUnit, &FinalizeUnit);
}

} // namespace UMemoFormEx
