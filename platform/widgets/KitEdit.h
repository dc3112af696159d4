#pragma once
#include "QorPlatformWidgetsExport.h"
// The edit base of the kit: a line edit that holds an edit value (a QVariant, null for
// none) beside its text. The display text shows the value while the edit is not focused,
// the editing text is what the user types. Posting turns the editing text into the edit
// value; a text that does not convert shows the error icon, changes no value and keeps
// the text. Enter posts and signals Committed, Escape restores the value and signals
// Cancelled. Buttons (ellipsis, drop-down, custom) sit at the right end.
#include <QIcon>
#include <QLineEdit>
#include <QVariant>

class QAction;

class QORPLATFORMWIDGETS_EXPORT TKitEdit : public QLineEdit
{
    Q_OBJECT
    Q_PROPERTY(QVariant EditValue READ EditValue WRITE SetEditValue)

public:
    explicit TKitEdit(QWidget* parent = nullptr);

    QVariant EditValue() const;
    // Sets the value and shows it; signals EditValueChanged when it differs.
    void SetEditValue(const QVariant& value);
    // The text shown for the value when not focused / focused.
    QString DisplayText() const { return ValueToText(m_value, false); }
    QString EditingText() const { return text(); }
    void SetEditingText(const QString& value);

    // Converts the editing text into the edit value; false (error icon, text kept, value
    // unchanged) when it does not convert.
    virtual bool PostEditValue();
    // The editing text converts.
    bool IsEditingTextValid() const;

    // Set when the user changed the text since the edit gained the focus.
    bool ModifiedAfterEnter() const { return m_modifiedAfterEnter; }
    void SetModifiedAfterEnter(bool value) { m_modifiedAfterEnter = value; }
    // The edit value when the edit gained the focus.
    QVariant ValueAtEnter() const { return m_valueAtEnter; }

    bool ErrorShown() const;
    void SetErrorShown(bool on);

    // The background of the normal style (invalid colour: the palette's default).
    QColor StyleColor() const { return m_color; }
    void SetStyleColor(const QColor& color);
    // The disabled look: text and background colours when disabled.
    void SetDisabledStyle(const QColor& text, const QColor& background);

    // Adds a button at the right end; returns its index.
    int AddButton(const QIcon& icon, const QString& hint);
    int ButtonCount() const { return int(m_buttons.size()); }
    QAction* Button(int index) const { return m_buttons.value(index); }
    void ClickButton(int index);

Q_SIGNALS:
    void EditValueChanged();
    void Committed(const QVariant& value);
    void Cancelled();
    void ButtonClicked(int index);

protected:
    // Conversion of a text into a value (ok false when it does not convert; an empty text
    // gives null) and back. The base keeps text: empty text is null.
    virtual QVariant TextToValue(const QString& text, bool& ok) const;
    virtual QString ValueToText(const QVariant& value, bool focused) const;
    // Plain text edits: the text is the value at every moment (nothing to post, nothing
    // to show differently). Typed editors (dates, spans, numbers) answer false.
    virtual bool KeepsTextAsValue() const { return true; }
    // A value about to be set: raises to refuse it (the old value stays); shownValid false
    // shows it with the error icon (a value the editor can show but not take back as typed).
    virtual void CheckEditValue(const QVariant& value, bool& shownValid) const
    {
        Q_UNUSED(value);
        Q_UNUSED(shownValid);
    }

    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void changeEvent(QEvent* e) override;
    // Shows the value again (display text when not focused).
    void RefreshText();

private:
    void applyPalette();

    QVariant m_value;
    QVariant m_valueAtEnter;
    bool m_modifiedAfterEnter = false;
    bool m_settingText = false;
    QAction* m_errorAction = nullptr;
    QList<QAction*> m_buttons;
    QColor m_color;
    QColor m_disabledText, m_disabledBack;
};
