// The context menu where lifetimes and orders shift under it: an item freed by its own click
// or by the module it opens, auto-fill on a view that shows the rows in another order than
// the dataset, the log record of a failed build, one link reached through two fields, and
// the look-up form giving way to the module it opened.
#include "Komponenten/Controls/QorDBControls.h"
#include "Komponenten/QorMainMenu.h"
#include "Komponenten/UBrevantPackage.h"
#include "outside/Fendril280/UTavrinClasses.h"
#include "outside/Fendril280/UUserRights.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/TavrinCommon.Settings.h"
#include "outside/Gorvath280/TavrinCommon.Text.h"
#include "platform/ui/Component.h"
#include "platform/ui/Form.h"
#include "platform/ui/ShiftState.h"
#include "rtl/ULogHelper.h"
#include "tests/dialogs/ScriptedAnswerer.h"
#include "tests/menu/TestMenuGrid.h"
#include "tests/support/TestSession.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>
#include <thread>

namespace {

// The host's look-up form, as far as the menu cares: its class name.
class TF2Form : public TForm
{
    Q_OBJECT
public:
    using TForm::TForm;
};

// A view sorted on its own (as the grid kit sorts), so its rows stand in another order than
// the dataset's records.
class TSortedMenuGrid : public TTestMenuGrid
{
    Q_OBJECT
public:
    TSortedMenuGrid(TDataSource* source, QWidget* parent)
        : TTestMenuGrid(source, tkGridView, parent)
    {
        proxy.setSourceModel(&model);
        setModel(&proxy);
    }
    void SortBy(int column, Qt::SortOrder order) { proxy.sort(column, order); }
    void SelectViewRows(const QList<int>& rows)
    {
        selectionModel()->clearSelection();
        for (int r : rows)
            selectionModel()->select(proxy.index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    QList<QVariant> SelectedRecordKeys() const override
    {
        QList<QVariant> keys;
        const int keyColumn = source->DataSet()->Fields().IndexOf(source->DataSet()->FieldByName("dbrid"));
        for (const QModelIndex& row : selectionModel()->selectedRows(keyColumn))
            keys << proxy.data(row, Qt::EditRole);
        return keys;
    }
    QSortFilterProxyModel proxy;
};

// Records the log records of one level while it lives; the previous sink comes back after.
class LogRecorder
{
public:
    explicit LogRecorder(TTavrinLogLevel level)
        : m_saved(TTavrinLog::FLogSink)
    {
        TTavrinLog::FLogSink.Mode = 1;
        TTavrinLog::FLogSink.Proc = [this, level](QObject*, TQorLogEntryType, TTavrinLogLevel l, qint64, const QString&,
                                                  const QString&, const QString& message) -> qint64 {
            if (l == level)
                records << message;
            return 1;
        };
    }
    ~LogRecorder() { TTavrinLog::FLogSink = m_saved; }
    QStringList records;

private:
    TTavrinLogSink m_saved;
};

class MenuLifetime : public ::testing::Test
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
        ShiftState::SetShiftQuery([] { return false; });
        QorDBControls::DoStartModuleByClass = [this](const QString& m, const QStringList& p, TForm*, QObject*) -> TForm* {
            starts << m + QStringLiteral(" ") + p.join(u',');
            return onStart ? onStart() : nullptr;
        };
        db.exec("CREATE TABLE artikel (dbrid bigint NOT NULL DEFAULT nextval('record_dbrid_seq') PRIMARY KEY,"
                " ak_nr varchar(20), ak_bez varchar(80), ak_alt varchar(20))");
        db.exec("INSERT INTO artikel (ak_nr, ak_bez, ak_alt) VALUES ('A-1', 'Welle', 'A-1'), ('A-2', 'Nabe', 'A-2'),"
                " ('A-3', 'Hülse', 'A-3')");
        db.exec("INSERT INTO text0 (t_nr, t_feld0) VALUES (4711, 'Artikel'), (4712, 'Lager')");
        TDM1::ReloadTextX();
        form = new TForm();
        form->setObjectName("FormArt");
        query.SetSql("select * from artikel order by ak_nr");
        query.FSetSqlTable("artikel");
        query.Load();
        grid = new TTestMenuGrid(&query, IQorMenuTarget::tkGridView, form);
        grid->setObjectName("GridArt");
        Components::SetOwner(grid, form);
        menu = new TQorPopupMenu(form);
        menu->setObjectName("PopupArt");
        grid->menu = menu;
        menu->SetPopupComponent(grid);
    }
    void TearDown() override
    {
        delete form.data();
        QorDBControls::DoStartModuleByClass = nullptr;
        ShiftState::SetShiftQuery({});
        ResetCurrentUser();
        UBrevantPackage::PackageFinalize();
        dm.reset();
        TavrinCommon::SetLocalStoreFile({});
        EXPECT_TRUE(answers.ScriptDone());
    }
    void setLinks(const QString& field, const QString& text)
    {
        db.exec(QStringLiteral("INSERT INTO fieldalias (fa_fieldname, fa_tablename, fa_linkmodules) VALUES ('%1', 'artikel', $$%2$$)")
                    .arg(field, text));
        TDM1::ReloadFieldAlias();
    }
    int column(const QString& field) const { return query.DataSetOf()->Fields().IndexOf(query.FieldByName(field)); }
    QStringList shown()
    {
        menu->BuildRunTimeItems();
        menu->DoPopup(menu);
        const auto built = menu->BuildMenu();
        QStringList out;
        for (QAction* a : built->actions())
            out << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return out;
    }
    TQorMenuItem* byCaption(const QString& caption)
    {
        for (TMenuItem* i : menu->Items()->Items())
            if (i->Caption() == caption)
                return qobject_cast<TQorMenuItem*>(i);
        return nullptr;
    }

