#pragma once
// A task dialog: caption, main icon, title, text, command links with hints, an expander
// with more text (or an embedded form), a verification check box, a footer and a row of
// common and custom buttons. Execute builds the dialog form and runs it modal through
// the dialog answerer. Common buttons give their modal results, command links the result
// their caller gave them (-(i+1) for command button i); custom buttons do not close.
#include "Komponenten/UQorDialogAnswerer.h"
#include "platform/ui/MessageDialog.h"
#include "rtl/UQorRtl.Dialogs.h"

#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

class QLabel;
class QVBoxLayout;
class QWidget;

// The modal result of a common button.
int TaskDialogButtonResult(_TTaskDialogCommonButton button);

struct TTaskDialogCommand
{
    QString Caption;
    QString Hint;
    int ModalResult = 0; // -(i+1) for the caller's command button i
};

struct TTaskDialogCustomButton
{
    QString Caption;
    std::function<void()> OnClick;
};

class TCustomTaskDialog
{
public:
    TCustomTaskDialog();
    virtual ~TCustomTaskDialog();
    TCustomTaskDialog(const TCustomTaskDialog&) = delete;
    TCustomTaskDialog& operator=(const TCustomTaskDialog&) = delete;

    QString Caption;
    QString Title;
    QString Text;
    QString Footer;
    TMsgDlgType MainIcon = mtInformation;
    _TTaskDialogCommonButtons CommonButtons;
    // A modal result: of a common button, or -(i+1) for command link i.
    int DefaultButton = 0;
    QList<TTaskDialogCommand> CommandButtons;
    QList<TTaskDialogCustomButton> CustomButtons;
    QString ExpandButtonCaption;
    QString ExpandedText;
    QString VerificationText;
    bool VerificationChecked = false;
    // The widest the text may get, in pixels; 0 for no limit.
    int MaxTextWidth = 0;
    // The width the dialog opens with, in pixels; 0 for its natural width.
    int DialogWidth = 0;
    TShownDialogKind Kind = TShownDialogKind::Task;

    // Builds and runs the dialog; false when it could not be shown.
    bool Execute(QWidget* parent = nullptr);
    int ModalResult() const { return m_modalResult; }

protected:
    // Fills the expanded area; the default shows ExpandedText.
    virtual QWidget* CreateExpandedArea(QWidget* dialog);
    // Called once the dialog is built, before it is shown.
    virtual void AfterConstructed(QWidget& dialog);
    // The expander opened (true) or closed.
    virtual void AfterExpanded(bool expanded);

private:
    int m_modalResult = 0;
};
