// The filter menu and the filter tabs of the grid control: the stored filters of a view to
// choose from, the management commands by role, and a tab per filter whose selection
// follows the loaded filter. Both walk the cached filter rows and rely on the cache
// putting the global rows of a view before the private ones.
#include "Komponenten/Controls/QorControls.Tabs.h"
#include "Komponenten/Controls/QorDBGrid2.h"
#include "Komponenten/Controls/QorGridView.h"
#include "Komponenten/QorMainMenu.h"
#include "Komponenten/TavrinUtils.Dialogs.h"
#include "outside/Fendril280/UUserRights.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/QorDM_Gorvath.h"
#include "outside/Gorvath280/QorQuery.h"
#include "outside/Gorvath280/TavrinCommon.Text.h"
#include "platform/grid/GridBandedView.h"
#include "platform/grid/GridFilterWidgets.h"
#include "rtl/UQorRtl.Exception.h"

#include <QApplication>
#include <QSignalBlocker>
#include <QStyle>

namespace {

// The menu writes this option when a filter is loaded, saved, cleared or deleted, and BuildTabs
// reads it when there is no initial or default filter. InitFilter reads it through a constant of
// its own, so both texts must stay the same.
const QString kLastGridFilter = QStringLiteral("LastGridFilter");
const QString kFilterHistory = QStringLiteral("FilterHistory");

// The cached query is shared, cursor included. ViewRows and the GridFilterIs... tests move that
// cursor, so a row found earlier cannot be relied on after another such call.
TQorQuery2& Cache()
{
    return QorDM_Gorvath()->GridFilter(CurrentUser().GetMitNr());
}

// The filter cache and the cached query the data module reloads with it.
void ReloadCaches()
{
    QorDM_Gorvath()->RefreshCache(QStringLiteral("component_options;gridfilter"));
}

// A copy of what the menu and the tabs need from a cache row, so that their loops may call methods
// that move the cache's cursor. Global is true when gf_minr is NULL.
struct TFilterRow
{
    QString Id;
    QString Description;
    bool Global = false;
    bool Default = false;
};

QString Caption(const QString& description)
{
    return description.trimmed().isEmpty() ? QStringLiteral("unbenannt") : description;
}

// Both callers reload the caches before they come here, as the text tells the user. Being
// noreturn, it lets GridFilterMakeTabs end its try block without a return value.
[[noreturn]] void RaiseOrderBroken()
{
    TavrinUtils::RaiseCriticalError(TavrinCommon::makeText(
        17554, QStringLiteral("Fehler bei der Sortierung der Gridfilter im Cache.\nTQorDM_Gorvath.CacheGridFilter: Globale "
                              "Filter müssen vor Privaten stehen.\n\nCache wird jetzt aktualisiert.\nBitte nochmal versuchen.")));
}

} // namespace

namespace {

// The rows of a view in cache order.
QList<TFilterRow> ViewRows(TQorQuery2& q, const QString& module, const QString& saveName)
{
    QList<TFilterRow> rows;
    TField* group = q.FieldByName(QStringLiteral("il_group"));
    TField* item = q.FieldByName(QStringLiteral("il_item"));
    TField* id = q.FieldByName(QStringLiteral("gf_id"));
    TField* description = q.FieldByName(QStringLiteral("gf_description"));
    TField* owner = q.FieldByName(QStringLiteral("gf_minr"));
    TField* isDefault = q.FieldByName(QStringLiteral("gf_default"));
    TField* deleted = q.FieldByName(QStringLiteral("gf_deleted"));
    for (q.First(); !q.Eof(); q.Next()) {
        if ((!deleted->IsNull() && deleted->AsBoolean()) || group->AsString().compare(module, Qt::CaseInsensitive) != 0
            || item->AsString().compare(saveName, Qt::CaseInsensitive) != 0)
            continue;
        rows.append({id->AsString(), description->AsString(), owner->IsNull(), !isDefault->IsNull() && isDefault->AsBoolean()});
    }
    return rows;
}

} // namespace

