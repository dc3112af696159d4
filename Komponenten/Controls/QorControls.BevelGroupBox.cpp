/*
 * Defers a group box's caption look-up to painting: SetTextNr only clears a flag, and paintEvent
 * resolves the title before Qt draws the box.
 */
#include "Komponenten/Controls/QorControls.BevelGroupBox.h"

#include "Komponenten/Controls/QorControls.Internal.h"
#include "platform/ui/EventBoundary.h"

using namespace QorControlsInternal;

TQorBevelGroupBox::TQorBevelGroupBox(QWidget* parent)
    : QGroupBox(parent)
{
    // Transparent: the parent's background shows through.
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
}

void TQorBevelGroupBox::SetTextNr(int value)
{
    m_textNr = qMax(0, value);
    m_captionLoaded = false;
    if (!IsLoadingOrReading(this) && isVisible())
        update();
}

void TQorBevelGroupBox::paintEvent(QPaintEvent* e)
{
    if (!m_captionLoaded) {
        // Set before the look-up, so that neither a failure nor the repaint caused by setTitle
        // starts it again.
        m_captionLoaded = true;
        EventBoundary::Run([this] {
            const QString caption = CaptionFor(m_textNr, title());
            if (caption != title())
                setTitle(caption);
        });
    }
    QGroupBox::paintEvent(e);
}
