// Stored grid filters of the grid control: loading, clearing, saving and deleting the
// filters of a view, their flags, the per-user options and the filter state.
//
// A filter row lives in the cached query of the system data module (table gridfilter);
// its stream is the kit's criteria JSON. Rights are checked here in the client: the
// server lets any login write gridfilter.
#include "Komponenten/Controls/QorControls.Tabs.h"
#include "Komponenten/Controls/QorDBGrid2.h"
#include "Komponenten/Controls/QorGridLayout.h"
#include "Komponenten/Controls/QorGridView.h"
#include "Komponenten/TavrinUtils.Dialogs.h"
#include "Komponenten/UQorDialogAnswerer.h"
#include "outside/Fendril280/UTavrinClasses.h"
#include "outside/Fendril280/UUserRights.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/QorDM_Gorvath.h"
#include "outside/Gorvath280/QorQuery.h"
#include "outside/Gorvath280/TavrinCommon.Text.h"
#include "platform/grid/GridBandedView.h"
#include "platform/grid/GridFilterCriteria.h"
#include "platform/ui/Component.h"
#include "platform/ui/Form.h"
#include "rtl/UQorRtl.Exception.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QVBoxLayout>

const int TQorDBGrid2::GridFilterStateIcon[6] = {236, 237, 241, 243, 239, 236};
const int TQorDBGrid2::GridFilterStateText[6] = {17453, 17454, 17455, 17454, 17456, 12843};

namespace {

// Holds the id of the user's own initial filter, empty when there is none. GridFilterSetInitial
// writes it and GridFilterGetInitialID reads it.
const QString kInitialFilter = QStringLiteral("InitialFilter");
const QString kLastGridFilter = QStringLiteral("LastGridFilter");
const QString kFilterHistory = QStringLiteral("FilterHistory");
// Ids with this prefix mean the filter held in the view's UserFilter and not a row. As they are
// not numbers, LocateFilter turns them down and GridFilterLoad gives them a branch of their own.
const QString kUserFilterPrefix = QStringLiteral("user_filter_");

// Returns the shared cached query, whose cursor the lookups move. Text, Flag and IsGlobalRow read
// whatever row it stands on, so they must directly follow a successful lookup.
TQorQuery2& Cache()
{
    return QorDM_Gorvath()->GridFilter(CurrentUser().GetMitNr());
}

void ReloadCaches()
{
    QorDM_Gorvath()->RefreshCache(QStringLiteral("component_options;gridfilter"));
}

// Meant for catch blocks, as an edit left open would stay pending in the shared query. It swallows
// its own errors so that the first error is the one reported, and it accepts nullptr for failures
// before the query was fetched.
void CancelPending(TQorQuery2* q) noexcept
{
    try {
        if (q && (q->State() == dsEdit || q->State() == dsInsert))
            q->Cancel();
    } catch (...) {
    }
}

QString Text(const TQorQuery2& q, const char* field)
{
    return q.FieldByName(QString::fromLatin1(field))->AsString();
}

// A NULL flag reads as false, so a row without a value counts as not default, not synchronised and
// not deleted.
bool Flag(const TQorQuery2& q, const char* field)
{
    const TField* f = q.FieldByName(QString::fromLatin1(field));
    return !f->IsNull() && f->AsBoolean();
}

// A filter without an employee number belongs to everybody.
bool IsGlobalRow(const TQorQuery2& q)
{
    return q.FieldByName(QStringLiteral("gf_minr"))->IsNull();
}

// Adds the call-path step and raises again; a silent abort (the user said no, or a
// critical-error dialog was shown) travels on unchanged.
[[noreturn]] void Rethrow(const QString& step, const Exception& e)
{
    // Rethrowing without an operand works because the callers are inside their catch blocks; with
    // no exception being handled it would end the program.
    if (TQorExceptionHelper::IsCancel(&e))
        throw;
    TQorExceptionHelper::InsertStackInfo(step, &e);
}

// Every field a condition names, also in nested groups.
void CollectFields(const TGridFilterGroup& group, QSet<QString>& names)
{
    for (int i = 0; i < group.Count(); ++i) {
        if (const auto* item = std::get_if<TGridFilterItem>(&group.Node(i)))
            names.insert(item->FieldName);
        else
            CollectFields(*std::get<std::unique_ptr<TGridFilterGroup>>(group.Node(i)), names);
    }
}

QString ViewFullName(const QWidget* view)
{
    const QString name = Components::FullName(view);
    return name.isEmpty() ? QStringLiteral("TQorGridView") : name;
}

} // namespace

