/*
 * Styles and draws the panel widgets, with much of the work put off until painting. The standard
 * panel and the group box hold a text number, which their paint handlers resolve into a caption
 * before anything is drawn. TQorPanel has two looks, applied as a whole by SetMenuPanel, which the
 * constructor, SetFixedWidth and the first paint all run. Colours and skin names come from
 * globals, so the result depends on when a widget reads them.
 */
#include "Komponenten/Controls/QorControls.Panels.h"
#include "Komponenten/Controls/QorControls.Internal.h"

#include "Komponenten/Controls/QorControls.Labels.h"
#include "Komponenten/Controls/QorDBControls.h"
#include "Komponenten/QorControls.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/TavrinCommon.Text.h"
#include "platform/ui/Component.h"

#include <QPainter>

using namespace QorControls;

// ---------------------------------------------------------------- TQorStandardPanel

TQorStandardPanel::TQorStandardPanel(QWidget* parent)
    : QFrame(parent)
    , m_caption(this)
{
    // Own colour, no outer bevel, caption hidden until a text number switches it on.
    setAutoFillBackground(true);
    setFrameShape(QFrame::NoFrame);
}

// Stores the number and may switch the caption on; paintEvent fetches the text. Going back to 0
// does not hide the caption again.
void TQorStandardPanel::SetTextNr(int value)
{
    m_caption.SetTextNr(value);
    if (m_caption.TextNr() > 0)
        SetShowCaption(true);
}

void TQorStandardPanel::SetCaption(const QString& caption)
{
    // paintEvent calls this too, so an unchanged text must not ask for another repaint.
    if (caption == m_text)
        return;
    m_text = caption;
    update();
}

void TQorStandardPanel::SetShowCaption(bool on)
{
    m_showCaption = on;
    update();
}

bool TQorStandardPanel::IsPropertyStored(const char* property) const
{
    return QLatin1String(property) != QLatin1String("ShowCaption") || m_showCaption;
}

void TQorStandardPanel::paintEvent(QPaintEvent* e)
{
    m_caption.EnsureLoaded([this] {
        if (m_caption.TextNr() > 0)
            SetCaption(TavrinCommon::makeText(m_caption.TextNr(), QStringLiteral("*")));
    });
    QFrame::paintEvent(e);
    if (m_showCaption && !m_text.isEmpty()) {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(contentsRect(), Qt::AlignCenter | Qt::TextSingleLine, m_text);
    }
}

// ---------------------------------------------------------------- TQorPanel

TQorPanel::TQorPanel(QWidget* parent)
    : TEdgeGroupBox(parent)
{
    setFont(QFont(QStringLiteral("Arial"), 9));
    SetShadow(false);
    // SetMenuPanel(false) below takes the left edge away again, so a new panel starts with the
    // right and bottom edges.
    SetEdges(EdgeLeft | EdgeRight | EdgeBottom);
    SetBorder3D(true);
    // The look of the mode from the start, so the first paint already shows its colour.
    SetMenuPanel(false);
    applySkin();
}

void TQorPanel::applySkin()
{
    if (QorDBControls::UseSkin == 0)
        m_skinName.clear();
    else if (QorDBControls::UseSkin == 1 && m_menuPanel)
        m_skinName = SkinSharp;
}

// Runs in full even when the mode is unchanged: SetFixedWidth and the first paint rely on that, so
// an early return would leave width and colour stale. A point size, weight or colour set earlier
// by a caller is overwritten.
void TQorPanel::SetMenuPanel(bool value)
{
    m_menuPanel = value;
    QFont f = font();
    if (f.family() != QLatin1String("Arial"))
        f.setFamily(QStringLiteral("Arial"));
    TColor color;
    if (m_menuPanel) {
        SetEdge(EdgeRight, true);
        f.setPointSize(10);
        f.setBold(true);
        f.setItalic(false);
        f.setUnderline(false);
        f.setStrikeOut(false);
        // A real maximum width wins over the fixed width: a maximum of 300 makes the panel 300
        // wide, no maximum makes it 220. With _FixedWidth off and no maximum the width stays as it
        // is.
        if (maximumWidth() > 0 && maximumWidth() < QWIDGETSIZE_MAX)
            resize(maximumWidth(), height());
        else if (m_fixedWidth)
            resize(MenuPanelWidth, height());
        color = ColorMenuPanel;
    } else {
        SetEdge(EdgeLeft, false);
        f.setPointSize(9);
        f.setBold(false);
        f.setItalic(false);
        f.setUnderline(false);
        f.setStrikeOut(false);
        color = ColorNormalPanel;
    }
    setFont(f);
    // Must follow setFont, so that the labels take over the new font and not the previous one.
    if (m_menuPanel) {
        // Labels of a menu panel all take the panel's bold font.
        for (TQorLabel* label : findChildren<TQorLabel*>(Qt::FindDirectChildrenOnly)) {
            if (!label->ParentFont())
                label->SetParentFont(true);
        }
    }
    const QObject* owner = Components::Owner(this);
    if (owner && QLatin1String(owner->metaObject()->className()) == QLatin1String("TfrmToDesign"))
        color = clBtnFace;
    SetColor(Graphics::ToQColor(color));
}

// Each side edge is stored only in the mode that leaves it alone: normal mode forces the left edge
// off, menu mode forces the right edge on.
bool TQorPanel::IsPropertyStored(const char* property) const
{
    const QLatin1String name(property);
    if (name == QLatin1String("_StyleEdgeLeft") || name == QLatin1String("_FixedWidth"))
        return m_menuPanel;
    if (name == QLatin1String("_StyleEdgeRight"))
        return !m_menuPanel;
    return true;
}

void TQorPanel::SetFixedWidth(bool value)
{
    m_fixedWidth = value;
    SetMenuPanel(m_menuPanel);
}

void TQorPanel::paintEvent(QPaintEvent* e)
{
    if (!m_styled) {
        // The colour globals may have changed since construction (skin controller).
        m_styled = true;
        SetMenuPanel(m_menuPanel);
        applySkin();
    }
    TEdgeGroupBox::paintEvent(e);
}

// ---------------------------------------------------------------- TQorGroupBox

TQorGroupBox::TQorGroupBox(QWidget* parent)
    : TEdgeGroupBox(parent)
    , m_caption(this)
{
    SetColor(Graphics::ToQColor(ColorGroupBox));
    SetShadow(true);
    QFont f(QStringLiteral("Arial"), 9);
    f.setBold(true);
    setFont(f);
    if (QorDBControls::UseSkin == 1)
        m_skinName = QStringLiteral("McSkin");
}

void TQorGroupBox::paintEvent(QPaintEvent* e)
{
    m_caption.EnsureLoaded([this] {
        const QString text = QorControlsInternal::CaptionFor(m_caption.TextNr(), Caption());
        if (text != Caption())
            SetCaption(text);
    });
    TEdgeGroupBox::paintEvent(e);
}

// ---------------------------------------------------------------- TQorScrollBox

TQorScrollBox::TQorScrollBox(QWidget* parent)
    : QScrollArea(parent)
{
    // Needs no parent here, because setWidget takes ownership. The fixed size lets scroll bars
    // appear once the box is smaller than the page.
    auto* content = new QWidget;
    content->setFixedSize(HorzRange, VertRange);
    setWidget(content);
}
