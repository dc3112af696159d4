/*
 * Keeps the tabs of a page control in step with its sheets and lets a properties object rule on
 * page changes. A sheet stores its own caption, image, colour and visibility and pushes them to
 * its tab with applyTab, both when a setter runs and when it joins a control. SetPageControl moves
 * a sheet in or out and leaves the tab work to insertSheet and removeSheet. A click on a tab and
 * SetActivePage both ask DoPageChanging first; Qt's currentChanged then leads to UpdateTabFont,
 * Change and DoPageChange, in that order.
 */
#include "platform/widgets/PageControl.h"

#include "platform/core/HotKeyText.h"
#include "platform/ui/EventBoundary.h"
#include "platform/widgets/TabBar.h"

#include <QMouseEvent>
#include <QTabBar>

// --- TKitTabSheet

TKitTabSheet::TKitTabSheet(QWidget* parent)
    : QWidget(parent)
{
    // A page is a windowed control that can hold the focus itself (a page without
    // focusable controls takes it when it is chosen).
    setFocusPolicy(Qt::ClickFocus);
}

TKitTabSheet::~TKitTabSheet()
{
    // Null for a sheet that never joined, was taken out or outlived its control; there is no tab
    // to remove then.
    if (m_pageControl)
        m_pageControl->removeSheet(this);
}

void TKitTabSheet::SetPageControl(TKitPageControl* control)
{
    // Joining the same control again changes nothing, not even the page order.
    if (control == m_pageControl)
        return;
    if (m_pageControl) {
        m_pageControl->removeSheet(this);
        // Out of its control the page has no parent (the control's page stack would free it).
        if (!control)
            setParent(nullptr);
    }
    // Must be set before insertSheet: that calls applyTab, which finds the tab through
    // m_pageControl. With the old value PageIndex would give -1 and the tab would get neither
    // image nor colour.
    m_pageControl = control;
    if (control)
        control->insertSheet(this);
}

QObject* TKitTabSheet::ParentComponent() const
{
    return m_pageControl ? static_cast<QObject*>(m_pageControl.data()) : parent();
}

void TKitTabSheet::SetParentComponent(QObject* parent)
{
    if (auto* control = qobject_cast<TKitPageControl*>(parent)) {
        SetPageControl(control);
        return;
    }
    // Leave the control first: SetPageControl(nullptr) clears the parent of a joined sheet and
    // would undo a parent set before it. A parent that is no widget leaves the sheet without one.
    SetPageControl(nullptr);
    setParent(qobject_cast<QWidget*>(parent));
}

int TKitTabSheet::PageIndex() const
{
    return m_pageControl ? m_pageControl->indexOf(const_cast<TKitTabSheet*>(this)) : -1;
}

void TKitTabSheet::SetCaption(const QString& caption)
{
    m_caption = caption;
    applyTab();
}

void TKitTabSheet::SetImageIndex(int index)
{
    m_imageIndex = index;
    applyTab();
}

void TKitTabSheet::SetColor(TColor color)
{
    m_color = color;
    applyTab();
}

void TKitTabSheet::SetTabVisible(bool visible)
{
    m_tabVisible = visible;
    applyTab();
}

void TKitTabSheet::applyTab()
{
    // A sheet without a control has no tab, so its setters merely store the value; insertSheet
    // calls this again and applies what was stored.
    const int i = PageIndex();
    if (i < 0)
        return;
    TTabBar* bar = m_pageControl->KitTabBar();
    // The caption as stored; Qt's tab bar reads "&" as its own mnemonic marker.
    m_pageControl->setTabText(i, HotKeyText::ToMnemonic(m_caption));
    bar->SetTabImageIndex(i, m_imageIndex);
    // The control's own colour is the style's plain tab.
    bar->SetTabColor(i, m_color == m_pageControl->Color() ? QColor() : Graphics::ToQColor(m_color));
    m_pageControl->setTabVisible(i, m_tabVisible);
}

