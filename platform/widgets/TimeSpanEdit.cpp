/*
 * Turns keys, button clicks and edit values into a fixed text layout of time zones and back into a
 * number of days. Typing, jumping and spinning change the editing text and mark it as modified;
 * TextToValue then reads that text, and ValueToText writes a value out again. The zone list gives
 * the places of the digits, so it must match the current format and digit count, and edits replace
 * characters without changing the text length. Spinning instead goes through a total in seconds
 * and writes the whole text anew.
 */
#include "platform/widgets/TimeSpanEdit.h"

#include "platform/core/Exception.h"

#include <QAction>
#include <QKeyEvent>
#include <QStyle>

using namespace TimeSpanText;

TTimeSpanEdit::TTimeSpanEdit(QWidget* parent)
    : TKitEdit(parent)
{
    setAlignment(Qt::AlignLeft);
    rebuild();
    m_spinButtons[sbUp] = AddButton(style()->standardIcon(QStyle::SP_ArrowUp), QStringLiteral("Erhöhen"));
    m_spinButtons[sbDown] = AddButton(style()->standardIcon(QStyle::SP_ArrowDown), QStringLiteral("Verringern"));
    m_spinButtons[sbFastUp] = AddButton(style()->standardIcon(QStyle::SP_MediaSeekForward), QStringLiteral("Schnell erhöhen"));
    m_spinButtons[sbFastDown] = AddButton(style()->standardIcon(QStyle::SP_MediaSeekBackward), QStringLiteral("Schnell verringern"));
    // Hidden from the start to agree with m_showFast, which begins as false.
    Button(m_spinButtons[sbFastUp])->setVisible(false);
    Button(m_spinButtons[sbFastDown])->setVisible(false);
    connect(this, &TKitEdit::ButtonClicked, this, [this](int index) {
        if (index == m_spinButtons[sbUp])
            spinByButton(1);
        else if (index == m_spinButtons[sbDown])
            spinByButton(-1);
        else if (index == m_spinButtons[sbFastUp])
            spinByButton(5);
        else if (index == m_spinButtons[sbFastDown])
            spinByButton(-5);
    });
}

void TTimeSpanEdit::SetShowFastButtons(bool on)
{
    m_showFast = on;
    Button(m_spinButtons[sbFastUp])->setVisible(on);
    Button(m_spinButtons[sbFastDown])->setVisible(on);
}

void TTimeSpanEdit::spinByButton(int steps)
{
    if (isReadOnly() || !isEnabled())
        return;
    // The unfocused text shows leading zero zones blank; spinning reads it all the same.
    const int pos = cursorPosition();
    // Without focus the text may also be Nullstring, so the full focused layout is put in before
    // Spin parses it.
    if (!hasFocus())
        SetEditingText(ValueToText(EditValue(), true));
    // Spin picks its zone from the caret, so the position from before the text change is put back
    // first.
    setCursorPosition(pos);
    Spin(steps);
    // A spin button changes the value at once, as a spin edit's buttons do.
    if (PostEditValue() && !hasFocus())
        RefreshText();
}

void TTimeSpanEdit::rebuild()
{
    // The zones come first: the parsing and caret code looks up places in m_zones that must fit
    // the text about to be shown.
    m_zones = Zones(m_format, m_digits);
    RefreshText();
    Q_EMIT PropertiesChanged();
}

void TTimeSpanEdit::SetTimeFormat(TQorTimeEditTimeFormat format)
{
    if (format == m_format)
        return;
    m_format = format;
    rebuild();
}

void TTimeSpanEdit::SetDigitsForHighestValue(int digits)
{
    // Clamping before the comparison means that asking for 12 when 9 is set changes nothing and
    // emits no signal.
    digits = ClampDigits(digits);
    if (digits == m_digits)
        return;
    m_digits = digits;
    rebuild();
}

// Blank text is a valid null value. A zone that is no number or lies outside 0 to its MaxValue
// clears ok and yields no value.
QVariant TTimeSpanEdit::TextToValue(const QString& text, bool& ok) const
{
    ok = true;
    if (text.trimmed().isEmpty())
        return {};
    qint64 v[4];
    if (!ZoneValues(m_format, text, v)) {
        ok = false;
        return {};
    }
    // Only shown zones are checked; v is indexed by zone kind, not by place in the list.
    for (const TQorTimeEditZoneInfo& z : m_zones)
        if (v[z.Kind] < 0 || v[z.Kind] > z.MaxValue)
            ok = false;
    if (!ok)
        return {};
    // The -1 serves as a marker for bad text, since a valid span is not negative.
    const double days = ExtractTimeSpanDef(m_format, text, -1);
    if (days < 0) {
        ok = false;
        return {};
    }
    return days;
}

