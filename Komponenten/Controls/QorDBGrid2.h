#pragma once
#include "Brevant280Export.h"
#include "Komponenten/UFastSearch.h"
// The grid control of every list form: a container of grid views (one active at a time,
// as a rule a TQorGridView, the others detail views stored with it) that takes part in the
// form controller, searches its rows for the shared find dialog, shows the find panel,
// reads the F2 look-up definitions of its module, opens the text and code editors for memo
// columns, shows a navigator with a fixed button set, routes context menus through its
// popup-menu manager, posts pending changes when the focus leaves it, and stores layouts
// per user or for everybody (QorGridLayout.h).
#include "Komponenten/Controls/QorGridLayout.h"
#include "Komponenten/QorMenuTarget.h"
#include "Komponenten/TavrinUtils.Colors.h"
#include "Komponenten/UQorInterfacesVcl.h"
#include "Komponenten/Z48Control.h"

#include <QFont>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

class QStackedLayout;
class TAbstractMemoForm;
class TDataSource;
class TField;
class TFormFastSearch;
class TGridBandedView;
class TGridColumn;
class TMenuItem;
struct TGridEditorDescription;
class TPopupMenu;
class TQorTabControl;
class TQorDBNavigator;
class TQorGridView;
class TServSQL2;
struct TGridHitTest;

// The grid's popup-menu manager: context menus by hit types (bit n = TGridHitType n), for
// the grid as a whole (no view) or for one view.
class BREVANT280_EXPORT TQorGridPopupMenus : public QObject
{
    Q_OBJECT

public:
    struct Entry
    {
        QPointer<TPopupMenu> Menu;
        quint32 HitTypes = 0;
        QPointer<QWidget> View; // null: the grid's own entry
    };
    // The grid's own menu: the hit on no element of a view.
    static constexpr quint32 GridHitTypes = 1u << 0;
    // A view's menu: its record area (cells, group rows, indicator, indent, preview, expand buttons).
    static constexpr quint32 ViewHitTypes = (1u << 4) | (1u << 5) | (1u << 6) | (1u << 8) | (1u << 9) | (1u << 10);

    explicit TQorGridPopupMenus(QObject* owner);
    // The first entry with exactly these hit types for the view (null: the grid's own).
    Entry* Find(quint32 hitTypes, const QWidget* view);
    Entry& Add(quint32 hitTypes, QWidget* view);
    void Remove(const Entry* entry);
    // The menu for a hit in a view: the view's entry, else the grid's own.
    TPopupMenu* MenuFor(const QWidget* view, int hitType) const;
    const std::vector<Entry>& Entries() const { return m_entries; }
    bool UseBuiltInPopupMenus = true;

private:
    std::vector<Entry> m_entries;
};

