// The grid view and the grid control as the context menu meets them: menus from the grid
// control's popup-menu manager, the focused column, the selected records by key, and the
// marks the menu puts on link columns (content style, header glyph, hand cursor, odd rows).
#include "Komponenten/Controls/QorColumnHandler.h"
#include "Komponenten/Controls/QorDBControls.h"
#include "Komponenten/Controls/QorDBGrid2.h"
#include "Komponenten/Controls/QorGridView.h"
#include "Komponenten/Controls/QorMenuTarget.Styles.h"
#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/query/PgQuery.h"
#include "platform/ui/Menus.h"

#include <QMenu>

// ------------------------------------------------------------------ view

QObject* TQorGridView::TargetPopupMenu() const
{
    // Inside a grid control its manager holds the menu for each view; the view's own pointer
    // serves only a view that stands alone.
    if (TQorDBGrid2* grid = OwningGrid())
        return grid->ViewPopupMenu(this);
    return m_ownMenu.data();
}

// Within a grid control, a menu that is no TPopupMenu arrives at the manager as null. A view on
// its own keeps the object as it is.
void TQorGridView::SetTargetPopupMenu(QObject* menu)
{
    if (TQorDBGrid2* grid = OwningGrid()) {
        grid->SetViewPopupMenu(this, qobject_cast<TPopupMenu*>(menu));
        return;
    }
    m_ownMenu = menu;
}

QObject* TQorGridView::ContainerPopupMenu() const
{
    TQorDBGrid2* grid = OwningGrid();
    return grid ? grid->GetPopupMenu() : nullptr;
}

// The loop relies on None being the first and FilterRow the last hit type; a type added outside
// that range would not be asked.
bool TQorGridView::MenuOnPlainProperty() const
{
    // A Qt menu put on the banded view itself bypasses the grid control's menu manager.
    for (int type = int(TGridHitType::None); type <= int(TGridHitType::FilterRow); ++type)
        if (PopupMenuFor(TGridHitType(type)))
            return true;
    return false;
}

QString TQorGridView::ColumnFieldName(int column) const
{
    return column >= 0 && column < ColumnCount() ? Column(column).FieldName : QString();
}

QString TQorGridView::ColumnCaption(int column) const
{
    return column >= 0 && column < ColumnCount() ? TGridBandedView::ColumnCaption(Column(column)) : QString();
}

// An index outside the columns counts as read-only, so a caller without a valid column gets the
// cautious answer.
bool TQorGridView::ColumnReadOnly(int column) const
{
    if (column < 0 || column >= ColumnCount())
        return true;
    const TGridColumn& c = Column(column);
    return !c.Editable || c.Editor.ReadOnly;
}

QString TQorGridView::SelectionKeyFields() const
{
    return QorMenuTargetStyles::SelectionKeyFields(DataSource());
}

// One key field gives plain values, several give one list per record: "id" leads to 7, 9 and
// "id;pos" to (7, 1), (9, 2). Callers must expect both shapes. Without a dataset the result is
// empty.
QList<QVariant> TQorGridView::SelectedRecordKeys() const
{
    QList<QVariant> keys;
    TDataSet* ds = DataSource() ? DataSource()->DataSet() : nullptr;
    if (!ds)
        return keys;
    QList<TField*> fields;
    for (const QString& name : SelectionKeyFields().split(u';', Qt::SkipEmptyParts))
        fields << ds->FieldByName(name.trimmed());
    const TGridDataController& c = DataController();
    for (int i = 0; i < c.SelectedRowCount(); ++i) {
        const TGridRowInfo info = c.RowInfo(c.SelectedRow(i));
        // Group rows may be part of the selection but stand for no single record, so they have no
        // key.
        if (info.IsGroup() || info.RecordIndex < 0)
            continue;
        if (fields.size() == 1) {
            keys << c.RecordValue(info.RecordIndex, *fields.first());
            continue;
        }
        QVariantList values;
        for (const TField* f : fields)
            values << c.RecordValue(info.RecordIndex, *f);
        // The list is wrapped in a QVariant on purpose: appended directly, its values would be
        // spread over the result one by one and the records could not be told apart.
        keys << QVariant(values);
    }
    return keys;
}

TcxStyle* TQorGridView::ColumnContentStyle(int column) const
{
    if (column < 0 || column >= ColumnCount())
        return nullptr;
    return QorMenuTargetStyles::ContentStyle(Column(column), m_contentStyles);
}

// The styles are kept in m_contentStyles, from which ColumnContentStyle answers; the repaint makes
// the change visible at once.
void TQorGridView::SetColumnContentStyle(int column, TcxStyle* style)
{
    if (column < 0 || column >= ColumnCount())
        return;
    QorMenuTargetStyles::SetContentStyle(Column(column), style, Styles(), m_contentStyles);
    viewport()->update();
}

// Glyphs are found by the lower-case field name, so columns over the same field share one. Null
// means that there is none.
const QPixmap* TQorGridView::ColumnHeaderGlyph(int column) const
{
    if (column < 0 || column >= ColumnCount())
        return nullptr;
    return m_headerGlyphs.value(Column(column).FieldName.toLower());
}

// Only the pointer is stored, so the pixmap must live as long as its entry. A null glyph removes
// the entry.
void TQorGridView::SetColumnHeaderGlyph(int column, const QPixmap* glyph)
{
    if (column < 0 || column >= ColumnCount())
        return;
    const QString key = Column(column).FieldName.toLower();
    if (glyph)
        m_headerGlyphs.insert(key, glyph);
    else
        m_headerGlyphs.remove(key);
}

