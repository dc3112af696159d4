/*
 * Puts up a small window that tells the user a long operation is running. LoadFormInit builds the
 * form, centres it on the owner's window, picks the parts to show and displays it. The working
 * code then calls one of the NextStep overloads between its steps; each changes the text and the
 * bar and processes draw messages, so progress appears while the work goes on. FCanClose ties the
 * closing paths together: CloseQuery answers with it, Close sets it, and Escape either closes the
 * form or offers to end the process. Initialize has to run before the dialog facade can create the
 * form through its hook.
 */
#include "Komponenten/ULoadForm.h"
#include "platform/ui/EventBoundary.h"
#include "rtl/ULogHelper.h"
#include "rtl/UQorRtl.Dialogs.h"
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QWindow>
#include <cstdlib>

// std::_Exit runs neither atexit handlers nor static destructors, so a hanging operation cannot
// hold up the end of the process through them.
std::function<void(int exitCode)> TLoadForm::ExitProcess = [](int exitCode) { std::_Exit(exitCode); };

namespace {
const QString kDefaultCaption = QStringLiteral("Einen Moment bitte ...");

// Text 31173 through the facade; its "xtt" placeholder means no translation is loaded.
QString waitCaption()
{
    const QString text = RtlDialog::MakeText(31173);
    // The placeholder is recognised by its prefix, so what follows it does not matter. An empty
    // text also falls back, which keeps the title from being blank.
    return text.isEmpty() || text.startsWith(QLatin1String("xtt")) || text.startsWith(QLatin1String("?xtt"))
        ? kDefaultCaption
        : text;
}
} // namespace

TLoadForm::TLoadForm(QObject* owner, bool canClose)
    : TQorBaseForm(owner)
    , FCanClose(canClose)
{
    setObjectName(QStringLiteral("LoadForm"));
    setWindowTitle(u' ' + kDefaultCaption);
    SetBorderStyle(bsToolWindow);
    // Without canClose the title bar gets no icons, which matches CloseQuery refusing to close.
    SetBorderIcons(canClose ? biSystemMenu : 0);
    QFont formFont(QStringLiteral("Microsoft Sans Serif"));
    formFont.setPixelSize(11);
    setFont(formFont);
    resize(294, 82);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    StatusText = new QLabel(this);
    StatusText->setObjectName(QStringLiteral("StatusText"));
    StatusText->setAlignment(Qt::AlignCenter);
    StatusText->setFixedHeight(15);
    // By default QLabel guesses from the content whether a text is markup; plain text shows the
    // characters as they are.
    StatusText->setTextFormat(Qt::PlainText);
    StatusText->setStyleSheet(QStringLiteral("background: navy; color: black; font-weight: bold;"));
    StatusText->hide();
    layout->addWidget(StatusText);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto* panelLayout = new QVBoxLayout(Panel1);
    panelLayout->setContentsMargins(2, 2, 2, 2);
    panelLayout->setSpacing(0);
    layout->addWidget(Panel1, 1);

    imgTavrin = new QLabel(Panel1);
    imgTavrin->setObjectName(QStringLiteral("imgTavrin"));
    imgTavrin->setAlignment(Qt::AlignCenter);
    panelLayout->addWidget(imgTavrin, 1);

    ProgressText = new QLabel(QStringLiteral("..."), Panel1);
    ProgressText->setTextFormat(Qt::PlainText); // callers pass outside text
    ProgressText->setObjectName(QStringLiteral("ProgressText"));
    ProgressText->setFixedHeight(18);
    ProgressText->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    ProgressText->setStyleSheet(QStringLiteral("background: #F0F0F0;")); // colour 15790320
    QFont progressFont(QStringLiteral("Arial"));
    progressFont.setPixelSize(11);
    ProgressText->setFont(progressFont);
    ProgressText->hide();
    panelLayout->addWidget(ProgressText);

    ProgressBar1 = new QProgressBar(Panel1);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setFixedHeight(14);
    ProgressBar1->setTextVisible(false);
    // A starting range only: LoadFormInit replaces the maximum when the caller asks for more than
    // one step.
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    panelLayout->addWidget(ProgressBar1);

    // Three of these widgets have Panel1 as their Qt parent, but all five get the form as their
    // component owner.
    for (QObject* c : std::initializer_list<QObject*>{StatusText, Panel1, imgTavrin, ProgressText, ProgressBar1})
        Components::SetOwner(c, this);

    // On activation the status line shows only when it has text.
    OnActivate = [this] {
        // The repaint that follows paints at once, whereas update() would wait for an event loop
        // that the running operation may be holding up.
        StatusText->setVisible(!StatusText->text().isEmpty());
        repaint();
    };
}

