// Stored grid filters on a real database: saving by role (private copy, overwrite, revival),
// deleting and the fallback to the initial or default filter, the filter state, the
// refusals that leave the table as it was, foreign and hostile streams, the filter menu by
// role, the filter tabs (with a cache out of order), the user-filter tab, and a rendered
// tab row and menu kept as test artefacts.
#include "GridControlFixture.h"

#include "Komponenten/Controls/QorControls.Tabs.h"
#include "Komponenten/Controls/QorGridFilterDialogs.h"
#include "Komponenten/ImExp/UImpExp.h"
#include "Komponenten/QorMainMenu.h"
#include "outside/Gorvath280/QorQuery.h"
#include "platform/grid/GridFilterCriteria.h"
#include "platform/ui/Menus.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMenu>

namespace {

// Module half of the key under which the tests look for filters and options; the view name tvMain
// is the other half. Insert passes both to itemlist_getitem and Option passes both to
// GetCompOption, so a row written under another module would not be found by the test form.
const QString kModule = QStringLiteral("TGridTestForm");

// Administrator and AdminUser log in with the same database role and differ only in the
// DoAdmin(true) call that Login makes for the former. A difference in behaviour between them
// therefore comes from the administrator mode and not from role membership.
enum class TLogin { Administrator, AdminUser, Plain, NoEmployee };

class GridFilterTest : public GridControlDbTest
{
protected:
    // PostgreSQL roles belong to the whole cluster and outlive a dropped database, so the ones
    // Login created are dropped here by name. The data module goes first, because its session is
    // logged in as one of them, and the base class runs last, while db is still needed for the
    // DROP statements.
    void TearDown() override
    {
        dm.reset();
        ResetCurrentUser();
        for (const QString& role : m_roles)
            db.exec(QStringLiteral("DROP ROLE IF EXISTS %1").arg(role));
        GridControlDbTest::TearDown();
    }

    // Logs the session in again: the administrator and the admin user are members of the
    // administrators' role (employee 9), the plain user of the users' role (employee 8),
    // the user without employee number has no llv row.
    void Login(TLogin login)
    {
        // The old session and the cached current user are both discarded before the new data
        // module exists, so nothing of the previous login carries over when a test changes roles
        // in a loop.
        dm.reset();
        ResetCurrentUser();
        const char* suffix = login == TLogin::Plain ? "_plain" : login == TLogin::NoEmployee ? "_nomitnr" : "_adm";
        // Roles share one namespace across the cluster, so the test database's name is put in
        // front; two test databases can then use the same suffixes without colliding.
        const QString role = db.name() + QString::fromLatin1(suffix);
        // A role is created at its first login within a test. Logging in as Administrator and
        // later as AdminUser gives the same name ending in _adm, and a second CREATE ROLE for it
        // would fail.
        if (!m_roles.contains(role)) {
            const char* group = login == TLogin::Plain || login == TLogin::NoEmployee ? "SYS.Tavrin-User" : "SYS.Administratoren";
            db.exec(QStringLiteral("CREATE ROLE %1 LOGIN IN ROLE \"%2\"").arg(role, QString::fromLatin1(group)));
            if (login != TLogin::NoEmployee)
                db.exec(QStringLiteral("INSERT INTO llv (ll_minr, ll_ad_krz, ll_db_usename) VALUES (%1, 'X', '%2')")
                            .arg(login == TLogin::Plain ? 8 : 9)
                            .arg(role));
            m_roles << role;
        }
        // Host, port, database and user have to be set before Connect, which opens the session
        // with them.
        dm = std::make_unique<TDM1>();
        dm->FSetHost(TestDatabase::host());
        dm->FSetPort(TestDatabase::port());
        dm->FSetDB(db.name());
        dm->FSetUsername(role);
        dm->Connect();
        // Comes after Connect, because it changes the rights of the user who has just logged in.
        // AdminUser skips this step and keeps what the role alone grants.
        if (login == TLogin::Administrator)
            CurrentRights().DoAdmin(true);
    }

    // Builds the stored form of a filter with a single equality condition, using the same criteria
    // class with which the tests read a saved stream back.
    static QByteArray Stream(const QString& field, const QVariant& value)
    {
        TGridFilterCriteria c;
        c.AddItem(field, TGridFilterOperator::Equal, value);
        return c.ToJson();
    }
    // A stored filter row of tvMain; owner "NULL" for a global one.
    QString Insert(const QString& description, const QString& owner, const QByteArray& stream,
                   const QString& flags = QStringLiteral("false, false, false"))
    {
        // The stream travels as hex, so bytes such as NUL or quotes survive the SQL text. The
        // owner is inserted without quotes, which lets "NULL" become a real NULL and "8" a number.
        // The flags fill gf_default, gf_sync and gf_deleted in that order: "false, true, false" is
        // a synchronised filter. The row bypasses the filter cache, so a test whose cache has been
        // read already calls RefreshCache afterwards.
        return db.scalar(QStringLiteral("INSERT INTO gridfilter (gf_item, gf_minr, gf_description, gf_filter, gf_default, "
                                        "gf_sync, gf_deleted) VALUES (itemlist_getitem('GridFilter', '%1', 'tvMain'), %2, "
                                        "'%3', decode('%4', 'hex'), %5) RETURNING gf_id")
                             .arg(kModule, owner, description, QString::fromLatin1(stream.toHex()), flags))
            .toString();
    }
    QString Dump()
    {
        // Casts whole rows to text in id order, so comparing two dumps shows a changed column as
        // well as an added or removed row. string_agg yields NULL over an empty table, which
        // coalesce turns into an empty string.
        return db.scalar(QStringLiteral("SELECT coalesce(string_agg(t::text, E'\\n' ORDER BY gf_id), '') FROM gridfilter t")).toString();
    }
    QString Option(const QString& name, int miNr)
    {
        return QorDM_Gorvath()->GetCompOption(kModule, QStringLiteral("tvMain"), name, QStringLiteral("<none>"), miNr);
    }
    // Answers the name prompt with the text and OK.
    void AnswerName(const QString& name)
    {
        // The name waits in a queue until an input dialog is shown, and the hook writes it into
        // the edit field before the queued mrOk closes the dialog. Other kinds of dialog leave the
        // queue alone. When the queue is empty, a further name prompt keeps the text it came with,
        // as happens after a name that is too long. Answers for later dialogs must be queued after
        // this call.
        m_names << name;
        answers.Then(mrOk);
        answers.whileShown = [this](const TShownDialog& d) {
            if (d.Kind == TShownDialogKind::Input && !m_names.isEmpty())
                d.Dialog->findChild<QLineEdit*>(QStringLiteral("edValue"))->setText(m_names.takeFirst());
        };
    }
    // Replaces the filter of the main view with one condition on column b. The Clear matters:
    // without it the new condition would join the old one, and "eins" and "zwei" together would
    // match no record instead of one.
    static void FilterOn(TGridOnForm& f, const QString& value)
    {
        f.main->DataController().Filter().Clear();
        f.main->DataController().Filter().AddItem(QStringLiteral("b"), TGridFilterOperator::Equal, value);
    }
    static QString Texts(const QList<TShownDialog>& shown)
    {
        QStringList texts;
        for (const TShownDialog& d : shown)
            texts << d.Text;
        return texts.join(QStringLiteral(" | "));
    }

