/*
 * Composes the keyboard layout query: each load method swaps the condition, keeps the order and
 * opens the dataset, after which kblay_Data reads the row it stands on.
 */
#include "outside/Fendril280/UKeyLayout.h"

namespace {
// False sorts before true, so of two layouts with one name the row not marked VORLAGE comes first,
// and LoadLayout lands on it.
const char* const kOrder = "upper(kblay_name), (upper(coalesce(kblay_kunde, '')) = 'VORLAGE'), kblay_id";
}

TKeyLayout::TKeyLayout(QObject* owner)
    : TQorClass2(owner)
{
    FSetSqlTable(QStringLiteral("keyboard_layouts"));
    _FieldAliasViewTableName = QStringLiteral("keyboard_layouts");
    BuildSQLImmediatly(QStringLiteral("*"), QStringLiteral("keyboard_layouts"), QStringLiteral("NOT kblay_deleted"),
                       QLatin1String(kOrder));
}

bool TKeyLayout::LoadLayout(const QString& name)
{
    BuildSQLImmediatly(QStringLiteral("*"), QStringLiteral("keyboard_layouts"),
                       QStringLiteral("NOT kblay_deleted AND upper(kblay_name) = upper(:name)"), QLatin1String(kOrder));
    ParamByName(QStringLiteral("name")).SetValue(name.trimmed());
    OpenTable(false);
    return !IsEmpty();
}

void TKeyLayout::LoadVisible()
{
    BuildSQLImmediatly(QStringLiteral("*"), QStringLiteral("keyboard_layouts"), QStringLiteral("NOT kblay_deleted"),
                       QLatin1String(kOrder));
    OpenTable(false);
}

void TKeyLayout::LoadAll()
{
    // An empty condition removes the WHERE clause, whereas "*" means that the stored part is kept.
    BuildSQLImmediatly(QStringLiteral("*"), QStringLiteral("keyboard_layouts"), QString(), QLatin1String(kOrder));
    OpenTable(false);
}

QString TKeyLayout::kblay_Data() const
{
    if (IsEmpty())
        return {};
    const TField* f = FindField(QStringLiteral("kblay_data"));
    return f ? f->AsString() : QString();
}