void TLoadForm::SetProgressText(const QString& waitText)
{
    // The label is shown for "*" too, so a form started without a text then displays the "..."
    // from the constructor.
    ProgressText->show();
    if (waitText != QLatin1String("*")) {
        ProgressText->setText(u' ' + waitText);
        ProgressText->repaint();
    }
}

void TLoadForm::NextStep(const QString& waitText, bool incProgressBar)
{
    SetProgressText(waitText);
    // QProgressBar ignores a value outside its range, so a step beyond the maximum leaves the bar
    // full instead of wrapping or failing.
    if (incProgressBar)
        ProgressBar1->setValue(ProgressBar1->value() + 1);
    TavrinCommonVcl::ProcessDrawMessages(true);
}

void TLoadForm::NextStep(const QString& waitText, int setProgressBar, int setProgressMax)
{
    SetProgressText(waitText);
    // The maximum first: a position beyond the old maximum would otherwise be cut off.
    if (setProgressMax >= setProgressBar && setProgressMax > 0)
        ProgressBar1->setMaximum(setProgressMax);
    // A position that is still out of range has no effect: with a maximum of 100, the call (text,
    // 120, 50) keeps the maximum, because 50 is below 120, and the bar stays where it was.
    ProgressBar1->setValue(setProgressBar);
    TavrinCommonVcl::ProcessDrawMessages(true);
}

void TLoadForm::Close()
{
    // Must come before the base class call, because CloseQuery would refuse a form created with
    // canClose false.
    FCanClose = true;
    TQorBaseForm::Close();
}

bool TLoadForm::CloseQuery()
{
    return FCanClose;
}

void TLoadForm::DoShow()
{
    // Qt lowers the minimum along with a negative maximum, so after setMaximum(-1) the range
    // becomes -1 to 0 here.
    if (ProgressBar1->maximum() < 0)
        ProgressBar1->setMaximum(ProgressBar1->minimum() + 1);
    TQorBaseForm::DoShow();
}

void TLoadForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Escape) {
        TQorBaseForm::keyPressEvent(event);
        return;
    }
    // Accepted in every case, so Escape does not travel on to a parent widget even when the user
    // answers no.
    event->accept();
    EventBoundary::Run([this] {
        if (FCanClose) {
            Close();
            return;
        }
        // The user's way out of a hanging operation; all unsaved work of the process is lost.
        if (RtlDialog::RaiseQuestionYes(QStringLiteral("Terminate Process / Anwendung beenden?")))
            KillSelf();
    });
}

void TLoadForm::KillSelf()
{
    // Logged first, since the default ExitProcess does not return. A replacement that does return
    // lets KillSelf return to its caller as well.
    TTavrinLog::FatalError(QStringLiteral("TLoadForm.KillSelf: process ended by the user from the wait form"));
    ExitProcess(1);
}

namespace ULoadForm {

TLoadForm* LoadFormInit(QObject* owner, int progrBarRange, const QString& waitText, const QString& title,
                        bool canClose)
{
    auto* form = new TLoadForm(owner, canClose);
    // An owner that is null or not a widget gives null here; the form is then neither centred nor
    // tied to a window.
    auto* ownerForm = qobject_cast<QWidget*>(owner);
    if (ownerForm) {
        ownerForm = ownerForm->window();
        // Example: an owner window at (100, 100) sized 800 x 600 has its centre at (499, 399). The
        // centre of the 294 x 82 form is (146, 40), so the form moves to (353, 359).
        form->move(ownerForm->geometry().center() - form->rect().center());
        // Forces the native window into existence. Before the first show windowHandle() would
        // otherwise be null and the transient parent would not be set.
        form->winId();
        if (form->windowHandle() && ownerForm->windowHandle())
            form->windowHandle()->setTransientParent(ownerForm->windowHandle());
    }
    form->setWindowTitle(u' ' + (title.isEmpty() ? waitCaption() : title));
    // A range of 0 or 1 means no bar, as a single step has no progress to show.
    if (progrBarRange > 1) {
        form->ProgressBar1->setMaximum(progrBarRange);
        form->ProgressBar1->show();
    } else {
        form->ProgressBar1->hide();
    }
    if (!waitText.isEmpty()) {
        form->ProgressText->setText(u' ' + waitText);
        form->ProgressText->show();
    } else {
        form->ProgressText->hide();
    }
    // Draw messages are processed right after showing, so that the form can appear before the
    // caller starts its blocking work.
    form->Show();
    TavrinCommonVcl::ProcessDrawMessages(true);
    return form;
}

void Initialize()
{
    RtlDialog::FLoadForm = [](QObject* owner, int range, const QString& waitText, const QString& title,
                              bool canClose) -> QObject* {
        return LoadFormInit(owner, range, waitText, title, canClose);
    };
}

void Finalize()
{
    RtlDialog::FLoadForm = nullptr;
}

} // namespace ULoadForm
