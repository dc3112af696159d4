/*
 * Opens rows of `adk` by short name: the constructors only set the statement, SearchAddr binds
 * :ad_krz and fetches, and AppendAddr inserts and then searches again, so the new row becomes
 * current.
 */
#include "outside/Calbrek280/UAdk.h"

#include "outside/Gorvath280/DM1.h"

TADK::TADK(QObject* owner)
    : TServSQL2(owner)
{
    SetSql(QStringLiteral("SELECT * FROM adk WHERE ad_krz = :ad_krz"));
}

bool TADK::SearchAddr(const QString& krz)
{
    Close();
    ParamByName(QStringLiteral("ad_krz")).SetValue(krz);
    OpenTable();
    return RecordCount() > 0;
}

void TADK::AppendAddr(const QString& krz)
{
    DM1->GetQorDatabase().ExecSql(QStringLiteral("INSERT INTO adk (ad_krz) VALUES (:k)"), {krz});
    SearchAddr(krz);
}

TADK1::TADK1(QObject* owner)
    : TServSQL2(owner)
{
    SetSql(QStringLiteral("SELECT dbrid, ad_krz, ad_name, ad_vorn FROM adk WHERE ad_krz = :ad_krz"));
}
