/*
 * Builds a dialog that takes a key string apart into input fields and puts it together again.
 * LoadKeyStr fills the parts from a string; after that a change of a part runs PartsChanged, which
 * writes the combined string into the disabled edKeyStr, where KeyStr reads it. Data flows one
 * way, from the parts to edKeyStr. The flag m_loading holds PartsChanged back while several parts
 * are set in a row, so code that sets it must clear it again and then call PartsChanged itself.
 */
#include "System/UEditKeyboard_KeyStrEditor.h"

#include "Komponenten/VirtKeyButton.h"
#include "System/UEditKeyboard.Core.h"
#include "outside/Gorvath280/TavrinCommon.Text.h"
#include "platform/ui/EventBoundary.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRect>
#include <QToolButton>

Hook<bool(const QString& caption, const QString& prompt, QString& value)> TFormEditKeyStr::AskCode;
Hook<int(TFormEditKeyStr* dialog)> TFormEditKeyStr::Execute;

TFormEditKeyStr::TFormEditKeyStr(QObject* owner)
    : TFormTavrinGundForm(owner)
{
    setObjectName(QStringLiteral("FormEditKeyStr"));
    auto* form = new QFormLayout(this);
    edKeyCode = new QLineEdit(this);
    edKeyCode->setObjectName(QStringLiteral("edKeyCode"));
    edKeyCodeButton = new QToolButton(this);
    edKeyCodeButton->setText(QStringLiteral("..."));
    auto* codeRow = new QHBoxLayout;
    codeRow->addWidget(edKeyCode);
    codeRow->addWidget(edKeyCodeButton);
    lbKeyCodeOrd = new QLabel(QStringLiteral("000"), this);
    lbKeyCodeHex = new QLabel(QStringLiteral("$000"), this);
    lbKeyCodeOrd->hide();
    lbKeyCodeHex->hide();
    codeRow->addWidget(lbKeyCodeOrd);
    codeRow->addWidget(lbKeyCodeHex);
    form->addRow(QStringLiteral("KeyCode"), codeRow);
    edCaption = new QLineEdit(this);
    edCaption->setObjectName(QStringLiteral("edCaption"));
    form->addRow(QStringLiteral("Caption"), edCaption);
    edLink = new QLineEdit(this);
    edLink->setObjectName(QStringLiteral("edLink"));
    // Takes the link field out of the Tab order; a mouse click still reaches it.
    edLink->setFocusPolicy(Qt::ClickFocus);
    form->addRow(QStringLiteral("Keyboard-Link"), edLink);
    cbFontMarker = new QCheckBox(this);
    cbFontMarker->setObjectName(QStringLiteral("cbFontMarker"));
    cbFontMarker->setEnabled(false);
    form->addRow(QStringLiteral("Default-Font"), cbFontMarker);
    edKeyStr = new QLineEdit(this);
    edKeyStr->setObjectName(QStringLiteral("edKeyStr"));
    edKeyStr->setEnabled(false);
    form->addRow(QString(), edKeyStr);
    btSave = new QPushButton(TavrinCommon::makeText(17266, QStringLiteral("Speichern")), this);
    btClose = new QPushButton(TavrinCommon::makeText(10154, QStringLiteral("Schließen")), this);
    btDelete = new QPushButton(TavrinCommon::makeText(12261, QStringLiteral("Löschen")), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btSave);
    buttons->addWidget(btDelete);
    buttons->addWidget(btClose);
    form->addRow(buttons);

    for (QLineEdit* e : {edKeyCode, edCaption, edLink})
        connect(e, &QLineEdit::textChanged, this, [this] { EventBoundary::Run([this] { PartsChanged(); }); });
    connect(cbFontMarker, &QCheckBox::toggled, this, [this] { EventBoundary::Run([this] { PartsChanged(); }); });
    // EnterKeyCode can raise on a text that is no code, and Qt does not support exceptions leaving
    // a slot, so the call goes through EventBoundary::Run.
    connect(edKeyCodeButton, &QToolButton::clicked, this, [this] { EventBoundary::Run([this] { EnterKeyCode(); }); });
    connect(btSave, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
    connect(btClose, &QPushButton::clicked, this, [this] { SetModalResult(mrAbort); });
    connect(btDelete, &QPushButton::clicked, this, [this] {
        // Empty parts: the edit receives an empty key string.
        m_loading = true;
        // With m_loading set, these four changes do not rebuild the string one by one; the single
        // PartsChanged below does it before the dialog ends with mrOk.
        edKeyCode->clear();
        edCaption->clear();
        edLink->clear();
        cbFontMarker->setChecked(false);
        m_loading = false;
        PartsChanged();
        SetModalResult(mrOk);
    });
    // Routes the key presses of edKeyCode through eventFilter, which turns F2 into the code entry.
    edKeyCode->installEventFilter(this);
    // No part has changed yet, so no signal has fired; this call brings edKeyStr, the check box
    // and the two code labels in line with the empty parts.
    PartsChanged();
}

void TFormEditKeyStr::LoadKeyStr(const QString& keyStr)
{
    m_loading = true;
    // Kept with its marker, because the edit needs the caption without it and the check box needs
    // to know whether it was there.
    const QString caption = TVirtKeyButton::GetCaptionFromKeyStr(keyStr);
    edKeyCode->setText(TVirtKeyButton::GetKeyCodeFromKeyStr(keyStr));
    edCaption->setText(TVirtKeyButton::StripFontMarker(caption));
    edLink->setText(TVirtKeyButton::GetLinkFromKeyStr(keyStr));
    cbFontMarker->setChecked(TVirtKeyButton::HasFontMarker(caption));
    // A caption part that comes out empty still keeps its separator when saved.
    if (edCaption->text().isEmpty() && edLink->text().isEmpty()
        && (keyStr.contains(QLatin1String("::")) || cbFontMarker->isChecked()))
        edCaption->setText(QStringLiteral(" "));
    m_loading = false;
    PartsChanged();
}

QString TFormEditKeyStr::KeyStr() const
{
    return edKeyStr->text();
}

void TFormEditKeyStr::PartsChanged()
{
    if (m_loading)
        return;
    edKeyStr->setText(TVirtKeyButton::MakeKeyStr(edKeyCode->text(), edCaption->text(), edLink->text(), cbFontMarker->isChecked()));
    // The marker can be switched only while there is a caption. The single space that LoadKeyStr
    // may put in counts as one, so the box stays usable then.
    cbFontMarker->setEnabled(!edCaption->text().isEmpty());
    const UEditKeyboard::TKeyCodeLabels labels = UEditKeyboard::KeyCodeLabels(edKeyCode->text());
    lbKeyCodeOrd->setVisible(labels.Visible);
    lbKeyCodeHex->setVisible(labels.Visible);
    if (labels.Visible) {
        lbKeyCodeOrd->setText(labels.Ord);
        lbKeyCodeHex->setText(labels.Hex);
    }
}

void TFormEditKeyStr::EnterKeyCode()
{
    QString value = UEditKeyboard::CodeEntryProposal(edKeyCode->text());
    const QString caption = QStringLiteral("Ordinalen Zeichencode eingeben");
    const QString prompt = QStringLiteral("Dezimal oder $Hexadezimal");
    bool ok = false;
    if (AskCode)
        ok = AskCode(caption, prompt, value);
    else
        value = QInputDialog::getText(this, caption, prompt, QLineEdit::Normal, value, &ok);
    if (!ok)
        return;
    // Setting the text fires textChanged, so PartsChanged rebuilds the key string and the labels
    // without a call here.
    edKeyCode->setText(UEditKeyboard::CharFromCodeEntry(value)); // raises before anything changes
}

bool TFormEditKeyStr::eventFilter(QObject* watched, QEvent* event)
{
    // The order of the tests matters: the cast to QKeyEvent is valid only once the type is known
    // to be KeyPress. Returning true consumes F2, so the line edit does not see it.
    if (watched == edKeyCode && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F2) {
        EventBoundary::Run([this] { EnterKeyCode(); });
        return true;
    }
    return TFormTavrinGundForm::eventFilter(watched, event);
}

void TFormEditKeyStr::CentreOnOwner()
{
    auto* owner = qobject_cast<QWidget*>(Owner());
    if (!owner)
        return;
    // The size must be final before the frame is centred, as moveCenter keeps the size and shifts
    // only the position.
    adjustSize();
    QRect frame = geometry();
    // An owner inside another window gives its centre in screen coordinates.
    frame.moveCenter(owner->isWindow() ? owner->geometry().center() : owner->mapToGlobal(owner->rect().center()));
    move(frame.topLeft());
}
