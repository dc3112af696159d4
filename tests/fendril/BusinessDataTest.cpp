// Business datasets against the real server: search by key, insert when nothing is found,
// post and cancel, writes limited to the write table, master-detail and cache views.
#include "tests/fendril/FendrilFixture.h"

#include "outside/Fendril280/UTavrinClasses.h"

#include <QDir>
#include <QFile>

// Gives each test three articles and three positions. The positions refer to articles by number,
// two to A1 and one to A2, without a foreign key.
class BusinessDataTest : public FendrilTest
{
protected:
    void SetUp() override
    {
        FendrilTest::SetUp();
        db.exec("CREATE TABLE art (dbrid serial PRIMARY KEY, ak_nr varchar(20) NOT NULL UNIQUE, ak_bez varchar(80),"
                " ak_lager integer NOT NULL DEFAULT 0, insert_by varchar(64) DEFAULT current_user)");
        db.exec("CREATE TABLE artpos (dbrid serial PRIMARY KEY, ap_ak_nr varchar(20), ap_text varchar(80))");
        // The serial numbers these rows 1 to 3, so a later insert gets a dbrid above 3. Two rows
        // have stock 0 and one key is lower case; the count and locate tests rely on both.
        db.exec("INSERT INTO art (ak_nr, ak_bez, ak_lager) VALUES ('A1', 'Schraube', 5), ('A2', 'Mutter', 0), ('a3', 'Scheibe', 0)");
        db.exec("INSERT INTO artpos (ap_ak_nr, ap_text) VALUES ('A1', 'x'), ('A1', 'y'), ('A2', 'z')");
    }

    // A business dataset searched by article number, as a module form sets it up.
    std::unique_ptr<TQorClass2> articleByNumber()
    {
        auto art = std::make_unique<TQorClass2>();
        art->setObjectName("Art");
        art->FSetSqlTable("art");
        art->BuildSQLImmediatly("art.*, upper(ak_bez) AS ak_bez_gross", "art", "ak_nr = :ak_nr", "ak_nr");
        // Ties parameter 0 to the key column. This is what lets an insert after a failed search
        // start with the searched number.
        art->SetFieldIsParam(0, "ak_nr");
        return art;
    }
};

TEST_F(BusinessDataTest, SearchFindsTheRowOfTheKey)
{
    auto art = articleByNumber();
    EXPECT_TRUE(art->Search({"A1"}));
    EXPECT_FALSE(art->IsEmpty());
    EXPECT_EQ(art->AsString("ak_bez"), "Schraube");
    EXPECT_EQ(art->AsInteger("ak_lager"), 5);
    EXPECT_EQ(art->AsString("ak_bez_gross"), "SCHRAUBE");

    // A miss after a hit must not leave the A1 row standing in the dataset.
    EXPECT_FALSE(art->Search({"NOPE"}));
    EXPECT_TRUE(art->IsEmpty());
}

TEST_F(BusinessDataTest, InsertAfterAFailedSearchCarriesTheKeyAndPostsIt)
{
    auto art = articleByNumber();
    // The failed search is part of the setup: its value B7 is what the insert below takes over as
    // the key.
    ASSERT_FALSE(art->Search({"B7"}));
    art->Insert();
    EXPECT_TRUE(art->FGetNeuAngelegt());
    EXPECT_TRUE(art->FInEdit());
    EXPECT_EQ(art->AsString("ak_nr"), "B7"); // from FieldIsParam0
    art->SetValue("ak_bez", "Nagel");
    art->Post();

    EXPECT_FALSE(art->FInEdit());
    // Reads through the fixture's own db object, so the check does not depend on what the dataset
    // holds in memory.
    EXPECT_EQ(db.scalar("SELECT ak_bez FROM art WHERE ak_nr = 'B7'").toString(), "Nagel");
    // The server's values come back: key from the sequence, column defaults.
    EXPECT_GT(art->AsInteger("dbrid"), 3);
    EXPECT_EQ(art->AsString("insert_by"), TestDatabase::user());
}

