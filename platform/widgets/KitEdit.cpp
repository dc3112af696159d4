/*
 * Keeps a QVariant value beside the text of a line edit and converts between them through the
 * virtual TextToValue and ValueToText. Where KeepsTextAsValue answers true, the value is computed
 * from the text on demand; otherwise it lives in m_value, which changes only in SetEditValue and
 * PostEditValue. Gaining the focus records the starting value and clears the modified flag, typing
 * sets it, and Enter or leaving a modified edit posts. While the error icon shows, the focus
 * handlers leave the typed text alone.
 */
#include "platform/widgets/KitEdit.h"

#include <QAction>
#include <QKeyEvent>
#include <QStyle>

TKitEdit::TKitEdit(QWidget* parent)
    : QLineEdit(parent)
{
    // textEdited fires for the user's typing but not for setText, so showing a value from code
    // never marks the edit as modified.
    connect(this, &QLineEdit::textEdited, this, [this] {
        m_modifiedAfterEnter = true;
        if (ErrorShown())
            SetErrorShown(false);
    });
}

QVariant TKitEdit::EditValue() const
{
    if (KeepsTextAsValue()) {
        bool ok = true;
        return TextToValue(text(), ok);
    }
    return m_value;
}

void TKitEdit::SetEditValue(const QVariant& value)
{
    if (KeepsTextAsValue()) {
        const QString before = text();
        SetEditingText(ValueToText(value, hasFocus()));
        SetErrorShown(false);
        if (text() != before)
            Q_EMIT EditValueChanged();
        return;
    }
    bool shownValid = true;
    // Runs before anything is changed, so an exception from here leaves the old value, text and
    // icon in place.
    CheckEditValue(value, shownValid);
    // A null variant of string type compares equal to one holding an empty string, so nullness is
    // compared as well.
    const bool changed = value != m_value || value.isNull() != m_value.isNull();
    m_value = value;
    SetErrorShown(!shownValid);
    RefreshText();
    // Signalled last, so that listeners find the new value, text and icon already in place.
    if (changed)
        Q_EMIT EditValueChanged();
}

void TKitEdit::SetEditingText(const QString& value)
{
    m_settingText = true;
    setText(value);
    m_settingText = false;
}

bool TKitEdit::PostEditValue()
{
    if (KeepsTextAsValue())
        return true;
    bool ok = true;
    const QVariant v = TextToValue(text(), ok);
    if (!ok) {
        SetErrorShown(true);
        return false;
    }
    const bool changed = v != m_value || v.isNull() != m_value.isNull();
    m_value = v;
    SetErrorShown(false);
    if (changed)
        Q_EMIT EditValueChanged();
    return true;
}

bool TKitEdit::IsEditingTextValid() const
{
    bool ok = true;
    TextToValue(text(), ok);
    return ok;
}

bool TKitEdit::ErrorShown() const
{
    return m_errorAction != nullptr && m_errorAction->isVisible();
}

void TKitEdit::SetErrorShown(bool on)
{
    // The icon is created on the first error; switching it off before then has nothing to do.
    if (!m_errorAction) {
        if (!on)
            return;
        m_errorAction = addAction(style()->standardIcon(QStyle::SP_MessageBoxCritical), QLineEdit::TrailingPosition);
        m_errorAction->setObjectName(QStringLiteral("ErrorIcon"));
    }
    m_errorAction->setVisible(on);
}

void TKitEdit::SetStyleColor(const QColor& color)
{
    m_color = color;
    applyPalette();
}

void TKitEdit::SetDisabledStyle(const QColor& text, const QColor& background)
{
    m_disabledText = text;
    m_disabledBack = background;
    applyPalette();
}

void TKitEdit::applyPalette()
{
    QPalette p = palette();
    // Active and Inactive are set one by one so that the Disabled colours stay independent.
    if (m_color.isValid())
        p.setColor(QPalette::Active, QPalette::Base, m_color), p.setColor(QPalette::Inactive, QPalette::Base, m_color);
    if (m_disabledText.isValid())
        p.setColor(QPalette::Disabled, QPalette::Text, m_disabledText);
    if (m_disabledBack.isValid())
        p.setColor(QPalette::Disabled, QPalette::Base, m_disabledBack);
    setPalette(p);
}

int TKitEdit::AddButton(const QIcon& icon, const QString& hint)
{
    QAction* a = addAction(icon.isNull() ? style()->standardIcon(QStyle::SP_ArrowDown) : icon, QLineEdit::TrailingPosition);
    a->setToolTip(hint);
    // Taken before the append, so the first button gets index 0 and the name "Button0".
    const int index = int(m_buttons.size());
    a->setObjectName(QStringLiteral("Button%1").arg(index));
    m_buttons << a;
    connect(a, &QAction::triggered, this, [this, index] { Q_EMIT ButtonClicked(index); });
    return index;
}

void TKitEdit::ClickButton(int index)
{
    if (QAction* a = m_buttons.value(index))
        a->trigger();
}

QVariant TKitEdit::TextToValue(const QString& text, bool& ok) const
{
    ok = true;
    return text.isEmpty() ? QVariant() : QVariant(text);
}

QString TKitEdit::ValueToText(const QVariant& value, bool) const
{
    return value.isNull() ? QString() : value.toString();
}

void TKitEdit::RefreshText()
{
    if (KeepsTextAsValue())
        return;
    SetEditingText(ValueToText(m_value, hasFocus()));
}

void TKitEdit::focusInEvent(QFocusEvent* e)
{
    // Refreshing comes before the base handler, which may select the whole text on Tab focus; a
    // later setText would drop that selection.
    m_valueAtEnter = EditValue();
    m_modifiedAfterEnter = false;
    if (!ErrorShown())
        RefreshText();
    QLineEdit::focusInEvent(e);
}

void TKitEdit::focusOutEvent(QFocusEvent* e)
{
    QLineEdit::focusOutEvent(e);
    // Leaving posts what was typed; a text that does not convert stays as typed (error
    // icon shown) so nothing is lost.
    if (m_modifiedAfterEnter && !PostEditValue())
        return;
    if (!ErrorShown())
        RefreshText();
}

void TKitEdit::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The base handler is skipped for Enter; ignoring the event passes the key on to the
        // parent widget.
        if (PostEditValue())
            Q_EMIT Committed(EditValue());
        e->ignore();
        return;
    case Qt::Key_Escape:
        if (m_modifiedAfterEnter || ErrorShown()) {
            SetErrorShown(false);
            RefreshText();
            m_modifiedAfterEnter = false;
        }
        // Signalled even when nothing was modified, so Escape in an untouched edit still reaches
        // the listeners.
        Q_EMIT Cancelled();
        e->ignore();
        return;
    default:
        QLineEdit::keyPressEvent(e);
    }
}

void TKitEdit::changeEvent(QEvent* e)
{
    QLineEdit::changeEvent(e);
}