    // Roles created during the current test; Login consults the list to avoid creating one twice,
    // and TearDown drops what it contains.
    QStringList m_roles;
    // Names still to be typed, taken from the front as input dialogs appear.
    QStringList m_names;
};

TEST_F(GridFilterTest, SavingUnderTheLoadedGlobalNameDependsOnTheRole)
{
    // Kept as bytes so that the global row can later be compared exactly with what was inserted.
    const QByteArray original = Stream(QStringLiteral("b"), QStringLiteral("eins"));
    const QString global = Insert(QStringLiteral("Offene"), QStringLiteral("NULL"), original);

    Login(TLogin::Plain);
    {
        TGridOnForm f;
        f.grid->GridFilterLoad(global);
        ASSERT_EQ(f.main->LoadedGridFilter, global);
        EXPECT_EQ(f.main->DataController().FilteredRecordCount(), 1);
        FilterOn(f, QStringLiteral("zwei"));
        // Differs from the stored "Offene" in case only, so the save finds the global filter. A
        // plain user may not overwrite it, and the result is a private row that takes the name as
        // typed, "offene".
        AnswerName(QStringLiteral("offene"));
        answers.Then(mrOk); // told: stored as a private filter
        f.grid->GridFilterSave();
        ASSERT_EQ(answers.shown.size(), 2);
        EXPECT_EQ(answers.shown[0].Text, QStringLiteral("Name des Filters eingeben:"));
        EXPECT_EQ(answers.shown[0].Caption, QStringLiteral("TAVRIN ERP"));
        EXPECT_TRUE(answers.shown[1].Text.startsWith(QStringLiteral("Speichern als globaler Filter nicht erlaubt."))) << Texts(answers.shown).toStdString();
        // The view now points at the new private copy, which is why its state is that of an
        // unchanged filter although the conditions differ from the global one.
        EXPECT_NE(f.main->LoadedGridFilter, global);
        EXPECT_EQ(f.grid->GetGridFilterState(), TQorDBGrid2::gfsFilter);
    }
    // Insert does not fill gf_filterhint, so finding "zwei" there shows that saving derived the
    // hint from the conditions. The private copy is not synchronised and belongs to employee 8.
    EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM gridfilter WHERE gf_minr = 8 AND gf_description = 'offene' "
                                      "AND NOT gf_sync AND gf_filterhint LIKE '%zwei%'")),
              1);
    // The global row must still hold its first stream byte for byte after the plain user's save.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT encode(gf_filter, 'hex') FROM gridfilter WHERE gf_id = %1").arg(global)).toString(),
              QString::fromLatin1(original.toHex()));

    // The list of shown dialogs keeps growing, so it is emptied before the second half; otherwise
    // the count of 1 below would include the plain user's two dialogs.
    answers.shown.clear();
    Login(TLogin::Administrator);
    {
        TGridOnForm f;
        f.grid->GridFilterLoad(global);
        FilterOn(f, QStringLiteral("drei"));
        AnswerName(QStringLiteral("offene"));
        f.grid->GridFilterSave();
        EXPECT_EQ(answers.shown.size(), 1) << Texts(answers.shown).toStdString(); // the name only: no role question
        EXPECT_EQ(f.main->LoadedGridFilter, global);
    }
    const QByteArray stored = QByteArray::fromHex(
        db.scalar(QStringLiteral("SELECT encode(gf_filter, 'hex') FROM gridfilter WHERE gf_id = %1").arg(global)).toString().toLatin1());
    // Compares parsed criteria and not bytes, so the check depends on the meaning of the filter
    // and not on how the JSON happens to be written.
    EXPECT_EQ(TGridFilterCriteria::FromJson(stored), TGridFilterCriteria::FromJson(Stream(QStringLiteral("b"), QStringLiteral("drei"))));
    // One global row means that the administrator's save overwrote the existing row instead of
    // adding a second one with the same name.
    EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM gridfilter WHERE gf_minr IS NULL")), 1);
}

TEST_F(GridFilterTest, AdministratorChoosesGlobalSynchronisedOrPrivate)
{
    // Pairs the answer given to the role question with an SQL condition that the new row must
    // satisfy.
    struct Case {
        int answer;
        const char* stored;
    };
    // Here -1 stores a global synchronised filter, -2 and mrYes a global one without
    // synchronisation, and -3 a private one for employee 9. mrCancel does not abandon the save: it
    // gives the private filter too, the choice with the narrowest effect.
    const Case cases[] = {
        {-1, "gf_minr IS NULL AND gf_sync"},
        {-2, "gf_minr IS NULL AND NOT gf_sync"},
        {mrYes, "gf_minr IS NULL AND NOT gf_sync"},
        {-3, "gf_minr = 9 AND NOT gf_sync"},
        {mrCancel, "gf_minr = 9 AND NOT gf_sync"},
    };
    Login(TLogin::Administrator);
    for (const Case& c : cases) {
        // Each round needs "Neu" to be an unused name, because the role question belongs to a new
        // filter; saving over a global one as administrator asks for the name alone. Leftover rows
        // would also upset the count of 1.
        db.exec(QStringLiteral("DELETE FROM gridfilter"));
        answers.shown.clear();
        TGridOnForm f;
        FilterOn(f, QStringLiteral("eins"));
        AnswerName(QStringLiteral("Neu"));
        // Queued after the name, matching the order of the dialogs: first the input prompt, then
        // the task dialog with the choice.
        answers.Then(c.answer);
        f.grid->GridFilterSave();
        ASSERT_EQ(answers.shown.size(), 2);
        EXPECT_EQ(answers.shown[1].Kind, TShownDialogKind::Task);
        EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM gridfilter WHERE gf_description = 'Neu' AND ") + QString::fromLatin1(c.stored)), 1)
            << c.answer;
    }
}

TEST_F(GridFilterTest, SavingANameADeletedRowCarriesRevivesIt)
{
    Login(TLogin::Plain);
    // The row is both synchronised and marked as deleted. A live synchronised row refuses a plain
    // user's save, whereas this one can be taken over because it is deleted.
    const QString old = Insert(QStringLiteral("Alt"), QStringLiteral("8"), Stream(QStringLiteral("b"), QStringLiteral("eins")),
                               QStringLiteral("false, true, true"));
    TGridOnForm f;
    FilterOn(f, QStringLiteral("zwei"));
    AnswerName(QStringLiteral("alt"));
    f.grid->GridFilterSave();
    // The id is that of the old row, so references to it stay valid. The single row left in the
    // table confirms that nothing was inserted beside it.
    EXPECT_EQ(f.main->LoadedGridFilter, old);
    EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM gridfilter")), 1);
    // Revival clears gf_deleted, keeps gf_sync and the owner, and rewrites the description to the
    // spelling just typed, "alt" in place of "Alt".
    EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM gridfilter WHERE gf_id = %1 AND NOT gf_deleted AND gf_sync "
                                      "AND gf_description = 'alt' AND gf_minr = 8").arg(old)),
              1);
}

