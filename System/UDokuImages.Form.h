#pragma once
// "Einstellungen DMS": seals, document types, archives, keyword categories and document
// trees of the document store, for administrators.
#include "Komponenten/Controls/QorTreeList.h"
#include "System/UDokuImages.h"
#include "outside/Heskel280/UModulForm.h"

#include <QColor>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class TDokument;
class TQorGridView;
class TServSQL2;

// The node tree of a document tree: nodes are dragged only inside the tree (a drop makes
// the dragged node a child of the target, or a root on the empty area), cells of a table
// tree that differ from the base tree are coloured, and the image column picks from the
// hot image list.
class TDokuNodeTree : public TQorDBTreeView2
{
    Q_OBJECT

public:
    explicit TDokuNodeTree(QWidget* parent = nullptr);

    static inline const QString MimeType = QStringLiteral("application/x-tavrin-dokutreenode");
    static inline const QString PickerColumn = QStringLiteral("colImagePicker");

    // treeDokuItemsDragOver: drops come from this tree only.
    bool AcceptsDropFrom(const QObject* source) const { return source == this; }
    // Moves `dragged` under `target` (null: to the root) by its record; false when the move
    // would put a node below itself.
    bool MoveNode(TTreeListNode* dragged, TTreeListNode* target);
    // The node under a viewport point; null on the empty area.
    TTreeListNode* NodeAt(const QPoint& viewportPos) const;
    // The compare colour of a cell (null colour: none); set only while the tree shown
    // belongs to a table.
    QColor CompareColour(TTreeListNode* node, int column) const;
    bool CompareOn = false;
    // Gives every node its image from dtn_image.
    void ApplyImages();
    // The picker's rows (image i, value i, text i); filled at creation.
    QList<QPair<QIcon, int>> PickerItems;

protected:
    std::unique_ptr<TGridCellEditor> CreateCellEditor(const TGridColumn& column, TField* field, QWidget* parent) override;
    void CustomDrawCell(TGridCellDrawInfo& info, bool& done) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QVariant FieldOf(TTreeListNode* node, const QString& field) const;
    QPoint m_pressPos;
    QPointer<TTreeListNode> m_pressNode;
};

class TFormDokuImages : public TModulForm
{
    Q_OBJECT

public:
    explicit TFormDokuImages(QObject* owner = nullptr);

    QTabWidget* PageControl = nullptr;
    QWidget* RegDokStempel = nullptr;
    QWidget* RegDoktypen = nullptr;
    QWidget* RegArchiv = nullptr;
    QWidget* RegKeywords = nullptr;
    QWidget* RegDokuTrees = nullptr;
    QAction* ToolButton1 = nullptr;

    TDokument* sqlSeals = nullptr;
    TServSQL2* sqlSealsSQLs = nullptr;
    TServSQL2* sqlDokType = nullptr;
    TServSQL2* sqlArchiv = nullptr;
    TServSQL2* sqlKeyw = nullptr;
    TServSQL2* sqlDokuTrees = nullptr;
    TServSQL2* sqlDokuItems = nullptr;

    TQorGridView* GridDokImages = nullptr;
    TQorGridView* GridSealsSQLs = nullptr;
    TQorGridView* GriddokutypeCX = nullptr;
    TQorGridView* GridArchivCX = nullptr;
    TQorGridView* GridKeyw = nullptr;
    TQorGridView* gridDokuTrees = nullptr;
    TDokuNodeTree* treeDokuItems = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* lbImageSize = nullptr;
    QLineEdit* DMSStandardPath = nullptr;
    QLabel* dtn_parentid_hint = nullptr;
    QMenu* menuSeals = nullptr;
    QAction* miLoadSealImage = nullptr;
    QAction* miSaveSealImage = nullptr;
    QPushButton* btCopyTree = nullptr;
    QPushButton* btCopyMissing = nullptr;
    QCheckBox* cbAlwaysFullExpand = nullptr;

    void PageControlChange();
    // The six bands of the document-type grid over the columns the handler made.
    void ArrangeDokTypeBands();
    void miLoadSealImageClick();
    void miSaveSealImageClick();
    void sqlSealsAfterScroll();
    void sqlArchivBeforePost();
    void sqlDokuTreesBeforeDeleteOrEdit();
    void sqlDokuTreesBeforePost();
    void sqlDokuTreesUpdateUI();
    void sqlDokuItemsAfterOpenOrRefresh();
    void sqlDokuTreesBeforeInsert();
    void treeDokuItemsColumnPosChanged();
    // A header click: the position sorts through sd_order.
    void treeDokuItemsSorting();
    void btCopyTreeClick();
    void btCopyMissingClick();
    // Opens the nodes of the current tree.
    void LoadItems();

private:
    QString menuTitle(const QAction* action) const;
    qint64 m_deleteBlob = -1;
    bool m_sortedByOrder = true;
    Qt::SortOrder m_lastOrder = Qt::AscendingOrder;
    int m_lastId = -1;
};
