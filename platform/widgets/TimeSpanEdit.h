#pragma once
#include "QorPlatformWidgetsExport.h"
// The time-span edit: a spin edit over a fixed text layout of zones (days, hours, minutes,
// seconds). Digits overwrite in place and are checked per zone while typing; a blank, ",",
// "." or ":" jumps to the next zone; Up and Down spin the zone under the caret. The edit
// value is a number of days (double) or null. A span whose zone exceeds its limit (above
// 999 hours with three digits) is invalid: error icon, nothing posted, text kept.
#include "platform/widgets/KitEdit.h"
#include "platform/widgets/TimeSpan.h"

class QORPLATFORMWIDGETS_EXPORT TTimeSpanEdit : public TKitEdit
{
    Q_OBJECT

public:
    explicit TTimeSpanEdit(QWidget* parent = nullptr);

    TQorTimeEditTimeFormat TimeFormat() const { return m_format; }
    void SetTimeFormat(TQorTimeEditTimeFormat format);
    int DigitsForHighestValue() const { return m_digits; }
    // Clamped to 1..9; nothing happens when the value does not change.
    void SetDigitsForHighestValue(int digits);
    QString EditMask() const { return TimeSpanText::GetEditMaskForFormat(m_format, m_digits); }
    // Text of a null value while not focused.
    QString Nullstring;

    // Days; while focused the typed text, else the edit value; null and bad text count 0.
    double TimeSpan() const;
    void SetTimeSpan(double days) { SetEditValue(days); }

    // Spins the zone under the caret by steps (negative backwards); five for the fast buttons.
    void Spin(int steps);
    // The spin buttons at the right end: up and down always, the fast pair (five steps) when
    // ShowFastButtons is set. A click spins and takes the result as the edit value.
    enum TSpinButton { sbUp, sbDown, sbFastUp, sbFastDown };
    int SpinButtonIndex(TSpinButton button) const { return m_spinButtons[button]; }
    bool ShowFastButtons() const { return m_showFast; }
    void SetShowFastButtons(bool on);
    // The zone holding a text position (a suffix belongs to the zone before it).
    int ZoneAt(int pos) const;
    const QVector<TQorTimeEditZoneInfo>& ZoneList() const { return m_zones; }

Q_SIGNALS:
    void PropertiesChanged();

protected:
    bool KeepsTextAsValue() const override { return false; }
    QVariant TextToValue(const QString& text, bool& ok) const override;
    QString ValueToText(const QVariant& value, bool focused) const override;
    // Not a number and the infinities are refused; a negative span shows with its sign and
    // the error icon (it cannot be typed back).
    void CheckEditValue(const QVariant& value, bool& shownValid) const override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;

private:
    void typeDigit(QChar c);
    void jumpZone();
    void rebuild();
    void spinByButton(int steps);

    TQorTimeEditTimeFormat m_format = tfQorHoursMinsSecs;
    int m_digits = 3;
    QVector<TQorTimeEditZoneInfo> m_zones;
    int m_spinButtons[4] = {-1, -1, -1, -1};
    bool m_showFast = false;
};