// ------------------------------------------------------------------ helpers

TQorGridView* TQorDBGrid2::FilterView(QWidget* gridView, bool returnNilIfNotFound) const
{
    QWidget* view = gridView ? gridView : MyGrid(returnNilIfNotFound);
    return qobject_cast<TQorGridView*>(view);
}

QString TQorDBGrid2::ErrorStep(const QString& operation) const
{
    return FullName() + operation;
}

// The name under which a view's filters and options are filed. A set _FilterSaveName wins over the
// object name, so two views of a module with the same one share their filters.
QString TQorDBGrid2::GridFilterSaveName(const QWidget* gridView) const
{
    if (const auto* view = qobject_cast<const TQorGridView*>(gridView); view && !view->_FilterSaveName.isEmpty())
        return view->_FilterSaveName;
    return gridView ? gridView->objectName() : QString();
}

// Moves the cache's cursor to the row when it returns true, so callers read the fields right after
// it. " 12 " is trimmed and looked up as "12", while "", "*" and "user_filter_1" return false
// without a search.
bool TQorDBGrid2::LocateFilter(const QString& id)
{
    // gf_id is compared as text; deleted rows do not count.
    const QString key = id.trimmed();
    if (key.isEmpty())
        return false;
    // Ids are numbers; a user-filter id or any other text names no row.
    bool numeric = false;
    key.toLongLong(&numeric);
    if (!numeric)
        return false;
    return Cache().LocateIndexedUpper(QStringLiteral("gf_id;gf_deleted"), QVariantList{key, false});
}

bool TQorDBGrid2::ViewRowMatches(const QString& module, const QString& saveName)
{
    const TQorQuery2& q = Cache();
    return !Flag(q, "gf_deleted") && Text(q, "il_group").compare(module, Qt::CaseInsensitive) == 0
           && Text(q, "il_item").compare(saveName, Qt::CaseInsensitive) == 0;
}

QString TQorDBGrid2::FilterOption(const QString& name, QWidget* view, const QString& defaultValue)
{
    return QorDM_Gorvath()->GetCompOption(ModuleName(), GridFilterSaveName(view), name, defaultValue,
                                          CurrentUser().GetMitNr(), false);
}

void TQorDBGrid2::SetFilterOption(const QString& name, QWidget* view, const QString& value)
{
    // Without an employee number the option would land on the row for everybody.
    const int miNr = CurrentUser().GetMitNr();
    TQorGridLayoutStore::CheckOwner(miNr, ViewFullName(view), QStringLiteral(".") + name);
    QorDM_Gorvath()->SetCompOption(ModuleName(), GridFilterSaveName(view), name, value, miNr);
}

// The stream is parsed and checked in a separate object, and the view's filter is replaced once
// the named columns are known to exist. On failure the view ends up with no loaded filter and
// empty criteria rather than a mixture of old and new.
void TQorDBGrid2::ReadFilterStream(TQorGridView& view, const QByteArray& bytes, const QString& filterName)
{
    TGridFilterCriteria& criteria = view.DataController().Filter();
    try {
        TGridFilterCriteria read = TGridFilterCriteria::FromJson(bytes);
        // Conditions name columns of this view's rows; anything else is not our stream.
        QSet<QString> names;
        CollectFields(read.Root(), names);
        for (const QString& name : names)
            if (!view.DataController().Field(name))
                throw EGridFilterError(QStringLiteral("unbekannte Spalte \"%1\"").arg(name.left(64)));
        criteria.BeginUpdate();
        criteria.Root() = read.Root();
        criteria.Changed();
        criteria.EndUpdate();
    } catch (const Exception& e) {
        view.LoadedGridFilter.clear();
        view.LoadedGridFilterText.clear();
        criteria.Clear();
        throw EGridFilterError(QStringLiteral("Gridfilter \"%1\" kann nicht gelesen werden: %2").arg(filterName, e.Message()));
    }
}

// ------------------------------------------------------------------ loading and clearing

