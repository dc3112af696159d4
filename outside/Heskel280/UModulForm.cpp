/*
 * Gives module windows their common behaviour: a base form that restores stored settings and
 * passes look-up clicks on, and a window built from header, tool bar, client area and status bar.
 * A grid click runs from the column handler's static hook through ColumnF2ButtonCode and F2BtClick
 * to whatever F2Lookup holds. Closing turns into freeing, and reload events go from one static
 * sender to the open windows that UModulFunctions lists. The unit registration sets the column
 * hook and activation tracking at start-up and takes both back at the end.
 */
#include "outside/Heskel280/UModulForm.h"

#include "outside/Heskel280/Heskel280Package.h"
#include "outside/Heskel280/UModulFunctions.h"
#include "outside/Heskel280/UTopLabelFrame.h"
#include "Komponenten/Controls/QorColumnHandler.h"
#include "Komponenten/Z48Control.h"
#include "outside/Gorvath280/DM1.h"
#include "platform/core/Exception.h"
#include "platform/ui/Application.h"
#include "platform/ui/Component.h"
#include "platform/ui/EventBoundary.h"
#include "rtl/UQorRtl.Dialogs.h"

#include <QKeyEvent>
#include <QPointer>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

Hook<void(TFormTavrinGundForm* form, QObject* sender, int buttonIndex)> TFormTavrinGundForm::F2Lookup;

const QString TModulForm::EscCloseQuestion = QStringLiteral("Fenster schließen?");

namespace {

// Every component owned by owner or by what it owns, depth first.
void CollectOwned(const QObject* owner, QList<QObject*>& into)
{
    // An owner goes into the list before what it owns: if the form owns A and C, and A owns B, the
    // list is A, B, C. StartQorComponent loads in that order.
    for (QObject* component : Components::OwnedComponents(owner)) {
        into << component;
        CollectOwned(component, into);
    }
}

// The column handler's look-up button: the module form the grid lies on handles it.
void ColumnF2ButtonCode(QObject* self, QObject* sender, int buttonIndex)
{
    // self is tried first. Otherwise the sender's top-level window is asked, which needs a widget
    // because window() belongs to QWidget.
    auto* form = qobject_cast<TFormTavrinGundForm*>(self);
    if (!form && sender && sender->isWidgetType())
        form = qobject_cast<TFormTavrinGundForm*>(static_cast<QWidget*>(sender)->window());
    if (!form)
        throw Exception(QStringLiteral("F2: kein Modulformular für %1").arg(Components::FullName(sender)));
    form->F2BtClick(sender, buttonIndex);
}

const Heskel280Package::TUnitRegistration g_unit(
    "UModulForm",
    [] {
        TQorColumnHandler::F2ButtonCode = &ColumnF2ButtonCode;
        UModulFunctions::InstallActivationTracking();
    },
    [] {
        // Cleared only while it still points here, so a handler set by someone else in the
        // meantime stays in place.
        if (TQorColumnHandler::F2ButtonCode == &ColumnF2ButtonCode)
            TQorColumnHandler::F2ButtonCode = nullptr;
        UModulFunctions::RemoveActivationTracking();
    });

} // namespace

// ---- TFormTavrinGundForm ----

TFormTavrinGundForm::TFormTavrinGundForm(QObject* owner)
    : TZ48GrundForm(owner)
{
}

TFormTavrinGundForm::TFormTavrinGundForm(QObject* owner, const QStringList& params, const QString& paramsFilter,
                                         bool addDefaultFilter)
    : TZ48GrundForm(owner, params, paramsFilter, addDefaultFilter)
{
}

TFormTavrinGundForm::~TFormTavrinGundForm() = default;

QString TFormTavrinGundForm::ModulName() const
{
    // metaObject() is virtual, so a derived form without a set name reports its own class, for
    // instance TPrintForm.
    return m_modulName.isEmpty() ? QString::fromLatin1(metaObject()->className()) : m_modulName;
}

void TFormTavrinGundForm::StartQorComponent()
{
    if (m_componentsStarted)
        return;
    // Set before the loop, so a call made while components are loading returns at once.
    m_componentsStarted = true;
    // The list is complete before the first load; components created during loading are not
    // visited.
    QList<QObject*> components;
    CollectOwned(this, components);
    for (QObject* component : std::as_const(components)) {
        if (auto* settings = qobject_cast<ISaveCompSettings*>(component))
            settings->LoadCompSettings(this);
        if (ITavrinControl* control = SupportsTavrinControl(component))
            control->LoadLastValue();
    }
}

