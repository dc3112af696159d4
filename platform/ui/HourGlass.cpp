/*
 * Counts nested Start() and Stop() calls so that only the outermost pair sets and restores the
 * wait cursor.
 */
#include "platform/ui/HourGlass.h"
#include <QCursor>
#include <QGuiApplication>

namespace {
int depth = 0;
}

void HourGlass::Start()
{
    if (depth++ == 0 && qApp)
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void HourGlass::Stop()
{
    if (depth == 0)
        return;
    if (--depth == 0 && qApp)
        QGuiApplication::restoreOverrideCursor();
}

int HourGlass::Depth()
{
    return depth;
}