void TQorDBGrid2::GridFilterLoad(const QString& id, QWidget* gridView)
{
    try {
        TQorGridView* view = FilterView(gridView);
        if (!view)
            return;
        if (id.isEmpty()) {
            GridFilterLoadInitial(view);
            return;
        }
        if (id == view->LoadedGridFilter)
            return;
        view->UserFilterListenerActive = false;
        QByteArray bytes;
        QString name;
        if (LocateFilter(id)) {
            bytes = Cache().FieldByName(QStringLiteral("gf_filter"))->Value().toByteArray();
            name = Text(Cache(), "gf_description");
        } else if (view->UserFilter && id.startsWith(kUserFilterPrefix)) {
            bytes = view->UserFilter->ToJson();
            name = id;
        } else {
            TavrinUtils::RaiseCriticalError(FullName() + QStringLiteral(".GridFilterLoad: ")
                                            + TavrinCommon::makeText(1189, QStringLiteral("existiert nicht")));
        }
        TGridFilterCriteria& criteria = view->DataController().Filter();
        // An empty stream means a filter without conditions; it clears the criteria and is not
        // given to the JSON reader.
        if (bytes.isEmpty())
            criteria.Clear();
        else
            ReadFilterStream(*view, bytes, name);
        criteria.SetActive(true);
        view->LoadedGridFilter = id;
        // GetGridFilterState compares the current conditions with this text. It is taken from the
        // criteria and not from gf_filterhint, which may have been cut to the column's size.
        view->LoadedGridFilterText = criteria.FilterText();
        SetFilterTabIndex(GetFilterTabIndex());
        if (OnFilterLoaded)
            OnFilterLoaded(this);
        view->UserFilterListenerActive = true;
    } catch (const Exception& e) {
        Rethrow(ErrorStep(QStringLiteral(".GridFilterLoad")), e);
    }
}

// Loads the user's initial filter, else the default, and returns whether there was one; on false
// InitFilter goes on to the last one used. GridFilterLoad calls this for an empty id and is called
// from here with a non-empty one, so the two cannot loop.
bool TQorDBGrid2::GridFilterLoadInitial(QWidget* gridView)
{
    try {
        TQorGridView* view = FilterView(gridView);
        if (!view)
            return false;
        // Without an id the criteria are cleared when a filter was loaded before; conditions the
        // user set by hand with nothing loaded stay.
        const QString id = GridFilterGetInitialID(true, view);
        if (!id.isEmpty())
            GridFilterLoad(id, view);
        else if (!view->LoadedGridFilter.isEmpty())
            GridFilterClear(view);
        view->FilterInitialized = true;
        SetFilterTabIndex(GetFilterTabIndex());
        return !id.isEmpty();
    } catch (const Exception& e) {
        Rethrow(ErrorStep(QStringLiteral(".GridFilterLoadInitial")), e);
    }
}

void TQorDBGrid2::GridFilterClear(QWidget* gridView)
{
    try {
        TQorGridView* view = FilterView(gridView);
        if (!view)
            return;
        TGridFilterCriteria& criteria = view->DataController().Filter();
        // The change handler is muted while clearing and called once afterwards; it comes
        // back on every path.
        struct Muted {
            TGridFilterCriteria& criteria;
            TGridFilterCriteria::TChangedEvent saved;
            ~Muted() { criteria.OnChanged = std::move(saved); }
        } muted{criteria, std::exchange(criteria.OnChanged, nullptr)};
        view->LoadedGridFilter.clear();
        view->LoadedGridFilterText.clear();
        criteria.Clear();
        if (muted.saved) {
            // Called while OnChanged is empty, so whatever the handler does to the criteria does
            // not call it again. It may put conditions back, hence the second Clear.
            muted.saved();
            if (!criteria.IsEmpty())
                criteria.Clear();
        }
    } catch (const Exception& e) {
        Rethrow(ErrorStep(QStringLiteral(".GridFilterClear")), e);
    }
    // Stands after the try block: the change handler is back in place by now, and an error in the
    // listener gets no step of this method.
    if (OnFilterLoaded)
        OnFilterLoaded(this);
}

// Searches the global rows, as the empty QVariant asks for NULL in gf_minr. A private row with
// gf_default set is not found.
QString TQorDBGrid2::GridFilterGetDefaultID(QWidget* gridView)
{
    TQorGridView* view = FilterView(gridView);
    if (!view)
        return {};
    TQorQuery2& q = Cache();
    if (!q.Locate(QStringLiteral("il_group;il_item;gf_minr;gf_default;gf_deleted"),
                  QVariantList{ModuleName(), GridFilterSaveName(view), QVariant(), true, false}, loCaseInsensitive))
        return {};
    return Text(q, "gf_id");
}

