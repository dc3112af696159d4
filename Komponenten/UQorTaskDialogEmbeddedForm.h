#pragma once
// The detail form behind the exception dialog's "more" expander: three pages (detail
// text, call path, exception nesting) chosen with a row of page buttons, and a button
// that copies all three to the clipboard.
#include "Komponenten/TavrinCommonVcl.h"

class QFrame;
class QPlainTextEdit;
class QToolButton;

class TQorTaskDialogEmbeddedForm : public TQorBaseForm
{
    Q_OBJECT
public:
    explicit TQorTaskDialogEmbeddedForm(QObject* owner = nullptr, QWidget* parent = nullptr);

    // Fills the three pages; captions are translated, the memos use a fixed-pitch font.
    void SetTexts(const QString& detailText, const QString& callStack, const QString& exceptionNesting);
    // Detail, CR LF, call path, CR LF, nesting: what "Alles Kopieren" puts on the clipboard.
    QString AllText() const;

    QFrame* Panel_Frame;
    QFrame* Pnl_Register;
    QToolButton* SBtn_Detail;
    QToolButton* SBtn_CallStack;
    QToolButton* SBtn_ExceptionNesting;
    QToolButton* SBtn_CopyAll;
    QFrame* Pnl_SBDetailText;
    QFrame* Pnl_SBCallStack;
    QFrame* Pnl_SBExceptionNesting;
    QPlainTextEdit* M_DetailText;
    QPlainTextEdit* M_CallStack;
    QPlainTextEdit* M_ExceptionNesting;

private:
    // Shows exactly the pages whose button is down (at most one: the buttons form a group
    // that also allows all up).
    void PageButtonClicked(QToolButton* button);
    void ShowPages();
    void CopyAll();
};
