#pragma once
#include "Heskel280Export.h"
// The base forms of module windows.
//
// TFormTavrinGundForm: the module base form (on TZ48GrundForm) with its module name, the
// start of its data-aware components and the look-up button of its grid columns and edits.
//
// TModulForm: the module window: header frame `TopLabel`, tool bar, client area and status
// bar. It frees itself when closed; Esc asks whether to close it; a reload event ("LANG"
// after a change of language, or any other word) reaches every open module window.
#include "Komponenten/TavrinUtils.GrundForm.h"
#include "Komponenten/TavrinUtils.FormLookup.h"
#include "platform/core/Hook.h"

#include <QStringList>

class QStatusBar;
class QToolBar;
class QVBoxLayout;
class TTopLabelFrame;

class HESKEL280_EXPORT TFormTavrinGundForm : public TZ48GrundForm, public IFindModuleName
{
    Q_OBJECT
    Q_INTERFACES(IFindModuleName)
    Q_PROPERTY(QString ModulName READ ModulName WRITE SetModulName)

public:
    explicit TFormTavrinGundForm(QObject* owner);
    ~TFormTavrinGundForm() override;

    // The name its settings, layouts and look-ups are stored under: the name set, else
    // the form's class name.
    QString ModulName() const;
    void SetModulName(const QString& name) { m_modulName = name; }
    QString GetModulName() override { return ModulName(); }

    // Starts the form's data-aware components once they are set up: every control of the
    // form controller loads its remembered value, every component that keeps settings
    // loads them. Runs once; a second call does nothing.
    void StartQorComponent();
    bool ComponentsStarted() const { return m_componentsStarted; }

    // The look-up button of a grid column or button edit of this form (the handler the
    // column handler's F2ButtonCode calls): opens the look-up for the control.
    void F2BtClick(QObject* sender, int buttonIndex);
    // The look-up that F2BtClick opens; filled by the look-up unit of this package.
    static Hook<void(TFormTavrinGundForm* form, QObject* sender, int buttonIndex)> F2Lookup;

protected:
    // For derived forms that take start parameters (filtered as TZ48GrundForm does).
    TFormTavrinGundForm(QObject* owner, const QStringList& params, const QString& paramsFilter, bool addDefaultFilter);

private:
    QString m_modulName;
    bool m_componentsStarted = false;
};

class HESKEL280_EXPORT TModulForm : public TFormTavrinGundForm
{
    Q_OBJECT

public:
    explicit TModulForm(QObject* owner);
    ~TModulForm() override;

    TTopLabelFrame* TopLabel() const { return m_topLabel; }
    QToolBar* ToolBar() const { return m_toolBar; }
    QStatusBar* StatusBar() const { return m_statusBar; }
    // Where a derived window puts its own controls.
    QWidget* ClientArea() const { return m_client; }
    QVBoxLayout* ClientLayout() const { return m_clientLayout; }

    // Sends the reload event to every open module window (screen order); "LANG" first
    // drops the session's text cache, so the windows read their texts anew. Returns how
    // many windows got it.
    static int SendReloadEvent(const QString& what);
    // Receives the reload event: "LANG" reads the header texts again; then OnReloadEvent.
    virtual void ReloadEvent(const QString& what);
    std::function<void(const QString& what)> OnReloadEvent;

    // The question Esc asks before the window closes.
    static const QString EscCloseQuestion;

protected:
    void DoShow() override;
    void DoClose(TCloseAction& action) override;
    void DoDestroy() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    TTopLabelFrame* m_topLabel = nullptr;
    QToolBar* m_toolBar = nullptr;
    QWidget* m_client = nullptr;
    QVBoxLayout* m_clientLayout = nullptr;
    QStatusBar* m_statusBar = nullptr;
    bool m_placed = false;
};