QString TQorDBGrid2::GridFilterGetInitialID(bool defaultIfNotExists, QWidget* gridView)
{
    TQorGridView* view = FilterView(gridView);
    if (!view)
        return {};
    QString id = FilterOption(kInitialFilter, view);
    // The option may still name a filter that has been deleted. With "12" stored and no row 12 the
    // id becomes "", and with defaultIfNotExists the default filter's id takes its place.
    if (!id.isEmpty() && !LocateFilter(id))
        id.clear();
    if (id.isEmpty() && defaultIfNotExists)
        id = GridFilterGetDefaultID(view);
    return id;
}

bool TQorDBGrid2::GridFilterIsDefault(const QString& id, QWidget* gridView)
{
    // The order matters: LocateFilter sets the cursor that Flag then reads. The same holds for the
    // next two tests.
    return FilterView(gridView) && LocateFilter(id) && Flag(Cache(), "gf_default");
}

bool TQorDBGrid2::GridFilterIsGlobal(const QString& id, QWidget* gridView)
{
    return FilterView(gridView) && LocateFilter(id) && IsGlobalRow(Cache());
}

bool TQorDBGrid2::GridFilterIsSync(const QString& id, QWidget* gridView)
{
    return FilterView(gridView) && LocateFilter(id) && Flag(Cache(), "gf_sync");
}

bool TQorDBGrid2::GridFilterIsInitial(const QString& id, QWidget* gridView)
{
    return FilterView(gridView) && !id.isEmpty() && id == GridFilterGetInitialID(false, gridView);
}

// ------------------------------------------------------------------ saving

