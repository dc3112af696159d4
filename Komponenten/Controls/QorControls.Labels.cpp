/*
 * Draws a caption label whose look is worked out late: setters store values and clear StyleSet,
 * and the next paint runs ApplyStyle, which settles font, cursor, caption and, in a menu panel,
 * the position. The stored caption and the text Qt shows are kept apart, because hot key marks are
 * converted on the way. A right-anchored label watches its parent and moves when that is resized.
 * Mouse events end in Click, which runs the handler and then the module link.
 */
#include "Komponenten/Controls/QorControls.Labels.h"
#include "platform/core/HotKeyText.h"

#include "Komponenten/Controls/QorControls.Panels.h"
#include "Komponenten/Controls/QorDBControls.h"
#include "Komponenten/TavrinUtils.Dialogs.h"
#include "Komponenten/TavrinUtils.FormLookup.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/TavrinCommon.Text.h"
#include "platform/ui/Component.h"
#include "platform/ui/EventBoundary.h"

#include <QApplication>
#include <QMouseEvent>

namespace {

bool isMenuPanel(const QWidget* w)
{
    const auto* panel = qobject_cast<const TQorPanel*>(w);
    return panel && panel->MenuPanel();
}

} // namespace

TQorLabel::TQorLabel(QWidget* parent)
    : QLabel(parent)
    , m_linkModul(std::make_unique<TLinkModulConstraints>(this))
{
    // Captions come from the text table and field aliases: never rich text.
    setTextFormat(Qt::PlainText);
    setAutoFillBackground(false);
    if (isMenuPanel(parent))
        SetParentFont(true);
    else
        setFont(QorDBControls::QorLabelFont());
}

// Looks two levels up, so a label inside a plain container on a panel still belongs to that panel.
// The direct parent wins when both are panels.
QWidget* TQorLabel::panelOf() const
{
    QWidget* p = parentWidget();
    if (qobject_cast<TQorPanel*>(p))
        return p;
    QWidget* gp = p ? p->parentWidget() : nullptr;
    return qobject_cast<TQorPanel*>(gp) ? gp : nullptr;
}

bool TQorLabel::ParentIsMenuPanel() const
{
    return isMenuPanel(panelOf());
}

QString TQorLabel::NameFromCaption(const QString& caption)
{
    QString name = QStringLiteral("lb_");
    // Only ASCII characters pass, so that the result can serve as a component name: "Größe 2"
    // gives "lb_Gre2". A caption without such characters gives just "lb_".
    for (QChar c : caption) {
        const char16_t u = c.unicode();
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_')
            name += c;
    }
    return name;
}

void TQorLabel::SetTextNr(int value)
{
    m_textNr = value < 0 ? 0 : value;
    StyleSet = false;
    // A positive number shows its text at once. With 0 the present caption stays until ApplyStyle
    // looks it up as a field alias.
    if (m_textNr > 0)
        SetCaption(TavrinCommon::makeText(m_textNr, QStringLiteral("*")).trimmed());
    if (Components::State(this) & Components::csDesigning)
        renameAfterCaption();
    update();
}

void TQorLabel::renameAfterCaption()
{
    // Only a label that still has its default name is renamed. The new name starts with "lb_", so
    // later number changes leave it alone.
    if (!objectName().startsWith(QLatin1String("QorLabel")))
        return;
    const QString base = NameFromCaption(HotKeyText::StripHotkey(Caption()));
    QObject* holder = Components::Owner(this);
    if (!holder)
        holder = TavrinUtils::TavrinGetForm(this, true, false);
    auto taken = [&](const QString& name) {
        if (!holder)
            return false;
        const QObject* found = Components::FindComponent(holder, name);
        if (!found)
            found = holder->findChild<QObject*>(name);
        return found && found != this;
    };
    QString name = base;
    // A taken name gets the first free number: with "lb_Name" and "lb_Name_1" in use the label
    // becomes "lb_Name_2". The label itself does not count as a holder of the name.
    for (int n = 1; taken(name); ++n)
        name = base + u'_' + QString::number(n);
    try {
        Components::SetName(this, name);
    } catch (...) {
        // A name the designer refuses keeps the old one.
    }
}

QString TQorLabel::Caption() const
{
    // Text set through QLabel directly is its own caption.
    const QString shown = buddy() ? HotKeyText::ToMnemonic(m_caption) : HotKeyText::StripHotkey(m_caption);
    return shown == text() ? m_caption : text();
}

void TQorLabel::SetCaption(const QString& caption)
{
    const QString shown = buddy() ? HotKeyText::ToMnemonic(caption) : HotKeyText::StripHotkey(caption);
    // Both parts must match before returning early: the same caption still has to be set again
    // when the shown text was changed directly.
    if (caption == m_caption && shown == text())
        return;
    m_caption = caption;
    setText(shown);
    if (Components::State(this) & Components::csDesigning)
        StyleSet = false;
    if (m_rightGap >= 0)
        keepRightGap();
}

void TQorLabel::SetFont(const QFont& f)
{
    setFont(f);
}

void TQorLabel::SetParentFont(bool on)
{
    if (on)
        setFont(QFont()); // an empty font resolves everything from the parent
    else
        setFont(font());
}

void TQorLabel::SetAnchors(int anchors)
{
    m_anchors = anchors;
    if (QWidget* p = parentWidget()) {
        if ((m_anchors & akRight) && !(m_anchors & akLeft)) {
            // QRect::right() is x + width - 1, hence the extra 1. In a parent 200 wide, a label at
            // x 100 with width 87 has right 186 and a gap of 200 - 186 - 1 = 13.
            m_rightGap = p->width() - geometry().right() - 1;
            p->installEventFilter(this);
        } else {
            m_rightGap = -1;
            p->removeEventFilter(this);
        }
    }
}