void TFormTavrinGundForm::F2BtClick(QObject* sender, int buttonIndex)
{
    // Fetched once, so the test and the call use the same handler.
    const auto lookup = F2Lookup.Get();
    if (!lookup)
        throw Exception(QStringLiteral("%1: die F2-Suche ist nicht geladen (%2)")
                            .arg(ModulName(), Components::FullName(sender)));
    (*lookup)(this, sender, buttonIndex);
}

// ---- TModulForm ----

TModulForm::TModulForm(QObject* owner)
    : TFormTavrinGundForm(owner)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_topLabel = new TTopLabelFrame(this, this);
    Components::SetName(m_topLabel, QStringLiteral("TopLabel"));
    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("ToolBar"));
    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("PanelClient"));
    m_clientLayout = new QVBoxLayout(m_client);
    m_clientLayout->setContentsMargins(4, 4, 4, 4);
    m_statusBar = new QStatusBar(this);
    m_statusBar->setObjectName(QStringLiteral("StatusBar"));
    m_statusBar->setSizeGripEnabled(false);
    outer->addWidget(m_topLabel);
    outer->addWidget(m_toolBar);
    // Stretch 1 gives the client area the spare height; the bars keep their own.
    outer->addWidget(m_client, 1);
    outer->addWidget(m_statusBar);
    resize(800, 560);
}

TModulForm::~TModulForm() = default;

void TModulForm::DoShow()
{
    // Module windows are top-level windows; the first time one is shown it comes up
    // centred on the main form.
    if (!m_placed) {
        // Set even when no main form is visible, so later shows leave the window where the user
        // moved it.
        m_placed = true;
        QWidget* mainForm = QorApplication::MainForm();
        if (mainForm && mainForm != this && mainForm->isVisible()) {
            // The size stays and only the position changes: with the main form centred on (500,
            // 400), an 800 x 560 window lands at about (100, 120).
            QRect frame = geometry();
            frame.moveCenter(mainForm->geometry().center());
            move(frame.topLeft());
        }
    }
    TFormTavrinGundForm::DoShow();
}

void TModulForm::DoClose(TCloseAction& action)
{
    // The base class decides first. Only its caHide is changed here; another action passes through
    // untouched.
    TFormTavrinGundForm::DoClose(action);
    // A closed module window goes away (deleted later, never during the call that closed it).
    if (action == caHide)
        action = caFree;
}

void TModulForm::DoDestroy()
{
    // The header's auto refresh is switched off before the base class takes the form down.
    if (m_topLabel)
        m_topLabel->SetAutoRefreshActive(false);
    TFormTavrinGundForm::DoDestroy();
}

void TModulForm::keyPressEvent(QKeyEvent* event)
{
    // Esc with a modifier such as Shift goes to the base class like other keys.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        EventBoundary::Run([this] {
            if (RtlDialog::RaiseQuestionYes(EscCloseQuestion, false))
                Close();
        });
        return;
    }
    TFormTavrinGundForm::keyPressEvent(event);
}

int TModulForm::SendReloadEvent(const QString& what)
{
    // The cached texts must be dropped before the windows are told, or they would read the old
    // language again.
    if (what.compare(QLatin1String("LANG"), Qt::CaseInsensitive) == 0)
        TDM1::ReloadTextX();
    int reached = 0;
    for (TForm* form : UModulFunctions::ModuleWindows(&TModulForm::staticMetaObject)) {
        // A window's OnReloadEvent may free that window. The guard notices this, and such a window
        // is not counted.
        QPointer<TForm> guard(form);
        static_cast<TModulForm*>(form)->ReloadEvent(what);
        if (guard)
            ++reached;
    }
    return reached;
}

void TModulForm::ReloadEvent(const QString& what)
{
    if (what.compare(QLatin1String("LANG"), Qt::CaseInsensitive) == 0)
        m_topLabel->ReloadTexts();
    if (OnReloadEvent)
        OnReloadEvent(what);
}
