#pragma once
#include "Brevant280Export.h"
// The banded, data-bound grid view of every list form: the grid kit's banded view with
// the system's defaults, selection access by field name, the sorting text, filters built
// from code, record loops and record-value lists, best-fit rules, the hiding of empty
// columns and bands, the view's side of stored layouts and its indent-area painting.
#include "Komponenten/Controls/QorColumnHandler.h"
#include "Komponenten/QorDevExControlsInterfaces.h"
#include "Komponenten/QorMenuTarget.h"
#include "platform/grid/GridBandedView.h"
#include "platform/ui/Graphics.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class TAbstractMemoForm;
class TQorDBGrid2;
class TQorGridView;
class TQorGridSpecialColumns;

// Data controller of the view: sums of numbers shown as "#,##0.00" unless formatted
// otherwise, and no group row left in a multi-selection.
class BREVANT280_EXPORT TQorGridDBDataController : public TGridDataController
{
public:
    explicit TQorGridDBDataController(TQorGridView* view = nullptr) : m_view(view) {}
    QString SummaryValueFormat(const TGridSummaryItem& item, bool footer) const override;

protected:
    void DoSelectionChanged() override;
    // An opened dataset gets the field aliases of its table (with a connected session).
    void DoActiveChanged() override;
    // The column handler reads the new data source; the link-module headers are marked anew.
    void DoDataSourceChanged() override;

private:
    TQorGridView* m_view;
};

// One value collected from the rows (GetRecordValues).
struct BREVANT280_EXPORT TSelectedRecordValue
{
    bool isGroup = false;
    QVariant Value;
    int Row = -1;                    // the grid row; -1 when read from the dataset
    const TQorGridView* View = nullptr;

    static TSelectedRecordValue Create(const QVariant& value, bool isGroup, int row, const TQorGridView* view = nullptr);
    bool isNull() const { return Value.isNull(); }
    QString AsString() const;
    int AsInteger() const;
    // The value of another column in the same grid row (raises without a row or column).
    QVariant RowValue(const QString& fieldName) const;
};

class BREVANT280_EXPORT TQorGridView : public TGridBandedView, public IDevExOnCustomDrawIndentArea, public IQorMenuTarget
{
    Q_OBJECT
    Q_INTERFACES(IDevExOnCustomDrawIndentArea IQorMenuTarget)

public:
    enum TRecordValueOption {
        rvoOnlySelected = 0x1,
        rvoLeaveNulls = 0x2,
        rvoLeaveDoubles = 0x4,
        rvoNoGroupRows = 0x8,
        rvoDoNotExpandGroups = 0x10,
        rvoDoNotScroll = 0x20,
        rvoStringsWithoutEscape = 0x40, // list text without SQL quoting: never for SQL
    };
    Q_DECLARE_FLAGS(TRecordValueOptions, TRecordValueOption)
    using TRecordFilter = std::function<bool(const TQorGridView& view, QObject* rowObject, const TSelectedRecordValue& value)>;

    explicit TQorGridView(QWidget* parent = nullptr);
    ~TQorGridView() override;

    void SetName(const QString& name);
    TQorGridViewColumnHandler* ColumnHandler() const { return m_columnHandler; }
    TQorGridDBDataController& Controller();
    const TQorGridDBDataController& Controller() const;

    // --- selection access
    int SelectedCount() const;
    QVariant SelectedRowValueByFieldName(int selNoItem, const QString& fieldName) const;
    QString SelectedRowValueByFieldName_String(int selNoItem, const QString& fieldName) const;
    bool SelectedRowValueByFieldName_Boolean(int selNoItem, const QString& fieldName) const;
    int SelectedRowValueByFieldName_Integer(int selNoItem, const QString& fieldName) const;
    double SelectedRowValueByFieldName_Double(int selNoItem, const QString& fieldName) const;
    // A date-time as a day number (1.0 for Null, one day after the zero date).
    double SelectedRowValueByFieldName_Date(int selNoItem, const QString& fieldName) const;
    int SelectedRowRecordIndex(int selNoItem) const;
    void SelectChilds(bool doClearSelection);
    void SelectionInvert();
    int GetFirstVisibleColumnIndex(bool onlyFocusable) const;
    void SetFirstVisibleColumnFocus(bool setGridFocus);
    QStringList GetGroupFieldNames() const;
    QList<int> GetGroupFieldIndize() const;
    double FooterSummary_Get(const TGridColumn& column) const;
    // Deletes the selected records (or the focused one) after asking.
    void DeleteSelection();
    bool ConfirmDelete = true;