void TQorDBGrid2::GridFilterSave(QWidget* gridView)
{
    TQorGridView* view = FilterView(gridView);
    if (!view)
        return;
    QString step = QStringLiteral("Start");
    TQorQuery2* q = nullptr;
    try {
        // The reload comes first so that names, owners and flags are judged on current rows; the
        // query reference is fetched after it.
        ReloadCaches();
        q = &Cache();

        step = QStringLiteral("Name");
        QString name;
        // The name proposed is that of the loaded filter, or for a user filter that of the row
        // UserFilterSource names. If neither is found the box starts empty.
        if (LocateFilter(view->LoadedGridFilter))
            name = Text(*q, "gf_description");
        else if (view->UserFilter && LocateFilter(UserFilterSource))
            name = Text(*q, "gf_description");
        // A size of 0 sets no limit. With a size of 50, a name of 51 characters brings the message
        // and then the question again.
        const int maxName = q->FieldByName(QStringLiteral("gf_description"))->Size();
        for (;;) {
            const std::optional<QString> entered = UQorDialogAnswerer::InputLine(
                QStringLiteral("TAVRIN ERP"), TavrinCommon::makeText(17439, QStringLiteral("Name des Filters eingeben:")), name);
            if (!entered)
                return;
            name = *entered;
            // A name the column cannot hold is neither cut nor stored: ask again.
            if (maxName <= 0 || name.size() <= maxName)
                break;
            TavrinUtils::RaiseInformation(TavrinCommon::makeText(17464, QStringLiteral("Name zu lang.")));
        }

        step = QStringLiteral("Global");
        const TUserRights& rights = CurrentRights();
        const bool isAdmin = rights.GetIsAdmin();
        const bool adminUser = rights.GetAdmin_User();
        // True when the loaded global filter is saved under its own name. With the right to do so
        // it stays global without a question; other users get a message and a private filter.
        const bool loadedGlobalSameName = LocateFilter(view->LoadedGridFilter) && IsGlobalRow(*q)
                                          && Text(*q, "gf_description").compare(name, Qt::CaseInsensitive) == 0;
        QVariant owner = CurrentUser().GetMitNr();
        bool sync = false;
        if (!isAdmin && !adminUser) {
            if (loadedGlobalSameName)
                TavrinUtils::RaiseInformation(TavrinCommon::makeText(
                    17447, QStringLiteral("Speichern als globaler Filter nicht erlaubt.\nWird daher als privater Filter gespeichert.")));
        } else if (loadedGlobalSameName) {
            owner = QVariant();
        } else {
            QorClassAskUserRec rec;
            rec.Title = TavrinCommon::makeText(668, QStringLiteral("Filter speichern"));
            rec.Msg = TavrinCommon::makeText(17443, QStringLiteral("Wie soll der Filter gespeichert werden?"));
            const QString global = TavrinCommon::makeText(17444, QStringLiteral("Globaler Filter"));
            const QString priv = TavrinCommon::makeText(17445, QStringLiteral("Privater Filter"));
            const QString globalLong = TavrinCommon::makeText(17551, QStringLiteral("Für alle Benutzer sichtbar."));
            if (isAdmin) {
                rec.CommandButton = {TavrinCommon::makeText(17550, QStringLiteral("Globaler synchronisierter Filter")),
                                     global, priv};
                rec.CommandButtonLongText = {
                    TavrinCommon::makeText(17463, QStringLiteral("Für alle Benutzer sichtbar und vordefiniert (synchronisiert).")),
                    globalLong, QString()};
            } else {
                rec.CommandButton = {global, priv};
                rec.CommandButtonLongText = {globalLong, QString()};
            }
            rec.Call();
            // The commands count down in button order, so the meaning of -1 depends on the buttons
            // shown. For an administrator -1 is the synchronised global filter and -2 the plain
            // global one; for an Admin_User -1 is already the plain global one. mrYes also counts
            // as global.
            const int firstCommand = -1;
            const int secondCommand = -2;
            if (isAdmin && rec.Result == firstCommand) {
                owner = QVariant();
                sync = true;
            } else if (rec.Result == (isAdmin ? secondCommand : firstCommand) || rec.Result == mrYes) {
                owner = QVariant();
            }
        }
        TQorGridLayoutStore::CheckOwner(owner, ViewFullName(view), QStringLiteral(".GridFilterSave"));

        step = QStringLiteral("Override");
        const QString module = ModuleName();
        const QString saveName = GridFilterSaveName(view);
        const QString keyFields = QStringLiteral("il_group;il_item;gf_minr;gf_description");
        // The owner is part of the key: the same name can exist once as a global filter and once
        // per user, and saving one does not touch the others.
        const QVariantList key{module, saveName, owner, name};
        bool found = q->Locate(keyFields, key, loCaseInsensitive);
        // A row marked as deleted brings no question, but found stays true. The save then takes
        // that row over and clears the mark instead of adding a second row with the same key.
        if (found && !Flag(*q, "gf_deleted")) {
            const bool sameAsLoaded = Text(*q, "gf_id") == view->LoadedGridFilter;
            const bool synced = Flag(*q, "gf_sync");
            if (!sameAsLoaded
                && !TavrinUtils::RaiseQuestionYes(
                    TavrinCommon::makeText(17446, QStringLiteral("Der Filter \"%s\" existiert bereits.\nSoll er überschrieben werden?"))
                        .replace(QStringLiteral("%s"), name)))
                return;
            if (synced && !isAdmin)
                throw EUserRights(TavrinCommon::makeText(
                    17465, QStringLiteral("Speichern verweigert, da vordefinierter/synchronierter Filter.")));
            // The shared cursor may have moved while the question was open, and Edit must not hit
            // another row.
            found = q->Locate(keyFields, key, loCaseInsensitive);
        }

        step = QStringLiteral("Save");
        TGridFilterCriteria& criteria = view->DataController().Filter();
        const QString filterText = criteria.FilterText();
        const QByteArray stream = criteria.ToJson();
        if (found) {
            q->Edit();
            q->SetFieldValue(QStringLiteral("gf_deleted"), false);
        } else {
            // The key and the flags are written for new rows; an overwritten row keeps its gf_sync
            // and gf_default.
            q->Append();
            q->SetFieldValue(QStringLiteral("il_group"), module);
            q->SetFieldValue(QStringLiteral("il_item"), saveName);
            q->SetFieldValue(QStringLiteral("gf_minr"), owner);
            q->SetFieldValue(QStringLiteral("gf_sync"), sync);
            q->SetFieldValue(QStringLiteral("gf_default"), false);
            q->SetFieldValue(QStringLiteral("gf_deleted"), false);
        }
        const int maxHint = q->FieldByName(QStringLiteral("gf_filterhint"))->Size();
        q->SetFieldValue(QStringLiteral("gf_description"), name);
        // The hint holds what fits: with a size of 100, a text of 130 characters loses its last
        // 30. The view keeps the full text below, because the state is judged by comparing it.
        q->SetFieldValue(QStringLiteral("gf_filterhint"), maxHint > 0 ? filterText.left(maxHint) : filterText);
        q->SetFieldValue(QStringLiteral("gf_filter"), stream);
        q->Post();
        view->LoadedGridFilter = Text(*q, "gf_id");
        view->LoadedGridFilterText = filterText;

        step = QStringLiteral("Refresh");
        q->Refresh();
        if (view->UserFilter) {
            // The conditions now live in a stored row, so the user filter and the id of its source
            // are dropped.
            view->UserFilter.reset();
            UserFilterSource.clear();
        }
        DoFilterChanged(view);

        step = QStringLiteral("SavedEvent");
        if (OnFilterSaved)
            OnFilterSaved(this);
    } catch (const Exception& e) {
        CancelPending(q);
        Rethrow(ErrorStep(QStringLiteral(".GridFilterSave~") + step), e);
    }
}

