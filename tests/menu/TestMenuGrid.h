/*
 * Shows a dataset in a real table view and answers menu queries from plain public members that a
 * test sets or reads directly. Setters called through the interface write to the same members the
 * getters read, so a test can see what the menu did to a column. Column numbers are model columns
 * throughout: they pick the field, key the hashes and address the view. Stored styles and glyphs
 * are recorded, not painted.
 */
#pragma once
// A table view over a dataset that answers the context menu's questions the way the grid
// kit's view, tree list and data-bound edit do, so the menu's build, auto-fill and header
// marking can be tested before those controls exist.
#include "Komponenten/QorMenuTarget.h"
#include "platform/data/DataSet.h"
#include "platform/data/DataSetModel.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"

#include <QHash>
#include <QItemSelectionModel>
#include <QPointer>
#include <QTableView>
#include <functional>

class TTestMenuGrid : public QTableView, public IQorMenuTarget
{
    Q_OBJECT
    Q_INTERFACES(IQorMenuTarget)

public:
    // The source is kept as a raw pointer and not owned, so it has to outlive the calls that read
    // it.
    TTestMenuGrid(TDataSource* source, TTargetKind kind = tkGridView, QWidget* parent = nullptr)
        : QTableView(parent)
        , kind(kind)
        , source(source)
    {
        model.SetDataSource(source);
        setModel(&model);
        setSelectionMode(QAbstractItemView::ExtendedSelection);
        setSelectionBehavior(QAbstractItemView::SelectRows);
    }

    TTargetKind MenuTargetKind() const override { return kind; }
    // The interface method is const but hands out a mutable widget, hence the cast.
    QWidget* TargetWidget() const override { return const_cast<TTestMenuGrid*>(this); }
    TDataSource* MenuDataSource() const override { return source; }
    QObject* TargetPopupMenu() const override { return menu.data(); }
    void SetTargetPopupMenu(QObject* m) override { menu = m; }
    QObject* ContainerPopupMenu() const override { return container.data(); }
    bool MenuOnPlainProperty() const override { return plainMenu; }
    int ColumnCount() const override { return model.columnCount(); }
    QString ColumnFieldName(int c) const override
    {
        TField* f = model.FieldAt(c);
        return f ? f->FieldName() : QString();
    }
    // A column without an entry in captions shows its field name, or an empty string if it has no
    // field either.
    QString ColumnCaption(int c) const override { return captions.value(c, ColumnFieldName(c)); }
    bool ColumnReadOnly(int c) const override { return readOnlyColumns.contains(c); }
    int FocusedColumn() const override { return focused; }
    bool ReadOnly() const override { return readOnly; }
    QString SelectionKeyFields() const override { return QStringLiteral("dbrid"); }
    QList<QVariant> SelectedRecordKeys() const override
    {
        QList<QVariant> keys;
        // selectedRows() wants a column number, so the position of dbrid in the field list doubles
        // as its model column.
        const int keyColumn = source->DataSet()->Fields().IndexOf(source->DataSet()->FieldByName("dbrid"));
        for (const QModelIndex& row : selectionModel()->selectedRows(keyColumn))
            keys << model.data(row, Qt::EditRole);
        return keys;
    }
    // A column that was not given a style yields null.
    TcxStyle* ColumnContentStyle(int c) const override { return styles.value(c); }
    void SetColumnContentStyle(int c, TcxStyle* s) override { styles[c] = s; }
    const QPixmap* ColumnHeaderGlyph(int c) const override { return glyphs.value(c); }
    void SetColumnHeaderGlyph(int c, const QPixmap* g) override { glyphs[c] = g; }
    void SetColumnHidden(int c, bool hide, bool customizable) override
    {
        setColumnHidden(c, hide);
        // The view itself has no notion of a customizable column, so the flag is kept aside for
        // the test to check.
        hiddenCustomizable[c] = customizable;
    }
    TcxStyle* OddStyle() const override { return odd; }
    void SetOddStyle(TcxStyle* s) override { odd = s; }
    void SetLinkCursor() override { setCursor(Qt::PointingHandCursor); }
    void BeginTargetUpdate() override
    {
        ++updates;
        // Keeps the deepest nesting: two begins followed by two ends leave updates at 0 and
        // maxUpdates at 2.
        maxUpdates = qMax(maxUpdates, updates);
        if (onBeginUpdate)
            onBeginUpdate();
    }
    void EndTargetUpdate() override { --updates; }

    // Selects the rows (0-based) of the view.
    void SelectRows(const QList<int>& rows)
    {
        // Select adds to the current selection, so the old one has to go first.
        selectionModel()->clearSelection();
        for (int r : rows)
            selectionModel()->select(model.index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    TTargetKind kind;
    TDataSource* source;
    TDataSetModel model;
    // Becomes null when the menu object is deleted, so TargetPopupMenu() does not return a
    // dangling pointer.
    QPointer<QObject> menu;
    QPointer<QObject> container;
    bool plainMenu = false;
    int focused = -1;
    bool readOnly = false;
    QSet<int> readOnlyColumns;
    QHash<int, QString> captions;
    QHash<int, TcxStyle*> styles;
    QHash<int, const QPixmap*> glyphs;
    QHash<int, bool> hiddenCustomizable;
    TcxStyle* odd = nullptr;
    int updates = 0;
    int maxUpdates = 0;
    std::function<void()> onBeginUpdate;
};
