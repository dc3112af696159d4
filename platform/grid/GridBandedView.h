#pragma once
#include "QorPlatformGridExport.h"
// The banded grid view: bands over several rows of columns, headers with sort marks,
// images and hints, an indicator (with check-box selection when asked), a group-by box,
// group rows with their level indent areas, a preview line, a footer with summaries, a
// navigator and a find panel. It paints only the rows on screen, reading their values
// from the data controller on demand; no object exists per row.
//
// Cells are painted through a custom-draw event that gets a canvas (brush colour, font
// colour, font name, size and style), the cell's information and a done flag; the default
// parts (background, content, focus) are available to handlers through DefaultDrawCell.
// Columns carry editor descriptions; without an editor kit the view edits text in place.
#include "platform/grid/GridDataController.h"
#include "platform/grid/GridItems.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

class QLineEdit;
class QPixmap;
class QMenu;
class TGridFilterBox;
class TGridFilterDropDown;
class QPainter;
class TDataSource;
class TNavigatorBar;
class QLabel;
class TField;
class TGridBandedView;

// Stored view bytes that cannot be read (not ours, damaged, too large).
class QORPLATFORMGRID_EXPORT EGridStoreError : public Exception
{
    QOR_EXCEPTION(EGridStoreError, Exception)
};

// What lies under a point of the view. The numbers are the hit types the popup-menu
// manager keys on (a record cell is 4).
enum class TGridHitType {
    None = 0,
    GroupByBox = 1,
    ColumnHeader = 2,
    BandHeader = 3,
    Cell = 4,
    GroupRow = 5,
    Indicator = 6,
    Footer = 7,
    ExpandButton = 8,
    Indent = 9,
    Preview = 10,
    FindPanel = 11,
    Navigator = 12,
    FilterButton = 13, // the filter drop-down button of a column header
    FilterRow = 14,
};

struct QORPLATFORMGRID_EXPORT TGridHitTest
{
    TGridHitType Type = TGridHitType::None;
    int Row = -1;
    int Column = -1;
    int Band = -1;
};

// One cell as the custom-draw event sees it; the handler may change the canvas settings
// (brush, font colour, font) and set done when it painted the cell itself.
struct QORPLATFORMGRID_EXPORT TGridCellDrawInfo
{
    QPainter* Canvas = nullptr;
    QRect Bounds;
    int Row = -1;
    int RecordIndex = -1;
    int Column = -1;
    const TGridColumn* Item = nullptr;
    QVariant Value;
    QString Text;
    QColor BrushColor;
    QColor FontColor;
    QFont Font;
    Qt::Alignment Alignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool Selected = false;
    bool Focused = false;      // the focused cell
    bool GridFocused = false;  // the view has the keyboard focus
};

enum TGridDrawPart { gdpBackground = 0x1, gdpContent = 0x2, gdpFocus = 0x4 };
Q_DECLARE_FLAGS(TGridDrawParts, TGridDrawPart)
Q_DECLARE_OPERATORS_FOR_FLAGS(TGridDrawParts)

// A named content style of the view (colours and font of cells that use it).
struct QORPLATFORMGRID_EXPORT TGridStyle
{
    QColor Color;
    QColor TextColor;
    QFont Font;
    bool HasFont = false;
};

struct QORPLATFORMGRID_EXPORT TGridViewOptions
{
    bool ShowIndicator = true;
    bool ShowBandHeaders = true;
    bool ShowHeaders = true;
    bool ShowGroupByBox = false;
    bool ShowFooter = false;
    bool ShowPreview = false;
    QString PreviewFieldName;
    bool ShowNavigator = false;
    bool ShowFilterButtons = false; // a drop-down button in every filterable column header
    bool ShowFilterRow = false;     // a row under the headers to type conditions in
    bool ShowFilterBox = true;      // the filter box under the rows, while there is a filter
    bool FilterBoxCustomizeButton = true;
    bool CheckBoxSelection = false; // check boxes in the indicator select rows
    bool GridLines = true;
    bool CellEndEllipsis = true;
    bool Editing = true;
    int ShowEditButtons = 1; // 0 never, 1 for the focused record, 2 always
    bool ImmediateEditor = true;
    bool ExtendedFindSyntax = true;
    bool FocusGroupRows = true;
    bool ColumnHidingOnGrouping = true; // a grouped column leaves the column rows
    int IndentWidth = 20;
    QImage LevelIndentBackground; // when set, fills the indent areas instead of the level colours
    int IndicatorWidth = 14;
    bool ColumnSizing = true; // a column's width follows its header's right edge dragged with the mouse
};

