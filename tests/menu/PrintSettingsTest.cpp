// Print flags of records: their stored form, the query extension (one text and
// structured), detaching, and storing flags through the database functions.
#include "Komponenten/UPrintSettings.h"
#include "outside/Fendril280/UTavrinClasses.h"
#include "outside/Gorvath280/QorQuery.h"
#include "platform/data/Field.h"
#include "tests/support/TestSession.h"

#include <gtest/gtest.h>

// Checks print flags at three levels: pure conversion between a flag set and its text, rewriting
// of SELECT statements, and flags stored through server functions. The conversion test needs no
// database; the others use a fixture that builds three small tables per test. An attached query
// has its SQL extended at once, so it must be attached before it is loaded for the flag columns to
// appear, and detaching must give back the old SQL. The small class declared here carries Q_OBJECT
// in a source file, which is why the generated moc file is included at the very end.
class TBelegPosLieferschein : public TQorClass2
{
    Q_OBJECT
public:
    using TQorClass2::TQorClass2;
};

namespace {

class PrintSettings : public ::testing::Test
{
protected:
    // The session has to be connected first: the table defaults below call nextval on
    // record_dbrid_seq, which must already exist by then.
    void SetUp() override
    {
        dm = ConnectTestSession(db);
        db.exec("CREATE TABLE artikel (dbrid bigint NOT NULL DEFAULT nextval('record_dbrid_seq') PRIMARY KEY,"
                " ak_nr varchar(20), ak_bez varchar(80))");
        db.exec("CREATE TABLE lager (dbrid bigint NOT NULL DEFAULT nextval('record_dbrid_seq') PRIMARY KEY,"
                " ak_nr varchar(20), menge numeric)");
        db.exec("CREATE TABLE lieferschein_pos (dbrid bigint NOT NULL DEFAULT nextval('record_dbrid_seq') PRIMARY KEY,"
                " l_nr varchar(20))");
        // All three tables draw their ids from one sequence, so no two of these rows share a
        // dbrid. That lets later checks look up flags by r_dbrid alone.
        db.exec("INSERT INTO artikel (ak_nr, ak_bez) VALUES ('A-1', 'Welle'), ('A-2', 'Nabe')");
        db.exec("INSERT INTO lager (ak_nr, menge) VALUES ('A-1', 3)");
        db.exec("INSERT INTO lieferschein_pos (l_nr) VALUES ('L-1')");
    }
    // Members are destroyed in reverse order, so dm goes before the db it was connected to. Keep
    // this order.
    TestDatabase db;
    std::unique_ptr<TDM1> dm;
};

// Head of the select item that the extension adds. Each expectation appends the id column and
// ")).*", which expands the function's composite result into the columns ps_dbrid and ps_settings.
const QString fn = QStringLiteral("(TReporting.recnokeyword__print_setting__get(");

} // namespace

TEST(PrintSettingsForm, StoredFormsReadAndWrite)
{
    EXPECT_EQ(TPrintSettings::PrintSettingsToDBString({psPageBreak, psPriceMainPos}), "psPageBreak,psPriceMainPos");
    // The text follows a fixed flag order, not the order given: psPriceMainPos is named first here
    // but written last.
    EXPECT_EQ(TPrintSettings::PrintSettingsToDBString({psPriceMainPos, psSubTotal, psPosTxt, psPageBreak}),
              "psPageBreak,psSubTotal,psPosTxt,psPriceMainPos");
    EXPECT_EQ(TPrintSettings::PrintSettingsToDBString({}), "");
    // Reading ignores case and finds a flag name between foreign words without commas. Empty text
    // gives the empty set.
    const struct { const char* text; TPrintSettingsSet set; } reads[] = {
        {"PSPAGEBREAK", {psPageBreak}},
        {"", {}},
        {"psSubTotal,psPosTxt", {psSubTotal, psPosTxt}},
        {"x psPriceMainPos y", {psPriceMainPos}},
    };
    for (const auto& r : reads)
        EXPECT_EQ(TPrintSettings::DBStringToPrintSettings(r.text), r.set) << r.text;
    // Covers all 16 combinations of four flags, taking their enum values to be 0 to 3. For
    // example, bits 5 (binary 0101) includes values 0 and 2, must survive writing and reading, and
    // counts 2.
    for (int bits = 0; bits < 16; ++bits) {
        TPrintSettingsSet set;
        for (int i = 0; i < 4; ++i)
            if (bits & (1 << i))
                set.Include(TPrintSetting(i));
        EXPECT_EQ(TPrintSettings::DBStringToPrintSettings(TPrintSettings::PrintSettingsToDBString(set)), set);
        EXPECT_EQ(TPrintSettings::GetElemCountInSet(set), __builtin_popcount(bits));
    }
}