    // --- date formats written in German day.month.year order, in the locale's order
    static QString TranslateGermanDateFormatToSystemLocale(const QString& format, const QLocale& locale = QLocale());

    // --- filters
    void FilterClear();
    void FilterBeginUpdate();
    void FilterEndUpdate();
    void FilterAdd(const TGridColumn& column, TGridFilterOperator op, const QVariant& value);
    void FilterAddEqual(const TGridColumn& column, const QVariant& value, TGridFilterGroup* group = nullptr);
    void FilterAddLike(const TGridColumn& column, const QVariant& value);
    void FilterAddNotLike(const TGridColumn& column, const QVariant& value);
    void FilterAddNull(const TGridColumn& column, TGridFilterGroup* group = nullptr);
    void FilterAddNotNull(const TGridColumn& column, TGridFilterGroup* group = nullptr);
    using TNotifyEvent = std::function<void(QObject* sender)>;
    // Handlers are told in registration order; a handler is identified by its key.
    void RegisterFilterChangedEvent(const void* key, TNotifyEvent event);
    void UnregisterFilterChangedEvent(const void* key);
    // The filter's change handler before the view took it (called after the view's own).
    TNotifyEvent OldFilterChanged;
    bool LocateRecordInFilteredData(const QString& keyField, const QVariant& keyValue, bool syncSelection);

    // --- record loops
    bool LoopIsEmpty();
    void LoopStart();
    bool LoopCheckNext();
    bool LoopEofWithGoNext() { return !LoopCheckNext(); }

    // --- record values
    QList<TSelectedRecordValue> GetRecordValues(const QString& columnName, const QString& groupColumnName,
                                                TRecordValueOptions options, const TRecordFilter& filter = {});
    QVariantList GetFilteredRecordValues(const QString& columnName, TRecordValueOptions options = {}, const TRecordFilter& filter = {});
    QList<int> GetFilteredRecordValuesInt(const QString& columnName, TRecordValueOptions options = {}, const TRecordFilter& filter = {});
    QStringList GetFilteredRecordValuesStr(const QString& columnName, TRecordValueOptions options = {}, const TRecordFilter& filter = {});
    QString GetFilteredRecordValuesList(const QString& columnName, TRecordValueOptions options = {}, const TRecordFilter& filter = {});
    QVariantList GetSelectedRecordValues(const QString& columnName, TRecordValueOptions options = {}, const TRecordFilter& filter = {});
    QList<int> GetSelectedRecordValuesInt(const QString& columnName, TRecordValueOptions options = {}, const TRecordFilter& filter = {});
    QStringList GetSelectedRecordValuesStr(const QString& columnName, TRecordValueOptions options = {}, const TRecordFilter& filter = {});
    QString GetSelectedRecordValuesList(const QString& columnName, TRecordValueOptions options = {}, const TRecordFilter& filter = {});
    QVariant GetCellValue(int rowIndex, int colIndex) const;
    // Quotes a text as an SQL literal for GetFilteredRecordValuesList; the session's
    // database escaping unless replaced.
    static std::function<QString(const QString&)> EscapeStringHook;

    // --- columns as a whole
    void OptimalWidth();
    bool Column_Hide_IfNoValue(TGridColumn& column, bool showOnInsert, const QString& emptyStringValueIs,
                               bool basedOnFilteredRecords, bool emptyBoolIsNull);
    bool Column_Hide_IfAllRowsEqualColumn(TGridColumn& columnToHide, const TGridColumn& columnToCompare, bool showOnInsert,
                                          bool basedOnFilteredRecords);
    bool Band_Hide_IfNoColumnVisible(const TGridColumn& column);
    QString GetSorting() const;
    void SetSorting(const QString& value);
    QByteArray GetLayoutData() const;
    // True when the bytes were stored under an old name (the caller stores them again).
    bool SetLayoutData(const QByteArray& bytes);
    // The module name stored layouts of the old form were filed under.
    QString ModuleName() const;
    // Stored layouts: the save name (empty: the view's name) and the layout last loaded or
    // saved by the grid control, with its marker ("Global", "Local", empty: none).
    QString _LayoutSaveName;
    const QString& LoadedGridLayout() const { return m_loadedGridLayout; }
    const QByteArray& LoadedGridLayoutData() const { return m_loadedGridLayoutData; }
    void SetLoadedGridLayout(const QString& marker, const QByteArray& data)
    {
        m_loadedGridLayout = marker;
        m_loadedGridLayoutData = data;
    }

