/*
 * Builds the main menu as a tree from database rows and answers lookups and rights questions on
 * it. Load reads the rows and passes them to FromRows, which sorts them and keeps those reachable
 * from the top level, parent 0. The result is an entry table plus m_order, the ids in depth-first
 * menu order. The text and form-class searches walk m_order, so the first match in the menu wins,
 * and Permitted relies on it to meet parents before children.
 */
#include "host/MainMenuTree.h"

#include "outside/Gorvath280/QorDB.h"

#include <QRegularExpression>
#include <algorithm>
#include <tuple>

namespace {

// The shown caption: the translated text when the row has a text number, else its text.
const char* const kMenuSql =
    "SELECT mm_id, coalesce(mm_parent, 0), coalesce(mm_posi, 0), "
    "       coalesce(nullif(CASE WHEN coalesce(mm_textno, 0) > 0 THEN lang_text(mm_textno) END, ''), "
    "                nullif(mm_text, ''), '#' || mm_id), "
    "       mm_action, coalesce(mm_library, ''), coalesce(mm_proc, ''), coalesce(mm_config, ''), "
    "       mm_checkrights, mm_inheritedrights, coalesce(mm_formclassname, '') "
    "  FROM mainmenu "
    " WHERE NOT mm_hide AND NOT mm_hidden AND coalesce(mm_kunde, '') <> 'DELETED'";

// Splits at both Windows and Unix line ends and drops blank lines, so an empty config gives an
// empty list.
QStringList paramLines(const QString& config)
{
    QStringList lines;
    for (const QString& line : config.split(QRegularExpression(QStringLiteral("\r?\n")))) {
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    }
    return lines;
}

} // namespace

TMainMenuTree TMainMenuTree::Load(TQorDatabase& db)
{
    // The columns are read by position below, so a change to the select list in kMenuSql must be
    // matched in the indexes 0 to 10.
    const TPgResult r = db.Select(QString::fromLatin1(kMenuSql));
    QList<TMainMenuEntry> rows;
    rows.reserve(r.RowCount());
    for (int i = 0; i < r.RowCount(); ++i) {
        TMainMenuEntry e;
        e.Id = r.Value(i, 0).toInt();
        e.Parent = r.Value(i, 1).toInt();
        e.Posi = r.Value(i, 2).toInt();
        e.Text = r.Value(i, 3).toString();
        // mm_action is the one column tested for NULL here; a NULL leaves Action at its initial
        // value, which keeps it distinct from a stored 0.
        if (!r.IsNull(i, 4))
            e.Action = r.Value(i, 4).toInt();
        e.Library = r.Value(i, 5).toString().trimmed();
        e.Proc = r.Value(i, 6).toString().trimmed();
        e.Params = paramLines(r.Value(i, 7).toString());
        e.CheckRights = r.Value(i, 8).toBool();
        e.InheritedRights = r.Value(i, 9).toBool();
        e.FormClassName = r.Value(i, 10).toString().trimmed();
        rows << e;
    }
    return FromRows(std::move(rows));
}

TMainMenuTree TMainMenuTree::FromRows(QList<TMainMenuEntry> rows)
{
    std::sort(rows.begin(), rows.end(), [](const TMainMenuEntry& a, const TMainMenuEntry& b) {
        // Id breaks ties between equal positions, so the order does not depend on how the database
        // returned the rows.
        return std::tie(a.Posi, a.Id) < std::tie(b.Posi, b.Id);
    });
    QHash<int, TMainMenuEntry> byId;
    QHash<int, QList<int>> children;
    for (const TMainMenuEntry& e : rows) {
        byId.insert(e.Id, e);
        // A row that names itself as parent is filed under -1 instead of under its own id, which
        // keeps it out of the walk from 0.
        children[e.Parent == e.Id ? -1 : e.Parent] << e.Id;
    }
    // Only what hangs below the top level takes part: rows under a hidden or missing parent
    // and rows in a parent cycle never reach it.
    TMainMenuTree tree;
    QList<int> stack = children.value(0);
    // The stack is read from its end, so lists are reversed to bring the lowest position out
    // first. With top entries 1 and 2 and entry 5 below 1, the stack goes from [2, 1] to [2, 5]
    // and the order becomes 1, 5, 2.
    std::reverse(stack.begin(), stack.end());
    while (!stack.isEmpty()) {
        const int id = stack.takeLast();
        // An id that occurs in more than one row is taken only once.
        if (tree.m_entries.contains(id))
            continue;
        const TMainMenuEntry& e = byId[id];
        tree.m_entries.insert(id, e);
        tree.m_children[e.Parent] << id;
        tree.m_order << id;
        QList<int> below = children.value(id);
        std::reverse(below.begin(), below.end());
        stack << below;
    }
    return tree;
}

// The pointer leads into the tree's own table, so it must not be used after the tree is gone or
// replaced.
const TMainMenuEntry* TMainMenuTree::Find(int id) const
{
    const auto it = m_entries.constFind(id);
    return it == m_entries.constEnd() ? nullptr : &it.value();
}