// ------------------------------------------------------------------ menu

void TQorDBGrid2::GridFilterMakeMenu(TMenuItem* menu, QWidget* gridView)
{
    // Names the phase reached: an error while the rows are read is reported with the step
    // "GridFilterMakeMenu~Load".
    QString step = QStringLiteral("Start");
    try {
        if (!menu)
            return;
        TQorGridView* view = FilterView(gridView);
        if (!view)
            return;
        QObject* owner = parent() ? parent() : this;
        const QVariant viewValue = QVariant::fromValue<QObject*>(view);
        // Builds one entry and returns it for further settings. A textNr of 0 leaves the caption
        // to the caller, and an empty command leaves the entry without a click handler, as for
        // separators and the submenu head. A command is either a filter id or a word with a
        // leading ":", which DoGridFilterMenuClick tells apart by that character.
        auto add = [&](TMenuItem* parentItem, int textNr, int image, const QString& command) {
            auto* item = new TQorMenuItem(owner);
            item->SetIsAutoLink();
            if (textNr > 0)
                item->SetTextNr(textNr);
            item->SetImageIndex(image);
            if (!command.isEmpty()) {
                item->DataValue = viewValue;
                item->DataString = command;
                item->OnClick = [this](QObject* sender) { DoGridFilterMenuClick(sender); };
            }
            parentItem->Add(item);
            return item;
        };
        auto separator = [&](TMenuItem* parentItem) {
            TQorMenuItem* item = add(parentItem, 0, -1, {});
            item->SetCaption(QStringLiteral("-"));
        };

        if (!view->FilterInitialized)
            TDM1::LogEvent(Components::FullName(view) + QStringLiteral(".GridFilterMakeMenu: ")
                           + TavrinCommon::makeText(17586, QStringLiteral("Achtung: Die Gridfilter wurden für dieses Grid noch "
                                                                          "nicht initialisiert.")));

        step = QStringLiteral("Load");
        const TUserRights& rights = CurrentRights();
        const bool isAdmin = rights.GetIsAdmin();
        const bool adminUser = rights.GetAdmin_User();
        const int miNr = CurrentUser().GetMitNr();
        const QString loaded = view->LoadedGridFilter;
        // Passing false leaves out the fallback to the default filter, so image 243 and the check
        // mark stand for the user's own choice alone.
        const QString initial = GridFilterGetInitialID(false, view);
        separator(menu);
        bool privateSeen = false;
        for (const TFilterRow& row : ViewRows(Cache(), ModuleName(), GridFilterSaveName(view))) {
            // With rows global, private, global the third one breaks the order. The menu does not
            // retry as the tabs do: it reloads the caches and raises, and the next opening reads
            // the fresh rows.
            if (row.Global && privateSeen) {
                ReloadCaches();
                RaiseOrderBroken();
            }
            if (!row.Global && !privateSeen) {
                separator(menu);
                privateSeen = true;
            }
            // The default mark wins: a filter that is both the default and the user's initial one
            // shows 241, not 243.
            const int image = row.Default ? 241 : row.Id == initial ? 243 : -1;
            TQorMenuItem* item = add(menu, 0, image, row.Id);
            item->SetCaption(Caption(row.Description));
            item->Default = row.Id == loaded;
        }

        // ViewRows has left the cursor at the end, so the loaded filter is looked up anew, and the
        // flag tests below do the same. An id that names no row, such as that of a user filter,
        // leaves the three flags false.
        const bool hasLoaded = LocateFilter(loaded);
        const bool loadedGlobal = hasLoaded && GridFilterIsGlobal(loaded, view);
        const bool loadedSync = hasLoaded && GridFilterIsSync(loaded, view);
        const bool loadedDefault = hasLoaded && GridFilterIsDefault(loaded, view);
        // Without the empty test, a view with nothing loaded and a user with no initial filter
        // would compare "" with "" and count as a match.
        const bool loadedInitial = !loaded.isEmpty() && loaded == initial;

        step = QStringLiteral("Manage1");
        separator(menu);
        if (isAdmin)
            add(menu, 17440, 236, QStringLiteral(":GridFilterClear"));
        TQorMenuItem* sub = add(menu, 17457, 239, {});

        step = QStringLiteral("Manage2");
        add(sub, 17416, 240, QStringLiteral(":GridFilterSave"))->SetEnabled(miNr > 0);
        // A set flag is shown by the check mark and an unset one by its image, so -1 drops the
        // image once the entry is checked. The default and sync entries follow the same pattern.
        TQorMenuItem* initialItem = add(sub, 17545, loadedInitial ? -1 : 243, QStringLiteral(":GridFilterSetInitial"));
        initialItem->SetChecked(loadedInitial);
        initialItem->SetEnabled(!loaded.isEmpty() && miNr > 0);

        step = QStringLiteral("Manage3");
        if (isAdmin || adminUser) {
            TQorMenuItem* def = add(sub, 17441, loadedDefault ? -1 : 241, QStringLiteral(":GridFilterSetDefault"));
            def->SetChecked(loadedDefault);
            // GridFilterGetDefaultID searches global rows, so the flag is offered just for a
            // loaded global filter.
            def->SetEnabled(loadedGlobal);
            TQorMenuItem* move = add(sub, loadedGlobal ? 17690 : 17691, 238, QStringLiteral(":GridFilterMoveGlobal"));
            move->SetEnabled(isAdmin || (adminUser && !loadedSync));
            TQorMenuItem* sync = add(sub, 17462, loadedSync ? -1 : 242, QStringLiteral(":GridFilterSetSync"));
            sync->SetChecked(loadedSync);
            sync->SetEnabled(loadedGlobal && isAdmin);
        }

        step = QStringLiteral("Manage4");
        // Three ways to be allowed: an administrator, an Admin_User when the filter is not
        // synchronised, or a user whose loaded filter is private. A user without either right who
        // has a global filter loaded fails all three.
        add(sub, 17442, 236, QStringLiteral(":GridFilterDelete"))
            ->SetEnabled(!loaded.isEmpty() && (isAdmin || (adminUser && !loadedSync) || (hasLoaded && !loadedGlobal)));

        step = QStringLiteral("FilterBox");
        separator(sub);
        add(sub, 17451, -1, QStringLiteral(":GridFilterDialog"));
        add(sub, 17452, -1, QStringLiteral(":GridFilterBox"))->SetChecked(view->Options().ShowFilterBox);

        step = QStringLiteral("History");
        separator(sub);
        add(sub, 17417, -1, QStringLiteral(":FilterHistorySetEnabled"))->SetChecked(FilterHistoryGetEnabled(view));
        add(sub, 17418, -1, QStringLiteral(":FilterHistoryClear"));

        step = QStringLiteral("Help");
        separator(sub);
        TQorMenuItem* help = add(sub, 17552, 19, QStringLiteral(":Help"));
        help->DataValue = QVariant();
    } catch (const Exception& e) {
        if (TQorExceptionHelper::IsCancel(&e))
            throw;
        TQorExceptionHelper::InsertStackInfo(FullName() + QStringLiteral(".GridFilterMakeMenu~") + step, &e);
    }
}

