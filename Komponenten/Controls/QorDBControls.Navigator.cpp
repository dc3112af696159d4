/*
 * Carries one button click through up to three datasets: the head, the main one behind m_source,
 * and the foot. BtnClick fixes the order: the head first, then a cancel of the foot, then the grid
 * view or the main dataset, and last a post or refresh of the foot. Between clicks the TNavLink
 * objects report changes of the editing state to editingChanged, which switches Save and Cancel.
 * SetDataSource also keeps the main business object pointing back at this navigator.
 */
#include "Komponenten/Controls/QorDBControls.Navigator.h"

#include "Komponenten/TavrinUtils.Dialogs.h"
#include "outside/Fendril280/UTavrinClasses.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/QorQuery.h"
#include "outside/Gorvath280/TavrinCommon.Text.h"
#include "platform/data/DataSet.h"
#include "platform/ui/Component.h"
#include "platform/ui/EventBoundary.h"
#include "rtl/UQorRtl.Exception.h"

#include <QToolButton>

namespace {

bool editing(const TDataSet* ds)
{
    return ds && (ds->State() == dsEdit || ds->State() == dsInsert);
}

TDataSet* datasetOf(const TQorClass* c)
{
    return c ? c->DataSetOf() : nullptr;
}

// The business object behind a data source's dataset, or nullptr.
TQorClass* businessOf(const TDataSource* source)
{
    auto* q = source ? qobject_cast<TQorClassQuery*>(source->DataSet()) : nullptr;
    return q ? q->BusinessObject() : nullptr;
}

bool askDiscard()
{
    return TavrinUtils::RaiseQuestionYes(TavrinCommon::makeText(3189, QStringLiteral("Eingaben verwerfen?")));
}

} // namespace

// Data links of the head and foot datasets: only the editing state matters.
class TQorDBNavigator::TNavLink : public TDataLink
{
public:
    // The head flag picks the rule in editingChanged; the main and the foot link both pass false.
    // The navigator pointer is raw, so a link must not outlive its navigator.
    TNavLink(TQorDBNavigator* navigator, bool head)
        : m_navigator(navigator)
        , m_head(head)
    {
    }

protected:
    void EditingChanged() override { m_navigator->editingChanged(m_head, Editing()); }

private:
    TQorDBNavigator* m_navigator;
    bool m_head;
};

TQorDBNavigator::TQorDBNavigator(QWidget* parent)
    : TNavigatorBar(parent)
{
    // Our own German hints get the suffixes (the library's hints come from its resources).
    Button(nbInsert)->setToolTip(DefaultHint(nbInsert) + QStringLiteral("\nmit optionalem Insert-F2"));
    Button(nbRefresh)->setToolTip(DefaultHint(nbRefresh) + QStringLiteral("\nStrg+Klick = RefreshRecord"));
    connect(this, &TNavigatorBar::ButtonClicked, this, [this](int kind, Qt::KeyboardModifiers modifiers) {
        EventBoundary::Run([&] { BtnClick(TNavigateBtn(kind), modifiers); });
    });
}

TQorDBNavigator::~TQorDBNavigator()
{
    // The links go first, so that no change of the editing state calls into a navigator being
    // destroyed. SetDataSource(nullptr) then drops the main link and the business object's
    // reference.
    m_headLink.reset();
    m_footLink.reset();
    SetDataSource(nullptr);
}

void TQorDBNavigator::SetDataSource(TDataSource* source)
{
    // Only a reference to this navigator is cleared; one to another navigator stays. Clearing
    // comes before registering, so setting the same source twice still ends with the reference in
    // place.
    if (TQorClass* old = businessOf(m_source); old && old->DBNavigator() == this)
        old->SetDBNavigator(nullptr);
    m_mainLink.reset();
    m_source = source;
    if (source) {
        m_mainLink = std::make_unique<TNavLink>(this, false);
        m_mainLink->SetDataSource(source);
    }
    if (TQorClass* now = businessOf(source))
        now->SetDBNavigator(this);
}

void TQorDBNavigator::SetDataSourceH(TQorClass* value)
{
    m_head = value;
    m_headLink.reset();
    if (value) {
        auto* src = new TDataSource(this);
        src->SetDataSet(value->DataSetOf());
        m_headLink = std::make_unique<TNavLink>(this, true);
        m_headLink->SetDataSource(src);
    }
}

void TQorDBNavigator::SetDataSourceF(TQorClass* value)
{
    m_foot = value;
    m_footLink.reset();
    if (value) {
        auto* src = new TDataSource(this);
        src->SetDataSet(value->DataSetOf());
        m_footLink = std::make_unique<TNavLink>(this, false);
        m_footLink->SetDataSource(src);
    }
}

void TQorDBNavigator::SetLastSuccessfulButton(TNavigateBtn value)
{
    // Any value is recorded as last pressed, but only nbCancel as last successful: after a call
    // with nbPost, LastSuccessfulButton() still gives the earlier button.
    m_lastPressed = value;
    if (value == nbCancel)
        m_lastSuccessful = value;
}

void TQorDBNavigator::EnableLoadSave()
{
    SetButtonEnabled(nbPost, true);
    SetButtonEnabled(nbCancel, true);
}

void TQorDBNavigator::DisableLoadSave()
{
    SetButtonEnabled(nbPost, false);
    SetButtonEnabled(nbCancel, false);
}

void TQorDBNavigator::EnableRefresh()
{
    SetButtonEnabled(nbRefresh, true);
}

