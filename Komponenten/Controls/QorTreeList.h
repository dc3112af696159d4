#pragma once
#include "Brevant280Export.h"
#include "Komponenten/Controls/QorGridLayout.h"
// The tree lists of the forms: the data-bound tree list TQorDBTreeView2 (on the base
// TQorDBTreeViewBase that carries find dialog, find panel and the search routine) and the
// unbound tree list TQorTreeView2 that the form fills itself. Both take part in the form
// controller, set columns up from the module's F2 look-up rows, store their layouts and
// are targets of the context menu.
#include "Komponenten/QorMenuTarget.h"
#include "Komponenten/UQorInterfacesVcl.h"
#include "Komponenten/Z48Control.h"
#include "platform/grid/TreeList.h"
#include "platform/ui/Component.h"
#include "platform/ui/Menus.h"

#include <QHash>
#include <QPointer>
#include <functional>
#include <optional>
class TAbstractMemoForm;
class TFormFastSearch;
class TServSQL2;

// ---------------------------------------------------------------- shared seams

// One F2 look-up row of a module (f2poss joined with f2standard).
struct BREVANT280_EXPORT TQorF2Row
{
    QString FeldName;
    bool FastF2 = false;
    QString F2Query;
};

// The stored-layout rows (the gridlayout table behind the item cache). Keys compare texts
// without regard to case; a null owner is a global row, a null detail view a top-level one.
struct BREVANT280_EXPORT TQorGridLayoutKey
{
    QString Module;
    QString Item;
    QVariant MiNr;
    QVariant DetailView;
};

struct BREVANT280_EXPORT TQorGridLayoutRow
{
    QByteArray Layout;
    bool Default = false;
    bool Deleted = false;
};

class BREVANT280_EXPORT IQorGridLayoutStore
{
public:
    virtual ~IQorGridLayoutStore() = default;
    // Reloads the cached rows before a write.
    virtual void RefreshCache() = 0;
    // The row of exactly this key (deleted rows only when asked).
    virtual std::optional<TQorGridLayoutRow> Locate(const TQorGridLayoutKey& key, bool includeDeleted) = 0;
    // A non-deleted top-level row of module and item exists, whatever its owner.
    virtual bool ExistsAnyOwner(const QString& module, const QString& item) = 0;
    // Edits the row of the key (reviving a deleted one) or inserts it, and posts.
    virtual void Write(const TQorGridLayoutKey& key, const QByteArray& layout, bool asDefault) = 0;
    // Sets gl_default on the row of the key when it exists; creates none.
    virtual void SetDefault(const TQorGridLayoutKey& key, bool asDefault) = 0;
    // A global row is marked deleted, a user row removed.
    virtual void Delete(const TQorGridLayoutKey& key) = 0;
};

namespace QorTreeList {
// The stored-layout store of the session (the item cache's gridlayout query).
extern BREVANT280_EXPORT std::function<IQorGridLayoutStore*()> LayoutStore;
// The F2 look-up rows of a module; empty until the grid control's look-up query fills it.
extern BREVANT280_EXPORT std::function<QList<TQorF2Row>(const QString& moduleName)> F2Rows;

// The search routine of every tree list: the next node (after or before startNode, else the
// focused node; the first node without either) holding the text in one of its values.
BREVANT280_EXPORT TTreeListNode* FindNextData(TTreeList& tree, const QString& searchText, bool matchCase, bool searchDown,
                                              bool onlyVisibleCols, bool doFocusNode, QObject* startNode);
// The F2 and memo rules on one column (shared by both trees).
BREVANT280_EXPORT void ApplyButtonRules(TGridColumn& column, bool lookupRow, bool alwaysNoImmediatePopup, const QString& ownerForm);
} // namespace QorTreeList


// ---------------------------------------------------------------- the context menu's view of a tree

// What both tree lists are to the context menu (QorTreeList.MenuTarget.cpp): the menu put on
// the tree (there is no container menu), its columns and the marks put on link columns
// (content style, header glyph, hand cursor; trees have no odd-row style). Here a tree has
// no data source, fields or records; the data-bound tree names those of its data source.
class BREVANT280_EXPORT TQorTreeListTarget : public TTreeList, public IQorMenuTarget
{
    Q_OBJECT
    Q_INTERFACES(IQorMenuTarget)

public:
    explicit TQorTreeListTarget(QWidget* parent = nullptr);

    // The tree's context menu: a right click on the nodes pops it up for the tree.
    QPointer<TPopupMenu> PopupMenu;

