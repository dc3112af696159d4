// Best fit of the tree list's columns: the header, the nodes shown and a bounded sample.
#include "platform/grid/TreeList.h"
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

// --- best fit

int TTreeList::BestFitWidth(int column) const
{
    // An index out of range gives 0, before Column() is asked for it.
    if (column < 0 || column >= ColumnCount())
        return 0;
    const QFontMetrics fm(font());
    // The caption is measured in the header's font, which may differ from the tree's. It sets the
    // least width, so an empty tree still fits its headers.
    int width = header()->fontMetrics().horizontalAdvance(ColumnCaption(Column(column))) + 16;
    int sampled = 0;
    // Only visible nodes count towards the limit. Wider texts after the first kBestFitSample
    // visible nodes do not affect the result.
    for (const TTreeListNode* n = FirstNode(); n && sampled < kBestFitSample; n = n->GetNext()) {
        if (!n->IsVisible())
            continue;
        ++sampled;
        int w = fm.horizontalAdvance(NodeText(n, column)) + 8;
        // Column 0 also holds the tree indent and the image. At level 2 with an indentation of 20
        // and an image, 60 + 18 = 78 pixels are added.
        if (column == 0)
            w += indentation() * (n->Level() + 1) + (n->ImageIndex >= 0 ? 18 : 0);
        width = std::max(width, w);
    }
    return std::max(width, Column(column).MinWidth);
}

void TTreeList::ApplyBestFit(int column)
{
    // A negative column fits every shown column; hidden ones keep their width.
    for (int c = 0; c < ColumnCount(); ++c)
        if ((column < 0 || c == column) && ColumnShown(c)) {
            // The stored width is set along with the header section so that both agree.
            Column(c).Width = BestFitWidth(c);
            header()->resizeSection(c, Column(c).Width);
        }
}
