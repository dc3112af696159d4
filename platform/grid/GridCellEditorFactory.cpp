/*
 * Keeps one shared table of creator functions, keyed by lower-case editor kind and field type, and
 * picks a creator from it for a requested cell editor. Registration and lookup go through the same
 * mutex-guarded registry, so a creator has to be registered before Create can find it. Create
 * tries the exact key first and then the kind under ftUnknown; a null result leaves the cell to
 * the caller's default editor.
 */
#include "platform/grid/GridCellEditorFactory.h"
#include "platform/grid/GridBandedView.h"

#include "platform/data/Field.h"

#include <QHash>
#include <mutex>

namespace {

struct TKey
{
    QString kind;
    int type;
    bool operator==(const TKey&) const = default;
};

// QHash needs this next to operator==. The inner call is qualified because this overload hides the
// global one.
size_t qHash(const TKey& key, size_t seed = 0)
{
    return ::qHash(key.kind, seed) ^ size_t(key.type);
}

struct TRegistry
{
    std::mutex lock;
    QHash<TKey, TGridCellEditorFactory::TCreate> creators;
};

TRegistry& Registry()
{
    // Built on first use, so a registration made during static initialisation finds a finished
    // registry.
    static TRegistry registry;
    return registry;
}

bool IsKnownKind(const QString& kind)
{
    static const QString known[] = {GridEditorKind::Text,  GridEditorKind::Mask,     GridEditorKind::Button,
                                    GridEditorKind::Date,  GridEditorKind::Time,     GridEditorKind::TimeSpan,
                                    GridEditorKind::Check, GridEditorKind::Lookup,   GridEditorKind::Combo,
                                    GridEditorKind::Calc,  GridEditorKind::Memo,     GridEditorKind::Blob,
                                    GridEditorKind::Image, GridEditorKind::Progress, GridEditorKind::Spin};
    for (const QString& k : known)
        if (k == kind)
            return true;
    return false;
}

} // namespace

void TGridCellEditorFactory::Register(const QString& kind, TCreate create, TFieldType type)
{
    TRegistry& r = Registry();
    std::lock_guard guard(r.lock);
    r.creators.insert(TKey{kind.toLower(), int(type)}, std::move(create));
}

bool TGridCellEditorFactory::IsRegistered(const QString& kind, TFieldType type)
{
    TRegistry& r = Registry();
    std::lock_guard guard(r.lock);
    return r.creators.contains(TKey{kind.toLower(), int(type)});
}

std::unique_ptr<TGridCellEditor> TGridCellEditorFactory::Create(const TGridCellEditorRequest& request)
{
    const QString kind = request.Editor.Kind.toLower();
    const TFieldType type = request.Field ? request.Field->DataType() : ftUnknown;
    TCreate create;
    {
        TRegistry& r = Registry();
        std::lock_guard guard(r.lock);
        // The creator is copied out under the lock and called after its release. The mutex is not
        // recursive, so a creator that itself used the factory would otherwise deadlock.
        create = r.creators.value(TKey{kind, int(type)});
        if (!create)
            create = r.creators.value(TKey{kind, int(ftUnknown)});
    }
    if (create)
        return create(request);
    // A known kind without a creator is a normal case and stays silent.
    if (!IsKnownKind(kind) && request.Log)
        request.Log(QStringLiteral("Spalte \"%1\": Editorart \"%2\" ist unbekannt, die Zelle wird als Text bearbeitet")
                .arg(request.ColumnName, request.Editor.Kind));
    return nullptr;
}

QString TGridCellEditorFactory::DefaultKind(TFieldType type)
{
    switch (type) {
    case ftBoolean: return GridEditorKind::Check;
    case ftDate: case ftDateTime: case ftTimeStamp: return GridEditorKind::Date;
    case ftTime: return GridEditorKind::Time;
    case ftMemo: case ftWideMemo: return GridEditorKind::Memo;
    case ftBlob: case ftBytes: case ftVarBytes: return GridEditorKind::Blob;
    default: break;
    }
    return GridEditorKind::Default;
}

bool TGridCellEditorFactory::DefaultReadOnly(TFieldType type)
{
    // The same types that DefaultKind maps to the blob editor; memo types stay editable.
    return type == ftBlob || type == ftBytes || type == ftVarBytes;
}