    QTemporaryDir store;
    TestDatabase db;
    std::unique_ptr<TDM1> dm;
    ScriptedAnswerer answers;
    QStringList starts;
    std::function<TForm*()> onStart;
    QPointer<TForm> form;
    TQorClass2 query;
    TTestMenuGrid* grid = nullptr;
    TQorPopupMenu* menu = nullptr;
};

// Set when the handler's own state was destroyed; a handler that frees its item must still
// find its state intact until it returns.
struct Sentinel
{
    explicit Sentinel(bool* flag)
        : destroyed(flag)
    {
    }
    Sentinel(const Sentinel&) = delete;
    ~Sentinel() { *destroyed = true; }
    bool* destroyed;
};

TEST_F(MenuLifetime, AHandlerThatFreesItsItemRunsToItsEnd)
{
    // Directly and through the built menu's action (the way a user's click arrives).
    for (const bool throughAction : {false, true}) {
        SCOPED_TRACE(throughAction ? "action" : "click");
        QPointer<TQorMenuItem> item = new TQorMenuItem(form);
        item->setObjectName("itFree");
        item->SetCaption("Frei");
        menu->Items()->Add(item);
        bool destroyed = false;
        bool stateIntactAfterDelete = false;
        auto sentinel = std::make_shared<Sentinel>(&destroyed);
        item->OnClick = [sentinel, &destroyed, &stateIntactAfterDelete](QObject* sender) {
            delete sender;
            stateIntactAfterDelete = !destroyed && sentinel;
        };
        sentinel.reset();
        if (throughAction) {
            const auto built = menu->BuildMenu();
            QAction* action = nullptr;
            for (QAction* a : built->actions())
                if (a->text() == QLatin1String("Frei"))
                    action = a;
            ASSERT_NE(action, nullptr);
            action->trigger();
        } else {
            EXPECT_NO_THROW(item->Click());
        }
        EXPECT_TRUE(item.isNull());
        EXPECT_TRUE(stateIntactAfterDelete);
        EXPECT_TRUE(destroyed); // and freed once the call is over
        EXPECT_EQ(menu->Items()->Count(), 0);
    }
    EXPECT_TRUE(starts.isEmpty());
}

TEST_F(MenuLifetime, AModuleStartThatClosesTheMenusFormEndsTheClickSilently)
{
    // The module start closes the form that held the menu; the link's click must not touch
    // the freed menu afterwards.
    TF2Form* lookup = new TF2Form();
    lookup->setObjectName("F2Form");
    lookup->resize(300, 200);
    lookup->show();
    auto* f2menu = new TQorPopupMenu(lookup);
    QPointer<TQorMenuItem> item = new TQorMenuItem(f2menu);
    f2menu->Items()->Add(item);
    item->SetIsAutoLink("TFormArtikel", {"ak_nr", "A-1"});
    int told = 0;
    TQorPopupMenu::FOnF2LinkOpened = [&](QWidget*, TQorMenuItem*, TForm*) { ++told; };
    onStart = [lookup]() -> TForm* {
        delete lookup;
        return nullptr;
    };
    EXPECT_NO_THROW(item->Click());
    TQorPopupMenu::FOnF2LinkOpened = nullptr;
    EXPECT_TRUE(item.isNull());
    EXPECT_EQ(starts, QStringList{"TFormArtikel ak_nr,A-1"});
    EXPECT_EQ(told, 0); // the look-up form is gone: nobody to tell
}

TEST_F(MenuLifetime, AutoFillWritesTheRowsTheSortedViewShowsSelected)
{
    menu->_AutoFillEnabled = true;
    TSortedMenuGrid sorted(&query, form);
    sorted.setObjectName("SortedGrid");
    sorted.menu = menu;
    menu->SetPopupComponent(&sorted);
    sorted.focused = column("ak_bez");
    // The view shows; the dataset keeps.
    sorted.SortBy(column("ak_nr"), Qt::DescendingOrder);
    ASSERT_TRUE(query.Locate("ak_nr", "A-3")); // the focused record: its "Hülse" fills
    sorted.SelectViewRows({0, 1});
    const QString fill = TavrinCommon::makeText(15630, "*");
    shown();
    TQorMenuItem* item = byCaption(fill);
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(sorted.SelectedRecordKeys().size(), 2);
    TQorMenuDestination dest;
    TQorPopupMenu::SearchDestination(&sorted, dest);
    ASSERT_EQ(dest.FocusedField, "ak_bez");
    ASSERT_TRUE(item->Enabled());
    answers.Then(mrYes);
    item->Click();
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_EQ(answers.shown[0].Text, "Die 2 Zellen in \"ak_bez\" wirklich mit \"Hülse\" auffüllen?");
    EXPECT_EQ(db.scalar("SELECT string_agg(ak_nr || '=' || ak_bez, ' ' ORDER BY ak_nr) FROM artikel").toString(),
              QStringLiteral("A-1=Welle A-2=Hülse A-3=Hülse"));

    // Sorted the other way the first two view rows are other records.
    db.exec("UPDATE artikel SET ak_bez = 'x' || ak_nr");
    query.ReOpen();
    sorted.SortBy(column("ak_nr"), Qt::AscendingOrder);
    ASSERT_TRUE(query.Locate("ak_nr", "A-2"));
    sorted.SelectViewRows({0, 1});
    shown();
    answers.Then(mrYes);
    byCaption(fill)->Click();
    EXPECT_EQ(db.scalar("SELECT string_agg(ak_nr || '=' || ak_bez, ' ' ORDER BY ak_nr) FROM artikel").toString(),
              QStringLiteral("A-1=xA-2 A-2=xA-2 A-3=xA-3"));
    menu->SetPopupComponent(grid);
}

TEST_F(MenuLifetime, AFailedBuildWritesItsLogWithTheMessageAndLeavesTheTextLock)
{
    setLinks("ak_nr", "[4711]\nModulName=TFormArtikel\nak=ak_nr\n[zwölf]\nModulName=TFormX\nak=ak_nr\n");
    menu->_LoadFieldLinkModules = true;
    grid->focused = column("ak_nr");
    {
        LogRecorder errors(pllError);
        EXPECT_EQ(shown().last(), "EXCEPTION » Log");
        ASSERT_EQ(errors.records.size(), 1);
        const QString record = errors.records[0];
        EXPECT_TRUE(record.startsWith("[ERROR] AutoLink/TQorPopupMenu.Popup: show Popup=PopupArt ")) << record.toStdString();
        EXPECT_TRUE(record.contains(" Grid=GridArt Field=ak_nr Table=artikel ")) << record.toStdString();
        // The build log so far, then the message on its own line.
        const qsizetype cut = record.lastIndexOf(QStringLiteral("\r\n"));
        ASSERT_GT(cut, 0);
        EXPECT_TRUE(record.mid(cut + 2).contains("zwölf")) << record.toStdString();
        EXPECT_TRUE(record.left(cut).contains("added Item=TFormArtikel@ak_nr>ak:A-1")) << record.toStdString();
    }
    // The text lock was left: another thread can take it.
    bool taken = false;
    std::thread other([&] {
        taken = TDM1::FTextBlock.tryLock();
        if (taken)
            TDM1::FTextBlock.unlock();
    });
    other.join();
    EXPECT_TRUE(taken);
    // Mended, the next build has no exception item and writes no error.
    db.exec("DELETE FROM fieldalias");
    setLinks("ak_nr", "[4711]\nModulName=TFormArtikel\nak=ak_nr\n");
    LogRecorder errors(pllError);
    EXPECT_EQ(shown(), QStringList{"Artikel  (A-1)"});
    EXPECT_TRUE(errors.records.isEmpty());
}

TEST_F(MenuLifetime, OneLinkReachedThroughTwoFieldsGivesOneItem)
{
    const struct
    {
        const char* name;
        bool loadField;
        bool loadAll;
        QString secondField;
        QString secondDefinition;
        QStringList items;
    } cases[] = {
        // the focused field's group and the all-fields group hold the same link
        {"focused and all", true, true, "ak_alt", "[4711]\nModulName=TFormArtikel\nak=ak_nr\n", {"Artikel  (A-1)"}},
        // two fields of the all-fields group
        {"all fields", false, true, "ak_alt", "[4711]\nModulName=TFormArtikel\nak=ak_nr\n", {"Artikel  (A-1)"}},
        // the same module with the same value taken from another field is the same link
        {"other source field", false, true, "ak_alt", "[4711]\nModulName=TFormArtikel\nak=ak_alt\n", {"Artikel  (A-1)"}},
        // another value is another link
        {"other value", false, true, "ak_bez", "[4711]\nModulName=TFormArtikel\nak=ak_bez\n", {"Artikel  (A-1)", "Artikel  (Welle)"}},
    };
    grid->focused = column("ak_nr");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        db.exec("DELETE FROM fieldalias");
        setLinks("ak_nr", "[4711]\nModulName=TFormArtikel\nak=ak_nr\n");
        setLinks(c.secondField, c.secondDefinition);
        menu->_LoadFieldLinkModules = c.loadField;
        menu->_LoadAllLinkModules = c.loadAll;
        QStringList items = shown();
        items.removeAll("-");
        EXPECT_EQ(items, c.items);
    }
}

