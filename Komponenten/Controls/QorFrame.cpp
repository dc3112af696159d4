/*
 * Renames a dashboard page together with the objects whose names derive from it. The dependent
 * objects are handled first and the frame itself last, because the old name is needed to find the
 * navigator group.
 */
#include "Komponenten/Controls/QorFrame.h"
#include "Komponenten/Controls/QorControls.PageControl.h"
#include "Komponenten/Controls/QorGridView.h"
#include "Komponenten/Controls/QorPageNavigator.h"
#include "Komponenten/TavrinUtils.FormLookup.h"
#include "Komponenten/TavrinUtils.GrundForm.h"
#include "platform/stream/StreamProperties.h"
#include "platform/ui/ClassRegistry.h"

TQorFrame::TQorFrame(QObject* owner, QWidget* parent)
    : TFrame(owner, parent)
{
}

TQorDashboardFrame::TQorDashboardFrame(QObject* owner, QWidget* parent)
    : TQorFrame(owner, parent)
{
}

void TQorDashboardFrame::SetName(const QString& newName)
{
    if (auto* sheet = qobject_cast<TQorTabSheet*>(Components::Owner(this))) {
        Components::SetName(sheet, QStringLiteral("page_") + newName);

        QWidget* form = TavrinUtils::TavrinGetForm(this, true);
        QObject* menuFrame = form ? Components::FindComponent(form, QStringLiteral("DashboardMenuFrame")) : nullptr;
        auto* navigator = menuFrame
                              ? qobject_cast<TQorPageNavigator*>(Components::FindComponent(menuFrame, QStringLiteral("DashboardMenu")))
                              : nullptr;
        if (navigator) {
            // The frame still carries its old name here, so a page "Sales" being renamed to
            // "Stock" looks for "menu_Sales", in any letter case, and turns it into "menu_Stock".
            const QString oldGroupName = QStringLiteral("menu_") + objectName();
            for (int i = 0; i < navigator->GroupCount(); ++i) {
                TExplorerBarGroup* group = navigator->Group(i);
                if (group->objectName().compare(oldGroupName, Qt::CaseInsensitive) == 0)
                    Components::SetName(group, QStringLiteral("menu_") + newName);
            }
        }

        const QString dashName = TZ48GrundForm::GetParameterStr(form, QStringLiteral("DashName"));
        for (QObject* owned : Components::OwnedComponents(this)) {
            // Only layout frames matter. The exact class name is compared, so a class derived from
            // TLayoutFrameGrid is not skipped by this test.
            if (!qobject_cast<TFrame*>(owned) || qstrcmp(owned->metaObject()->className(), "TLayoutFrameGrid") == 0)
                continue;
            auto* view = qobject_cast<TQorGridView*>(Components::FindComponent(owned, QStringLiteral("QorLayoutGridView")));
            if (!view)
                continue;
            const QString saveName = QStringLiteral("%1_%2_%3").arg(dashName, newName, owned->objectName());
            view->_LayoutSaveName = saveName;
            view->_FilterSaveName = saveName;
            // Both save names must be set before this call, since the layout is reloaded under
            // them. A view with closed data only receives the names.
            if (view->DataController().Active())
                view->LayoutUpdate();
        }
    }
    // Has to stay last: once this has run, objectName() no longer leads to the old menu group.
    Components::SetName(this, newName);
}