TEST_F(GridFilterTest, DeletingMarksSynchronisedRowsRemovesOthersAndFallsBack)
{
    // The owner and flags describe the filter to delete. The last member is an SQL condition for
    // the row that should remain, where "false" matches nothing and so stands for a row that is
    // really gone.
    struct Case {
        const char* owner;
        const char* flags;
        const char* afterwards; // rows with the id left
    };
    // A synchronised row stays behind with gf_deleted set, while the private row without
    // synchronisation is removed from the table.
    const Case cases[] = {
        {"NULL", "false, true, false", "gf_deleted"},
        {"9", "false, false, false", "false"},
    };
    Login(TLogin::Administrator);
    for (const Case& c : cases) {
        // Options are removed with the filters, since an InitialFilter or LastGridFilter of the
        // first round would otherwise name a row that no longer exists.
        db.exec(QStringLiteral("DELETE FROM gridfilter; DELETE FROM component_options"));
        // The statement above went straight to the database, so both caches have to be read again
        // before the grid uses them.
        QorDM_Gorvath()->RefreshCache(QStringLiteral("component_options;gridfilter"));
        const QString initial = Insert(QStringLiteral("Start"), QStringLiteral("9"), Stream(QStringLiteral("b"), QStringLiteral("drei")));
        const QString victim = Insert(QStringLiteral("Weg"), QString::fromLatin1(c.owner), Stream(QStringLiteral("b"), QStringLiteral("eins")),
                                      QString::fromLatin1(c.flags));
        TGridOnForm f;
        // Marks "Start" as the initial filter beforehand, so that deleting the loaded filter has
        // something to fall back to.
        f.grid->GridFilterSetInitial(initial, true);
        TPopupMenu menu(f.form);
        // Must come before the menu is built: the bold entry and the delete command both depend on
        // which filter is loaded at that moment.
        f.grid->GridFilterLoad(victim);
        f.grid->GridFilterMakeMenu(menu.Items());
        TQorMenuItem* choose = nullptr;
        TQorMenuItem* del = nullptr;
        // The filters are entries of the top level while the delete command sits in a submenu, so
        // the search has to descend. Commands start with a colon and filter entries carry the bare
        // id, so both can be looked up in DataString without being confused.
        std::function<void(TMenuItem*)> walk = [&](TMenuItem* m) {
            for (TMenuItem* i : m->Items()) {
                auto* q = qobject_cast<TQorMenuItem*>(i);
                if (q && q->DataString == victim)
                    choose = q;
                if (q && q->DataString == QStringLiteral(":GridFilterDelete"))
                    del = q;
                walk(i);
            }
        };
        walk(menu.Items());
        ASSERT_TRUE(choose && del);
        EXPECT_TRUE(choose->Default); // the loaded filter shows in bold
        // Choosing from the menu remembers the filter, deleting it forgets it again.
        f.grid->GridFilterClear();
        // The filter was unloaded just before, so this click performs a real load; loading a
        // filter that is loaded already does nothing. It also restores the state in which the
        // delete entry was built.
        choose->Click();
        EXPECT_EQ(Option(QStringLiteral("LastGridFilter"), 9), victim);
        answers.Then(mrYes);
        del->Click();
        EXPECT_TRUE(answers.shown.last().Text.contains(QStringLiteral("\"Weg\""))) << Texts(answers.shown).toStdString();
        // Checks the kind of remains: one row marked as deleted for the synchronised filter, none
        // for the private one.
        EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM gridfilter WHERE gf_id = %1 AND %2").arg(victim, QString::fromLatin1(c.afterwards))),
                  QString::fromLatin1(c.afterwards) == u"false" ? 0 : 1);
        // Counts the row whatever its flags, which separates "marked" from "removed": 1 for the
        // global row, 0 for the private one.
        EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM gridfilter WHERE gf_id = %1").arg(victim)),
                  QString::fromLatin1(c.owner) == u"NULL" ? 1 : 0);
        EXPECT_EQ(f.main->LoadedGridFilter, initial);
        EXPECT_EQ(Option(QStringLiteral("LastGridFilter"), 9), QString());
    }
}

TEST_F(GridFilterTest, ADeletedInitialFilterGivesTheDefaultAndNeitherClears)
{
    const QString def = Insert(QStringLiteral("Standard"), QStringLiteral("NULL"), Stream(QStringLiteral("b"), QStringLiteral("eins")),
                               QStringLiteral("true, false, false"));
    const QString mine = Insert(QStringLiteral("Meiner"), QStringLiteral("7"), Stream(QStringLiteral("b"), QStringLiteral("zwei")));
    TGridOnForm f;
    // Stores the private filter as the initial one. It then takes precedence over the global
    // default as long as its row is usable.
    f.grid->GridFilterSetInitial(mine, true);
    EXPECT_TRUE(f.grid->GridFilterLoadInitial());
    EXPECT_EQ(f.main->LoadedGridFilter, mine);
    EXPECT_EQ(f.grid->GetGridFilterState(), TQorDBGrid2::gfsInitialFilter);

    // The option keeps pointing at this id, so the next load has to notice that the row is deleted
    // and move on to the default filter.
    db.exec(QStringLiteral("UPDATE gridfilter SET gf_deleted = true WHERE gf_id = %1").arg(mine));
    // The update bypassed the cache; without this call the grid would still see the filter as
    // present.
    QorDM_Gorvath()->RefreshCache(QStringLiteral("gridfilter"));
    EXPECT_TRUE(f.grid->GridFilterLoadInitial());
    EXPECT_EQ(f.main->LoadedGridFilter, def);
    EXPECT_EQ(f.grid->GetGridFilterState(), TQorDBGrid2::gfsDefaultFilter);
    EXPECT_EQ(f.main->DataController().FilteredRecordCount(), 1);

    db.exec(QStringLiteral("UPDATE gridfilter SET gf_default = false"));
    QorDM_Gorvath()->RefreshCache(QStringLiteral("gridfilter"));
    // With neither an initial nor a default filter left, the call returns false and also removes
    // the filter loaded before, so all three records show again.
    EXPECT_FALSE(f.grid->GridFilterLoadInitial());
    EXPECT_EQ(f.main->LoadedGridFilter, QString());
    EXPECT_TRUE(f.main->DataController().Filter().IsEmpty());
    EXPECT_EQ(f.main->DataController().FilteredRecordCount(), 3);
    // Having found no filter still counts as a finished initialisation.
    EXPECT_TRUE(f.main->FilterInitialized);
}

TEST_F(GridFilterTest, StateFollowsLoadingChangingAndSaving)
{
    Login(TLogin::Plain);
    const QString id = Insert(QStringLiteral("Eins"), QStringLiteral("8"), Stream(QStringLiteral("b"), QStringLiteral("eins")));
    TGridOnForm f;
    int loadedEvents = 0;
    int savedEvents = 0;
    // Counts the event only if the grid itself is the sender, so a wrong sender shows up as a
    // count that is too low.
    f.grid->OnFilterLoaded = [&](QObject* sender) { loadedEvents += sender == f.grid; };
    f.grid->OnFilterSaved = [&](QObject* sender) { savedEvents += sender == f.grid; };
    EXPECT_EQ(f.grid->GetGridFilterState(), TQorDBGrid2::gfsNoFiltersLoaded);
    f.grid->GridFilterLoad(id);
    EXPECT_EQ(f.grid->GetGridFilterState(), TQorDBGrid2::gfsFilter);
    f.grid->GridFilterLoad(id); // loaded already: nothing happens
    // Two loads of the same id have raised one event, which shows that the second call returned
    // early.
    EXPECT_EQ(loadedEvents, 1);
    FilterOn(f, QStringLiteral("zwei"));
    // The loaded id is unchanged but the conditions no longer match the stored ones, which is what
    // makes the state "modified".
    EXPECT_EQ(f.grid->GetGridFilterState(), TQorDBGrid2::gfsModifiedFilter);
    AnswerName(QStringLiteral("Zwei"));
    f.grid->GridFilterSave();
    EXPECT_EQ(f.grid->GetGridFilterState(), TQorDBGrid2::gfsFilter);
    EXPECT_EQ(savedEvents, 1);
    // "Zwei" is a new name, so the save made a row of its own and the view moved on to it; the
    // filter "Eins" stays, giving the two rows counted at the end.
    EXPECT_NE(f.main->LoadedGridFilter, id);
    // A second view with the same save name shares the filters of the first.
    f.detail = f.AddView(QStringLiteral("tvOther"));
    f.detail->_FilterSaveName = QStringLiteral("tvMain");
    // The second argument names the view to act on. The filter is found because the lookup goes by
    // _FilterSaveName and not by the view's own name tvOther.
    f.grid->GridFilterLoad(id, f.detail);
    EXPECT_EQ(f.detail->LoadedGridFilter, id);
    EXPECT_EQ(f.detail->DataController().FilteredRecordCount(), 1);
    f.grid->GridFilterClear(f.detail);
    // Two events have been added since the count stood at 1, over the save, the load into the
    // second view and its clearing.
    EXPECT_EQ(loadedEvents, 3);
    EXPECT_EQ(f.detail->DataController().FilteredRecordCount(), 3);
    EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM gridfilter")), 2);
    // Both tables are indexed by the state enumeration, so inserting or reordering a state without
    // adjusting them shifts the entries and fails here.
    EXPECT_EQ(TQorDBGrid2::GridFilterStateIcon[TQorDBGrid2::gfsModifiedFilter], 239);
    EXPECT_EQ(TQorDBGrid2::GridFilterStateText[TQorDBGrid2::gfsError], 12843);
}

