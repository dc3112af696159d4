#pragma once
// The main menu as the table `mainmenu` defines it: nodes and entries, each under its
// parent (`mm_parent`, none or 0 for the top level) in the order of `mm_posi`, then
// `mm_id`. Hidden and deletion-marked rows are left out, and so is everything below them.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QSet>
#include <functional>
#include <optional>

class TQorDatabase;

struct TMainMenuEntry {
    int Id = 0;
    int Parent = 0;
    int Posi = 0;
    QString Text;
    std::optional<int> Action; // none: a menu node (or, with a procedure, a module entry)
    QString Library;           // module file
    QString Proc;              // entry point (or the id the action needs)
    QStringList Params;        // name=value lines from `mm_config`
    QString FormClassName;     // `mm_formclassname`: the class of the form the entry opens
    bool CheckRights = false;     // `mm_checkrights`: the entry's rights decide who may use it
    bool InheritedRights = false; // `mm_inheritedrights`: the parent entry's rights decide

    // A row that starts a module entry point (action none or 0 with a procedure).
    bool StartsModule() const { return Action.value_or(0) == 0 && !Proc.isEmpty(); }
    // A row meant to start a module entry point that names none.
    bool LacksEntryPoint() const { return Action.value_or(0) == 0 && Proc.trimmed().isEmpty() && !IsNode(); }
    // A row that only groups other rows.
    bool IsNode() const { return !Action.has_value() && Proc.isEmpty(); }
};

class TMainMenuTree
{
public:
    static TMainMenuTree Load(TQorDatabase& db);
    // Builds the tree from rows in any order (used by Load).
    static TMainMenuTree FromRows(QList<TMainMenuEntry> rows);

    // Ids of the entries below `parentId` (0: the top level), in menu order.
    QList<int> Children(int parentId = 0) const { return m_children.value(parentId); }
    // The entry with the id, or nullptr when it is not part of the menu.
    const TMainMenuEntry* Find(int id) const;
    // The first entry (in menu order) whose text equals `text` without regard to case.
    const TMainMenuEntry* FindByText(const QString& text) const;
    // An id ("42") or a text.
    const TMainMenuEntry* FindByIdOrText(const QString& idOrText) const;
    int Count() const { return int(m_entries.size()); }

    // The ids of the entries the user may see and start. An entry is permitted when its
    // parent is and, for an entry whose rights are checked, when `allows` says yes for
    // the entry whose rights apply: the entry itself, or with inherited rights the
    // nearest entry above it that does not inherit.
    QSet<int> Permitted(const std::function<bool(int rightsId)>& allows) const;
    // The first module entry (in menu order) that opens forms of the class (case ignored).
    const TMainMenuEntry* FindByFormClass(const QString& className) const;
    // Among those entries the first in `permitted`; when none is permitted the first of
    // them all (so a refusal can name it), nullptr when none opens the class.
    const TMainMenuEntry* FindByFormClass(const QString& className, const QSet<int>& permitted) const;
    // The parameter lines a module started through `entry` receives: the entry's own lines,
    // then the name/value pairs given; each name once (case ignored), a given value
    // replacing the entry's in its place, new names after the entry's.
    static QStringList ModuleParams(const TMainMenuEntry& entry, const QStringList& namesAndValues);
    // The entry whose rights apply to the entry.
    int RightsId(int id) const;

private:
    QHash<int, TMainMenuEntry> m_entries;
    QHash<int, QList<int>> m_children;
    QList<int> m_order; // depth-first menu order
};
