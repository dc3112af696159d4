// A stand-in for the system module file: its entry points only record that they were
// called (with their parameters) in a property of the application, where the tests read
// them. The property "stubFail" names an entry point that raises instead.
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

extern "C" {
Q_DECL_EXPORT QWidget* EXPIMP(const QStringList& params) { return record("EXPIMP", params); }
Q_DECL_EXPORT QWidget* DBUPDATES(const QStringList& params) { return record("DBUPDATES", params); }
Q_DECL_EXPORT QWidget* EINSTELLUNGENDYN(const QStringList& params) { return record("EINSTELLUNGENDYN", params); }
}
