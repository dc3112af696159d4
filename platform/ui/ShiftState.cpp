/*
 * Asks the replacement function if one is set, otherwise the platform for the keyboard's present
 * state, not that of the last handled event.
 */
#include "platform/ui/ShiftState.h"

#include <QGuiApplication>

namespace ShiftState {

namespace {
std::function<bool()>& query()
{
    static std::function<bool()> q;
    return q;
}
} // namespace

bool ShiftHeld()
{
    if (query())
        return query()();
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
}

void SetShiftQuery(std::function<bool()> q)
{
    query() = std::move(q);
}

} // namespace ShiftState