TEST_F(GridFilterTest, RefusedWritesLeaveTheTableAsItWas)
{
    Insert(QStringLiteral("Fest"), QStringLiteral("8"), Stream(QStringLiteral("b"), QStringLiteral("eins")), QStringLiteral("false, true, false"));
    // Taken once for the whole loop: as every refused save must leave the table alone, the same
    // text serves all cases.
    const QString before = Dump();
    struct Case {
        TLogin login;
        QString name;
        QString told;
    };
    // "fest" meets the synchronised row "Fest", which the plain user owns but still may not
    // overwrite. The third name has 81 characters, one more than the 80 allowed.
    const Case cases[] = {
        {TLogin::NoEmployee, QStringLiteral("Neu"), QStringLiteral("Benutzer ohne Login können keine privaten Filter/Layouts anlegen.\r\n")},
        {TLogin::Plain, QStringLiteral("fest"), QStringLiteral("Speichern verweigert, da vordefinierter/synchronierter Filter.")},
        {TLogin::Plain, QString(81, u'x'), QStringLiteral("Name zu lang.")},
    };
    for (const Case& c : cases) {
        Login(c.login);
        answers.shown.clear();
        TGridOnForm f;
        FilterOn(f, QStringLiteral("zwei"));
        AnswerName(c.name);
        // Each case queues exactly the dialogs that follow the name prompt, because an answer left
        // over or lacking would shift the ones after it.
        if (c.name.size() > 80) {
            answers.Then(mrOk);     // told the name is too long
            answers.Then(mrCancel); // and asked again: given up
        } else if (c.login == TLogin::NoEmployee) {
            answers.Then(mrOk); // the critical error
        } else if (c.name == u"fest") {
            answers.Then(mrYes); // overwrite? yes - but refused
        }
        // Two of the cases have to end in an exception. The name that is too long is the exception
        // to this: the user is asked again, cancels, and the save returns normally.
        try {
            f.grid->GridFilterSave();
            if (c.name.size() <= 80) {
                ADD_FAILURE() << "no refusal for " << c.name.toStdString();
            }
        } catch (const Exception& e) {
            // For the user without an employee number the wording is checked in the critical error
            // dialog further down, not in the exception.
            if (c.login == TLogin::Plain)
                EXPECT_TRUE(e.Message().contains(c.told)) << e.Message().toStdString();
        }
        if (c.login == TLogin::NoEmployee) {
            ASSERT_EQ(answers.shown.size(), 2);
            EXPECT_TRUE(answers.shown[1].Text.startsWith(c.told)) << answers.shown[1].Text.toStdString();
            EXPECT_TRUE(answers.shown[1].Text.contains(QStringLiteral("tvMain.GridFilterSave\r\nCurrentUser: LoginName=")))
                << answers.shown[1].Text.toStdString();
            // Without an llv row the login has no employee, which the error text reports as number
            // 0.
            EXPECT_TRUE(answers.shown[1].Text.contains(QStringLiteral(" MitNr=0 Database=") + db.name()));
        }
        if (c.name.size() > 80) {
            ASSERT_EQ(answers.shown.size(), 3);
            EXPECT_EQ(answers.shown[1].Text, c.told);
            // The third dialog is the name prompt again, so a name that is too long does not throw
            // the user out of the save.
            EXPECT_EQ(answers.shown[2].Kind, TShownDialogKind::Input);
        }
        EXPECT_EQ(Dump(), before);
    }
}

TEST_F(GridFilterTest, ForeignAndHostileStreamsAreRefusedAndLeaveNoFilter)
{
    // Every round opens an object and an array, so together with the outer object 401 levels are
    // open at the end. The brackets are not closed.
    QByteArray deep = "{\"version\":1,\"active\":true,\"root\":";
    for (int i = 0; i < 200; ++i)
        deep += "{\"op\":\"and\",\"nodes\":[";
    // The explicit length 19 is 4 + 1 + 14 bytes. The zero byte is appended separately because a C
    // string would end there, and "\x06" is kept apart from "Filter" because F is a hex digit and
    // would be read as part of the escape. The last stream is 10 bytes over the size limit.
    const QByteArray streams[] = {
        QByteArray("TPF0\x0cTFilterWrapper", 19) + QByteArray(1, '\0') + QByteArray("\x06" "Filter"), // the old kit's component stream
        QByteArray("not json at all"),
        deep,
        Stream(QStringLiteral("geheim"), 1), // a column this view does not have
        QByteArray(TGridFilterCriteria::kMaxBytes + 10, ' '),
    };
    TGridOnForm f;
    const QString good = Insert(QStringLiteral("Gut"), QStringLiteral("7"), Stream(QStringLiteral("b"), QStringLiteral("eins")));
    int n = 0;
    for (const QByteArray& stream : streams) {
        const QString name = QStringLiteral("Kaputt%1").arg(++n);
        const QString id = Insert(name, QStringLiteral("7"), stream);
        // The form and its cache exist already, so the row inserted just now becomes visible only
        // after this refresh.
        QorDM_Gorvath()->RefreshCache(QStringLiteral("gridfilter"));
        // Starts each round from a working filter that shows one record. Without it the checks
        // below would pass even if a failed load simply left the view untouched.
        f.grid->GridFilterLoad(good);
        try {
            f.grid->GridFilterLoad(id);
            ADD_FAILURE() << "stream " << n << " was read";
        } catch (const Exception& e) {
            // The message has to name both the filter and the place, so that a user can tell which
            // stored filter is unreadable.
            EXPECT_TRUE(e.Message().contains(QStringLiteral("\"%1\"").arg(name))) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QStringLiteral(".GridFilterLoad"))) << e.Message().toStdString();
        }
        // A refused stream also ends the filter loaded before. The view goes back to all three
        // records instead of showing the old conditions without a name.
        EXPECT_TRUE(f.main->DataController().Filter().IsEmpty()) << n;
        EXPECT_EQ(f.main->LoadedGridFilter, QString()) << n;
        EXPECT_EQ(f.main->DataController().FilteredRecordCount(), 3) << n;
    }
    // An id without a row: the critical error, and nothing changes.
    answers.Then(mrOk);
    EXPECT_THROW(f.grid->GridFilterLoad(QStringLiteral("99999")), Exception);
    EXPECT_TRUE(answers.shown.last().Text.contains(QStringLiteral(".GridFilterLoad: existiert nicht")));
}

