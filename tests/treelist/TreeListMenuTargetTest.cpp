// The tree lists as targets of the context menu on a real database: the link marks a
// data-bound tree gets when its data arrives (new source, opened dataset, end of reading),
// the menu built over the tree for its focused record and its selected keys, and trees
// without data that are left unmarked.
#include "Komponenten/Controls/QorDBControls.h"
#include "Komponenten/Controls/QorTreeList.h"
#include "Komponenten/QorMainMenu.h"
#include "Komponenten/UBrevantPackage.h"
#include "Komponenten/USysModule.h"
#include "outside/Fendril280/UTavrinClasses.h"
#include "outside/Fendril280/UUserRights.h"
#include "outside/Gorvath280/TavrinCommon.Settings.h"
#include "platform/data/DataSet.h"
#include "platform/ui/Component.h"
#include "platform/ui/Form.h"
#include "tests/dialogs/ScriptedAnswerer.h"
#include "tests/support/TestSession.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QTemporaryDir>

namespace {

class TreeMenuTarget : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TavrinCommon::SetLocalStoreFile(store.filePath("lastvalues.ini"));
        dm = ConnectTestSession(db);
        UBrevantPackage::PackageInitialize();
        ResetCurrentUser();
        CurrentRights().LoadRights(TestDatabase::user());
        CurrentRights().UndoAdmin();
        // The system data module holds the link style and the link picture.
        dmsys = std::make_unique<TDMSys>();
        ASSERT_NE(QorDBControls::StyleLink, nullptr);
        ASSERT_NE(QorDBControls::StyleLinkIcon, nullptr);
        db.exec("CREATE TABLE artikel (dbrid bigint NOT NULL DEFAULT nextval('record_dbrid_seq') PRIMARY KEY,"
                " ak_parent bigint, ak_nr varchar(20), ak_bez varchar(80), menu_tablename varchar(40), menu_dbrid_2 bigint)");
        // A-2 hangs below A-1; A-3 is a second root.
        db.exec("INSERT INTO artikel (dbrid, ak_parent, ak_nr, ak_bez) VALUES (101, NULL, 'A-1', 'Welle'),"
                " (102, 101, 'A-2', 'Nabe'), (103, NULL, 'A-3', 'Lager')");
        db.exec("INSERT INTO text0 (t_nr, t_feld0) VALUES (4711, 'Artikel')");
        TDM1::ReloadTextX();
        form.setObjectName("FormArt");
        query.SetSql("select * from artikel order by ak_nr");
        query.FSetSqlTable("artikel");
        query.Load();
        menu = new TQorPopupMenu(&form);
        menu->setObjectName("PopupArt");
        menu->_LoadFieldLinkModules = true;
    }
    void TearDown() override
    {
        TPopupMenu::SetShowMenu({});
        dmsys.reset();
        ResetCurrentUser();
        UBrevantPackage::PackageFinalize();
        dm.reset();
        TavrinCommon::SetLocalStoreFile({});
        EXPECT_TRUE(answers.ScriptDone());
    }

    void setLinks(const QString& table = "artikel")
    {
        db.exec(QStringLiteral("INSERT INTO fieldalias (fa_fieldname, fa_tablename, fa_linkmodules) VALUES ('ak_nr', %1, $$%2$$)")
                    .arg(table.isEmpty() ? QStringLiteral("NULL") : "'" + table + "'",
                         "[4711]\nModulName=TFormArtikel\nak=ak_nr\n"));
        TDM1::ReloadFieldAlias();
    }
    void dropLinks()
    {
        db.exec("DELETE FROM fieldalias");
        TDM1::ReloadFieldAlias();
    }

    // A data-bound tree over key and parent field with the columns the form shows.
    template <class Tree>
    Tree* makeTree(const char* name)
    {
        auto* tree = new Tree(&form);
        tree->setObjectName(name);
        Components::SetOwner(tree, &form);
        for (const char* field : {"ak_nr", "ak_bez", "menu_tablename"})
            tree->CreateColumn(field);
        tree->ItemsChanged();
        tree->PopupMenu = menu;
        return tree;
    }
    TQorDBTreeView2* boundTree()
    {
        auto* tree = makeTree<TQorDBTreeView2>("treeArt");
        tree->SetKeyField("dbrid");
        tree->SetParentField("ak_parent");
        return tree;
    }
    static int col(const TTreeList& tree, const char* field)
    {
        return tree.ColumnIndex(tree.ColumnByFieldName(field));
    }

    // The marks a column carries, as one text: content style, header glyph (as the target
    // tells and as the header shows it) and the hand cursor of the tree.
    static QString marks(TQorTreeListTarget& tree, int column)
    {
        QStringList out;
        IQorMenuTarget& target = tree;
        if (TcxStyle* style = target.ColumnContentStyle(column))
            out << (style == QorDBControls::StyleLink ? "link-style" : "other-style");
        if (const QPixmap* glyph = target.ColumnHeaderGlyph(column))
            out << (glyph == QorDBControls::StyleLinkIcon ? "link-glyph" : "other-glyph");
        if (tree.model()->headerData(column, Qt::Horizontal, Qt::DecorationRole).isValid())
            out << "header-picture";
        if (tree.viewport()->cursor().shape() == Qt::PointingHandCursor)
            out << "hand";
        return out.join(u' ');
    }

    // The links and record items of the menu as built now.
    QStringList built()
    {
        QStringList out;
        for (TMenuItem* i : menu->Items()->Items()) {
            auto* q = qobject_cast<TQorMenuItem*>(i);
            if (!q || i->IsLine())
                continue;
            if (!q->AutoLinkModulName().isEmpty())
                out << q->AutoLinkModulName() + ":" + q->AutoLinkFieldValues().join(u'=');
            else
                out << q->Caption();
        }
        return out;
    }

    QTemporaryDir store;
    TestDatabase db;
    std::unique_ptr<TDM1> dm;
    std::unique_ptr<TDMSys> dmsys;
    ScriptedAnswerer answers;
    TForm form;
    TQorClass2 query;
    TQorPopupMenu* menu = nullptr;
};

} // namespace

