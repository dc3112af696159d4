#pragma once
// A side panel that works like a wizard's step list: a column of clickable labels (the
// assistant items) on a panel that may carry a background picture, exactly one of which
// is selected. Bound to a notebook or a page control, selecting an item shows its page
// and showing a page selects its item.
//
// Errors inside the operations that change something are written to the event log and
// end the operation; painting stays quiet.
#include "Brevant280Export.h"
#include "platform/ui/Component.h"
#include "platform/ui/Graphics.h"

#include <QImage>
#include <QPointer>
#include <QStackedWidget>
#include <QTabWidget>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class TPanelAssistent;
class TPanelAssistentItem;

enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };
enum TTextLayout { tlTop, tlCenter, tlBottom };
enum TDragState { dsDragEnter, dsDragLeave, dsDragMove };
enum TDragMode { dmManual, dmAutomatic };

// The messages a label sends its parent when the mouse enters or leaves it (the label as
// the message's second parameter).
inline constexpr int CM_MOUSEENTER = 0xB013;
inline constexpr int CM_MOUSELEAVE = 0xB014;

// Event types shared by the labels and the panel; Sender is the label.
namespace AssistentEvents {
using TNotifyEvent = std::function<void(QObject* sender)>;
using TMouseEvent = std::function<void(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)>;
using TMouseMoveEvent = std::function<void(QObject* sender, Qt::KeyboardModifiers shift, int x, int y)>;
using TContextPopupEvent = std::function<void(QObject* sender, const QPoint& mousePos, bool& handled)>;
// source: the widget the drag started from, nullptr for drags from other programs.
using TDragOverEvent = std::function<void(QObject* sender, QObject* source, int x, int y, TDragState state, bool& accept)>;
using TDragDropEvent = std::function<void(QObject* sender, QObject* source, int x, int y)>;
using TStartDragEvent = std::function<void(QObject* sender)>;
using TEndDragEvent = std::function<void(QObject* sender, QObject* target, int x, int y)>;
} // namespace AssistentEvents

// A panel with bevels, a border, a caption and a paint event on top.
class BREVANT280_EXPORT TQZPanel : public QWidget
{
    Q_OBJECT
public:
    using TQZPanelPaint = std::function<void(TQZPanel* sender, const QRect& rect)>;

    explicit TQZPanel(QObject* owner = nullptr, QWidget* parent = nullptr);

    TQZPanelPaint OnPaint;

    TBevelCut BevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(TBevelCut value);
    TBevelCut BevelInner() const { return FBevelInner; }
    void SetBevelInner(TBevelCut value);
    int BevelWidth() const { return FBevelWidth; }
    void SetBevelWidth(int value);
    int BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int value);
    Qt::Alignment Alignment() const { return FAlignment; }
    void SetAlignment(Qt::Alignment value);
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& value);
    TColor Color() const { return FColor; }
    void SetColor(TColor value);
    // The colour of the panel font.
    TColor FontColor() const { return FFontColor; }
    void SetFontColor(TColor value);

    // The client rectangle less the bevels and the border.
    QRect PaintRect() const;
    // Bevels that are not bvNone, plus the border width.
    int FrameOffset() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    // The panel's painting: background, frame, caption, then OnPaint.
    virtual void Paint(class QPainter& p);
    void PaintFrame(QPainter& p);
    void PaintCaption(QPainter& p);
    void DoOnPaint();

private:
    TBevelCut FBevelOuter = bvRaised;
    TBevelCut FBevelInner = bvNone;
    int FBevelWidth = 1;
    int FBorderWidth = 0;
    Qt::Alignment FAlignment = Qt::AlignHCenter;
    QString FCaption;
    TColor FColor = clBtnFace;
    TColor FFontColor = clWindowText;
};

// A panel with a picture drawn behind its caption.
class BREVANT280_EXPORT TQZPanelPicture : public TQZPanel
{
    Q_OBJECT
public:
    explicit TQZPanelPicture(QObject* owner = nullptr, QWidget* parent = nullptr);

