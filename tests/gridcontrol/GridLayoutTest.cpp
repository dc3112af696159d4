// Stored layouts of the grid control on a real database: the round trip onto a new form,
// the default resolution and the favour switch, the layout states, soft deletion and
// revival, detail views, re-saving layouts of the older form by role, and the refusals
// (no employee number, no administrator) that write nothing.
#include "GridControlFixture.h"

#include "outside/Gorvath280/QorQuery.h"

namespace {

// Drives the grid's layout functions on a test form and checks both sides: the rows in gridlayout
// and the columns in memory. SaveWidth writes a width for column b and WidthOfB reads it back from
// a form, so the width tells which stored layout was applied. Rows counts what the database holds,
// deleted rows included unless the condition excludes them. The layout store also keeps a cache,
// so several tests change rows by direct SQL and then call TQorGridLayoutStore::Reload.
// Administrator mode and current user are reached through global functions and must be set before
// the save or load they are meant for.
class GridLayoutTest : public GridControlDbTest
{
protected:
    // The condition goes into the statement as it stands and may name columns of both joined
    // tables. The default "true" counts every layout row that has an item.
    int Rows(const QString& where = QStringLiteral("true"))
    {
        return db.count(QStringLiteral("SELECT 1 FROM gridlayout JOIN itemlist ON il_id = gl_item WHERE ") + where);
    }
    void Admin(bool on) { CurrentRights().DoAdmin(on); }
    // Saves a layout with column b of the given width.
    void SaveWidth(TGridOnForm& f, TGridLayoutType typ, int width, bool asDefault = false)
    {
        f.main->ColumnByFieldName(QStringLiteral("b"))->Width = width;
        // The width is set on the column itself, so the view is told of it before the save takes
        // the layout.
        f.main->ItemsChanged();
        f.grid->GridLayoutSave(typ, true, nullptr, true, asDefault);
    }
    static int WidthOfB(const TGridOnForm& f) { return f.main->ColumnByFieldName(QStringLiteral("b"))->Width; }
};

TEST_F(GridLayoutTest, RoundTripOntoANewFormKeepsTheBytesAndTheKey)
{
    {
        // The inner scope destroys this form before the second one is built. Width 177 and the
        // hidden column c can therefore reach the new form only through the stored layout.
        TGridOnForm f;
        f.main->ColumnByFieldName(QStringLiteral("c"))->Visible = false;
        SaveWidth(f, gltUser, 177);
        EXPECT_EQ(f.main->LoadedGridLayout(), TQorGridLayoutLocal);
        // After a save the loaded data equals the current layout. Later comparisons of the two use
        // this as the unmodified state.
        EXPECT_EQ(f.main->LoadedGridLayoutData(), f.main->GetLayoutData());
    }
    // The item key is type, form class and view name. The owner is employee 7, gl_detailview is
    // NULL for the main view, and gl_default is unset because SaveWidth passes asDefault as false.
    EXPECT_EQ(Rows(QStringLiteral("il_type = 'GridLayout' AND il_group = 'TGridTestForm' AND il_item = 'tvMain' "
                                  "AND gl_minr = 7 AND gl_detailview IS NULL AND NOT gl_deleted AND NOT gl_default")),
              1);
    TGridOnForm again;
    // Only a user layout is stored, so gltDefault resolves to it without any favour set.
    ASSERT_TRUE(again.grid->GridLayoutLoad(gltDefault, true, nullptr, false));
    EXPECT_EQ(WidthOfB(again), 177);
    EXPECT_FALSE(again.main->ColumnByFieldName(QStringLiteral("c"))->Visible);
    EXPECT_EQ(again.main->LoadedGridLayout(), TQorGridLayoutLocal);
    // What was written reads back to the same bytes.
    EXPECT_EQ(again.main->GetLayoutData(), again.main->LoadedGridLayoutData());
    // Qt's toHex and the server's encode both write lower-case hex, so equal text means equal
    // bytes.
    EXPECT_EQ(QString::fromLatin1(again.main->GetLayoutData().toHex()),
              db.scalar(QStringLiteral("SELECT encode(gl_layout, 'hex') FROM gridlayout")).toString());
}

TEST_F(GridLayoutTest, CacheLocatesWithoutRegardToCaseAndNullMatchesNull)
{
    {
        TGridOnForm f;
        SaveWidth(f, gltUser, 140);
    }
    // Another client wrote the key in other letters: still the same row.
    db.exec(QStringLiteral("UPDATE itemlist SET il_group = 'TGRIDTESTFORM', il_item = 'TVMAIN' WHERE il_type = 'GridLayout'"));
    // The UPDATE went past the store, so the cache is read again and now holds the key in
    // capitals.
    TQorGridLayoutStore::Reload();
    TGridOnForm f;
    EXPECT_TRUE(f.grid->GridLayoutExists(nullptr, gltUser));
    EXPECT_FALSE(f.grid->GridLayoutExists(nullptr, gltGlobal)); // NULL owner is no wildcard
    SaveWidth(f, gltUser, 150);
    // Had the save missed the row because of its letters, it would have added a second one.
    EXPECT_EQ(Rows(), 1);
}

TEST_F(GridLayoutTest, DefaultFollowsTheFavourSwitch)
{
    TGridOnForm f;
    // A global layout may be written only in administrator mode; the mode goes off again before
    // the user layout is saved.
    Admin(true);
    SaveWidth(f, gltGlobal, 50);
    Admin(false);
    SaveWidth(f, gltUser, 150, false);

    TGridOnForm g;
    ASSERT_TRUE(g.grid->GridLayoutLoad(gltDefault, true, nullptr, false));
    // With both layouts stored and no favour set, the global one wins: 50, not 150.
    EXPECT_EQ(WidthOfB(g), 50);
    EXPECT_TRUE(g.grid->GridLayoutIsGlobal(nullptr));
    EXPECT_FALSE(g.grid->LayoutLocalFavor());

    // The switch is stored as gl_default on the user's own row, the global row staying unmarked.
    // It also applies the favoured layout at once: b goes from 50 to 150 without a separate load.
    g.grid->SetLayoutLocalFavor(true);
    EXPECT_EQ(Rows(QStringLiteral("gl_minr = 7 AND gl_default")), 1);
    EXPECT_EQ(Rows(QStringLiteral("gl_minr IS NULL AND gl_default")), 0);
    EXPECT_EQ(WidthOfB(g), 150);
    EXPECT_EQ(g.main->LoadedGridLayout(), TQorGridLayoutLocal);
    EXPECT_TRUE(g.grid->LayoutLocalFavor());
    // The preference is no change for synchronisation.
    EXPECT_EQ(Rows(QStringLiteral("gl_minr = 7 AND gridlayout.modified_date IS NULL")), 1);

    // Switching back clears the flag and applies the global layout again; the user's row itself
    // remains.
    g.grid->SetLayoutLocalFavor(false);
    EXPECT_EQ(Rows(QStringLiteral("gl_minr = 7 AND NOT gl_default")), 1);
    EXPECT_EQ(WidthOfB(g), 50);
    // A layout saved again is a change.
    SaveWidth(g, gltUser, 151);
    // The first save and the switch left modified_date empty, as checked above. Saving over the
    // existing row is what sets it.
    EXPECT_EQ(Rows(QStringLiteral("gl_minr = 7 AND gridlayout.modified_date IS NOT NULL")), 1);
}

TEST_F(GridLayoutTest, ResolutionOfTheDefault)
{
    struct Case
    {
        bool global, local, favor;
        TGridLayoutType expected;
    };
    // With both layouts stored, favor decides. A user layout alone is chosen even without favor.
    // With neither stored, favor still gives gltUser, and without it the answer stays gltDefault.
    const Case cases[] = {
        {true, false, false, gltGlobal}, {false, true, false, gltUser},  {true, true, false, gltGlobal},
        {true, true, true, gltUser},     {false, false, true, gltUser},  {false, false, false, gltDefault},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TQorGridLayoutStore::ResolveDefault(c.global, c.local, c.favor), c.expected)
            << c.global << c.local << c.favor;
}

TEST_F(GridLayoutTest, LayoutStatesFromNoneToModified)
{
    TGridOnForm f;
    // Evaluated anew at each call, because f is captured by reference. The state comes from the
    // name and bytes of the loaded layout, the view's present bytes, and the module and save name
    // under which rows are looked up.
    auto state = [&] {
        return TQorGridLayoutStore::LayoutState(f.main->LoadedGridLayout(), f.main->LoadedGridLayoutData(),
                                                f.main->GetLayoutData(), f.grid->ModuleName(),
                                                f.grid->GridLayoutSaveName(f.main));
    };
    EXPECT_EQ(state(), glsNoLayoutLoaded);
    SaveWidth(f, gltUser, 120);
    EXPECT_EQ(state(), glsLayout);
    Admin(true);
    SaveWidth(f, gltGlobal, 90);
    // The state follows the layout saved last: the global save replaced the user layout as the
    // loaded one.
    EXPECT_EQ(state(), glsGlobalLayout);
    SaveWidth(f, gltUser, 120); // back to the user layout, then change a column
    // Width 99 against the saved 120 makes the present bytes differ from the loaded ones.
    f.main->ColumnByFieldName(QStringLiteral("b"))->Width = 99;
    f.main->ItemsChanged();
    EXPECT_EQ(state(), glsModifiedLayout);
    // The loaded layout is as empty as at the start, where the answer was glsNoLayoutLoaded. The
    // stored rows make the difference.
    f.main->SetLoadedGridLayout({}, {}); // nothing loaded, but a row exists
    EXPECT_EQ(state(), glsModifiedLayout);
}

TEST_F(GridLayoutTest, GlobalRowsAreMarkedDeletedAndRevivedUserRowsDeleted)
{
    TGridOnForm f;
    Admin(true);
    SaveWidth(f, gltGlobal, 80);
    // The id is kept to prove that the later save revives this same row instead of inserting
    // another.
    const int id = db.scalar(QStringLiteral("SELECT gl_id FROM gridlayout")).toInt();
    f.grid->GridLayoutDelete(gltGlobal, true, nullptr, true);
    EXPECT_EQ(Rows(QStringLiteral("gl_deleted")), 1);
    EXPECT_TRUE(f.main->LoadedGridLayout().isEmpty());
    // The row is still in the table, but a row marked deleted does not count as an existing
    // layout.
    EXPECT_FALSE(f.grid->GridLayoutExists(nullptr, gltGlobal));
    SaveWidth(f, gltGlobal, 81);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT gl_id FROM gridlayout WHERE NOT gl_deleted")).toInt(), id);
    EXPECT_EQ(Rows(), 1);

    SaveWidth(f, gltUser, 82);
    EXPECT_EQ(Rows(), 2);
    f.grid->GridLayoutDelete(gltUser, true, nullptr, true);
    // Rows also counts rows marked deleted, so zero here means that the user's row is really gone.
    EXPECT_EQ(Rows(QStringLiteral("gl_minr = 7")), 0);
    // The default loaded after the delete is the global layout.
    EXPECT_EQ(WidthOfB(f), 81);
    EXPECT_TRUE(f.grid->GridLayoutIsGlobal(nullptr));
}

TEST_F(GridLayoutTest, DeletingTheLastLayoutResetsTheColumnsToFieldOrder)
{
    TGridOnForm f;
    // The reset takes a column's visibility from its field, so d must stay hidden after it.
    f.cds.FieldByName(QStringLiteral("d"))->SetVisible(false);
    // Columns 0 and 3 swap places and column 1 is hidden, so that the reset has both order and
    // visibility to restore.
    f.main->Column(0).ColIndex = 3;
    f.main->Column(3).ColIndex = 0;
    f.main->Column(1).Visible = false;
    f.main->ItemsChanged();
    f.grid->GridLayoutSave(gltUser, false, nullptr, true, false);
    f.grid->GridLayoutDelete(gltUser, false, nullptr, true);
    for (int i = 0; i < f.main->ColumnCount(); ++i) {
        EXPECT_EQ(f.main->Column(i).ColIndex, i);
        // Column 1, hidden by hand above, must be visible again; just the column of the hidden
        // field d is not.
        EXPECT_EQ(f.main->Column(i).Visible, f.main->Column(i).FieldName != u"d") << i;
    }
    EXPECT_EQ(Rows(), 0);
}

TEST_F(GridLayoutTest, DetailViewsAreStoredWithTheirGridWhenTheyHaveASaveName)
{
    {
        TGridOnForm f(true);
        f.detail->ColumnByFieldName(QStringLiteral("a"))->Width = 33;
        f.detail->ItemsChanged();
        // Only the main view's grid is saved explicitly; the detail view's width 33 is stored
        // along with it.
        SaveWidth(f, gltUser, 120);
        EXPECT_EQ(f.detail->LoadedGridLayout(), TQorGridLayoutLocal);
    }
    // The detail row shares the item of its main view and is told apart by its own name in
    // gl_detailview.
    EXPECT_EQ(Rows(QStringLiteral("il_item = 'tvMain' AND gl_detailview = 'tvDetail'")), 1);
    TGridOnForm g(true);
    ASSERT_TRUE(g.grid->GridLayoutLoad(gltUser, true, nullptr, false));
    EXPECT_EQ(g.detail->ColumnByFieldName(QStringLiteral("a"))->Width, 33);

    // A detail view without a save name is neither stored nor loaded.
    TGridOnForm h(true);
    // An empty name leaves the view without a save name. The one detail row counted below is the
    // one stored by the first form.
    h.detail->SetName(QString());
    SaveWidth(h, gltUser, 121);
    EXPECT_EQ(Rows(QStringLiteral("gl_detailview IS NOT NULL")), 1);
    EXPECT_TRUE(h.detail->LoadedGridLayout().isEmpty());
}

TEST_F(GridLayoutTest, LoginWithoutEmployeeNumberOrRightsWritesNothing)
{
    TGridOnForm f;
    // Not an administrator: a layout for everybody is refused before anything is written.
    EXPECT_THROW(f.grid->GridLayoutSave(gltGlobal, true, nullptr, true, false), Exception);
    EXPECT_EQ(Rows(), 0);
    // Nor may such a user delete one.
    db.exec(QStringLiteral("INSERT INTO gridlayout (gl_item, gl_layout) "
                           "VALUES (itemlist_getitem('GridLayout', 'TGridTestForm', 'tvMain'), '\\x7b7d')"));
    // The row was inserted by direct SQL, so the store must read it before the delete can meet it.
    TQorGridLayoutStore::Reload();
    EXPECT_THROW(f.grid->GridLayoutDelete(gltGlobal, true, nullptr, true), Exception);
    EXPECT_EQ(Rows(QStringLiteral("NOT gl_deleted")), 1);
    // Clears the global row so that the final count can show that the private saves wrote nothing.
    db.exec(QStringLiteral("DELETE FROM gridlayout"));
    TQorGridLayoutStore::Reload();

    // Without its llv row, and with the current user reset, the login no longer has an employee
    // number; the message then shows MitNr=0.
    db.exec(QStringLiteral("DELETE FROM llv"));
    ResetCurrentUser();
    // Queues the answer to the message box that the refused save shows. That refusal ends in
    // EAbort.
    answers.Then(1);
    EXPECT_THROW(f.grid->GridLayoutSave(gltUser, true, nullptr, true, false), EAbort);
    ASSERT_EQ(answers.shown.size(), 1);
    const QString text = answers.shown[0].Text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("Benutzer ohne Login können keine privaten Filter/Layouts anlegen.\r\n")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("grdList.GridLayoutSave\r\nCurrentUser: LoginName=")));
    EXPECT_TRUE(text.contains(QStringLiteral(" MitNr=0 Database=") + db.name()));
    answers.Then(1);
    EXPECT_THROW(f.grid->GridLayoutLocalSave(true), EAbort);
    // The message names the method that refused, here GridLayoutSaveDefault although
    // GridLayoutLocalSave was called.
    EXPECT_TRUE(answers.shown[1].Text.contains(QStringLiteral(".GridLayoutSaveDefault")));
    EXPECT_EQ(Rows(), 0);
}

