/*
 * Folds names in one helper, so that adding, finding and removing agree on letter case.
 */
#include "outside/Gorvath280/QorBalancedTree.h"

TQorBalancedTree::TQorBalancedTree(bool caseSensitive)
    : m_caseSensitive(caseSensitive)
{
}

QString TQorBalancedTree::key(const QString& name) const
{
    // Simple case folding: one character to one character, so "STRASSE" and "straße"
    // stay two names.
    return m_caseSensitive ? name : name.toCaseFolded();
}

bool TQorBalancedTree::Add(const QString& name, int index)
{
    // emplace leaves an existing entry alone: without case sensitivity, Add("Id", 0) and then
    // Add("ID", 3) returns false, and IndexOf("id") stays 0.
    return m_items.emplace(key(name), index).second;
}

int TQorBalancedTree::IndexOf(const QString& name) const
{
    const auto it = m_items.find(key(name));
    return it == m_items.end() ? -1 : it->second;
}

bool TQorBalancedTree::Find(const QString& name, int& index) const
{
    const auto it = m_items.find(key(name));
    if (it == m_items.end())
        return false;
    index = it->second;
    return true;
}

bool TQorBalancedTree::Remove(const QString& name)
{
    return m_items.erase(key(name)) > 0;
}
