/*
 * Turns one named enum parameter into a check combo: setting the name queries its enum values and
 * adds one item per row, with the description shown and the code behind it. The constructor hooks
 * two conversions into the base combo, which answer the empty case themselves and leave the rest
 * to the base defaults.
 */
#include "Komponenten/Controls/QorControls.EnumCombo.h"

#include "Komponenten/TavrinUtils.Dialogs.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/QorDB.h"
#include "outside/Gorvath280/QorQuery.h"
#include "platform/data/Field.h"

// The left join keeps a parameter that has no enum rows in the result, so an empty result means
// that no parameter matched the name and the filters.
const QString TQorRecnoEnumComboBox::EnumSql = QStringList{
    QStringLiteral("SELECT"),
    QStringLiteral("  rege_code, rege_bez"),
    QStringLiteral("FROM"),
    QStringLiteral("  recnogroup"),
    QStringLiteral("  LEFT JOIN recnoenums ON reg_pname = rege_reg_pname"),
    QStringLiteral("WHERE"),
    QStringLiteral("      reg_paramtype = 'ptENUM'"),
    QStringLiteral("  AND NOT(reg_exclusive)"),
    QStringLiteral("  AND reg_tablename = 'settingsdyn'"),
    QStringLiteral("  AND reg_pname = :pname"),
    QStringLiteral("ORDER BY"),
    QStringLiteral("  rege_pos"),
}.join(QStringLiteral("\r\n"));

TQorRecnoEnumComboBox::TQorRecnoEnumComboBox(QWidget* parent)
    : TCheckComboBox(parent)
{
    StatesToEditValue = [this](const QList<bool>& states) { return StatesToValue(states); };
    EditValueToStates = [this](const QVariant& value) { return ValueToStates(value); };
}

void TQorRecnoEnumComboBox::SetParameterName(const QString& name)
{
    m_parameterName = name;
    // Clearing comes before the query, so an unknown name or a failing query leaves no items of
    // the previous parameter behind.
    ClearItems();
    std::unique_ptr<TQorQuery2> q = DM1->GetQorDatabase().OpenSql(EnumSql, {name});
    if (q->IsEmpty()) {
        TavrinUtils::RaiseWarning(
            QStringLiteral("TQorRecnoEnumComboBox.SetParameterName: Parameter \"%1\" wurde nicht gefunden").arg(name));
        return;
    }
    for (; !q->Eof(); q->Next())
        AddCheckItem(q->FieldByName(QStringLiteral("rege_bez"))->AsString(),
                     q->FieldByName(QStringLiteral("rege_code"))->AsString());
}

QVariant TQorRecnoEnumComboBox::StatesToValue(const QList<bool>& states) const
{
    if (states.isEmpty())
        return {};
    return DefaultStatesToEditValue(states);
}

QList<bool> TQorRecnoEnumComboBox::ValueToStates(const QVariant& value) const
{
    // Without items there is nothing to check, so the value is not looked at.
    if (ItemCount() == 0)
        return {};
    return DefaultEditValueToStates(value);
}
