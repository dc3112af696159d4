/*
 * Gives look-up code a chain to follow: a column or site links to its view, the view to the grid
 * object, and from there the ordinary widget parents lead to the form. A column also makes itself
 * the view's focused item, so a view must be built before its columns. The find grid merely keeps
 * the filter text it is given.
 */
#pragma once
// A minimal grid view, column and drawing site that link to their holders the way the
// grid kit's classes do, for the look-up and placeholder tests.
#include "Komponenten/TavrinUtils.FormLookup.h"
#include "Komponenten/UQorInterfacesVcl.h"
#include "platform/ui/Component.h"

#include <QPointer>
#include <QWidget>

// The declared DataSource property lets a search by property name recognise the view as a data
// component.
class TTestGridView : public TComponent, public IQorParentLink
{
    Q_OBJECT
    Q_INTERFACES(IQorParentLink)
    Q_PROPERTY(QObject* DataSource MEMBER dataSource)

public:
    TTestGridView(QObject* grid, QObject* owner)
        : TComponent(owner)
        , grid(grid)
    {
    }
    TLinkKind ParentLinkKind() const override { return lkGridView; }
    QObject* ParentLink() const override { return grid; }
    QObject* FocusedItem() const override { return focused; }

    QObject* grid;
    // QPointer turns null when the item is destroyed, so FocusedItem never hands out a dangling
    // pointer.
    QPointer<QObject> focused;
    QObject* dataSource = nullptr;
};

class TTestGridColumn : public TComponent, public IQorParentLink
{
    Q_OBJECT
    Q_INTERFACES(IQorParentLink)

public:
    TTestGridColumn(TTestGridView* view, QObject* owner)
        : TComponent(owner)
        , view(view)
    {
        // With several columns on one view, the one built last is the focused item.
        view->focused = this;
    }
    TLinkKind ParentLinkKind() const override { return lkGridItem; }
    QObject* ParentLink() const override { return view; }

    TTestGridView* view;
};

class TTestGridSite : public TComponent, public IQorParentLink
{
    Q_OBJECT
    Q_INTERFACES(IQorParentLink)

public:
    TTestGridSite(TTestGridView* view, QObject* owner)
        : TComponent(owner)
        , view(view)
    {
    }
    TLinkKind ParentLinkKind() const override { return lkGridSite; }
    QObject* ParentLink() const override { return view; }

    TTestGridView* view;
};

// A grid control with a find panel.
class TTestFindGrid : public QWidget, public IQorFindPanel
{
    Q_OBJECT
    Q_INTERFACES(IQorFindPanel)

public:
    using QWidget::QWidget;
    void FindPanelShow(bool) override {}
    void FindPanelHide() override {}
    // Fixed answer: hiding the panel does not change it.
    bool FindPanelVisible() override { return true; }
    bool FindPanelFocused() override { return false; }
    void SetFullTextFilter(const QString& value) override { filter = value; }
    QString GetFullTextFilter() override { return filter; }

    QString filter;
};