TEST_F(BusinessDataTest, CancelLeavesTheDatabaseAsItWas)
{
    auto art = articleByNumber();
    ASSERT_FALSE(art->Search({"B8"}));
    art->Insert();
    art->SetValue("ak_bez", "verworfen");
    // CanCancel drops the pending insert and reports true, and no edit is left open afterwards.
    EXPECT_TRUE(art->CanCancel());
    EXPECT_FALSE(art->FInEdit());
    EXPECT_EQ(db.count("SELECT 1 FROM art WHERE ak_nr = 'B8'"), 0);

    ASSERT_TRUE(art->Search({"A1"}));
    art->Edit();
    art->SetValue("ak_bez", "geändert");
    art->Cancel();
    // Cancel brings the old value back in the dataset itself, without a new search.
    EXPECT_EQ(art->AsString("ak_bez"), "Schraube");
    EXPECT_EQ(db.scalar("SELECT ak_bez FROM art WHERE ak_nr = 'A1'").toString(), "Schraube");
}

TEST_F(BusinessDataTest, EditWritesOnlyChangedColumnsOfTheWriteTable)
{
    auto art = articleByNumber();
    ASSERT_TRUE(art->Search({"A2"}));
    art->Edit();
    art->SetValue("ak_lager", 12);
    // A computed column is not written back (it is no column of the table).
    art->SetValue("ak_bez_gross", "IGNORIERT");
    EXPECT_TRUE(art->CanPost());
    EXPECT_EQ(db.scalar("SELECT ak_lager FROM art WHERE ak_nr = 'A2'").toInt(), 12);
    EXPECT_EQ(db.scalar("SELECT ak_bez FROM art WHERE ak_nr = 'A2'").toString(), "Mutter");
    // CanPost is false when there is nothing to post, whereas Post() returns true in that state,
    // as the form controller test shows.
    EXPECT_FALSE(art->CanPost()); // nothing pending any more
}

TEST_F(BusinessDataTest, RefusedPostKeepsTheEditPending)
{
    auto art = articleByNumber();
    ASSERT_TRUE(art->Search({"A2"}));
    art->Edit();
    art->SetValue("ak_nr", "A1"); // unique violation
    // The argument chooses how a refusal is reported: false returns false, true throws. Both leave
    // the edit open, so the row can go from the clashing A1 to A9 and be posted without another
    // Edit().
    EXPECT_FALSE(art->Post(false));
    EXPECT_TRUE(art->FInEdit());
    EXPECT_THROW(art->Post(true), Exception);
    art->SetValue("ak_nr", "A9");
    EXPECT_TRUE(art->Post(true));
    EXPECT_EQ(db.count("SELECT 1 FROM art WHERE ak_nr = 'A9'"), 1);
}

TEST_F(BusinessDataTest, DeleteRemovesTheRowAndReadOnlyRefusesChanges)
{
    auto art = articleByNumber();
    ASSERT_TRUE(art->Search({"a3"}));
    // The flag is checked when the change is attempted, not when the dataset is opened. Once it is
    // cleared, the same row is still current and can be deleted without a new search.
    art->DoReadOnly = true;
    EXPECT_THROW(art->Edit(), Exception);
    EXPECT_THROW(art->Delete(), Exception);
    art->DoReadOnly = false;
    art->Delete();
    EXPECT_EQ(db.count("SELECT 1 FROM art WHERE ak_nr = 'a3'"), 0);
}

TEST_F(BusinessDataTest, SearchOptions)
{
    auto art = articleByNumber();
    // All key values empty: the object is switched off instead of searched.
    EXPECT_FALSE(art->Search({""}, so_disable_onempty_in));
    EXPECT_FALSE(art->Enabled());
    EXPECT_TRUE(art->IsEmpty());
    // A search with a real key value switches the object on again; no separate call is needed.
    EXPECT_TRUE(art->Search({"A1"}));
    EXPECT_TRUE(art->Enabled());

    // More values than parameters is an error unless asked to ignore the rest.
    EXPECT_THROW(art->Search({"A1", "x"}), Exception);
    // The surplus "x" is dropped and the search runs with A1 alone.
    EXPECT_TRUE(art->Search({"A1", "x"}, so_ignore_paramcountdifferences));

    // Same key again: answered from the open result unless a refresh is asked for.
    db.exec("UPDATE art SET ak_bez = 'neu' WHERE ak_nr = 'A1'");
    EXPECT_TRUE(art->Search({"A1"}));
    EXPECT_EQ(art->AsString("ak_bez"), "Schraube");
    EXPECT_TRUE(art->Search({"A1"}, so_refresh_if_allequal));
    EXPECT_EQ(art->AsString("ak_bez"), "neu");
}

