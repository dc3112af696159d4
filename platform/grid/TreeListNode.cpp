/*
 * Keeps the hierarchy of a tree: parent links, owned child lists and sibling indexes, and the
 * pre-order walks over them. Adopt and Release change the child lists and keep m_parent and
 * m_index right, which the sibling, level and traversal queries rely on instead of searching.
 * Changes of the expanded flag, the visible flag and the values are stored first and then reported
 * to the owning tree. A node without a parent stands for the invisible root, which the backward
 * walk leaves out.
 */
#include "platform/grid/TreeListNode.h"

#include "platform/grid/TreeList.h"

TTreeListNode::TTreeListNode(TTreeList* tree)
    : m_tree(tree)
{
}

TTreeListNode::~TTreeListNode()
{
    // Children are released one level at a time so that a very deep chain does not
    // recurse through the destructors.
    std::vector<std::unique_ptr<TTreeListNode>> pending = std::move(m_children);
    while (!pending.empty()) {
        std::unique_ptr<TTreeListNode> node = std::move(pending.back());
        pending.pop_back();
        // The node dies at the end of this turn without children, so its own destructor finds
        // nothing to descend into.
        for (auto& child : node->m_children)
            pending.push_back(std::move(child));
        node->m_children.clear();
    }
}

int TTreeListNode::Level() const
{
    // Starting at -1 makes up for the invisible root: the root itself gives -1, its children 0,
    // their children 1.
    int level = -1;
    for (const TTreeListNode* n = m_parent; n; n = n->m_parent)
        ++level;
    return level;
}

TTreeListNode* TTreeListNode::GetNextSibling() const
{
    if (!m_parent || m_index + 1 >= m_parent->Count())
        return nullptr;
    return m_parent->Item(m_index + 1);
}

TTreeListNode* TTreeListNode::GetPrevSibling() const
{
    if (!m_parent || m_index == 0)
        return nullptr;
    return m_parent->Item(m_index - 1);
}

TTreeListNode* TTreeListNode::GetNext() const
{
    if (!m_children.empty())
        return m_children.front().get();
    // Without children to enter, climb until this node or an ancestor has a next sibling. Reaching
    // the root ends the walk with null.
    for (const TTreeListNode* n = this; n && n->m_parent; n = n->m_parent)
        if (TTreeListNode* sibling = n->GetNextSibling())
            return sibling;
    return nullptr;
}

TTreeListNode* TTreeListNode::LastDescendant() const
{
    const TTreeListNode* n = this;
    while (!n->m_children.empty())
        n = n->m_children.back().get();
    return const_cast<TTreeListNode*>(n);
}

TTreeListNode* TTreeListNode::GetPrev() const
{
    if (!m_parent)
        return nullptr;
    if (TTreeListNode* sibling = GetPrevSibling())
        return sibling->LastDescendant();
    return m_parent->m_parent ? m_parent : nullptr; // the invisible root is no node of the list
}

// Walks upwards from this node, so the answer is true for the node itself and for its ancestors;
// the cost is the depth, not the size of the tree.
bool TTreeListNode::HasAsParent(const TTreeListNode* node) const
{
    for (const TTreeListNode* n = this; n; n = n->m_parent)
        if (n == node)
            return true;
    return false;
}

void TTreeListNode::SetExpanded(bool on)
{
    if (m_expanded == on)
        return;
    m_expanded = on;
    if (m_tree)
        m_tree->NodeExpandedChanged(this);
}

void TTreeListNode::Expand(bool recurse)
{
    SetExpanded(true);
    if (!recurse)
        return;
    // The pre-order walk has left the subtree at the first node that no longer has this one above
    // it.
    for (TTreeListNode* n = GetFirstChild(); n && n->HasAsParent(this); n = n->GetNext())
        n->SetExpanded(true);
}

void TTreeListNode::Collapse(bool recurse)
{
    if (recurse)
        for (TTreeListNode* n = GetFirstChild(); n && n->HasAsParent(this); n = n->GetNext())
            n->SetExpanded(false);
    SetExpanded(false);
}

void TTreeListNode::SetVisible(bool on)
{
    if (m_visible == on)
        return;
    m_visible = on;
    if (m_tree)
        m_tree->NodeVisibilityChanged(this);
}

bool TTreeListNode::IsVisible() const
{
    if (!m_visible || m_filtered)
        return false;
    // The loop stops before the root, so the root's own flags hide nothing.
    for (const TTreeListNode* p = m_parent; p && p->m_parent; p = p->m_parent)
        if (!p->m_expanded || !p->m_visible || p->m_filtered)
            return false;
    return true;
}

QVariant TTreeListNode::Values(int column) const
{
    return m_tree ? m_tree->NodeValue(this, column) : QVariant();
}

void TTreeListNode::SetValue(int column, const QVariant& value)
{
    if (m_tree && m_tree->IsBound())
        throw ETreeListError(QStringLiteral("TTreeListNode.SetValue: die Baumliste %1 ist an eine Datenmenge gebunden; stattdessen den Datensatz ändern")
                                 .arg(m_tree->objectName()));
    if (column < 0)
        throw ETreeListError(QStringLiteral("TTreeListNode.SetValue: Spalte %1 außerhalb des Bereichs").arg(column));
    // Setting column 3 of a node without values makes four entries; 0 to 2 stay invalid variants.
    if (size_t(column) >= m_values.size())
        m_values.resize(size_t(column) + 1);
    m_values[size_t(column)] = value;
    if (m_tree)
        m_tree->NodeValuesChanged(this);
}

TTreeListNode* TTreeListNode::AddChild()
{
    if (!m_tree)
        throw ETreeListError(QStringLiteral("TTreeListNode.AddChild: der Knoten gehört zu keiner Baumliste"));
    return m_tree->AddNodeTo(this);
}

void TTreeListNode::Adopt(std::unique_ptr<TTreeListNode> child)
{
    child->m_parent = this;
    child->m_index = int(m_children.size());
    m_children.push_back(std::move(child));
}

// The caller takes over ownership and must pass a valid index. Taking index 1 out of four children
// renumbers the old 2 and 3 to 1 and 2.
std::unique_ptr<TTreeListNode> TTreeListNode::Release(int index)
{
    std::unique_ptr<TTreeListNode> node = std::move(m_children[size_t(index)]);
    m_children.erase(m_children.begin() + index);
    node->m_parent = nullptr;
    Renumber(index);
    return node;
}

void TTreeListNode::Renumber(int from)
{
    for (size_t i = size_t(from); i < m_children.size(); ++i)
        m_children[i]->m_index = int(i);
}