// Runs the command that GridFilterMakeMenu stored in the entry. Commands that change the loaded
// filter also write it to the user's options, so that BuildTabs and InitFilter can bring it back
// later.
void TQorDBGrid2::DoGridFilterMenuClick(QObject* sender)
{
    try {
        auto* item = qobject_cast<TQorMenuItem*>(sender);
        if (!item)
            throw Exception(QStringLiteral("Sender ist kein TQorMenuItem"));
        const QString command = item->DataString;
        // The pointer in DataValue is compared with the grid's present views and not followed, so
        // an entry that has outlived its view matches nothing.
        QWidget* view = nullptr;
        // Only a view of this grid is acted on, however old the entry is.
        if (auto* object = qvariant_cast<QObject*>(item->DataValue))
            for (QWidget* w : Views())
                if (w == object)
                    view = w;
        auto* qorView = qobject_cast<TQorGridView*>(view);
        // This is a copy of the id, because the commands below may change or clear
        // LoadedGridFilter while they still work with it.
        const QString loaded = qorView ? qorView->LoadedGridFilter : QString();
        auto* banded = qobject_cast<TGridBandedView*>(view);
        const int miNr = CurrentUser().GetMitNr();
        // Without an employee number nothing is written and no error is raised, unlike in
        // SetFilterOption.
        auto writeOption = [&](const QString& name, const QString& value) {
            if (miNr > 0 && view)
                QorDM_Gorvath()->SetCompOption(ModuleName(), GridFilterSaveName(view), name, value, miNr);
        };

        if (command == u":GridFilterClear") {
            GridFilterClear(view);
            writeOption(kLastGridFilter, QString());
        } else if (command == u":GridFilterSave") {
            GridFilterSave(view);
            // Read again from the view, because saving may have given it a new id while the local
            // copy still holds the old one.
            writeOption(kLastGridFilter, qorView ? qorView->LoadedGridFilter : QString());
        } else if (command == u":GridFilterSetInitial") {
            // The command toggles. With filter 12 loaded and already initial, false is passed and
            // the choice is emptied; otherwise 12 becomes the initial filter. Default and sync
            // toggle in the same way.
            GridFilterSetInitial(loaded, !GridFilterIsInitial(loaded, view), view);
        } else if (command == u":GridFilterSetDefault") {
            GridFilterSetDefault(loaded, !GridFilterIsDefault(loaded, view), view);
        } else if (command == u":GridFilterMoveGlobal") {
            GridFilterMoveGlobal(loaded, view);
        } else if (command == u":GridFilterSetSync") {
            GridFilterSetSync(loaded, !GridFilterIsSync(loaded, view), view, false);
        } else if (command == u":GridFilterDelete") {
            GridFilterDelete(loaded, view, false);
            writeOption(kLastGridFilter, QString());
        } else if (command == u":GridFilterDialog") {
            if (banded)
                banded->ShowFilterBuilder();
        } else if (command == u":GridFilterBox") {
            if (banded) {
                banded->Options().ShowFilterBox = !banded->Options().ShowFilterBox;
                banded->OptionsChanged();
            }
        } else if (command == u":FilterHistorySetEnabled") {
            // The check mark was set from the view's state when the menu was built, so its
            // negation is the wanted state. The option is then written from what the view reports,
            // as "T" or "F".
            FilterHistorySetEnabled(!item->Checked(), view);
            writeOption(kFilterHistory, FilterHistoryGetEnabled(view) ? QStringLiteral("T") : QStringLiteral("F"));
        } else if (command == u":FilterHistoryClear") {
            FilterHistoryClear(view);
        } else if (command == u":Help") {
            if (TavrinUtils::OnHelp)
                TavrinUtils::OnHelp(QStringLiteral("Link: GridFilter"));
            else
                TDM1::LogEvent(FullName() + QStringLiteral(".DoGridFilterMenuClick: keine Hilfe für \"Link: GridFilter\""));
        } else if (!command.startsWith(u':')) {
            GridFilterLoad(command, view);
            writeOption(kLastGridFilter, qorView ? qorView->LoadedGridFilter : QString());
        } else {
            TavrinUtils::RaiseCriticalError(QStringLiteral("TQorDBGrid2.DoGridFilterMenuClick: ungültige ID \"") + command + u'"');
        }
    } catch (const Exception& e) {
        if (TQorExceptionHelper::IsCancel(&e))
            throw;
        TQorExceptionHelper::InsertStackInfo(FullName() + QStringLiteral(".DoGridFilterMenuClick"), &e);
    }
}

