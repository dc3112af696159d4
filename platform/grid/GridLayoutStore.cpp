// The stored arrangement of a banded grid view (bands, columns, sorting, grouping and
// summaries) in the versioned JSON envelope shared with tree lists and filters.
#include "platform/grid/GridLayoutStore.h"
#include "platform/grid/GridBandedView.h"
#include "platform/grid/GridBandedView.Private.h"
#include "platform/grid/GridCellEditorFactory.h"
#include "platform/grid/GridStoreEnvelope.h"
#include "platform/grid/GridValueText.h"
#include "platform/grid/GridFilterWidgets.h"

#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/data/ValueCompare.h"
#include "platform/ui/EventBoundary.h"
#include "platform/ui/PlainText.h"
#include "platform/widgets/KitControls.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>

namespace {

const QString kStoreFormat = QStringLiteral("qor.gridview");

// The words are part of the stored format. Read compares with its own "asc", "desc" and "none", so
// a word changed here alone makes it reject what Write produced.
QString SortOrderName(TGridSortOrder order)
{
    switch (order) {
    case TGridSortOrder::Ascending: return QStringLiteral("asc");
    case TGridSortOrder::Descending: return QStringLiteral("desc");
    case TGridSortOrder::None: break;
    }
    return QStringLiteral("none");
}

// Read finds a kind by calling this for each candidate in its list. A new kind needs a case here
// and an entry there; without the case it would be stored as "none".
QString SummaryKindName(TGridSummaryKind kind)
{
    switch (kind) {
    case TGridSummaryKind::Sum: return QStringLiteral("sum");
    case TGridSummaryKind::Min: return QStringLiteral("min");
    case TGridSummaryKind::Max: return QStringLiteral("max");
    case TGridSummaryKind::Count: return QStringLiteral("count");
    case TGridSummaryKind::Average: return QStringLiteral("avg");
    case TGridSummaryKind::None: break;
    }
    return QStringLiteral("none");
}

// Being noreturn, it lets the readers below call it in a branch or switch case without a return or
// break after it.
[[noreturn]] void StoreFail(const QString& view, const QString& what)
{
    throw EGridStoreError(QStringLiteral("Gespeicherte Ansicht \"%1\" kann nicht gelesen werden: %2").arg(view, what));
}

// Write and Read take the same description, so identifier, version and size limit agree on both
// sides.
const GridStoreEnvelope::TFormat& StoreFormat()
{
    static const GridStoreEnvelope::TFormat format{kStoreFormat, TGridBandedView::kStoreVersion, TGridBandedView::kMaxStoreBytes};
    return format;
}

} // namespace

// Bands go out in list order, because Read matches them by index and the "band" value of a column
// is an index into that list. Columns carry only their arrangement: captions, editors and styles
// are not stored.
QByteArray TGridLayoutStore::Write(const TGridBandedView& view)
{
    QJsonObject o;
    o[u"storeName"] = view.StoreName();
    QJsonArray bands;
    for (const TGridBand& b : view.m_impl->bands)
        bands.append(QJsonObject{{QStringLiteral("name"), b.Name}, {QStringLiteral("caption"), b.Caption}, {QStringLiteral("width"), b.Width},
                                 {QStringLiteral("visible"), b.Visible}, {QStringLiteral("position"), b.Position}});
    o[u"bands"] = bands;
    QJsonArray columns;
    for (const auto& c : view.m_impl->columns)
        columns.append(QJsonObject{{QStringLiteral("name"), c->Name}, {QStringLiteral("field"), c->FieldName}, {QStringLiteral("width"), c->Width},
                                   {QStringLiteral("visible"), c->Visible}, {QStringLiteral("band"), c->BandIndex}, {QStringLiteral("row"), c->RowIndex},
                                   {QStringLiteral("col"), c->ColIndex}, {QStringLiteral("sortOrder"), SortOrderName(c->SortOrder)},
                                   {QStringLiteral("sortIndex"), c->SortIndex}, {QStringLiteral("groupIndex"), c->GroupIndex}});
    o[u"columns"] = columns;
    auto summaries = [](const QList<TGridSummaryItem>& items) {
        QJsonArray a;
        for (const TGridSummaryItem& s : items)
            a.append(QJsonObject{{QStringLiteral("field"), s.FieldName}, {QStringLiteral("kind"), SummaryKindName(s.Kind)}, {QStringLiteral("format"), s.Format},
                                 {QStringLiteral("column"), s.ColumnName}});
        return a;
    };
    o[u"footerSummaries"] = summaries(view.m_impl->controller->FooterSummaries());
    o[u"groupSummaries"] = summaries(view.m_impl->controller->GroupSummaries());
    return GridStoreEnvelope::Write(o, StoreFormat());
}

