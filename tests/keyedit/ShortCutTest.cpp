// The shortcut page's data rules: the statement from its four parts for a user and for an
// administrator, duplicate shortcuts refused by the server, the marks of keys with
// shortcuts and which clicks on the shortcut keyboard count.
#include "tests/system/SystemFixture.h"

#include "Komponenten/VirtKeyboard.h"
#include "System/UEditKeyboard.Core.h"
#include "outside/Fendril280/UTavrinClasses.h"

using namespace UEditKeyboard;

namespace {

// Checks the shortcut page's statement, marks and click rules against a real table. SetUp makes X
// the current customer and inserts four rows; Open builds the statement from ShortCutSqlParts and
// opens it as a dataset. The tests then read that dataset through Values, post into it, or feed it
// to TShortCutMarks, which MarkShortCutKeys and ShortCutKeyAllowed consult. The expected results
// rest on those four rows, so a changed row affects several tests.
class ShortCutTest : public SystemTest
{
protected:
    void SetUp() override
    {
        SystemTest::SetUp();
        db.exec(QStringLiteral("SELECT tsystem.settings__set('KUNDE', 'X')"));
        // Three live rows share key 65 with state 4 and differ in the customer: none, X and Y. The
        // fourth, key 66 with state 0, belongs to X but is deleted, so the customer filter and the
        // deleted filter each have a row that shows them.
        db.exec(QStringLiteral(
            "INSERT INTO keyboard_shortcuts (kbsc_keycode, kbsc_keystate, kbsc_keyvalue, kbsc_kunde, kbsc_deleted) VALUES "
            "(65, 4, 'allgemein', NULL, false), (65, 4, 'eigen', 'X', false), (65, 4, 'fremd', 'Y', false), "
            "(66, 0, 'geloescht', 'X', true)"));
    }

    std::unique_ptr<TServSQL2> Open(bool admin)
    {
        auto sc = std::make_unique<TServSQL2>();
        sc->FSetSqlTable(QStringLiteral("keyboard_shortcuts"));
        const TShortCutSqlParts p = ShortCutSqlParts(admin);
        sc->BuildSQLImmediatly(p.Select, p.From, p.Where, p.Order);
        sc->OpenTable();
        return sc;
    }

    // Leaves the dataset behind its last row. The values keep the statement's order, so comparing
    // the list also checks the sorting.
    static QStringList Values(TServSQL2& sc)
    {
        QStringList v;
        for (sc.First(); !sc.EoF(); sc.Next())
            v << sc.AsString(QStringLiteral("kbsc_keyvalue"));
        return v;
    }
};

} // namespace

TEST_F(ShortCutTest, AUserSeesOwnAndGeneralRowsOwnFirstAnAdministratorEveryRow)
{
    auto user = Open(false);
    // 'allgemein' was inserted first, so 'eigen' can lead only through the statement's order.
    EXPECT_EQ(Values(*user), QStringList({"eigen", "allgemein"}));
    auto admin = Open(true);
    EXPECT_EQ(Values(*admin), QStringList({"eigen", "allgemein", "fremd", "geloescht"}));
    EXPECT_TRUE(ShortCutSqlParts(true).Where.isEmpty());

    // On a development database every customer's row is listed.
    db.exec(QStringLiteral("SELECT tsystem.settings__set('IsDevelopSystem', 'T')"));
    auto develop = Open(false);
    // The deleted row stays out: the setting lifts the customer filter alone.
    EXPECT_EQ(Values(*develop), QStringList({"eigen", "allgemein", "fremd"}));
}

TEST_F(ShortCutTest, ADuplicateShortcutGetsTheServersErrorAndTheRowStaysInEdit)
{
    auto sc = Open(true);
    sc->Append();
    // 65, 4 and X together repeat the row 'eigen'.
    sc->SetValue(QStringLiteral("kbsc_keycode"), 65);
    sc->SetValue(QStringLiteral("kbsc_keystate"), 4);
    sc->SetValue(QStringLiteral("kbsc_kunde"), QStringLiteral("X"));
    EXPECT_THROW(sc->Post(), Exception);
    EXPECT_TRUE(sc->FInEdit());
    EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM keyboard_shortcuts")), 4);
}

TEST_F(ShortCutTest, MarksFollowTheStateOrEveryStateWithShowAll)
{
    TVirtKeyboard keyboard;
    keyboard.LoadKeyboardLayout(QStringLiteral("QWERTZ"), QStringLiteral("A=None:a\r\nB=None:b;PosX:40\r\nC=None:c;PosX:80"), {});
    auto sc = Open(true);
    sc->DataSetOf()->Last(); // the marks are built without moving the grid's row
    // The administrator's dataset has four rows, so a cursor left on the first row would change
    // this number.
    const int recNo = sc->DataSetOf()->RecNo();
    TShortCutMarks marks;
    marks.Rebuild(*sc->DataSetOf());
    EXPECT_EQ(sc->DataSetOf()->RecNo(), recNo);
    const int green = TVirtKeyboard::ColorDarken(0x00FF00);
    struct Case
    {
        bool showAll;
        int state;
        bool a, b, c;
    };
    // The administrator's dataset includes the deleted row, so key b counts here through 66 with
    // state 0, and key a through 65 with state 4. State 1 has no row and marks nothing.
    const Case cases[] = {{true, 0, true, true, false}, {false, 4, true, false, false}, {false, 0, false, true, false},
                          {false, 1, false, false, false}};
    for (const Case& c : cases) {
        // The keyboard is reused, so old marks must also be cleared: a and b are lit after the
        // first case, and b must go out in the second.
        MarkShortCutKeys(keyboard, marks, c.showAll, c.state);
        const bool expected[3] = {c.a, c.b, c.c};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(keyboard.GetKey(i)->Highlight(), expected[i]) << c.showAll << ' ' << c.state << " key " << i;
            if (expected[i]) {
                EXPECT_EQ(keyboard.GetKey(i)->HighlightColor(), green);
            }
        }
    }
}

TEST_F(ShortCutTest, ClicksOnTheShortcutKeyboardCountByTheRules)
{
    // Opened as a user, unlike in the marks test, so the marks hold 65 with state 4 but not the
    // deleted 66.
    auto sc = Open(false);
    TShortCutMarks marks;
    marks.Rebuild(*sc->DataSetOf());
    struct Case
    {
        const char* what;
        int mapping, autoMapping, state;
        bool inEdit, showAll, allowed;
    };
    // Outside edit a letter counts if it has a shortcut in some state: 65 is allowed with state 1
    // although its row has state 4. In edit 66 is allowed without a loaded shortcut.
    const Case cases[] = {
        {"Ctrl outside edit, show all off", 17, 17, 0, false, false, true},
        {"Ctrl outside edit, show all on", 17, 17, 0, false, true, false},
        {"Ctrl in edit", 162, 162, 0, true, false, false},
        {"Caps Lock", 20, 20, 0, true, false, false},
        {"Insert", 45, 45, 0, false, false, false},
        {"Num Lock", 144, 144, 0, true, false, false},
        {"letter in edit", 66, 66, 0, true, false, true},
        {"key without mapping in edit", 0, 0, 0, true, false, false},
        {"shortcut of that state", 65, 65, 4, false, false, true},
        {"shortcut of another state", 65, 65, 1, false, false, true},
        {"no shortcut", 67, 67, 0, false, false, false},
        {"deleted shortcut is not loaded", 66, 66, 0, false, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShortCutKeyAllowed(c.mapping, c.autoMapping, c.state, c.inEdit, c.showAll, marks), c.allowed) << c.what;
}