    TTargetKind MenuTargetKind() const override { return tkTreeList; }
    QWidget* TargetWidget() const override { return const_cast<TQorTreeListTarget*>(this); }
    TDataSource* MenuDataSource() const override { return nullptr; }
    QObject* TargetPopupMenu() const override { return PopupMenu.data(); }
    void SetTargetPopupMenu(QObject* menu) override { PopupMenu = qobject_cast<TPopupMenu*>(menu); }
    int ColumnCount() const override { return TTreeList::ColumnCount(); }
    QString ColumnFieldName(int) const override { return {}; }
    QString ColumnCaption(int column) const override;
    bool ColumnReadOnly(int column) const override;
    int FocusedColumn() const override { return FocusedColumnIndex(); }
    bool ReadOnly() const override { return !const_cast<TQorTreeListTarget*>(this)->Options().Editing; }
    QString SelectionKeyFields() const override { return {}; }
    QList<QVariant> SelectedRecordKeys() const override { return {}; }
    TcxStyle* ColumnContentStyle(int column) const override;
    void SetColumnContentStyle(int column, TcxStyle* style) override;
    const QPixmap* ColumnHeaderGlyph(int column) const override;
    void SetColumnHeaderGlyph(int column, const QPixmap* glyph) override;
    void SetColumnHidden(int column, bool hidden, bool customizable) override;
    TcxStyle* OddStyle() const override { return nullptr; }
    void SetOddStyle(TcxStyle*) override {}
    void SetLinkCursor() override;
    void BeginTargetUpdate() override { BeginUpdate(); }
    void EndTargetUpdate() override { EndUpdate(); }
    using TTreeList::ColumnCaption;
    using TTreeList::FocusedColumn;

protected:
    const QPixmap* HeaderGlyph(int column) const override { return ColumnHeaderGlyph(column); }
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // Glyphs stay with the field (or the column's name) when columns are made anew.
    QString GlyphKey(int column) const;

    QHash<QString, QPointer<TcxStyle>> m_contentStyles;
    QHash<QString, const QPixmap*> m_headerGlyphs;
};

// ---------------------------------------------------------------- data-bound tree list

// What both tree lists are to the find dialog and the find panel: one copy of the search
// over the tree's nodes and of the panel's switches.
class BREVANT280_EXPORT TQorFindTreeList : public TQorTreeListTarget, public IQorFindData, public IQorFindPanel
{
    Q_OBJECT
    Q_INTERFACES(IQorFindData IQorFindPanel)

public:
    explicit TQorFindTreeList(QWidget* parent = nullptr);

    // IQorFindData
    QObject* FindNextData(const QString& searchText, bool matchCase, bool searchDown, bool onlyVisibleCols, bool doFocusNode,
                          QObject* startNode) override;
    void FindNextData(QWidget* posComp, int posX, int posY, bool onlyVisibleCols) override;
    void FindExit() override;
    // IQorFindPanel
    void FindPanelShow(bool setFocus) override;
    void FindPanelHide() override;
    bool FindPanelVisible() override;
    bool FindPanelFocused() override;
    void SetFullTextFilter(const QString& value) override;
    QString GetFullTextFilter() override;
};

class BREVANT280_EXPORT TQorDBTreeViewBase : public TQorFindTreeList
{
    Q_OBJECT

public:
    explicit TQorDBTreeViewBase(QWidget* parent = nullptr);

    QString FullName() const;
};

class BREVANT280_EXPORT TQorDBTreeView2 : public TQorDBTreeViewBase, public ITavrinControl, public Components::IComponentLoaded
{
    Q_OBJECT
    Q_INTERFACES(ITavrinControl)

public:
    enum TGridLayoutState { glsNoLayoutLoaded, glsLayout, glsGlobalLayout, glsModifiedLayout, glsError };

    explicit TQorDBTreeView2(QWidget* parent = nullptr);
    ~TQorDBTreeView2() override;

    // ITavrinControl
    void KeyDown(quint16&, Qt::KeyboardModifiers) override {}
    void SetMyControl(TZ48Control* value) override;
    TZ48Control* GetMyControl() const override { return FMyControl; }
    void DoEnter() override {}
    void DoExit() override {}
    void LoadLastValue() override {}
    void SaveLastValue() override {}
    bool isModifiedByUser() override { return false; }

    // After reading: the link-module headers are marked.
    void Loaded() override;

    // --- the context menu: the data source's data, fields and selected records by key
    TDataSource* MenuDataSource() const override { return DataSource(); }
    QString ColumnFieldName(int column) const override;
    QString SelectionKeyFields() const override;
    QList<QVariant> SelectedRecordKeys() const override;

    // --- columns and cells
    int SelectedCount() const { return int(GetSelections().size()); }
    TTreeListNode* SelectedRowNode(int selNoItem) const;
    QVariant SelectedRowValueByFieldName(int selNoItem, const QString& fieldName) const;
    QString GetCellValue() const;
    QRect CellEditRect() const;
    int CellHeight() const;
    TField* FocusedField() const;
    void OptimalWidth();
    bool Column_Hide_IfNoValue(TGridColumn& column, const QString& emptyStringValueIs);
    void LoadF2();
    void FieldEditTxtBtClick(QObject* sender);
    void SetFocus();
    bool PopupUseBuiltInMenus() const { return const_cast<TQorDBTreeView2*>(this)->PopupMenus().ColumnHeaderMenu.UseBuiltInMenu; }
    void SetPopupUseBuiltInMenus(bool on);