TEST_F(GridLayoutTest, UnreadableLayoutIsLoggedAndLeavesTheColumns)
{
    TGridOnForm f;
    SaveWidth(f, gltUser, 120);
    // Only the bytes are replaced. The row is still found, so the load gets as far as reading the
    // layout and fails there.
    db.exec(QStringLiteral("UPDATE gridlayout SET gl_layout = '\\x7b7b7b'::bytea"));
    TQorGridLayoutStore::Reload();
    TGridOnForm g;
    const int before = WidthOfB(g);
    Events();
    g.grid->GridLayoutLoad(gltUser, false, nullptr, false);
    EXPECT_EQ(WidthOfB(g), before);
    EXPECT_TRUE(Contains(Events(), QStringLiteral("Error loading layout: tvMain")));
}

TEST_F(GridLayoutTest, EventsFireAndAGridWithoutFormIsLogged)
{
    TGridOnForm f;
    int loaded = 0;
    int saved = 0;
    // Adds one only when the sender is this grid, so an event with another sender would leave the
    // count too low.
    f.grid->OnLayoutLoaded = [&](QObject* s) { loaded += s == f.grid; };
    f.grid->OnLayoutSaved = [&](QObject* s) { saved += s == f.grid; };
    SaveWidth(f, gltUser, 120);
    // Loads the stored layout. Both counts are checked after save and load, so each event must
    // have fired once over the two steps.
    f.grid->InitLayout(true);
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(loaded, 1);

    TQorDBGrid2 orphan;
    orphan.setObjectName(QStringLiteral("grdOrphan"));
    auto* view = new TQorGridView();
    view->SetName(QStringLiteral("tvOrphan"));
    orphan.AddView(view);
    Events();
    // Without a parent form there is no module name for the key. The answer is false, not an
    // exception, and the log entry names the grid.
    EXPECT_FALSE(orphan.GridLayoutExists(nullptr, gltUser));
    EXPECT_TRUE(Contains(Events(), QStringLiteral(
        "FEHLER TQorDBGrid2.GridLayoutExists grdOrphan: TFormAssistentMain wurde als ParentForm erkannt.")));
}