// Hiding and offering are separate: a hidden column can still be offered for customisation, or be
// withheld there as well.
void TQorGridView::SetColumnHidden(int column, bool hidden, bool customizable)
{
    if (column < 0 || column >= ColumnCount())
        return;
    TGridColumn& c = Column(column);
    c.Visible = !hidden;
    c.VisibleForCustomization = customizable;
    ItemsChanged();
}

// The style is held by pointer and read at each cell's painting in CustomDrawCell; null switches
// the odd rows off.
void TQorGridView::SetOddStyle(TcxStyle* style)
{
    m_oddStyle = style;
    viewport()->update();
}

// Set on the viewport, since the cells lie there and not on the view's frame.
void TQorGridView::SetLinkCursor()
{
    viewport()->setCursor(Qt::PointingHandCursor);
}

// ------------------------------------------------------------------ grid control

IQorMenuTarget* TQorDBGrid2::ActiveTarget() const
{
    // The grid control's column calls go through this look-up, which is made anew for each call
    // because the active view can change. Null means no view, or one without the menu interface.
    // Getters then give a neutral answer and setters do nothing.
    QWidget* view = ActiveView();
    return view ? qobject_cast<IQorMenuTarget*>(view) : nullptr;
}

QList<QObject*> TQorDBGrid2::GridViews() const
{
    QList<QObject*> views;
    for (QWidget* view : Views())
        views << view;
    return views;
}

QObject* TQorDBGrid2::TargetPopupMenu() const
{
    return GetPopupMenu();
}

// A menu of another class is passed on as null by the cast.
void TQorDBGrid2::SetTargetPopupMenu(QObject* menu)
{
    SetPopupMenu(qobject_cast<TPopupMenu*>(menu));
}

// Column numbers are those of the active view and lose their meaning when another view becomes
// active.
int TQorDBGrid2::ColumnCount() const
{
    IQorMenuTarget* t = ActiveTarget();
    return t ? t->ColumnCount() : 0;
}

QString TQorDBGrid2::ColumnFieldName(int column) const
{
    IQorMenuTarget* t = ActiveTarget();
    return t ? t->ColumnFieldName(column) : QString();
}

QString TQorDBGrid2::ColumnCaption(int column) const
{
    IQorMenuTarget* t = ActiveTarget();
    return t ? t->ColumnCaption(column) : QString();
}

// Without a target a column is read-only, matching the view's answer for an invalid index.
bool TQorDBGrid2::ColumnReadOnly(int column) const
{
    IQorMenuTarget* t = ActiveTarget();
    return !t || t->ColumnReadOnly(column);
}

// -1 stands for no focused column, and the view's index checks refuse that number.
int TQorDBGrid2::FocusedColumn() const
{
    IQorMenuTarget* t = ActiveTarget();
    return t ? t->FocusedColumn() : -1;
}

// A grid control without a usable view counts as read-only, so nothing is offered for editing.
bool TQorDBGrid2::ReadOnly() const
{
    IQorMenuTarget* t = ActiveTarget();
    return !t || t->ReadOnly();
}

QString TQorDBGrid2::SelectionKeyFields() const
{
    IQorMenuTarget* t = ActiveTarget();
    return t ? t->SelectionKeyFields() : QString();
}

QList<QVariant> TQorDBGrid2::SelectedRecordKeys() const
{
    IQorMenuTarget* t = ActiveTarget();
    return t ? t->SelectedRecordKeys() : QList<QVariant>();
}

TcxStyle* TQorDBGrid2::ColumnContentStyle(int column) const
{
    IQorMenuTarget* t = ActiveTarget();
    return t ? t->ColumnContentStyle(column) : nullptr;
}

// Reaches the active view only; the styles of the other views stay as they are.
void TQorDBGrid2::SetColumnContentStyle(int column, TcxStyle* style)
{
    if (IQorMenuTarget* t = ActiveTarget())
        t->SetColumnContentStyle(column, style);
}

const QPixmap* TQorDBGrid2::ColumnHeaderGlyph(int column) const
{
    IQorMenuTarget* t = ActiveTarget();
    return t ? t->ColumnHeaderGlyph(column) : nullptr;
}

void TQorDBGrid2::SetColumnHeaderGlyph(int column, const QPixmap* glyph)
{
    if (IQorMenuTarget* t = ActiveTarget())
        t->SetColumnHeaderGlyph(column, glyph);
}

void TQorDBGrid2::SetColumnHidden(int column, bool hidden, bool customizable)
{
    if (IQorMenuTarget* t = ActiveTarget())
        t->SetColumnHidden(column, hidden, customizable);
}

TcxStyle* TQorDBGrid2::OddStyle() const
{
    IQorMenuTarget* t = ActiveTarget();
    return t ? t->OddStyle() : nullptr;
}

void TQorDBGrid2::SetOddStyle(TcxStyle* style)
{
    if (IQorMenuTarget* t = ActiveTarget())
        t->SetOddStyle(style);
}

void TQorDBGrid2::SetLinkCursor()
{
    if (IQorMenuTarget* t = ActiveTarget())
        t->SetLinkCursor();
}

// Begin and end each look up the active view for themselves. It must not change between the two
// calls, or one view stays locked and another gets an end without a beginning.
void TQorDBGrid2::BeginTargetUpdate()
{
    if (IQorMenuTarget* t = ActiveTarget())
        t->BeginTargetUpdate();
}

void TQorDBGrid2::EndTargetUpdate()
{
    if (IQorMenuTarget* t = ActiveTarget())
        t->EndTargetUpdate();
}
