#pragma once
#include "Brevant280Export.h"
// The check combo of an enumeration record parameter: its items are the enum values of
// the parameter (description and code), its value the codes of the checked items.
#include "platform/widgets/CheckCombo.h"

class BREVANT280_EXPORT TQorRecnoEnumComboBox : public TCheckComboBox
{
    Q_OBJECT
    Q_PROPERTY(QString _ParameterName READ ParameterName WRITE SetParameterName)

public:
    explicit TQorRecnoEnumComboBox(QWidget* parent = nullptr);
    QString ParameterName() const { return m_parameterName; }
    // Reloads the items from the parameter's enum values; warns when the parameter is
    // unknown (the combo stays empty). Database errors pass to the caller.
    void SetParameterName(const QString& name);
    static const QString EnumSql;

    // The conversions the combo runs with.
    QVariant StatesToValue(const QList<bool>& states) const;
    QList<bool> ValueToStates(const QVariant& value) const;

private:
    QString m_parameterName;
};