// ------------------------------------------------------------------ deleting and flags

void TQorDBGrid2::GridFilterDelete(const QString& id, QWidget* gridView, bool noQuestion)
{
    TQorQuery2* q = nullptr;
    try {
        TQorGridView* view = FilterView(gridView);
        if (!view)
            return;
        ReloadCaches();
        q = &Cache();
        if (LocateFilter(id)) {
            const TUserRights& rights = CurrentRights();
            const bool synced = Flag(*q, "gf_sync");
            // A global filter needs the administrator right, or Admin_User if it is not
            // synchronised. A private row passes without either.
            if (IsGlobalRow(*q) && !(rights.GetIsAdmin() || (rights.GetAdmin_User() && !synced)))
                rights.DoAcceesError();
            if (!noQuestion
                && !TavrinUtils::RaiseQuestionYes(TavrinCommon::makeText(17557, QStringLiteral("Filter \"%s\" wirklich löschen?"))
                                                      .replace(QStringLiteral("%s"), Text(*q, "gf_description"))))
                return;
            if (!LocateFilter(id))
                return;
            // A synchronised filter stays as a mark, so the transfer can tell it was deleted.
            if (synced) {
                q->Edit();
                // LocateFilter and ViewRows skip marked rows, so the filter is gone for the user.
                // Saving under the same key takes the row up again.
                q->SetFieldValue(QStringLiteral("gf_deleted"), true);
                q->Post();
            } else {
                q->Delete();
            }
            GridFilterMakeTabs(m_filterTabControl, nullptr);
        }
        // If GridFilterMakeTabs has already loaded another filter, the ids differ and nothing is
        // left to do. Otherwise the initial or default filter is loaded, or the criteria are
        // cleared when there is none.
        if (id == view->LoadedGridFilter)
            GridFilterLoadInitial(view);
    } catch (const Exception& e) {
        CancelPending(q);
        Rethrow(ErrorStep(QStringLiteral(".GridFilterDelete")), e);
    }
}

void TQorDBGrid2::GridFilterSetDefault(const QString& id, bool isDefault, QWidget* gridView)
{
    TQorQuery2* q = nullptr;
    try {
        TQorGridView* view = FilterView(gridView);
        if (!view)
            return;
        ReloadCaches();
        q = &Cache();
        if (!LocateFilter(id))
            return;
        if (!CurrentRights().GetIsAdmin() && !CurrentRights().GetAdmin_User())
            CurrentRights().DoAcceesError();
        q->Edit();
        q->SetFieldValue(QStringLiteral("gf_default"), isDefault);
        q->Post();
        DoFilterChanged(view);
        q->Refresh();
    } catch (const Exception& e) {
        CancelPending(q);
        Rethrow(ErrorStep(QStringLiteral(".GridFilterSetDefault")), e);
    }
}

void TQorDBGrid2::GridFilterSetInitial(const QString& id, bool isDefault, QWidget* gridView)
{
    try {
        TQorGridView* view = FilterView(gridView);
        if (!view)
            return;
        // The option holds one id per user and view: choosing 12 replaces an earlier 7. With
        // isDefault false it stores "", which GridFilterGetInitialID reads as no choice.
        SetFilterOption(kInitialFilter, view, isDefault ? id : QString());
        SetFilterTabIndex(GetFilterTabIndex());
    } catch (const Exception& e) {
        Rethrow(ErrorStep(QStringLiteral(".GridFilterSetInitial")), e);
    }
}