// ------------------------------------------------------------------ tabs

int TQorDBGrid2::GetFilterCount()
{
    TQorGridView* view = FilterView(nullptr, true);
    if (!view)
        return 0;
    return int(ViewRows(Cache(), ModuleName(), GridFilterSaveName(view)).size());
}

// Finds the tab by the id stored with it, not by position. A negative result is ignored by
// SetFilterTabIndex.
int TQorDBGrid2::GetFilterTabIndex()
{
    TQorGridView* view = FilterView(nullptr, true);
    if (!m_filterTabControl || !view)
        return -1;
    return m_filterTabControl->GetTabIndexByData(QStringLiteral("id"), view->LoadedGridFilter);
}

// Moves the selection without it counting as a change by the user: the control's own event switch
// and Qt's signals are both off meanwhile. An index out of range or already current is ignored.
void TQorDBGrid2::SetFilterTabIndex(int value)
{
    TQorTabControl* tabs = m_filterTabControl;
    if (!tabs || value < 0 || value >= tabs->count() || value == tabs->currentIndex())
        return;
    // The earlier state is put back rather than true, since GridFilterMakeTabs calls this with the
    // switch already off and needs it to stay off.
    const bool active = tabs->onChangeEvent_Active;
    tabs->onChangeEvent_Active = false;
    {
        const QSignalBlocker quiet(tabs);
        tabs->setCurrentIndex(value);
    }
    tabs->onChangeEvent_Active = active;
}