    const QImage& Picture() const { return FPicture; }
    void SetPicture(const QImage& picture);
    bool PictureStretch() const { return FStretch; }
    void SetPictureStretch(bool value);
    // Transparent: the colour of the picture's bottom-left pixel is not drawn.
    bool PictureTransparent() const { return FTransparent; }
    void SetPictureTransparent(bool value);
    bool PictureAutoSize() const { return FPictureAutoSize; }
    void SetPictureAutoSize(bool value);
    // True when the panel is exactly as large as the picture plus its frame.
    bool PictureSize() const;
    void SetPictureSize(bool value);
    // Whether the panel is marked as painting every pixel itself.
    bool Opaque() const;

protected:
    void Paint(QPainter& p) override;

private:
    QSize SizeForPicture() const;
    void PictureChanged();

    QImage FPicture;
    QImage FShown; // the picture as drawn (transparent colour removed)
    bool FStretch = false;
    bool FTransparent = false;
    bool FPictureAutoSize = false;
};

// The label of an assistant item. A light label of its own: it paints the item's state
// and item images, the selection fill and the caption, sizes itself to them and passes
// its mouse, click and drag events on to the panel.
class BREVANT280_EXPORT TAssistentLabel : public QWidget
{
    Q_OBJECT
public:
    explicit TAssistentLabel(QObject* owner = nullptr, QWidget* parent = nullptr);

    TPanelAssistentItem* AssistentItem() const { return FAssistentItem; }
    // The item's panel, or nullptr without an item.
    TPanelAssistent* PanelAssistent() const;

    QString Caption() const { return FCaption; }
    void SetCaption(const QString& value);
    Qt::Alignment Alignment() const { return FAlignment; }
    void SetAlignment(Qt::Alignment value);
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool value);
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool value);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool value);
    TTextLayout Layout() const { return FLayout; }
    void SetLayout(TTextLayout value);
    TColor Color() const { return FColor; }
    void SetColor(TColor value);
    TColor FontColor() const { return FFontColor; }
    void SetFontColor(TColor value);
    bool ParentFont() const { return FParentFont; }
    void SetParentFont(bool value);
    // The number of the caption's text (kept for the form; translating it is the caption's owner's job).
    int TextNr() const { return FTextNr; }
    void SetTextNr(int value) { FTextNr = value; }
    TDragMode DragMode() const { return FDragMode; }
    void SetDragMode(TDragMode value) { FDragMode = value; }
    bool MouseInControl() const { return FMouseInControl; }
    bool Dragging() const { return FDragging; }

    // Sizes the label to its caption and the panel's images (only with AutoSize, not
    // while it is read from a form).
    void AdjustBounds();
    // Starts dragging the label (its caption as text) and reports start and end.
    void BeginDrag();

    AssistentEvents::TNotifyEvent OnClick;
    AssistentEvents::TNotifyEvent OnDblClick;
    AssistentEvents::TNotifyEvent OnMouseEnter;
    AssistentEvents::TNotifyEvent OnMouseLeave;
    AssistentEvents::TContextPopupEvent OnContextPopup;
    AssistentEvents::TMouseEvent OnMouseDown;
    AssistentEvents::TMouseMoveEvent OnMouseMove;
    AssistentEvents::TMouseEvent OnMouseUp;
    AssistentEvents::TDragOverEvent OnDragOver;
    AssistentEvents::TDragDropEvent OnDragDrop;
    AssistentEvents::TStartDragEvent OnStartDrag;
    AssistentEvents::TEndDragEvent OnEndDrag;

    // The hover handling, also for callers that track the mouse themselves.
    void MouseEnter();
    void MouseLeave();
    void Click();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    friend class TPanelAssistentItem;
    void DragOver(QDropEvent* event, TDragState state);
    int TextFlags() const;

    std::function<bool(TPanelAssistentItem*)> OnPaintItem;
    bool FDragging = false;
    bool FMouseInControl = false;
    TPanelAssistentItem* FAssistentItem = nullptr;
    QString FCaption;
    Qt::Alignment FAlignment = Qt::AlignLeft;
    bool FWordWrap = false;
    bool FAutoSize = true;
    bool FTransparent = true;
    TTextLayout FLayout = tlTop;
    TColor FColor = clBtnFace;
    TColor FFontColor = clWindowText;
    bool FParentFont = true;
    int FTextNr = 0;
    TDragMode FDragMode = dmManual;
    QPoint FPressAt;
    bool FInClick = false;
};