void TQorLabel::keepRightGap()
{
    QWidget* p = parentWidget();
    if (!p || m_rightGap < 0)
        return;
    // The size is adjusted before the move because the new x depends on the new width. With a gap
    // of 13 in a parent 200 wide, a text growing from 87 to 100 pixels moves x from 100 to 87.
    adjustSize();
    move(p->width() - m_rightGap - width(), y());
}

bool TQorLabel::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == parentWidget() && e->type() == QEvent::Resize)
        keepRightGap();
    return QLabel::eventFilter(watched, e);
}

bool TQorLabel::isFontStored() const
{
    if (ParentIsMenuPanel())
        return false;
    // The font counts as stored once family, size, a style flag or the text colour differs from
    // the shared label font and the application palette.
    const QFont base = QorDBControls::QorLabelFont();
    const QFont f = font();
    const bool sameStyle = f.bold() == base.bold() && f.italic() == base.italic() && f.underline() == base.underline()
        && f.strikeOut() == base.strikeOut();
    const QColor windowText = QApplication::palette().color(QPalette::WindowText);
    return f.family() != base.family() || f.pointSize() != base.pointSize() || !sameStyle
        || palette().color(QPalette::WindowText) != windowText;
}

bool TQorLabel::IsPropertyStored(const char* property) const
{
    const QLatin1String name(property);
    if (name == QLatin1String("Caption"))
        return isCaptionStored();
    if (name == QLatin1String("Font"))
        return isFontStored();
    if (name == QLatin1String("ParentFont") || name == QLatin1String("Alignment") || name == QLatin1String("Anchors"))
        return isOutsideMenuPanel();
    if (name == QLatin1String("Left") || name == QLatin1String("Width") || name == QLatin1String("Height"))
        return isBoundsStored();
    return true;
}

void TQorLabel::ApplyStyle()
{
    setAutoFillBackground(false);
    QWidget* panel = panelOf();
    const bool menu = isMenuPanel(panel);
    // A font that is already Arial 10 is left alone and keeps its own bold setting.
    if (menu && !(font().family() == QLatin1String("Arial") && font().pointSize() == 10)) {
        QFont f(QStringLiteral("Arial"), 10);
        f.setBold(true);
        setFont(f);
    }
    const bool clickable = OnClick || OnMouseDown || OnMouseUp || m_linkModul->LinkToModul() != lmNone;
    if (clickable) {
        QFont f = font();
        f.setBold(true);
        f.setUnderline(true);
        setFont(f);
        setCursor(Qt::PointingHandCursor);
    }
    // A failing look-up keeps the caption as it is.
    try {
        const QString caption = m_textNr > 0 ? TavrinCommon::makeText(m_textNr, QStringLiteral("*")).trimmed()
                                             : TDM1::GetFieldAlias(Caption());
        if (caption != Caption())
            SetCaption(caption);
    } catch (...) {
    }
    // The label is moved before the anchors are set, since SetAnchors measures the gap from the
    // current position. In the other order later resizes would keep the old gap.
    if (menu) {
        QWidget* p = parentWidget();
        adjustSize();
        move(p->width() - MenuPanelRightGap - width(), y());
        SetAnchors(akTop | akRight);
        setAutoFillBackground(false);
    }
    // Set at the end because SetCaption clears the flag while designing, which would make every
    // paint work out the look again. A failed caption look-up also ends here and is not retried
    // until the flag is cleared.
    StyleSet = true;
}

void TQorLabel::paintEvent(QPaintEvent* e)
{
    if (!StyleSet)
        EventBoundary::Run([this] { ApplyStyle(); });
    QLabel::paintEvent(e);
}

void TQorLabel::Click()
{
    const QString fullName = Components::FullName(this);
    // A handler that runs its own event loop, such as a dialog, can let a second click in before
    // the first has returned. That one is logged and refused.
    if (m_inClick) {
        TDM1::LogEvent(QStringLiteral("TQorLabel.Click: Doppelaufruf abgefangen > ") + fullName);
        TavrinUtils::RaiseWarning(QStringLiteral("TQorLabel.Click: Doppelaufruf abgefangen...\nVerschachtelt mehrmals auf ")
                                  + fullName + QStringLiteral(" geklickt.\n\nBitte Screenshot an TAVRIN senden."));
        return;
    }
    m_inClick = true;
    try {
        if (OnClick)
            OnClick(this);
        // Runs only after the handler has returned, so a handler that throws also keeps the linked
        // module from starting.
        m_linkModul->Execute();
    } catch (...) {
        // Without this reset one failed click would make the label refuse all later ones.
        m_inClick = false;
        throw;
    }
    m_inClick = false;
}

void TQorLabel::mousePressEvent(QMouseEvent* e)
{
    m_pressed = e->button() == Qt::LeftButton;
    if (OnMouseDown)
        EventBoundary::Run([&] { OnMouseDown(this, e->button(), e->position().toPoint()); });
    QLabel::mousePressEvent(e);
}

void TQorLabel::mouseReleaseEvent(QMouseEvent* e)
{
    // Worked out before m_pressed is cleared and before the handler runs. A click needs the left
    // button pressed on the label and released inside it, so dragging off the label cancels it.
    const bool click = m_pressed && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    m_pressed = false;
    if (OnMouseUp)
        EventBoundary::Run([&] { OnMouseUp(this, e->button(), e->position().toPoint()); });
    if (click)
        EventBoundary::Run([this] { Click(); });
    QLabel::mouseReleaseEvent(e);
}