// Works in two passes. The first turns the bytes into local bands, columns and summaries and
// checks each value; the second merges them into the view. Bands come before columns in both,
// since columns refer to them by index.
void TGridLayoutStore::Read(TGridBandedView& target, const QByteArray& bytes)
{
    // Taken from the target for the messages; the stored "storeName" is not consulted, so a layout
    // can be read into a view of another name.
    const QString view = target.StoreName();
    const QJsonObject o = GridStoreEnvelope::Read(bytes, StoreFormat(), [&](GridStoreEnvelope::TFault fault, const QString& detail) {
        switch (fault) {
        case GridStoreEnvelope::TFault::TooLarge: StoreFail(view, QStringLiteral("%1 Bytes").arg(detail));
        case GridStoreEnvelope::TFault::NotOurs: StoreFail(view, QStringLiteral("keine gespeicherte Ansicht dieses Programms"));
        case GridStoreEnvelope::TFault::Version: StoreFail(view, QStringLiteral("Formatversion %1 ist unbekannt").arg(detail));
        }
    });

    // A missing key gives the fallback, so a record may leave settings out. A key that is present
    // must be a whole number from lo to hi; an explicit null is not undefined and is rejected.
    auto intOf = [&](const QJsonObject& item, const char16_t* key, int lo, int hi, int fallback) {
        const QJsonValue v = item.value(QStringView(key));
        if (v.isUndefined())
            return fallback;
        // toInt() returns 0 for a number that is not whole, so comparing it with the double
        // catches fractions: 2.5 is checked against 0 and fails.
        if (!v.isDouble() || v.toDouble() != double(v.toInt()) || v.toInt() < lo || v.toInt() > hi)
            StoreFail(view, QStringLiteral("\"%1\" außerhalb des Bereichs").arg(QStringView(key)));
        return v.toInt();
    };
    // A missing key reads as an empty string, which the callers below treat as "not given"; a
    // number or null raises the error.
    auto stringOf = [&](const QJsonObject& item, const char16_t* key) {
        const QJsonValue v = item.value(QStringView(key));
        if (!v.isUndefined() && !v.isString())
            StoreFail(view, QStringLiteral("\"%1\" ist kein Text").arg(QStringView(key)));
        return v.toString();
    };
    auto boolOf = [&](const QJsonObject& item, const char16_t* key, bool fallback) {
        const QJsonValue v = item.value(QStringView(key));
        if (v.isUndefined())
            return fallback;
        if (!v.isBool())
            StoreFail(view, QStringLiteral("\"%1\" ist kein Kennzeichen").arg(QStringView(key)));
        return v.toBool();
    };
    // Reads from the top-level object. A missing list counts as empty, so the merge then leaves
    // that part of the view as it is; a wrong type or more than max entries fails.
    auto arrayOf = [&](const char16_t* key, int max) {
        const QJsonValue v = o.value(QStringView(key));
        if (v.isUndefined())
            return QJsonArray();
        if (!v.isArray() || v.toArray().size() > max)
            StoreFail(view, QStringLiteral("\"%1\"").arg(QStringView(key)));
        return v.toArray();
    };

    // Read everything first, then apply: bytes that fail half way change nothing.
    std::vector<TGridBand> bands;
    for (const QJsonValue& v : arrayOf(u"bands", 1000)) {
        if (!v.isObject())
            StoreFail(view, QStringLiteral("ein Band ist kein Objekt"));
        const QJsonObject b = v.toObject();
        TGridBand band;
        band.Name = stringOf(b, u"name");
        band.Caption = stringOf(b, u"caption");
        band.Width = intOf(b, u"width", 0, 100000, 0);
        band.Visible = boolOf(b, u"visible", true);
        // Without a stored position a band takes its place in the list: the third one read gets 2,
        // as two are already in the vector.
        band.Position = intOf(b, u"position", 0, 1000, int(bands.size()));
        bands.push_back(band);
    }
    std::vector<TGridColumn> columns;
    for (const QJsonValue& v : arrayOf(u"columns", 10000)) {
        if (!v.isObject())
            StoreFail(view, QStringLiteral("eine Spalte ist kein Objekt"));
        const QJsonObject c = v.toObject();
        TGridColumn column;
        column.Name = stringOf(c, u"name");
        column.FieldName = stringOf(c, u"field");
        // The merge finds a column by name or by field, so a record with neither could not be
        // matched.
        if (column.Name.isEmpty() && column.FieldName.isEmpty())
            StoreFail(view, QStringLiteral("eine Spalte ohne Namen und Feld"));
        column.Width = intOf(c, u"width", 0, 100000, 100);
        column.Visible = boolOf(c, u"visible", true);
        // The index must point at a band read above: with three bands 0 to 2 pass, with none only
        // 0.
        column.BandIndex = intOf(c, u"band", 0, std::max(int(bands.size()), 1) - 1, 0);
        column.RowIndex = intOf(c, u"row", 0, 100, 0);
        column.ColIndex = intOf(c, u"col", 0, 10000, 0);
        // A missing order arrives here as an empty string and leaves the column unsorted, just as
        // "none" does; any other unknown word is an error.
        const QString order = stringOf(c, u"sortOrder");
        if (order == u"asc")
            column.SortOrder = TGridSortOrder::Ascending;
        else if (order == u"desc")
            column.SortOrder = TGridSortOrder::Descending;
        else if (!order.isEmpty() && order != u"none")
            StoreFail(view, QStringLiteral("Sortierfolge \"%1\"").arg(order));
        column.SortIndex = intOf(c, u"sortIndex", -1, 10000, -1);
        column.GroupIndex = intOf(c, u"groupIndex", -1, 10000, -1);
        columns.push_back(column);
    }
    auto readSummaries = [&](const char16_t* key) {
        QList<TGridSummaryItem> items;
        for (const QJsonValue& v : arrayOf(key, 10000)) {
            if (!v.isObject())
                StoreFail(view, QStringLiteral("eine Zusammenfassung ist kein Objekt"));
            const QJsonObject s = v.toObject();
            TGridSummaryItem item;
            item.FieldName = stringOf(s, u"field");
            item.Format = stringOf(s, u"format");
            item.ColumnName = stringOf(s, u"column");
            const QString kind = stringOf(s, u"kind");
            // Unlike the sort order, the kind is mandatory: a missing one is an empty string,
            // which equals none of the names and so fails.
            bool known = false;
            for (TGridSummaryKind k : {TGridSummaryKind::None, TGridSummaryKind::Sum, TGridSummaryKind::Min, TGridSummaryKind::Max,
                                       TGridSummaryKind::Count, TGridSummaryKind::Average})
                if (kind == SummaryKindName(k)) {
                    item.Kind = k;
                    known = true;
                }
            if (!known)
                StoreFail(view, QStringLiteral("Zusammenfassungsart \"%1\"").arg(kind));
            items.append(item);
        }
        return items;
    };
    // The last values taken from the bytes. Any new check that can reject them belongs before the
    // view is touched below.
    const QList<TGridSummaryItem> footer = readSummaries(u"footerSummaries");
    const QList<TGridSummaryItem> group = readSummaries(u"groupSummaries");

    target.HideEditor(false);
    target.BeginUpdate();
    // Bands are matched by index, not by name. With two bands in the view and three stored, the
    // first two are updated and the third is appended; surplus bands of the view stay.
    for (size_t i = 0; i < bands.size(); ++i) {
        if (i < target.m_impl->bands.size()) {
            TGridBand& b = target.m_impl->bands[i];
            // An empty stored caption keeps the present one, and so does an empty name below.
            // Width, visibility and position are taken over even when they are only the fallbacks
            // from reading.
            b.Caption = bands[i].Caption.isEmpty() ? b.Caption : bands[i].Caption;
            b.Width = bands[i].Width;
            b.Visible = bands[i].Visible;
            b.Position = bands[i].Position;
            if (!bands[i].Name.isEmpty())
                b.Name = bands[i].Name;
        } else {
            target.m_impl->bands.push_back(bands[i]);
        }
    }
    // Which fields exist is known only with a dataset that has its fields; without one
    // every stored column is kept.
    const TDataSource* source = target.m_impl->controller->DataSource();
    const TDataSet* fieldsOf = source ? source->DataSet() : nullptr;
    const bool fieldsKnown = fieldsOf && fieldsOf->Fields().Count() > 0;
    QStringList skipped;
    for (const TGridColumn& stored : columns) {
        // The name decides first and the field is the second try, so a renamed column is still
        // found by its field.
        TGridColumn* column = stored.Name.isEmpty() ? nullptr : target.ColumnByName(stored.Name);
        if (!column && !stored.FieldName.isEmpty())
            column = target.ColumnByFieldName(stored.FieldName);
        // Only a column without a counterpart in the view can be skipped. One that is already
        // there receives its stored arrangement even if the dataset lacks its field.
        if (!column && fieldsKnown && !stored.FieldName.isEmpty() && !fieldsOf->FindField(stored.FieldName)) {
            skipped.append(stored.FieldName);
            continue;
        }
        if (!column) {
            column = &target.CreateColumn(stored.FieldName, stored.BandIndex);
            // The stored name is put on the new column so that the next read finds it by name.
            if (!stored.Name.isEmpty())
                column->Name = stored.Name;
        }
        column->Width = stored.Width;
        column->Visible = stored.Visible;
        column->BandIndex = std::min(stored.BandIndex, int(target.m_impl->bands.size()) - 1);
        column->RowIndex = stored.RowIndex;
        column->ColIndex = stored.ColIndex;
        column->SortOrder = stored.SortOrder;
        // A sort index means nothing without an order: "none" stored with index 2 ends as -1.
        column->SortIndex = stored.SortOrder == TGridSortOrder::None ? -1 : stored.SortIndex;
        column->GroupIndex = stored.GroupIndex;
    }
    // Only items not yet present are added, so reading the same bytes twice does not double the
    // summaries, and those of the view remain.
    for (const TGridSummaryItem& s : footer)
        if (!target.m_impl->controller->FooterSummaries().contains(s))
            target.m_impl->controller->FooterSummaries().append(s);
    for (const TGridSummaryItem& s : group)
        if (!target.m_impl->controller->GroupSummaries().contains(s))
            target.m_impl->controller->GroupSummaries().append(s);
    // The lists were changed directly, so the controller is told once, after both are complete and
    // before the update block ends.
    target.m_impl->controller->SummariesChanged();
    target.EndUpdate();
    if (!skipped.isEmpty()) {
        // The message gives the full count but at most ten names: with 12 skipped columns it says
        // 12, lists ten and adds ", ...".
        const QStringList shown = skipped.mid(0, 10);
        target.Log(QStringLiteral("Gespeicherte Ansicht \"%1\": %2 Spalten übergangen, ihre Felder sind nicht in der Datenmenge (%3%4)")
                .arg(view)
                .arg(skipped.size())
                .arg(shown.join(QStringLiteral(", ")), skipped.size() > shown.size() ? QStringLiteral(", ...") : QString()));
    }
}
