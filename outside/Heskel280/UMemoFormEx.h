#pragma once
#include "Heskel280Export.h"
// The text dialog: plain or rich text in an editor with OK and Cancel (only "Schließen"
// when read-only). It is the memo window the data-aware controls ask for and the editor
// behind RtlDialog::EditText.
#include "Komponenten/Controls/QorDBControls.h"

#include <QChar>
#include <QString>

class QPushButton;
class QTextEdit;

class HESKEL280_EXPORT TMemoFormEx : public TAbstractMemoForm
{
    Q_OBJECT

public:
    explicit TMemoFormEx(QObject* owner = nullptr, QWidget* parent = nullptr);

    QTextEdit* Memo() const { return m_memo; }

    // Loads the text (rich when isRtf and rtfText holds RTF, else plain), puts the caret at
    // cursorStart (clamped to the end) and inserts addChar there when it is not null.
    void LoadText(const QString& text, const QString& rtfText, bool isRtf, int cursorStart, QChar addChar);
    void SetReadOnly(bool readOnly);
    bool ReadOnly() const { return m_readOnly; }
    QString PlainText() const;
    // The text as RTF (what a rich field stores).
    QString RtfText() const;

    // Shows the dialog modally (through the answerer seam); true for OK on an editable text.
    bool Execute(const QString& caption);

private:
    QTextEdit* m_memo = nullptr;
    QPushButton* m_btOk = nullptr;
    QPushButton* m_btCancel = nullptr;
    bool m_readOnly = false;
    bool m_rich = false;
};

namespace UMemoFormEx {

// RtlDialog::EditText on a text: the edited text after OK, the given text otherwise.
HESKEL280_EXPORT QString EditText(const QString& fieldName, const QString& edText, int cursorStart, bool readOnly,
                                  bool isRtf, QChar addChar, bool showNonModalOnlyIfReadOnly);
// RtlDialog::EditText on a plain and an RTF text: true after OK, and both texts replaced.
HESKEL280_EXPORT bool EditText(const QString& fieldName, QString& text, QString& rtfText, bool readOnly, bool isRtf,
                               QChar addChar, int cursorStart, bool showNonModalOnlyIfReadOnly);

// Fills and clears QorDBControls::GetMemoFormConstructor, RtlDialog::FEditText and FEditText2.
HESKEL280_EXPORT void InitializeUnit();
HESKEL280_EXPORT void FinalizeUnit();

} // namespace UMemoFormEx
