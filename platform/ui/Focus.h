#pragma once
#include "QorPlatformUiExport.h"
// Checked focus: Qt silently ignores a focus request for a hidden or disabled widget,
// which leaves the user typing into the wrong control. Focus::Set raises instead and
// names the target and every hidden or disabled widget on its way to the window.
#include "platform/core/Exception.h"
#include <QStringList>
#include <QWidget>

class QORPLATFORMUI_EXPORT EInvalidOperation : public Exception
{
    QOR_EXCEPTION(EInvalidOperation, Exception)
};

namespace Focus {

// What keeps the widget from taking the focus: one line per hidden or disabled widget,
// the target first; empty when it can take the focus.
QORPLATFORMUI_EXPORT QStringList Obstacles(const QWidget* target);
QORPLATFORMUI_EXPORT bool CanFocus(const QWidget* target);

// Gives target the focus; raises EInvalidOperation when it cannot take it.
QORPLATFORMUI_EXPORT void Set(QWidget* target, Qt::FocusReason reason = Qt::OtherFocusReason);

// The name of a widget for messages: its owner path, else its parent path, and its class.
QString Describe(const QWidget* widget);

} // namespace Focus