// One step of the assistant: a label with its selection state and images.
class BREVANT280_EXPORT TPanelAssistentItem : public QObject
{
    Q_OBJECT
public:
    using TOnPanelAssistentItemChangeSelection =
        std::function<void(TPanelAssistentItem* sender, bool oldSel, bool newSel, bool& cancel)>;

    // Created through TPanelAssistentItems::Add.
    explicit TPanelAssistentItem(TPanelAssistent* owner);
    ~TPanelAssistentItem() override;

    TPanelAssistent* Owner() const { return FOwner; }
    TAssistentLabel* PLabel() const { return FLabel; }
    int Index() const;
    void SetIndex(int value);
    QString GetDisplayName() const;

    QString Name() const { return FName; }
    void SetName(const QString& value);
    int AbsTop() const { return FAbsTop; }
    void SetAbsTop(int value);
    bool AbsTopUse() const { return FAbsTopUse; }
    void SetAbsTopUse(bool value);
    bool Selected() const { return FSelected; }
    void SetSelected(bool value);
    TColor SelectedColor() const { return FSelectedColor; }
    void SetSelectedColor(TColor value);
    TColor Color() const { return FColor; }
    void SetColor(TColor value) { FColor = value; }
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int value);
    int StateIndex() const { return FStateIndex; }
    void SetStateIndex(int value);

    // The label's own properties.
    bool Visible() const;
    void SetVisible(bool value);
    bool Enabled() const;
    void SetEnabled(bool value);
    int Indent() const;
    void SetIndent(int value);
    Qt::CursorShape Cursor() const;
    void SetCursor(Qt::CursorShape value);
    TTextLayout Layout() const;
    void SetLayout(TTextLayout value);
    QFont Font() const;
    void SetFont(const QFont& value);
    QRect Bounds() const;
    void SetBounds(const QRect& value);
    QString DisplayName() const;
    void SetDisplayName(const QString& value);
    bool ParentFont() const;
    void SetParentFont(bool value);
    QString Hint() const;
    void SetHint(const QString& value);
    bool Transparent() const;
    void SetTransparent(bool value);
    int TextNr() const;
    void SetTextNr(int value);

    // The label's events.
    AssistentEvents::TNotifyEvent& OnClick() { return FLabel->OnClick; }
    AssistentEvents::TContextPopupEvent& OnContextPopup() { return FLabel->OnContextPopup; }
    AssistentEvents::TNotifyEvent& OnDblClick() { return FLabel->OnDblClick; }
    AssistentEvents::TDragDropEvent& OnDragDrop() { return FLabel->OnDragDrop; }
    AssistentEvents::TDragOverEvent& OnDragOver() { return FLabel->OnDragOver; }
    AssistentEvents::TEndDragEvent& OnEndDrag() { return FLabel->OnEndDrag; }
    AssistentEvents::TMouseEvent& OnMouseDown() { return FLabel->OnMouseDown; }
    AssistentEvents::TNotifyEvent& OnMouseEnter() { return FLabel->OnMouseEnter; }
    AssistentEvents::TNotifyEvent& OnMouseLeave() { return FLabel->OnMouseLeave; }
    AssistentEvents::TMouseMoveEvent& OnMouseMove() { return FLabel->OnMouseMove; }
    AssistentEvents::TMouseEvent& OnMouseUp() { return FLabel->OnMouseUp; }
    AssistentEvents::TStartDragEvent& OnStartDrag() { return FLabel->OnStartDrag; }

private:
    friend class TPanelAssistent;
    void ApplySelection(bool value, bool& cancel, bool restoring);

    int FAbsTop = 0;
    bool FAbsTopUse = false;
    bool FSelected = false;
    TColor FSelectedColor = clNone;
    TColor FColor = clBtnFace;
    int FImageIndex = -1;
    int FStateIndex = -1;
    TAssistentLabel* FLabel = nullptr;
    TPanelAssistent* FOwner;
    TOnPanelAssistentItemChangeSelection FOnChangeSelection;
    QString FName;
};

// The items of a panel, in order.
class BREVANT280_EXPORT TPanelAssistentItems
{
public:
    explicit TPanelAssistentItems(TPanelAssistent* owner) : FOwner(owner) {}
    TPanelAssistent* Owner() const { return FOwner; }
    TPanelAssistentItem* Add();
    int Count() const { return int(FItems.size()); }
    TPanelAssistentItem* Items(int index) const { return FItems.at(size_t(index)).get(); }
    int IndexOf(const TPanelAssistentItem* item) const;
    void Delete(int index);
    void Clear();
    void Move(int from, int to);

private:
    TPanelAssistent* FOwner;
    std::vector<std::unique_ptr<TPanelAssistentItem>> FItems;
};

