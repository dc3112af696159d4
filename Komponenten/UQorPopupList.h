#pragma once
#include "Brevant280Export.h"
// Tells the active form when a pop-up menu loop starts and ends: forms that pause timers
// or focus handling while a menu is open react to these messages.
#include "Komponenten/UQorRTL.WM_USER_CONST.h"
#include <QObject>

constexpr int CM_MENUCLOSED = 0xAFFF;
constexpr int CM_ENTERMENULOOP = 0xAFFE;
constexpr int CM_EXITMENULOOP = 0xAFFD;

// Watches the application's pop-up menus: when a top-level menu opens the active form
// gets CM_ENTERMENULOOP; when it closes, CM_MENUCLOSED and then CM_EXITMENULOOP. Sub-menus
// are part of their menu's loop.
class BREVANT280_EXPORT TExPopupList : public QObject
{
    Q_OBJECT
public:
    // Installs the one watcher of the process (again: no effect); Uninstall removes it.
    static void Install();
    static void Uninstall();
    static bool Installed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TExPopupList() = default;
};
