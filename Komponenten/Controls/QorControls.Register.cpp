/*
 * Describes the component palette as plain data and, separately, registers control classes so that
 * they can be created and streamed. PaletteEntries and StreamingClasses only return names and
 * register nothing. Register fills the class registry through two templates and then calls the
 * families and the page controls, and Unregister has to undo the same set. InitializeUnit and
 * FinalizeUnit manage shared state that the controls read at run time, such as the skin name used
 * by menu panels.
 */
#include "Komponenten/Controls/QorControls.Register.h"

#include "Komponenten/Controls/QorControls.Actions.h"
#include "Komponenten/Controls/QorControls.BitButtons.h"
#include "Komponenten/Controls/QorControls.Families.h"
#include "Komponenten/Controls/QorControls.Labels.h"
#include "Komponenten/Controls/QorControls.PageControl.h"
#include "Komponenten/Controls/QorControls.Panels.h"
#include "Komponenten/Controls/QorControls.Timer.h"
#include "Komponenten/Controls/QorDocumentViewer.h"
#include "Komponenten/QorControls.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Component.h"

#include <QStringList>

namespace {

// addPage compares page names as strings, so blocks that use the same constant share one
// numbering.
const QString kControls = QStringLiteral("Tavrin-Controls");
const QString kAdditional = QStringLiteral("Tavrin-Zusätzlich");
const QString kSystem = QStringLiteral("Qor_System");
const QString kQZ = QStringLiteral("QZ Components");

// Classes registered without a palette icon.
const QStringList kNoIcon{QStringLiteral("TQorTabControl"), QStringLiteral("TQorTabSheet"),
                          QStringLiteral("TQorDashboardFrame"), QStringLiteral("TQorPageNavigatorGroup"),
                          QStringLiteral("TQorPageNavigatorItem"), QStringLiteral("TQorTileControlGroup"),
                          QStringLiteral("TQorTileControlItem"), QStringLiteral("TQorMenuItem"),
                          QStringLiteral("TQorToolButton")};

// Continues the numbering of a page that already has entries, so one page can be built in several
// calls. The first block of kAdditional has 14 classes, numbered 0 to 13; the next call for that
// page therefore starts TQorPageNavigator at 14.
void addPage(QList<QorControls::TPaletteEntry>& out, const QString& page, const QString& unit, const QStringList& classes)
{
    int order = 0;
    for (const auto& e : out) {
        if (e.Page == page)
            ++order;
    }
    for (const QString& c : classes)
        out.append({page, c, order++, !kNoIcon.contains(c), unit});
}

// Widgets are parented to a widget owner; every component gets its owner.
template <class T>
void registerControl()
{
    // The cast gives null for an owner that is not a widget; the control then has no parent widget
    // and is tied to its owner by SetOwner alone. With a null owner it gets neither, and the
    // caller must delete it.
    ClassRegistry::RegisterClass(&T::staticMetaObject, [](QObject* owner) -> QObject* {
        auto* control = new T(qobject_cast<QWidget*>(owner));
        if (owner)
            Components::SetOwner(control, owner);
        return control;
    });
    ClassRegistry::SetStreamable(&T::staticMetaObject);
}

// For classes that are not widgets: creation is left to the registry's own template, as the
// factory above passes a QWidget parent.
template <class T>
void registerComponent()
{
    ClassRegistry::Register<T>();
    ClassRegistry::SetStreamable(&T::staticMetaObject);
}

// Must list the same classes that Register adds directly, apart from TQorDocumentViewer, which
// Unregister removes by itself. A class added only in Register would stay in the registry after
// Unregister.
const QList<const QMetaObject*>& basicClasses()
{
    static const QList<const QMetaObject*> classes{
        &TQorAction::staticMetaObject,     &TQorActionList::staticMetaObject, &TQorLabel::staticMetaObject,
        &TQorStandardPanel::staticMetaObject, &TQorPanel::staticMetaObject,  &TQorGroupBox::staticMetaObject,
        &TQorSpeedButton::staticMetaObject, &TQorButton::staticMetaObject,  &TQorScrollBox::staticMetaObject,
    };
    return classes;
}

} // namespace

