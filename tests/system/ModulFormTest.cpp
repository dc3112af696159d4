// The module windows of the module-forms package: reuse, look-up, closing and starting by
// class; the module window with its header and navigator on a real dataset (caption by
// text number, switched-off buttons, warning colour, delete question, Esc, the "LANG"
// reload reaching every window) and its picture.
#include "tests/system/SystemFixture.h"

#include "Komponenten/Controls/QorDBControls.Navigator.h"
#include "outside/Fendril280/UTavrinClasses.h"
#include "outside/Heskel280/UFrameDBNav.h"
#include "outside/Heskel280/UModulForm.h"
#include "outside/Heskel280/UTopLabelFrame.h"
#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/ui/Menus.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

class TTestModulA : public TModulForm
{
    Q_OBJECT
public:
    using TModulForm::TModulForm;
};

class TTestModulB : public TModulForm
{
    Q_OBJECT
public:
    using TModulForm::TModulForm;
};

// A list window: header and navigator on the rows of table `mw`.
class TTestListWindow : public TModulForm
{
    Q_OBJECT
public:
    explicit TTestListWindow(QObject* owner)
        : TModulForm(owner)
    {
        setWindowTitle(QStringLiteral("Testliste"));
        rows = new TQorClass2(this);
        rows->setObjectName(QStringLiteral("ServSqlMw"));
        rows->FSetSqlTable(QStringLiteral("mw"));
        rows->BuildSQLImmediatly(QStringLiteral("*"), QStringLiteral("mw"), {}, QStringLiteral("dbrid"));
        source = new TDataSource(this);
        source->SetDataSet(rows->DataSetOf());
        nav = new TFrameDBNav(this, ClientArea());
        Components::SetName(nav, QStringLiteral("FrameDBNav1"));
        nav->SetDataSource(source);
        ClientLayout()->addWidget(nav);
        ClientLayout()->addStretch(1);
        TopLabel()->SetDataSource(source);
        TopLabel()->SetTextNr(910001);
        TopLabel()->SetHintTextNr(910002);
        StatusBar()->showMessage(QStringLiteral("bereit"));
    }
    TQorClass2* rows = nullptr;
    TDataSource* source = nullptr;
    TFrameDBNav* nav = nullptr;
};

