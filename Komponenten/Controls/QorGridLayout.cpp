/*
 * Keeps grid and tree layouts as rows of the cached gridlayout query. Reading and changing a row
 * first places the shared cache cursor with Locate and then works on the current row, so nothing
 * else may move the cursor in between. Changes run inside Guarded, which cancels a half-made edit
 * before the error passes on. Write and Delete check neither owner nor rights; callers do that
 * beforehand with CheckOwner and CheckRights.
 */
#include "Komponenten/Controls/QorGridLayout.h"

#include "Komponenten/TavrinUtils.Dialogs.h"
#include "Komponenten/TavrinUtils.FormLookup.h"
#include "Komponenten/UMigration.h"
#include "outside/Fendril280/UUserRights.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/QorDM_Gorvath.h"
#include "outside/Gorvath280/QorQuery.h"
#include "outside/Gorvath280/TavrinCommon.Text.h"
#include "rtl/UQorRtl.Exception.h"

const QString TQorGridLayoutGlobal = QStringLiteral("Global");
const QString TQorGridLayoutLocal = QStringLiteral("Local");
const QString TQorGridLayoutStore::GridStoreName = QStringLiteral("GridStoreName");
const QString TQorGridLayoutStore::TreeStoreName = QStringLiteral("TreeView");

namespace {

// The order of these fields must match the order of the values built in Locate.
const QString kKeyFields = QStringLiteral("il_group;il_item;gl_minr;gl_detailview");

// Swallows its own errors, so that the exception being handled by the caller stays the one
// reported.
void CancelPending(TQorQuery2& q) noexcept
{
    try {
        if (q.State() == dsEdit || q.State() == dsInsert)
            q.Cancel();
    } catch (...) {
    }
}

// Runs a write on the cache; any failure gives up the pending change and names the step.
template <class F>
auto Guarded(const QString& step, F&& write)
{
    TQorQuery2* q = nullptr;
    try {
        // Fetched inside the try so that a failure here is also reported with the step; q is then
        // still null and there is nothing to cancel.
        q = &TQorGridLayoutStore::Cache();
        return write(*q);
    } catch (const Exception& e) {
        if (q)
            CancelPending(*q);
        // A user's cancel passes on unchanged, without the step.
        if (TQorExceptionHelper::IsCancel(&e))
            throw;
        TQorExceptionHelper::InsertStackInfo(step, &e);
    } catch (const std::exception& e) {
        if (q)
            CancelPending(*q);
        const Exception wrapped(QString::fromUtf8(e.what()));
        TQorExceptionHelper::InsertStackInfo(step, &wrapped);
    }
}

} // namespace

QString TQorGridLayoutStore::ModuleNameOf(const QObject* control)
{
    const QWidget* form = TavrinUtils::TavrinGetForm(control, true);
    if (!form)
        return {};
    return TFormClassTranslate::TranslateModulNames(QString::fromLatin1(form->metaObject()->className()));
}

QVariant TQorGridLayoutStore::OwnerValue(TGridLayoutType typ)
{
    if (typ == gltGlobal)
        return {};
    // gltDefault also lands here and gets the employee number, like gltUser.
    return CurrentUser().GetMitNr();
}

void TQorGridLayoutStore::CheckOwner(const QVariant& owner, const QString& controlFullName, const QString& step)
{
    if (owner.isNull() || owner.toInt() > 0)
        return;
    TavrinUtils::RaiseCriticalError(
        TavrinCommon::makeText(17553, QStringLiteral("Benutzer ohne Login können keine privaten Filter/Layouts anlegen."))
        + QStringLiteral("\r\n") + controlFullName + step + QStringLiteral("\r\n")
        + QStringLiteral("CurrentUser: LoginName=") + CurrentUser().GetLoginName() + QStringLiteral(" MitNr=")
        + QString::number(owner.toInt()) + QStringLiteral(" Database=") + (DM1 ? DM1->FGetDB() : QString()));
}

bool TQorGridLayoutStore::IsAdmin()
{
    return CurrentRights().GetIsAdmin();
}

bool TQorGridLayoutStore::IsAdminUser()
{
    return CurrentRights().GetAdmin_User();
}

void TQorGridLayoutStore::CheckRights(TGridLayoutType typ, bool checkRights)
{
    // Checked in the client only: the server lets any login write gridlayout.
    if (checkRights && typ == gltGlobal && !IsAdmin())
        CurrentRights().DoAcceesError();
}

TQorQuery2& TQorGridLayoutStore::Cache()
{
    return QorDM_Gorvath()->GridLayout(CurrentUser().GetMitNr());
}

void TQorGridLayoutStore::Reload()
{
    QorDM_Gorvath()->RefreshCache(QStringLiteral("component_options;gridlayout"));
}

bool TQorGridLayoutStore::CacheEmpty()
{
    return Cache().IsEmpty();
}

bool TQorGridLayoutStore::Locate(const TGridLayoutKey& key, bool notDeleted)
{
    TQorQuery2& q = Cache();
    // NULL is kept apart from numbers: toInt would turn a NULL owner into 0 and search for an
    // employee 0 instead of the layout for everybody.
    QVariantList values{key.Module, key.SaveName, key.Owner.isNull() ? QVariant() : QVariant(key.Owner.toInt()),
                        key.DetailView.isNull() ? QVariant() : QVariant(key.DetailView.toString())};
    QString fields = kKeyFields;
    if (notDeleted) {
        fields += QStringLiteral(";gl_deleted");
        values << false;
    }
    return q.Locate(fields, values, loCaseInsensitive);
}