namespace QorControls {

QList<TPaletteEntry> PaletteEntries()
{
    const QString unit = QStringLiteral("QorControls");
    QList<TPaletteEntry> out;
    addPage(out, kControls, unit,
            {QStringLiteral("TQorMemo"), QStringLiteral("TQorButton"), QStringLiteral("TQorSpeedButton"),
             QStringLiteral("TQorButton2"), QStringLiteral("TQorLabel"), QStringLiteral("TQorRichEdit"),
             QStringLiteral("TQorTabControl")});
    addPage(out, kAdditional, unit,
            {QStringLiteral("TQorPageControl2"), QStringLiteral("TQorStandardPanel"), QStringLiteral("TQorPanel"),
             QStringLiteral("TQorGroupBox"), QStringLiteral("TQorRecnoEnumComboBox"),
             QStringLiteral("TQorBevelGroupBox"), QStringLiteral("TQorScrollBox"),
             QStringLiteral("TQorToolCheckButton"), QStringLiteral("TQorSplitter"), QStringLiteral("TdxfConnector"),
             QStringLiteral("TQorBalloonHint"), QStringLiteral("TQorStatusBar"), QStringLiteral("TQorRadioGroup"),
             QStringLiteral("TQorObjectInspector")});
    addPage(out, kAdditional, unit,
            {QStringLiteral("TQorPageNavigator"), QStringLiteral("TQorTileControl"),
             QStringLiteral("TQorDashboardFrame")});
    // Another unit but the same page, so the order runs on: TQorPopupMenu gets 17 and TQorMenuItem
    // 18, the latter without an icon.
    addPage(out, kAdditional, QStringLiteral("QorMainMenu"),
            {QStringLiteral("TQorPopupMenu"), QStringLiteral("TQorMenuItem")});
    addPage(out, kSystem, unit,
            {QStringLiteral("TQorTimer"), QStringLiteral("TQorActionList"), QStringLiteral("TQorAction")});
    addPage(out, kQZ, QStringLiteral("PanelAssistent"),
            {QStringLiteral("TQZPanel"), QStringLiteral("TQZPanelPicture"), QStringLiteral("TPanelAssistent"),
             QStringLiteral("TNotebookAssistent")});
    return out;
}

// Overlaps with the palette: TQorTabControl and TQorMenuItem, for example, appear in both lists.
QStringList StreamingClasses()
{
    return {QStringLiteral("TQorTabControl"),          QStringLiteral("TQorTabSheet"),
            QStringLiteral("TQorPageNavigatorGroup"),  QStringLiteral("TQorPageNavigatorItem"),
            QStringLiteral("TQorTileControlGroup"),    QStringLiteral("TQorTileControlItem"),
            QStringLiteral("TQorStatusBarContainerControl"), QStringLiteral("TQorRadioGroupItem"),
            QStringLiteral("TQorMenuItem"),            QStringLiteral("TQorToolButton")};
}

void Register()
{
    // The basic controls: actions, labels, panels, buttons, scroll box.
    registerComponent<TQorAction>();
    registerComponent<TQorActionList>();
    registerControl<TQorLabel>();
    registerControl<TQorStandardPanel>();
    registerControl<TQorPanel>();
    registerControl<TQorGroupBox>();
    registerControl<TQorSpeedButton>();
    registerControl<TQorButton>();
    registerControl<TQorScrollBox>();

    // The further families (status bar with its panel styles, tabs, radio group, enum
    // combo, second button family, memo, splitter, balloon hint).
    QorControlsFamilies::Register();
    QorControlsPageControl::Register();

    // The document preview panel.
    registerControl<TQorDocumentViewer>();
}

// Counterpart of Register; a new registration there needs its removal here or in basicClasses.
void Unregister()
{
    for (const QMetaObject* meta : basicClasses())
        ClassRegistry::UnregisterClass(meta);

    QorControlsFamilies::Unregister();
    QorControlsPageControl::Unregister();
    ClassRegistry::UnregisterClass(&TQorDocumentViewer::staticMetaObject);
}

// Has to run before a menu panel is first painted with UseSkin 1, because TQorPanel copies the
// value of SkinSharp at that moment and does not follow later changes.
void InitializeUnit()
{
    QorControlsTimer::InstallFactory();
    CreateLabelFont();
    SkinSharp = QStringLiteral("Sharp");
}

// Panels that are already styled keep their own copy of the skin name; one styled after this point
// would copy an empty name.
void FinalizeUnit()
{
    QorControlsTimer::RemoveFactory();
    FreeLabelFont();
    SkinSharp.clear();
}

} // namespace QorControls