// --- TKitPageControlProperties

TKitPageControlProperties::TKitPageControlProperties(TKitPageControl* owner)
    : m_owner(owner)
{
}

TKitPageControlProperties::~TKitPageControlProperties() = default;

TKitTabSheet* TKitPageControlProperties::CreateTabSheet()
{
    auto* sheet = new TKitTabSheet(m_owner);
    // NewPage relies on this step, since it does not join the sheet itself; an override has to
    // return a sheet that is already joined.
    sheet->SetPageControl(m_owner);
    return sheet;
}

void TKitPageControlProperties::DoPageChange()
{
    if (m_owner->OnPageChange)
        m_owner->OnPageChange(m_owner);
}

void TKitPageControlProperties::DoPageChanging(TKitTabSheet* newPage, bool& allowChange)
{
    if (m_owner->OnPageChanging)
        m_owner->OnPageChanging(m_owner, newPage, allowChange);
}

void TKitPageControlProperties::DoPrepareTabCanvasFont(int, QFont&) const
{
}

// --- TKitPageControl

TKitPageControl::TKitPageControl(QWidget* parent)
    : QTabWidget(parent)
    , m_tabBar(new TTabBar(this))
{
    setTabBar(m_tabBar);
    m_tabBar->SetBoldActiveTab(false);
    m_tabBar->installEventFilter(this);
    // Properties() is reached from the signal and not from the constructor body, where the virtual
    // GetPropertiesClass would still resolve to this class instead of a descendant's.
    connect(this, &QTabWidget::currentChanged, this, [this](int) {
        EventBoundary::Run([this] {
            UpdateTabFont();
            Change();
            Properties().DoPageChange();
        });
    });
}

// Pages in the stack are deleted as child widgets after this body has run. With their pointer
// cleared, their destructors do not call removeSheet on a control that is already half destroyed.
TKitPageControl::~TKitPageControl()
{
    // Pages that outlive the control (not parented to it) forget it.
    for (TKitTabSheet* sheet : Pages())
        sheet->m_pageControl = nullptr;
}

TKitPageControlProperties& TKitPageControl::Properties()
{
    if (!m_properties)
        m_properties = GetPropertiesClass()(this);
    return *m_properties;
}

TKitPageControl::TPropertiesClass TKitPageControl::GetPropertiesClass() const
{
    return [](TKitPageControl* owner) { return std::make_unique<TKitPageControlProperties>(owner); };
}

TKitTabSheet* TKitPageControl::Page(int index) const
{
    return qobject_cast<TKitTabSheet*>(widget(index));
}

// Widgets added with plain addTab are skipped, so a position in this list can differ from the tab
// index: with such a widget on tab 0, the sheet on tab 1 is element 0.
QList<TKitTabSheet*> TKitPageControl::Pages() const
{
    QList<TKitTabSheet*> result;
    for (int i = 0; i < count(); ++i)
        if (auto* sheet = Page(i))
            result << sheet;
    return result;
}

void TKitPageControl::AddPage(TKitTabSheet* sheet)
{
    if (sheet)
        sheet->SetPageControl(this);
}

TKitTabSheet* TKitPageControl::NewPage(const QString& caption)
{
    TKitTabSheet* sheet = Properties().CreateTabSheet();
    if (!caption.isEmpty())
        sheet->SetCaption(caption);
    return sheet;
}

TKitTabSheet* TKitPageControl::ActivePage() const
{
    return Page(currentIndex());
}

void TKitPageControl::SetActivePage(TKitTabSheet* page)
{
    if (page == ActivePage())
        return;
    if (page && (page->PageControl() != this || !page->TabVisible()))
        return;
    // Starts as true so that the change goes ahead when no OnPageChanging handler is set.
    bool allow = true;
    Properties().DoPageChanging(page, allow);
    if (!allow)
        return;
    setCurrentIndex(page ? indexOf(page) : -1);
}

void TKitPageControl::SetActivePageIndex(int index)
{
    SetActivePage(Page(index));
}