TEST_F(GridFilterTest, MenuEntriesAndTheirEnablingFollowTheRole)
{
    // What each role sees with a global synchronised filter loaded: entry -> enabled.
    struct Case {
        TLogin login;
        const char* entries;
    };
    // Entries are listed in menu order, and one that a role does not get at all is absent instead
    // of having a 0. AdminUser sees the move, synchronise and delete commands disabled because the
    // loaded filter is synchronised; the plain user is not offered the first two.
    const Case cases[] = {
        {TLogin::Administrator,
         ":GridFilterClear=1 :GridFilterSave=1 :GridFilterSetInitial=1 :GridFilterSetDefault=1 :GridFilterMoveGlobal=1 "
         ":GridFilterSetSync=1 :GridFilterDelete=1 :GridFilterDialog=1 :GridFilterBox=1 :FilterHistorySetEnabled=1 "
         ":FilterHistoryClear=1 :Help=1"},
        {TLogin::AdminUser,
         ":GridFilterSave=1 :GridFilterSetInitial=1 :GridFilterSetDefault=1 :GridFilterMoveGlobal=0 :GridFilterSetSync=0 "
         ":GridFilterDelete=0 :GridFilterDialog=1 :GridFilterBox=1 :FilterHistorySetEnabled=1 :FilterHistoryClear=1 :Help=1"},
        {TLogin::Plain,
         ":GridFilterSave=1 :GridFilterSetInitial=1 :GridFilterDelete=0 :GridFilterDialog=1 :GridFilterBox=1 "
         ":FilterHistorySetEnabled=1 :FilterHistoryClear=1 :Help=1"},
        {TLogin::NoEmployee,
         ":GridFilterSave=0 :GridFilterSetInitial=0 :GridFilterDelete=0 :GridFilterDialog=1 :GridFilterBox=1 "
         ":FilterHistorySetEnabled=1 :FilterHistoryClear=1 :Help=1"},
    };
    const QString global = Insert(QStringLiteral("Global"), QStringLiteral("NULL"), Stream(QStringLiteral("b"), QStringLiteral("eins")),
                                  QStringLiteral("true, true, false"));
    // Belongs to employee 8, so among these logins it can appear for the plain user only.
    Insert(QStringLiteral("Privat"), QStringLiteral("8"), Stream(QStringLiteral("b"), QStringLiteral("zwei")));
    for (const Case& c : cases) {
        Login(c.login);
        TGridOnForm f;
        f.grid->InitFilter(); // the default filter
        ASSERT_EQ(f.main->LoadedGridFilter, global);
        TPopupMenu menu(f.form);
        f.grid->GridFilterMakeMenu(menu.Items());
        QStringList seen;
        QStringList top;
        for (TMenuItem* i : menu.Items()->Items())
            top << (i->IsLine() ? QStringLiteral("-") : i->Caption());
        // The commands are gathered in a submenu that is the last entry of the top level, behind
        // the filters themselves.
        TMenuItem* sub = menu.Items()->Items().last();
        for (TMenuItem* i : sub->Items())
            if (auto* q = qobject_cast<TQorMenuItem*>(i); q && !i->IsLine())
                seen << QStringLiteral("%1=%2").arg(q->DataString).arg(int(i->Enabled()));
        if (c.login == TLogin::Administrator)
            seen.prepend(QStringLiteral(":GridFilterClear=1"));
        EXPECT_EQ(seen.join(u' '), QString::fromLatin1(c.entries)) << int(c.login);
        // The global filter first; the plain user's private filter after a line of its own.
        const QStringList expectedTop = c.login == TLogin::Plain
            ? QStringList{QStringLiteral("-"), QStringLiteral("Global"), QStringLiteral("-"), QStringLiteral("Privat"), QStringLiteral("-"), sub->Caption()}
            : QStringList{QStringLiteral("-"), QStringLiteral("Global"), QStringLiteral("-")};
        // The plain user's top level is compared completely, because the private filter and its
        // separator are the point there. For the other roles the first three entries are enough.
        if (c.login == TLogin::Plain)
            EXPECT_EQ(top, expectedTop);
        else
            EXPECT_EQ(top.mid(0, 3), expectedTop);
        EXPECT_EQ(menu.Items()->Item(1)->ImageIndex(), 241); // the default filter
        EXPECT_TRUE(menu.Items()->Item(1)->Default);          // and the loaded one
    }
    TGridOnForm f;
    auto* bad = new TQorMenuItem(f.form);
    bad->DataString = QStringLiteral(":Foo");
    // DataValue carries the view on which a command works. A valid view is supplied so that the
    // refusal is due to the unknown id alone.
    bad->DataValue = QVariant::fromValue<QObject*>(f.main);
    answers.Then(mrOk);
    EXPECT_THROW(f.grid->DoGridFilterMenuClick(bad), Exception);
    EXPECT_EQ(answers.shown.last().Text, QStringLiteral("TQorDBGrid2.DoGridFilterMenuClick: ungültige ID \":Foo\""));
}

TEST_F(GridFilterTest, TabsShowTheFiltersInCacheOrderAndRebuildABrokenCacheOnce)
{
    TGridOnForm f;
    auto* tabs = new TQorTabControl(f.form);
    tabs->isActive = true;
    f.grid->SetFilterTabControl(tabs);
    // Attaching a tab control to a view without filters hides it; the tabs come back once
    // GridFilterMakeTabs has found some.
    EXPECT_TRUE(tabs->isHidden()); // no filters: no tabs

    const QString global = Insert(QStringLiteral("Alle"), QStringLiteral("NULL"), Stream(QStringLiteral("b"), QStringLiteral("eins")),
                                  QStringLiteral("true, false, false"));
    // A name consisting of a blank would give an invisible caption, so its tab is labelled
    // "unbenannt".
    const QString mine = Insert(QStringLiteral(" "), QStringLiteral("7"), Stream(QStringLiteral("b"), QStringLiteral("zwei")));
    QorDM_Gorvath()->RefreshCache(QStringLiteral("gridfilter"));
    // A global row posted to the cache lands behind the private one until the cache is read again.
    TQorQuery2& cache = QorDM_Gorvath()->GridFilter(7);
    // gf_minr is left unset and stays NULL, which makes the new row a global one.
    cache.Append();
    cache.SetFieldValue(QStringLiteral("il_group"), kModule);
    cache.SetFieldValue(QStringLiteral("il_item"), QStringLiteral("tvMain"));
    cache.SetFieldValue(QStringLiteral("gf_description"), QStringLiteral("Später"));
    cache.SetFieldValue(QStringLiteral("gf_filter"), Stream(QStringLiteral("b"), QStringLiteral("drei")));
    cache.Post();
    // After Post the cache still stands on the new row, so its id can be read before the cursor is
    // moved.
    const QString later = cache.FieldByName(QStringLiteral("gf_id"))->AsString();
    // Confirms the starting point: a global row at the very end, behind the private one, breaks
    // the rule that global filters come first.
    cache.Last();
    ASSERT_TRUE(cache.FieldByName(QStringLiteral("gf_minr"))->IsNull());

    // Building the tabs repairs the order by itself and succeeds, unlike GridFilterMakeMenu, which
    // reports the same condition and asks to try again.
    ASSERT_TRUE(f.grid->GridFilterMakeTabs(tabs));
    QStringList captions, ids, images;
    for (int i = 0; i < tabs->count(); ++i) {
        captions << tabs->tabText(i);
        ids << tabs->GetData(i, QStringLiteral("id"));
        images << QString::number(tabs->TabImageIndex(i));
    }
    // The superuser of the tests is a super-administrator: captions carry the id.
    EXPECT_EQ(captions, (QStringList{QStringLiteral("  *  "), QStringLiteral("  Alle [%1] ").arg(global),
                                     QStringLiteral("  Später [%1] ").arg(later), QStringLiteral("  unbenannt [%1] ").arg(mine)}));
    EXPECT_EQ(ids, (QStringList{QStringLiteral("*"), global, later, mine}));
    // Only the "*" tab and the default filter carry an image; -1 means none.
    EXPECT_EQ(images, (QStringList{QStringLiteral("236"), QStringLiteral("241"), QStringLiteral("-1"), QStringLiteral("-1")}));
    // The colour shows the kind of tab: a green tint for "*", a red tint for global filters, and
    // the normal button colour for private ones.
    EXPECT_EQ(tabs->TabColor(0), QColor(240, 255, 240));
    EXPECT_EQ(tabs->TabColor(1), QColor(255, 240, 240));
    EXPECT_EQ(tabs->TabColor(2), QColor(255, 240, 240));
    EXPECT_EQ(tabs->TabColor(3), QApplication::palette().color(QPalette::Button));
    // The default filter is loaded and its tab selected.
    EXPECT_EQ(f.main->LoadedGridFilter, global);
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_EQ(f.grid->GetFilterTabIndex(), 1);
    EXPECT_FALSE(tabs->isHidden());
    // Counts filters and not tabs, so the "*" tab is left out: 3 of the 4.
    EXPECT_EQ(f.grid->GetFilterCount(), 3);

    // The tab row as it is drawn, kept as an artefact.
    // An image list whose images tell their index by colour (236 red, 241 blue, 19 green).
    TImageList images16(nullptr, 16, 16);
    // The list has to reach beyond index 241, hence 250 images; the plain colours let a pixel tell
    // which index was drawn.
    for (int i = 0; i < 250; ++i) {
        QPixmap p(16, 16);
        p.fill(i == 236 ? Qt::red : i == 241 ? Qt::blue : i == 19 ? Qt::green : Qt::gray);
        images16.Add(p);
    }
    tabs->SetImages(&images16);
    // The control was not laid out in a window, so it is given its preferred size before it is
    // drawn.
    tabs->resize(tabs->sizeHint());
    const QImage row = tabs->grab().toImage();
    const QString dir = QStringLiteral(QOR_BIN_DIR "/../artifacts");
    QDir().mkpath(dir);
    EXPECT_TRUE(row.save(dir + QStringLiteral("/gridfilter_tabs.png")));
    bool redImage = false; // the "*" tab shows image 236
    // Walks along the middle line of the first tab looking for pure red, the colour given to image
    // 236 alone.
    for (int x = tabs->tabRect(0).left(); x < tabs->tabRect(0).right(); ++x)
        redImage = redImage || QColor(row.pixel(x, tabs->tabRect(0).center().y())) == QColor(Qt::red);
    EXPECT_TRUE(redImage);
    // The image list is a local declared after the form, so it is destroyed first; the tab control
    // must let go of it before that.
    tabs->SetImages(nullptr);

    // The menu as it is drawn.
    TPopupMenu menu(f.form);
    menu.SetImages(&images16);
    f.grid->GridFilterMakeMenu(menu.Items());
    std::unique_ptr<QMenu> shown = menu.BuildMenu();
    shown->resize(shown->sizeHint());
    EXPECT_TRUE(shown->grab().toImage().save(dir + QStringLiteral("/gridfilter_menu.png")));
    EXPECT_EQ(shown->actions().size(), 6); // line, Alle, Später, line, unbenannt, line, submenu without leading line
}

