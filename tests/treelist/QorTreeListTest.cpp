// The tree lists of the forms on a real database: search, hiding empty columns, the
// question before leaving an edited row, fast search on editing, F2 set-up, text button,
// stored layouts (user and global rules) and the unbound tree's focus rules.
#include "Komponenten/Controls/QorDBControls.Date.h"
#include "Komponenten/Controls/QorDBControls.Edit.h"
#include "Komponenten/Controls/QorDBControls.h"
#include "Komponenten/Controls/QorControls.Find.h"
#include "Komponenten/Controls/QorTreeList.h"
#include "Komponenten/TavrinUtils.Dialogs.h"
#include "Komponenten/UFastSearch.h"
#include "Komponenten/Z48Control.h"
#include "outside/Fendril280/UTavrinClasses.h"
#include "outside/Fendril280/UUserRights.h"
#include "outside/Gorvath280/QorQuery.h"
#include "platform/core/Decimal.h"
#include "platform/core/TimeOfDay.h"
#include "platform/core/Timestamp.h"
#include "platform/data/ClientDataSet.h"
#include "platform/ui/EventBoundary.h"
#include "platform/ui/Form.h"
#include "rtl/UQorRtl.Exception.h"
#include "tests/dialogs/ScriptedAnswerer.h"
#include "tests/support/TestSession.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

// Layout rows and look-up rows are keyed by this class name: the queries below search for the
// group or module TTreeTestForm, so renaming the class means changing them too.
class TTreeTestForm : public TForm
{
    Q_OBJECT
public:
    using TForm::TForm;
};

// A module form opened under a newer name than the one its data is stored under.
class TFormEinkauf_Neu : public TForm
{
    Q_OBJECT
public:
    using TForm::TForm;
};

namespace {

// Turns a text into an SQL literal by doubling its single quotes, so that a'b becomes 'a''b'. It
// works on a copy because replace changes the string in place.
QString Lit(const QString& s)
{
    QString q = s;
    return u'\'' + q.replace(u'\'', QStringLiteral("''")) + u'\'';
}

// The layout rows in a table of the test database shaped like the stored-layout table.
class SqlLayoutStore : public IQorGridLayoutStore
{
public:
    // Creates the table at once, so one database can take one such store. The store keeps a
    // reference to db and must not outlive it.
    explicit SqlLayoutStore(TestDatabase& db)
        : m_db(db)
    {
        // No unique key guards the rows; Write keeps one row per key by looking for it first.
        m_db.exec("CREATE TABLE gridlayout_test (il_group text, il_item text, gl_minr integer, gl_detailview text, "
                  "gl_layout bytea, gl_default boolean NOT NULL DEFAULT false, gl_deleted boolean NOT NULL DEFAULT false)");
    }
    int refreshes = 0;
    void RefreshCache() override { ++refreshes; }
    // The condition that picks the row of one key. Module and item match without regard to case. A
    // null MiNr stands for the global layout, and IS NOT DISTINCT FROM lets NULL match NULL, where
    // = would find no row. Deleted rows match as well; callers that don't want them add their own
    // condition.
    QString Where(const TQorGridLayoutKey& k) const
    {
        return QStringLiteral("lower(il_group) = lower(%1) AND lower(il_item) = lower(%2) AND gl_minr IS NOT DISTINCT FROM %3 "
                              "AND gl_detailview IS NOT DISTINCT FROM %4")
            .arg(Lit(k.Module), Lit(k.Item), k.MiNr.isNull() ? QStringLiteral("NULL") : QString::number(k.MiNr.toInt()),
                 k.DetailView.isNull() ? QStringLiteral("NULL::text") : Lit(k.DetailView.toString()));
    }
    // Returns no value when the key has no row, which keeps a missing layout apart from an empty
    // one. With includeDeleted a row marked as deleted is found too, and Deleted tells the caller
    // so.
    std::optional<TQorGridLayoutRow> Locate(const TQorGridLayoutKey& k, bool includeDeleted) override
    {
        const QString where = Where(k) + (includeDeleted ? QString() : QStringLiteral(" AND NOT gl_deleted"));
        if (m_db.count("SELECT 1 FROM gridlayout_test WHERE " + where) == 0)
            return std::nullopt;
        TQorGridLayoutRow row;
        // The bytes travel as base64 because scalar is read as text. The server breaks long base64
        // into lines, so the line feeds are taken out before decoding.
        row.Layout = QByteArray::fromBase64(m_db.scalar("SELECT encode(gl_layout, 'base64') FROM gridlayout_test WHERE " + where).toString().remove(u'\n').toLatin1());
        row.Default = m_db.scalar("SELECT gl_default FROM gridlayout_test WHERE " + where).toString() == QLatin1String("t");
        row.Deleted = m_db.scalar("SELECT gl_deleted FROM gridlayout_test WHERE " + where).toString() == QLatin1String("t");
        return row;
    }
    // Asks whether anybody, global or user, has a layout for the item: gl_minr is left out of the
    // condition. Rows of a detail view and rows marked as deleted don't count.
    bool ExistsAnyOwner(const QString& module, const QString& item) override
    {
        return m_db.count(QStringLiteral("SELECT 1 FROM gridlayout_test WHERE lower(il_group) = lower(%1) AND lower(il_item) = lower(%2) "
                                         "AND gl_detailview IS NULL AND NOT gl_deleted").arg(Lit(module), Lit(item))) > 0;
    }
    // Updates the row of the key or inserts one. The look-up takes in deleted rows, and the update
    // clears gl_deleted, so saving over a deleted global layout revives its row instead of adding
    // a second.
    void Write(const TQorGridLayoutKey& k, const QByteArray& layout, bool asDefault) override
    {
        const QString bytes = QStringLiteral("decode(%1, 'base64')").arg(Lit(QString::fromLatin1(layout.toBase64())));
        if (m_db.count("SELECT 1 FROM gridlayout_test WHERE " + Where(k)) > 0)
            m_db.exec(QStringLiteral("UPDATE gridlayout_test SET gl_layout = %1, gl_default = %2, gl_deleted = false WHERE %3")
                          .arg(bytes, asDefault ? "true" : "false", Where(k)));
        else
            m_db.exec(QStringLiteral("INSERT INTO gridlayout_test (il_group, il_item, gl_minr, gl_detailview, gl_layout, gl_default) "
                                     "VALUES (%1, %2, %3, NULL, %4, %5)")
                          .arg(Lit(k.Module), Lit(k.Item), k.MiNr.isNull() ? QStringLiteral("NULL") : QString::number(k.MiNr.toInt()), bytes,
                               asDefault ? "true" : "false"));
    }
    void SetDefault(const TQorGridLayoutKey& k, bool asDefault) override
    {
        m_db.exec(QStringLiteral("UPDATE gridlayout_test SET gl_default = %1 WHERE %2").arg(asDefault ? "true" : "false", Where(k)));
    }
    // A global layout is only marked, so its row stays in the table and can be revived by Write. A
    // user's layout is really removed.
    void Delete(const TQorGridLayoutKey& k) override
    {
        if (k.MiNr.isNull())
            m_db.exec("UPDATE gridlayout_test SET gl_deleted = true WHERE " + Where(k));
        else
            m_db.exec("DELETE FROM gridlayout_test WHERE " + Where(k));
    }

private:
    TestDatabase& m_db;
};

// Prepares a form with a controller, a line edit outside the tree for focus to go to, and a layout
// store on the test database. The layout and look-up hooks are global, so the fixture keeps the
// session's own ones and puts them back at the end; tests can also use the saved ones directly.
class QorTree : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetCurrentUser();
        dm = ConnectTestSession(db);
        TavrinUtils::InitializeDialogs();
        EventBoundary::OnException = [this](const Exception& e) { errors << e.Message(); };
        form = new TTreeTestForm();
        form->setObjectName("FormTree");
        form->resize(500, 400);
        ctrl = new TZ48Control(form);
        ctrl->setObjectName("Z48");
        // Entering and leaving are noted by object name, such as "enter tree", so tests can check
        // which control was reported and how often.
        ctrl->OnEnter = [this](TZ48Control*, QObject* c, bool) { log << "enter " + c->objectName(); };
        ctrl->OnExit = [this](TZ48Control*, QObject* c, bool) { log << "exit " + c->objectName(); };
        outside = new QLineEdit(form);
        outside->setObjectName("outside");
        outside->move(0, 370);
        store = std::make_unique<SqlLayoutStore>(db);
        // Both hooks are read after the session is connected and before the first is replaced. The
        // last tests call these saved values to reach the session's own tables.
        sessionStore = QorTreeList::LayoutStore;
        sessionF2Rows = QorTreeList::F2Rows;
        // Hands out a bare pointer; store remains the owner.
        QorTreeList::LayoutStore = [this] { return store.get(); };
    }
    void TearDown() override
    {
        // The hooks go back first, because the replaced ones point into this fixture or into a
        // finished test.
        QorTreeList::LayoutStore = sessionStore;
        QorTreeList::F2Rows = sessionF2Rows;
        EventBoundary::OnException = nullptr;
        delete form;
        TavrinUtils::FinalizeDialogs();
        EXPECT_TRUE(answers.ScriptDone());
        dm.reset();
        ResetCurrentUser();
    }
    std::function<IQorGridLayoutStore*()> sessionStore;
    std::function<QList<TQorF2Row>(const QString&)> sessionF2Rows;
    // Makes the database login belong to user number minr, or to nobody when minr is 0. The cached
    // user has to be reset after the rows change, so that CurrentUser reads them again; the check
    // at the end makes sure that it did.
    void SetMitNr(int minr)
    {
        db.exec("DELETE FROM llv");
        if (minr > 0)
            db.exec(QString("INSERT INTO llv (ll_minr, ll_db_usename) VALUES (%1, '%2')").arg(minr).arg(TestDatabase::user()));
        ResetCurrentUser();
        ASSERT_EQ(CurrentUser().GetMitNr(), minr);
    }
    void show()
    {
        form->show();
        QApplication::setActiveWindow(form);
        // Focus starts outside the tree, so that a later setFocus on the tree is a real entry and
        // reaches the controller.
        outside->setFocus();
    }
    // A bound tree over a client dataset: id, parent, name, day, amount, flag.
    TQorDBTreeView2* boundTree(TClientDataSet& cds, TDataSource& src)
    {
        // The order of the fields is the order of the values in AppendRecord: id, parent, name,
        // day, amount, flag. They must be defined before CreateDataSet builds the dataset from
        // them.
        cds.FieldDefs().Add("id", ftInteger);
        cds.FieldDefs().Add("parent", ftInteger);
        cds.FieldDefs().Add("name", ftString, 40);
        cds.FieldDefs().Add("day", ftDateTime);
        cds.FieldDefs().Add("amount", ftInteger);
        cds.FieldDefs().Add("flag", ftBoolean);
        cds.CreateDataSet();
        src.SetDataSet(&cds);
        // The form owns the tree, while the dataset and the data source stay with the calling
        // test.
        auto* t = new TQorDBTreeView2(form);
        t->setObjectName("tree");
        t->resize(480, 300);
        // Columns are ordered differently from the fields: 0 name, 1 id, 2 day, 3 amount, 4 flag.
        // The tests use these numbers. parent gets no column.
        for (const char* f : {"name", "id", "day", "amount", "flag"})
            t->CreateColumn(f);
        t->SetKeyField("id");
        t->SetParentField("parent");
        t->SetDataSource(&src);
        return t;
    }

    TestDatabase db;
    std::unique_ptr<TDM1> dm;
    ScriptedAnswerer answers;
    std::unique_ptr<SqlLayoutStore> store;
    QStringList errors;
    QStringList log;
    TForm* form = nullptr;
    TZ48Control* ctrl = nullptr;
    QLineEdit* outside = nullptr;
};

