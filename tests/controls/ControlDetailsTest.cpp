// The guarded focus of every edit control (a refused focus names the hidden or disabled
// parent), the fast-search popup over a look-up opened in the background thread, and the
// class-registry rows of the controls that form texts create by name, and typing into a
// dropped-down SQL pick list.
#include "tests/controls/ControlsTestForm.h"

#include "Komponenten/Controls/QorDBControls.Memo.h"
#include "Komponenten/UFastSearch.h"
#include "outside/Fendril280/UTavrinClasses.h"
#include "platform/data/DataSet.h"

#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Component.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QTimer>

namespace {

using ControlDetails = ControlsTest;

struct TFocusCase
{
    const char* name;
    std::function<QWidget*(QWidget*)> create;
    std::function<void(QWidget*)> setFocus;
};

template <class T>
TFocusCase focusCase(const char* name)
{
    return {name, [](QWidget* parent) -> QWidget* { return new T(parent); },
            [](QWidget* w) { static_cast<T*>(w)->SetFocus(); }};
}

TEST_F(ControlDetails, EveryEditControlGuardsItsFocus)
{
    const TFocusCase cases[] = {
        focusCase<TQorEdit>("TQorEdit"),           focusCase<TQorDBEdit>("TQorDBEdit"),
        focusCase<TQorDateEdit>("TQorDateEdit"),   focusCase<TQorDBDateEdit>("TQorDBDateEdit"),
        focusCase<TQorDBTimeEdit>("TQorDBTimeEdit"), focusCase<TQorCheckBox>("TQorCheckBox"),
        focusCase<TQorDBCheckBox>("TQorDBCheckBox"), focusCase<TQorPickEdit>("TQorPickEdit"),
        focusCase<TQorDBPickEdit>("TQorDBPickEdit"), focusCase<TQorLookupEdit>("TQorLookupEdit"),
        focusCase<TQorDBLookupEdit>("TQorDBLookupEdit"), focusCase<TQorDBMemo>("TQorDBMemo"),
        focusCase<TQorDBCalcEdit>("TQorDBCalcEdit"), focusCase<TQorTimeEdit>("TQorTimeEdit"),
    };
    auto* hidden = new QWidget(form);
    hidden->setObjectName("pnlHidden");
    hidden->hide();
    auto* disabled = new QWidget(form);
    disabled->setObjectName("pnlDisabled");
    disabled->setEnabled(false);
    auto* open = new QWidget(form);
    open->setObjectName("pnlOpen");
    open->setGeometry(0, 0, 300, 200);
    show();
    for (const TFocusCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (QWidget* panel : {hidden, disabled}) {
            QWidget* control = c.create(panel);
            control->setObjectName("ctl");
            control->setFocusPolicy(Qt::StrongFocus);
            try {
                c.setFocus(control);
                ADD_FAILURE() << "no error for " << panel->objectName().toStdString();
            } catch (const Exception& e) {
                EXPECT_TRUE(e.Message().contains(QStringLiteral(".SetFocus to "))) << e.Message().toStdString();
                EXPECT_TRUE(e.Message().contains(panel->objectName())) << e.Message().toStdString();
            }
            EXPECT_NE(focused(), control);
            delete control;
        }
        // Where nothing stands in the way the focus simply moves.
        QWidget* control = c.create(open);
        control->setFocusPolicy(Qt::StrongFocus);
        control->show();
        EXPECT_NO_THROW(c.setFocus(control));
        EXPECT_TRUE(control == focused() || control->isAncestorOf(focused()));
        outside->setFocus();
        delete control;
    }
}

// Opens look-up queries in the background thread while it lives.
struct QueriesInThreads
{
    QueriesInThreads() { TQorQuery2::QueryInThreads = true; }
    ~QueriesInThreads() { TQorQuery2::QueryInThreads = false; }
};

TEST_F(ControlDetails, ThreadedFastSearchShowsOnlyWhileTheEditKeepsTheFocus)
{
    db.exec("CREATE TABLE fs (name text PRIMARY KEY)");
    db.exec("INSERT INTO fs VALUES ('abc1'), ('abc2'), ('abd')");
    auto* ed = add<TQorEdit>("ed", 0);
    ed->SetCharCase(ecNormal);
    ed->FastSearchSQL = "SELECT name FROM fs WHERE name LIKE :ed ORDER BY name";
    show();
    ed->setFocus();
    QTest::keyClicks(ed, "abc");
    ASSERT_NE(ed->FastSearchForm, nullptr);
    QueriesInThreads threads;

    // The focus stays: the rows show.
    bool ranDuringOpen = false;
    QTimer::singleShot(0, ed, [&] { ranDuringOpen = true; });
    ed->DoFastF2Timer();
    EXPECT_TRUE(ranDuringOpen); // the main thread kept serving events while the query ran
    EXPECT_TRUE(ed->FastSearchForm->isVisible());
    EXPECT_EQ(ed->FastSearchForm->DataSet()->RecordCount(), 2);

    // The focus leaves while the query runs: the popup stays hidden, the text stays.
    ed->FastSearchForm->hide();
    QTimer::singleShot(0, outside, [this] { outside->setFocus(); });
    ed->DoFastF2Timer();
    EXPECT_EQ(focused(), outside);
    EXPECT_FALSE(ed->FastSearchForm->isVisible());
    EXPECT_EQ(ed->text(), QStringLiteral("abc"));

    // A failing threaded open hides the popup and reports the error.
    ed->setFocus();
    ed->DoFastF2Timer();
    ASSERT_TRUE(ed->FastSearchForm->isVisible());
    ed->FastSearchSQL = "SELECT nix FROM fs WHERE name LIKE :ed";
    EXPECT_ANY_THROW(ed->DoFastF2Timer());
    EXPECT_FALSE(ed->FastSearchForm->isVisible());
    EXPECT_EQ(ed->text(), QStringLiteral("abc"));
    outside->setFocus();
}

TEST_F(ControlDetails, TypingIntoAnSqlPickListNarrowsByExactlyTheTypedText)
{
    db.exec("CREATE TABLE pl (name text PRIMARY KEY)");
    db.exec("INSERT INTO pl SELECT 'A-' || lpad(g::text, 3, '0') FROM generate_series(1, 150) g");
    auto* pick = add<TQorPickEdit>("pick", 0);
    pick->SetSQL("SELECT name FROM pl WHERE name LIKE :p ORDER BY name");
    show();
    pick->setFocus();
    pick->showPopup(); // the drop-down lists everything up to the limit
    ASSERT_EQ(pick->count(), 100);
    ASSERT_TRUE(pick->view()->isVisible()); // the first drop-down of the empty list shows it
    // Real keys, each narrowing the list; the edit keeps what was typed, nothing completed.
    const struct
    {
        char key;
        const char* text;
        int items;
    } steps[] = {{'A', "A", 100}, {'-', "A-", 100}, {'1', "A-1", 51}, {'2', "A-12", 10}, {'5', "A-125", 1}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.text);
        QTest::keyClick(pick, s.key);
        EXPECT_EQ(pick->currentText(), QString::fromLatin1(s.text));
        EXPECT_EQ(pick->ListQuery()->ParamByName("p").AsString(), QString::fromLatin1(s.text) + u'%');
        EXPECT_EQ(pick->count(), s.items);
    }
    pick->hidePopup();
    outside->setFocus();
}

TEST_F(ControlDetails, TheRemainingControlsAndTheGridViewAreCreatedByName)
{
    for (const char* cls : {"TQorDBMemo", "TQorDBCalcEdit", "TQorLookupEdit", "TQorDBLookupEdit", "TQorDBNavigator",
                            "TQorGridView"}) {
        SCOPED_TRACE(cls);
        QObject* o = ClassRegistry::Create(QString::fromLatin1(cls), form);
        ASSERT_NE(o, nullptr);
        EXPECT_STREQ(o->metaObject()->className(), cls);
        EXPECT_EQ(Components::Owner(o), form);
        auto* w = qobject_cast<QWidget*>(o);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->parentWidget(), form);
    }
}

} // namespace
