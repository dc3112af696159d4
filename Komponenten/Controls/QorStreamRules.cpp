// What the package's classes write themselves and the old names they still read when
// they are streamed as form text; in force as soon as the package is loaded.
#include "Komponenten/Controls/QorFrame.h"
#include "Komponenten/Z48Control.h"
#include "platform/stream/StreamProperties.h"
#include "platform/ui/ClassRegistry.h"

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
    StreamProperties::AddWriteHook(&TQorFrame::staticMetaObject, [](const QObject* o, std::vector<TPropertyNode>& out) {
        const QRect g = static_cast<const QWidget*>(o)->geometry();
        out.push_back({kExplicitBounds[0], TValue::OfInteger(g.x())});
        out.push_back({kExplicitBounds[1], TValue::OfInteger(g.y())});
        out.push_back({kExplicitBounds[2], TValue::OfInteger(g.width())});
        out.push_back({kExplicitBounds[3], TValue::OfInteger(g.height())});
    });
    // The explicit bounds follow from the bounds read with them; taking them is enough.
    StreamProperties::AddReadHook(&TQorFrame::staticMetaObject, [](QObject*, const TPropertyNode& p) {
        if (!kExplicitBounds.contains(p.name, Qt::CaseInsensitive))
            return false;
        if (p.value.kind != TValue::Integer)
            throw EConvertError(QStringLiteral("%1: integer expected").arg(p.name));
        return true;
    });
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

const bool registered = [] {
    frameRules();
    controllerRules();
    return true;
}();

} // namespace