TEST_F(QorTree, SearchSkipsHiddenColumnsAndInvisibleNodesInBothCaseModes)
{
    TClientDataSet cds;
    TDataSource src;
    TQorDBTreeView2* t = boundTree(cds, src);
    cds.AppendRecord({1, QVariant(), "Alpha", QVariant(), 0, false});
    cds.AppendRecord({2, 1, "beta Kind", QVariant(), 0, false}); // under a collapsed parent
    cds.AppendRecord({3, QVariant(), "Gamma", QVariant(), 0, false});
    cds.AppendRecord({4, QVariant(), "BETA root", QVariant(), 0, false});
    t->Column(1).Visible = false; // id
    t->ItemsChanged();
    // With the tree collapsed, node 2 still exists but is not visible, which is what the
    // onlyVisible cases turn on.
    t->FullCollapse();
    t->SetFocusedNode(t->FindNodeByKey(1));
    struct Case
    {
        const char* text;
        bool matchCase, down, onlyVisible;
        int expected; // key, 0 for none
    };
    // The cases come in pairs that differ in one option. For "beta", restricting the search to
    // visible nodes moves the hit from 2 to 4; for "3" it decides whether the hidden id column is
    // searched.
    const Case cases[] = {
        {"beta", false, true, true, 4},  // node 2 is not visible
        {"beta", false, true, false, 2}, // every node counts without the option
        {"BETA", true, true, true, 4},
        {"beta", true, true, true, 0},   // exact case: only the invisible one matches
        {"3", false, true, true, 0},     // the id column is hidden
        {"3", false, true, false, 3},
        {"alpha", false, false, true, 0}, // upwards from the first node: nothing before it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case starts from node 1 again, so no result depends on the one before.
        t->SetFocusedNode(t->FindNodeByKey(1));
        QObject* hit = t->FindNextData(c.text, c.matchCase, c.down, c.onlyVisible, false, nullptr);
        // A missing hit counts as 0, which is not the key of any node here.
        EXPECT_EQ(hit ? qobject_cast<TTreeListNode*>(hit)->Key().toInt() : 0, c.expected);
    }
    // From the last node downwards there is nothing; a hit with focus moves the cursor.
    EXPECT_EQ(t->FindNextData("a", false, true, false, true, t->LastNode()), nullptr);
    QObject* hit = t->FindNextData("gamma", false, true, true, true, nullptr);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(t->FocusedNode(), hit);
    // The focus takes the dataset along: its current record is the one of the node that was found.
    EXPECT_EQ(cds.FieldByName("id")->AsInteger(), 3);
    EXPECT_EQ(t->FocusedColumnIndex(), 0);
}

