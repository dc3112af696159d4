/*
 * Applies the rules for cycle records without keeping any state: the dataset functions write into
 * the caller's current record and leave the posting to the caller, RowColour only judges the
 * values it is given, and RunAllCycles works on the database alone.
 */
#include "System/UFormCycles.h"

#include "outside/Fendril280/UUserRights.h"
#include "outside/Gorvath280/QorDB.h"
#include "platform/data/DataSet.h"
#include "platform/data/Field.h"

#include <QColor>

namespace UFormCycles {

void SetNewCycleDefaults(TDataSet& cycles)
{
    cycles.FieldByName(QStringLiteral("cyc_active"))->SetValue(true);
    cycles.FieldByName(QStringLiteral("cyc_interval"))->SetValue(QStringLiteral("1 mons "));
    cycles.FieldByName(QStringLiteral("cyc_multi"))->SetValue(1);
    cycles.FieldByName(QStringLiteral("cyc_float"))->SetValue(14);
}

void BothOrNeither(TDataSet& cycles)
{
    TField* multi = cycles.FieldByName(QStringLiteral("cyc_multi"));
    TField* interval = cycles.FieldByName(QStringLiteral("cyc_interval"));
    // Compared as text, so a cyc_multi of 0 counts as filled.
    const bool noMulti = multi->AsString().isEmpty();
    const bool noInterval = interval->AsString().isEmpty();
    if (noMulti != noInterval) {
        multi->Clear();
        interval->Clear();
    }
}

// The first match wins: an inactive cycle with a deleted source gets 247/182/166, not grey. Null
// is tested first because toBool would turn it into false.
std::optional<QRgb> RowColour(const QVariant& deleted, bool active)
{
    if (deleted.isNull())
        return qRgb(252, 199, 124);
    if (deleted.toBool())
        return qRgb(247, 182, 166);
    if (!active)
        return qRgb(200, 200, 200);
    return std::nullopt;
}

void RunAllCycles(TQorDatabase& db, const TUserRights& rights)
{
    // Has to stay ahead of both statements, since its error is what keeps them from running.
    rights.AdminCheck(true);
    db.ExecSql(QStringLiteral("SELECT autoVertrag();"));
    db.ExecSql(QStringLiteral("SELECT exeCycles();"));
}

} // namespace UFormCycles
