/*
 * Turns Qt's show, hide, close and deferred-delete events into overridable form steps and carries
 * their exceptions back across Qt. Show(), Hide() and Close() raise m_apiDepth around the Qt call;
 * runStep() then stores an exception in m_pending, and rethrowPending() throws it once Qt has
 * returned. At depth zero the step runs under the event boundary instead. ShowModal() adds a
 * nested event loop, which a modal result, a close or the destructor ends.
 */
#include "platform/ui/Form.h"
#include "platform/ui/Teardown.h"
#include "platform/ui/Application.h"
#include "platform/ui/EventBoundary.h"
#include <QCloseEvent>
#include <QEventLoop>
#include <QPointer>
#include <cstdio>

TForm::TForm(QObject* owner, QWidget* parent)
    : QWidget(parent, parent ? Qt::Widget : Qt::Window)
{
    Components::SetOwner(this, owner);
}

TForm::~TForm()
{
    // Whatever is torn down with the form (its datasets maybe first) sees that it is going away.
    Teardown::Begin(this);
    // Lets a waiting ShowModal() return; its QPointer then tells it that the form is gone.
    if (m_modalLoop)
        m_modalLoop->quit();
}

void TForm::DoCreate()
{
    if (OnCreate)
        OnCreate();
}

void TForm::DoDestroy()
{
    if (OnDestroy)
        OnDestroy();
}

void TForm::DoShow()
{
    if (OnShow)
        OnShow();
}

void TForm::DoHide()
{
    if (OnHide)
        OnHide();
}

bool TForm::CloseQuery()
{
    bool canClose = true;
    if (OnCloseQuery)
        OnCloseQuery(canClose);
    return canClose;
}

void TForm::DoClose(TCloseAction& action)
{
    if (OnClose)
        OnClose(action);
}

bool TForm::runStep(const std::function<void()>& step)
{
    if (m_apiDepth == 0)
        return EventBoundary::Run(step);
    try {
        step();
        return true;
    } catch (...) {
        // The first exception wins. A later one in the same call is dropped, but its step still
        // reports false.
        if (!m_pending)
            m_pending = std::current_exception();
        return false;
    }
}

void TForm::rethrowPending()
{
    if (m_pending) {
        // Emptied before the throw, so the next API call does not raise the same error again.
        std::exception_ptr error = std::exchange(m_pending, nullptr);
        std::rethrow_exception(error);
    }
}

namespace {
// Counts an API call that wants the exceptions of the steps it triggers.
struct ApiCall
{
    // A counter, not a flag: a step may itself call Show() or Hide(), and the end of that inner
    // call must not end the outer one's claim to exceptions.
    explicit ApiCall(int& depth) : m_depth(depth) { ++m_depth; }
    ~ApiCall() { --m_depth; }
    int& m_depth;
};
} // namespace

void TForm::Show()
{
    {
        // The inner scope lowers the depth again before rethrowPending() can throw.
        ApiCall call(m_apiDepth);
        QWidget::show();
    }
    rethrowPending();
}

void TForm::Hide()
{
    {
        ApiCall call(m_apiDepth);
        QWidget::hide();
    }
    rethrowPending();
}

bool TForm::Close()
{
    bool closed = false;
    {
        ApiCall call(m_apiDepth);
        closed = QWidget::close();
    }
    rethrowPending();
    return closed;
}

int TForm::ShowModal()
{
    m_modalResult = mrNone;
    // Nobody would ever answer: an unattended run never waits on a window.
    if (QorApplication::Unattended()) {
        std::fprintf(stderr, "unattended: modal window \"%s\" (%s) not shown, answered Cancel\n",
                     qPrintable(windowTitle()), qPrintable(objectName()));
        return mrCancel;
    }
    // Set before Show(), because Qt applies a changed modality only when the window is next shown.
    setWindowModality(Qt::ApplicationModal);
    Show();
    // The show step may already have hidden or closed the form; a loop started now would wait on
    // an invisible window.
    if (!isVisible())
        return m_modalResult;
    QPointer<TForm> self(this);
    QEventLoop loop;
    m_modalLoop = &loop;
    loop.exec(QEventLoop::DialogExec);
    // The form may have been deleted while the loop ran, so no member may be touched before this
    // check.
    if (!self)
        return mrCancel;
    m_modalLoop = nullptr;
    // Copied before Hide(), whose step could still change m_modalResult.
    const int result = m_modalResult;
    if (isVisible())
        Hide();
    setWindowModality(Qt::NonModal);
    return result;
}

