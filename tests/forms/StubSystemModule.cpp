// A stand-in for the system module file: its entry points only record that they were
// called (with their parameters) in a property of the application, where the tests read
// them. The property "stubFail" names an entry point that raises instead.
#include "outside/Gorvath280/TavrinCommon.Modules.h"

#include <QCoreApplication>
#include <QStringList>
#include <QVariant>
#include <stdexcept>

class QWidget;

namespace {

QWidget* record(const char* entry, const QStringList& params)
{
    QCoreApplication* app = QCoreApplication::instance();
    QStringList calls = app->property("stubCalls").toStringList();
    calls.append(QString::fromLatin1(entry) + u'(' + params.join(u';') + u')');
    app->setProperty("stubCalls", calls);
    if (app->property("stubFail").toString() == QLatin1String(entry))
        throw std::runtime_error("stub entry point failed");
    return nullptr;
}

} // namespace

// Reached through the table only, as in the real module.
extern "C" {
QWidget* EXPIMP(const QStringList& params) { return record("EXPIMP", params); }
QWidget* DBUPDATES(const QStringList& params) { return record("DBUPDATES", params); }
QWidget* EINSTELLUNGENDYN(const QStringList& params) { return record("EINSTELLUNGENDYN", params); }
}

QOR_MODULE_ENTRY_POINTS({"EXPIMP", &EXPIMP}, {"DBUPDATES", &DBUPDATES}, {"EINSTELLUNGENDYN", &EINSTELLUNGENDYN})