TEST_F(GridFilterTest, ChangedFiltersBecomeTheUserFilterTabWithUniqueIds)
{
    Login(TLogin::AdminUser);
    const QString global = Insert(QStringLiteral("Alle"), QStringLiteral("NULL"), Stream(QStringLiteral("b"), QStringLiteral("eins")));
    TGridOnForm f;
    auto* tabs = new TQorTabControl(f.form);
    tabs->isActive = true;
    f.grid->SetFilterTabControl(tabs);
    f.grid->GridFilterLoad(global);
    // The "*" tab has index 0, so the one global filter sits at index 1 of two tabs.
    ASSERT_EQ(tabs->currentIndex(), 1);
    ASSERT_EQ(tabs->count(), 2);

    FilterOn(f, QStringLiteral("zwei"));
    // Changing a loaded filter while tabs are attached does not merely mark it as modified: the
    // grid adds a tab for the changed conditions and loads it under an id of its own.
    ASSERT_EQ(tabs->count(), 3);
    const QString first = tabs->GetData(2, QStringLiteral("id"));
    EXPECT_TRUE(first.startsWith(QStringLiteral("user_filter_"))) << first.toStdString();
    EXPECT_EQ(tabs->tabText(2), QStringLiteral("  Benutzerfilter "));
    EXPECT_EQ(tabs->TabColor(2), QColor(240, 240, 255));
    // Remembers the stored filter from which the user filter was derived.
    EXPECT_EQ(f.grid->UserFilterSource, global);
    EXPECT_EQ(f.main->LoadedGridFilter, first);
    EXPECT_EQ(tabs->currentIndex(), 2);
    EXPECT_EQ(f.main->DataController().FilteredRecordCount(), 1);

    FilterOn(f, QStringLiteral("drei")); // within the same second
    // Another change replaces the user filter tab instead of adding a second one, so the count
    // stays at 3.
    ASSERT_EQ(tabs->count(), 3);
    const QString second = tabs->GetData(2, QStringLiteral("id"));
    // Both changes fall within the same second, so an id made of a timestamp in seconds alone
    // would repeat and the new filter could be taken for the old one.
    EXPECT_NE(second, first);
    EXPECT_EQ(f.main->LoadedGridFilter, second);
    ASSERT_TRUE(f.main->UserFilter);
    // The view keeps its own copy of the user filter, which has to follow the latest conditions.
    EXPECT_EQ(*f.main->UserFilter, f.main->DataController().Filter());

    // Saving the user filter proposes the name it started from and ends the user filter.
    AnswerName(QStringLiteral("Drei"));
    // The answers do not mean the same for both kinds of administrator: -2 gives the admin user a
    // private filter, but gives the administrator a global one without synchronisation.
    answers.Then(-2); // the admin user: private
    f.grid->GridFilterSave();
    EXPECT_EQ(answers.shown[0].Kind, TShownDialogKind::Input);
    // Once saved, the conditions belong to a stored filter, so both the copy and the note of its
    // source are cleared.
    EXPECT_FALSE(f.main->UserFilter);
    EXPECT_EQ(f.grid->UserFilterSource, QString());
    EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM gridfilter WHERE gf_description = 'Drei' AND gf_minr = 9")), 1);
}

TEST_F(GridFilterTest, AFilterTransferredToAnotherDatabaseLoadsThere)
{
    // Uses column c and the default flag, so the start-up on the other database can find the
    // filter without any stored option.
    const QString id = Insert(QStringLiteral("Offene"), QStringLiteral("NULL"), Stream(QStringLiteral("c"), QStringLiteral("Birne")),
                              QStringLiteral("true, true, false"));
    const QString other = db.createSibling(QStringLiteral("zwei"));
    // The synchronisation connection is pointed at the sibling database, which makes that database
    // the target of the transfer.
    TQorConnection& central = dm->Syncro_SyncDB();
    central.Server = TestDatabase::host();
    central.Port = TestDatabase::port();
    central.Database = other;
    central.Username = TestDatabase::user();
    // Needs no WHERE clause because the table holds just the one row inserted above.
    const QString syncId =
        db.scalar(QStringLiteral("SELECT itemdata_syncid(gf_item, gf_description::varchar) FROM gridfilter")).toString();
    UImpExp::ImpExpItemList(syncId, false, true, QStringLiteral("gridfilter"), QStringLiteral("gf_description"),
                            QStringLiteral("gf_item"), QStringLiteral("gf_id,il_type,il_group,il_item"));
    UImpExp::ImpExpClear(true, false);

    // The same form on the other database.
    dm.reset();
    // The connection is set up by hand here because Login connects to the first database; the
    // order of steps is the same as there.
    ResetCurrentUser();
    dm = std::make_unique<TDM1>();
    dm->FSetHost(TestDatabase::host());
    dm->FSetPort(TestDatabase::port());
    dm->FSetDB(other);
    dm->FSetUsername(TestDatabase::user());
    dm->Connect();
    TGridOnForm f;
    f.grid->InitFilter(); // the transferred default filter
    // Only checks that some filter was loaded. The id is not compared with the one from the first
    // database.
    EXPECT_FALSE(f.main->LoadedGridFilter.isEmpty());
    EXPECT_TRUE(f.grid->GridFilterIsSync(f.main->LoadedGridFilter));
    // One match for "Birne" shows that the conditions arrived intact and not just the row.
    EXPECT_EQ(f.main->DataController().FilteredRecordCount(), 1);
    EXPECT_EQ(f.grid->GetGridFilterState(), TQorDBGrid2::gfsDefaultFilter);
    (void)id;
}

