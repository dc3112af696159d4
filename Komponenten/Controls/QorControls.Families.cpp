/*
 * Registers the control classes, panel styles and stream rules at start-up and takes the classes
 * and styles out again at shutdown. Register and the list in classes() name the same classes, and
 * Unregister walks that list, so both must be changed together.
 */
#include "Komponenten/Controls/QorControls.Families.h"

#include "Komponenten/Controls/QorControls.BalloonHint.h"
#include "Komponenten/Controls/QorControls.BevelGroupBox.h"
#include "Komponenten/Controls/QorControls.Buttons.h"
#include "Komponenten/Controls/QorControls.EnumCombo.h"
#include "Komponenten/Controls/QorControls.Memo.h"
#include "Komponenten/Controls/QorControls.RadioGroup.h"
#include "Komponenten/Controls/QorControls.Splitter.h"
#include "Komponenten/Controls/QorControls.StatusBar.h"
#include "Komponenten/Controls/QorControls.Tabs.h"
#include "platform/ui/ClassRegistry.h"

namespace QorControlsFamilies {

namespace {

// Controls are widgets: the registry's owner becomes their owner, the parent is set by
// whoever places them.
template <class T>
void registerWidget()
{
    // The factory creates the widget without a parent and sets only its owner. The lambda captures
    // nothing, as T alone decides what is built.
    ClassRegistry::RegisterClass(&T::staticMetaObject, [](QObject* owner) -> QObject* {
        auto* w = new T();
        Components::SetOwner(w, owner);
        return w;
    });
}

const QList<const QMetaObject*>& classes()
{
    // A class registered below but missing here would stay in the registry after Unregister.
    static const QList<const QMetaObject*> list{
        &TQorStatusBar::staticMetaObject, &TQorStatusBarContainerControl::staticMetaObject,
        &TQorBevelGroupBox::staticMetaObject, &TQorTabControl::staticMetaObject,
        &TQorRadioGroup::staticMetaObject, &TQorRecnoEnumComboBox::staticMetaObject,
        &TQorButton2::staticMetaObject, &TQorMemo::staticMetaObject, &TQorRichEdit::staticMetaObject,
        &TQorSplitter::staticMetaObject, &TQorBalloonHint::staticMetaObject};
    return list;
}

} // namespace

void Register()
{
    registerWidget<TQorStatusBar>();
    registerWidget<TQorStatusBarContainerControl>();
    registerWidget<TQorBevelGroupBox>();
    registerWidget<TQorTabControl>();
    registerWidget<TQorRadioGroup>();
    registerWidget<TQorRecnoEnumComboBox>();
    registerWidget<TQorButton2>();
    registerWidget<TQorMemo>();
    registerWidget<TQorRichEdit>();
    registerWidget<TQorSplitter>();
    ClassRegistry::Register<TQorBalloonHint>();
    QorControlsStatusBar::RegisterPanelStyles();
    // The initialiser of a local static runs once per process, so a second Register after an
    // Unregister adds classes and styles again but not the stream rules. Unregister leaves those
    // rules in place.
    static const bool streamRules = [] {
        QorControlsStatusBar::RegisterStreamRules();
        return true;
    }();
    (void)streamRules;
}

void Unregister()
{
    // The styles go first, while the status bar classes are still registered.
    QorControlsStatusBar::UnregisterPanelStyles();
    for (const QMetaObject* meta : classes())
        ClassRegistry::UnregisterClass(meta);
}

} // namespace QorControlsFamilies