TEST_F(MenuLifetime, TheLookUpFormMinimisesWhenTheOpenedModuleCoversIt)
{
    QWidget mainWindow;
    mainWindow.setGeometry(0, 0, 1000, 800);
    auto* area = new QMdiArea(&mainWindow);
    area->setGeometry(0, 0, 1000, 800);
    mainWindow.show();

    const struct
    {
        const char* name;
        QRect module;  // in the MDI area; nothing means a top-level module window
        bool minimise; // the menu's switch
        bool minimised;
    } cases[] = {
        {"covers the middle", QRect(200, 200, 200, 100), true, true},
        {"switch off", QRect(200, 200, 200, 100), false, false},
        {"only within the 15 pixel margin", QRect(490, 150, 100, 100), true, false},
        {"beside it", QRect(700, 500, 100, 100), true, false},
        {"no MDI child", QRect(), true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TF2Form lookup;
        lookup.setObjectName("F2Form");
        lookup.setGeometry(100, 100, 400, 300);
        lookup.show();
        auto* f2menu = new TQorPopupMenu(&lookup);
        f2menu->_MinimizeOnLinkedModule = c.minimise;
        auto* item = new TQorMenuItem(f2menu);
        f2menu->Items()->Add(item);
        item->SetIsAutoLink("TFormArtikel", {"ak_nr", "A-1"});
        auto* module = new TForm();
        QWidget* window = module; // what holds the module and goes at the end
        if (c.module.isValid()) {
            QMdiSubWindow* sub = area->addSubWindow(module);
            sub->setGeometry(c.module);
            sub->show();
            window = sub;
        } else {
            module->setGeometry(200, 200, 200, 100);
            module->show();
        }
        onStart = [module]() -> TForm* { return module; };
        item->Click();
        EXPECT_EQ(lookup.isMinimized(), c.minimised);
        delete window;
    }
    EXPECT_EQ(starts.size(), 5);
}

} // namespace

#include "MenuClickLifetimeTest.moc"