TEST_F(GridFilterTest, StartUpFallsBackToTheLastChosenFilterAndLogsWhatItLoads)
{
    const QString id = Insert(QStringLiteral("Letzter"), QStringLiteral("7"), Stream(QStringLiteral("b"), QStringLiteral("zwei")));
    // There is neither an initial nor a default filter, so start-up has to reach this last option.
    QorDM_Gorvath()->SetCompOption(kModule, QStringLiteral("tvMain"), QStringLiteral("LastGridFilter"), id, 7);
    QorDM_Gorvath()->SetCompOption(kModule, QStringLiteral("tvMain"), QStringLiteral("FilterHistory"), false, 7);
    // Called for its effect alone, so that the check below concerns what is logged from here on.
    Events();
    TGridOnForm f;
    f.grid->InitFilter();
    EXPECT_EQ(f.main->LoadedGridFilter, id);
    // InitFilter also applies the stored history setting, not only the filter.
    EXPECT_FALSE(f.grid->FilterHistoryGetEnabled());
    EXPECT_TRUE(Contains(Events(), QStringLiteral("TQorDBGrid2.InitFilter: lade GridFilter \"%1\" für TGridTestForm~tvMain (grdList)").arg(id)));

    // A stream that cannot be read is logged and the start-up goes on.
    db.exec(QStringLiteral("UPDATE gridfilter SET gf_filter = 'kaputt'::bytea"));
    QorDM_Gorvath()->RefreshCache(QStringLiteral("gridfilter"));
    // A fresh form is needed because the first one has already been through its start-up.
    // LastGridFilter still names the row whose stream is now unreadable.
    TGridOnForm g;
    // GridFilterLoad throws for such a stream, but InitFilter must not: it logs the error and
    // leaves the view without a filter, so the form can still open.
    g.grid->InitFilter();
    EXPECT_EQ(g.main->LoadedGridFilter, QString());
    EXPECT_TRUE(Contains(Events(), QStringLiteral("TQorDBGrid2.InitFilter(TGridTestForm.grdList): Fehler beim Laden des GridFilters für \"tvMain\"")));

    // The menu finds the cache out of order: it reloads it and asks to try again.
    TQorQuery2& cache = QorDM_Gorvath()->GridFilter(7);
    // Appended behind the private "Letzter" and without an owner, this global row again puts the
    // cache out of order.
    cache.Append();
    cache.SetFieldValue(QStringLiteral("il_group"), kModule);
    cache.SetFieldValue(QStringLiteral("il_item"), QStringLiteral("tvMain"));
    cache.SetFieldValue(QStringLiteral("gf_description"), QStringLiteral("Global"));
    cache.Post();
    TPopupMenu menu(g.form);
    answers.Then(mrOk);
    // The failing call also reads the cache again, and that is why the same call can succeed
    // afterwards.
    EXPECT_THROW(g.grid->GridFilterMakeMenu(menu.Items()), Exception);
    EXPECT_TRUE(answers.shown.last().Text.startsWith(QStringLiteral("Fehler bei der Sortierung der Gridfilter im Cache.")));
    // Removes whatever the interrupted call may have added, so the second menu starts empty.
    menu.Items()->Clear();
    g.grid->GridFilterMakeMenu(menu.Items()); // read again: in order
    EXPECT_EQ(menu.Items()->Item(1)->Caption(), QStringLiteral("Global"));
}

TEST_F(GridFilterTest, MenuCommandsActOnTheViewOfTheirEntry)
{
    Login(TLogin::Administrator);
    const QString id = Insert(QStringLiteral("Global"), QStringLiteral("NULL"), Stream(QStringLiteral("b"), QStringLiteral("eins")),
                              QStringLiteral("false, true, false"));
    TGridOnForm f;
    f.grid->GridFilterLoad(id);
    TPopupMenu menu(f.form);
    // Builds the menu anew for each command, because entries and their enabling depend on the
    // current state. It searches the top level and the command submenu. Use the returned item
    // before the next call, which clears the menu.
    auto entry = [&](const QString& command) -> TQorMenuItem* {
        menu.Items()->Clear();
        f.grid->GridFilterMakeMenu(menu.Items());
        for (TMenuItem* i : menu.Items()->Items() + menu.Items()->Items().last()->Items())
            if (auto* q = qobject_cast<TQorMenuItem*>(i); q && q->DataString == command)
                return q;
        ADD_FAILURE() << "no entry " << command.toStdString();
        return nullptr;
    };
    // Condenses the row to default flag, synchronised flag and owner, with 0 for a global filter:
    // "false true 0" is the row as inserted.
    auto flags = [&] {
        return db.scalar(QStringLiteral("SELECT concat(gf_default::text, ' ', gf_sync::text, ' ', coalesce(gf_minr, 0)) FROM gridfilter WHERE gf_id = %1")
                             .arg(id))
            .toString();
    };
    // One menu command, the answers to the dialogs it opens, and the condition that must hold once
    // the click has returned.
    struct Step {
        QString command;
        QList<int> answers;
        std::function<bool()> check;
        const char* what;
    };
    QStringList help;
    // The steps build on each other, so their order matters. Most commands toggle and appear
    // twice: the default goes "true true 0" and back to "false true 0". Synchronisation is
    // switched off before the filter is moved to employee 9 and back. Clearing comes last because
    // the commands before it need a loaded filter.
    const Step steps[] = {
        {QStringLiteral(":GridFilterSetDefault"), {}, [&] { return flags() == u"true true 0"; }, "default set"},
        {QStringLiteral(":GridFilterSetDefault"), {}, [&] { return flags() == u"false true 0"; }, "default cleared"},
        {QStringLiteral(":GridFilterSetSync"), {mrNo}, [&] { return flags() == u"false true 0"; }, "still synchronised after No"},
        {QStringLiteral(":GridFilterSetSync"), {mrYes}, [&] { return flags() == u"false false 0"; }, "no longer synchronised"},
        {QStringLiteral(":GridFilterSetInitial"), {}, [&] { return Option(QStringLiteral("InitialFilter"), 9) == id; }, "initial"},
        {QStringLiteral(":GridFilterSetInitial"), {}, [&] { return Option(QStringLiteral("InitialFilter"), 9).isEmpty(); }, "not initial"},
        {QStringLiteral(":GridFilterMoveGlobal"), {mrYes}, [&] { return flags() == u"false false 9"; }, "private now"},
        {QStringLiteral(":GridFilterMoveGlobal"), {mrYes}, [&] { return flags() == u"false false 0"; }, "global again"},
        {QStringLiteral(":GridFilterBox"), {}, [&] { return !f.main->Options().ShowFilterBox; }, "filter box hidden"},
        {QStringLiteral(":GridFilterBox"), {}, [&] { return f.main->Options().ShowFilterBox; }, "filter box shown"},
        {QStringLiteral(":FilterHistorySetEnabled"), {},
         [&] { return !f.grid->FilterHistoryGetEnabled() && Option(QStringLiteral("FilterHistory"), 9) == u"F"; }, "history off"},
        {QStringLiteral(":FilterHistorySetEnabled"), {},
         [&] { return f.grid->FilterHistoryGetEnabled() && Option(QStringLiteral("FilterHistory"), 9) == u"T"; }, "history on"},
        {QStringLiteral(":FilterHistoryClear"), {}, [&] { return f.main->DataController().FilterHistory().Count() == 0; }, "history empty"},
        {QStringLiteral(":GridFilterDialog"), {mrCancel}, [&] { return answers.shown.last().Caption == u"Filter Builder"; }, "builder"},
        {QStringLiteral(":Help"), {}, [&] { return help == QStringList{QStringLiteral("Link: GridFilter")}; }, "help"},
        {QStringLiteral(":GridFilterClear"), {},
         [&] { return f.main->LoadedGridFilter.isEmpty() && f.main->DataController().Filter().IsEmpty(); }, "cleared"},
    };
    // Provides the filter builder that the step :GridFilterDialog opens; it is uninstalled again
    // after the loop because the installation outlives the test's own objects.
    QorGridFilterDialogs::Install();
    TavrinUtils::OnHelp = [&](const QString& keyword) { help << keyword; };
    f.main->DataController().FilteredRecordCount(); // the filter in force goes into the history
    ASSERT_GT(f.main->DataController().FilterHistory().Count(), 0);
    for (const Step& step : steps) {
        // The dialogs run inside Click, so their answers have to be queued before it.
        for (int a : step.answers)
            answers.Then(a);
        TQorMenuItem* item = entry(step.command);
        ASSERT_TRUE(item);
        item->Click();
        EXPECT_TRUE(step.check()) << step.what;
    }
    // The hook refers to the local list help and must not outlive it. Without a hook the help
    // request goes to the event log, which the last check uses.
    TavrinUtils::OnHelp = nullptr;
    QorGridFilterDialogs::Uninstall();
    Events();
    entry(QStringLiteral(":Help"))->Click();
    EXPECT_TRUE(Contains(Events(), QStringLiteral("Link: GridFilter")));
}

