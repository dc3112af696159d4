#pragma once
// "Einstellungen DMS": seals, document types, archives, keyword categories and document
// trees of the document store, for administrators.
#include "System/UDokuImages.h"
#include "outside/Heskel280/UModulForm.h"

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
    TQorGridView* treeDokuItems = nullptr;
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
    void miLoadSealImageClick();
    void miSaveSealImageClick();
    void sqlSealsAfterScroll();
    void sqlArchivBeforePost();
    void sqlDokuTreesBeforeDeleteOrEdit();
    void sqlDokuTreesBeforePost();
    void sqlDokuTreesUpdateUI();
    void sqlDokuItemsAfterOpenOrRefresh();
    void btCopyTreeClick();
    void btCopyMissingClick();
    // Opens the nodes of the current tree.
    void LoadItems();

private:
    QString menuTitle(const QAction* action) const;
    qint64 m_deleteBlob = -1;
    int m_lastId = -1;
};
