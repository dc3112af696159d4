/*
 * Lays out and paints a row of panels by handing each panel's rectangle to that panel's style
 * object. A panel starts with the text style and can swap it for one that a registered factory
 * makes by name. Changes of width, style or container end in LayoutPanels, which passes PanelRect
 * to the styles and asks for a repaint; a text change just repaints. The bar's list and the panels
 * refer to each other: AddPanel enters a panel, and the panel's destructor takes it out again.
 */
#include "platform/widgets/StatusBar.h"

#include "platform/core/Exception.h"

#include <QPainter>
#include <QStyle>

// ---------------------------------------------------------------- styles

TStatusBarContainerControl::TStatusBarContainerControl(QWidget* parent)
    : QWidget(parent)
{
}

TStatusBarPanelStyle::TStatusBarPanelStyle(TStatusBarPanel* panel)
    : QObject(panel)
    , m_panel(panel)
{
}

TKitStatusBar* TStatusBarPanelStyle::StatusBar() const
{
    return m_panel ? m_panel->StatusBar() : nullptr;
}

void TStatusBarPanelStyle::Layout(const QRect&) {}

void TStatusBarPanelStyle::Paint(QPainter&, const QRect&) {}

void TStatusBarTextPanelStyle::Paint(QPainter& painter, const QRect& rect)
{
    // User and data texts: drawn as they are, never as markup.
    painter.drawText(rect.adjusted(3, 0, -3, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     Panel()->Text());
}

TStatusBarContainerPanelStyle::TStatusBarContainerPanelStyle(TStatusBarPanel* panel)
    : TStatusBarPanelStyle(panel)
{
    // A panel is no widget and cannot be a widget's parent, so the container becomes a child of
    // the bar.
    SetContainer(new TStatusBarContainerControl(panel ? panel->StatusBar() : nullptr));
}

TStatusBarContainerPanelStyle::~TStatusBarContainerPanelStyle()
{
    // The container is no child of the style, so it must be freed here. The QPointer is null if
    // the container was already destroyed, and the delete then does nothing.
    delete m_container.data();
}

void TStatusBarContainerPanelStyle::SetContainer(QWidget* container)
{
    if (container == m_container)
        return;
    delete m_container.data();
    // The parent is left as it is; Layout places the container only if that parent is the status
    // bar.
    m_container = container;
    if (TKitStatusBar* bar = StatusBar())
        bar->LayoutPanels();
}

QWidget* TStatusBarContainerPanelStyle::ReleaseContainer()
{
    QWidget* c = m_container.data();
    // The container keeps its Qt parent, so the bar still frees it at its own end unless the
    // caller gives it another parent.
    m_container = nullptr;
    return c;
}

void TStatusBarContainerPanelStyle::Layout(const QRect& rect)
{
    if (m_container && m_container->parentWidget() == StatusBar())
        m_container->setGeometry(rect.adjusted(1, 1, -1, -1));
}

// ---------------------------------------------------------------- registry

namespace StatusBarPanelStyles {

namespace {
struct TEntry
{
    QString name;
    TFactory factory;
};
QHash<QString, TEntry>& registry()
{
    // Built on first use, so registering from another file's static initialisation works whatever
    // the order.
    static QHash<QString, TEntry> r;
    return r;
}
} // namespace

void Register(const QString& name, TFactory factory)
{
    // The lower-case key makes the lookup ignore letter case, while the entry keeps the spelling
    // for Names. Registering a name again replaces its factory.
    registry().insert(name.toLower(), {name, std::move(factory)});
}

void Unregister(const QString& name)
{
    registry().remove(name.toLower());
}

bool IsRegistered(const QString& name)
{
    return registry().contains(name.toLower());
}

QStringList Names()
{
    QStringList names;
    for (const TEntry& e : registry())
        names.append(e.name);
    names.sort(Qt::CaseInsensitive);
    return names;
}

TStatusBarPanelStyle* Create(const QString& name, TStatusBarPanel* panel)
{
    auto it = registry().constFind(name.toLower());
    if (it == registry().constEnd())
        throw Exception(QStringLiteral("Statusleisten-Feldstil \"%1\" ist nicht registriert").arg(name));
    return it->factory(panel);
}

} // namespace StatusBarPanelStyles

// ---------------------------------------------------------------- panel

TStatusBarPanel::TStatusBarPanel(TKitStatusBar* bar)
    : QObject(bar)
    , m_bar(bar)
{
    m_style = new TStatusBarTextPanelStyle(this);
}

TStatusBarPanel::~TStatusBarPanel()
{
    // Keeps the bar's list free of dangling pointers when a panel is deleted directly. The style
    // is a child object and goes afterwards, in the QObject destructor.
    if (m_bar)
        m_bar->m_panels.removeOne(this);
}

int TStatusBarPanel::Index() const
{
    // A panel that was constructed but not yet appended by AddPanel also gives -1.
    return m_bar ? int(m_bar->m_panels.indexOf(const_cast<TStatusBarPanel*>(this))) : -1;
}

void TStatusBarPanel::SetText(const QString& text)
{
    m_text = text;
    if (m_bar)
        m_bar->update();
}

void TStatusBarPanel::SetWidth(int width)
{
    m_width = qMax(0, width);
    if (m_bar)
        m_bar->LayoutPanels();
}

void TStatusBarPanel::SetPanelStyleClassName(const QString& name)
{
    // The new style is made before the old one is deleted: if Create throws for an unknown name,
    // the panel keeps its style and style name.
    TStatusBarPanelStyle* style = name.isEmpty() ? new TStatusBarTextPanelStyle(this)
                                                 : StatusBarPanelStyles::Create(name, this);
    delete m_style;
    m_style = style;
    m_styleName = name;
    if (m_bar)
        m_bar->LayoutPanels();
}

// ---------------------------------------------------------------- bar

TKitStatusBar::TKitStatusBar(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

TKitStatusBar::~TKitStatusBar()
{
    // Panels go first, while the bar they lay out still exists.
    ClearPanels();
}

TStatusBarPanel* TKitStatusBar::Panel(int index) const
{
    return index >= 0 && index < m_panels.size() ? m_panels.at(index) : nullptr;
}

TStatusBarPanel* TKitStatusBar::CreatePanel()
{
    return new TStatusBarPanel(this);
}

TStatusBarPanel* TKitStatusBar::AddPanel()
{
    TStatusBarPanel* p = CreatePanel();
    m_panels.append(p);
    LayoutPanels();
    return p;
}

void TKitStatusBar::DeletePanel(int index)
{
    delete Panel(index);
    LayoutPanels();
}

void TKitStatusBar::ClearPanels()
{
    // Taken out of the list before the delete, so the removeOne in the panel's destructor finds
    // nothing left to remove.
    while (!m_panels.isEmpty())
        delete m_panels.takeLast();
}

QRect TKitStatusBar::PanelRect(int index) const
{
    int x = 0;
    for (int i = 0; i < index && i < m_panels.size(); ++i)
        x += m_panels.at(i)->Width();
    if (index < 0 || index >= m_panels.size())
        return {};
    // With widths 50, 80 and 50 in a bar 300 wide, the last panel starts at 130 and gets 170. If
    // the bar is too narrow, it keeps its own width and runs past the edge.
    const int w = index == m_panels.size() - 1 ? qMax(m_panels.at(index)->Width(), width() - x)
                                               : m_panels.at(index)->Width();
    return QRect(x, 0, w, height());
}

QSize TKitStatusBar::sizeHint() const
{
    return QSize(200, fontMetrics().height() + 8);
}

void TKitStatusBar::LayoutPanels()
{
    for (int i = 0; i < m_panels.size(); ++i)
        if (TStatusBarPanelStyle* s = m_panels.at(i)->PanelStyle())
            s->Layout(PanelRect(i));
    update();
}

void TKitStatusBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    for (int i = 0; i < m_panels.size(); ++i) {
        const QRect r = PanelRect(i);
        p.setPen(palette().mid().color());
        p.drawLine(r.topRight(), r.bottomRight());
        // Set again for each panel, since the separator line has just changed the pen and the text
        // style draws with the current one.
        p.setPen(palette().windowText().color());
        if (TStatusBarPanelStyle* s = m_panels.at(i)->PanelStyle())
            s->Paint(p, r);
    }
}

void TKitStatusBar::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    LayoutPanels();
}
