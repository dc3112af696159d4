#pragma once
#include "QorPlatformGridExport.h"
// One node of a tree list. Nodes are owned by their parent (the tree's invisible root at
// the top); a node keeps its index among its siblings so that item models and traversal
// need no searching. Values are held per column (unbound) or per dataset field (bound).
#include "platform/data/DataTypes.h"

#include <QObject>
#include <QVariant>
#include <memory>
#include <vector>

class TTreeList;

class QORPLATFORMGRID_EXPORT TTreeListNode : public QObject
{
    Q_OBJECT

public:
    ~TTreeListNode() override;

    TTreeList* TreeList() const { return m_tree; }
    // Null for the tree's root and for the root's own children's parent query (see IsRoot).
    TTreeListNode* Parent() const { return m_parent; }
    bool IsRoot() const { return m_parent == nullptr; }
    int Count() const { return int(m_children.size()); }
    bool HasChildren() const { return !m_children.empty(); }
    TTreeListNode* Item(int i) const { return m_children[size_t(i)].get(); }
    // Position among the siblings.
    int Index() const { return m_index; }
    // 0 for the children of the root.
    int Level() const;

    TTreeListNode* GetFirstChild() const { return m_children.empty() ? nullptr : m_children.front().get(); }
    TTreeListNode* GetLastChild() const { return m_children.empty() ? nullptr : m_children.back().get(); }
    TTreeListNode* GetNextSibling() const;
    TTreeListNode* GetPrevSibling() const;
    // Pre-order traversal over all nodes, collapsed ones included; null past either end.
    TTreeListNode* GetNext() const;
    TTreeListNode* GetPrev() const;
    // True when node is this node or lies below it.
    bool HasAsParent(const TTreeListNode* node) const;

    // Expanded state (the tree's view follows).
    bool Expanded() const { return m_expanded; }
    void SetExpanded(bool on);
    void Expand(bool recurse);
    void Collapse(bool recurse);

    // The node's own visibility flag (a form may hide nodes); IsVisible adds the find
    // panel's filter and the expansion of all parents.
    bool Visible() const { return m_visible; }
    void SetVisible(bool on);
    bool IsVisible() const;
    bool Filtered() const { return m_filtered; }

    int ImageIndex = -1;

    // Value of a tree column (bound: the value of the column's field in this node's record).
    QVariant Values(int column) const;
    // Unbound trees only: sets the value of a column (raises for a bound tree).
    void SetValue(int column, const QVariant& value);
    // Unbound trees only: a new last child.
    TTreeListNode* AddChild();
    // The record of a bound node (its row id); null for unbound nodes.
    TBookmark Bookmark() const { return m_bookmark; }
    const QVariant& Key() const { return m_key; }

private:
    friend class TTreeList;
    friend class TTreeListBuilder;
    explicit TTreeListNode(TTreeList* tree);
    void Adopt(std::unique_ptr<TTreeListNode> child);
    std::unique_ptr<TTreeListNode> Release(int index);
    void Renumber(int from);
    TTreeListNode* LastDescendant() const;

    TTreeList* m_tree;
    TTreeListNode* m_parent = nullptr;
    std::vector<std::unique_ptr<TTreeListNode>> m_children;
    int m_index = 0;
    bool m_expanded = false;
    bool m_visible = true;
    bool m_filtered = false; // hidden by the find panel's filter
    std::vector<QVariant> m_values;
    TBookmark m_bookmark;
    QVariant m_key;
};
