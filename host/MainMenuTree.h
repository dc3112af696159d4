#pragma once
// The main menu as the table `mainmenu` defines it: nodes and entries, each under its
// parent (`mm_parent`, none or 0 for the top level) in the order of `mm_posi`, then
// `mm_id`. Hidden and deletion-marked rows are left out, and so is everything below them.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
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

    // A row that starts a module entry point (action none or 0 with a procedure).
    bool StartsModule() const { return Action.value_or(0) == 0 && !Proc.isEmpty(); }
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

private:
    QHash<int, TMainMenuEntry> m_entries;
    QHash<int, QList<int>> m_children;
    QList<int> m_order; // depth-first menu order
};
