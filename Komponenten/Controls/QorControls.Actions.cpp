/*
 * Resolves action captions through text numbers and runs the action's handler. Qt's triggered
 * signal and a direct call both end in Execute, but only the signal path wraps it in an event
 * boundary. TQorActionList keeps no list of its own: ownership alone decides which actions belong
 * to it.
 */
#include "Komponenten/Controls/QorControls.Actions.h"

#include "outside/Gorvath280/TavrinCommon.Text.h"
#include "platform/ui/EventBoundary.h"
#include "rtl/UQorRtl.Dialogs.h"
#include "rtl/UQorRtl.Exception.h"

namespace {

// Rethrows the captured error to pick its text by type. The pointer must not be null, so call it
// from within a catch block.
QString messageOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unbekannter Fehler");
    }
}

} // namespace

TQorAction::TQorAction(QObject* owner)
{
    Components::SetOwner(this, owner);
    connect(this, &QAction::triggered, this, [this] { EventBoundary::Run([this] { Execute(); }); });
}

void TQorAction::SetTextNr(int value)
{
    // SetTextNr(-3) stores 0 and then returns, leaving the shown caption as it is.
    m_textNr = value < 0 ? 0 : value;
    if (m_textNr <= 0)
        return;
    try {
        setText(TavrinCommon::makeText(m_textNr, QStringLiteral("*")));
    } catch (...) {
        // The new number is already stored at this point, while a failed look-up leaves the old
        // caption standing.
        RtlDialog::RaiseError(QStringLiteral("TQorAction(") + objectName() + QStringLiteral(").SetTextNr:\n")
                              + messageOf(std::current_exception()));
    }
}

void TQorAction::SetCaption(const QString& caption)
{
    try {
        int number = 0;
        if (TavrinCommon::makeTextCheck(caption, &number))
            SetTextNr(number);
        else
            setText(caption);
    } catch (...) {
        // Shows the caption as written when resolving it fails, so the action is not left with an
        // outdated text.
        setText(caption);
        RtlDialog::RaiseError(QStringLiteral("TQorAction(") + objectName() + QStringLiteral(").SetCaption:\n")
                              + messageOf(std::current_exception()));
    }
}

bool TQorAction::Execute()
{
    // False means only that no handler is assigned.
    if (!OnExecute)
        return false;
    try {
        OnExecute(this);
    } catch (...) {
        TQorExceptionHelper::InsertStackInfo(Components::FullName(this) + QStringLiteral(".Execute"));
    }
    return true;
}

TQorActionList::TQorActionList(QObject* owner)
    : TComponent(owner)
{
}

QList<TQorAction*> TQorActionList::Actions() const
{
    QList<TQorAction*> result;
    for (QObject* o : Components::OwnedComponents(this)) {
        if (auto* a = qobject_cast<TQorAction*>(o))
            result.append(a);
    }
    return result;
}

TQorAction* TQorActionList::AddAction(const QString& name)
{
    // Passing the list as owner is what makes Actions() find the new action.
    auto* action = new TQorAction(const_cast<TQorActionList*>(this));
    Components::SetName(action, name);
    return action;
}