class BREVANT280_EXPORT TQorDBGrid2 : public QWidget,
                                      public IQorFindData,
                                      public IQorFindPanel,
                                      public ITavrinControl,
                                      public IQorFilledStateGrid,
                                      public IFastSearchTarget,
                                      public IQorMenuTarget
{
    Q_OBJECT
    Q_INTERFACES(IQorFindData IQorFindPanel ITavrinControl IQorFilledStateGrid IFastSearchTarget IQorMenuTarget)

public:
    explicit TQorDBGrid2(QWidget* parent = nullptr);
    ~TQorDBGrid2() override;

    // --- views (the grid owns them; the first added becomes the active one)
    void AddView(QWidget* view);
    QList<QWidget*> Views() const;
    QWidget* ActiveView() const override; // also the menu's active view
    void SetActiveView(QWidget* view);
    // The active view when it is a banded data-bound view; else nil when returnNilIfNotFound
    // or designing, otherwise an error ending in ".MyGrid: Result = nil".
    TGridBandedView* MyGrid(bool returnNilIfNotFound = false) const;
    TDataSource* FGetDataSource() const;
    // The filled-state test of the page reads the main view (MyGrid): its source, the rows
    // it shows and whether a filter is active.
    TDataSource* FilledStateDataSource() const override;
    int FilteredRecordCount() const override;
    bool FilterActive() const override;
    TField* FGetFocusedField() const;
    bool Designing = false;

    // --- columns (names compared without regard to case)
    TGridColumn* ColumnByName(const QString& name) const;
    TGridColumn* ColumnByFieldName(const QString& name) const;
    bool Column_Hide_IfNoValue(TGridColumn& column, bool showOnInsert, const QString& emptyStringValueIs);
    bool Column_Hide_IfAllRowsEqualColumn(TGridColumn& columnToHide, const TGridColumn& columnToCompare, bool showOnInsert);
    void OptimalWidth();

    // --- form controller
    void KeyDown(quint16& key, Qt::KeyboardModifiers shift) override;
    void SetMyControl(TZ48Control* value) override;
    TZ48Control* GetMyControl() const override { return m_myControl; }
    void DoEnter() override;
    void DoExit() override;
    void LoadLastValue() override {}
    void SaveLastValue() override {}
    bool isModifiedByUser() override { return false; }

    // --- find
    QObject* FindNextData(const QString& searchText, bool matchCase, bool searchDown, bool onlyVisibleCols,
                          bool doFocusNode, QObject* startNode) override;
    void FindNextData(QWidget* posComp, int posX, int posY, bool onlyVisibleCols) override;
    void FindExit() override;
    void FindPanelShow(bool setFocus) override;
    void FindPanelHide() override;
    bool FindPanelVisible() override;
    bool FindPanelFocused() override;
    void SetFullTextFilter(const QString& value) override;
    QString GetFullTextFilter() override;

    // --- F2 look-ups, navigator, editors
    void LoadF2();
    // The session's cached F2 look-up rows of a module (feldname, fastf2, f2_query, f2_filter).
    static TQorQuery2& F2Query(const QString& moduleName);
    QString FastSearchColumn;
    QString FastSearchSQL;
    int FastSearchRow = -1;
    QString FastSearchLastText; // the editor text the popup was last filled for
    // A row picked in the fast-search popup goes into the open cell editor.
    void FastSearchPicked(const QString& text) override;
    TFormFastSearch* FastSearchForm = nullptr;
    TServSQL2* FastSearchQuery = nullptr;
    bool _Navigator() const;
    void SetNavigator(bool value);
    TQorDBNavigator* DBNav() const { return m_dbNav; }
    void FieldEditTxtBtClick(QObject* sender);
    void FieldEditSqlBtClick(QObject* sender);
    void FieldEditPasBtClick(QObject* sender);
    void FieldEditDfmBtClick(QObject* sender);
    void FieldEditPyBtClick(QObject* sender);
    void FieldEditXmlBtClick(QObject* sender);
    void FieldEditIniBtClick(QObject* sender);
    void FieldEditTxt2BtClick(QObject* sender);
    TAbstractMemoForm* MemoForm() const;

    // --- focus and posting
    void SetFocus();
    bool _NotFocusGroupRows = false;
    bool _AutoPostOnExit = true;
    bool _AutoPostOnExit_Dialog = true;

    // --- popup menus
    TQorGridPopupMenus* PopupMenus() const { return m_popupMenus; }
    TPopupMenu* GetPopupMenu() const;
    void SetPopupMenu(TPopupMenu* value);
    // A view's own menu (the grid's when it has none of its own).
    TPopupMenu* ViewPopupMenu(const QWidget* view) const;
    void SetViewPopupMenu(QWidget* view, TPopupMenu* value);
    bool PopupUseBuiltInMenus() const { return m_popupMenus->UseBuiltInPopupMenus; }
    void SetPopupUseBuiltInMenus(bool on) { m_popupMenus->UseBuiltInPopupMenus = on; }
    // After the form was read: re-applies the popup menu and marks the link-module headers.
    void Loaded();

    // --- font: the label font one point larger; stored only when different
    static QFont StandardFont();
    bool IsFontStored() const;

    // --- stored layouts (GridView nil: the active view; a view that is no TQorGridView: nothing, False)
    bool GridLayoutLoad(TGridLayoutType typ, bool withSubGrids, TQorGridView* gridView, bool resetFields);
    void GridLayoutSave(TGridLayoutType typ, bool withSubGrids, TQorGridView* gridView, bool checkRights, bool asDefault);
    void GridLayoutDelete(TGridLayoutType typ, bool withSubGrids, TQorGridView* gridView, bool checkRights);
    bool GridLayoutExists(TQorGridView* gridView, TGridLayoutType typ);
    bool GridLayoutExistsAndDefault(TQorGridView* gridView, TGridLayoutType typ);
    bool GridLayoutIsGlobal(TQorGridView* gridView);
    void GridLayoutLocalSave(bool asDefault);
    QString GridLayoutSaveName(const QWidget* gridView) const;
    void InitLayout(bool withSubGrids);
    bool LayoutLocalFavor() const { return m_layoutLocalFavor; }
    void SetLayoutLocalFavor(bool value);
    QString ModuleName() const;

    // --- stored filters (QorDBGrid2.Filters.cpp). GridView nil: the active view; a view
    // that is no TQorGridView: nothing, empty, False or gfsNoFiltersLoaded.
    enum TGridFilterState { gfsNoFiltersLoaded, gfsFilter, gfsDefaultFilter, gfsInitialFilter, gfsModifiedFilter, gfsError };
    static const int GridFilterStateIcon[6]; // image indexes by state
    static const int GridFilterStateText[6]; // text numbers by state
    QString GridFilterSaveName(const QWidget* gridView) const;
    // An empty id applies the initial filter; the filter already loaded is left alone.
    void GridFilterLoad(const QString& id, QWidget* gridView = nullptr);
    bool GridFilterLoadInitial(QWidget* gridView = nullptr);
    void GridFilterClear(QWidget* gridView = nullptr);
    // Asks for a name and stores the view's filter (private, or for everybody by role).
    void GridFilterSave(QWidget* gridView = nullptr);
    void GridFilterDelete(const QString& id, QWidget* gridView = nullptr, bool noQuestion = false);
    void GridFilterSetDefault(const QString& id, bool isDefault, QWidget* gridView = nullptr);
    void GridFilterSetInitial(const QString& id, bool isDefault, QWidget* gridView = nullptr);
    void GridFilterSetSync(const QString& id, bool sync, QWidget* gridView = nullptr, bool noQuestion = false);
    bool GridFilterMoveGlobal(const QString& id, QWidget* gridView = nullptr);
    QString GridFilterGetDefaultID(QWidget* gridView = nullptr);
    QString GridFilterGetInitialID(bool defaultIfNotExists, QWidget* gridView = nullptr);
    bool GridFilterIsDefault(const QString& id, QWidget* gridView = nullptr);
    bool GridFilterIsGlobal(const QString& id, QWidget* gridView = nullptr);
    bool GridFilterIsSync(const QString& id, QWidget* gridView = nullptr);
    bool GridFilterIsInitial(const QString& id, QWidget* gridView = nullptr);
    TGridFilterState GetGridFilterState(QWidget* gridView = nullptr);
    void FilterHistorySetEnabled(bool enabled, QWidget* gridView = nullptr);
    bool FilterHistoryGetEnabled(QWidget* gridView = nullptr);
    void FilterHistoryClear(QWidget* gridView = nullptr);
    // Applies the initial (else the last chosen) filter and the history switch of every
    // view; errors are logged.
    void InitFilter();
    // Tells the view's filter listeners and rebuilds the tabs.
    void DoFilterChanged(QWidget* gridView);
    // gf_id of the stored filter the current user filter started from.
    QString UserFilterSource;

    // --- the filter menu and the filter tabs (QorDBGrid2.FilterMenu.cpp)
    void GridFilterMakeMenu(TMenuItem* menu, QWidget* gridView = nullptr);
    void DoGridFilterMenuClick(QObject* sender);
    bool GridFilterMakeTabs(TQorTabControl* tcFilter, QWidget* gridView = nullptr);
    int GetFilterCount();
    int GetFilterTabIndex();
    void SetFilterTabIndex(int value);
    TQorTabControl* FilterTabControl() const;
    void SetFilterTabControl(TQorTabControl* value);

    using TNotifyEvent = std::function<void(QObject* sender)>;
    TNotifyEvent OnFilterLoaded;
    TNotifyEvent OnFilterSaved;
    TNotifyEvent OnLayoutLoaded;
    TNotifyEvent OnLayoutSaved;

    // --- the context menu's view of the grid control (QorGridView.MenuTarget.cpp): the menu
    // works on the active view; the column questions are the active view's
    TTargetKind MenuTargetKind() const override { return tkGrid; }
    QWidget* TargetWidget() const override { return const_cast<TQorDBGrid2*>(this); }
    QList<QObject*> GridViews() const override;
    TDataSource* MenuDataSource() const override { return FGetDataSource(); }
    QObject* TargetPopupMenu() const override;
    void SetTargetPopupMenu(QObject* menu) override;
    int ColumnCount() const override;
    QString ColumnFieldName(int column) const override;
    QString ColumnCaption(int column) const override;
    bool ColumnReadOnly(int column) const override;
    int FocusedColumn() const override;
    bool ReadOnly() const override;
    QString SelectionKeyFields() const override;
    QList<QVariant> SelectedRecordKeys() const override;
    TcxStyle* ColumnContentStyle(int column) const override;
    void SetColumnContentStyle(int column, TcxStyle* style) override;
    const QPixmap* ColumnHeaderGlyph(int column) const override;
    void SetColumnHeaderGlyph(int column, const QPixmap* glyph) override;
    void SetColumnHidden(int column, bool hidden, bool customizable) override;
    TcxStyle* OddStyle() const override;
    void SetOddStyle(TcxStyle* style) override;
    void SetLinkCursor() override;
    void BeginTargetUpdate() override;
    void EndTargetUpdate() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    TQorGridView* LayoutView(TQorGridView* gridView) const;
    QList<TQorGridView*> DetailViews(const TQorGridView* main) const;
    void CheckAssistentParent(const QString& operation) const;
    TGridLayoutKey Key(const QString& saveName, TGridLayoutType typ, const QVariant& detail) const;
    void ApplyF2ToColumn(TGridColumn& column, TDataSet& f2);
    void AssignF2Handler(TGridEditorDescription& ed);
    void EditCode(const QString& language);
    bool HasRecordOrInserts() const;
    void FocusChanged(QWidget* old, QWidget* now);
    bool PopupFor(QWidget* view, const QPoint& globalPos, const TGridHitTest& hit);
    QString FullName() const;
    IQorMenuTarget* ActiveTarget() const;

    QPointer<TZ48Control> m_myControl;
    TQorGridPopupMenus* m_popupMenus = nullptr;
    QString m_oldFastF2Filter;
    bool m_disableNotFocusGroupRows = false;
    bool m_painted = false;
    QPointer<QObject> m_memoForm; // a TAbstractMemoForm
    TQorDBNavigator* m_dbNav = nullptr;
    bool m_layoutLocalFavor = false;
    QStackedLayout* m_stack = nullptr;
    QList<QPointer<QWidget>> m_views;
    bool m_hasFocus = false;

    // stored filters
    TQorGridView* FilterView(QWidget* gridView, bool returnNilIfNotFound = false) const;
    QString ErrorStep(const QString& operation) const;
    bool LocateFilter(const QString& id);
    bool ViewRowMatches(const QString& module, const QString& saveName);
    QString FilterOption(const QString& name, QWidget* view, const QString& defaultValue = {});
    void SetFilterOption(const QString& name, QWidget* view, const QString& value);
    void ReadFilterStream(TQorGridView& view, const QByteArray& bytes, const QString& filterName);
    bool BuildTabs(TQorTabControl& tabs, TQorGridView& view, bool& orderBroken);
    QPointer<TQorTabControl> m_filterTabControl;
};