TEST_F(TreeMenuTarget, DataBoundTreeIsMarkedWhenItsDataArrives)
{
    struct Case {
        const char* name;
        // The links are in place before the tree gets its data (else only before marking).
        bool linksFirst;
        // Gives the tree its data; nothing may be marked yet ...
        std::function<void(TQorDBTreeView2&, TQorClass2&)> before;
        // ... until the step that must mark the link column.
        std::function<void(TQorDBTreeView2&, TQorClass2&)> marking;
    };
    const Case cases[] = {
        {"new data source", false, [](TQorDBTreeView2&, TQorClass2&) {},
         [](TQorDBTreeView2& t, TQorClass2& q) { t.SetDataSource(&q); }},
        {"dataset opened", false,
         [](TQorDBTreeView2& t, TQorClass2& q) {
             q.Close();
             t.SetDataSource(&q);
         },
         [](TQorDBTreeView2&, TQorClass2& q) { q.Load(); }},
        {"end of reading", true,
         [](TQorDBTreeView2& t, TQorClass2& q) {
             Components::IncludeState(&t, Components::csLoading);
             t.SetDataSource(&q);
         },
         [](TQorDBTreeView2& t, TQorClass2&) { Components::NotifyLoaded(&t); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dropLinks();
        if (!query.DataSetOf()->Active())
            query.Load();
        TQorDBTreeView2* tree = boundTree();
        if (c.linksFirst)
            setLinks();
        c.before(*tree, query);
        EXPECT_EQ(marks(*tree, col(*tree, "ak_nr")), "");
        if (!c.linksFirst)
            setLinks();
        c.marking(*tree, query);
        ASSERT_TRUE(tree->DataSource()->DataSet()->Active());
        EXPECT_EQ(tree->AbsoluteCount(), 3);
        EXPECT_EQ(marks(*tree, col(*tree, "ak_nr")), "link-style link-glyph header-picture hand");
        EXPECT_EQ(tree->Column(col(*tree, "ak_bez")).StyleName, "");
        EXPECT_EQ(qobject_cast<IQorMenuTarget*>(tree)->ColumnHeaderGlyph(col(*tree, "ak_bez")), nullptr);
        EXPECT_FALSE(tree->model()->headerData(col(*tree, "ak_bez"), Qt::Horizontal, Qt::DecorationRole).isValid());
        // The menu columns are for administrators only; trees get no odd-row style.
        EXPECT_FALSE(tree->Column(col(*tree, "menu_tablename")).Visible);
        EXPECT_TRUE(tree->isColumnHidden(col(*tree, "menu_tablename")));
        EXPECT_FALSE(tree->Column(col(*tree, "menu_tablename")).VisibleForCustomization);
        EXPECT_EQ(qobject_cast<IQorMenuTarget*>(tree)->OddStyle(), nullptr);
        delete tree;
    }
}

TEST_F(TreeMenuTarget, ContextMenuOverTheTreeLinksItsFocusedRecordAndKnowsItsSelection)
{
    setLinks();
    db.exec("UPDATE artikel SET menu_tablename = 'artikel' WHERE ak_nr = 'A-2'");
    query.ReOpen();
    TQorDBTreeView2* tree = boundTree();
    tree->SetDataSource(&query);
    tree->resize(400, 200);
    ASSERT_TRUE(tree->SetFocusedNode(tree->FindNodeByKey(102)));
    tree->SetFocusedColumn(col(*tree, "ak_nr"));
    ASSERT_EQ(query.DataSetOf()->FieldByName("ak_nr")->AsString(), "A-2");

    auto* target = qobject_cast<IQorMenuTarget*>(tree);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->MenuTargetKind(), IQorMenuTarget::tkTreeList);
    TQorMenuDestination dest;
    TQorPopupMenu::SearchDestination(tree, dest);
    EXPECT_EQ(dest.Grid, tree);
    EXPECT_EQ(dest.Form, &form);
    EXPECT_EQ(dest.Menu, menu);
    EXPECT_EQ(dest.DataSource, &query);
    EXPECT_EQ(dest.FocusedField, "ak_nr");
    EXPECT_EQ(dest.FocusedFIndex, col(*tree, "ak_nr"));

    // A right click pops the tree's menu up for the tree: the link of the focused record
    // and the record menu of its menu table.
    QStringList shown;
    TPopupMenu::SetShowMenu([&](QMenu& m, const QPoint&) {
        for (QAction* a : m.actions())
            if (!a->isSeparator())
                shown << a->text();
    });
    const QPoint at = tree->CellRect(tree->FocusedNode(), col(*tree, "ak_nr")).center();
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
    QApplication::sendEvent(tree->viewport(), &click);
    EXPECT_EQ(menu->PopupComponent(), tree);
    EXPECT_EQ(built(), (QStringList{"Notizen (artikel)", "TFormArtikel:ak=A-2"}));
    EXPECT_EQ(shown, (QStringList{"Notizen (artikel)", "Artikel  (A-2)"}));

    // Another record focused: its own values; another column: no link.
    tree->SetFocusedNode(tree->FindNodeByKey(103));
    menu->BuildRunTimeItems();
    EXPECT_EQ(built(), QStringList{"TFormArtikel:ak=A-3"});
    tree->SetFocusedColumn(col(*tree, "ak_bez"));
    menu->BuildRunTimeItems();
    EXPECT_EQ(built(), QStringList{});

    // The selected records by key in tree order, the key not being a column of the tree.
    tree->ClearSelection();
    tree->SelectNode(tree->FindNodeByKey(103));
    tree->SelectNode(tree->FindNodeByKey(102));
    EXPECT_EQ(target->SelectionKeyFields(), "dbrid");
    EXPECT_EQ(target->SelectedRecordKeys(), (QList<QVariant>{qlonglong(102), qlonglong(103)}));
    query.SetKeyFields("ak_nr;dbrid");
    EXPECT_EQ(target->SelectedRecordKeys(),
              (QList<QVariant>{QVariantList{"A-2", qlonglong(102)}, QVariantList{"A-3", qlonglong(103)}}));
    // The record being edited gives what is typed.
    query.SetKeyFields("ak_nr");
    tree->ClearSelection();
    tree->SetFocusedNode(tree->FindNodeByKey(101));
    tree->SelectNode(tree->FindNodeByKey(101));
    query.DataSetOf()->Edit();
    query.DataSetOf()->FieldByName("ak_nr")->SetValue(QStringLiteral("A-1x"));
    EXPECT_EQ(target->SelectedRecordKeys(), QList<QVariant>{QStringLiteral("A-1x")});
    query.DataSetOf()->Cancel();
    EXPECT_EQ(target->SelectedRecordKeys(), QList<QVariant>{QStringLiteral("A-1")});
}

TEST_F(TreeMenuTarget, TreesWithoutDataAreFoundButLeftUnmarked)
{
    // Links for the field with and without table, and a menu that names a table: a tree
    // without data would find links for its column names if it looked.
    setLinks();
    setLinks("");
    menu->_DefaultFieldAliasTableName = "artikel";
    TDataSource empty;
    struct Case {
        const char* name;
        std::function<TQorTreeListTarget*()> make;
        TDataSource* source;
    };
    const Case cases[] = {
        {"unbound tree",
         [&] {
             auto* t = makeTree<TQorTreeView2>("utreeArt");
             t->Add()->SetValue(0, "A-1");
             t->SetFocusedNode(t->Items(0));
             return t;
         },
         nullptr},
        {"data-bound tree without data source", [&] { return boundTree(); }, nullptr},
        {"data-bound tree on a source without dataset",
         [&] {
             TQorDBTreeView2* t = boundTree();
             t->SetDataSource(&empty);
             return t;
         },
         &empty},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TQorTreeListTarget* tree = c.make();
        auto* target = qobject_cast<IQorMenuTarget*>(tree);
        ASSERT_NE(target, nullptr);
        EXPECT_NO_THROW(TQorPopupMenu::MarkHeaderForLinkModules(tree));
        if (auto* bound = qobject_cast<TQorDBTreeView2*>(tree))
            EXPECT_NO_THROW(Components::NotifyLoaded(bound));
        for (int i = 0; i < tree->ColumnCount(); ++i)
            EXPECT_EQ(marks(*tree, i), "") << i;
        EXPECT_TRUE(tree->Column(col(*tree, "menu_tablename")).Visible);
        EXPECT_EQ(target->SelectedRecordKeys(), QList<QVariant>{});

        TQorMenuDestination dest;
        TQorPopupMenu::SearchDestination(tree, dest);
        EXPECT_EQ(dest.Grid, tree);
        EXPECT_EQ(dest.Menu, menu);
        EXPECT_EQ(dest.DataSource, c.source);
        EXPECT_EQ(dest.FocusedField, "");
        menu->SetPopupComponent(tree);
        menu->BuildRunTimeItems();
        EXPECT_EQ(built(), QStringList{});
        delete tree;
    }
}
