// The tree list's footer: its summaries over the nodes shown, computed by the grid's shared
// summary accumulator, and their painting.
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

// The list is handed out by reference and edited in place. Nothing is cached from it:
// PaintFooter() asks FooterText() for each summary, which asks FooterValue(), which walks the
// nodes again. A change therefore shows with the footer's next paint, and every paint costs a walk
// for each summary that wants values.
QList<TGridSummaryItem>& TTreeList::FooterSummaries() { return m_impl->footerSummaries; }
QWidget* TTreeList::Footer() const { return m_impl->footer; }

QVariant TTreeList::FooterValue(int index) const
{
    if (index < 0 || index >= m_impl->footerSummaries.size())
        return {};
    const TGridSummaryItem& item = m_impl->footerSummaries[index];
    const TGridColumn* column = item.FieldName.isEmpty() ? nullptr : ColumnByFieldName(item.FieldName);
    if (!column) {
        // Without a column there is one thing left to compute: a Count with no field name, which
        // counts nodes. A field name that fits no column gives an empty value, even for Count.
        if (item.Kind != TGridSummaryKind::Count || !item.FieldName.isEmpty())
            return {};
        qlonglong nodes = 0;
        for (TTreeListNode* n = FirstNode(); n; n = n->GetNext())
            ++nodes;
        return nodes;
    }
    const int c = ColumnIndex(column);
    // The column's type goes in with the kind, so the accumulator knows what values to expect. The
    // walk over the nodes is left out when it wants none.
    TGridSummaryAccumulator summary(item.Kind, ColumnType(c));
    if (summary.WantsValues())
        for (TTreeListNode* n = FirstNode(); n; n = n->GetNext())
            summary.Add(NodeValue(n, c));
    return summary.Result();
}

QString TTreeList::FooterText(int index) const
{
    const QVariant value = FooterValue(index);
    if (value.isNull())
        return {};
    const QString format = m_impl->footerSummaries[index].Format;
    const TGridNumberFormatSettings numbers = TGridNumberFormatSettings::FromLocale(QLocale());
    if (value.metaType() == QMetaType::fromType<TDecimal>())
        return GridNumberFormat::Format(format, value.value<TDecimal>(), numbers);
    // Whole numbers take the way over TDecimal so that a format pattern works for them as it does
    // for decimals. Without a pattern they fall through to the plain display text below.
    if (value.typeId() == QMetaType::LongLong && !format.isEmpty())
        return GridNumberFormat::Format(format, TDecimal(qint64(value.toLongLong())), numbers);
    const TGridColumn* column = !m_impl->footerSummaries[index].ColumnName.isEmpty() ? ColumnByName(m_impl->footerSummaries[index].ColumnName)
                                                                               : ColumnByFieldName(m_impl->footerSummaries[index].FieldName);
    return DisplayText(value, column ? ColumnType(ColumnIndex(column)) : ftUnknown);
}

void TTreeList::PaintFooter(QPainter& painter)
{
    const QRect all = m_impl->footer->rect();
    painter.fillRect(all, palette().color(QPalette::Button));
    painter.setPen(palette().color(QPalette::ButtonText));
    // Texts per shown column first: a sum wider than its column may use the empty footer
    // room to its left; what still does not fit shows as '###', never in part.
    std::vector<std::pair<QRect, QString>> cells;
    // Runs in visual order, so that the neighbour of an entry in cells is also its neighbour on
    // screen; hidden sections are left out for the same reason.
    for (int v = 0; v < header()->count(); ++v) {
        const int c = header()->logicalIndex(v);
        if (c < 0 || c >= ColumnCount() || header()->isSectionHidden(c))
            continue;
        QStringList texts;
        for (int i = 0; i < m_impl->footerSummaries.size(); ++i) {
            const TGridSummaryItem& item = m_impl->footerSummaries[i];
            // The summary stands under ColumnName when that is set, otherwise under the column of
            // its field. Several under one column are joined with "; ".
            const TGridColumn* column = !item.ColumnName.isEmpty() ? ColumnByName(item.ColumnName) : ColumnByFieldName(item.FieldName);
            if (column && column->Visible && ColumnIndex(column) == c)
                texts.append(FooterText(i));
        }
        cells.emplace_back(QRect(header()->sectionViewportPosition(c), 0, header()->sectionSize(c), all.height()),
                           texts.join(QStringLiteral("; ")));
    }
    for (size_t i = 0; i < cells.size(); ++i) {
        if (cells[i].second.isEmpty())
            continue;
        QRect r = cells[i].first.adjusted(3, 0, -3, 0);
        const int needed = painter.fontMetrics().horizontalAdvance(cells[i].second);
        // Takes room from the left, one empty cell at a time, until the text fits or a cell with
        // text is in the way. A cell from 50 to 89 leaves 34 pixels after its margins; a text of
        // 60 takes the empty cell at 0, moves its left edge to 3 and has 84.
        for (size_t j = i; j-- > 0 && needed > r.width();) {
            if (!cells[j].second.isEmpty())
                break;
            // The lower bound of 0 keeps the text out of the part that is scrolled off to the
            // left.
            r.setLeft(std::min(r.left(), std::max(cells[j].first.left() + 3, 0)));
        }
        const QString shown = GridValueText::FitText(cells[i].second, QVariant(0), painter.fontMetrics(), r.width());
        painter.drawText(r, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }
}