QString TTimeSpanEdit::ValueToText(const QVariant& value, bool focused) const
{
    // Null has a text of its own only without focus; with focus it becomes a zero span, so there
    // are digits to overwrite.
    if (value.isNull() || !value.isValid())
        return focused ? FormatTimeSpan(m_format, m_digits, true, 0) : Nullstring;
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
        try {
            return FormatTimeSpan(m_format, m_digits, focused, value.toDouble());
        } catch (const EConvertError&) {
            return FormatTimeSpan(m_format, m_digits, focused, 0);
        }
    case QMetaType::QString:
        try {
            return FormatTimeSpan(m_format, m_digits, false, ExtractTimeSpan(m_format, value.toString(), false));
        } catch (const EConvertError&) {
            return FormatTimeSpan(m_format, m_digits, focused, 0);
        }
    default:
        return FormatTimeSpan(m_format, m_digits, focused, 0);
    }
}

// Values of other types leave shownValid as the caller set it.
void TTimeSpanEdit::CheckEditValue(const QVariant& value, bool& shownValid) const
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong: {
        const double days = value.toDouble();
        // The text is thrown away; the call is made for its exception, which passes on to the
        // caller.
        FormatTimeSpan(m_format, m_digits, false, days); // raises for what no text can show
        shownValid = days >= 0;
        break;
    }
    default:
        break;
    }
}

// With focus, typed text counts before it is posted. A negative edit value is returned as 0.
double TTimeSpanEdit::TimeSpan() const
{
    double days = 0;
    if (hasFocus()) {
        bool ok = true;
        const QVariant v = TextToValue(text(), ok);
        days = ok && !v.isNull() ? v.toDouble() : 0;
    } else if (EditValue().typeId() == QMetaType::QString) {
        try {
            days = ExtractTimeSpan(m_format, EditValue().toString(), false);
        } catch (const EConvertError&) {
            days = 0;
        }
    } else if (!EditValue().isNull()) {
        days = EditValue().toDouble();
    }
    return qMax(0.0, days);
}

int TTimeSpanEdit::ZoneAt(int pos) const
{
    // Searching from the end finds the last zone starting at or before pos. With starts 0, 4 and
    // 7, position 5 gives index 1, and position 3, behind the first zone's digits, gives 0.
    for (int i = int(m_zones.size()) - 1; i >= 0; --i)
        if (pos >= m_zones[i].Start)
            return i;
    return 0;
}

void TTimeSpanEdit::focusInEvent(QFocusEvent* e)
{
    TKitEdit::focusInEvent(e);
    // A fixed layout: typing overwrites.
    if (text().isEmpty())
        SetEditingText(ValueToText(EditValue(), true));
}

// Overwrites one digit if the zone stays in range. At the zone's first place a digit that does not
// fit is still taken by rearranging the zone; at later places it is refused.
void TTimeSpanEdit::typeDigit(QChar c)
{
    QString t = text();
    const QString layout = FormatTimeSpan(m_format, m_digits, true, 0);
    // A text of another length, such as one with a leading sign, would not fit the zone places, so
    // typing starts from the zero layout.
    if (t.size() != layout.size())
        t = layout;
    int pos = cursorPosition();
    int zi = ZoneAt(pos);
    TQorTimeEditZoneInfo z = m_zones[zi];
    if (pos >= z.Start + z.Length) {
        // In a suffix: the digit goes to the next zone.
        if (zi + 1 >= m_zones.size())
            return;
        z = m_zones[++zi];
        pos = z.Start;
    }
    QString digits = t.mid(z.Start, z.Length);
    const int at = pos - z.Start;
    QString tried = digits;
    tried[at] = c;
    bool ok = false;
    const int v = tried.trimmed().toInt(&ok);
    int next = pos + 1;
    if (ok && !tried.trimmed().contains(u' ') && v >= z.MinValue && v <= z.MaxValue) {
        digits = tried;
    } else if (at == 0) {
        // First digit of the limit padded to the zone's width. With a limit of 59, typing 7 over
        // "45" fails as 75; 7 is above 5, so the zone becomes "07" and the caret moves past both
        // digits.
        const QChar maxFirst = QString::number(z.MaxValue).rightJustified(z.Length, u'0')[0];
        if (c == u'0') {
            digits = QString(QString(u'0') + digits).left(z.Length);
        } else if (c > maxFirst) {
            digits = QString(u'0') + c + QString(qMax(0, z.Length - 2), u' ');
            digits = digits.left(z.Length);
            next = pos + qMin(2, z.Length);
        } else {
            // The digit can still begin a valid number, so the old rest is blanked: with a limit
            // of 23, typing 2 over "19" fails as 29 and leaves "2 ".
            digits = c + QString(z.Length - 1, u' ');
        }
    } else {
        return; // not valid at this place: rejected
    }
    t.replace(z.Start, z.Length, digits);
    SetEditingText(t);
    SetModifiedAfterEnter(true);
    // A filled zone passes the caret over the suffix to the next zone's first digit.
    if (next >= z.Start + z.Length && zi + 1 < m_zones.size())
        next = m_zones[zi + 1].Start;
    setCursorPosition(qMin(next, int(t.size())));
}

