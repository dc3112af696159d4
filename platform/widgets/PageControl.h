#pragma once
#include "QorPlatformWidgetsExport.h"
// The page control of the control kit: pages (tab sheets) with captions, images, colours
// and hidden tabs on the kit's tab bar, tab positions on all four sides, the active page,
// and a replaceable properties object that decides what a page change tells the outside,
// how a tab's font is prepared and which class new pages get.
//
// The control keeps its state itself; the properties object is created on first use
// through the virtual GetPropertiesClass, so that a descendant's choice is honoured even
// for a control created in code.
#include "platform/ui/Graphics.h"

#include <QPointer>
#include <QTabWidget>
#include <functional>
#include <memory>

class TKitPageControl;
class TKitPageControlProperties;

// An object is not of the class an operation needs (the run-time library's invalid cast).
class QORPLATFORMWIDGETS_EXPORT EInvalidCast : public Exception
{
    QOR_EXCEPTION(EInvalidCast, Exception)
};
class TTabBar;

// A page of a page control. It joins a control through SetPageControl (or the control's
// AddPage) and leaves it when it is destroyed.
class QORPLATFORMWIDGETS_EXPORT TKitTabSheet : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(int ImageIndex READ ImageIndex WRITE SetImageIndex)
    Q_PROPERTY(bool TabVisible READ TabVisible WRITE SetTabVisible)

public:
    explicit TKitTabSheet(QWidget* parent = nullptr);
    ~TKitTabSheet() override;

    TKitPageControl* PageControl() const { return m_pageControl.data(); }
    // Moves the sheet to the end of control's pages (nullptr: takes it out of its control).
    void SetPageControl(TKitPageControl* control);
    // Form text: a page is written inside its page control and joins it when read there.
    Q_INVOKABLE QObject* ParentComponent() const;
    Q_INVOKABLE void SetParentComponent(QObject* parent);
    // The position among the control's pages (hidden tabs count); -1 without a control.
    int PageIndex() const;
    // The tab of the page; pages and tabs are numbered alike, hidden tabs included.
    int TabIndex() const { return PageIndex(); }

    QString Caption() const { return m_caption; }
    void SetCaption(const QString& caption);
    int ImageIndex() const { return m_imageIndex; }
    virtual void SetImageIndex(int index);
    // The tab's background; the page control's Color shows the tab in the style's own look.
    TColor Color() const { return m_color; }
    void SetColor(TColor color);
    bool TabVisible() const { return m_tabVisible; }
    void SetTabVisible(bool visible);

private:
    friend class TKitPageControl;
    void applyTab();

    QPointer<TKitPageControl> m_pageControl;
    QString m_caption;
    int m_imageIndex = -1;
    TColor m_color = clBtnFace;
    bool m_tabVisible = true;
};

// What a page control does on page changes and tab painting, and the class of new pages.
class QORPLATFORMWIDGETS_EXPORT TKitPageControlProperties
{
public:
    explicit TKitPageControlProperties(TKitPageControl* owner);
    virtual ~TKitPageControlProperties();
    TKitPageControlProperties(const TKitPageControlProperties&) = delete;
    TKitPageControlProperties& operator=(const TKitPageControlProperties&) = delete;

    TKitPageControl* Owner() const { return m_owner; }
    // A new page of the class the control's pages have, joined to the control.
    virtual TKitTabSheet* CreateTabSheet();
    // After the active page changed: the control's OnPageChange.
    virtual void DoPageChange();
    // Before the active page changes to newPage: the control's OnPageChanging, which may refuse.
    virtual void DoPageChanging(TKitTabSheet* newPage, bool& allowChange);
    // The font of a tab before it is drawn (the kit draws every tab in the control's font).
    virtual void DoPrepareTabCanvasFont(int tabIndex, QFont& font) const;

private:
    TKitPageControl* m_owner;
};

class QORPLATFORMWIDGETS_EXPORT TKitPageControl : public QTabWidget
{
    Q_OBJECT

public:
    enum TcxTabPosition { tpTop, tpBottom, tpLeft, tpRight };
    Q_ENUM(TcxTabPosition)
    // Tab options.
    enum TcxPageControlOption { pcoTopToBottomText = 0x1, pcoHotTrack = 0x2 };
    enum TcxLookAndFeelKind { lfFlat, lfStandard, lfUltraFlat, lfOffice11 };

    using TPropertiesClass = std::function<std::unique_ptr<TKitPageControlProperties>(TKitPageControl*)>;

    explicit TKitPageControl(QWidget* parent = nullptr);
    ~TKitPageControl() override;

    // The properties object, created on first use from GetPropertiesClass.
    TKitPageControlProperties& Properties();
    virtual TPropertiesClass GetPropertiesClass() const;

    // --- pages
    int PageCount() const { return count(); }
    TKitTabSheet* Page(int index) const;
    QList<TKitTabSheet*> Pages() const;
    void AddPage(TKitTabSheet* sheet);
    // A new page through the properties object.
    TKitTabSheet* NewPage(const QString& caption = {});
    TKitTabSheet* ActivePage() const;
    // Through DoPageChanging; hidden or foreign pages are refused silently.
    void SetActivePage(TKitTabSheet* page);
    int ActivePageIndex() const { return currentIndex(); }
    void SetActivePageIndex(int index);

    // --- look
    TcxTabPosition TabPosition() const { return m_tabPosition; }
    void SetTabPosition(TcxTabPosition position);
    bool Rotate() const { return m_rotate; }
    void SetRotate(bool on);
    int Options() const { return m_options; }
    void SetOptions(int options);
    bool HideTabs() const { return m_hideTabs; }
    void SetHideTabs(bool on);
    TImageList* Images() const { return m_images.data(); }
    void SetImages(TImageList* images);
    int Style() const { return m_style; }
    void SetStyle(int style) { m_style = style; }
    bool NativeStyle() const { return m_nativeStyle; }
    void SetNativeStyle(bool on) { m_nativeStyle = on; }
    TcxLookAndFeelKind LookAndFeelKind() const { return m_lookAndFeel; }
    void SetLookAndFeelKind(TcxLookAndFeelKind kind) { m_lookAndFeel = kind; }
    TColor Color() const { return m_color; }
    void SetColor(TColor color);
    bool Focusable() const { return m_focusable; }
    void SetFocusable(bool on);
    TTabBar* KitTabBar() const { return m_tabBar; }

    // Nested updates of the look: repaints wait until the last EndUpdate.
    void BeginUpdate();
    void EndUpdate();

    // Tells the tab bar again which tab font the properties object wants.
    void UpdateTabFont();

    std::function<void(QObject* sender)> OnPageChange;
    std::function<void(QObject* sender, TKitTabSheet* newPage, bool& allowChange)> OnPageChanging;

protected:
    // The change notification after the active page changed (called before DoPageChange).
    virtual void Change();
    // A click on another tab asks DoPageChanging first; a refused change eats the click.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TKitTabSheet;
    void insertSheet(TKitTabSheet* sheet);
    void removeSheet(TKitTabSheet* sheet);
    void applyTabPosition();

    std::unique_ptr<TKitPageControlProperties> m_properties;
    TTabBar* m_tabBar;
    QPointer<TImageList> m_images;
    TcxTabPosition m_tabPosition = tpTop;
    bool m_rotate = false;
    int m_options = 0;
    bool m_hideTabs = false;
    int m_style = 0;
    bool m_nativeStyle = false;
    TcxLookAndFeelKind m_lookAndFeel = lfStandard;
    TColor m_color = clBtnFace;
    bool m_focusable = true;
    int m_updateCount = 0;
    bool m_settingPage = false;
};
