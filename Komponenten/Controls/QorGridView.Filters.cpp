// The view's side of stored filters: a filter the user changes by hand becomes the
// "Benutzerfilter" tab of the grid's filter tabs, kept as a copy so it can be chosen again.
#include "Komponenten/Controls/QorControls.Tabs.h"
#include "Komponenten/Controls/QorDBGrid2.h"
#include "Komponenten/Controls/QorGridView.h"
#include "outside/Fendril280/UUserRights.h"
#include "outside/Gorvath280/TavrinCommon.Text.h"
#include "platform/ui/Component.h"
#include "rtl/UQorRtl.Exception.h"

#include <QAtomicInt>
#include <QColor>
#include <QDateTime>
#include <QSignalBlocker>

namespace {

const QString kUserFilterPrefix = QStringLiteral("user_filter_");

// Unique within the session whatever the clock and the locale say: a fixed-format stamp
// with milliseconds and a running number.
QString NewUserFilterId()
{
    static QAtomicInt counter;
    return kUserFilterPrefix + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmsszzz")) + u'_'
           + QString::number(counter.fetchAndAddRelaxed(1) + 1);
}

} // namespace

void TQorGridView::DoUserFilterTab()
{
    TGridFilterCriteria& criteria = DataController().Filter();
    if (!UserFilterListenerActive || criteria.IsEmpty() || !criteria.Active())
        return;
    TQorDBGrid2* grid = OwningGrid();
    TQorTabControl* tabs = grid ? grid->FilterTabControl() : nullptr;
    if (!tabs)
        return;
    // A notification that leaves the loaded filter as it was is no change by the user.
    if (!LoadedGridFilter.isEmpty() && criteria.FilterText() == LoadedGridFilterText)
        return;
    try {
        const int last = tabs->count() - 1;
        const bool hasUserTab = last >= 0 && tabs->GetData(last, QStringLiteral("id")).startsWith(kUserFilterPrefix);
        UserFilter = std::make_unique<TGridFilterCriteria>(TGridFilterCriteria::FromJson(criteria.ToJson()));
        const QString caption = TavrinCommon::makeText(26608, QStringLiteral("Benutzerfilter"));
        int index = last;
        if (!hasUserTab) {
            const int current = tabs->currentIndex();
            grid->UserFilterSource = current >= 0 ? tabs->GetData(current, QStringLiteral("id")).trimmed() : QString();
            const bool changeActive = tabs->onChangeEvent_Active;
            tabs->onChangeEvent_Active = false;
            {
                const QSignalBlocker quiet(tabs);
                index = tabs->addTab(QStringLiteral("  %1 ").arg(caption));
            }
            tabs->onChangeEvent_Active = changeActive;
            tabs->SetTabColor(index, QColor(240, 240, 255));
            tabs->SetTabImageIndex(index, -1);
        }
        const QString id = NewUserFilterId();
        tabs->SetData(index, QStringLiteral("id"), id);
        if (CurrentRights().GetSuperAdmin())
            tabs->setTabText(index, QStringLiteral("  %1 [%2] ").arg(caption, id));
        grid->GridFilterLoad(id, this);
    } catch (const Exception& e) {
        TQorExceptionHelper::InsertStackInfo(FullName() + QStringLiteral(".DoFilterChanged: "), &e);
    }
}
