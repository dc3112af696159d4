// The SQL console's named statements and cached queries, chosen through their look-ups.
#include "System/UExecSql.h"

#include "Komponenten/QorMainMenu.h"
#include "Komponenten/TavrinUtils.Dialogs.h"
#include "outside/Heskel280/UF2Form.h"
#include "platform/ui/MessageDialog.h"

// Either the flag or the name is enough: Assistent.X opens cached even when selectsql is false, in
// any letter case. A missing or null flag counts as false.
bool TFormSql::StandardSqlOpensCached(const QString& name, const QVariant& selectSql)
{
    return (selectSql.isValid() && !selectSql.isNull() && selectSql.toBool())
        || name.startsWith(QStringLiteral("Assistent."), Qt::CaseInsensitive);
}

void TFormSql::miStandardSQLClick()
{
    auto* item = qobject_cast<TQorMenuItem*>(MenuItem(QStringLiteral("miStandardSQL")));
    btSelectClick(nullptr);
    const TF2Result result = UF2Form::MakeF2(this, item, {});
    if (!result.Ok())
        return;
    const QString name = result.Row.value(QStringLiteral("sql_name")).toString();
    item->DataString = name;
    const bool cached = StandardSqlOpensCached(name, result.Row.value(QStringLiteral("selectsql")));
    // cached only decides which button is proposed; the user's answer counts. An answer other than
    // mrYes stores false, which stands for TServSQL2.
    const int answer = TavrinUtils::RaiseQuestionBtn(QStringLiteral("In TCachedSQL öffnen oder in TServSQL2 ?"),
                                                     QStringLiteral("Yes=TCachedSQL|No=TServSQL2"), cached ? mbYes : mbNo,
                                                     mtConfirmation);
    item->DataValue = answer == mrYes;
    // The name and the choice must be on the item before this call, because the item is all it
    // receives.
    btSelectClick(item);
}

void TFormSql::miCachedQueriesClick()
{
    auto* item = qobject_cast<TQorMenuItem*>(MenuItem(QStringLiteral("miCachedQueries")));
    btSelectClick(nullptr);
    const TF2Result result = UF2Form::MakeF2(this, item, {});
    // Without a chosen row the item keeps the DataString of the previous choice.
    if (!result.Ok())
        return;
    item->DataString = result.Row.value(QStringLiteral("cacheviewname")).toString();
    btSelectClick(item);
}

// Both entries must already be in the menu, since OnClick is set directly on what MenuItem
// returns.
void TFormSql::buildLinks()
{
    MenuItem(QStringLiteral("miStandardSQL"))->OnClick = [this](QObject*) { miStandardSQLClick(); };
    MenuItem(QStringLiteral("miCachedQueries"))->OnClick = [this](QObject*) { miCachedQueriesClick(); };
}