TQorTabControl* TQorDBGrid2::FilterTabControl() const
{
    return m_filterTabControl;
}

void TQorDBGrid2::SetFilterTabControl(TQorTabControl* value)
{
    m_filterTabControl = value;
    if (value)
        GridFilterMakeTabs(value, nullptr);
}

// Collects the wanted tabs first and touches the bar afterwards. A global row behind a private one
// sets orderBroken and returns false with the bar unchanged, so the caller can reload and call
// again.
bool TQorDBGrid2::BuildTabs(TQorTabControl& tabs, TQorGridView& view, bool& orderBroken)
{
    struct TTab
    {
        QString Caption;
        QColor Color;
        int Image;
        QString Id;
    };
    orderBroken = false;
    // The "all" tab; the text table may leave its text out: it reads "*" then.
    QString all = TavrinCommon::makeText(26674, QStringLiteral("*"));
    if (all.startsWith(QLatin1String("?xtt")))
        all = QStringLiteral("*");
    // The "*" tab comes first, so the first stored filter gets index 1. Its id is not a number and
    // therefore names no cache row.
    QList<TTab> wanted{{QStringLiteral("  ") + all + QStringLiteral("  "), QColor(240, 255, 240), 236, QStringLiteral("*")}};

    // The order of preference is the user's initial filter, the view's default, then the last one
    // used, as in InitFilter.
    QString select = GridFilterGetInitialID(true, &view);
    if (select.isEmpty())
        select = FilterOption(kLastGridFilter, &view);
    const bool superAdmin = CurrentRights().GetSuperAdmin();
    const QColor buttonFace = QApplication::palette().color(QPalette::Button);
    bool privateSeen = false;
    int selectIndex = -1;
    for (const TFilterRow& row : ViewRows(Cache(), ModuleName(), GridFilterSaveName(&view))) {
        if (row.Global && privateSeen) {
            orderBroken = true;
            return false;
        }
        privateSeen = privateSeen || !row.Global;
        const QString description = Caption(row.Description);
        const QString caption = superAdmin ? QStringLiteral("  %1 [%2] ").arg(description, row.Id)
                                           : QStringLiteral("  %1  ").arg(description);
        const int image = row.Default ? 241 : row.Id == select ? 243 : -1;
        // The size before the append is the index the tab will have: with "*" and one filter
        // collected, a match here gets 2.
        if (row.Id == select)
            selectIndex = int(wanted.size());
        wanted.append({caption, row.Global ? QColor(255, 240, 240) : buttonFace, image, row.Id});
    }

    {
        // Existing tabs are reused: every tab added makes the bar lay out all its tabs
        // again. Hidden meanwhile, so that renaming does not lay them out either.
        const bool visible = !tabs.isHidden();
        tabs.onVisibleChangeEvent_Active = false;
        const QSignalBlocker quiet(&tabs);
        tabs.setVisible(false);
        // The old ids are wiped first, so that a lookup by id cannot hit a tab that has not been
        // rewritten yet.
        for (int i = 0; i < tabs.count(); ++i)
            tabs.SetData(i, QStringLiteral("id"), QString());
        while (tabs.count() > wanted.size())
            tabs.removeTab(tabs.count() - 1);
        for (int i = 0; i < wanted.size(); ++i) {
            const TTab& t = wanted[i];
            if (i < tabs.count())
                tabs.setTabText(i, t.Caption);
            else
                tabs.addTab(t.Caption);
            tabs.SetTabColor(i, t.Color);
            tabs.SetTabImageIndex(i, t.Image);
            tabs.SetData(i, QStringLiteral("id"), t.Id);
        }
        tabs.setVisible(visible);
        tabs.onVisibleChangeEvent_Active = true;
    }
    if (selectIndex >= 0) {
        // GridFilterLoad returns early when the filter is already loaded and then leaves the tabs
        // alone, so the selection is set here as well.
        GridFilterLoad(tabs.GetData(selectIndex, QStringLiteral("id")), &view);
        SetFilterTabIndex(selectIndex);
    } else {
        // Reused tabs keep the old selection: show the loaded filter's tab, else "*".
        const int loaded = tabs.GetTabIndexByData(QStringLiteral("id"), view.LoadedGridFilter);
        SetFilterTabIndex(loaded >= 0 ? loaded : 0);
    }
    if (tabs.count() <= 1)
        tabs.setVisible(false);
    else
        tabs.setVisible(tabs.isActive);
    return true;
}