TEST_F(PrintSettings, RewritesOfOneTextStatementsOpenOnTheServer)
{
    // The call goes at the end of the outer select list, before the white space ahead of "from".
    // An alias is used in place of the table name, because PostgreSQL hides the name once an alias
    // is given. Subqueries in the list or in the where clause stay untouched, but both branches of
    // a union are extended, since their column counts must match; hence 2 calls there. The word
    // "from" inside a literal or a comment must not be mistaken for the clause.
    const struct { QString sql; QString expected; int calls; } cases[] = {
        {"select ak_nr, ak_bez from artikel",
         "select ak_nr, ak_bez, " + fn + "artikel.dbrid)).* from artikel", 1},
        {"SELECT a.ak_nr FROM artikel a WHERE a.ak_nr <> ''",
         "SELECT a.ak_nr, " + fn + "a.dbrid)).* FROM artikel a WHERE a.ak_nr <> ''", 1},
        {"select x.ak_nr\n  from only artikel AS x order by 1",
         "select x.ak_nr, " + fn + "x.dbrid)).*\n  from only artikel AS x order by 1", 1},
        {"select ak_nr from artikel where ak_nr in (select ak_nr from lager)",
         "select ak_nr, " + fn + "artikel.dbrid)).* from artikel where ak_nr in (select ak_nr from lager)", 1},
        {"select ak_nr from artikel union all select ak_nr from lager l",
         "select ak_nr, " + fn + "artikel.dbrid)).* from artikel union all select ak_nr, " + fn + "l.dbrid)).* from lager l", 2},
        {"select ak_nr, (select count(*) from lager l where l.ak_nr = artikel.ak_nr) as n from artikel",
         "select ak_nr, (select count(*) from lager l where l.ak_nr = artikel.ak_nr) as n, " + fn
             + "artikel.dbrid)).* from artikel", 1},
        {"select * from artikel", "select *, " + fn + "artikel.dbrid)).* from artikel", 1},
        {"select upper(ak_nr) from public.artikel", "select upper(ak_nr), " + fn + "public.artikel.dbrid)).* from public.artikel", 1},
        {"select 'from x' as t, ak_nr /* from y */ from artikel",
         "select 'from x' as t, ak_nr /* from y */, " + fn + "artikel.dbrid)).* from artikel", 1},
    };
    for (const auto& c : cases) {
        QStringList log;
        const QString extended = TPrintSettings::ExtendSql(c.sql, &log);
        EXPECT_EQ(extended, c.expected) << c.sql.toStdString();
        EXPECT_TRUE(log.isEmpty());
        // A statement that already holds the call comes back as it is; otherwise the flag columns
        // would appear twice.
        EXPECT_EQ(TPrintSettings::ExtendSql(extended), extended) << "extended twice";
        // Comparing text cannot show that the SQL is valid, so the server has to open it too.
        auto query = DM1->GetQorDatabase().OpenSql(extended);
        EXPECT_NE(query->FindField("ps_dbrid"), nullptr) << extended.toStdString();
        EXPECT_NE(query->FindField("ps_settings"), nullptr);
        EXPECT_EQ(extended.count("recnokeyword__print_setting__get"), c.calls);
    }
}

TEST_F(PrintSettings, StatementsWithoutAUsableFromItemStayUnchangedWithALogLine)
{
    // The first has no from clause, the second selects from a derived table that offers only x and
    // so no dbrid to pass. Each gives exactly one log line.
    for (const QString sql : {QStringLiteral("select 1"), QStringLiteral("select x from (select 1 as x) s")}) {
        QStringList log;
        EXPECT_EQ(TPrintSettings::ExtendSql(sql, &log), sql);
        EXPECT_EQ(log.size(), 1) << sql.toStdString();
    }
}

