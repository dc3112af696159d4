// A module for the module start tests: one entry point in its table, whose widget carries
// the parameter list it was given in its object name, and one exported function that is
// deliberately not in the table.
#include "outside/Gorvath280/TavrinCommon.Modules.h"

#include <QStringList>
#include <QWidget>

extern "C" Q_DECL_EXPORT QWidget* TESTENTRY(const QStringList& params)
{
    auto* form = new QWidget;
    form->setObjectName(params.join(u'|'));
    return form;
}

// Visible in the library, but no entry point: starting it must be refused.
extern "C" Q_DECL_EXPORT QWidget* NOTANENTRY(const QStringList&)
{
    auto* form = new QWidget;
    form->setObjectName(QStringLiteral("must not run"));
    return form;
}

QOR_MODULE_ENTRY_POINTS({"TESTENTRY", &TESTENTRY})