TEST_F(QorTree, ColumnHideIfNoValueByFieldType)
{
    TClientDataSet cds;
    TDataSource src;
    TQorDBTreeView2* t = boundTree(cds, src);
    const QDateTime d1910(QDate(1910, 1, 1), QTime(0, 0));
    const QDateTime d1909(QDate(1909, 5, 3), QTime(12, 0));
    const QDateTime d19100102(QDate(1910, 1, 2), QTime(0, 0));
    struct Case
    {
        const char* what;
        QList<QVariantList> rows; // name, day, amount, flag (ids 1.., the second a child of the first)
        const char* column;
        const char* emptyIs;
        bool visible;
    };
    // Texts are compared without the blanks around them, so " – " equals "–". "abc" counts as 0,
    // so the amounts 0 and 7 leave one value that isn't empty and the column stays. A NULL flag
    // counts as false.
    const Case cases[] = {
        {"dates on or before 1910-01-01 hide", {{"x", d1910, 0, false}, {"y", d1909, 0, false}}, "day", "", false},
        {"a date on 1910-01-02 shows, also under a collapsed node", {{"x", d1910, 0, false}, {"y", d19100102, 0, false}}, "day", "", true},
        {"strings equal to the empty text hide", {{" – ", QVariant(), 0, false}, {"–", QVariant(), 0, false}}, "name", "–", false},
        {"another string shows", {{" – ", QVariant(), 0, false}, {"a", QVariant(), 0, false}}, "name", "–", true},
        {"integers equal to the empty number hide", {{"x", QVariant(), 5, false}, {"y", QVariant(), 5, false}}, "amount", "5", false},
        {"text that is no number counts as 0", {{"x", QVariant(), 0, false}, {"y", QVariant(), 7, false}}, "amount", "abc", true},
        {"false flags hide", {{"x", QVariant(), 0, false}, {"y", QVariant(), 0, QVariant()}}, "flag", "", false},
        {"a true flag shows", {{"x", QVariant(), 0, false}, {"y", QVariant(), 0, true}}, "flag", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cds.EmptyDataSet();
        int id = 0;
        for (const QVariantList& r : c.rows) {
            ++id;
            // The second row hangs under the first. After the collapse below it is not visible,
            // yet its value must still keep the column shown.
            cds.AppendRecord({id, id == 1 ? QVariant() : QVariant(1), r[0], r[1], r[2], r[3]});
        }
        t->FullCollapse();
        TGridColumn* column = t->ColumnByFieldName(c.column);
        // The column starts in the opposite state of the expected one, so the method has to change
        // it, whether that means hiding or showing.
        column->Visible = !c.visible;
        EXPECT_EQ(t->Column_Hide_IfNoValue(*column, QString::fromUtf8(c.emptyIs)), c.visible);
        EXPECT_EQ(column->Visible, c.visible);
    }
    TGridColumn& free = t->CreateColumn(); // no field: hidden
    EXPECT_FALSE(t->Column_Hide_IfNoValue(free, {}));
}

TEST_F(QorTree, SelectedRowValueByFieldNameAndErrorsCarryTheStep)
{
    TClientDataSet cds;
    TDataSource src;
    TQorDBTreeView2* t = boundTree(cds, src);
    cds.AppendRecord({1, QVariant(), "A", QVariant(), 10, false});
    cds.AppendRecord({2, QVariant(), "B", QVariant(), 20, false});
    t->SelectNode(t->FindNodeByKey(2));
    EXPECT_EQ(t->SelectedCount(), 1);
    // Index 0 is the first selected row, not the first row of the tree, so the value is the 20 of
    // key 2. The field name is matched without regard to case.
    EXPECT_EQ(t->SelectedRowValueByFieldName(0, "AMOUNT").toInt(), 20);
    // One row is selected, so index 1 is past the end, and nix is not a field. Both must raise an
    // error that names the method.
    for (const auto& [index, field] : {std::pair{1, "amount"}, std::pair{0, "nix"}}) {
        try {
            t->SelectedRowValueByFieldName(index, field);
            ADD_FAILURE() << "no error for " << field;
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().contains(".SelectedRowValueByFieldName")) << e.Message().toStdString();
        }
    }
}