TEST_F(BusinessDataTest, LocateCountAndReOpen)
{
    TQorClass2 art;
    art.FSetSqlTable("art");
    art.BuildSQLImmediatly("*", "art", "", "ak_nr");
    art.OpenTable();
    EXPECT_EQ(art.RecordCount(), 3);
    // Counts the rows whose column equals the value: A2 and a3 have stock 0, and A1 alone has 5.
    EXPECT_EQ(art.GetCount("ak_lager", 0), 2);
    EXPECT_EQ(art.GetCount("ak_lager", 5), 1);
    // Locate respects case and misses the stored 'a3'; LocateIC ignores case and moves to it. The
    // ReOpen check below relies on that position.
    EXPECT_FALSE(art.Locate("ak_nr", "A3"));
    EXPECT_TRUE(art.LocateIC("ak_nr", "A3"));
    EXPECT_EQ(art.AsString("ak_bez"), "Scheibe");

    db.exec("UPDATE art SET ak_bez = 'Unterlegscheibe' WHERE ak_nr = 'a3'");
    art.ReOpen();
    EXPECT_EQ(art.AsString("ak_bez"), "Unterlegscheibe"); // still on the same row

    // "*" keeps a part; the statement is rebuilt and the open dataset reads again.
    art.BuildSQLImmediatly("*", "*", "ak_lager > 0", "*");
    EXPECT_EQ(art.RecordCount(), 1);
    // The table and the sort order come from the first call and the condition from the second. A1
    // with stock 5 is the one row that passes it.
    EXPECT_EQ(art.FGetQuerySql()->SQL(), "SELECT *\nFROM art\nWHERE ak_lager > 0\nORDER BY ak_nr");
}

TEST_F(BusinessDataTest, ServSqlChildFollowsItsMaster)
{
    TServSQL2 master;
    master.SetSql("SELECT * FROM art ORDER BY ak_nr");
    TServSQL2 child;
    child.SetSqlLines({"SELECT * FROM artpos", "WHERE ap_ak_nr = :ak_nr", "ORDER BY ap_text"});
    // The child's :ak_nr is filled from the master's field of the same name, so the parameter and
    // the column have to be spelled alike.
    child.SetParentLink(&master);
    EXPECT_EQ(child.FGetParentLink(), &master);

    // The child is not opened by the test: opening the master is enough to fill it for the first
    // row, A1.
    master.OpenTable();
    EXPECT_EQ(child.RecordCount(), 2); // A1
    // Moving the master to A2 makes the child read again, which takes it from two rows to one.
    master.Next();
    EXPECT_EQ(child.RecordCount(), 1); // A2
    EXPECT_EQ(child.AsString("ap_text"), "z");
    master.Close();
    // Closing the master closes the child too, so no rows of a former master stay visible.
    EXPECT_FALSE(child.FGetActive());
}

TEST_F(BusinessDataTest, ServSqlWritesThroughItsSqlTableAndClearsParams)
{
    TServSQL2 pos;
    pos.SetSql("SELECT artpos.*, ak_bez FROM artpos JOIN art ON ak_nr = ap_ak_nr WHERE ap_ak_nr = :nr");
    // The statement joins two tables, so the target of writes has to be named. Changes then go to
    // artpos, while ak_bez, which comes from art, stays as it was.
    pos.FSetSqlTable("artpos");
    pos.SetFieldIsParam0("ap_ak_nr");
    pos.ParamByName("nr").SetValue("A2");
    pos.OpenTable();
    ASSERT_EQ(pos.RecordCount(), 1);
    pos.Edit();
    pos.SetValue("ap_text", "zz");
    pos.Post();
    EXPECT_EQ(db.scalar("SELECT ap_text FROM artpos WHERE ap_ak_nr = 'A2'").toString(), "zz");
    EXPECT_EQ(db.scalar("SELECT ak_bez FROM art WHERE ak_nr = 'A2'").toString(), "Mutter");
    EXPECT_EQ(GetSqlTableName(pos.FGetQuerySql()), "artpos");

    pos.ClearParams();
    // ClearParams empties the value but keeps the parameter, which can still be looked up by name.
    EXPECT_TRUE(pos.ParamByName("nr").IsNull());
}

