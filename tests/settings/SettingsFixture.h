#pragma once
// The settings tests: the module fixture plus definition rows of `SettingsDyn`, a second
// login that is a plain user, and the named statements replaced where a test needs rows
// the stored statements would never return.
#include "tests/system/SystemFixture.h"

#include "outside/Fendril280/UUserRights.h"
#include "outside/Gorvath280/DM1.h"

#include <QStringList>

class SettingsTest : public SystemTest
{
protected:
    // One definition row.
    void Row(int id, const QString& type, int parent, const QString& name, const QString& settingsName = {},
             const QString& settingsType = {}, const QString& config = {})
    {
        db.exec(QStringLiteral("INSERT INTO settingsdyn (sd_id, sd_name, sd_parentid, sd_type, sd_settingsname, "
                               "sd_settingstype, sd_config) VALUES (%1, %2, %3, %4, %5, %6, %7)")
                    .arg(id)
                    .arg(Lit(name))
                    .arg(parent)
                    .arg(type.isEmpty() ? QStringLiteral("NULL") : Lit(type))
                    .arg(settingsName.isEmpty() ? QStringLiteral("NULL") : Lit(settingsName))
                    .arg(settingsType.isEmpty() ? QStringLiteral("NULL") : Lit(settingsType))
                    .arg(config.isEmpty() ? QStringLiteral("NULL") : Lit(config)));
    }

    static QString Lit(const QString& s) { return u'\'' + QString(s).replace(u'\'', QLatin1String("''")) + u'\''; }

    // The full list read in id order, without the tree walk (so loops stay in it).
    void PlainFullListStatement()
    {
        db.exec(QStringLiteral(
            "UPDATE systemsqlstatement SET sql_sql = 'SELECT sd_id, sd_name, sd_vartxtnr, sd_parentid, 0 AS sd_mainparent, "
            "sd_settingstype, sd_settingsname, sd_config, sd_type, false AS sd_readonly, '''' AS sd_link, "
            "CAST(:modul AS text) AS m, CAST(:section AS text) AS s, CAST(:modul_name AS text) AS n, "
            "CAST(:modul_readonly AS text) AS r FROM settingsdyn ORDER BY sd_id' "
            "WHERE sql_name = 'TFormEinstellungenDyn.SQL_MenuItems_Get'"));
        DM1->GetQorDatabase().StandardSQL_ClearCache();
    }

    // Logs the session in again as the plain user `tavrin_user` (no administrator).
    void LoginPlainUser()
    {
        db.exec(QStringLiteral("DO $$ BEGIN CREATE ROLE tavrin_user LOGIN IN ROLE \"SYS.Tavrin-User\"; "
                               "EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL; END $$"));
        dm.reset();
        auto plain = std::make_unique<TDM1>();
        plain->FSetHost(TestDatabase::host());
        plain->FSetPort(TestDatabase::port());
        plain->FSetDB(db.name());
        plain->FSetUsername(QStringLiteral("tavrin_user"));
        plain->Connect();
        dm = std::move(plain);
        ResetCurrentUser();
    }
};
