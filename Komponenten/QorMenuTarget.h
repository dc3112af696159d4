#pragma once
// What the context menu needs of the control it pops up on. The grid control, its views,
// the tree lists and the data-bound edit implement it, so the menu finds its data, the
// focused column and the selected records, and marks link columns, without knowing the
// classes of the control kit.
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

class QPixmap;
class QWidget;
class TcxStyle;
class TDataSource;

class IQorMenuTarget
{
public:
    enum TTargetKind {
        tkGrid,     // a grid control holding views: the menu works on its active view
        tkGridView, // a banded table view bound to a data source
        tkTreeList, // a data-bound tree list
        tkEdit,     // a data-bound edit (no grid)
    };
    virtual ~IQorMenuTarget() = default;

    virtual TTargetKind MenuTargetKind() const = 0;
    // The widget that shows it (for the form around it and the cursor).
    virtual QWidget* TargetWidget() const = 0;
    // The active view of a grid control; nullptr for the others.
    virtual QObject* ActiveView() const { return nullptr; }
    // Every view of a grid control (for marking them all); empty for the others.
    virtual QList<QObject*> GridViews() const { return {}; }
    virtual TDataSource* MenuDataSource() const = 0;

    // The menu registered for the control (nullptr: none) and the one of the control
    // around it (a view's grid); the plain widget property is never used for grids.
    virtual QObject* TargetPopupMenu() const = 0;
    virtual void SetTargetPopupMenu(QObject* menu) = 0;
    virtual QObject* ContainerPopupMenu() const { return nullptr; }
    // True when a menu was put on the plain widget property of a grid (a wiring fault).
    virtual bool MenuOnPlainProperty() const { return false; }

    // Columns: field name ("" when unbound), caption, whether it is bound to a field object.
    virtual int ColumnCount() const = 0;
    virtual QString ColumnFieldName(int column) const = 0;
    virtual QString ColumnCaption(int column) const = 0;
    virtual bool ColumnHasField(int column) const { return !ColumnFieldName(column).isEmpty(); }
    virtual bool ColumnReadOnly(int column) const = 0;
    virtual int FocusedColumn() const = 0; // -1 when none
    virtual bool ReadOnly() const = 0;

    // The selected records (group rows left out), each by its key values in the order of
    // the data set's key fields; the key field names separated by ";".
    virtual QString SelectionKeyFields() const = 0;
    virtual QList<QVariant> SelectedRecordKeys() const = 0;

    // Styles and marks.
    virtual TcxStyle* ColumnContentStyle(int column) const = 0;
    virtual void SetColumnContentStyle(int column, TcxStyle* style) = 0;
    virtual const QPixmap* ColumnHeaderGlyph(int column) const = 0;
    virtual void SetColumnHeaderGlyph(int column, const QPixmap* glyph) = 0;
    virtual void SetColumnHidden(int column, bool hidden, bool customizable) = 0;
    virtual TcxStyle* OddStyle() const = 0;
    virtual void SetOddStyle(TcxStyle* style) = 0;
    virtual void SetLinkCursor() = 0;

    virtual void BeginTargetUpdate() = 0;
    virtual void EndTargetUpdate() = 0;
};
Q_DECLARE_INTERFACE(IQorMenuTarget, "{7C1E5B3A-2D44-4F0E-9A61-3B8E2C5D9F10}")
