// The client's features that write, run through their own routines as each demo login:
// what a plain user's work needs goes through, configuration of everybody is refused by the
// server with an error that reaches the caller, and a refused write stores nothing.
#include "Komponenten/Controls/QorGridLayout.h"
#include "outside/Fendril280/UUserRights.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/QorDM_Gorvath.h"
#include "outside/Gorvath280/QorQuery.h"
#include "outside/Gorvath280/RecnoParams.h"
#include "outside/Gorvath280/TavrinCommon.Settings.h"
#include "platform/core/Exception.h"
#include "tests/grants/DemoLogins.h"
#include "tests/support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>

namespace {

// db prepares the data and checks the results, while the features themselves run through dm, which
// is connected as the login under test.
class GrantsFeatures : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The administrator's name is needed for the llv row below, which ties that login to
        // employee number 3; the test expects this number from GetMitNr.
        admin = CreateDemoLogins(db);
        db.exec(QStringLiteral("INSERT INTO llv (ll_minr, ll_ad_krz, ll_db_usename) VALUES (3, 'ADM', '%1')").arg(admin));
        db.exec(QStringLiteral("INSERT INTO RecNoGroup (reg_pname) VALUES ('farbe')"));
        db.exec(QStringLiteral("CREATE TABLE demo_rec (dbrid bigint PRIMARY KEY DEFAULT nextval('record_dbrid_seq'), name text)"));
        db.exec(QStringLiteral("INSERT INTO demo_rec (dbrid, name) VALUES (1, 'eins')"));
    }
    void TearDown() override
    {
        dm.reset();
        ResetCurrentUser();
        // Roles belong to the whole PostgreSQL cluster, so this one would outlast the test's
        // database if it were not dropped here.
        db.exec(QStringLiteral("DROP ROLE IF EXISTS %1").arg(admin));
    }
    void Login(const QString& user)
    {
        dm.reset();
        // The remembered user is cleared between the old and the new connection, because one test
        // logs in twice and must not go on with the first login's employee number.
        ResetCurrentUser();
        dm = std::make_unique<TDM1>();
        dm->FSetHost(TestDatabase::host());
        dm->FSetPort(TestDatabase::port());
        dm->FSetDB(db.name());
        dm->FSetUsername(user);
        dm->Connect();
    }
    QString Rows()
    {
        // Gives one md5 per table over its rows as sorted text, so the order in which the server
        // returns rows does not matter. An empty table gives an empty string, as string_agg over
        // no rows is NULL. Only changes in these tables are noticed.
        static const char* const tables[] = {"settings", "gridlayout", "gridfilter", "component_options", "lastvalues",
                                             "recnokeyword", "itemlist"};
        QStringList sums;
        for (const char* t : tables)
            sums << db.scalar(QStringLiteral("SELECT coalesce(md5(string_agg(t::text, '|' ORDER BY t::text)), '') FROM %1 t")
                                  .arg(QLatin1String(t)))
                        .toString();
        return sums.join(u',');
    }

    TestDatabase db;
    QString admin;
    // Declared after db and therefore destroyed before it.
    std::unique_ptr<TDM1> dm;
};

// One feature with its expected result per login. The check has to find nothing before the feature
// has run, since a refused run is expected to count 0.
struct Feature {
    const char* name;
    std::function<void(int minr)> run;
    const char* check; // counts 1 after the feature ran (%minr%, %login%: the login's employee number and name)
    bool user;         // the plain user may
    bool administrator;
};

void WriteFilter(int owner, const QString& name)
{
    // An owner of 0 leaves gf_minr NULL, which makes the filter a global one. The query is held by
    // reference and used again by later calls, so a failed insert must not stay open in it.
    TQorQuery2& q = QorDM_Gorvath()->GridFilter(CurrentUser().GetMitNr());
    try {
        q.Insert();
        q.SetFieldValue(QStringLiteral("il_group"), QStringLiteral("TFormKunden"));
        q.SetFieldValue(QStringLiteral("il_item"), QStringLiteral("tvMain"));
        q.SetFieldValue(QStringLiteral("gf_minr"), owner > 0 ? QVariant(owner) : QVariant());
        q.SetFieldValue(QStringLiteral("gf_description"), name);
        q.SetFieldValue(QStringLiteral("gf_filter"), QByteArray("{}"));
        q.Post();
    } catch (...) {
        // Drops the pending row, then passes the server's error on to the test, which needs it as
        // proof of the refusal.
        q.Cancel();
        throw;
    }
}