    // --- stored filters: the view's side (the grid control keeps the store, the menu and
    // the tabs; QorGridView.Filters.cpp adds the tab of an unsaved user filter)
    // The name the view's filters are filed under (empty: the view's name).
    QString _FilterSaveName;
    // gf_id of the filter in force, "user_filter_..." for an unsaved user filter, or empty.
    QString LoadedGridFilter;
    // The filter text when it was loaded or saved; another current text means a change.
    QString LoadedGridFilterText;
    // While false a filter change adds no user-filter tab (a stored filter is being applied).
    bool UserFilterListenerActive = true;
    // Set once the initial filter of the view has been applied.
    bool FilterInitialized = false;
    // The copy of the unsaved user filter (null: none).
    std::unique_ptr<TGridFilterCriteria> UserFilter;

    // --- columns with their stored layout (QorGridView.Layout.cpp)
    // Creates the columns (only the missing ones when missingItemsOnly); with
    // loadGridLayout the grid's stored layout is applied and the answer is whether one was,
    // otherwise the columns get the field aliases (or the column handler sets them up) and
    // the answer is true.
    bool CreateAllItemsAndLayout(bool missingItemsOnly, bool loadGridLayout);
    // All columns anew, with the stored layout, the link-module marks and the handler's set-up.
    void LayoutUpdate();
    // The layout state the grid control reports (0 none loaded, 1 the loaded user layout,
    // 2 the loaded global layout, 3 modified or stored but not loaded, 4 error).
    // storedLayoutExists answers whether the layout store holds a row for this view.
    int GridLayoutState(bool loadedIsGlobal, const std::function<bool()>& storedLayoutExists) const;
    // The grid control's and column handler's parts the view calls; each takes effect once
    // its owner installs it (the layout loading answers whether a layout was applied).
    static std::function<bool(TQorGridView& view)> GridLayoutLoadHook;
    static std::function<void(TQorGridView& view)> InitColumnsHook;
    static std::function<void(TQorGridView& view)> LoadFieldAliasHook;

    // --- keys of the in-place editor (QorGridView.Keys.cpp)
    // The key a cell's value is remembered under: module name ~ view name ~ column name.
    QString CellValueKey(const TGridColumn& column) const;
    // Ctrl+Enter in a blob or memo cell: the memo window exists, then this is called with
    // the view as sender (the column handler opens the text editor from it).
    std::function<void(QObject* sender, const TGridColumn& column)> OnBlobInitPopup;
    // An edit button of a cell editor was clicked (columns without a button code).
    std::function<void(TQorGridView& view, const TGridColumn& column, int buttonIndex)> OnEditButtonClick;
    // Runs the column's button handler: its code with its object, else OnEditButtonClick.
    void ClickEditButton(const TGridColumn& column, int buttonIndex);
    TAbstractMemoForm* MemoForm() const;
    // Memo fields keep a plain text editor instead of the blob editor.
    bool _BlobAsText = false;

    // --- typed-parameter and special columns (QorGridView.Params.cpp), called by the
    // column set-up for every column
    void InitRecnoParamColumns(TGridColumn& column);
    void InitFieldProzFertigColumn(TGridColumn& column);
    void InitAbZuTypeColumn(TGridColumn& column);
    void InitPrintSettingsColumn(TGridColumn* column);
    void InitIconStatusColumn(TGridColumn& column);
    static bool IsIconStatusColumn(const QString& columnName);
    static int GetIconStatusIndex(const QString& columnName);
    static int GetIconStatusImageIndex(const QString& columnName);
    TQorGridSpecialColumns& SpecialColumns();

    // --- indent painting and group rows
    TOnCustomDrawIndentArea GetOnCustomDrawIndentArea() override { return m_onCustomDrawIndentArea; }
    void SetOnCustomDrawIndentArea(TOnCustomDrawIndentArea handler) override { m_onCustomDrawIndentArea = std::move(handler); }
    int GroupRowHeight = 0; // 0: 19 pixels
    std::function<void(TQorGridView& view, int groupIndex, int& height)> OnGetGroupCellHeight;