void TKitPageControl::SetTabPosition(TcxTabPosition position)
{
    m_tabPosition = position;
    applyTabPosition();
}

void TKitPageControl::SetRotate(bool on)
{
    m_rotate = on;
    applyTabPosition();
}

void TKitPageControl::applyTabPosition()
{
    // Indexed by TcxTabPosition, so the order must match that enum: tpLeft is 2 and picks West.
    static const QTabWidget::TabPosition positions[] = {QTabWidget::North, QTabWidget::South, QTabWidget::West,
                                                        QTabWidget::East};
    setTabPosition(positions[m_tabPosition]);
}

void TKitPageControl::SetOptions(int options)
{
    m_options = options;
    update();
}

void TKitPageControl::SetHideTabs(bool on)
{
    m_hideTabs = on;
    m_tabBar->setVisible(!on);
}

void TKitPageControl::SetImages(TImageList* images)
{
    m_images = images;
    m_tabBar->SetImages(images);
}

void TKitPageControl::SetColor(TColor color)
{
    m_color = color;
    // Each tab's look depends on whether the sheet's colour equals the control's, so all sheets
    // are applied again. If both were clBtnFace and the control changes, the sheet's tab goes from
    // the style's look to an explicit clBtnFace.
    for (TKitTabSheet* sheet : Pages())
        sheet->applyTab();
}

void TKitPageControl::SetFocusable(bool on)
{
    m_focusable = on;
    setFocusPolicy(on ? Qt::StrongFocus : Qt::NoFocus);
    m_tabBar->setFocusPolicy(on ? Qt::TabFocus : Qt::NoFocus);
}

void TKitPageControl::BeginUpdate()
{
    if (m_updateCount++ == 0)
        setUpdatesEnabled(false);
}

void TKitPageControl::EndUpdate()
{
    // After two BeginUpdate calls the first EndUpdate only lowers the count to 1 and the second
    // turns painting on again. A surplus EndUpdate is ignored and cannot push the count below
    // zero.
    if (m_updateCount > 0 && --m_updateCount == 0) {
        setUpdatesEnabled(true);
        update();
    }
}

void TKitPageControl::UpdateTabFont()
{
    QFont f = font();
    // Bold is cleared even if the control's own font is bold, so the active tab turns bold only
    // when DoPrepareTabCanvasFont asks for it. Nothing but the boldness of the font is passed on.
    f.setBold(false);
    if (currentIndex() >= 0)
        Properties().DoPrepareTabCanvasFont(currentIndex(), f);
    m_tabBar->SetBoldActiveTab(f.bold());
}

void TKitPageControl::Change()
{
}

bool TKitPageControl::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_tabBar || event->type() != QEvent::MouseButtonPress)
        return QTabWidget::eventFilter(watched, event);
    const int index = m_tabBar->tabAt(static_cast<QMouseEvent*>(event)->position().toPoint());
    // A press beside the tabs (-1) or on the current tab changes no page, so nobody is asked and
    // the press goes on to the tab bar.
    if (index < 0 || index == currentIndex())
        return false;
    bool allow = true;
    // A false result from EventBoundary::Run counts as a refusal, whatever the handler left in
    // allow.
    if (!EventBoundary::Run([&] { Properties().DoPageChanging(Page(index), allow); }))
        allow = false;
    return !allow;
}

void TKitPageControl::insertSheet(TKitTabSheet* sheet)
{
    // The tab widget re-parents the page into its page stack.
    addTab(sheet, sheet->Caption());
    // Brings the tab up to date with what the sheet stored before it joined, and replaces the raw
    // caption given to addTab with its mnemonic form.
    sheet->applyTab();
}

void TKitPageControl::removeSheet(TKitTabSheet* sheet)
{
    // removeTab does not delete the page; who owns it next is up to SetPageControl.
    const int i = indexOf(sheet);
    if (i >= 0)
        removeTab(i);
}