namespace {

using UModulFunctions::CloseModule;
using UModulFunctions::CreateOrGetModule;
using UModulFunctions::FindModule;
using UModulFunctions::ModuleWindows;

class ModulWindows : public SystemTest
{
};

TEST_F(ModulWindows, CreateOrGetModuleReusesTheWindowOfItsClass)
{
    auto* a = CreateOrGetModule<TTestModulA>();
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(a->isVisible()); // show was not asked for
    EXPECT_EQ(CreateOrGetModule<TTestModulA>({}, false, true), a);
    EXPECT_TRUE(a->isVisible());
    auto* b = CreateOrGetModule<TTestModulB>();
    EXPECT_NE(static_cast<TForm*>(b), static_cast<TForm*>(a));
    auto* second = CreateOrGetModule<TTestModulA>({}, true);
    EXPECT_NE(second, a);
    // A name picks the window of that name, or makes one with it.
    auto* named = CreateOrGetModule<TTestModulA>(QStringLiteral("FormCycles"));
    EXPECT_NE(named, a);
    EXPECT_NE(named, second);
    EXPECT_EQ(named->objectName(), QStringLiteral("FormCycles"));
    EXPECT_EQ(CreateOrGetModule<TTestModulA>(QStringLiteral("formcycles")), named);
    EXPECT_EQ(ModuleWindows(&TTestModulA::staticMetaObject).size(), 3);
    EXPECT_EQ(ModuleWindows(&TTestModulB::staticMetaObject).size(), 1);
    // A failing create passes its error on and leaves no window behind.
    EXPECT_THROW(UModulFunctions::CreateOrGetModuleWith(&TTestModulB::staticMetaObject, QStringLiteral("Neu"), true,
                                                        false, []() -> TForm* { throw Exception("kaputt"); }),
                 Exception);
    EXPECT_EQ(ModuleWindows(&TTestModulB::staticMetaObject).size(), 1);
}

TEST_F(ModulWindows, FindModuleTakesTheExactClassInScreenOrder)
{
    auto* a1 = CreateOrGetModule<TTestModulA>({}, true, true);
    auto* b = CreateOrGetModule<TTestModulB>({}, true, true);
    auto* a2 = CreateOrGetModule<TTestModulA>({}, true, true);
    // The window brought up last comes first.
    EXPECT_EQ(FindModule(&TTestModulA::staticMetaObject, false), a2);
    UModulFunctions::BringToFront(a1);
    EXPECT_EQ(FindModule(QStringLiteral("TTestModulA"), false), a1);
    EXPECT_EQ(FindModule(QStringLiteral("TTestModulB"), false), b);
    // Only the exact class counts; the enumerator takes derived classes.
    EXPECT_EQ(FindModule(&TModulForm::staticMetaObject, false), nullptr);
    EXPECT_EQ(FindModule(QStringLiteral("TFormLog"), false), nullptr);
    const QList<TForm*> order = ModuleWindows(&TModulForm::staticMetaObject);
    ASSERT_EQ(order.size(), 3);
    EXPECT_EQ(order[0], a1);
    EXPECT_EQ(order[1], a2);
    EXPECT_EQ(order[2], b);
    // The main form is a module window too, but no TModulForm.
    EXPECT_TRUE(ModuleWindows().contains(mainForm));
    EXPECT_FALSE(order.contains(mainForm));
}

TEST_F(ModulWindows, CloseModuleClosesOnlyItsClass)
{
    QPointer<TForm> a1 = CreateOrGetModule<TTestModulA>({}, true, true);
    QPointer<TForm> a2 = CreateOrGetModule<TTestModulA>({}, true, false); // hidden: closed as well
    QPointer<TForm> b = CreateOrGetModule<TTestModulB>({}, true, true);
    EXPECT_TRUE(CloseModule(&TTestModulA::staticMetaObject, true));
    EXPECT_TRUE(a1.isNull());
    EXPECT_TRUE(a2.isNull());
    ASSERT_FALSE(b.isNull());
    EXPECT_TRUE(b->isVisible());
    // A window that refuses to close stays, and the call says so.
    b->OnCloseQuery = [](bool& canClose) { canClose = false; };
    EXPECT_FALSE(CloseModule(QStringLiteral("TTestModulB"), true));
    ASSERT_FALSE(b.isNull());
    EXPECT_TRUE(b->isVisible());
    b->OnCloseQuery = nullptr;
    // Without freeNow the window frees itself later, as when the user closes it.
    EXPECT_TRUE(CloseModule(QStringLiteral("TTestModulB"), false));
    ASSERT_FALSE(b.isNull());
    ProcessDeferred();
    EXPECT_TRUE(b.isNull());
    // Nothing open of a class: nothing to do.
    EXPECT_TRUE(CloseModule(QStringLiteral("TFormDBUpdates"), true));
}

TEST_F(ModulWindows, StartModuleBringsUpAnOpenWindowBeforeStarting)
{
    auto* a = CreateOrGetModule<TTestModulA>({}, true, false);
    // The window is found: the module file (which does not exist) is never touched.
    EXPECT_EQ(UModulFunctions::StartModule(QStringLiteral("Fehlt.M"), QStringLiteral("DOSQL"),
                                           QStringLiteral("TTestModulA"), {}),
              a);
    EXPECT_TRUE(a->isVisible());
    // No window of the class: the entry point is started, and its error passes on.
    try {
        UModulFunctions::StartModule(QStringLiteral("Fehlt.M"), QStringLiteral("DOSQL"), QStringLiteral("TTestModulB"),
                                     {});
        FAIL() << "started a module that does not exist";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Fehlt.M"))) << e.Message().toStdString();
    }
}

class ListWindow : public SystemTest
{
protected:
    void SetUp() override
    {
        SystemTest::SetUp();
        db.exec("CREATE TABLE mw (dbrid serial PRIMARY KEY, mw_name text)");
        db.exec("INSERT INTO mw (mw_name) VALUES ('eins'), ('zwei'), ('drei')");
        db.exec("INSERT INTO text0 (t_nr, t_feld0) VALUES (910001, 'Testliste'), (910002, 'Kurzhilfe der Liste')");
        TDM1::ReloadTextX();
    }
    TTestListWindow* open()
    {
        auto* w = TForm::Create<TTestListWindow>(nullptr);
        w->rows->OpenTable(false);
        w->Show();
        return w;
    }
};

TEST_F(ListWindow, HeaderShowsTextsByNumberWithTheMarkerForAMissingText)
{
    auto* w = open();
    EXPECT_EQ(w->TopLabel()->Caption(), QStringLiteral("Testliste"));
    EXPECT_EQ(w->TopLabel()->HintText(), QStringLiteral("Kurzhilfe der Liste"));
    struct Case
    {
        int number;
        QString caption;
    };
    const Case cases[] = {
        {910001, QStringLiteral("Testliste")},
        {910003, QStringLiteral("xtt910003")}, // no such text
        {910002, QStringLiteral("Kurzhilfe der Liste")},
    };
    for (const Case& c : cases) {
        w->TopLabel()->SetTextNr(c.number);
        EXPECT_EQ(w->TopLabel()->Caption(), c.caption) << c.number;
    }
    // Text from data is shown as plain text.
    db.exec("UPDATE text0 SET t_feld0 = '<b>fett</b>' WHERE t_nr = 910001");
    TDM1::ReloadTextX();
    w->TopLabel()->SetTextNr(910001);
    auto* label = w->TopLabel()->findChild<QLabel*>(QStringLiteral("lbCaption"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), QStringLiteral("<b>fett</b>"));
    // The window's parts.
    EXPECT_EQ(w->FindComponent(QStringLiteral("TopLabel")), w->TopLabel());
    EXPECT_EQ(w->ToolBar()->objectName(), QStringLiteral("ToolBar"));
    EXPECT_EQ(w->StatusBar()->currentMessage(), QStringLiteral("bereit"));
}

TEST_F(ListWindow, SwitchedOffButtonsAreNotShown)
{
    auto* w = open();
    TTopLabelFrame* top = w->TopLabel();
    // By default: insert, post, delete and refresh; the others only when asked for.
    const bool defaults[TTopLabelFrame::ButtonKinds] = {true, true, true, true, false, false, false, false, false};
    for (int kind = 0; kind < TTopLabelFrame::ButtonKinds; ++kind)
        EXPECT_EQ(!top->Button(TTopLabelFrame::TButtonKind(kind))->isHidden(), defaults[kind]) << kind;
    top->setProperty("_BtPost", false);
    top->setProperty("_BtDelete", false);
    top->setProperty("_BtPrint", true);
    EXPECT_TRUE(top->Button(TTopLabelFrame::tbPost)->isHidden());
    EXPECT_TRUE(top->Button(TTopLabelFrame::tbDelete)->isHidden());
    EXPECT_FALSE(top->Button(TTopLabelFrame::tbPrint)->isHidden());
    EXPECT_FALSE(top->Button(TTopLabelFrame::tbInsert)->isHidden());
    // The menu button follows the menu.
    EXPECT_TRUE(top->Button(TTopLabelFrame::tbMenu)->isHidden());
    auto* menu = new TPopupMenu(w);
    top->SetPopupMenu(menu);
    EXPECT_FALSE(top->Button(TTopLabelFrame::tbMenu)->isHidden());
    top->SetPopupMenu(nullptr);
    EXPECT_TRUE(top->Button(TTopLabelFrame::tbMenu)->isHidden());

    TQorDBNavigator* nav = w->nav->Navigator();
    w->nav->SetBtInsertVisible(false);
    w->nav->SetBtDeleteVisible(false);
    w->nav->SetBtPostVisible(false);
    w->nav->SetBtOptimalWidthVisible(true);
    EXPECT_TRUE(nav->Button(nbInsert)->isHidden());
    EXPECT_TRUE(nav->Button(nbDelete)->isHidden());
    EXPECT_TRUE(nav->Button(nbPost)->isHidden());
    EXPECT_FALSE(nav->Button(nbRefresh)->isHidden());
    EXPECT_FALSE(nav->Button(nbNext)->isHidden());
    EXPECT_FALSE(w->nav->BtOptimalWidth()->isHidden());
}

TEST_F(ListWindow, HeaderButtonsActOnTheDataset)
{
    auto* w = open();
    TDataSet* ds = w->rows->DataSetOf();
    ASSERT_TRUE(ds->Active());
    ds->First();
    // Delete asks; No keeps the row.
    answers.Then(mrNo);
    w->TopLabel()->Button(TTopLabelFrame::tbDelete)->click();
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_EQ(answers.shown[0].Text, QStringLiteral("Datensatz löschen?"));
    EXPECT_EQ(answers.shown[0].DefaultResult, mrNo);
    EXPECT_EQ(db.count("SELECT 1 FROM mw"), 3);
    answers.Then(mrYes);
    w->TopLabel()->Button(TTopLabelFrame::tbDelete)->click();
    EXPECT_EQ(db.count("SELECT 1 FROM mw"), 2);
    EXPECT_EQ(db.count("SELECT 1 FROM mw WHERE mw_name = 'eins'"), 0);
    // Without questions.
    w->TopLabel()->_NoQuestions = true;
    w->TopLabel()->Delete();
    EXPECT_EQ(db.count("SELECT 1 FROM mw"), 1);
    // A before-insert that aborts stops the insert silently.
    w->TopLabel()->OnBeforeInsert = [](QObject*) { Abort(); };
    w->TopLabel()->Button(TTopLabelFrame::tbInsert)->click();
    EXPECT_EQ(ds->State(), dsBrowse);
    // Insert, fill, post through the header.
    int before = 0;
    w->TopLabel()->OnBeforeInsert = [&before](QObject*) { ++before; };
    w->TopLabel()->Insert();
    EXPECT_EQ(before, 1);
    ASSERT_EQ(ds->State(), dsInsert);
    ds->FieldByName("mw_name")->SetAsString(QStringLiteral("vier & 100% _x"));
    w->TopLabel()->Button(TTopLabelFrame::tbPost)->click();
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(db.count("SELECT 1 FROM mw WHERE mw_name = 'vier & 100% _x'"), 1);
    // Refresh sees rows another connection added.
    db.exec("INSERT INTO mw (mw_name) VALUES ('fünf')");
    w->TopLabel()->Button(TTopLabelFrame::tbRefresh)->click();
    EXPECT_EQ(ds->RecordCount(), 3);
    // Automatic refresh: only while its button is offered and down.
    EXPECT_FALSE(w->TopLabel()->AutoRefreshActive());
    w->TopLabel()->SetAutoRefreshActive(true);
    EXPECT_FALSE(w->TopLabel()->AutoRefreshActive());
    w->TopLabel()->SetBtAutoRefreshOn(true);
    w->TopLabel()->Button(TTopLabelFrame::tbAutoRefresh)->click();
    EXPECT_TRUE(w->TopLabel()->AutoRefreshActive());
    w->TopLabel()->SetBtAutoRefreshOn(false);
    EXPECT_FALSE(w->TopLabel()->AutoRefreshActive());
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
}

TEST_F(ListWindow, WarningColoursTheCaptionAreaAndShowsInThePicture)
{
    auto* w = open();
    const QColor normal = w->TopLabel()->CaptionColour();
    const QColor red(220, 20, 20);
    w->TopLabel()->SetWarning(QStringLiteral("3 Skripte gesperrt"), red);
    EXPECT_TRUE(w->TopLabel()->WarningShown());
    EXPECT_EQ(w->TopLabel()->CaptionColour(), red);
    auto* warning = w->TopLabel()->findChild<QLabel*>(QStringLiteral("lbWarning"));
    ASSERT_NE(warning, nullptr);
    EXPECT_FALSE(warning->isHidden());
    EXPECT_EQ(warning->text(), QStringLiteral("3 Skripte gesperrt"));

    // The picture of the window shows the warning colour in the header's caption area.
    QApplication::processEvents();
    const QImage picture = w->grab().toImage();
    ASSERT_FALSE(picture.isNull());
    auto* area = w->TopLabel()->findChild<QWidget*>(QStringLiteral("pnCaption"));
    ASSERT_NE(area, nullptr);
    const QPoint probe = area->mapTo(w, QPoint(area->width() - 3, area->height() / 2));
    EXPECT_EQ(picture.pixelColor(probe * picture.devicePixelRatio()).rgb(), red.rgb());
    picture.save(QStringLiteral(QOR_BIN_DIR "/../tst_system_listwindow.png"));

    w->TopLabel()->SetWarning({});
    EXPECT_FALSE(w->TopLabel()->WarningShown());
    EXPECT_TRUE(warning->isHidden());
    EXPECT_EQ(w->TopLabel()->CaptionColour(), normal);
}

TEST_F(ListWindow, EscAsksBeforeTheWindowCloses)
{
    QPointer<TTestListWindow> w = open();
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    answers.Then(mrNo);
    QApplication::sendEvent(w, &esc);
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_EQ(answers.shown[0].Text, TModulForm::EscCloseQuestion);
    ProcessDeferred();
    ASSERT_FALSE(w.isNull());
    EXPECT_TRUE(w->isVisible());
    answers.Then(mrYes);
    QKeyEvent esc2(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(w, &esc2);
    // Closed, and deleted once the events run (never inside the call that closed it).
    ASSERT_FALSE(w.isNull());
    EXPECT_FALSE(w->isVisible());
    ProcessDeferred();
    EXPECT_TRUE(w.isNull());
}

TEST_F(ListWindow, LangReloadReachesEveryModuleWindow)
{
    auto* first = open();
    auto* second = open();
    auto* other = CreateOrGetModule<TTestModulA>({}, true, true);
    QStringList got;
    other->OnReloadEvent = [&got](const QString& what) { got << what; };
    db.exec("UPDATE text0 SET t_feld0 = 'Liste (neu)' WHERE t_nr = 910001");
    // Texts are cached: without the reload the windows keep the old caption.
    first->TopLabel()->ReloadTexts();
    EXPECT_EQ(first->TopLabel()->Caption(), QStringLiteral("Testliste"));
    EXPECT_EQ(TModulForm::SendReloadEvent(QStringLiteral("LANG")), 3);
    EXPECT_EQ(first->TopLabel()->Caption(), QStringLiteral("Liste (neu)"));
    EXPECT_EQ(second->TopLabel()->Caption(), QStringLiteral("Liste (neu)"));
    EXPECT_EQ(got, QStringList{QStringLiteral("LANG")});
    // Other words reach the windows too, without touching the texts.
    db.exec("UPDATE text0 SET t_feld0 = 'Liste (später)' WHERE t_nr = 910001");
    EXPECT_EQ(TModulForm::SendReloadEvent(QStringLiteral("DATA")), 3);
    EXPECT_EQ(first->TopLabel()->Caption(), QStringLiteral("Liste (neu)"));
    EXPECT_EQ(got, (QStringList{QStringLiteral("LANG"), QStringLiteral("DATA")}));
}

} // namespace

#include "ModulFormTest.moc"