class BREVANT280_EXPORT TPanelAssistent : public TQZPanelPicture
{
    Q_OBJECT
public:
    using TOnLabelChangeSelection =
        std::function<void(TPanelAssistent* sender, TPanelAssistentItem* item, bool oldSel, bool newSel, bool& cancel)>;

    explicit TPanelAssistent(QObject* owner = nullptr, QWidget* parent = nullptr);
    ~TPanelAssistent() override;

    TPanelAssistentItems& AssistentItems() { return *FItems; }
    int Count() const { return FItems->Count(); }
    TPanelAssistentItem* Item(int index) const { return FItems->Items(index); }
    void Clear();

    TPanelAssistentItem* Selected() const;
    void SetSelected(TPanelAssistentItem* item);
    QString LabelSelected() const;
    void SetLabelSelected(const QString& text);

    int LabelIndent() const { return FLabelIndent; }
    void SetLabelIndent(int value);
    int LabelStep() const { return FLabelStep; }
    void SetLabelStep(int value);
    Qt::CursorShape LabelCursor() const { return FLabelCursor; }
    void SetLabelCursor(Qt::CursorShape value);
    TTextLayout LabelLayout() const { return FLabelLayout; }
    void SetLabelLayout(TTextLayout value);
    bool LabelHot() const { return FLabelHot; }
    void SetLabelHot(bool value) { FLabelHot = value; }
    bool LabelTransparent() const { return FLabelTransparent; }
    void SetLabelTransparent(bool value);
    TColor LabelSelectedColor() const { return FLabelSelectedColor; }
    void SetLabelSelectedColor(TColor value);
    QFont LabelSelectedFont() const { return FLabelSelectedFont; }
    void SetLabelSelectedFont(const QFont& value);
    TColor LabelSelectedFontColor() const { return FLabelSelectedFontColor; }
    void SetLabelSelectedFontColor(TColor value) { FLabelSelectedFontColor = value; }

    TImageList* ImagesNormal() const { return FImagesNormal; }
    void SetImagesNormal(TImageList* list);
    TImageList* ImagesHot() const { return FImagesHot; }
    void SetImagesHot(TImageList* list);
    TImageList* ImagesDisable() const { return FImagesDisable; }
    void SetImagesDisable(TImageList* list);
    TImageList* StateImages() const { return FStateImages; }
    void SetStateImages(TImageList* list);
    // The first of the normal, hot and disabled lists that is set.
    TImageList* ItemImages() const;

    AssistentEvents::TNotifyEvent OnLabelClick;
    AssistentEvents::TContextPopupEvent OnLabelContextPopup;
    AssistentEvents::TNotifyEvent OnLabelDblClick;
    AssistentEvents::TDragDropEvent OnLabelDragDrop;
    AssistentEvents::TDragOverEvent OnLabelDragOver;
    AssistentEvents::TEndDragEvent OnLabelEndDrag;
    AssistentEvents::TMouseEvent OnLabelMouseDown;
    AssistentEvents::TNotifyEvent OnLabelMouseEnter;
    AssistentEvents::TNotifyEvent OnLabelMouseLeave;
    AssistentEvents::TMouseMoveEvent OnLabelMouseMove;
    AssistentEvents::TMouseEvent OnLabelMouseUp;
    AssistentEvents::TStartDragEvent OnLabelStartDrag;
    TOnLabelChangeSelection OnLabelChangeSelection;

    // Places the labels: from the top, one below the other, LabelStep apart; items with
    // AbsTopUse at their own top.
    void LayoutLabels();
    // Loading from a form or designing: no selection events then.
    bool Loading() const;
    bool Designing() const;
    // The labels' font when they are neither selected nor hovered.
    QFont PanelFont() const { return font(); }

    virtual void OnPanelAssistentItemChangeSelection(TPanelAssistentItem* sender, bool oldSel, bool newSel, bool& cancel);

protected:
    void Paint(QPainter& p) override;
    // Runs op; an error is written to the event log and ends it.
    void Guarded(const char* operation, const std::function<void()>& op) const;

private:
    friend class TPanelAssistentItem;
    friend class TAssistentLabel;
    void SetImageList(TImageList*& field, TImageList* list, bool onlyWhenDifferent);
    void LabelsChanged();