    // --- the context menu's view of the view (QorGridView.MenuTarget.cpp): the menus live
    // in the popup-menu manager of the grid control that shows the view
    TTargetKind MenuTargetKind() const override { return tkGridView; }
    QWidget* TargetWidget() const override { return const_cast<TQorGridView*>(this); }
    TDataSource* MenuDataSource() const override { return DataSource(); }
    QObject* TargetPopupMenu() const override;
    void SetTargetPopupMenu(QObject* menu) override;
    QObject* ContainerPopupMenu() const override;
    bool MenuOnPlainProperty() const override;
    int ColumnCount() const override { return TGridBandedView::ColumnCount(); }
    QString ColumnFieldName(int column) const override;
    QString ColumnCaption(int column) const override;
    bool ColumnReadOnly(int column) const override;
    int FocusedColumn() const override { return TGridBandedView::FocusedColumn(); }
    bool ReadOnly() const override { return !const_cast<TQorGridView*>(this)->Options().Editing; }
    QString SelectionKeyFields() const override;
    QList<QVariant> SelectedRecordKeys() const override;
    TcxStyle* ColumnContentStyle(int column) const override;
    void SetColumnContentStyle(int column, TcxStyle* style) override;
    const QPixmap* ColumnHeaderGlyph(int column) const override;
    void SetColumnHeaderGlyph(int column, const QPixmap* glyph) override;
    void SetColumnHidden(int column, bool hidden, bool customizable) override;
    TcxStyle* OddStyle() const override { return m_oddStyle.data(); }
    void SetOddStyle(TcxStyle* style) override;
    void SetLinkCursor() override;
    void BeginTargetUpdate() override { BeginUpdate(); }
    void EndTargetUpdate() override { EndUpdate(); }
    using TGridBandedView::ColumnCaption;

protected:
    // Log lines of the view also go to the event log.
    void Log(const QString& text) override;
    std::unique_ptr<TGridDataController> CreateDataController() override;
    void DrawIndentPart(QPainter& painter, int row, const TGridRowInfo& info, int level, const QRect& rect) override;
    // Row styling of the active column handler first, then the column's and the view's handlers.
    void CustomDrawCell(const TGridColumn& column, TGridCellDrawInfo& cell, bool& done) override;
    int GroupRowHeightOf(int groupIndex) const override;
    const QPixmap* HeaderGlyph(int column) const override { return ColumnHeaderGlyph(column); }
    bool EditKeyDown(QWidget* editor, QKeyEvent& event) override;
    void EditKeyUp(QWidget* editor, QKeyEvent& event) override;
    void EditorClosed(QWidget* editor, bool posted) override;
    // Another record or column hides the grid's fast-search popup.
    void FocusedRecordChanged() override;
    void FocusedItemChanged() override;
    std::unique_ptr<TGridCellEditor> CreateCellEditor(const TGridColumn& column, const TGridEditorDescription& editor,
                                                      TField* field, QWidget* parent) override;
    // A moved column may leave its band without a visible column: the band hides.
    void ColumnPosChanged(int column) override;

private:
    // The grid control that shows this view (fast search, memo window).
    TQorDBGrid2* OwningGrid() const;
    bool FastSearchPage(TQorDBGrid2& grid, QWidget* editor, bool up);
    void FastSearchKeyUp(TQorDBGrid2& grid, QWidget* editor, const QKeyEvent& event);
    void PlaceFastSearchPopup(TQorDBGrid2& grid, QWidget& popup) const;
    void RestoreLastCellValue(QWidget* editor);
    void DoFilterChanged();
    void DoUserFilterTab();
    void RestoreLayout(const QByteArray& bytes, const QString& storedName);
    QString FullName() const;
    TGridColumn* LastColumnByFieldName(const QString& fieldName) const;

    QPointer<TQorGridViewColumnHandler> m_columnHandler;
    TOnCustomDrawIndentArea m_onCustomDrawIndentArea;
    std::vector<std::pair<const void*, TNotifyEvent>> m_filterChangedEvents;
    QPointer<TAbstractMemoForm> m_memoForm;
    bool m_loopIsFirstRow = false;
    bool m_loopIsLastRow = false;
    QString m_loadedGridLayout;
    QByteArray m_loadedGridLayoutData;
    // Menu marks: content styles by the style name a column carries, the odd-row style, the
    // header glyphs by field name (links are marked per field), and the menu of a view that
    // no grid control shows.
    QHash<QString, QPointer<TcxStyle>> m_contentStyles;
    QPointer<TcxStyle> m_oddStyle;
    QHash<QString, const QPixmap*> m_headerGlyphs;
    QPointer<QObject> m_ownMenu;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TQorGridView::TRecordValueOptions)

// The shared indent painting of data rows, also for views of other classes that offer
// IDevExOnCustomDrawIndentArea (the planning board's view calls it from its own painter).
namespace TQorGridViewDataClass {
BREVANT280_EXPORT void DrawDataRowIndentPart(TGridBandedView& view, QPainter& painter, const TGridIndentInfo& info,
                                             const QRect& rect, const std::function<void()>& drawLines);
} // namespace TQorGridViewDataClass