TEST_F(BusinessDataTest, CachedSqlReadsThroughItsViewUntilRemoved)
{
    TCachedSQL cached;
    cached.SetSql("SELECT ak_nr, ak_lager FROM art ORDER BY ak_nr");
    cached.OpenTable();
    EXPECT_EQ(cached.RecordCount(), 3);
    // The name is needed after the dataset has been opened, to look the materialized view up in
    // the PostgreSQL catalog.
    const QString view = cached.CacheViewName();
    EXPECT_EQ(db.count(QString("SELECT 1 FROM pg_matviews WHERE matviewname = '%1'").arg(view)), 1);

    // A second reader of the same statement shares the cache (and sees its state).
    db.exec("DELETE FROM art WHERE ak_nr = 'A2'");
    TCachedSQL other;
    other.SetSql("SELECT ak_nr,  ak_lager FROM art\nORDER BY ak_nr");
    // The two statements differ in a double space and a line break, yet give the same view name.
    // Whitespace therefore does not count when statements are matched.
    EXPECT_EQ(other.CacheViewName(), view);
    other.OpenTable();
    // Still three rows although A2 is deleted: the view holds the state from when it was filled.
    EXPECT_EQ(other.RecordCount(), 3);

    // Either reader can remove the shared view. The next open then sees the deletion and returns
    // two rows.
    other.RemoveCacheView();
    EXPECT_EQ(db.count(QString("SELECT 1 FROM pg_matviews WHERE matviewname = '%1'").arg(view)), 0);
    other.OpenTable();
    EXPECT_EQ(other.RecordCount(), 2);
}

TEST_F(BusinessDataTest, ServSqlRunsANamedStatement)
{
    // The test does not create systemsqlstatement, so the fixture's database must already contain
    // it.
    db.exec("INSERT INTO systemsqlstatement (sql_name, sql_sql) VALUES ('Test.Artikel', 'SELECT * FROM art WHERE ak_lager = :lager')");
    TServSQL2 named;
    named.Set_StandardSQL("Test.Artikel");
    named.FSetSqlTable("art");
    // The parameter comes from the stored text, so it can be reached by name before the dataset is
    // opened.
    named.ParamByName("lager").SetValue(0);
    named.OpenTable();
    EXPECT_EQ(named.RecordCount(), 2);

    TServSQL2 missing;
    // Setting an unknown name is accepted; the error comes when the dataset is opened.
    missing.Set_StandardSQL("Test.GibtEsNicht");
    EXPECT_THROW(missing.OpenTable(), Exception);
}

TEST_F(BusinessDataTest, ByteaBlobThroughFiles)
{
    db.exec("CREATE TABLE bild (dbrid serial PRIMARY KEY, b_data bytea)");
    db.exec("INSERT INTO bild (b_data) VALUES (NULL)");
    // Begins with a zero byte and ends with 0xff, so content cut at a NUL or converted as text
    // would not come back equal.
    static const char raw[] = "\0\1\2 binär \xff";
    const QByteArray bytes(raw, sizeof raw - 1); // every byte of the literal but its closing NUL
    const QString in = QDir::temp().filePath(QString("fendril_in_%1.bin").arg(db.name()));
    const QString out = QDir::temp().filePath(QString("fendril_out_%1.bin").arg(db.name()));
    {
        // The inner block closes the file, which flushes it before the dataset reads it by path.
        QFile f(in);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    TQorClass2 bild;
    bild.BuildSQLImmediatly("*", "bild", "", "");
    bild.FSetSqlTable("bild");
    bild.OpenTable();
    // Loading starts the edit by itself, without a call to Edit(), but the row is written by
    // Post().
    bild.LoadBlobFromFile("b_data", in);
    EXPECT_TRUE(bild.FInEdit());
    bild.Post();
    EXPECT_EQ(db.scalar("SELECT length(b_data) FROM bild").toInt(), bytes.size());
    // Reads the row again, so that the saved file comes from the stored value and not from the
    // bytes just loaded.
    bild.ReOpen();
    bild.SaveBlobToFile("b_data", out);
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), bytes);
    QFile::remove(in);
    QFile::remove(out);
    EXPECT_THROW(bild.LoadBlobFromFile("b_data", in), Exception); // gone
}

