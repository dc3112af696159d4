// The tree list's stored arrangement: column widths, visibility and order in the shared
// versioned-JSON envelope; bytes it cannot read change nothing.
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

namespace {

const QString kStoreFormat = QStringLiteral("QorTreeListStore");
const QString kStoreSection = QStringLiteral("TreeView");

} // namespace

// --- stored arrangement

QByteArray TTreeList::StoreToStream(const QString& storeName) const
{
    QJsonObject o;
    o[u"section"] = kStoreSection;
    o[u"storeName"] = storeName;
    QJsonArray columns;
    for (int i = 0; i < ColumnCount(); ++i) {
        const TGridColumn& c = Column(i);
        // A shown column stores the width the header has now, which the user may have dragged. The
        // section of a hidden column measures 0, so there the column's own Width is stored; this
        // also holds for the preview column.
        columns.append(QJsonObject{{QStringLiteral("name"), c.Name},
                                   {QStringLiteral("field"), c.FieldName},
                                   {QStringLiteral("width"), ColumnShown(i) ? header()->sectionSize(i) : c.Width},
                                   {QStringLiteral("visible"), c.Visible},
                                   {QStringLiteral("position"), header()->visualIndex(i)}});
    }
    o[u"columns"] = columns;
    return GridStoreEnvelope::Write(o, {kStoreFormat, kStoreVersion, kMaxStoreBytes});
}

void TTreeList::RestoreFromStream(const QByteArray& bytes, const QString& storeName)
{
    const QString who = objectName().isEmpty() ? QStringLiteral("TTreeList") : objectName();
    // Throws out of RestoreFromStream, so the code after a call to it is not reached. All calls
    // come before the first change to a column.
    auto fail = [&](const QString& why) {
        throw EGridStoreError(QStringLiteral("Das gespeicherte Baumlayout von %1 kann nicht gelesen werden: %2").arg(who, why));
    };
    const QJsonObject o = GridStoreEnvelope::Read(
        bytes, {kStoreFormat, kStoreVersion, kMaxStoreBytes},
        [&](GridStoreEnvelope::TFault fault, const QString& detail) {
            switch (fault) {
            case GridStoreEnvelope::TFault::TooLarge: fail(QStringLiteral("%1 Bytes").arg(detail)); break;
            case GridStoreEnvelope::TFault::NotOurs: fail(QStringLiteral("kein gespeichertes Baumlayout dieses Programms")); break;
            case GridStoreEnvelope::TFault::Version: fail(QStringLiteral("Formatversion %1 ist unbekannt").arg(detail)); break;
            }
        },
        [](const QJsonObject& stored) { return stored.value(u"section").toString() == kStoreSection; });
    Q_UNUSED(storeName); // the store name keys the row, the bytes hold one section
    // Read everything first, apply after: bad bytes change nothing.
    struct TItem
    {
        // Points into the tree's own columns; none is added or removed between reading the entry
        // and applying it.
        TGridColumn* column;
        int width;
        bool visible;
        int position;
    };
    std::vector<TItem> items;
    for (const QJsonValue& v : o.value(u"columns").toArray()) {
        if (!v.isObject())
            fail(QStringLiteral("ein Spalteneintrag ist kein Objekt"));
        const QJsonObject c = v.toObject();
        // The name decides; the field name is the second try, for a column that has since been
        // given another name.
        TGridColumn* column = ColumnByName(c.value(u"name").toString());
        if (!column && !c.value(u"field").toString().isEmpty())
            column = ColumnByFieldName(c.value(u"field").toString());
        if (!column)
            continue; // a column the tree no longer has
        // A missing or non-numeric width becomes -1 and fails like any width outside 0 to 100000,
        // and the whole layout is then refused. A missing "visible" counts as true, and a missing
        // position becomes -1, which leaves the column where it is.
        const int width = c.value(u"width").toInt(-1);
        if (width < 0 || width > 100000)
            fail(QStringLiteral("Breite %1").arg(width));
        items.push_back({column, width, c.value(u"visible").toBool(true), c.value(u"position").toInt(-1)});
    }
    BeginUpdate();
    for (const TItem& item : items) {
        // The stored width may be smaller than the column allows today, so MinWidth wins.
        item.column->Width = std::max(item.width, item.column->MinWidth);
        item.column->Visible = item.visible;
    }
    // Moving in ascending order of position keeps what is already placed: a later move goes
    // further right and does not shift the sections before it. With A B C on screen and C=0, A=1,
    // B=2 stored, moving C gives C A B, and the other two moves change nothing.
    std::sort(items.begin(), items.end(), [](const TItem& a, const TItem& b) { return a.position < b.position; });
    for (const TItem& item : items)
        if (item.position >= 0 && item.position < ColumnCount())
            header()->moveSection(header()->visualIndex(ColumnIndex(item.column)), item.position);
    EndUpdate();
    // Width and Visible were set on the column objects alone; this call carries them to the header
    // and repaints.
    ItemsChanged();
}
