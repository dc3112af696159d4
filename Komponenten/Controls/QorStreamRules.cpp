// What the package's classes write themselves and the old names they still read when
// they are streamed as form text; in force from the package start-up on.
#include "Komponenten/Controls/QorControls.Units.h"
#include "Komponenten/Controls/QorFrame.h"
#include "Komponenten/Z48Control.h"
#include "platform/stream/StreamProperties.h"
#include "platform/ui/ClassRegistry.h"

#include <mutex>

namespace {

using FormText::TPropertyNode;
using FormText::TValue;

const QStringList kExplicitBounds{QStringLiteral("ExplicitLeft"), QStringLiteral("ExplicitTop"),
                                  QStringLiteral("ExplicitWidth"), QStringLiteral("ExplicitHeight")};

void frameRules()
{
    ClassRegistry::Register<TQorFrame>();
    ClassRegistry::SetStreamable(&TQorFrame::staticMetaObject);
    ClassRegistry::Register<TQorDashboardFrame>();
    ClassRegistry::SetStreamable(&TQorDashboardFrame::staticMetaObject);
    QorStreamRules::AddExplicitBounds(&TQorFrame::staticMetaObject);
}

// The controller's old form files: "ControlEd".."ControlEd3" name the key edits,
// "AutoTabControl" is skipped; none of them is written.
void controllerRules()
{
    StreamProperties::AddReferenceReadHook(
        &TZ48Control::staticMetaObject,
        {QStringLiteral("ControlEd"), QStringLiteral("ControlEd1"), QStringLiteral("ControlEd2"), QStringLiteral("ControlEd3")},
        [](QObject* object, const QString& name, QObject* target) {
            const QString canonical = QStringLiteral("ControlEd") + name.mid(9);
            static_cast<TZ48Control*>(object)->ReadOldProperty(canonical, QVariant::fromValue(target));
        });
    StreamProperties::AddReadHook(&TZ48Control::staticMetaObject, [](QObject* object, const TPropertyNode& p) {
        if (p.name.compare(QLatin1String("AutoTabControl"), Qt::CaseInsensitive) != 0)
            return false;
        return static_cast<TZ48Control*>(object)->ReadOldProperty(QStringLiteral("AutoTabControl"), {});
    });
}

void registerClassesOnce()
{
    frameRules();
    controllerRules();
}

} // namespace

// A control stored with its current bounds writes them once more as explicit bounds; they
// follow from the bounds read with them, so reading them back only checks and takes them.
void QorStreamRules::AddExplicitBounds(const QMetaObject* meta)
{
    StreamProperties::AddWriteHook(meta, [](const QObject* o, std::vector<TPropertyNode>& out) {
        const QRect g = static_cast<const QWidget*>(o)->geometry();
        const int values[] = {g.x(), g.y(), g.width(), g.height()};
        for (int i = 0; i < 4; ++i)
            out.push_back({kExplicitBounds[i], TValue::OfInteger(values[i])});
    });
    StreamProperties::AddReadHook(meta, [](QObject*, const TPropertyNode& p) {
        if (!kExplicitBounds.contains(p.name, Qt::CaseInsensitive))
            return false;
        if (p.value.kind != TValue::Integer)
            throw EConvertError(QStringLiteral("%1: integer expected").arg(p.name));
        return true;
    });
}

// Called by the package start-up (and by tests that stream without it); later calls change
// nothing.
void QorStreamRules::RegisterClasses()
{
    static std::once_flag once;
    std::call_once(once, registerClassesOnce);
}