bool TQorDBNavigator::mainBusinessEditing() const
{
    TQorClass* b = businessOf(m_source);
    return b && editing(b->DataSetOf());
}

void TQorDBNavigator::editingChanged(bool head, bool isEditing)
{
    // A head that leaves edit mode turns the buttons off only when a main business object exists
    // and is not editing. If the head is posted while the main object is still in dsEdit, disable
    // is false and Save stays on. Main and foot go by their own state alone.
    const bool disable = head ? (!isEditing && businessOf(m_source) && !mainBusinessEditing()) : !isEditing;
    if (disable)
        DisableLoadSave();
    else
        EnableLoadSave();
}

void TQorDBNavigator::libraryClick(TNavigateBtn button)
{
    TDataSet* ds = m_source ? m_source->DataSet() : nullptr;
    if (!ds || !ds->Active())
        return;
    switch (button) {
    case nbFirst: ds->First(); break;
    case nbPrior: ds->Prior(); break;
    case nbNext: ds->Next(); break;
    case nbLast: ds->Last(); break;
    case nbInsert: ds->Insert(); break;
    case nbDelete:
        if (TavrinUtils::RaiseQuestionYes(QStringLiteral("Datensatz löschen?")))
            ds->Delete();
        break;
    case nbEdit: ds->Edit(); break;
    case nbPost:
        // Post and Cancel reach the dataset only in edit or insert state; otherwise the click does
        // nothing.
        if (editing(ds))
            ds->Post();
        break;
    case nbCancel:
        if (editing(ds))
            ds->Cancel();
        break;
    case nbRefresh: ds->Refresh(); break;
    default: break;
    }
}

void TQorDBNavigator::BtnClick(TNavigateBtn b, Qt::KeyboardModifiers modifiers)
{
    const TNavigateBtn before = m_lastSuccessful;
    m_lastPressed = b;
    m_lastSuccessful = b;
    try {
        TDataSet* head = datasetOf(m_head);
        TDataSet* foot = datasetOf(m_foot);
        if (head && head->Active()) {
            if (b == nbPost && editing(head))
                head->Post();
            else if (b == nbCancel && editing(head) && askDiscard())
                head->Cancel();
            else if (b == nbRefresh)
                head->Refresh();
        }
        if (foot && foot->Active() && b == nbCancel && editing(foot) && askDiscard())
            foot->Cancel();
        bool handled = false;
        auto* view = m_grid ? qobject_cast<IQorNavigatorView*>(m_grid.data()) : nullptr;
        // Relies on nbFirst to nbLast being the lowest enum values, so the default case below can
        // only be nbLast. Without a grid view, or in nmDatasource mode, the move goes to the
        // dataset through libraryClick.
        if (b <= nbLast && view && m_mode == nmGrid) {
            switch (b) {
            case nbFirst: view->NavigateFirst(); break;
            case nbPrior: view->NavigatePrior(); break;
            case nbNext: view->NavigateNext(); break;
            default: view->NavigateLast(); break;
            }
            SetButtonEnabled(nbFirst, !view->NavigateAtStart());
            SetButtonEnabled(nbPrior, !view->NavigateAtStart());
            SetButtonEnabled(nbNext, !view->NavigateAtEnd());
            SetButtonEnabled(nbLast, !view->NavigateAtEnd());
            handled = true;
        }
        // Ctrl changes only how the main dataset is refreshed, and only if it is a TQorQuery2; an
        // active head is still refreshed as a whole.
        const bool ctrlRefresh = b == nbRefresh && (modifiers & Qt::ControlModifier)
            && qobject_cast<TQorQuery2*>(m_source ? m_source->DataSet() : nullptr);
        // A main business object that is not editing gets no Post or Cancel, so the click then
        // concerns head and foot only.
        const bool skipMain = businessOf(m_source) && !mainBusinessEditing() && (b == nbPost || b == nbCancel);
        if (!skipMain && !handled && !ctrlRefresh) {
            if (b == nbCancel) {
                if (editing(m_source ? m_source->DataSet() : nullptr) && askDiscard())
                    libraryClick(b);
            } else {
                libraryClick(b);
            }
        }
        if (foot && foot->Active()) {
            if (b == nbPost && editing(foot))
                foot->Post();
            else if (b == nbRefresh && foot->MasterSource() == nullptr)
                foot->Refresh();
        }
        // The links report one dataset at a time, and the last report wins. If the foot is
        // cancelled but the question for the main dataset is answered with no, the foot's report
        // has switched Save off although the main one is still editing; this check over all
        // datasets switches it on again.
        if (b == nbPost || b == nbCancel || b == nbRefresh) {
            if (editing(head) || mainBusinessEditing() || editing(foot)
                || editing(m_source ? m_source->DataSet() : nullptr))
                EnableLoadSave();
            else
                DisableLoadSave();
        }
        if (ctrlRefresh) {
            // Only the current record: the rest of the list stays as it is.
            TDM1::LogEvent(QStringLiteral("STRG+Refresh: RefreshRecord"));
            qobject_cast<TQorQuery2*>(m_source->DataSet())->RefreshRecord();
            // Leaves through the catch below, so a Ctrl refresh never becomes the last successful
            // button, while m_lastPressed stays nbRefresh.
            throw EAbort(QString());
        }
    } catch (...) {
        // Only the button memory is rolled back. A head already posted stays posted when the main
        // dataset's post fails after it.
        m_lastSuccessful = before;
        TQorExceptionHelper::InsertStackInfo(Components::FullName(this) + QStringLiteral(".BtnClick"));
    }
}
