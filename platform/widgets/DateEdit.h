#pragma once
#include "QorPlatformWidgetsExport.h"
// Nullable date, date-time and time edits with a drop-down calendar (ISO week numbers,
// Clear and Today). Values: a QDate (date), a TTimestamp wall clock (date and time) or a
// TTimeOfDay (time, to the microsecond); null for an empty text. German input: "24.12.2024",
// "24.12.2024 13:45", "13:45", "13:45:10,250001". A text that is no valid date ("31.02.2024") shows the error icon and changes
// nothing.
#include "platform/widgets/KitEdit.h"

#include <QDate>
#include <QPointer>

class QCalendarWidget;
class QFrame;

class QORPLATFORMWIDGETS_EXPORT TDateEdit : public TKitEdit
{
    Q_OBJECT

public:
    enum TKind { dkDate, dkDateTime, dkTime };

    explicit TDateEdit(QWidget* parent = nullptr, TKind kind = dkDate);

    TKind Kind() const { return m_kind; }
    void SetKind(TKind kind);
    // Whether the time part is shown and kept (date-time kind with seconds).
    bool ShowSeconds() const { return m_seconds; }
    void SetShowSeconds(bool on);
    // No calendar drops down while set (the date edit with a password character).
    bool CalendarBlocked = false;

    // The calendar popup; created on first drop-down.
    QCalendarWidget* Calendar() const { return m_calendar; }
    QFrame* Popup() const { return m_popup; }
    bool DroppedDown() const;
    // Opens the calendar below the edit; false when blocked.
    bool DropDown();
    void CloseUp();
    // The calendar's buttons.
    void ClickToday();
    void ClickClear();

    // Parses a text of this kind (dd.MM.yyyy, dd.MM.yyyy HH:mm[:ss[.ffffff]], HH:mm[:ss[.ffffff]]);
    // ok false when it is no valid value; an empty text is null.
    static QVariant ParseText(const QString& text, TKind kind, bool& ok);
    // The text of a value: seconds when asked for, and always where the value has seconds
    // or a fraction of one, so ParseText gives the value back.
    static QString FormatValue(const QVariant& value, TKind kind, bool seconds);
    // Today as a value of the kind; the clock is injectable for tests.
    static std::function<QDateTime()> Now;

Q_SIGNALS:
    void DroppedDownChanged(bool down);

protected:
    bool KeepsTextAsValue() const override { return false; }
    QVariant TextToValue(const QString& text, bool& ok) const override;
    QString ValueToText(const QVariant& value, bool focused) const override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void ensurePopup();
    void pick(const QDate& date);

    TKind m_kind;
    bool m_seconds = false;
    QPointer<QFrame> m_popup;
    QCalendarWidget* m_calendar = nullptr;
};
