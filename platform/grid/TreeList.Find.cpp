// The tree list's find panel: the line edit over the rows and the nodes it keeps shown
// (a node matches, or one of its descendants does).
#include "platform/grid/TreeList.Private.h"
#include "platform/grid/GridStoreEnvelope.h"
#include "platform/grid/GridSummary.h"
#include "platform/grid/GridValueText.h"

#include "platform/core/Decimal.h"
#include "platform/core/TimeOfDay.h"
#include "platform/core/Timestamp.h"
#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/data/SortKeyColumn.h"
#include "platform/grid/GridFindText.h"
#include "platform/data/ValueCompare.h"
#include "platform/grid/GridNumberFormat.h"
#include "platform/grid/GridExactSum.h"
#include "platform/ui/EventBoundary.h"

#include <QAbstractItemModel>
#include <limits>
#include <numeric>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>

// --- find panel

QLineEdit* TTreeList::FindEdit() const { return m_impl->findEdit; }
QString TTreeList::FindFilterText() const { return m_impl->findText; }

void TTreeList::ShowFindPanel()
{
    // Showing the edit makes no room for it; updateGeometries() then widens the top margin and
    // moves the header down below it.
    m_impl->findEdit->show();
    updateGeometries();
}

void TTreeList::HideFindPanel()
{
    // Hiding touches neither findText nor the nodes' m_filtered, so a filter that is set goes on
    // working without its panel.
    m_impl->findEdit->hide();
    updateGeometries();
}

bool TTreeList::FindPanelVisible() const
{
    // isHidden() asks for the edit's own flag; isVisible() would also be false while the tree
    // itself is not on screen.
    return !m_impl->findEdit->isHidden();
}

bool TTreeList::FindPanelFocused() const
{
    return FindPanelVisible() && m_impl->findEdit->hasFocus();
}

bool TTreeList::MatchesFind(const TTreeListNode* node) const
{
    // Tests this one node and ignores its descendants. Hidden columns hand over an empty text, and
    // a column can be named by its caption or by its field, whatever the case.
    const TGridFindText find(m_impl->findText, m_impl->options.ExtendedFindSyntax);
    return find.Matches(
        ColumnCount(), [&](int c) { return Column(c).Visible ? NodeText(node, c) : QString(); },
        [&](int c, const QString& name) { return ColumnCaption(Column(c)).compare(name, Qt::CaseInsensitive) == 0 || Column(c).FieldName.compare(name, Qt::CaseInsensitive) == 0; });
}

void TTreeList::ApplyFindFilterText(const QString& text)
{
    if (m_impl->findEdit->text() != text) {
        // Without the blocker setText() would emit textChanged, whose handler calls this method
        // again.
        const QSignalBlocker block(m_impl->findEdit);
        m_impl->findEdit->setText(text);
    }
    m_impl->findText = text;
    const TGridFindText find(text, m_impl->options.ExtendedFindSyntax);
    // Children come before their parents in reverse pre-order: a node stays when it or
    // any of its children matches.
    for (TTreeListNode* n = LastNode(); n; n = n->GetPrev()) {
        // An empty search keeps every node, which also brings back the rows an earlier text had
        // hidden.
        bool keep = find.IsEmpty();
        if (!keep)
            for (const auto& child : n->m_children)
                if (!child->m_filtered) {
                    // The child's flag is already the new one, and it covers the child's own
                    // subtree, so looking one level down is enough.
                    keep = true;
                    break;
                }
        if (!keep)
            keep = find.Matches(
                ColumnCount(), [&](int c) { return Column(c).Visible ? NodeText(n, c) : QString(); },
                [&](int c, const QString& name) {
                    return ColumnCaption(Column(c)).compare(name, Qt::CaseInsensitive) == 0 || Column(c).FieldName.compare(name, Qt::CaseInsensitive) == 0;
                });
        const bool filtered = !keep;
        // A node that stays kept is skipped. One that stays filtered is hidden again all the same,
        // because a model reset makes the view forget its hidden rows.
        if (filtered != n->m_filtered || filtered) {
            n->m_filtered = filtered;
            setRowHidden(n->m_index, IndexOf(n->m_parent), !n->m_visible || n->m_filtered);
        }
    }
}