// Returns true once the tabs are built. Without a TQorGridView or a stored filter it hides the
// control and returns false.
bool TQorDBGrid2::GridFilterMakeTabs(TQorTabControl* tcFilter, QWidget* gridView)
{
    if (!tcFilter)
        return false;
    QWidget* target = gridView ? gridView : MyGrid(true);
    if (!target)
        return false;
    try {
        auto* view = qobject_cast<TQorGridView*>(target);
        if (!view || GetFilterCount() == 0) {
            tcFilter->setVisible(false);
            return false;
        }
        // The destructor switches both back on whichever way the block is left, also when loading
        // a filter raises.
        struct Switches {
            TQorGridView* view;
            TQorTabControl* tabs;
            ~Switches()
            {
                view->UserFilterListenerActive = true;
                tabs->onChangeEvent_Active = true;
            }
        } switches{view, tcFilter};
        view->UserFilterListenerActive = false;
        tcFilter->onChangeEvent_Active = false;
        bool orderBroken = false;
        if (BuildTabs(*tcFilter, *view, orderBroken))
            return true;
        // A global row after a private one: read the cache again and build once more; a
        // cache that is still out of order is reported rather than retried for ever.
        ReloadCaches();
        if (BuildTabs(*tcFilter, *view, orderBroken))
            return true;
        RaiseOrderBroken();
    } catch (const Exception& e) {
        // A step is added to errors of the plain Exception class; derived ones are passed on with
        // their type unchanged.
        if (TQorExceptionHelper::IsCancel(&e) || e.ClassName() != QLatin1String("Exception"))
            throw;
        TQorExceptionHelper::InsertStackInfo(FullName() + QStringLiteral(".GridFilterMakeTabs: "), &e);
    }
}