bool TQorGridLayoutStore::Exists(const TGridLayoutKey& key, bool requireDefault)
{
    if (!Locate(key, true))
        return false;
    // Reads the row Locate has just made current.
    return !requireDefault || Cache().FieldByName(QStringLiteral("gl_default"))->AsBoolean();
}

bool TQorGridLayoutStore::ExistsAnyOwner(const QString& module, const QString& saveName)
{
    // gl_minr is left out of the search, which is what makes the owner irrelevant.
    return Cache().Locate(QStringLiteral("il_group;il_item;gl_detailview;gl_deleted"),
                          QVariantList{module, saveName, QVariant(), false}, loCaseInsensitive);
}

QByteArray TQorGridLayoutStore::Read(const TGridLayoutKey& key, bool* found)
{
    const bool located = Locate(key, true);
    // Tells a missing row from a stored layout with no bytes, as both return an empty array.
    if (found)
        *found = located;
    return located ? Cache().FieldByName(QStringLiteral("gl_layout"))->Value().toByteArray() : QByteArray();
}

void TQorGridLayoutStore::Write(const TGridLayoutKey& key, const QByteArray& bytes, bool asDefault, const QString& errorStep)
{
    Guarded(errorStep, [&](TQorQuery2& q) {
        // Soft-deleted rows are searched too, so that a deleted layout is revived instead of a
        // second row being inserted under the same key.
        if (Locate(key, false)) {
            q.Edit();
            q.SetFieldValue(QStringLiteral("gl_deleted"), false);
        } else {
            q.Insert();
            q.SetFieldValue(QStringLiteral("il_group"), key.Module);
            q.SetFieldValue(QStringLiteral("il_item"), key.SaveName);
            if (!key.Owner.isNull())
                q.SetFieldValue(QStringLiteral("gl_minr"), key.Owner.toInt());
            q.SetFieldValue(QStringLiteral("gl_detailview"), key.DetailView.isNull() ? QVariant() : key.DetailView);
        }
        q.SetFieldValue(QStringLiteral("gl_layout"), bytes);
        q.SetFieldValue(QStringLiteral("gl_default"), asDefault);
        q.Post();
    });
}

bool TQorGridLayoutStore::Delete(const TGridLayoutKey& key, const QString& errorStep)
{
    return Guarded(errorStep, [&](TQorQuery2& q) {
        if (!Locate(key, true))
            return false;
        // The marked row stays in the table, where a later Write with the same key finds and
        // revives it.
        if (q.FieldByName(QStringLiteral("gl_minr"))->IsNull()) {
            q.Edit();
            q.SetFieldValue(QStringLiteral("gl_deleted"), true);
            q.Post();
        } else {
            q.Delete();
        }
        return true;
    });
}

bool TQorGridLayoutStore::WriteDefault(const TGridLayoutKey& key, bool asDefault, const QString& errorStep)
{
    return Guarded(errorStep, [&](TQorQuery2& q) {
        if (!Locate(key, false))
            return false;
        TQorDatabase& db = q.QorConnection()->GetQorDatabase();
        // Tracking must come back on along both ways out. On failure the edit is cancelled first,
        // while tracking is still off.
        db.DisableModified();
        try {
            q.Edit();
            q.SetFieldValue(QStringLiteral("gl_default"), asDefault);
            q.Post();
        } catch (...) {
            CancelPending(q);
            db.EnableModified();
            throw;
        }
        db.EnableModified();
        return true;
    });
}

// localFavor counts as a user layout even if none exists: with a global layout present, localFavor
// alone gives gltUser. If both layouts exist without localFavor, the global one wins. With none of
// the three set the result is gltDefault.
TGridLayoutType TQorGridLayoutStore::ResolveDefault(bool globalExists, bool localExists, bool localFavor)
{
    const bool local = localFavor || localExists;
    if (globalExists && !local)
        return gltGlobal;
    if (local && !globalExists)
        return gltUser;
    if (local && globalExists)
        return localFavor ? gltUser : gltGlobal;
    return gltDefault;
}

TGridLayoutState TQorGridLayoutStore::LayoutState(const QString& marker, const QByteArray& loadedData,
                                                  const QByteArray& currentData, const QString& module,
                                                  const QString& saveName)
{
    try {
        if (!marker.isEmpty()) {
            // Compared before the marker is looked at, so a changed global layout reports as
            // modified, not as global.
            if (currentData != loadedData)
                return glsModifiedLayout;
            return marker == TQorGridLayoutGlobal ? glsGlobalLayout : glsLayout;
        }
        // With no marker, a stored layout that is not loaded makes the current view count as
        // modified.
        return ExistsAnyOwner(module, saveName) ? glsModifiedLayout : glsNoLayoutLoaded;
    } catch (const std::exception& e) {
        // A failed lookup is logged and becomes a state of its own, so asking for the state does
        // not raise it.
        TDM1::LogEvent(QStringLiteral("GetGridLayoutState(%1.%2)").arg(module, saveName), e);
        return glsError;
    }
}