TEST_F(QorTree, LeavingAnEditedRowAsksOncePostsAndNoMeansNoPost)
{
    db.exec("CREATE TABLE kat (dbrid serial PRIMARY KEY, id integer, parent integer, name text)");
    db.exec("INSERT INTO kat (id, parent, name) VALUES (1, NULL, 'A'), (2, 1, 'B'), (3, NULL, 'C')");
    auto* cls = new TQorClass2(form);
    cls->setObjectName("Kat");
    cls->FSetSqlTable("kat");
    cls->SetSql("SELECT * FROM kat ORDER BY id");
    // With this set, leaving a changed row puts a question to the user; the answers come from the
    // script.
    cls->_AskBeforePost = true;
    cls->OpenTable();
    auto* t = new TQorDBTreeView2(form);
    t->setObjectName("tree");
    t->CreateColumn("name");
    t->SetKeyField("id");
    t->SetParentField("parent");
    t->SetDataSource(cls);
    // The order of the cases matters. No leaves "A" in the table, and Yes then stores "A2"; the
    // other way round the first round would already have written the value that No is meant to
    // keep out.
    const struct
    {
        int answer;
        const char* stored;
    } cases[] = {{mrNo, "A"}, {mrYes, "A2"}};
    for (const auto& c : cases) {
        ASSERT_TRUE(t->SetFocusedNode(t->FindNodeByKey(1)));
        cls->Edit();
        cls->SetValue("name", "A2");
        // The answer must be queued before the focus moves, because the question is asked during
        // the move.
        answers.Then(c.answer);
        const int before = answers.shown.size();
        // The move succeeds after either answer: No drops the change, it doesn't hold the user on
        // the row. Exactly one question is asked, and the dataset ends on id 3, out of edit mode.
        EXPECT_TRUE(t->SetFocusedNode(t->FindNodeByKey(3)));
        EXPECT_EQ(answers.shown.size(), before + 1);
        EXPECT_FALSE(cls->FInEdit());
        EXPECT_EQ(db.scalar("SELECT name FROM kat WHERE id = 1").toString(), c.stored);
        EXPECT_EQ(cls->AsInteger("id"), 3);
    }
    // A new, unposted row is not asked about here.
    const int before = answers.shown.size();
    // No answer is queued here, and the number of shown dialogs must stay as it was.
    cls->Append();
    t->SetFocusedNode(t->FindNodeByKey(1));
    EXPECT_EQ(answers.shown.size(), before);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(QorTree, EditingTheFastSearchColumnFillsSelfAndLimitsOnce)
{
    db.exec("CREATE TABLE art (nr text PRIMARY KEY)");
    db.exec("INSERT INTO art VALUES ('AB1'), ('AB2'), ('XY')");
    TClientDataSet cds;
    TDataSource src;
    TQorDBTreeView2* t = boundTree(cds, src);
    cds.AppendRecord({1, QVariant(), "AB", QVariant(), 0, false});
    cds.AppendRecord({2, QVariant(), QVariant(), QVariant(), 0, false});
    // Look-up names are made of the tree's name and the field's name, so "treename" means the
    // column name of the tree called tree. The second value marks the row as a fast search.
    QorTreeList::F2Rows = [](const QString&) {
        return QList<TQorF2Row>{{"treename", true, "SELECT nr FROM art WHERE nr LIKE :Self ORDER BY nr"}};
    };
    t->LoadF2();
    ASSERT_EQ(t->FastSearchColumn, QStringLiteral("treename"));
    t->SetMyControl(ctrl);
    show();
    t->setFocus();
    struct Case
    {
        int node;
        const char* sql;
        const char* self;  // expected parameter after editing, "-" for untouched
        bool popupShown;
    };
    // The cell text goes into the parameter with a % added, so "AB" becomes "AB%". The last
    // statement brings its own LIMIT, a semicolon and a line feed, and must not get a second
    // LIMIT, while the first has none and must get one.
    const Case cases[] = {
        {1, "SELECT nr FROM art WHERE nr LIKE :Self ORDER BY nr", "AB%", true},
        {2, "SELECT nr FROM art WHERE nr LIKE :Self ORDER BY nr", "-", false}, // a NULL cell leaves it
        {1, "SELECT nr FROM art WHERE nr LIKE :Self ORDER BY nr LIMIT 5;\n", "AB%", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        t->FastSearchSQL = c.sql;
        t->HideEditor(false);
        t->SetFocusedNode(t->FindNodeByKey(c.node));
        t->SetFocusedColumn(0);
        // The query object does not exist before the first editor is shown. From the second round
        // on, the parameter is set to "-" so that a value left over from an earlier round can't
        // pass for a fresh one.
        if (t->FastSearchQuery)
            qobject_cast<TQorQuery2*>(t->FastSearchQuery->DataSetOf())->ParamByName("Self").SetValue(QStringLiteral("-"));
        ASSERT_TRUE(t->ShowEditor());
        ASSERT_NE(t->FastSearchQuery, nullptr);
        auto* q = qobject_cast<TQorQuery2*>(t->FastSearchQuery->DataSetOf());
        EXPECT_EQ(q->ParamByName("Self").AsString(), QString::fromUtf8(c.self));
        // One LIMIT is expected in each case, whether it was added or already part of the
        // statement.
        EXPECT_EQ(q->SQL().count(QStringLiteral("LIMIT"), Qt::CaseInsensitive), 1) << q->SQL().toStdString();
        EXPECT_EQ(t->FastSearchForm && t->FastSearchForm->isVisible(), c.popupShown);
    }
    EXPECT_TRUE(log.contains("enter tree"));
    // Another column hides the popup.
    t->HideEditor(false);
    // Column 3 is amount, which is not the fast-search column.
    t->SetFocusedColumn(3);
    t->ShowEditor();
    EXPECT_FALSE(t->FastSearchForm->isVisible());
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(QorTree, LoadF2SetsButtonsMemoEditorsAndAliasCaptions)
{
    // The test database may already hold this text number, in which case its row is kept.
    db.exec("INSERT INTO text0 (t_nr, t_feld0, t_feld1) VALUES (1063, 'Suchen', 'Search') ON CONFLICT DO NOTHING");
    db.exec("INSERT INTO fieldalias (fa_fieldname, fa_textno) VALUES ('name', 1063)");
    // The alias was inserted after the session had started, so the aliases are read again before
    // LoadF2 looks for captions.
    TDM1::ReloadFieldAlias();
    TClientDataSet cds;
    TDataSource src;
    cds.FieldDefs().Add("id", ftInteger);
    cds.FieldDefs().Add("parent", ftInteger);
    cds.FieldDefs().Add("name", ftString, 20);
    cds.FieldDefs().Add("notiz", ftMemo);
    cds.FieldDefs().Add("code", ftString, 10);
    cds.CreateDataSet();
    src.SetDataSet(&cds);
    auto* t = new TQorDBTreeView2(form);
    t->setObjectName("t");
    TGridColumn& name = t->CreateColumn("name");
    TGridColumn& notiz = t->CreateColumn("notiz");
    TGridColumn& code = t->CreateColumn("code");
    TGridColumn& dead = t->CreateColumn("id");
    t->SetKeyField("id");
    t->SetParentField("parent");
    t->SetDataSource(&src);
    // Clears whatever editor the column received when it was created, so the blob editor checked
    // below must come from LoadF2.
    notiz.Editor = TGridEditorDescription{}; // as a form leaves it: no properties
    dead.Editor.Kind = "button";
    // A button that has neither an action nor a handler could do nothing when clicked; LoadF2 is
    // expected to take it out and leave the list empty.
    dead.Editor.Properties["Buttons"] = QVariantList{QVariantMap{{"Kind", "ellipsis"}}}; // no action, no handler
    // "tcode" joins the tree name t and the field code. The row is not a fast search, so the
    // column gets a drop-down button with its own handler instead of the search popup.
    QorTreeList::F2Rows = [](const QString&) { return QList<TQorF2Row>{{"tcode", false, QString()}}; };
    t->LoadF2();
    EXPECT_EQ(code.Editor.Kind, QStringLiteral("button"));
    ASSERT_EQ(code.Editor.Properties["Buttons"].toList().size(), 1);
    EXPECT_EQ(code.Editor.Properties["Buttons"].toList().first().toMap()["Kind"].toString(), QStringLiteral("down"));
    EXPECT_EQ(code.Editor.Properties["OnButtonClick"].toString(), QStringLiteral("TQorColumnHandler.F2ButtonCode"));
    EXPECT_EQ(notiz.Editor.Kind, QStringLiteral("blob"));
    EXPECT_EQ(notiz.Editor.Properties["OnInitPopup"].toString(), QStringLiteral("FieldEditTxtBtClick"));
    EXPECT_FALSE(notiz.Editor.Properties["ImmediateDropDownWhenActivated"].toBool());
    EXPECT_TRUE(dead.Editor.Properties["Buttons"].toList().isEmpty());
    // The caption takes two steps: the alias leads from the field name to text number 1063, and
    // that number leads to the text.
    EXPECT_EQ(name.Caption, QStringLiteral("Suchen"));
    EXPECT_TRUE(t->Options().CaseInsensitive);
    EXPECT_TRUE(code.Caption.isEmpty()); // no alias: stays
}

TEST_F(QorTree, TextButtonWritesNothingIntoAReadOnlyField)
{
    TClientDataSet cds;
    TDataSource src;
    cds.FieldDefs().Add("id", ftInteger);
    cds.FieldDefs().Add("parent", ftInteger);
    cds.FieldDefs().Add("text", ftMemo);
    cds.CreateDataSet();
    cds.AppendRecord({1, QVariant(), "alt"});
    src.SetDataSet(&cds);
    auto* t = new TQorDBTreeView2(form);
    t->setObjectName("t");
    t->CreateColumn("text");
    t->SetKeyField("id");
    t->SetParentField("parent");
    t->SetDataSource(&src);
    t->SetFocusedNode(t->FindNodeByKey(1));
    t->SetFocusedColumn(0);
    QorDBControls::GetMemoFormConstructor = [](QObject* owner) { return new TAbstractMemoForm(owner); };
    bool askedReadOnly = false;
    // Plays a user who types "neu" and confirms, in both runs. What differs is how the caller
    // treats that answer, and the flag records whether the dialog was opened for reading only.
    RtlDialog::FEditText2 = [&](const QString&, QString& text, QString&, bool readOnly, bool, QChar, int, bool) {
        askedReadOnly = readOnly;
        text = "neu";
        return true;
    };
    cds.FieldByName("text")->SetReadOnly(true);
    // The dialog was confirmed, yet the old text has to stay, because the field is read-only.
    EXPECT_THROW(t->FieldEditTxtBtClick(t), EAbort);
    EXPECT_TRUE(askedReadOnly);
    EXPECT_EQ(cds.FieldByName("text")->AsString(), QStringLiteral("alt"));
    cds.FieldByName("text")->SetReadOnly(false);
    EXPECT_THROW(t->FieldEditTxtBtClick(t), EAbort); // always ends with the silent abort
    EXPECT_FALSE(askedReadOnly);
    EXPECT_EQ(cds.FieldByName("text")->AsString(), QStringLiteral("neu"));
    // Both hooks are global and the lambda refers to a local variable, so they are cleared before
    // the test returns.
    RtlDialog::FEditText2 = nullptr;
    QorDBControls::GetMemoFormConstructor = nullptr;
}

TEST_F(QorTree, LayoutsFavourGlobalFallbackDeleteAndStates)
{
    SetMitNr(7);
    TClientDataSet cds;
    TDataSource src;
    TQorDBTreeView2* t = boundTree(cds, src);
    int loaded = 0;
    t->OnLayoutLoaded = [&](QObject*) { ++loaded; };
    EXPECT_EQ(t->GetGridLayoutState(), TQorDBTreeView2::glsNoLayoutLoaded);

    // Global layout only: the default load falls back to it, firing the event once.
    t->Column(0).Width = 211;
    t->ItemsChanged();
    // Saves the width of 211 as the global layout, which has no user number in its row.
    t->GridLayoutSave(gltGlobal, false, false);
    EXPECT_EQ(db.count("SELECT 1 FROM gridlayout_test WHERE gl_minr IS NULL AND il_group = 'TTreeTestForm' AND il_item = 'tree'"), 1);
    // The width is changed after saving, so that 211 can come back from nowhere but the stored
    // layout.
    t->Column(0).Width = 50;
    t->ItemsChanged();
    // Counting starts here, so the check below sees the events of this one load.
    loaded = 0;
    EXPECT_TRUE(t->GridLayoutLoad(gltDefault));
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(t->Column(0).Width, 211);
    EXPECT_TRUE(t->GridLayoutIsGlobal());
    EXPECT_EQ(t->GetGridLayoutState(), TQorDBTreeView2::glsGlobalLayout);
    t->Column(0).Width = 99;
    t->ItemsChanged();
    // The state follows from the tree itself: a changed width is enough to turn a loaded layout
    // into a modified one.
    EXPECT_EQ(t->GetGridLayoutState(), TQorDBTreeView2::glsModifiedLayout);

    // A user layout too: the global one wins until the user favours his own.
    t->GridLayoutSave(gltUser, false, false);
    t->Column(0).Width = 60;
    t->ItemsChanged();
    t->GridLayoutLoad(gltDefault);
    EXPECT_EQ(t->Column(0).Width, 211);
    // Favouring does two things at once: it sets gl_default in the user's row and loads that
    // layout, so the width becomes 99 without another call.
    t->SetLayoutLocalFavor(true);
    EXPECT_TRUE(db.scalar("SELECT gl_default FROM gridlayout_test WHERE gl_minr = 7").toString() == QLatin1String("t"));
    EXPECT_EQ(t->Column(0).Width, 99);
    EXPECT_EQ(t->GetGridLayoutState(), TQorDBTreeView2::glsLayout);

    // Deleting the global layout marks it; saving again revives the same row.
    t->GridLayoutDelete(gltGlobal, false);
    EXPECT_TRUE(db.scalar("SELECT gl_deleted FROM gridlayout_test WHERE gl_minr IS NULL").toString() == QLatin1String("t"));
    t->GridLayoutSave(gltGlobal, false, false);
    EXPECT_EQ(db.count("SELECT 1 FROM gridlayout_test WHERE gl_minr IS NULL AND NOT gl_deleted"), 1);
    // Counted without the deleted flag as well: a second global row next to the marked one would
    // show up here.
    EXPECT_EQ(db.count("SELECT 1 FROM gridlayout_test WHERE gl_minr IS NULL"), 1);

    // Without a login nothing is written or deleted.
    SetMitNr(0);
    const int rows = db.count("SELECT 1 FROM gridlayout_test");
    // Each operation is paired with the step name that its message must contain, joined to the
    // name of the tree, as in "tree.GridLayoutSave".
    const std::pair<const char*, std::function<void()>> ops[] = {{".GridLayoutDelete", [&] { t->GridLayoutDelete(gltUser, false); }},
                                                                {".GridLayoutSave", [&] { t->GridLayoutSave(gltUser, false, false); }}};
    for (const auto& [step, op] : ops) {
        // The message has to be answered by the script before the operation aborts.
        answers.Then(mrOk);
        EXPECT_THROW(op(), EAbort); // told, then stopped quietly
        ASSERT_FALSE(answers.shown.isEmpty());
        EXPECT_TRUE(answers.shown.last().Text.contains("Benutzer ohne Login")) << answers.shown.last().Text.toStdString();
        EXPECT_TRUE(answers.shown.last().Text.contains(QString("tree") + step)) << answers.shown.last().Text.toStdString();
    }
    EXPECT_EQ(db.count("SELECT 1 FROM gridlayout_test"), rows);
    // The row of user 7 is still stored, but it is not found for a user without a number.
    EXPECT_FALSE(t->GridLayoutLoad(gltUser));
}

TEST_F(QorTree, LayoutsOfARenamedModuleFormAreStoredUnderItsOldName)
{
    SetMitNr(7);
    TClientDataSet cds;
    TDataSource src;
    TQorDBTreeView2* t = boundTree(cds, src);
    TFormEinkauf_Neu renamed;
    // Changing the parent also hands over ownership, and the tree derives its layout group from
    // the form it sits on.
    t->setParent(&renamed);
    t->GridLayoutSave(gltGlobal, false, false);
    // The stored group is the class name without its _Neu ending, so layouts saved before the
    // renaming would still be found.
    EXPECT_EQ(db.count("SELECT 1 FROM gridlayout_test WHERE gl_minr IS NULL AND il_group = 'TFormEinkauf' AND il_item = 'tree'"), 1);
    EXPECT_EQ(db.count("SELECT 1 FROM gridlayout_test WHERE il_group = 'TFormEinkauf_Neu'"), 0);
    EXPECT_TRUE(t->GridLayoutExists(gltGlobal));
    // The tree has to go back to the fixture's form before the local form is destroyed, as it
    // would be deleted along with it.
    t->setParent(form);
    EXPECT_FALSE(t->GridLayoutExists(gltGlobal)); // the test form has no layout of its own
}

TEST_F(QorTree, UnreadableLayoutBytesRaiseWithTheStepAndInitLayoutOnlyLogs)
{
    SetMitNr(7);
    TClientDataSet cds;
    TDataSource src;
    TQorDBTreeView2* t = boundTree(cds, src);
    try {
        // The bytes are no layout of the tree. The call has to raise an error that names the step
        // instead of applying part of them.
        t->SetLayoutData("\x01\x02 not ours");
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(".SetLayoutData")) << e.Message().toStdString();
    }
    // Writes the bad bytes past the tree, straight into the row of user 7 that InitLayout will
    // look up.
    store->Write({"TTreeTestForm", "tree", 7, QVariant()}, "garbage", false);
    const int width = t->Column(0).Width;
    // The same kind of bad bytes must not stop a form from opening: no error gets out, the columns
    // keep their widths and the stored row stays where it is.
    EXPECT_NO_THROW(t->InitLayout());
    EXPECT_EQ(t->Column(0).Width, width);
    EXPECT_EQ(db.count("SELECT 1 FROM gridlayout_test"), 1);
}

TEST_F(QorTree, CellsEditWithTheEditControlOfTheirColumn)
{
    TClientDataSet cds;
    TDataSource src;
    TQorDBTreeView2* t = boundTree(cds, src);
    cds.AppendRecord({1, QVariant(), "Wurzel", QVariant(), 0, false});
    cds.AppendRecord({2, 1, "Kind", QVariant(), 0, false});
    // The date editor is used on a date-time field, so the time that is typed has to be kept along
    // with the date.
    t->Column(2).Editor.Kind = QStringLiteral("date"); // "day", a date-time field
    show();
    t->setFocus();
    struct Case
    {
        const char* typed;
        bool valid;
    };
    // The valid text runs first. The second case types 31 February and then checks that the value
    // of the first is still in the record.
    const Case cases[] = {{"24.12.2024 13:45", true}, {"31.02.2024 10:00", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ASSERT_TRUE(t->SetFocusedNode(t->FindNodeByKey(2)));
        t->SetFocusedColumn(2);
        ASSERT_TRUE(t->ShowEditor());
        // The in-place editor is reached through the focus, which also proves that ShowEditor gave
        // it the keyboard.
        auto* edit = qobject_cast<TQorDateEdit*>(QApplication::focusWidget());
        ASSERT_NE(edit, nullptr);
        edit->SetEditingText(QString::fromLatin1(c.typed));
        // The text was set by code and not typed, so the edit has to be told that it was changed.
        edit->SetModifiedAfterEnter(true);
        if (c.valid) {
            QTest::keyClick(edit, Qt::Key_Return);
            EXPECT_FALSE(t->IsEditing());
            // Whether Enter has already posted the row is left open here; the value is checked
            // after the post in either case.
            if (cds.State() != dsBrowse)
                cds.Post();
            // 13:45 is 825 minutes or 49500 seconds, that is 49500000000 microseconds. The factor
            // is a 64-bit number because the product doesn't fit into an int.
            EXPECT_EQ(cds.FieldByName("day")->AsTimestamp(), *TTimestamp::WallClock(2024, 12, 24, (13 * 60 + 45) * 60 * qint64(1000000)));
            EXPECT_EQ(cds.FieldByName("id")->AsInteger(), 2);
        } else {
            QTest::keyClick(edit, Qt::Key_Return);
            EXPECT_TRUE(t->IsEditing()); // Enter does not take a text that is no date
            try {
                // Passing true asks for the text to be taken over, and that must raise an error
                // that names the field.
                t->HideEditor(true);
                FAIL() << "no error for a text that is no date";
            } catch (const std::exception& e) {
                EXPECT_TRUE(QString::fromUtf8(e.what()).contains("day")) << e.what();
            }
            // Passing false drops the text, which ends editing without touching the record.
            t->HideEditor(false);
            EXPECT_EQ(cds.FieldByName("day")->AsTimestamp(), *TTimestamp::WallClock(2024, 12, 24, (13 * 60 + 45) * 60 * qint64(1000000)));
        }
    }
    // The unbound tree: a mask column writes the masked text into the node.
    auto* u = new TQorTreeView2(form);
    u->CreateColumn();
    u->Column(0).Editor.Kind = QStringLiteral("mask");
    // The mask places the dash between two pairs of digits. Typing 1234 therefore gives 12-34, and
    // the dash is stored with the value.
    u->Column(0).Editor.Properties[QStringLiteral("EditMask")] = QStringLiteral("00-00;1;_");
    u->resize(300, 200);
    u->show();
    TTreeListNode* n = u->Add();
    n->SetValue(0, QStringLiteral("11-11"));
    ASSERT_TRUE(u->SetFocusedNode(n));
    u->SetFocusedColumn(0);
    ASSERT_TRUE(u->ShowEditor());
    auto* edit = qobject_cast<TQorEdit*>(QApplication::focusWidget());
    ASSERT_NE(edit, nullptr);
    EXPECT_FALSE(edit->inputMask().isEmpty());
    // Selecting the old text first makes the typed digits replace 11-11 instead of being added to
    // it.
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("1234"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_FALSE(u->IsEditing());
    EXPECT_EQ(n->Values(0).toString(), QStringLiteral("12-34"));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(QorTree, UnboundTreeUserLayoutKeyedByComponentName)
{
    auto* t = new TQorTreeView2(form);
    t->setObjectName("utree");
    t->CreateColumn();
    t->CreateColumn();
    TTreeListNode* n = t->Add();
    n->SetValue(0, "Wurzel");
    n->SetValue(1, "x");
    n->ImageIndex = 0;

    SetMitNr(0);
    answers.Then(mrOk);
    // A user without a number is told so and the save is aborted; the checks below make sure that
    // the message names the step and that no row was written.
    EXPECT_THROW(t->GridLayoutSave("x"), EAbort);
    ASSERT_EQ(answers.shown.size(), 1);
    const QString told = answers.shown.first().Text;
    EXPECT_TRUE(told.contains("utree.GridLayoutSave")) << told.toStdString();
    EXPECT_TRUE(told.contains("MitNr=0")) << told.toStdString();
    EXPECT_EQ(db.count("SELECT 1 FROM gridlayout_test"), 0);

    SetMitNr(7);
    t->Column(1).Width = 140;
    t->ItemsChanged();
    // The name passed in doesn't reach the key: the row is stored under the object name utree,
    // together with the user number and the form's class.
    t->GridLayoutSave("x");
    EXPECT_EQ(db.count("SELECT 1 FROM gridlayout_test WHERE il_item = 'utree' AND gl_minr = 7 AND il_group = 'TTreeTestForm'"), 1);
    t->Column(1).Width = 170;
    t->ItemsChanged();
    // A different name still leads to the same row, which now holds the width of 170.
    t->GridLayoutSave("another name");
    EXPECT_EQ(db.count("SELECT 1 FROM gridlayout_test"), 1); // updated, not added
    // Neither 140 nor 170, so the width after loading shows which save was kept; the load uses yet
    // another name.
    t->Column(1).Width = 20;
    t->ItemsChanged();
    EXPECT_TRUE(t->GridLayoutLoad("whatever"));
    EXPECT_EQ(t->Column(1).Width, 170);
    EXPECT_TRUE(t->GridLayoutExists("y"));
    t->GridLayoutDelete("x");
    EXPECT_FALSE(t->GridLayoutExists("x"));
}

TEST_F(QorTree, UnboundTreeFocusRulesAndHandCursor)
{
    auto* t = new TQorTreeView2(form);
    t->setObjectName("utree");
    t->move(0, 0);
    t->resize(300, 200);
    t->CreateColumn();
    t->Add()->SetValue(0, "a");
    t->PopupMenu = new TPopupMenu(t);
    t->SetMyControl(ctrl);
    show();
    t->setFocus();
    EXPECT_EQ(t->cursor().shape(), Qt::PointingHandCursor);
    // Exactly one entry: the tree reports getting the focus once, and nothing came before it
    // because show put the focus on the line edit.
    EXPECT_EQ(log, QStringList{"enter utree"});
    ASSERT_NE(t->FastSearchForm, nullptr);
    // The popup is opened by hand, as the test is about when it closes, not about how a search
    // opens it.
    t->FastSearchForm->show();
    // Into the popup's result list: the popup stays.
    t->FastSearchForm->FastSearchGrid()->setFocus();
    // Lets events that are still queued run, so that a close that comes late would be noticed as
    // well.
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), t->FastSearchForm->FastSearchGrid());
    EXPECT_TRUE(t->FastSearchForm->isVisible());
    // Anywhere else: exit and close.
    QApplication::setActiveWindow(form);
    t->setFocus();
    QApplication::processEvents();
    outside->setFocus();
    QApplication::processEvents();
    // (the kit forwards no exit of tree lists to the controller: only the popup shows it)
    EXPECT_FALSE(t->FastSearchForm->isVisible());
    t->SetPopupUseBuiltInMenus(false);
    EXPECT_FALSE(t->PopupMenus().FooterMenu.UseBuiltInMenu);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(QorTree, RendersColouredCellsWithReadableText)
{
    TClientDataSet cds;
    TDataSource src;
    TQorDBTreeView2* t = boundTree(cds, src);
    cds.AppendRecord({1, QVariant(), "Wurzel", QDateTime(QDate(2024, 2, 29), QTime(8, 30)), 12, true});
    cds.AppendRecord({2, 1, "Kind dunkel", QVariant(), 3, false});
    cds.AppendRecord({3, 1, "Kind hell", QVariant(), 4, false});
    // Nodes 2 and 3 are children of node 1, and in a collapsed tree their cells would not be
    // painted.
    t->FullExpand();
    // Selected cells get a readable font on any background; unselected keep theirs.
    t->SelectNode(t->FindNodeByKey(2));
    // The handler asks for a nearly black font everywhere, also on the dark blue cell of the
    // selected node 2. The tree has to override that font there, or the text could not be read.
    t->OnCustomDrawCell = [&](TTreeList& tree, TGridCellDrawInfo& info, bool&) {
        const TTreeListNode* node = tree.FocusedNode();
        Q_UNUSED(node);
        if (info.Text == "Kind dunkel")
            info.BrushColor = QColor(20, 20, 90);
        else if (info.Text == "Kind hell")
            info.BrushColor = QColor(255, 255, 180);
        info.FontColor = QColor(10, 10, 10);
    };
    QImage image(t->size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    t->render(&image);
    // The picture is also kept in a folder below the working directory, where it can be looked at.
    const QString dir = QDir::currentPath() + "/artifacts";
    QDir().mkpath(dir);
    ASSERT_TRUE(image.save(dir + "/treelist_coloured.png"));
    // Pixels inside the dark cell carry a light text colour somewhere.
    const QRect cell = t->CellRect(t->FindNodeByKey(2), 0).translated(t->viewport()->pos());
    ASSERT_FALSE(cell.isEmpty());
    int light = 0, darkBg = 0;
    // The outermost pixels are left out on each side, so that border lines don't count as text or
    // background.
    for (int y = cell.top() + 1; y < cell.bottom(); ++y)
        for (int x = cell.left() + 1; x < cell.right(); ++x) {
            const QColor px = image.pixelColor(x, y);
            // Qt's lightness is the mean of the largest and smallest colour part: the background
            // has (90 + 20) / 2 = 55 and the requested font has 10. A value above 180 can
            // therefore come from neither, but from a light text colour.
            light += px.lightness() > 180;
            darkBg += px == QColor(20, 20, 90);
        }
    EXPECT_GT(darkBg, 0);
    EXPECT_GT(light, 0);
}

} // namespace

#include "QorTreeListTest.moc"

// Without a store of its own a tree keeps its layouts in the session's gridlayout rows.
TEST_F(QorTree, LayoutsGoToTheSessionsGridLayoutTable)
{
    // Undoes the replacement made in SetUp, so the tree writes through the store that the session
    // itself installed.
    QorTreeList::LayoutStore = sessionStore;
    SetMitNr(7);
    TClientDataSet cds;
    TDataSource src;
    TQorDBTreeView2* t = boundTree(cds, src);
    // Counts the layout rows of this tree that meet a condition. The item's name is kept in a
    // table of its own, hence the join.
    const auto rows = [&](const QString& where) {
        return db.count("SELECT 1 FROM gridlayout JOIN itemlist ON il_id = gl_item WHERE il_item = 'tree' AND " + where);
    };
    // Three widths keep the cases apart: 211 is saved as global, 99 for user 7, and 50 is in
    // neither layout, so each load has to bring its own number back.
    t->Column(0).Width = 211;
    t->ItemsChanged();
    t->GridLayoutSave(gltGlobal, false, false);
    t->Column(0).Width = 99;
    t->ItemsChanged();
    t->GridLayoutSave(gltUser, false, false);
    EXPECT_EQ(rows("gl_minr IS NULL AND NOT gl_deleted"), 1);
    EXPECT_EQ(rows("gl_minr = 7"), 1);

    t->Column(0).Width = 50;
    t->ItemsChanged();
    EXPECT_TRUE(t->GridLayoutLoad(gltGlobal));
    EXPECT_EQ(t->Column(0).Width, 211);
    EXPECT_TRUE(t->GridLayoutLoad(gltUser));
    EXPECT_EQ(t->Column(0).Width, 99);

    // As in the test store, a global layout is marked and not removed, and loading passes over the
    // marked row.
    t->GridLayoutDelete(gltGlobal, false);
    EXPECT_EQ(rows("gl_minr IS NULL AND gl_deleted"), 1);
    EXPECT_FALSE(t->GridLayoutLoad(gltGlobal));
}

// Without rows of its own a tree reads its module's F2 look-up rows from f2poss through the
// grid control's statement (fast-search queries only for fast rows, deleted rows never).
TEST_F(QorTree, F2RowsComeFromTheModulesLookUpDefinitions)
{
    // One row for each case: a plain look-up, a fast search, a row that is marked as deleted next,
    // and a row of another module, which must not appear.
    db.exec("INSERT INTO f2poss (modulname, feldname, fastf2, f2_query) VALUES "
            "('TTreeTestForm', 'tcode', false, 'SELECT 1'), ('TTreeTestForm', 'tname', true, 'SELECT name FROM t'), "
            "('TTreeTestForm', 'tgone', false, NULL), ('TOtherForm', 'tother', false, NULL)");
    db.exec("UPDATE f2poss SET f2_deleted = true WHERE feldname = 'tgone'");
    // A map sorts by name, so the comparison doesn't depend on the order in which the rows were
    // read. The names come back in capitals although they are stored in small letters.
    QMap<QString, TQorF2Row> rows;
    // Calls the hook that the fixture took from the session.
    for (const TQorF2Row& row : sessionF2Rows(QStringLiteral("TTreeTestForm")))
        rows.insert(row.FeldName, row);
    ASSERT_EQ(rows.keys(), (QStringList{"TCODE", "TNAME"}));
    EXPECT_FALSE(rows["TCODE"].FastF2);
    // The table does hold a query for this row, but it is handed on for fast rows alone.
    EXPECT_TRUE(rows["TCODE"].F2Query.isEmpty());
    EXPECT_TRUE(rows["TNAME"].FastF2);
    EXPECT_EQ(rows["TNAME"].F2Query, QStringLiteral("SELECT name FROM t"));
}

// The find dialog of a tree searches that tree: one dialog per tree, closed by FindExit.
TEST_F(QorTree, FindDialogSearchesItsTree)
{
    TClientDataSet cds;
    TDataSource src;
    TQorDBTreeView2* t = boundTree(cds, src);
    cds.AppendRecord({1, QVariant(), "Alpha", QVariant(), 0, false});
    cds.AppendRecord({2, 1, "beta Kind", QVariant(), 0, false});
    cds.AppendRecord({3, QVariant(), "Gamma", QVariant(), 0, false});
    t->SetFocusedNode(t->FindNodeByKey(1));
    // Called without a text, the search opens the tree's dialog, which the next line looks up by
    // its tree.
    t->FindNextData(nullptr, 0, 0, false);
    TQorInternalFindDialog* dialog = TGlobalFindNextData::DialogOf(t);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(bool(dialog->FindNextData));
    // Searches through the function that the dialog was given, as its search button would. Node 2
    // sits under node 1, and it is found because the search isn't limited to visible nodes.
    auto* found = qobject_cast<TTreeListNode*>(dialog->FindNextData("Kind", false, true, false, true, nullptr));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Key().toInt(), 2);
    EXPECT_EQ(dialog->FindNextData("nirgends", false, true, false, true, nullptr), nullptr);
    t->FindNextData(nullptr, 0, 0, false);
    EXPECT_EQ(TGlobalFindNextData::DialogOf(t), dialog); // the same dialog again
    t->FindExit();
    // The dialog may either be gone or merely hidden after FindExit; both count as closed.
    EXPECT_TRUE(TGlobalFindNextData::DialogOf(t) == nullptr || !TGlobalFindNextData::DialogOf(t)->isVisible());
}

namespace {

// The unbound tree holds whatever values the form put into its nodes: Enter in a cell
// without typing leaves each of them as it was, its kind included (a bigint stays a
// bigint, a timestamp keeps its microseconds, a NaN stays a NaN and -0 keeps its sign).
TEST_F(QorTree, UnboundTreeKeepsEveryValueOnEnterWithoutTyping)
{
    // Each value would be damaged by a careless detour. 9007199254740993 is 2 to the power of 53
    // plus 1 and has no exact double. 02:30 on 31 March 2024 is skipped by the clock change in
    // Central Europe, so a trip through local time could move it. The smallest int is written as a
    // difference because 2147483648 itself doesn't fit into an int.
    const std::vector<QVariant> values{
        QVariant(-2147483647 - 1),
        QVariant(qlonglong(9007199254740993LL)),
        QVariant::fromValue(*TDecimal::Parse(std::string_view("-1234567890123456789012345678.0123456789"))),
        QVariant(std::nan("")),
        QVariant(-0.0),
        QVariant(QDate(1926, 2, 28)),
        QVariant::fromValue(*TTimeOfDay::Parse(std::string_view("03:04:05.678"))),
        QVariant::fromValue(*TTimestamp::Parse(std::string_view("2024-03-31 02:30:45.123456"), false)),
        QVariant::fromValue(*TTimestamp::Parse(std::string_view("2024-03-31 02:30:45.5+02"), true)),
        QVariant(QStringLiteral("Grüße, Ähre & 50 % _x_")),
    };
    // Plain == is not enough for doubles: a NaN differs from itself, and -0.0 equals 0.0. So two
    // NaNs count as the same, and for other numbers the sign is compared too. For the remaining
    // values the type must match as well, so an int in place of a bigint is noticed.
    auto same = [](const QVariant& a, const QVariant& b) {
        if (a.typeId() == QMetaType::Double && b.typeId() == QMetaType::Double) {
            const double x = a.toDouble(), y = b.toDouble();
            return (std::isnan(x) && std::isnan(y)) || (x == y && std::signbit(x) == std::signbit(y));
        }
        return a.metaType() == b.metaType() && a == b;
    };
    auto* t = new TQorTreeView2(form);
    t->setObjectName("utreeValues");
    t->resize(1200, 200);
    for (size_t c = 0; c < values.size(); ++c)
        t->CreateColumn();
    TTreeListNode* n = t->Add();
    for (size_t c = 0; c < values.size(); ++c)
        n->SetValue(int(c), values[c]);
    show();
    t->setFocus();
    ASSERT_TRUE(t->SetFocusedNode(n));
    for (size_t c = 0; c < values.size(); ++c) {
        SCOPED_TRACE(values[c].toString().toStdString());
        t->SetFocusedColumn(int(c));
        ASSERT_TRUE(t->ShowEditor());
        ASSERT_NE(t->InplaceEditor(), nullptr);
        // Enter goes straight to the editor with nothing typed before it, so any difference
        // afterwards comes from turning the value into text and back.
        QTest::keyClick(t->InplaceEditor(), Qt::Key_Return);
        // If an editor stays open after Enter, it is closed here and its content taken over, so
        // the check below covers the way back into the node in that case too.
        if (t->IsEditing())
            t->HideEditor(true);
        EXPECT_TRUE(same(n->Values(int(c)), values[c])) << n->Values(int(c)).typeName() << " " << n->Values(int(c)).toString().toStdString();
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

} // namespace