    int FLabelIndent = 8;
    int FLabelStep = 8;
    Qt::CursorShape FLabelCursor = Qt::PointingHandCursor;
    TTextLayout FLabelLayout = tlCenter;
    bool FLabelHot = true;
    bool FLabelTransparent = true;
    TColor FLabelSelectedColor = clInfoBk;
    QFont FLabelSelectedFont;
    TColor FLabelSelectedFontColor = clWindowText;
    std::unique_ptr<TPanelAssistentItems> FItems;
    TImageList* FImagesNormal = nullptr;
    TImageList* FImagesHot = nullptr;
    TImageList* FImagesDisable = nullptr;
    TImageList* FStateImages = nullptr;
};

// A notebook: pages on a stack, one shown, with a handler for page changes.
class BREVANT280_EXPORT TNotebook : public QStackedWidget
{
    Q_OBJECT
public:
    explicit TNotebook(QObject* owner = nullptr, QWidget* parent = nullptr);
    // Adds a page with that name; returns it.
    QWidget* AddPage(const QString& name);
    QStringList Pages() const { return FPages; }
    int PageIndex() const { return currentIndex(); }
    void SetPageIndex(int index);
    // Runs after every change of the page index.
    AssistentEvents::TNotifyEvent OnPageChanged;

private:
    QStringList FPages;
};

// A page of a page control.
class BREVANT280_EXPORT TTabSheet : public QWidget
{
    Q_OBJECT
public:
    explicit TTabSheet(QObject* owner = nullptr, QWidget* parent = nullptr);
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int value) { FImageIndex = value; }

private:
    int FImageIndex = -1;
};

// A page control whose tabs can be hidden. Its change handler runs when the user picks
// a page; setting the active page in code runs no handler. Hiding a tab keeps the active
// page where it is.
class BREVANT280_EXPORT TPageControl : public QTabWidget
{
    Q_OBJECT
public:
    explicit TPageControl(QObject* owner = nullptr, QWidget* parent = nullptr);
    int PageCount() const { return count(); }
    TTabSheet* AddPage(TTabSheet* sheet, const QString& caption);
    QString PageCaption(int index) const { return tabText(index); }
    int ActivePageIndex() const { return currentIndex(); }
    void SetActivePageIndex(int index);
    bool TabVisible(int index) const { return isTabVisible(index); }
    void SetTabVisible(int index, bool visible);
    TImageList* Images() const { return FImages; }
    void SetImages(TImageList* list);

    AssistentEvents::TNotifyEvent OnChange;
    // Runs before the user's change of the active page; allow false keeps the page.
    std::function<void(QObject* sender, bool& allow)> OnChanging;

private:
    TImageList* FImages = nullptr;
    bool FSettingInCode = false;
    int FLastIndex = -1;
};

class BREVANT280_EXPORT TNotebookAssistent : public TPanelAssistent
{
    Q_OBJECT
public:
    explicit TNotebookAssistent(QObject* owner = nullptr, QWidget* parent = nullptr);
    ~TNotebookAssistent() override;

    TNotebook* Notebook() const { return FNotebook; }
    void SetNotebook(TNotebook* notebook);
    TPageControl* PageControl() const { return FPageControl; }
    void SetPageControl(TPageControl* pageControl);
    bool AllPagesVisible() const { return FAllPagesVisible; }
    void SetAllPagesVisible(bool value);
    bool NoTabs() const { return FNoTabs; }
    void SetNoTabs(bool value);

    void OnPanelAssistentItemChangeSelection(TPanelAssistentItem* sender, bool oldSel, bool newSel, bool& cancel) override;

private:
    void NotebookPageChanged(QObject* sender);
    void PageControlChange(QObject* sender);
    void SelectForPage(int index, const AssistentEvents::TNotifyEvent& saved, QObject* sender);
    void ApplyTabVisibility();

    AssistentEvents::TNotifyEvent FOldNotebookPageChanged;
    QPointer<TNotebook> FNotebook;
    AssistentEvents::TNotifyEvent FOldPageControlChange;
    QPointer<TPageControl> FPageControl;
    bool FAllPagesVisible = false;
    bool FNoTabs = false;
};
