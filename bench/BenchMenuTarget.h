/*
 * Answers a context menu's questions with fixed values, so that a benchmark can build the menu
 * without a real control. Only the kind, the data source and the popup menu vary: the first two
 * come in through the constructor, the menu through SetTargetPopupMenu or a direct write to the
 * public field. The remaining setters drop what they are given, so a style or header glyph set
 * here cannot be read back.
 */
#pragma once
// A control as the context menu sees it: a data source, nothing focused, no columns, no
// marks. Enough for the menu's build and popup paths the benchmarks measure.
#include "Komponenten/QorMenuTarget.h"
#include "platform/data/DataSource.h"

#include <QObject>

class BenchMenuTarget : public QObject, public IQorMenuTarget
{
    Q_OBJECT
    Q_INTERFACES(IQorMenuTarget)
public:
    BenchMenuTarget(TTargetKind kind, TDataSource* source) : kind(kind), source(source) {}
    TTargetKind MenuTargetKind() const override { return kind; }
    QWidget* TargetWidget() const override { return nullptr; }
    TDataSource* MenuDataSource() const override { return source; }
    QObject* TargetPopupMenu() const override { return menu; }
    void SetTargetPopupMenu(QObject* m) override { menu = m; }
    int ColumnCount() const override { return 0; }
    QString ColumnFieldName(int) const override { return {}; }
    QString ColumnCaption(int) const override { return {}; }
    bool ColumnReadOnly(int) const override { return true; }
    int FocusedColumn() const override { return -1; }
    bool ReadOnly() const override { return true; }
    QString SelectionKeyFields() const override { return QStringLiteral("dbrid"); }
    QList<QVariant> SelectedRecordKeys() const override { return {}; }
    TcxStyle* ColumnContentStyle(int) const override { return nullptr; }
    void SetColumnContentStyle(int, TcxStyle*) override {}
    const QPixmap* ColumnHeaderGlyph(int) const override { return nullptr; }
    void SetColumnHeaderGlyph(int, const QPixmap*) override {}
    void SetColumnHidden(int, bool, bool) override {}
    TcxStyle* OddStyle() const override { return nullptr; }
    void SetOddStyle(TcxStyle*) override {}
    void SetLinkCursor() override {}
    void BeginTargetUpdate() override {}
    void EndTargetUpdate() override {}

    TTargetKind kind;
    // Borrowed, like the menu below: nothing here deletes them, so the caller keeps both alive
    // while the menu works on this target.
    TDataSource* source;
    QObject* menu = nullptr;
};