// The row and level information the indent-area event gets.
struct QORPLATFORMGRID_EXPORT TGridIndentInfo
{
    int Row = -1;
    TGridRowInfo RowInfo;
    int Level = 0;
};

// An in-place editor other than the plain line edit (dates, masks, look-ups, spans ...):
// its widget (owned by the view's viewport) and how the value travels in and out.
class QORPLATFORMGRID_EXPORT TGridCellEditor
{
public:
    virtual ~TGridCellEditor() = default;
    virtual QWidget* Widget() const = 0;
    virtual void SetValue(const QVariant& value) = 0;
    // The value to write (null clears the field); ok false when the editor's text does
    // not convert, and then nothing is written.
    virtual QVariant Value(bool& ok) = 0;
    // Set by the view: the editor calls it when the user commits (Enter in a typed edit,
    // a picked list row).
    std::function<void()> OnCommit;
};

class QORPLATFORMGRID_EXPORT TGridBandedView : public QAbstractScrollArea
{
    Q_OBJECT

public:
    explicit TGridBandedView(QWidget* parent = nullptr);
    ~TGridBandedView() override;

    // --- data
    TGridDataController& DataController();
    const TGridDataController& DataController() const;
    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* source);

    // --- items
    TGridViewOptions& Options();
    void OptionsChanged();
    int BandCount() const;
    TGridBand& Band(int i);
    TGridBand& AddBand(const QString& caption = {});
    int ColumnCount() const;
    TGridColumn& Column(int i);
    const TGridColumn& Column(int i) const;
    TGridColumn& CreateColumn(const QString& fieldName, int bandIndex = 0);
    void DeleteColumn(int i);
    int ColumnIndex(const TGridColumn* column) const;
    // Without regard to case; null when none.
    TGridColumn* ColumnByFieldName(const QString& fieldName) const;
    TGridColumn* ColumnByName(const QString& name) const;
    // A column for every dataset field (only those without one when onlyMissing).
    void CreateAllColumns(bool onlyMissing = true);
    // Call after changing items directly: re-lays out and hands sorting and grouping to
    // the data controller.
    void ItemsChanged();
    QString ColumnCaption(const TGridColumn& column) const;
    void BeginUpdate();
    void EndUpdate();

    // --- sorting and grouping through the columns
    void SetColumnSortOrder(TGridColumn& column, TGridSortOrder order, bool addToSorting = false);
    void ClearSorting();
    void GroupByColumn(TGridColumn& column, int groupIndex);
    void UngroupColumn(TGridColumn& column);
    QList<TGridColumn*> GroupedColumns() const;
    QList<TGridColumn*> SortedColumns() const;

    // --- moving columns (also by dragging headers; a header dropped on the group-by box
    // groups by it, a group-by box item dropped elsewhere ungroups it)
    // Moves the column next to target (before or after it), into target's band and column row.
    void MoveColumn(int column, int target, bool after = false);
    // The group-by box items of the grouped columns, in grouping order (viewport co-ordinates).
    QList<QRect> GroupByBoxItemRects() const;

    // --- focus
    int FocusedRow() const;
    void SetFocusedRow(int row);
    int FocusedColumn() const;
    void SetFocusedColumn(int column);
    void MakeRowVisible(int row);
    int TopRow() const;
    // A view can show no focused row (FocusedRow() is -1) while the dataset keeps its
    // cursor; any focus change ends it.
    void SetNoFocusedRow(bool none);
    bool NoFocusedRow() const;

    // --- find panel
    void ShowFindPanel();
    void HideFindPanel();
    bool FindPanelVisible() const;
    QLineEdit* FindEdit() const;
    void ApplyFindText(const QString& text);

    // --- filter UI: header drop-downs, the filter row, the filter box, the builder
    // Opens the column's value drop-down under its header (null for a column that cannot
    // be filtered); it does not block: it is a popup that closes itself.
    TGridFilterDropDown* ShowFilterDropDown(int column);
    TGridFilterDropDown* FilterDropDown() const;
    QRect FilterButtonRect(int column) const; // viewport co-ordinates; empty when not shown
    QRect FilterRowRect(int column) const;    // viewport co-ordinates; empty when not shown
    // The filter row's text of a column (the column's condition as the row writes it).
    QString FilterRowText(int column) const;
    // Opens the in-place editor of the filter row over the column.
    bool ShowFilterRowEditor(int column);
    QLineEdit* FilterRowEditor() const;
    // Makes the text the column's condition. A text that is no value of the column changes
    // nothing and answers false; FilterRowError then says why (the editor stays open).
    bool ApplyFilterRowText(int column, const QString& text);
    const QString& FilterRowError() const;
    TGridFilterBox* FilterBox() const;
    // Opens the filter builder on the view's filter; true when a new filter was applied.
    bool ShowFilterBuilder();

    // --- best fit: header, the rows on screen and a bounded sample of the others
    int BestFitWidth(const TGridColumn& column) const;
    void ApplyBestFit(TGridColumn* column = nullptr);
    static constexpr int kBestFitSample = 1000;

    // --- styles and painting
    QHash<QString, TGridStyle>& Styles();
    QColor IndentColor(int level) const;
    static void DefaultDrawCell(QPainter& painter, const TGridCellDrawInfo& info, TGridDrawParts parts);
    TGridHitTest HitTest(const QPoint& viewportPos) const;
    QRect CellRect(int row, int column) const; // viewport co-ordinates; empty when not shown
    QRect HeaderRect(int column) const;        // viewport co-ordinates; empty when not shown
    // x of the first band (after indicator and indent area), before horizontal scrolling.
    int DataLeft() const;
    int RecordHeight() const;
    int GroupRowHeight() const;
    int LineHeight() const;

    // --- the navigator (Options().ShowNavigator): buttons bound to the rows and the
    // dataset, with the focused position and the row count, kept live while painting
    TNavigatorBar* NavigatorBar() const; // null until first shown
    QString NavigatorText() const;                           // "position / count"
    void NavigatorClick(int kind);                           // a TNavigateBtn
    // Delete from the navigator: true when the handler dealt with it (asked, deleted or
    // refused); without one the focused record is deleted.
    std::function<bool(TGridBandedView&)> OnNavigatorDelete;

    // --- in-place editing (simple defaults; the editor kit replaces them)
    const TGridEditorDescription& EditorFor(const TGridColumn& column, int recordIndex) const;
    TGridEditRepository& EditRepository();
    bool ShowEditor();
    void HideEditor(bool post);
    bool Editing() const;
    QWidget* Editor() const;

    // --- stored arrangement (versioned JSON)
    QString StoreName() const;
    void SetStoreName(const QString& name);
    QByteArray StoreToJson() const;
    // Adds items the bytes name that are missing, deletes none; raises EGridStoreError
    // (and changes nothing) for bytes it cannot read completely. A stored column whose
    // field the bound dataset lacks and the view has no column for is skipped, with one
    // log line per restore; columns the form or code made stay as they are.
    void RestoreFromJson(const QByteArray& bytes);
    static constexpr int kStoreVersion = 1;
    static constexpr qsizetype kMaxStoreBytes = 4 << 20;

    // --- log lines of the view (a stored layout that names unknown fields); the owner
    // routes them to its event log
    std::function<void(const QString& text)> OnLog;

    // --- popup menus by hit type (bit n = hit type n)
    void SetPopupMenu(QMenu* menu, quint32 hitTypes = 1u << int(TGridHitType::Cell));
    QMenu* PopupMenuFor(TGridHitType type) const;

    // --- events
    std::function<void(TGridBandedView&, TGridCellDrawInfo&, bool& done)> OnCustomDrawCell;
    std::function<void(TGridBandedView&, QPainter&, const TGridIndentInfo&, const QRect&, bool& done)> OnCustomDrawIndentArea;
    std::function<QString(TGridBandedView&, const TGridColumn&, int recordIndex, const QVariant& value)> OnGetDisplayText;
    std::function<const TGridEditorDescription*(TGridBandedView&, const TGridColumn&, int recordIndex)> OnGetProperties;
    std::function<bool(TGridBandedView&, int row)> OnCanFocusRecord;
    std::function<void(TGridBandedView&, QKeyEvent&)> OnKeyDown;
    std::function<void(TGridBandedView&)> OnFocusedRecordChanged;
    std::function<void(TGridBandedView&)> OnFocusedItemChanged;
    std::function<void(TGridBandedView&, QWidget* editor)> OnInitEdit;
    std::function<int(TGridBandedView&, int groupIndex)> OnGetGroupRowHeight;

    QString DisplayText(const TGridColumn& column, int recordIndex, const QVariant& value) const;

