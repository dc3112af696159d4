#pragma once
#include "QorPlatformWidgetsExport.h"
// The caption rule of controls captioned by a UI text number: the number is stored by its
// setter (a negative number becomes 0), which clears the caption-loaded flag and asks for a
// repaint; the caption itself is fetched at the next paint, so a form with hundreds of
// captioned controls opens without a text look-up per control before it is shown.
#include <QPointer>
#include <QWidget>
#include <functional>

class QORPLATFORMWIDGETS_EXPORT TTextNrCaption
{
public:
    explicit TTextNrCaption(QWidget* control);

    int TextNr() const { return m_textNr; }
    // Stores the number and clears the flag; repaints when the control is shown and not
    // being loaded or read (a loading form paints once it is done).
    void SetTextNr(int value);
    bool CaptionLoaded() const { return m_loaded; }
    // Clears the flag without touching the number (a caption that must be fetched again).
    void Invalidate();

    // At paint: runs load once while the flag is clear. A load that raises leaves the flag
    // clear when retryOnError (fetched again at the next paint), else sets it; the error
    // never reaches the paint event.
    void EnsureLoaded(const std::function<void()>& load, bool retryOnError = false);

private:
    QPointer<QWidget> m_control;
    int m_textNr = 0;
    bool m_loaded = false;
};