const TMainMenuEntry* TMainMenuTree::FindByText(const QString& text) const
{
    for (int id : m_order) {
        const TMainMenuEntry* e = Find(id);
        if (e->Text.compare(text.trimmed(), Qt::CaseInsensitive) == 0)
            return e;
    }
    return nullptr;
}

// Text that parses as a number is looked up only as an id: an entry with the caption "2024" is not
// found by that caption here.
const TMainMenuEntry* TMainMenuTree::FindByIdOrText(const QString& idOrText) const
{
    bool isNumber = false;
    const int id = idOrText.trimmed().toInt(&isNumber);
    if (isNumber)
        return Find(id);
    return FindByText(idOrText);
}

// Climbs while the entry inherits and its parent exists, and returns the id where that stops. If 9
// inherits from 5, 5 inherits from 2 and 2 does not inherit, the result for 9 is 2. An unknown id
// comes back unchanged.
int TMainMenuTree::RightsId(int id) const
{
    // The parent chain is finite: only entries hanging below the top level are kept.
    const TMainMenuEntry* e = Find(id);
    while (e && e->InheritedRights && e->Parent != 0 && Find(e->Parent))
        e = Find(e->Parent);
    return e ? e->Id : id;
}

QSet<int> TMainMenuTree::Permitted(const std::function<bool(int rightsId)>& allows) const
{
    QSet<int> permitted;
    QHash<int, bool> asked; // one question per rights entry
    // m_order is depth-first, so a parent is decided before its children.
    for (int id : m_order) {
        const TMainMenuEntry* e = Find(id);
        // A refused parent takes its whole subtree with it, whatever flags the children have.
        if (e->Parent != 0 && !permitted.contains(e->Parent))
            continue;
        if (e->CheckRights || e->InheritedRights) {
            const int rightsId = RightsId(id);
            // Never null here: id comes from m_order, and RightsId stops at an entry of the tree.
            // If that owner has both flags off, allows is not called and the entry is permitted.
            const TMainMenuEntry* owner = Find(rightsId);
            // An inheriting entry at the top has nobody to inherit from: its own rights apply.
            if (owner->CheckRights || owner->InheritedRights) {
                auto it = asked.find(rightsId);
                // allows runs once per rights owner and its answer is reused, so siblings that
                // inherit from the same parent cost one call.
                if (it == asked.end())
                    it = asked.insert(rightsId, allows(rightsId));
                if (!*it)
                    continue;
            }
        }
        permitted.insert(id);
    }
    return permitted;
}

// Considers only entries that start a module. A blank class name finds nothing; otherwise it would
// match entries whose class name is empty.
const TMainMenuEntry* TMainMenuTree::FindByFormClass(const QString& className) const
{
    if (className.trimmed().isEmpty())
        return nullptr;
    for (int id : m_order) {
        const TMainMenuEntry* e = Find(id);
        if (e && e->StartsModule() && e->FormClassName.compare(className.trimmed(), Qt::CaseInsensitive) == 0)
            return e;
    }
    return nullptr;
}

// Prefers the first match in menu order that is permitted, and falls back to the first match of
// all. A non-null result is therefore no proof of permission; the caller has to check the id
// against the set.
const TMainMenuEntry* TMainMenuTree::FindByFormClass(const QString& className, const QSet<int>& permitted) const
{
    const QString wanted = className.trimmed();
    if (wanted.isEmpty())
        return nullptr;
    const TMainMenuEntry* first = nullptr;
    for (int id : m_order) {
        const TMainMenuEntry* e = Find(id);
        if (!e || !e->StartsModule() || e->FormClassName.compare(wanted, Qt::CaseInsensitive) != 0)
            continue;
        if (permitted.contains(e->Id))
            return e;
        if (!first)
            first = e;
    }
    return first;
}

// Merges the entry's own lines with name and value pairs, the pairs winning. Lines "Mode=1" and
// "X" with the pair "mode", "2" give "mode=2" and "X".
QStringList TMainMenuTree::ModuleParams(const TMainMenuEntry& entry, const QStringList& namesAndValues)
{
    QStringList params;
    QHash<QString, qsizetype> lineOf; // lower-case name -> its line in params
    const auto put = [&](const QString& name, const QString& line) {
        const QString key = name.trimmed().toLower();
        if (key.isEmpty()) {
            params << line; // a line without a name is kept as it stands
            return;
        }
        const auto it = lineOf.constFind(key);
        if (it != lineOf.constEnd()) {
            // Overwrites in place, so the parameter keeps its position. The stored indexes stay
            // valid because params only grows at its end.
            params[*it] = line;
            return;
        }
        lineOf.insert(key, params.size());
        params << line;
    };
    for (const QString& line : entry.Params) {
        const qsizetype eq = line.indexOf(u'=');
        // A line without "=" is passed with an empty name, so it can neither replace another line
        // nor be replaced.
        put(eq < 0 ? QString() : line.left(eq), line);
    }
    // Takes two items at a time; a last name without a value is ignored.
    for (qsizetype i = 0; i + 1 < namesAndValues.size(); i += 2)
        put(namesAndValues[i], namesAndValues[i] + u'=' + namesAndValues[i + 1]);
    return params;
}
