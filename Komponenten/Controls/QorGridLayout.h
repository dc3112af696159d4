#pragma once
#include "Brevant280Export.h"
// The store of grid and tree-list layouts: the rows of table gridlayout as the system data
// module caches them, and the rules every writer follows (owner value, rights, soft
// deletion of layouts for everybody, cancelling a failed write). The grid control, the
// data-bound and the unbound tree list and the planning board's view all go through here.
//
// A row is identified by (module, save name, owner, detail view): module = the class name
// of the form that holds the control, mapped through the form-name migration; save name =
// the control's or view's layout save name; owner = the employee number for a user layout,
// NULL for the layout of everybody; detail view = NULL for a top-level view or tree, else
// the save name of a detail view stored with its grid.
//
// Tree lists: use ModuleNameOf(tree) and the tree's component name as save name, a NULL
// detail view, and the tree-list store's section name TreeStoreName ("TreeView") for the
// bytes (StoreToStream/RestoreFromStream under that name). Load with Read, save with
// Write, delete with Delete, ask with Exists/ExistsAnyOwner and LayoutState, after
// CheckOwner(…, ".GridLayoutSave"/".GridLayoutDelete") and CheckRights.
#include <QByteArray>
#include <QString>
#include <QVariant>

class QObject;
class QWidget;
class TQorQuery2;

enum TGridLayoutType { gltDefault, gltGlobal, gltUser };
// The layout state shown by the layout menu and status display.
enum TGridLayoutState { glsNoLayoutLoaded, glsLayout, glsGlobalLayout, glsModifiedLayout, glsError };

// Loaded-layout markers of a view or tree list.
BREVANT280_EXPORT extern const QString TQorGridLayoutGlobal; // "Global"
BREVANT280_EXPORT extern const QString TQorGridLayoutLocal;  // "Local"

struct BREVANT280_EXPORT TGridLayoutKey
{
    QString Module;
    QString SaveName;
    QVariant Owner;      // employee number, NULL for everybody
    QVariant DetailView; // NULL for a top-level view or tree
};

class BREVANT280_EXPORT TQorGridLayoutStore
{
public:
    static const QString GridStoreName; // "GridStoreName": section owner of grid views
    static const QString TreeStoreName; // "TreeView": store name of tree lists

    // The module name of the form that holds the control (empty without a form).
    static QString ModuleNameOf(const QObject* control);
    // NULL for gltGlobal, else the current employee number.
    static QVariant OwnerValue(TGridLayoutType typ);
    // A non-NULL owner of 0 or less: the critical error (text 17553 with the control's full
    // name + step and the login of the session); nothing is written after it.
    static void CheckOwner(const QVariant& owner, const QString& controlFullName, const QString& step);
    // With checkRights a layout for everybody needs administrator mode (access error).
    static void CheckRights(TGridLayoutType typ, bool checkRights);
    static bool IsAdmin();
    static bool IsAdminUser();

    // The cached query for the current employee; Reload makes it read the table again.
    static TQorQuery2& Cache();
    static void Reload();
    static bool CacheEmpty();

    // Positions the cache on the row of the key; notDeleted skips soft-deleted rows.
    static bool Locate(const TGridLayoutKey& key, bool notDeleted);
    static bool Exists(const TGridLayoutKey& key, bool requireDefault = false);
    // A non-deleted top-level row for module and save name, whoever owns it.
    static bool ExistsAnyOwner(const QString& module, const QString& saveName);
    // The bytes of the non-deleted row; found false when there is none.
    static QByteArray Read(const TGridLayoutKey& key, bool* found);
    // Revives (gl_deleted := false) or inserts the row and writes the bytes and the
    // default flag. A failure cancels the cache's pending change and passes on with the
    // step errorStep.
    static void Write(const TGridLayoutKey& key, const QByteArray& bytes, bool asDefault, const QString& errorStep);
    // Deletes the non-deleted row: a row for everybody is only marked deleted. False when
    // there was none.
    static bool Delete(const TGridLayoutKey& key, const QString& errorStep);
    // Writes gl_default of an existing row with modified-tracking off; false without a row.
    static bool WriteDefault(const TGridLayoutKey& key, bool asDefault, const QString& errorStep);

    // The default resolution: which layout a control loads when it asks for gltDefault.
    static TGridLayoutType ResolveDefault(bool globalExists, bool localExists, bool localFavor);
    // The state of a control from its marker, the bytes loaded and the bytes now; without
    // a marker it asks the store whether a layout exists for module and save name.
    static TGridLayoutState LayoutState(const QString& marker, const QByteArray& loadedData, const QByteArray& currentData,
                                        const QString& module, const QString& saveName);
};
