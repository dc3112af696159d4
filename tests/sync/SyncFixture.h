#pragma once
// A session on a fresh local database and a central sync database beside it (both from the
// test cluster's template), the synchronisation connections pointed at them, and plain
// connections of the test's own to set rows up and check them.
#include "System/USyncro.h"
#include "tests/system/SystemFixture.h"

#include "Komponenten/ImExp/UImpExp.h"
#include "outside/Gorvath280/DM1.h"
#include "platform/core/Exception.h"
#include "platform/ui/KeyState.h"
#include "tests/support/DatabaseSide.h"

#include <map>

using SyncSide = TestDatabaseSide;

class SyncTest : public SystemTest
{
protected:
    void SetUp() override
    {
        SystemTest::SetUp();
        centralName = db.createSibling(QStringLiteral("central"));
        UImpExp::ImpExpClear(true, false);
        TQorConnection& s = dm->Syncro_SyncDB();
        s.Server = TestDatabase::host();
        s.Port = TestDatabase::port();
        s.Database = centralName;
        s.Username = TestDatabase::user();
        local = std::make_unique<SyncSide>(db.name());
        central = std::make_unique<SyncSide>(centralName);
        // The schema seeds look-up definitions of its own (the SQL console's); every case here
        // starts from empty look-up tables on both sides. The deletion-mark trigger would keep
        // them as marked rows, so the test's own session deletes them with triggers off.
        chooserQuery = local->text(QStringLiteral("SELECT f2_query FROM f2poss WHERE modulname = 'TFormSyncro' AND feldname = 'BtSyncDB'"));
        for (SyncSide* side : {local.get(), central.get()}) {
            side->exec(QStringLiteral("SET session_replication_role = replica"));
            side->exec(QStringLiteral("DELETE FROM f2poss"));
            side->exec(QStringLiteral("RESET session_replication_role"));
        }
        sync = std::make_unique<USyncro::TSyncro>();
        sync->Filter.Kunde = QStringLiteral("%");
        sync->Filter.SyncDB = centralName;
        KeyState::Reset();
    }
    void TearDown() override
    {
        KeyState::Reset();
        sync.reset();
        UImpExp::ImpExpClear(true, false);
        UImpExp::ImpExp_ForceUpdate_Modified.clear();
        local.reset();
        central.reset();
        SystemTest::TearDown();
    }

    // sync_id -> sync_state (as text, "NULL" for none) of every listed row of a side.
    static std::map<QString, QString> States(TDataSet& q)
    {
        std::map<QString, QString> out;
        for (int i = 0; i < q.RecordCount(); ++i) {
            const QVariant id = q.RecordValue(i, *q.FieldByName(QStringLiteral("sync_id")));
            const QVariant st = q.RecordValue(i, *q.FieldByName(QStringLiteral("sync_state")));
            out[id.toString()] = st.isNull() ? QStringLiteral("NULL") : QString::number(st.toInt());
        }
        return out;
    }
    static QVariant ValueOf(TDataSet& q, const QString& id, const QString& field)
    {
        for (int i = 0; i < q.RecordCount(); ++i)
            if (q.RecordValue(i, *q.FieldByName(QStringLiteral("sync_id"))).toString() == id)
                return q.RecordValue(i, *q.FieldByName(field));
        return QStringLiteral("<no row>");
    }

    QString centralName;
    // The schema's look-up definition of the database chooser (the set-up empties f2poss).
    QString chooserQuery;
    std::unique_ptr<SyncSide> local;
    std::unique_ptr<SyncSide> central;
    std::unique_ptr<USyncro::TSyncro> sync;
};