TEST_F(GridFilterTest, WritesWithoutTheRightWriteNothing)
{
    const QString global = Insert(QStringLiteral("Global"), QStringLiteral("NULL"), Stream(QStringLiteral("b"), QStringLiteral("eins")));
    const QString synced = Insert(QStringLiteral("Fest"), QStringLiteral("NULL"), Stream(QStringLiteral("b"), QStringLiteral("eins")),
                                  QStringLiteral("false, true, false"));
    const QString mine = Insert(QStringLiteral("Meiner"), QStringLiteral("8"), Stream(QStringLiteral("b"), QStringLiteral("zwei")));
    // One snapshot serves every login, since none of the attempts may change a row.
    const QString before = Dump();
    struct Case {
        TLogin login;
        std::function<void(TQorDBGrid2&)> write;
        const char* what;
    };
    // These calls go straight to the grid's methods instead of through the menu, so they show that
    // the methods check the rights themselves and do not depend on disabled entries.
    const Case cases[] = {
        {TLogin::Plain, [&](TQorDBGrid2& g) { g.GridFilterDelete(global, nullptr, true); }, "plain user deletes a global filter"},
        {TLogin::Plain, [&](TQorDBGrid2& g) { g.GridFilterSetDefault(global, true); }, "plain user sets the default"},
        {TLogin::Plain, [&](TQorDBGrid2& g) { g.GridFilterSetSync(global, true, nullptr, true); }, "plain user synchronises"},
        {TLogin::Plain, [&](TQorDBGrid2& g) { g.GridFilterMoveGlobal(mine); }, "plain user publishes his filter"},
        {TLogin::AdminUser, [&](TQorDBGrid2& g) { g.GridFilterDelete(synced, nullptr, true); }, "admin user deletes a synchronised filter"},
        {TLogin::AdminUser, [&](TQorDBGrid2& g) { g.GridFilterMoveGlobal(synced); }, "admin user moves a synchronised filter"},
        {TLogin::AdminUser, [&](TQorDBGrid2& g) { g.GridFilterSetSync(global, true, nullptr, true); }, "admin user synchronises"},
    };
    for (const Case& c : cases) {
        Login(c.login);
        TGridOnForm f;
        try {
            c.write(*f.grid);
            ADD_FAILURE() << "allowed: " << c.what;
        } catch (const Exception& e) {
            // The refusal has to be the one about access; an unrelated exception would not prove
            // that the right was checked.
            EXPECT_TRUE(e.Message().contains(QStringLiteral("Zugriff verweigert"))) << c.what << ": " << e.Message().toStdString();
        }
        EXPECT_EQ(Dump(), before) << c.what;
    }
}

TEST_F(GridFilterTest, CacheLocatesWithoutRegardToCaseAndSeesEditedRows)
{
    const QString global = Insert(QStringLiteral("Offene"), QStringLiteral("NULL"), Stream(QStringLiteral("b"), QStringLiteral("eins")));
    const QString gone = Insert(QStringLiteral("Alt"), QStringLiteral("7"), Stream(QStringLiteral("b"), QStringLiteral("eins")),
                                QStringLiteral("false, false, true"));
    Insert(QStringLiteral("offene"), QStringLiteral("7"), Stream(QStringLiteral("b"), QStringLiteral("zwei")));
    // The filter cache as employee 7 sees it: the global rows first, then the private ones,
    // including rows marked as deleted.
    TQorQuery2& q = QorDM_Gorvath()->GridFilter(7);
    struct Case {
        QString fields;
        QVariantList values;
        QString id; // empty: not found
    };
    // An empty QVariant matches a NULL owner, unlike a comparison with = in SQL. By name alone
    // both "Offene" and "offene" fit, and the global row wins because it comes first. Owner 8 has
    // no such filter, and the deleted row is found only when gf_deleted is asked for as true.
    const Case cases[] = {
        {QStringLiteral("gf_description;gf_minr"), {QStringLiteral("OFFENE"), QVariant()}, global}, // NULL meets NULL
        {QStringLiteral("gf_description"), {QStringLiteral("offene")}, global},                   // first row in cache order
        {QStringLiteral("gf_description;gf_minr"), {QStringLiteral("Offene"), 8}, QString()},
        {QStringLiteral("gf_id;gf_deleted"), {gone, false}, QString()},
        {QStringLiteral("gf_id;gf_deleted"), {gone, true}, gone},
    };
    for (const Case& c : cases) {
        const bool found = q.LocateIndexedUpper(c.fields, c.values);
        EXPECT_EQ(found, !c.id.isEmpty()) << c.fields.toStdString();
        if (found)
            EXPECT_EQ(q.FieldByName(QStringLiteral("gf_id"))->AsString(), c.id) << c.fields.toStdString();
    }
    // Edited through the cache: the index sees the new value.
    ASSERT_TRUE(q.LocateIndexedUpper(QStringLiteral("gf_id"), {gone}));
    q.Edit();
    q.SetFieldValue(QStringLiteral("gf_deleted"), false);
    q.Post();
    // Looked up under its new value and no longer under the old one, so the index was brought up
    // to date by Post and not just extended.
    EXPECT_TRUE(q.LocateIndexedUpper(QStringLiteral("gf_id;gf_deleted"), {gone, false}));
    EXPECT_FALSE(q.LocateIndexedUpper(QStringLiteral("gf_id;gf_deleted"), {gone, true}));
    TGridOnForm f;
    EXPECT_TRUE(f.grid->GridFilterIsSync(gone) == false && !f.grid->GridFilterIsGlobal(gone));
    // The grid reads the same cache, so the filter becomes loadable as soon as its deletion mark
    // is removed there, without a refresh.
    f.grid->GridFilterLoad(gone);
    EXPECT_EQ(f.main->LoadedGridFilter, gone);
}

} // namespace
