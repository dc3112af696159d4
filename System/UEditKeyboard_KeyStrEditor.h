#pragma once
// The key-string dialog of the layout editor: one key string built from its parts (key
// code, caption with or without the default-font marker, keyboard link). The editor opens
// it for one of its eight key-string edits and takes the string on OK.
#include "outside/Heskel280/UModulForm.h"
#include "platform/core/Hook.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

class TFormEditKeyStr : public TFormTavrinGundForm
{
    Q_OBJECT
public:
    explicit TFormEditKeyStr(QObject* owner);

    // Fills the parts from a key string; the caption is the window title.
    void LoadKeyStr(const QString& keyStr);
    QString KeyStr() const;

    // The code entry ("Ordinalen Zeichencode eingeben" / "Dezimal oder $Hexadezimal"): the
    // button of edKeyCode or F2 in it. A text that is no code raises EConvertError and
    // the key code stays.
    void EnterKeyCode();
    // Asks for the code; empty until a test or the default fills it (QInputDialog).
    static Hook<bool(const QString& caption, const QString& prompt, QString& value)> AskCode;

    // Opens the dialog modally (a test replaces the run); the modal result.
    static Hook<int(TFormEditKeyStr* dialog)> Execute;
    // Puts the dialog in the middle of its owner window (when the owner is a widget).
    void CentreOnOwner();

    QLineEdit* edKeyCode = nullptr;
    QToolButton* edKeyCodeButton = nullptr;
    QLineEdit* edCaption = nullptr;
    QLineEdit* edLink = nullptr;
    QCheckBox* cbFontMarker = nullptr;
    QLineEdit* edKeyStr = nullptr;
    QLabel* lbKeyCodeOrd = nullptr;
    QLabel* lbKeyCodeHex = nullptr;
    QPushButton* btSave = nullptr;
    QPushButton* btClose = nullptr;
    QPushButton* btDelete = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PartsChanged();
    bool m_loading = false;
};