// Switching the flag on asks nothing; the question is for taking a synchronised filter out, and
// noQuestion skips it. The administrator right is checked before the question.
void TQorDBGrid2::GridFilterSetSync(const QString& id, bool sync, QWidget* gridView, bool noQuestion)
{
    TQorQuery2* q = nullptr;
    try {
        TQorGridView* view = FilterView(gridView);
        if (!view)
            return;
        ReloadCaches();
        q = &Cache();
        if (!LocateFilter(id))
            return;
        if (!CurrentRights().GetIsAdmin())
            CurrentRights().DoAcceesError();
        if (Flag(*q, "gf_sync") && !sync && !noQuestion
            && !TavrinUtils::RaiseQuestionYes(TavrinCommon::makeText(
                17555, QStringLiteral("Soll dieser Filter wirklich aus der Synchronisierung rausgenommen werden?"))))
            return;
        if (!LocateFilter(id))
            return;
        q->Edit();
        q->SetFieldValue(QStringLiteral("gf_sync"), sync);
        q->Post();
        DoFilterChanged(view);
    } catch (const Exception& e) {
        CancelPending(q);
        Rethrow(ErrorStep(QStringLiteral(".GridFilterSetSync")), e);
    }
}

// Turns a global filter private or a private one global by rewriting gf_minr. Returns true once
// the change is stored, and false when the view or row is missing or a question is answered with
// no.
bool TQorDBGrid2::GridFilterMoveGlobal(const QString& id, QWidget* gridView)
{
    TQorQuery2* q = nullptr;
    try {
        TQorGridView* view = FilterView(gridView);
        if (!view)
            return false;
        ReloadCaches();
        q = &Cache();
        if (!LocateFilter(id))
            return false;
        const TUserRights& rights = CurrentRights();
        const bool global = IsGlobalRow(*q);
        const bool synced = Flag(*q, "gf_sync");
        if (global && !(rights.GetIsAdmin() || (rights.GetAdmin_User() && !synced)))
            rights.DoAcceesError();
        // Publishing a private filter for everybody needs the right that saving a global one needs.
        if (!global && !rights.GetIsAdmin() && !rights.GetAdmin_User())
            rights.DoAcceesError();
        const QString description = Text(*q, "gf_description");
        const QString question =
            global ? TavrinCommon::makeText(17693, QStringLiteral("Den globalen Filter \"%s\" in einen privaten Filter umwandeln?"))
                   : TavrinCommon::makeText(17694, QStringLiteral("Den privaten Filter \"%s\" in einen globalen Filter umwandeln?"));
        if (!TavrinUtils::RaiseQuestionYes(QString(question).replace(QStringLiteral("%s"), description)))
            return false;
        if (synced
            && !TavrinUtils::RaiseQuestionYes(TavrinCommon::makeText(
                17692, QStringLiteral("Achtung, sie wollen einen synchronisierten globalen Filter in einen Privaten umwandeln."))))
            return false;
        // Left empty, the owner makes the filter global. On the way to private the current user
        // becomes the owner, whoever stored the filter before.
        QVariant owner;
        if (global) {
            owner = CurrentUser().GetMitNr();
            TQorGridLayoutStore::CheckOwner(owner, ViewFullName(view), QStringLiteral(".GridFilterMoveGlobal"));
        }
        if (!LocateFilter(id))
            return false;
        q->Edit();
        q->SetFieldValue(QStringLiteral("gf_minr"), owner);
        // The default filter is searched among global rows, so a filter made private could not
        // keep that role. Both flags start from false after a move in either direction.
        q->SetFieldValue(QStringLiteral("gf_default"), false);
        q->SetFieldValue(QStringLiteral("gf_sync"), false);
        q->Post();
        DoFilterChanged(view);
        q->Refresh();
        return true;
    } catch (const Exception& e) {
        CancelPending(q);
        Rethrow(ErrorStep(QStringLiteral(".GridFilterMoveGlobal")), e);
    }
}

// ------------------------------------------------------------------ state, history, start-up

