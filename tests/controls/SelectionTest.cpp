// Pick edits over a real table (narrowing per key, the full-list colour, items from SQL
// or texts) and check boxes (events, remembered state, captions).
#include "tests/controls/ControlsTestForm.h"

#include <QAbstractItemView>

namespace {

// Drives pick edits and check boxes on the form, database connection and spare focus widget that
// ControlsTest provides. The pick-edit tests mostly set SQL with a :p parameter, trigger the list
// through ListKeyUp or showPopup, and read back the parameter, the items and the number of query
// runs. The check-box tests use handlers, key presses and focus changes to follow a state from the
// box to the stored value or dataset field and back. Focus matters throughout, so show() comes
// before setFocus().
class Selection : public ControlsTest
{
protected:
    void fill(int rows)
    {
        db.exec("DROP TABLE IF EXISTS pl");
        db.exec("CREATE TABLE pl (name text PRIMARY KEY, info text)");
        // Padding to four digits makes text order equal numeric order and fixes what a prefix
        // matches: A0001 to A0009 share A000, while A0010 does not.
        db.exec(QStringLiteral("INSERT INTO pl SELECT 'A' || lpad(g::text, 4, '0'), 'i' || g FROM generate_series(1, %1) g")
                    .arg(rows));
    }
};

TEST_F(Selection, PickListNarrowsPerKeyAndMarksAFullList)
{
    auto* pick = add<TQorPickEdit>("pick", 0);
    EXPECT_EQ(pick->ListQuery()->objectName(), QStringLiteral("pick_MySql"));
    pick->SetSQL("SELECT name, info FROM pl WHERE name LIKE :p ORDER BY name");
    show();
    struct Case
    {
        int rows;
        const char* ownLimit;
        // Red marks a list that reached the limit of 100. 99 rows stay below it, exactly 100
        // already count as full, and 150 are cut to 100. A statement with its own LIMIT 101 shows
        // all 101 rows and stays white.
        bool red;
    } cases[] = {{99, "", false}, {100, "", true}, {150, "", true}, {101, " LIMIT 101", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        fill(c.rows);
        pick->ListQuery()->SetSQL(QString());
        pick->SetSQL(QStringLiteral("SELECT name, info FROM pl WHERE name LIKE :p ORDER BY name") + c.ownLimit);
        pick->setFocus();
        pick->ListKeyUp(0xFFFF); // the drop-down
        EXPECT_EQ(pick->ListQuery()->ParamByName("p").AsString(), QStringLiteral("%"));
        EXPECT_EQ(pick->count(), qMin(c.rows, c.ownLimit[0] ? 101 : 100));
        EXPECT_EQ(pick->Background() == QColor(Qt::red), c.red);
        outside->setFocus();
        EXPECT_EQ(pick->Background(), QColor(Qt::white)); // back on exit
    }
    // Items show the second column after the separator.
    EXPECT_EQ(pick->itemText(0), QStringLiteral("A0001 ") + QChar(1) + QStringLiteral("i1"));

    // Typing narrows only while the list is down, and not twice for the same text.
    pick->setFocus();
    // The cases above have already run queries, so the checks below compare against this count.
    const int before = pick->QueryRuns();
    pick->setEditText("A000");
    pick->ListKeyUp('0');
    EXPECT_EQ(pick->QueryRuns(), before); // list not dropped down
    pick->showPopup();
    pick->setEditText("A000");
    pick->ListKeyUp('0');
    EXPECT_EQ(pick->QueryRuns(), before + 2); // the drop-down and the key
    EXPECT_EQ(pick->ListQuery()->ParamByName("p").AsString(), QStringLiteral("A000%"));
    // The table still holds the 101 rows of the last case, and only A0001 to A0009 begin with
    // A000.
    EXPECT_EQ(pick->count(), 9);
    pick->ListKeyUp('0');
    EXPECT_EQ(pick->QueryRuns(), before + 2); // same text: no new query
    pick->hidePopup();
}

TEST_F(Selection, TypedWildcardsMatchThemselves)
{
    db.exec("CREATE TABLE pw (name text PRIMARY KEY)");
    // The backslashes are halved by C++, so the last two rows hold one and two of them. AX1 and
    // A12 are there to be matched wrongly if a typed _ or % acted as a wildcard.
    db.exec("INSERT INTO pw VALUES ('A_1'), ('A-00119681'), ('AX1'), ('A%2'), ('A12'), ('A\\3'), ('A\\\\4')");
    auto* pick = add<TQorPickEdit>("pick", 0);
    pick->SetSQL("SELECT name FROM pw WHERE name LIKE :p ORDER BY name");
    show();
    pick->setFocus();
    pick->showPopup();
    struct Case
    {
        QString typed;
        QStringList items;
    } cases[] = {
        {"A_", {"A_1"}},
        {"A%", {"A%2"}},
        {"A\\", {"A\\3", "A\\\\4"}},
        {"A\\\\", {"A\\\\4"}},
        {"A1", {"A12"}},
        {"A", {"A%2", "A-00119681", "A12", "AX1", "A\\3", "A\\\\4", "A_1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        pick->setEditText(c.typed);
        // The key only triggers the narrowing; the search text comes from setEditText.
        pick->ListKeyUp('X');
        QStringList items = pick->Items();
        QStringList want = c.items;
        // The database collation may order signs differently from QString, so both sides are
        // sorted and only the content is compared.
        items.sort();
        want.sort();
        EXPECT_EQ(items, want);
    }
    pick->hidePopup();
}

TEST_F(Selection, ItemsFromSqlAndUpperCaseForStatusLists)
{
    auto* pick = add<TQorPickEdit>("ag_astat", 0);
    // While Loading is set, the SQL is kept but not run, so the list stays empty until Loaded().
    pick->Loading = true;
    pick->SetXttItems({"SELECT 'A' || chr(10) || 'b  ' UNION ALL SELECT 'c'"});
    pick->SetXttItemsIsSQL(true);
    EXPECT_EQ(pick->count(), 0);
    pick->Loaded();
    // Only the first row counts: it is split at the line feed and trailing blanks are dropped, so
    // "b  " becomes "b" and the second row's c does not appear.
    EXPECT_EQ(pick->Items(), (QStringList{"A", "b"}));
    show();
    pick->setFocus();
    QTest::keyClicks(pick, "x");
    EXPECT_EQ(pick->currentText(), QStringLiteral("X"));
}

TEST_F(Selection, CheckBoxEventsAndRememberedState)
{
    auto* cb = add<TQorCheckBox>("cb", 0);
    int clicks = 0, changes = 0;
    cb->OnClick = [&](QObject*) { ++clicks; };
    cb->OnChange = [&](QObject*) { ++changes; };
    cb->SetCheckedNoClick(true);
    EXPECT_TRUE(cb->isChecked());
    EXPECT_EQ(clicks + changes, 0);
    cb->setChecked(false);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(changes, 1);
    cb->SetReadOnly(true);
    EXPECT_FALSE(cb->isEnabled());
    cb->SetReadOnly(false);

    cb->SetMyControl(ctrl);
    show();
    cb->setFocus();
    // The box is off at this point, so Space turns it on; the state is then found under the form
    // and box names.
    QTest::keyClick(cb, Qt::Key_Space);
    outside->setFocus();
    EXPECT_TRUE(TavrinCommon::LoadLastValBool("TControlsForm~cb"));
    // Switched off without events, so that only the F5 reload can turn it on again.
    cb->SetCheckedNoClick(false);
    cb->setFocus();
    QTest::keyClick(cb, Qt::Key_F5);
    EXPECT_TRUE(cb->isChecked());

    cb->_LastValName = "X";
    // The default is the opposite of the expected result here and in the next check, which proves
    // that a stored value was used.
    cb->LoadLastValueDef(false); // nothing under X: the module key
    EXPECT_TRUE(cb->isChecked());
    TavrinCommon::SaveLastValBool("X", false);
    cb->LoadLastValueDef(true);
    EXPECT_FALSE(cb->isChecked());

    cb->SetTextNr(-3);
    EXPECT_EQ(cb->TextNr(), 0);
    cb->SetTextNr(3108);
    EXPECT_TRUE(cb->text().isEmpty()); // fetched at the first paint
    cb->grab();
    EXPECT_FALSE(cb->text().isEmpty());
}

TEST_F(Selection, BoundCheckBoxPostsAtOnce)
{
    db.exec("CREATE TABLE cb (dbrid serial PRIMARY KEY, ok boolean)");
    db.exec("INSERT INTO cb (ok) VALUES (false)");
    TQorQuery2* q = query("SELECT * FROM cb");
    auto* src = new TDataSource(form);
    src->SetDataSet(q);
    auto* box = add<TQorDBCheckBox>("box", 0);
    box->SetDataField("ok");
    box->SetDataSource(src);
    EXPECT_EQ(box->font().family(), QStringLiteral("Arial"));
    EXPECT_TRUE(box->font().bold());
    EXPECT_FALSE(box->isChecked());
    // The change reaches the field at once, without the box losing focus. The dataset stays in
    // edit state, so Cancel can still take it back, and the box follows.
    box->setChecked(true);
    EXPECT_EQ(q->State(), dsEdit);
    EXPECT_EQ(q->FieldByName("ok")->Value(), QVariant(true));
    q->Cancel();
    EXPECT_FALSE(box->isChecked());
}

} // namespace