TEST_F(PrintSettings, AttachAndDetachOneTextAndStructured)
{
    TQorClass2 oneText;
    oneText.FSetSqlTable("artikel");
    const QString sql = "select dbrid, ak_nr from artikel order by ak_nr";
    oneText.SetSql(sql);
    TPrintSettings ps;
    ps.Set_QorClass2(&oneText);
    EXPECT_EQ(ps.SqlTable(), "artikel");
    EXPECT_TRUE(oneText.Sql().contains(fn + "artikel.dbrid)).*"));
    // The extended SQL is what gets loaded, so the flag fields exist only from here on.
    oneText.Load();
    ASSERT_NE(ps.ps_settings(), nullptr);
    EXPECT_EQ(ps.ps_dbrid()->AsString(), oneText.AsString("dbrid"));
    // A record without stored flags still yields its ps_dbrid; only the settings are NULL.
    EXPECT_TRUE(ps.ps_settings()->IsNull());
    EXPECT_EQ(ps.GetDataSet(), oneText.DataSetOf());
    ps.Set_QorClass2(nullptr);
    EXPECT_EQ(oneText.Sql(), sql);
    ps.Set_QorClass2(nullptr); // nothing attached: nothing happens
    EXPECT_EQ(oneText.Sql(), sql);

    TQorClass2 structured;
    // This query is built from parts, so the extension has to land in the select part and leave
    // table and order alone.
    structured.BuildSQLImmediatly("dbrid, ak_nr", "artikel", "", "ak_nr");
    const QString before = structured.Sql();
    ps.Set_QorClass2(&structured);
    EXPECT_EQ(structured.SelectPart(), "dbrid, ak_nr, " + fn + "artikel.dbrid)).*");
    structured.Load();
    EXPECT_NE(structured.FindField("ps_settings"), nullptr);
    ps.Set_QorClass2(nullptr);
    EXPECT_EQ(structured.Sql(), before);

    TBelegPosLieferschein beleg;
    beleg.BuildSQLImmediatly("dbrid, l_nr", "lieferschein_pos", "", "");
    ps.Set_QorClass2(&beleg);
    EXPECT_TRUE(beleg.SelectPart().contains(fn + "lieferschein_pos.dbrid)).*"));
    beleg.Load();
    // beleg is declared after ps and is therefore destroyed first, so it is detached while both
    // still exist.
    ps.Set_QorClass2(nullptr);

    TQorClass2 empty;
    EXPECT_THROW(
        try { ps.Set_QorClass2(&empty); } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "SQL Statement ist leer!");
            // Rethrown so that EXPECT_THROW still sees the exception after its message has been
            // checked.
            throw;
        },
        Exception);
    // A failed attach must not leave the query attached.
    EXPECT_EQ(ps._QorClass2(), nullptr);
}

TEST_F(PrintSettings, FlagsAreSetRemovedAndReadBack)
{
    TQorClass2 art;
    art.FSetSqlTable("artikel");
    art.SetSql("select dbrid, ak_nr from artikel order by ak_nr");
    TPrintSettings ps;
    ps.Set_QorClass2(&art);
    art.Load();
    const QString dbrid = art.AsString("dbrid");
    QStringList changes;
    // Records each change as table/id/flag. The last part is the flag that was touched, not the
    // resulting list, so adding and removing psSubTotal give the same entry.
    ps.OnChange = [&](QObject*, const QString& t, const QString& id, const QString& v) { changes << t + "/" + id + "/" + v; };

    // The last argument means remove: false adds the flag, true takes it away. The field shows the
    // new value without another Load in this test.
    ps.SetPrintSetting(dbrid, "psSubTotal", false);
    EXPECT_EQ(ps.ps_settings()->AsString(), "psSubTotal");
    ps.SetPrintSetting(dbrid, "psPageBreak", false);
    EXPECT_EQ(ps.ps_settings()->AsString(), "psPageBreak,psSubTotal");
    ps.SetPrintSetting(dbrid, "psSubTotal", true);
    EXPECT_EQ(ps.ps_settings()->AsString(), "psPageBreak");
    EXPECT_EQ(changes, (QStringList{"artikel/" + dbrid + "/psSubTotal", "artikel/" + dbrid + "/psPageBreak",
                                    "artikel/" + dbrid + "/psSubTotal"}));
    EXPECT_EQ(db.scalar("SELECT r_value FROM recnokeyword WHERE r_reg_pname = 'print_setting' AND r_dbrid = " + dbrid).toString(),
              "psPageBreak");
    // Taking away the last flag deletes the row instead of keeping an empty value.
    ps.SetPrintSetting(dbrid, "psPageBreak", true);
    EXPECT_EQ(db.count("SELECT 1 FROM recnokeyword WHERE r_dbrid = " + dbrid), 0);

    // Table names are data: an unknown table or a flag the system does not know are refused.
    EXPECT_THROW(DM1->GetQorDatabase().ExecSql(
                     "SELECT TReporting.recnokeyword__print_setting__set('artikel; drop table lager', 'psPosTxt', :d)", {dbrid}),
                 Exception);
    EXPECT_THROW(ps.SetPrintSetting(dbrid, "psEvil", false), Exception);
    EXPECT_EQ(db.count("SELECT 1 FROM lager"), 1);
    // The four entries are the two additions and two removals above.
    EXPECT_EQ(changes.size(), 4); // failures tell no listener
}

