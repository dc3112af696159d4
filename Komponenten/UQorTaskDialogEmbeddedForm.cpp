/*
 * Provides the detail area of the exception dialog: a row of buttons above three read-only text
 * pages, of which at most one is visible. The constructor builds the widgets and connects the
 * clicks, and SetTexts then supplies captions, font and contents. The checked state of the page
 * buttons is the only record of the current page; a click corrects that state first and then
 * derives the visibility of the panels from it. Copying gathers the texts of the three pages,
 * whichever is showing.
 */
#include "Komponenten/UQorTaskDialogEmbeddedForm.h"

#include "outside/Gorvath280/TavrinCommon.Text.h"
#include "platform/ui/EventBoundary.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Also used for the copy button, which therefore is checkable like the page buttons and has to be
// released again after a click.
QToolButton* pageButton(QWidget* parent, const char* name, const QString& caption, int width)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setText(caption);
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setFixedSize(width, 21);
    return button;
}

// Returns the panel and hands the text field inside it back through memo. Both belong to their Qt
// parents, so the caller must not delete them.
QFrame* memoPage(QWidget* parent, const char* panelName, const char* memoName, QPlainTextEdit*& memo)
{
    auto* panel = new QFrame(parent);
    panel->setObjectName(QLatin1String(panelName));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    memo = new QPlainTextEdit(panel);
    memo->setObjectName(QLatin1String(memoName));
    memo->setReadOnly(true);
    memo->setFrameShape(QFrame::NoFrame);
    // Long lines stay whole and are scrolled sideways, which keeps the indentation of call stack
    // and nesting readable.
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->document()->setDocumentMargin(4);
    layout->addWidget(memo);
    return panel;
}

} // namespace

TQorTaskDialogEmbeddedForm::TQorTaskDialogEmbeddedForm(QObject* owner, QWidget* parent)
    : TQorBaseForm(owner, parent)
{
    setObjectName(QStringLiteral("QorTaskDialogEmbeddedForm"));
    SetBorderStyle(bsNone);
    resize(368, 186);
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    Panel_Frame = new QFrame(this);
    Panel_Frame->setObjectName(QStringLiteral("Panel_Frame"));
    Panel_Frame->setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
    outer->addWidget(Panel_Frame);
    auto* layout = new QVBoxLayout(Panel_Frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Pnl_Register = new QFrame(Panel_Frame);
    Pnl_Register->setObjectName(QStringLiteral("Pnl_Register"));
    Pnl_Register->setFixedHeight(21);
    auto* row = new QHBoxLayout(Pnl_Register);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    SBtn_Detail = pageButton(Pnl_Register, "SBtn_Detail", QStringLiteral("Detail"), 60);
    SBtn_CallStack = pageButton(Pnl_Register, "SBtn_CallStack", QStringLiteral("CallStack"), 60);
    SBtn_ExceptionNesting = pageButton(Pnl_Register, "SBtn_ExceptionNesting", QStringLiteral("Exception-Nesting"), 100);
    SBtn_CopyAll = pageButton(Pnl_Register, "SBtn_CopyAll", QStringLiteral("Alles Kopieren"), 100);
    // The start state is set by hand and must agree with the panels hidden below: Detail checked,
    // the other two pages hidden.
    SBtn_Detail->setChecked(true);
    row->addWidget(SBtn_Detail);
    row->addWidget(SBtn_CallStack);
    row->addWidget(SBtn_ExceptionNesting);
    row->addStretch();
    row->addWidget(SBtn_CopyAll);
    layout->addWidget(Pnl_Register);

    Pnl_SBDetailText = memoPage(Panel_Frame, "Pnl_SBDetailText", "M_DetailText", M_DetailText);
    Pnl_SBCallStack = memoPage(Panel_Frame, "Pnl_SBCallStack", "M_CallStack", M_CallStack);
    Pnl_SBExceptionNesting = memoPage(Panel_Frame, "Pnl_SBExceptionNesting", "M_ExceptionNesting", M_ExceptionNesting);
    // The three panels share one place: hidden widgets take no room in a Qt layout, so the visible
    // one fills the area under the buttons.
    layout->addWidget(Pnl_SBDetailText, 1);
    layout->addWidget(Pnl_SBCallStack, 1);
    layout->addWidget(Pnl_SBExceptionNesting, 1);
    Pnl_SBCallStack->hide();
    Pnl_SBExceptionNesting->hide();

    for (QToolButton* b : {SBtn_Detail, SBtn_CallStack, SBtn_ExceptionNesting})
        ConnectGuarded(b, &QToolButton::clicked, this, [this, b] { PageButtonClicked(b); });
    ConnectGuarded(SBtn_CopyAll, &QToolButton::clicked, this, [this] { CopyAll(); });
}

// Each caption is looked up by number, with the caption set so far passed along as the second
// argument.
void TQorTaskDialogEmbeddedForm::SetTexts(const QString& detailText, const QString& callStack,
                                          const QString& exceptionNesting)
{
    const struct {
        QToolButton* button;
        int textNr;
    } captions[] = {{SBtn_Detail, 418}, {SBtn_CallStack, 34003}, {SBtn_ExceptionNesting, 34004}, {SBtn_CopyAll, 34005}};
    for (const auto& c : captions)
        c.button->setText(TavrinCommon::makeText(c.textNr, c.button->text()));
    QFont fixed(QStringLiteral("Lucida Console"));
    fixed.setFixedPitch(true);
    // If the named font is not installed, the hint makes Qt look for another monospaced one, so
    // columns still line up.
    fixed.setStyleHint(QFont::Monospace);
    for (QPlainTextEdit* memo : {M_DetailText, M_CallStack, M_ExceptionNesting})
        memo->setFont(fixed);
    M_DetailText->setPlainText(detailText);
    M_CallStack->setPlainText(callStack);
    M_ExceptionNesting->setPlainText(exceptionNesting);
}

// Joins the pages in button order, including hidden ones. An empty page still leaves its
// separator: "a", "" and "c" become "a", a blank line and "c".
QString TQorTaskDialogEmbeddedForm::AllText() const
{
    return M_DetailText->toPlainText() + QStringLiteral("\r\n") + M_CallStack->toPlainText() + QStringLiteral("\r\n")
         + M_ExceptionNesting->toPlainText();
}

// By the time clicked arrives, Qt has already toggled the button. If it is now checked, the other
// two are released; if the user clicked the current page's button, it is now unchecked and no page
// remains visible. setChecked does not emit clicked, so releasing the others does not lead back
// here.
void TQorTaskDialogEmbeddedForm::PageButtonClicked(QToolButton* button)
{
    if (button->isChecked()) {
        for (QToolButton* other : {SBtn_Detail, SBtn_CallStack, SBtn_ExceptionNesting}) {
            if (other != button)
                other->setChecked(false);
        }
    }
    ShowPages();
}

void TQorTaskDialogEmbeddedForm::ShowPages()
{
    Pnl_SBDetailText->setVisible(SBtn_Detail->isChecked());
    Pnl_SBCallStack->setVisible(SBtn_CallStack->isChecked());
    Pnl_SBExceptionNesting->setVisible(SBtn_ExceptionNesting->isChecked());
}

void TQorTaskDialogEmbeddedForm::CopyAll()
{
    // The button is checkable, so without this it would stay pressed after the click.
    SBtn_CopyAll->setChecked(false);
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(AllText());
}
