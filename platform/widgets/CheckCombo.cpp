/*
 * Keeps the check states in the combo's own item model, next to each row's description and short
 * description, and shows the checked descriptions in the line edit. A single toggle travels
 * through the model's itemChanged signal, which refreshes the text and reports the change.
 * SetStates blocks that signal and does both itself, and SetEditValue ends there after turning the
 * value into states.
 */
#include "platform/widgets/CheckCombo.h"

#include "platform/core/CommaText.h"

#include <QLineEdit>
#include <QStandardItemModel>

namespace DelimitedText {

QStringList Split(const QString& text, QChar delimiter)
{
    QStringList parts = CommaText::Split(text, delimiter);
    parts.removeAll(QString());
    return parts;
}

} // namespace DelimitedText

namespace {
constexpr int ShortRole = Qt::UserRole + 1;
}

TCheckComboBox::TCheckComboBox(QWidget* parent)
    : QComboBox(parent)
{
    // Only an editable combo has a line edit; read-only keeps typed text from contradicting the
    // checks.
    setEditable(true);
    lineEdit()->setReadOnly(true);
    // This binds the model present at construction, the QStandardItemModel a QComboBox starts
    // with; the casts here and in AddCheckItem rely on it.
    connect(qobject_cast<QStandardItemModel*>(model()), &QStandardItemModel::itemChanged, this, [this] {
        showValue();
        Q_EMIT EditValueChanged();
    });
}

void TCheckComboBox::AddCheckItem(const QString& description, const QString& shortDescription)
{
    auto* m = qobject_cast<QStandardItemModel*>(model());
    auto* item = new QStandardItem(description);
    item->setData(shortDescription, ShortRole);
    item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    {
        QSignalBlocker block(m);
        item->setCheckState(Qt::Unchecked);
        m->appendRow(item);
    }
    showValue();
}

void TCheckComboBox::ClearItems()
{
    clear();
    showValue();
}

QString TCheckComboBox::Description(int index) const
{
    return itemText(index);
}

QString TCheckComboBox::ShortDescription(int index) const
{
    return itemData(index, ShortRole).toString();
}

bool TCheckComboBox::Checked(int index) const
{
    return itemData(index, Qt::CheckStateRole).toInt() == Qt::Checked;
}

void TCheckComboBox::SetChecked(int index, bool on)
{
    if (index < 0 || index >= count())
        return;
    setItemData(index, on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
}

QList<bool> TCheckComboBox::States() const
{
    QList<bool> states;
    for (int i = 0; i < count(); ++i)
        states.append(Checked(i));
    return states;
}

void TCheckComboBox::SetStates(const QList<bool>& states)
{
    {
        // Without the block, each changed row would emit EditValueChanged with the states half
        // set; listeners get one signal for the whole list instead.
        QSignalBlocker block(model());
        for (int i = 0; i < count(); ++i)
            setItemData(i, i < states.size() && states.at(i) ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    }
    showValue();
    Q_EMIT EditValueChanged();
}

QVariant TCheckComboBox::DefaultStatesToEditValue(const QList<bool>& states) const
{
    // Codes A, B, C with states true, false, true give "A;C" under the default delimiter.
    QStringList codes;
    for (int i = 0; i < states.size() && i < count(); ++i)
        if (states.at(i))
            codes.append(ShortDescription(i));
    return codes.join(m_delimiter);
}

QList<bool> TCheckComboBox::DefaultEditValueToStates(const QVariant& value) const
{
    // The splitter takes one character, so only the first of a longer delimiter counts, and an
    // empty one falls back to a semicolon.
    const QStringList parts = DelimitedText::Split(value.toString(), m_delimiter.isEmpty() ? QChar(u';') : m_delimiter.at(0));
    QList<bool> states;
    for (int i = 0; i < count(); ++i)
        states.append(parts.contains(ShortDescription(i), Qt::CaseInsensitive));
    return states;
}

QVariant TCheckComboBox::EditValue() const
{
    const QList<bool> states = States();
    return StatesToEditValue ? StatesToEditValue(states) : DefaultStatesToEditValue(states);
}

void TCheckComboBox::SetEditValue(const QVariant& value)
{
    SetStates(EditValueToStates ? EditValueToStates(value) : DefaultEditValueToStates(value));
}

void TCheckComboBox::showValue()
{
    QStringList shown;
    for (int i = 0; i < count(); ++i)
        if (Checked(i))
            shown.append(Description(i));
    lineEdit()->setText(shown.join(QStringLiteral(", ")));
}