// The features run in this order for each login, and what they store stays. Where a check does not
// name the login, as with the record parameter, both logins write the same value and the second
// run still has to leave exactly one row.
const Feature kFeatures[] = {
    {"own grid layout",
     [](int minr) {
         TQorGridLayoutStore::Write({QStringLiteral("TFormKunden"), QStringLiteral("tvMain"), minr, QVariant()}, "{}", true,
                                    QStringLiteral(".GridLayoutSave"));
     },
     "SELECT 1 FROM gridlayout WHERE gl_minr = %minr% AND gl_default", true, true},
    {"global grid layout",
     [](int) {
         TQorGridLayoutStore::Write({QStringLiteral("TFormKunden"), QStringLiteral("tvMain"), QVariant(), QVariant()}, "{}", false,
                                    QStringLiteral(".GridLayoutSave"));
     },
     "SELECT 1 FROM gridlayout WHERE gl_minr IS NULL", false, true},
    {"own grid filter", [](int minr) { WriteFilter(minr, QStringLiteral("Mein Filter")); },
     "SELECT 1 FROM gridfilter WHERE gf_minr = %minr% AND gf_description = 'Mein Filter'", true, true},
    {"global grid filter", [](int) { WriteFilter(0, QStringLiteral("Fuer alle")); },
     "SELECT 1 FROM gridfilter WHERE gf_minr IS NULL AND gf_description = 'Fuer alle'", false, true},
    {"component option",
     [](int minr) { QorDM_Gorvath()->SetCompOption(QStringLiteral("TFormKunden"), QStringLiteral("tvMain"), QStringLiteral("InitialFilter"), QStringLiteral("7"), minr); },
     "SELECT 1 FROM component_options WHERE co_minr = %minr% AND co_value = '7'", true, true},
    {"remembered value", [](int) { TavrinCommon::SaveLastVal(QStringLiteral("FastSearch_Breite"), QStringLiteral("300")); },
     "SELECT 1 FROM lastvalues WHERE lv_user = '%login%' AND lv_key = 'FastSearch_Breite' AND lv_value = '300'", true, true},
    {"own per-user setting",
     [](int) { TavrinCommon::SetSetting(QStringLiteral("Spalten~") + CurrentUser().GetLoginName(), QStringLiteral("a;b")); },
     "SELECT 1 FROM settings WHERE s_vari = 'Spalten~%login%' AND s_inha = 'a;b'", true, true},
    {"setting of everybody", [](int) { TavrinCommon::SetSetting(QStringLiteral("IsDevelopSystem"), true); },
     "SELECT 1 FROM settings WHERE s_vari = 'IsDevelopSystem' AND s_inha = 'T'", false, true},
    {"record parameter",
     [](int) { IRecnoParamLoader(DM1->GetQorDatabase()).SetVarchar(QStringLiteral("farbe"), QStringLiteral("1"), QStringLiteral("rot"), false); },
     "SELECT 1 FROM RecNoKeyword WHERE r_reg_pname = 'farbe' AND r_dbrid = 1 AND r_value = 'rot'", true, true},
    {"print flags",
     [](int) {
         DM1->GetQorDatabase().ExecSql(QStringLiteral("SELECT TReporting.recnokeyword__print_setting__set(:tab, :val, :dbrid)"),
                                       {QStringLiteral("demo_rec"), QStringLiteral("psPageBreak"), QStringLiteral("1")});
     },
     "SELECT 1 FROM RecNoKeyword WHERE r_reg_pname = 'print_setting' AND r_dbrid = 1 AND r_value = 'psPageBreak'", true, true},
};

TEST_F(GrantsFeatures, EachDemoLoginRunsItsFeaturesAndIsRefusedTheRest)
{
    struct Who {
        QString login;
        int minr;
        bool administrator;
    };
    // The plain user has to come first: the administrator's global rows stay in the database, and
    // the user's checks for the same rows expect 0.
    const Who logins[] = {{QStringLiteral("tavrin_user"), 2, false}, {admin, 3, true}};
    for (const Who& who : logins) {
        SCOPED_TRACE(qPrintable(who.login));
        Login(who.login);
        // Stops on a wrong number, because it goes into the features and their checks below.
        ASSERT_EQ(CurrentUser().GetMitNr(), who.minr);
        for (const Feature& f : kFeatures) {
            SCOPED_TRACE(f.name);
            const bool may = who.administrator ? f.administrator : f.user;
            const QString check = QString::fromLatin1(f.check)
                                      .replace(QLatin1String("%minr%"), QString::number(who.minr))
                                      .replace(QLatin1String("%login%"), who.login);
            // Taken anew for each feature, since the allowed ones before it have already changed
            // the tables.
            const QString before = Rows();
            QString error;
            try {
                f.run(who.minr);
            } catch (const Exception& e) {
                // The message doubles as the sign of a refusal, so an exception with an empty text
                // would count as success.
                error = e.Message();
            }
            if (may) {
                EXPECT_TRUE(error.isEmpty()) << error.toStdString();
                EXPECT_EQ(db.count(check), 1);
            } else {
                // A refusal has to show three times: as an error at the caller, as no matching
                // row, and as unchanged sums of the tables.
                EXPECT_FALSE(error.isEmpty()) << "the server took it";
                EXPECT_EQ(db.count(check), 0);
                EXPECT_EQ(Rows(), before) << "a refused write stored something";
            }
            // Done after refused features too, so that the next one starts from what the tables
            // hold and not from a cached state.
            QorDM_Gorvath()->RefreshCache(QStringLiteral("component_options;gridlayout;gridfilter"));
        }
    }
}

} // namespace
