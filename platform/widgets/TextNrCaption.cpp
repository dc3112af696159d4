/*
 * Ties a lazily fetched caption to its widget through one flag, which Invalidate clears and
 * EnsureLoaded sets.
 */
#include "platform/widgets/TextNrCaption.h"

#include "platform/ui/Component.h"

TTextNrCaption::TTextNrCaption(QWidget* control)
    : m_control(control)
{
}

void TTextNrCaption::SetTextNr(int value)
{
    m_textNr = value < 0 ? 0 : value;
    Invalidate();
}

void TTextNrCaption::Invalidate()
{
    m_loaded = false;
    if (!m_control)
        return;
    const Components::TComponentState state = Components::State(m_control);
    // A hidden control needs no request: Qt paints it when it is shown, and the cleared flag makes
    // that paint fetch the caption.
    if (!(state & (Components::csLoading | Components::csReading)) && m_control->isVisible())
        m_control->update();
}

void TTextNrCaption::EnsureLoaded(const std::function<void()>& load, bool retryOnError)
{
    if (m_loaded)
        return;
    // Set before the load: a caption change inside load repaints, which must not recurse.
    m_loaded = true;
    try {
        load();
    } catch (...) {
        m_loaded = !retryOnError;
    }
}