void TForm::SetModalResult(int result)
{
    m_modalResult = result;
    // Storing mrNone leaves the loop running.
    if (m_modalLoop && result != mrNone)
        m_modalLoop->quit();
}

void TForm::Free()
{
    // The destroy step runs before delete, while overrides in derived classes can still be
    // reached. Its exception is held back so that the form is deleted even when the step fails.
    // m_destroying is shared with event(), so the step runs once whichever way the form goes.
    std::exception_ptr error;
    if (!m_destroying) {
        m_destroying = true;
        Components::IncludeState(this, Components::csDestroying);
        try {
            DoDestroy();
        } catch (...) {
            error = std::current_exception();
        }
    }
    delete this;
    // The error is a local variable and outlives the form; members are gone by now.
    if (error)
        std::rethrow_exception(error);
}

void TForm::Release()
{
    deleteLater();
}

bool TForm::event(QEvent* event)
{
    switch (event->type()) {
    // Release() arrives here. The step must run first, since QWidget::event() below deletes the
    // form.
    case QEvent::DeferredDelete:
        if (!m_destroying) {
            m_destroying = true;
            Components::IncludeState(this, Components::csDestroying);
            EventBoundary::Run([this] { DoDestroy(); });
        }
        break;
    case QEvent::WindowActivate:
        if (OnActivate)
            EventBoundary::Run([this] { OnActivate(); });
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void TForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored, and do not count as a show step.
    if (!event->spontaneous())
        runStep([this] { DoShow(); });
}

void TForm::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        runStep([this] { DoHide(); });
}

void TForm::closeEvent(QCloseEvent* event)
{
    bool canClose = false;
    // A failed close query keeps the form open: closing could lose unsaved data.
    if (!runStep([&] { canClose = CloseQuery(); }) || !canClose) {
        event->ignore();
        return;
    }
    // Stands when the close step leaves the action alone: the form is hidden, not deleted.
    TCloseAction action = caHide;
    if (!runStep([&] { DoClose(action); })) {
        event->ignore();
        return;
    }
    switch (action) {
    case caNone:
        event->ignore();
        return;
    case caMinimize:
        event->ignore();
        showMinimized();
        return;
    case caFree:
        event->accept();
        // Deferred, because Qt is still working with this object inside its close handling.
        Release();
        break;
    case caHide:
        event->accept();
        break;
    }
    // caNone and caMinimize have returned above, so a modal form stays modal for them. A close
    // without a chosen result counts as mrCancel; an earlier mrOk is kept.
    if (m_modalLoop) {
        if (m_modalResult == mrNone)
            m_modalResult = mrCancel;
        m_modalLoop->quit();
    }
}

void TForm::SetBorderStyle(TBorderStyle style)
{
    m_borderStyle = style;
    applyWindowFlags();
}

void TForm::SetBorderIcons(TBorderIcons icons)
{
    m_borderIcons = icons;
    applyWindowFlags();
}

void TForm::applyWindowFlags()
{
    // A form embedded in a parent is not a window, and window flags would detach it.
    if (parentWidget() && !isWindow())
        return;
    Qt::WindowFlags flags = Qt::Window;
    switch (m_borderStyle) {
    case bsNone:
        flags |= Qt::FramelessWindowHint;
        break;
    case bsDialog:
        // Assigned instead of added, as Qt::Dialog and Qt::Tool already contain the window bit.
        flags = Qt::Dialog;
        break;
    case bsToolWindow:
    case bsSizeToolWin:
        flags = Qt::Tool;
        break;
    case bsSingle:
    case bsSizeable:
        break;
    }
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    // CustomizeWindowHint switches off the default title-bar buttons, so each one is requested
    // here. Without biSystemMenu the other icons have no effect.
    if (m_borderIcons & biSystemMenu) {
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (m_borderIcons & biMinimize)
            flags |= Qt::WindowMinimizeButtonHint;
        if (m_borderIcons & biMaximize)
            flags |= Qt::WindowMaximizeButtonHint;
        if (m_borderIcons & biHelp)
            flags |= Qt::WindowContextHelpButtonHint;
    }
    // setWindowFlags() hides a visible window, so its state is noted first and restored
    // afterwards.
    const bool wasVisible = isVisible();
    setWindowFlags(flags);
    if (wasVisible)
        QWidget::show();
}

TFrame::TFrame(QObject* owner, QWidget* parent)
    : QWidget(parent)
{
    Components::SetOwner(this, owner);
}