    QString FastSearchColumn;
    QString FastSearchSQL;
    TServSQL2* FastSearchQuery = nullptr;
    TFormFastSearch* FastSearchForm = nullptr;
    QString FOldFastF2Filter;
    TAbstractMemoForm* MemoForm = nullptr;

    // --- layouts
    bool GridLayoutLoad(TGridLayoutType typ, bool resetFields = false);
    void GridLayoutSave(TGridLayoutType typ, bool checkRights, bool asDefault);
    void GridLayoutDelete(TGridLayoutType typ, bool checkRights);
    bool GridLayoutExists(TGridLayoutType typ);
    bool GridLayoutExistsAndDefault(TGridLayoutType typ);
    bool GridLayoutIsGlobal() const { return FLoadedGridLayout == QStringLiteral("Global"); }
    void GridLayoutLocalSave(bool asDefault);
    QString GridLayoutSaveName() const { return objectName(); }
    void InitLayout();
    TGridLayoutState GetGridLayoutState();
    QByteArray GetLayoutData();
    void SetLayoutData(const QByteArray& bytes);
    bool LayoutLocalFavor() const { return FLayoutLocalFavor; }
    void SetLayoutLocalFavor(bool value);
    QString LoadedGridLayout() const { return FLoadedGridLayout; }
    std::function<void(QObject*)> OnLayoutLoaded;
    std::function<void(QObject*)> OnLayoutSaved;

protected:
    // A new data source and an opened dataset mark the link-module headers (not while
    // loading or designing).
    void DataSourceChanged() override;
    void DataSetOpened() override;
    // The system's edit controls in the cells, as the column's editor description says.
    std::unique_ptr<TGridCellEditor> CreateCellEditor(const TGridColumn& column, TField* field, QWidget* parent) override;
    bool DoCanFocusNode(TTreeListNode* node) override;
    void DoInitEdit(int column, QWidget* editor) override;
    void DoEdited(int column) override;
    void CustomDrawCell(TGridCellDrawInfo& info, bool& done) override;
    void Log(const QString& text) override;

private:
    QString ModuleName() const;
    QVariant OwnerValue(TGridLayoutType typ) const;
    void CheckOwner(const QVariant& owner, const QString& step) const;
    IQorGridLayoutStore& Store() const;
    TGridLayoutType Resolve(TGridLayoutType typ);

    QPointer<TZ48Control> FMyControl;
    int FAColumn = -1;
    QString FLoadedGridLayout;
    QByteArray FLoadedGridLayoutData;
    bool FLayoutLocalFavor = false;
};

// ---------------------------------------------------------------- unbound tree list

class BREVANT280_EXPORT TQorTreeView2 : public TQorFindTreeList, public ITavrinControl
{
    Q_OBJECT
    Q_INTERFACES(ITavrinControl)

public:
    explicit TQorTreeView2(QWidget* parent = nullptr);
    ~TQorTreeView2() override;

    void KeyDown(quint16&, Qt::KeyboardModifiers) override {}
    void SetMyControl(TZ48Control* value) override;
    TZ48Control* GetMyControl() const override { return FMyControl; }
    void DoEnter() override;
    void DoExit() override;
    void LoadLastValue() override {}
    void SaveLastValue() override {}
    bool isModifiedByUser() override { return false; }

    int SelectedCount() const { return SelectionCount(); }
    void LoadF2();
    void FieldEditTxtBtClick(QObject*) {}
    void SetFocus();
    bool PopupUseBuiltInMenus() const { return const_cast<TQorTreeView2*>(this)->PopupMenus().ColumnHeaderMenu.UseBuiltInMenu; }
    void SetPopupUseBuiltInMenus(bool on);

    // User layouts keyed by the tree's component name; the save name is not part of the key.
    bool GridLayoutLoad(const QString& saveName);
    void GridLayoutSave(const QString& saveName);
    void GridLayoutDelete(const QString& saveName);
    bool GridLayoutExists(const QString& saveName);
    QByteArray GetLayoutData();
    void SetLayoutData(const QByteArray& bytes);

    TFormFastSearch* FastSearchForm = nullptr;
    TServSQL2* FastSearchQuery = nullptr;
    TAbstractMemoForm* MemoForm = nullptr;
    QString FullName() const;

protected:
    // The system's edit controls in the cells, as the column's editor description says.
    std::unique_ptr<TGridCellEditor> CreateCellEditor(const TGridColumn& column, TField* field, QWidget* parent) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void Log(const QString& text) override;

private:
    TQorGridLayoutKey UserKey(int miNr) const;
    QPointer<TZ48Control> FMyControl;
};