TQorDBGrid2::TGridFilterState TQorDBGrid2::GetGridFilterState(QWidget* gridView)
{
    try {
        auto* view = qobject_cast<TQorGridView*>(gridView ? gridView : MyGrid(true));
        if (!view)
            return gfsNoFiltersLoaded;
        const TGridFilterCriteria& criteria = view->DataController().Filter();
        if (!view->LoadedGridFilter.isEmpty()) {
            if (criteria.Active() && criteria.FilterText() == view->LoadedGridFilterText) {
                // Default is tested before initial, so a filter that is both reports
                // gfsDefaultFilter.
                if (GridFilterIsDefault(view->LoadedGridFilter, view))
                    return gfsDefaultFilter;
                if (GridFilterIsInitial(view->LoadedGridFilter, view))
                    return gfsInitialFilter;
                return gfsFilter;
            }
            return gfsModifiedFilter;
        }
        // Nothing is loaded at this point. A view that has a default filter reports
        // gfsNoFiltersLoaded even with conditions set by hand; without a default, active
        // conditions count as a modified filter.
        if (!GridFilterGetDefaultID(view).isEmpty())
            return gfsNoFiltersLoaded;
        return criteria.Active() && !criteria.FilterText().isEmpty() ? gfsModifiedFilter : gfsNoFiltersLoaded;
    } catch (...) {
        return gfsError;
    }
}

// There is no separate flag: capacity 0 is the off state that FilterHistoryGetEnabled tests.
// Switching off also drops the entries.
void TQorDBGrid2::FilterHistorySetEnabled(bool enabled, QWidget* gridView)
{
    TQorGridView* view = FilterView(gridView);
    if (!view)
        return;
    if (enabled) {
        view->DataController().FilterHistory().SetCapacity(TGridFilterHistory::kCapacity);
        return;
    }
    FilterHistoryClear(view);
    view->DataController().FilterHistory().SetCapacity(0);
}

bool TQorDBGrid2::FilterHistoryGetEnabled(QWidget* gridView)
{
    TQorGridView* view = FilterView(gridView);
    return view && view->DataController().FilterHistory().Capacity() > 0;
}

// The capacity read beforehand is put back, so clearing neither switches an active history off nor
// an inactive one on.
void TQorDBGrid2::FilterHistoryClear(QWidget* gridView)
{
    TQorGridView* view = FilterView(gridView);
    if (!view)
        return;
    TGridFilterHistory& history = view->DataController().FilterHistory();
    const int capacity = history.Capacity();
    history.SetCapacity(0);
    history.Clear();
    history.SetCapacity(capacity);
}

// Gives each banded view its initial or default filter, else the last one used, then sets the
// history switch and announces the change. Errors are caught and logged per view, so a filter that
// cannot be read in one view does not stop the others from being set up.
void TQorDBGrid2::InitFilter()
{
    const QString module = ModuleName();
    bool anyView = false;
    for (QWidget* w : Views()) {
        auto* view = qobject_cast<TGridBandedView*>(w);
        if (!view)
            continue;
        anyView = true;
        try {
            if (!GridFilterLoadInitial(view)) {
                const QString id = FilterOption(kLastGridFilter, view);
                TDM1::LogEvent(QStringLiteral("TQorDBGrid2.InitFilter: lade GridFilter \"") + id + QStringLiteral("\" für ")
                               + module + u'~' + GridFilterSaveName(view) + QStringLiteral(" (") + objectName() + u')');
                // LocateFilter is asked first because GridFilterLoad raises on an unknown id; a
                // last filter that has been deleted since is simply left out.
                if (!id.isEmpty() && LocateFilter(id))
                    GridFilterLoad(id, view);
            }
            // The history is on unless the option says otherwise; the menu stores "F" when the
            // user switches it off.
            FilterHistorySetEnabled(QorDM_Gorvath()->GetCompOptionB(module, GridFilterSaveName(view), kFilterHistory, true,
                                                                    CurrentUser().GetMitNr(), false),
                                    view);
            DoFilterChanged(view);
        } catch (const std::exception& e) {
            TDM1::LogEventFmt(QStringLiteral("TQorDBGrid2.InitFilter(%s.%s): Fehler beim Laden des GridFilters für \"%s\""),
                              {module, objectName(), view->objectName()});
            TDM1::LogEvent(QStringLiteral("TQorDBGrid2.InitFilter"), e);
        }
    }
    if (!anyView)
        TDM1::LogEvent(QStringLiteral("TQorDBGrid2.InitFilter: lade GridFilter für Views in ") + module + u'~' + objectName());
}

// The common last step of saving, flag changes and start-up: the change handler runs as if the
// conditions had changed, and the tabs are built again from the cache.
void TQorDBGrid2::DoFilterChanged(QWidget* gridView)
{
    TQorGridView* view = FilterView(gridView, true);
    if (!view)
        return;
    if (const auto& changed = view->DataController().Filter().OnChanged)
        changed();
    if (m_filterTabControl)
        GridFilterMakeTabs(m_filterTabControl, nullptr);
}
