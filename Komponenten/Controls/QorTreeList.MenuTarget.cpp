// The tree lists as the context menu meets them: the menu put on the tree, its columns, the
// focused column, the selected records by key (data-bound tree), the marks the menu puts on
// link columns (content style, header glyph, hand cursor) and the moments the data-bound
// tree has them put on (new data source, opened dataset, end of reading).
#include "Komponenten/Controls/QorMenuTarget.Styles.h"
#include "Komponenten/Controls/QorTreeList.h"
#include "Komponenten/QorMainMenu.h"
#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/ui/Component.h"
#include "platform/ui/EventBoundary.h"

#include <QContextMenuEvent>
#include <QHeaderView>

// ------------------------------------------------------------------ both trees

TQorTreeListTarget::TQorTreeListTarget(QWidget* parent)
    : TTreeList(parent)
{
}

QString TQorTreeListTarget::ColumnCaption(int column) const
{
    return column >= 0 && column < ColumnCount() ? TTreeList::ColumnCaption(Column(column)) : QString();
}

bool TQorTreeListTarget::ColumnReadOnly(int column) const
{
    // A column that does not exist counts as read-only, so no caller takes it for an editable one.
    if (column < 0 || column >= ColumnCount())
        return true;
    const TGridColumn& c = Column(column);
    return !c.Editable || c.Editor.ReadOnly;
}

TcxStyle* TQorTreeListTarget::ColumnContentStyle(int column) const
{
    if (column < 0 || column >= ColumnCount())
        return nullptr;
    return QorMenuTargetStyles::ContentStyle(Column(column), m_contentStyles);
}

void TQorTreeListTarget::SetColumnContentStyle(int column, TcxStyle* style)
{
    if (column < 0 || column >= ColumnCount())
        return;
    // Works on the same m_contentStyles that ColumnContentStyle reads, so both must keep passing
    // it.
    QorMenuTargetStyles::SetContentStyle(Column(column), style, Styles(), m_contentStyles);
    viewport()->update();
}

// Builds the key under which a column's header glyph is kept. A column on field OrderNo gives
// "orderno"; without a field, the name colLink gives "@collink"; with neither, the column at index
// 2 gives "#2". The prefixes keep the three kinds apart, and only the last depends on the
// position. Columns on the same field share one glyph. The index must be valid: callers check it
// first.
QString TQorTreeListTarget::GlyphKey(int column) const
{
    const TGridColumn& c = Column(column);
    if (!c.FieldName.isEmpty())
        return c.FieldName.toLower();
    if (!c.Name.isEmpty())
        return u'@' + c.Name.toLower();
    return u'#' + QString::number(column);
}

const QPixmap* TQorTreeListTarget::ColumnHeaderGlyph(int column) const
{
    if (column < 0 || column >= ColumnCount())
        return nullptr;
    return m_headerGlyphs.value(GlyphKey(column));
}

void TQorTreeListTarget::SetColumnHeaderGlyph(int column, const QPixmap* glyph)
{
    if (column < 0 || column >= ColumnCount())
        return;
    // Only the pointer is kept, so the pixmap must outlive its entry here; null removes the entry.
    if (glyph)
        m_headerGlyphs.insert(GlyphKey(column), glyph);
    else
        m_headerGlyphs.remove(GlyphKey(column));
    header()->viewport()->update();
}

void TQorTreeListTarget::SetColumnHidden(int column, bool hidden, bool customizable)
{
    if (column < 0 || column >= ColumnCount())
        return;
    TGridColumn& c = Column(column);
    c.Visible = !hidden;
    c.VisibleForCustomization = customizable;
    ItemsChanged();
}

void TQorTreeListTarget::SetLinkCursor()
{
    // Applies to the whole viewport, not to a single column.
    viewport()->setCursor(Qt::PointingHandCursor);
}

void TQorTreeListTarget::contextMenuEvent(QContextMenuEvent* event)
{
    if (!PopupMenu) {
        TTreeList::contextMenuEvent(event);
        return;
    }
    // Accepted before the menu runs, so the event does not travel on to the parent widget even if
    // opening the menu fails.
    event->accept();
    EventBoundary::Run([&] {
        // Set before Popup, so the menu already has this tree as its component when it opens.
        PopupMenu->SetPopupComponent(this);
        const QPoint at = event->globalPos();
        PopupMenu->Popup(at.x(), at.y());
    });
}

// ------------------------------------------------------------------ data-bound tree

namespace {

void MarkLinkColumns(TQorDBTreeView2& tree)
{
    // Calls that arrive while the form is still being read are skipped here; Loaded asks again
    // afterwards.
    if (Components::State(&tree) & (Components::csLoading | Components::csDesigning))
        return;
    TQorPopupMenu::MarkHeaderForLinkModules(&tree);
}

} // namespace

void TQorDBTreeView2::DataSourceChanged()
{
    MarkLinkColumns(*this);
}

void TQorDBTreeView2::DataSetOpened()
{
    MarkLinkColumns(*this);
}

void TQorDBTreeView2::Loaded()
{
    MarkLinkColumns(*this);
}

QString TQorDBTreeView2::ColumnFieldName(int column) const
{
    return column >= 0 && column < ColumnCount() ? Column(column).FieldName : QString();
}

QString TQorDBTreeView2::SelectionKeyFields() const
{
    return QorMenuTargetStyles::SelectionKeyFields(DataSource());
}

// Returns one entry per selected node, in the order of GetSelections. With the key field ID the
// entries are plain values such as 17 and 23; with "No;Pos" each entry is a list such as (17, 1),
// in the order of the key fields. Without an open dataset the result is empty.
QList<QVariant> TQorDBTreeView2::SelectedRecordKeys() const
{
    QList<QVariant> keys;
    TDataSet* ds = DataSource() ? DataSource()->DataSet() : nullptr;
    if (!ds || !ds->Active())
        return keys;
    QList<TField*> fields;
    // Trimming and skipping empty parts let "No; Pos;" resolve to the same two fields as "No;Pos".
    for (const QString& name : SelectionKeyFields().split(u';', Qt::SkipEmptyParts))
        fields << ds->FieldByName(name.trimmed());
    for (const TTreeListNode* node : GetSelections()) {
        if (fields.size() == 1) {
            keys << NodeFieldValue(node, *fields.first());
            continue;
        }
        QVariantList values;
        for (const TField* f : fields)
            values << NodeFieldValue(node, *f);
        // The explicit QVariant keeps the list together as one key. Appending the bare list would
        // join its elements to keys, so two nodes with two key fields would give four entries
        // instead of two.
        keys << QVariant(values);
    }
    return keys;
}