protected:
    // Hands a log line to OnLog; a derived view also writes it to its event log.
    virtual void Log(const QString& text);
    // Factories a derived view replaces (the planning board brings its own controller).
    virtual std::unique_ptr<TGridDataController> CreateDataController();
    // A derived view calls this from its constructor with its own controller (the base
    // constructor can only build the kit's); the data source moves over.
    void ReplaceDataController(std::unique_ptr<TGridDataController> controller);
    // Painting steps a derived view can refine.
    virtual void DrawDataRow(QPainter& painter, int row, const TGridRowInfo& info, const QRect& rect);
    // The handlers of a painted cell: the column's, then the view's; `done` means painted.
    virtual void CustomDrawCell(const TGridColumn& column, TGridCellDrawInfo& cell, bool& done);
    virtual void DrawGroupRow(QPainter& painter, int row, const TGridRowInfo& info, const QRect& rect);
    virtual void DrawIndentPart(QPainter& painter, int row, const TGridRowInfo& info, int level, const QRect& rect);
    virtual bool CanFocusRecord(int row);
    // The level separator and the horizontal grid line of an indent part (drawn after any handler).
    void DrawIndentLines(QPainter& painter, const TGridRowInfo& info, int level, const QRect& rect);
    // The height of a group row (the event OnGetGroupRowHeight, else one text line).
    // A picture drawn before a column's header caption (nullptr: none).
    virtual const QPixmap* HeaderGlyph(int column) const;
    virtual int GroupRowHeightOf(int groupIndex) const;
    // A column changed its place (moved by the user or by MoveColumn).
    virtual void ColumnPosChanged(int column);
    // The user changed a column's width by dragging its header edge (once, on release).
    virtual void ColumnSizeChanged(int column);
    // Keys of the in-place editor: EditKeyDown before the editor sees the key (true: the
    // key is consumed), EditKeyUp after it.
    virtual bool EditKeyDown(QWidget* editor, QKeyEvent& event);
    virtual void EditKeyUp(QWidget* editor, QKeyEvent& event);
    // The focused record or column changed (before the events of the same name).
    virtual void FocusedRecordChanged();
    virtual void FocusedItemChanged();
    // The in-place editor closes; posted: its value went to the field.
    virtual void EditorClosed(QWidget* editor, bool posted);
    // The editor of a cell: null for the plain line edit (the kit's default).
    virtual std::unique_ptr<TGridCellEditor> CreateCellEditor(const TGridColumn& column,
                                                              const TGridEditorDescription& editor, TField* field,
                                                              QWidget* parent);
    // The column and record the open editor edits (-1 when none).
    int EditColumn() const;
    int EditRow() const;
    bool eventFilter(QObject* watched, QEvent* event) override;

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // Its jobs (the layout store, the find panel, the filter panel, the editing controller,
    // the painter) are classes of their own that reach the view's inside; that inside, with
    // the layout and focus helpers, is GridBandedView.Private.h.
    friend class TGridLayoutStore;
    friend class TGridFindPanel;
    friend class TGridFilterPanel;
    friend class TGridEditController;
    friend class TGridViewPainter;
    struct TPrivate;

    std::unique_ptr<TPrivate> m_impl;
};
