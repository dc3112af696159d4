#pragma once
#include "QorPlatformWidgetsExport.h"
// The non-modal find dialog of the kit: a search text, match case, whole word and the
// direction, with a "find next" button that runs the find handler while the dialog stays
// open. Execute shows it and returns at once, so nothing ever waits on it; the owner of the
// search decides where it appears.
#include <QDialog>
#include <functional>

class QLineEdit;
class QCheckBox;
class QRadioButton;
class QGroupBox;
class QPushButton;

class QORPLATFORMWIDGETS_EXPORT TFindDialog : public QDialog
{
    Q_OBJECT

public:
    enum Option {
        frDown = 0x001,
        frMatchCase = 0x002,
        frWholeWord = 0x004,
        frHideMatchCase = 0x008,
        frHideWholeWord = 0x010,
        frHideUpDown = 0x020,
        frDisableMatchCase = 0x040,
        frDisableWholeWord = 0x080,
        frDisableUpDown = 0x100,
    };
    using TOptions = int;

    explicit TFindDialog(QWidget* parent = nullptr);

    QString FindText() const;
    void SetFindText(const QString& text);
    // The options as the controls show them (down, match case, whole word) and the
    // hide/disable bits as set.
    TOptions Options() const;
    void SetOptions(TOptions options);

    // The top-left corner on the screen where Execute shows the dialog.
    int Left() const { return m_left; }
    int Top() const { return m_top; }
    void SetLeft(int left) { m_left = left; }
    void SetTop(int top) { m_top = top; }

    // Shows the dialog without modality above the given window (nullptr: no owner window)
    // and returns at once.
    void Execute(QWidget* parentWindow);
    // Hides the dialog (it stays for the next Execute).
    void CloseDialog();

    // Runs when the user asks for the next match ("Weitersuchen" or Enter).
    std::function<void(TFindDialog* dialog)> OnFind;
    // What the button does: runs OnFind.
    void Find();

private:
    void applyOptions();

    QLineEdit* m_text;
    QCheckBox* m_matchCase;
    QCheckBox* m_wholeWord;
    QGroupBox* m_direction;
    QRadioButton* m_up;
    QRadioButton* m_down;
    QPushButton* m_findNext;
    TOptions m_options = frDown;
    int m_left = 0;
    int m_top = 0;
};
