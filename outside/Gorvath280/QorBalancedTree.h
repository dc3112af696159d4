#pragma once
#include "Gorvath280Export.h"
// A name-to-index look-up kept as a balanced search tree: field names of a result to their
// positions, found in logarithmic time. Names are compared without regard to letter case
// unless the tree is made case-sensitive. The first index added under a name stays: a
// second name that differs only in case (or a repeated column name) does not replace it,
// as looking a field up by name finds the first of two equal names.
#include <QString>
#include <map>

class GORVATH280_EXPORT TQorBalancedTree
{
public:
    explicit TQorBalancedTree(bool caseSensitive = false);

    // Adds the name with its index; false (and nothing changes) when the name is present.
    bool Add(const QString& name, int index);
    // The index of the name, -1 when absent.
    int IndexOf(const QString& name) const;
    // True and the index when present; index untouched otherwise.
    bool Find(const QString& name, int& index) const;
    bool Contains(const QString& name) const { return IndexOf(name) >= 0; }
    bool Remove(const QString& name);
    void Clear() { m_items.clear(); }
    int Count() const { return int(m_items.size()); }
    bool CaseSensitive() const { return m_caseSensitive; }

private:
    QString key(const QString& name) const;
    bool m_caseSensitive;
    std::map<QString, int> m_items; // a red-black tree
};