// Ends the zone early by blanking its digits from the caret on: "12" with the caret after the 1
// becomes "1 ". In the last zone the caret stays where it is.
void TTimeSpanEdit::jumpZone()
{
    QString t = text();
    const int pos = cursorPosition();
    const int zi = ZoneAt(pos);
    const TQorTimeEditZoneInfo& z = m_zones[zi];
    for (int i = pos; i < z.Start + z.Length && i < t.size(); ++i)
        t[i] = u' ';
    if (t != text()) {
        SetEditingText(t);
        SetModifiedAfterEnter(true);
    }
    setCursorPosition(zi + 1 < m_zones.size() ? m_zones[zi + 1].Start : pos);
}

// Works on the whole span in seconds, so a zone carries into its neighbours: 1 hour 59 minutes
// plus one minute is 7140 + 60 = 7200 seconds, shown as 2 hours. Unreadable text counts as 0, and
// the result stops at 0.
void TTimeSpanEdit::Spin(int steps)
{
    double seconds = 0;
    try {
        seconds = ExtractTimeSpan(m_format, text(), true);
    } catch (const EConvertError&) {
        seconds = 0;
    }
    const int zi = ZoneAt(cursorPosition());
    const TQorTimeEditZoneInfo z = m_zones[zi];
    // Indexed by zone kind, so the order must follow TQorTimeEditZone.
    static const double zoneSeconds[4] = {86400, 3600, 60, 1};
    seconds = qMax(0.0, seconds + zoneSeconds[z.Kind] * steps);
    // Seconds become days by division.
    SetEditingText(FormatTimeSpan(m_format, m_digits, true, seconds / 86400.0));
    SetModifiedAfterEnter(true);
    const int last = z.Start + z.Length - 1;
    // Selecting backwards leaves the caret before the zone's last digit, still inside the zone, so
    // the next spin acts on the same one.
    setSelection(last + 1, -1);
}

void TTimeSpanEdit::keyPressEvent(QKeyEvent* e)
{
    if (isReadOnly()) {
        TKitEdit::keyPressEvent(e);
        return;
    }
    const QString s = e->text();
    switch (e->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        const int sign = (e->key() == Qt::Key_Up || e->key() == Qt::Key_PageUp) ? 1 : -1;
        Spin(sign * ((e->key() == Qt::Key_PageUp || e->key() == Qt::Key_PageDown) ? 5 : 1));
        return;
    }
    case Qt::Key_Backspace:
    case Qt::Key_Delete: {
        QString t = text();
        int pos = cursorPosition() - (e->key() == Qt::Key_Backspace ? 1 : 0);
        if (pos >= 0 && pos < t.size()) {
            const TQorTimeEditZoneInfo& z = m_zones[ZoneAt(pos)];
            if (pos < z.Start + z.Length) {
                // A blank takes the digit's place because removing it would shift the later zones.
                // On a suffix only the caret moves.
                t[pos] = u' ';
                SetEditingText(t);
                SetModifiedAfterEnter(true);
            }
            setCursorPosition(e->key() == Qt::Key_Backspace ? pos : pos + 1);
        }
        return;
    }
    default:
        break;
    }
    if (s.size() == 1 && s[0].isDigit()) {
        typeDigit(s[0]);
        return;
    }
    if (s.size() == 1 && (s[0] == u' ' || s[0] == u',' || s[0] == u'.' || s[0] == u':')) {
        jumpZone();
        return;
    }
    if (s.size() == 1 && s[0].isPrint())
        return; // letters have no place in a span
    // Keys without printable text, such as Left and Right, keep the base class handling.
    TKitEdit::keyPressEvent(e);
}