TEST_F(PrintSettings, TablesWhoseIdsDoNotComeFromTheSharedSequenceAreRefused)
{
    db.exec("CREATE SEQUENCE own_seq");
    db.exec("CREATE TABLE own_ids (dbrid bigint NOT NULL DEFAULT nextval('own_seq') PRIMARY KEY)");
    db.exec("CREATE TABLE no_default (dbrid bigint PRIMARY KEY)");
    // Here the sequence name occurs only in the default of note, while dbrid defaults to a
    // constant. A check that searched all column defaults for the name would wrongly accept this
    // table.
    db.exec("CREATE TABLE text_default (dbrid bigint NOT NULL DEFAULT 7 PRIMARY KEY, note text DEFAULT 'record_dbrid_seq')");
    const QString dbrid = db.scalar("SELECT dbrid FROM artikel WHERE ak_nr = 'A-1'").toString();
    // Each of these holds a row with the article's id, which the flag would then mark.
    for (const char* table : {"own_ids", "no_default", "text_default"})
        db.exec(QStringLiteral("INSERT INTO %1 (dbrid) VALUES (%2)").arg(QLatin1String(table), dbrid));
    // The insert is skipped if fieldalias already has this id, which avoids a second row with the
    // same dbrid.
    db.exec("INSERT INTO fieldalias (dbrid, fa_fieldname) SELECT " + dbrid + ", 'PS_PROBE' WHERE NOT EXISTS "
            "(SELECT 1 FROM fieldalias WHERE dbrid = " + dbrid + ")");
    for (const char* table : {"fieldalias", "own_ids", "no_default", "text_default"}) {
        SCOPED_TRACE(table);
        try {
            DM1->GetQorDatabase().ExecSql("SELECT TReporting.recnokeyword__print_setting__set(:t, 'psSubTotal', :d)",
                                          {QString::fromLatin1(table), dbrid});
            // Does not end the test, so the remaining tables are still tried.
            ADD_FAILURE() << "flags were set on " << table;
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("\"%1\"").arg(QLatin1String(table)))) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains("record_dbrid_seq")) << e.Message().toStdString();
        }
    }
    // Must run before the accepted call below, which does write a flag.
    EXPECT_EQ(db.count("SELECT 1 FROM recnokeyword WHERE r_reg_pname = 'print_setting'"), 0);
    // A table drawing from the shared sequence is taken.
    EXPECT_EQ(DM1->GetQorDatabase().LoadStr("SELECT TReporting.recnokeyword__print_setting__set('artikel', 'psSubTotal', :d)", {dbrid}),
              "psSubTotal");
}

TEST_F(PrintSettings, AnEmptyTableFieldRaisesBeforeAnyStatement)
{
    db.exec("CREATE VIEW mixed AS SELECT dbrid, ak_nr, ''::varchar AS tab FROM artikel");
    TQorClass2 mixed;
    mixed.SetSql("select dbrid, ak_nr, tab from mixed");
    TPrintSettings ps;
    // With this field set, the table name is taken from the current row's tab column.
    ps.Set_TableNameField("tab");
    ps.Set_QorClass2(&mixed);
    mixed.Load();
    // Read after Load, so that any difference at the end could only come from the SetPrintSetting
    // attempt.
    const qint64 calls = DM1->GetQorDatabase().DBCalls();
    try {
        ps.SetPrintSetting(mixed.AsString("dbrid"), "psPosTxt", false);
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Keine Tabellenname ist im Feld tab gefunden!");
    }
    EXPECT_EQ(DM1->GetQorDatabase().DBCalls(), calls);
}

#include "PrintSettingsTest.moc"
