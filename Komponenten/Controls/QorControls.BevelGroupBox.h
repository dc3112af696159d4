#pragma once
#include "Brevant280Export.h"
// The group box with a translated caption: its caption follows its text number (or the
// field alias of the designed caption), worked out at the first paint after a change, so
// that a form opens without a text look-up per box.
#include <QGroupBox>

class BREVANT280_EXPORT TQorBevelGroupBox : public QGroupBox
{
    Q_OBJECT
    Q_PROPERTY(int TextNr READ TextNr WRITE SetTextNr)

public:
    explicit TQorBevelGroupBox(QWidget* parent = nullptr);
    int TextNr() const { return m_textNr; }
    // Negative numbers become 0; the caption is worked out again at the next paint.
    void SetTextNr(int value);
    bool CaptionLoaded() const { return m_captionLoaded; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    int m_textNr = 0;
    bool m_captionLoaded = false;
};