TEST_F(BusinessDataTest, FieldDefinitionCacheAndTableNames)
{
    // The field definition cache is used between ModulInitialize and ModulFinalize; the reference
    // below is not touched after the latter.
    TQorClass2::ModulInitialize();
    TQorQuery2& defs = Cache_FieldDefs();
    // Column names are separated by semicolons and matched with the values in the same order.
    EXPECT_TRUE(defs.Locate("table_name;column_name", QVariantList{"art", "ak_lager"}));
    EXPECT_EQ(defs.FieldByName("data_type")->AsString(), "integer");
    TQorClass2::ModulFinalize();

    TQorClass2 art;
    art.BuildSQLImmediatly("*", "art", "", "");
    EXPECT_EQ(GetSqlTableName(art.FGetQuerySql()), "art");
    art._FieldAliasViewTableName = "artikel_view";
    EXPECT_EQ(GetFieldAliasViewTableName(&art), "artikel_view");
    TQorClass2 joined;
    joined.BuildSQLImmediatly("*", "art JOIN artpos ON ap_ak_nr = ak_nr", "", "");
    // A join has no single table to derive, so the name is empty until one is set. A set name is
    // returned without its schema: "public.artpos" gives "artpos".
    EXPECT_EQ(GetSqlTableName(joined.FGetQuerySql()), "");
    joined.FSetSqlTable("public.artpos");
    EXPECT_EQ(GetSqlTableName(joined.FGetQuerySql()), "artpos");
}

namespace {

// A form controller that counts the business dataset's calls after a commit.
class CountingControl : public TZ48ClassControl
{
public:
    int focusCalls = 0;
    void MainCtrlFocus() override { ++focusCalls; }
};

} // namespace

TEST_F(BusinessDataTest, FormControllerGetsTheFocusCallOnlyAfterASuccessfulPost)
{
    auto art = articleByNumber();
    CountingControl control;
    art->SetZ48Control(&control);
    ASSERT_TRUE(art->Search({"A2"}));
    EXPECT_TRUE(art->Post()); // nothing pending: no commit, no call
    EXPECT_EQ(control.focusCalls, 0);

    art->Edit();
    art->SetValue("ak_nr", "A1"); // unique violation
    EXPECT_FALSE(art->Post(false));
    EXPECT_EQ(control.focusCalls, 0);

    // The refused edit is still open, so a new key is enough and Edit() is not called again. The
    // count goes to 1 for this post alone.
    art->SetValue("ak_nr", "A7");
    EXPECT_TRUE(art->Post(false));
    EXPECT_EQ(control.focusCalls, 1);

    // A controller that is gone is not called.
    {
        CountingControl shortLived;
        art->SetZ48Control(&shortLived);
    }
    art->Edit();
    art->SetValue("ak_bez", "ohne Steuerung");
    EXPECT_TRUE(art->Post(false));
    EXPECT_EQ(db.scalar("SELECT ak_bez FROM art WHERE ak_nr = 'A7'").toString(), "ohne Steuerung");
}

// An unnamed object appears as its class name in angle brackets and a null pointer as "<nil>". The
// full name joins the parents from the outermost inwards with dots.
TEST(FormControllerNames, SecureNameAndFullNameForMessages)
{
    QObject form;
    form.setObjectName("FormArtikel");
    // Panel and edit belong to their parents and are deleted with the form on the stack.
    QObject* panel = new QObject(&form); // no name
    QObject* edit = new QObject(panel);
    edit->setObjectName("EdAkNr");
    struct Case
    {
        const QObject* component;
        QString name;
        QString fullName;
    };
    const Case cases[] = {
        {nullptr, "<nil>", "<nil>"},
        {&form, "FormArtikel", "FormArtikel"},
        {panel, "<QObject>", "FormArtikel.<QObject>"},
        {edit, "EdAkNr", "FormArtikel.<QObject>.EdAkNr"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fullName.toStdString());
        EXPECT_EQ(TZ48ClassControl::SecureName(c.component), c.name);
        EXPECT_EQ(TZ48ClassControl::SecureFullName(c.component), c.fullName);
    }
}
