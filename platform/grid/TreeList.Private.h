#pragma once
// The inside of TTreeList; only the tree's own sources include this. The nodes and their
// look-up hashes, the columns, the bound mode's link and fields, sorting, the find panel's
// and the footer's widgets, the running edit and the menus.
#include "platform/grid/TreeList.h"

#include <QHash>
#include <QPointer>
#include <memory>
#include <vector>

struct TTreeList::TPrivate
{
    std::unique_ptr<TTreeListNode> root;
    std::vector<std::unique_ptr<TGridColumn>> columns;
    TTreeListModel* model = nullptr;
    std::unique_ptr<TTreeListLink> link;
    QPointer<TDataSource> dataSource;
    QString keyField;
    QString parentField;
    QHash<TRowId, TTreeListNode*> byRow;
    QHash<TTreeListKey, TTreeListNode*> byKey;
    int nodeCount = 0;
    int updateCount = 0;
    bool resetPending = false;
    bool inGeometry = false;
    quint64 builtViewVersion = 0;
    QString loopLogged;
    bool settingSource = false;
    bool depthLimited = false;
    int sortColumn = -1;
    Qt::SortOrder sortOrder = Qt::AscendingOrder;
    bool syncing = false;
    bool forceFocus = false;
    TTreeListOptions options;
    QHash<QString, TGridStyle> styles;
    TGridEditRepository editRepository;
    QList<QIcon> images;
    QLineEdit* findEdit = nullptr;
    QWidget* footer = nullptr;
    QList<TGridSummaryItem> footerSummaries;
    QString findText;
    QPointer<QWidget> editor;
    int editColumn = -1;
    std::unique_ptr<TGridCellEditor> cellEditor; // set while the editor is not the plain line edit
    QPointer<QWidget> cellEditorWidget;
    TTreeListPopupMenus popupMenus;
    QPointer<QMenu> builtInHeaderMenu;
    int previewColumn = -1; // the column the preview line shows; -1: no preview line
};
