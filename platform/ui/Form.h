#pragma once
#include "QorPlatformUiExport.h"
// Forms and frames. A form is a top-level widget with an owner and the steps the system's
// forms hook into: create, show, hide, close query, close and destroy. The steps are
// virtual, so a derived class can wrap them; their default runs the event property
// (OnCreate, OnShow, ...) that a designed form sets.
//
// Steps run inside Qt's event handlers, where no exception may pass. An exception of a
// step reaches the caller of Show, Hide, Close, Create or Free after Qt has returned;
// when Qt itself started the step (the window manager closed the window) it goes to the
// event boundary.
#include "platform/ui/Component.h"
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>

class QEventLoop;

// Modal results as the system stores and compares them.
enum TModalResult : int {
    mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7,
    mrClose = 8, mrAll = 12, mrNoToAll = 13, mrYesToAll = 14
};

enum TCloseAction { caNone, caHide, caFree, caMinimize };
enum TBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TBorderIcon { biSystemMenu = 1, biMinimize = 2, biMaximize = 4, biHelp = 8 };
using TBorderIcons = int;

class QORPLATFORMUI_EXPORT TForm : public QWidget
{
    Q_OBJECT
public:
    explicit TForm(QObject* owner = nullptr, QWidget* parent = nullptr);
    ~TForm() override;

    // Constructs F(owner, args...) and runs its create step; when that fails the form is
    // deleted and the exception reaches the caller.
    template <class F, class... Args>
    static F* Create(QObject* owner, Args&&... args)
    {
        std::unique_ptr<F> form(new F(owner, std::forward<Args>(args)...));
        {
            Components::TStateGuard loading(form.get(), Components::csLoading);
            static_cast<TForm*>(form.get())->DoCreate();
        }
        return form.release();
    }

    void Show();
    void Hide();
    // Runs the close query and the close step; true when the form is closed.
    bool Close();
    // Shows the form application-modal until its modal result is set or it is closed.
    int ShowModal();
    // Runs the destroy step and deletes the form; an exception of the step reaches the
    // caller after the form is gone.
    void Free();
    // Frees the form once control is back in the event loop.
    void Release();

    int ModalResult() const { return m_modalResult; }
    void SetModalResult(int result);

    TBorderStyle BorderStyle() const { return m_borderStyle; }
    void SetBorderStyle(TBorderStyle style);
    TBorderIcons BorderIcons() const { return m_borderIcons; }
    void SetBorderIcons(TBorderIcons icons);

    QString Name() const { return objectName(); }
    void SetName(const QString& name) { Components::SetName(this, name); }
    QObject* Owner() const { return Components::Owner(this); }
    QObject* FindComponent(const QString& name) const { return Components::FindComponent(this, name); }

    // Event properties of a designed form.
    std::function<void()> OnCreate;
    std::function<void()> OnDestroy;
    std::function<void()> OnShow;
    std::function<void()> OnHide;
    std::function<void()> OnActivate;
    std::function<void(bool& canClose)> OnCloseQuery;
    std::function<void(TCloseAction& action)> OnClose;

protected:
    virtual void DoCreate();
    virtual void DoDestroy();
    virtual void DoShow();
    virtual void DoHide();
    virtual bool CloseQuery();
    virtual void DoClose(TCloseAction& action);

    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Runs a step inside a Qt handler: keeps its exception for the API call that is
    // waiting for it, or hands it to the event boundary. True when the step succeeded.
    bool runStep(const std::function<void()>& step);
    void rethrowPending();
    void applyWindowFlags();

    std::exception_ptr m_pending;
    int m_apiDepth = 0;
    int m_modalResult = mrNone;
    QEventLoop* m_modalLoop = nullptr;
    bool m_destroying = false;
    TBorderStyle m_borderStyle = bsSizeable;
    TBorderIcons m_borderIcons = biSystemMenu | biMinimize | biMaximize;
};

// A frame: a named, owned container of controls that is placed inside forms.
class QORPLATFORMUI_EXPORT TFrame : public QWidget
{
    Q_OBJECT
public:
    explicit TFrame(QObject* owner = nullptr, QWidget* parent = nullptr);
};