// Layouts stored under the older section name (module + "." + view) are stored again in
// the current form on the first load, by whoever may write them.
class GridLayoutResaveTest : public GridLayoutTest
{
protected:
    // Gives the view the older section name just while the JSON is taken, then clears it, so that
    // the form is left with its usual store name.
    QByteArray OldFormBytes(TGridOnForm& f, int width)
    {
        f.main->ColumnByFieldName(QStringLiteral("b"))->Width = width;
        f.main->ItemsChanged();
        f.main->SetStoreName(QStringLiteral("TGridTestForm.tvMain"));
        const QByteArray bytes = f.main->StoreToJson();
        f.main->SetStoreName({});
        return bytes;
    }
    // The owner is put into the statement unquoted, so "NULL" makes a global row and "7" a row of
    // employee 7. The bytes travel as hex.
    void Store(const QString& owner, const QByteArray& bytes)
    {
        db.exec(QStringLiteral("INSERT INTO gridlayout (gl_item, gl_minr, gl_layout) VALUES "
                               "(itemlist_getitem('GridLayout', 'TGridTestForm', 'tvMain'), %1, decode('%2', 'hex'))")
                    .arg(owner, QString::fromLatin1(bytes.toHex())));
    }
    // The current form carries the section "GridStoreName.tvMain", the older one the form's class
    // name. The condition should match one row, since a single value is read.
    bool Resaved(const QString& ownerCondition)
    {
        return db.scalar(QStringLiteral("SELECT convert_from(gl_layout, 'UTF8') FROM gridlayout WHERE ") + ownerCondition)
            .toString()
            .contains(QStringLiteral("GridStoreName.tvMain"));
    }
};

