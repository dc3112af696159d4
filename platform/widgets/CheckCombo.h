#pragma once
#include "QorPlatformWidgetsExport.h"
// The check combo: a drop-down list of check items (a description shown in the list and
// a short description used in the value). Its edit value is text: by default the short
// descriptions of the checked items joined by the delimiter; the two conversions can be
// replaced. Also the delimited-text splitter that reads such values back.
#include <QComboBox>
#include <QStringList>
#include <QVariant>
#include <functional>

namespace DelimitedText {
// Splits text at the delimiter and at blanks; a part in double quotes keeps its delimiters
// and blanks (a doubled quote inside stands for one quote). Empty parts are dropped.
QORPLATFORMWIDGETS_EXPORT QStringList Split(const QString& text, QChar delimiter);
} // namespace DelimitedText

class QORPLATFORMWIDGETS_EXPORT TCheckComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit TCheckComboBox(QWidget* parent = nullptr);

    QString Delimiter() const { return m_delimiter; }
    void SetDelimiter(const QString& delimiter) { m_delimiter = delimiter; }
    void AddCheckItem(const QString& description, const QString& shortDescription);
    void ClearItems();
    int ItemCount() const { return count(); }
    QString Description(int index) const;
    QString ShortDescription(int index) const;
    bool Checked(int index) const;
    void SetChecked(int index, bool on);
    QList<bool> States() const;
    void SetStates(const QList<bool>& states);

    // Conversions between the states and the edit value (replaceable).
    std::function<QVariant(const QList<bool>& states)> StatesToEditValue;
    std::function<QList<bool>(const QVariant& value)> EditValueToStates;

    QVariant EditValue() const;
    void SetEditValue(const QVariant& value);

    // The default conversions.
    QVariant DefaultStatesToEditValue(const QList<bool>& states) const;
    QList<bool> DefaultEditValueToStates(const QVariant& value) const;

Q_SIGNALS:
    void EditValueChanged();

private:
    void showValue();
    QString m_delimiter = QStringLiteral(";");
};