TEST_F(GridLayoutResaveTest, AdministratorsAndAdminUsersResaveGlobalLayouts)
{
    struct Case
    {
        bool adminMode;
        const char* owner;
        const char* condition;
    };
    const Case cases[] = {
        {true, "NULL", "gl_minr IS NULL"},
        {false, "NULL", "gl_minr IS NULL"}, // the admin user's migration stays
        {false, "7", "gl_minr = 7"},
    };
    for (const Case& c : cases) {
        // Each round starts with an empty table and a fresh cache, so that no layout of the round
        // before can answer the load.
        db.exec(QStringLiteral("DELETE FROM gridlayout"));
        TQorGridLayoutStore::Reload();
        Admin(c.adminMode);
        TGridOnForm f;
        Store(QString::fromLatin1(c.owner), OldFormBytes(f, 66));
        TGridOnForm g;
        ASSERT_TRUE(g.grid->GridLayoutLoad(gltDefault, false, nullptr, false)) << c.condition;
        EXPECT_EQ(WidthOfB(g), 66);
        EXPECT_TRUE(Resaved(QString::fromLatin1(c.condition))) << c.condition;
    }
}

TEST_F(GridLayoutResaveTest, APlainUserResavesOnlyUserLayouts)
{
    // Roles belong to the whole server, not to one database, so the name is derived from that of
    // the test database.
    const QString role = db.name() + QStringLiteral("_user");
    db.exec(QStringLiteral("CREATE ROLE %1 LOGIN IN ROLE \"SYS.Tavrin-User\"").arg(role));
    db.exec(QStringLiteral("INSERT INTO llv (ll_minr, ll_ad_krz, ll_db_usename) VALUES (8, 'PU', '%1')").arg(role));
    {
        TGridOnForm f;
        Store(QStringLiteral("NULL"), OldFormBytes(f, 61));
    }
    // The old connection and the remembered user both go before the new login, so that number and
    // rights are determined for the plain user.
    dm.reset();
    ResetCurrentUser();
    dm = std::make_unique<TDM1>();
    dm->FSetHost(TestDatabase::host());
    dm->FSetPort(TestDatabase::port());
    dm->FSetDB(db.name());
    dm->FSetUsername(role);
    dm->Connect();
    ASSERT_EQ(CurrentUser().GetMitNr(), 8);
    // A precondition: with admin rights the global row would be resaved and the check below would
    // mean nothing.
    ASSERT_FALSE(CurrentRights().GetAdmin_User());
    {
        TGridOnForm g;
        ASSERT_TRUE(g.grid->GridLayoutLoad(gltDefault, false, nullptr, false));
        // Lacking the right to resave does not hinder the load: the older form is still read and
        // applied.
        EXPECT_EQ(WidthOfB(g), 61);
        EXPECT_TRUE(g.grid->GridLayoutIsGlobal(nullptr));
    }
    EXPECT_FALSE(Resaved(QStringLiteral("gl_minr IS NULL")));
    {
        TGridOnForm f;
        Store(QStringLiteral("8"), OldFormBytes(f, 62));
        // The user row was inserted after the store had been used in this session, so it is read
        // again.
        TQorGridLayoutStore::Reload();
        TGridOnForm g;
        ASSERT_TRUE(g.grid->GridLayoutLoad(gltUser, false, nullptr, false));
        EXPECT_EQ(WidthOfB(g), 62);
    }
    EXPECT_TRUE(Resaved(QStringLiteral("gl_minr = 8")));
    dm.reset();
    ResetCurrentUser();
    // The role would outlive the test database. It is dropped by the first connection, after the
    // plain user's own has been closed.
    db.exec(QStringLiteral("DROP ROLE %1").arg(role));
}

} // namespace
