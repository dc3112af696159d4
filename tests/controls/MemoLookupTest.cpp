// The memo with its text window, the bound calculator edit, the look-up edits and the
// fast-search popup of the text edits, on a real database.
#include "tests/controls/ControlsTestForm.h"

#include "Komponenten/Controls/QorControls.Timer.h"
#include "Komponenten/Controls/QorDBControls.Memo.h"
#include "Komponenten/UFastSearch.h"
#include "outside/Fendril280/UTavrinClasses.h"
#include "platform/core/Decimal.h"
#include "platform/data/Field.h"
#include "rtl/UQorRtl.Dialogs.h"

#include <QTableView>

namespace {

struct TEditCall
{
    QString field, text, rtf;
    bool readOnly = false, isRtf = false;
    QChar add;
};

// Replaces the text dialog and the memo's clock by hooks that the tests steer through the fields
// below: newText and newRtf are the dialog's answer, accept says whether it is confirmed, and now
// is the time in milliseconds.
class MemoLookup : public ControlsTest
{
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        QorDBControls::GetMemoFormConstructor = [](QObject* owner) { return new TAbstractMemoForm(owner); };
        RtlDialog::FEditText2 = [this](const QString& field, QString& text, QString& rtf, bool ro, bool isRtf,
                                       QChar add, int, bool) {
            // Recorded before the next two lines overwrite the references. They are overwritten
            // also when accept is false, so a cancelled call shows whether the memo really ignores
            // the changed text.
            calls.append({field, text, rtf, ro, isRtf, add});
            text = newText;
            rtf = newRtf;
            return accept;
        };
        TQorDBMemo::Clock = [this] { return now; };
    }
    // The hooks are global and two of them capture this fixture, so they must be replaced before
    // it is destroyed.
    void TearDown() override
    {
        QorDBControls::GetMemoFormConstructor = nullptr;
        RtlDialog::FEditText2 = nullptr;
        TQorDBMemo::Clock = [] { return qint64(0); };
        ControlsTest::TearDown();
    }
    QList<TEditCall> calls;
    QString newText = "neu", newRtf = "{\\rtf neu}";
    bool accept = true;
    qint64 now = 10000;
};

// A typed character opens the window with that character and the field's text. The formatted twin
// is found by name, the field name plus "_rtf", and its presence makes isRtf true. After
// acceptance both fields hold the new contents in the open record, and Post then writes them
// together.
TEST_F(MemoLookup, MemoWindowOpensByTypingAndKeepsTheRtfTwin)
{
    db.exec("CREATE TABLE mt (dbrid serial PRIMARY KEY, mt_text text, mt_text_rtf text)");
    db.exec("INSERT INTO mt (mt_text, mt_text_rtf) VALUES ('alt', '{\\rtf alt}')");
    auto* cls = new TQorClass2(form);
    cls->setObjectName("Mt");
    cls->FSetSqlTable("mt");
    cls->BuildSQLImmediatly("*", "mt", "", "dbrid");
    cls->OpenTable(false);
    auto* src = new TDataSource(form);
    src->SetDataSet(cls->DataSetOf());
    auto* memo = add<TQorDBMemo>("mt_text", 0);
    memo->SetDataField("mt_text");
    memo->SetDataSource(src);
    // Becomes the suffix of the window's module name, giving "TAbstractMemoForm_F2Texte".
    memo->_F2ModulName = "F2Texte";
    int closed = 0;
    memo->OnMemoWindowClose = [&](QObject*) { ++closed; };
    show();
    memo->setFocus();
    QTest::keyClick(memo, Qt::Key_A);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].add, QChar(u'a'));
    EXPECT_EQ(calls[0].text, QStringLiteral("alt"));
    EXPECT_EQ(calls[0].rtf, QStringLiteral("{\\rtf alt}"));
    EXPECT_TRUE(calls[0].isRtf);
    EXPECT_FALSE(calls[0].readOnly);
    EXPECT_EQ(memo->MemoWindow()->windowTitle(), QStringLiteral("Zusatztext  ~ mt_text"));
    EXPECT_EQ(memo->MemoWindow()->GetModulName(), QStringLiteral("TAbstractMemoForm_F2Texte"));
    EXPECT_EQ(closed, 1);
    TDataSet* ds = cls->DataSetOf();
    EXPECT_EQ(ds->FieldByName("mt_text")->AsString(), QStringLiteral("neu"));
    EXPECT_EQ(ds->FieldByName("mt_text_rtf")->AsString(), QStringLiteral("{\\rtf neu}"));
    ds->Post();
    EXPECT_EQ(db.scalar("SELECT mt_text || '|' || mt_text_rtf FROM mt").toString(), QStringLiteral("neu|{\\rtf neu}"));

    // Entering an empty field of a record being edited opens the window, but not within
    // 200 ms after it was closed.
    ds->Edit();
    ds->FieldByName("mt_text")->Clear();
    outside->setFocus();
    // The window closed at 10000, so this is 150 ms later and still blocked. The next step makes
    // it 250 ms and the window opens. The time runs from the closing, not from the refused entry
    // in between, which would be only 100 ms ago.
    now += 150;
    memo->setFocus();
    EXPECT_EQ(calls.size(), 1);
    outside->setFocus();
    now += 100;
    accept = false;
    memo->setFocus();
    EXPECT_EQ(calls.size(), 2);
    EXPECT_EQ(closed, 1); // cancelled: no close event, the field stays empty
    EXPECT_TRUE(ds->FieldByName("mt_text")->IsNull());
    ds->Cancel();
}

// The character comes from the text of the key event, not from key code or modifiers. That matters
// for '@', '€' and 'µ', which arrive with the group-switch modifier and must not be taken for
// shortcuts.
TEST_F(MemoLookup, EveryTypedCharacterOpensTheMemoWindowWithIt)
{
    db.exec("CREATE TABLE mt (dbrid serial PRIMARY KEY, mt_text text)");
    db.exec("INSERT INTO mt (mt_text) VALUES ('x')");
    TQorQuery2* q = query("SELECT * FROM mt");
    auto* src = new TDataSource(form);
    src->SetDataSet(q);
    auto* memo = add<TQorDBMemo>("mt_text", 0);
    memo->SetDataField("mt_text");
    memo->SetDataSource(src);
    // Every window is cancelled, so the field keeps 'x' and each key press starts from the same
    // state.
    accept = false;
    show();
    memo->setFocus();
    struct Case
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString text;
    } cases[] = {
        {Qt::Key_A, Qt::NoModifier, "a"}, {Qt::Key_At, Qt::GroupSwitchModifier, "@"},
        {Qt::Key(0x20AC), Qt::GroupSwitchModifier, QStringLiteral("€")}, {Qt::Key_Percent, Qt::ShiftModifier, "%"},
        {Qt::Key_mu, Qt::GroupSwitchModifier, QStringLiteral("µ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const qsizetype before = calls.size();
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers, c.text);
        QApplication::sendEvent(memo, &press);
        ASSERT_EQ(calls.size(), before + 1);
        EXPECT_EQ(calls.last().add, c.text[0]);
    }
}

// SetUp installed the window constructor, and it is removed again here. OpenMemoWindow must then
// throw before the text dialog is reached, so no call is recorded.
TEST_F(MemoLookup, MemoWithoutInstalledWindowFails)
{
    QorDBControls::GetMemoFormConstructor = nullptr;
    db.exec("CREATE TABLE mt (dbrid serial PRIMARY KEY, mt_text text)");
    db.exec("INSERT INTO mt (mt_text) VALUES ('x')");
    TQorQuery2* q = query("SELECT * FROM mt");
    auto* src = new TDataSource(form);
    src->SetDataSet(q);
    auto* memo = add<TQorDBMemo>("mt_text", 0);
    memo->SetDataField("mt_text");
    memo->SetDataSource(src);
    EXPECT_THROW(memo->OpenMemoWindow(), Exception);
    EXPECT_TRUE(calls.isEmpty());
}

// The result reaches the field when the edit loses focus: 1,10 plus 0,2 is stored as 1.30 without
// rounding noise. The value is also remembered as shown, with a comma, under the form's class name
// and the field name. F5 brings the remembered value back.
TEST_F(MemoLookup, CalcEditWritesExactDecimalsAndRemembers)
{
    db.exec("CREATE TABLE ce (dbrid serial PRIMARY KEY, betrag numeric(12,2))");
    db.exec("INSERT INTO ce (betrag) VALUES (1.10)");
    TQorQuery2* q = query("SELECT * FROM ce");
    auto* src = new TDataSource(form);
    src->SetDataSet(q);
    auto* calc = add<TQorDBCalcEdit>("betrag", 0);
    calc->SetDataField("betrag");
    calc->SetDataSource(src);
    calc->SetMyControl(ctrl);
    EXPECT_EQ(calc->text(), QStringLiteral("1,10"));
    show();
    calc->setFocus();
    calc->CalcKeys("+0,2=");
    outside->setFocus();
    EXPECT_EQ(q->FieldByName("betrag")->AsDecimal().ToString(), QStringLiteral("1.30"));
    q->Post();
    EXPECT_EQ(db.scalar("SELECT betrag::text FROM ce").toString(), QStringLiteral("1.30"));
    EXPECT_EQ(TavrinCommon::LoadLastVal("TControlsForm~betrag"), QStringLiteral("1,30"));
    // Replaces the remembered value, so the 12.5 that F5 brings can only come from this store and
    // not from the field.
    TavrinCommon::SaveLastVal("TControlsForm~betrag", "12,5");
    calc->setFocus();
    QTest::keyClick(calc, Qt::Key_F5);
    EXPECT_EQ(q->FieldByName("betrag")->AsDecimal().ToString(), QStringLiteral("12.5"));
    q->Cancel();
}

// The edit shows the name but writes the key: 'DE' in the record appears as "Deutschland". The
// list is sorted by code, so one step down from DE is FR, which goes into the field at once,
// before any change of focus.
TEST_F(MemoLookup, LookupEditsChooseByKey)
{
    db.exec("CREATE TABLE land (code varchar(2) PRIMARY KEY, name text)");
    db.exec("INSERT INTO land VALUES ('AT', 'Österreich'), ('DE', 'Deutschland'), ('FR', 'Frankreich')");
    db.exec("CREATE TABLE kunde (dbrid serial PRIMARY KEY, land varchar(2))");
    db.exec("INSERT INTO kunde (land) VALUES ('DE')");
    TQorQuery2* list = query("SELECT * FROM land ORDER BY code");
    TQorQuery2* rows = query("SELECT * FROM kunde");
    auto* listSrc = new TDataSource(form);
    listSrc->SetDataSet(list);
    auto* src = new TDataSource(form);
    src->SetDataSet(rows);
    auto* lk = add<TQorDBLookupEdit>("land", 0);
    lk->SetKeyFieldName("code");
    lk->SetListFieldName("name");
    lk->SetListSource(listSrc);
    lk->SetDataField("land");
    lk->SetDataSource(src);
    EXPECT_FALSE(lk->HeaderVisible());
    EXPECT_FALSE(lk->MouseWheelSelects);
    EXPECT_EQ(lk->currentText(), QStringLiteral("Deutschland"));
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(lk, &wheel);
    EXPECT_EQ(rows->FieldByName("land")->AsString(), QStringLiteral("DE")); // the wheel changes nothing
    int changes = 0;
    // Attached before the edit gets focus, so the count of one also shows that entering it raises
    // no change.
    lk->OnChange = [&](QObject*) { ++changes; };
    show();
    lk->setFocus();
    QTest::keyClick(lk, Qt::Key_Down);
    EXPECT_EQ(rows->FieldByName("land")->AsString(), QStringLiteral("FR"));
    EXPECT_EQ(changes, 1);
    rows->Post();
    EXPECT_EQ(db.scalar("SELECT land FROM kunde").toString(), QStringLiteral("FR"));
}

// The search starts from a timer that the third character switches on. Its tick runs the SQL with
// the typed text bound to the parameter and opens the popup if rows are found. Down takes over the
// rows one after another and Return closes the popup.
TEST_F(MemoLookup, FastSearchPopupRunsFromTheThirdCharacter)
{
    db.exec("CREATE TABLE fs (name text PRIMARY KEY)");
    db.exec("INSERT INTO fs VALUES ('abc1'), ('abc2'), ('abd'), ('xyz')");
    auto* ed = add<TQorEdit>("ed", 0);
    // LIKE distinguishes case in PostgreSQL, so the typed letters must stay lower case to match
    // the stored names.
    ed->SetCharCase(ecNormal);
    ed->FastSearchSQL = "SELECT name FROM fs WHERE name LIKE :ed ORDER BY name";
    show();
    ed->setFocus();
    QTest::keyClicks(ed, "ab");
    ASSERT_NE(ed->FastF2Timer(), nullptr); // set up on enter
    EXPECT_FALSE(ed->FastF2Timer()->Enabled());
    EXPECT_EQ(ed->FastF2Timer()->Interval(), 500); // the interval setting is 0
    QTest::keyClicks(ed, "c");
    EXPECT_TRUE(ed->FastF2Timer()->Enabled());
    ed->FastF2Timer()->Timer(); // the tick
    ASSERT_NE(ed->FastSearchForm, nullptr);
    EXPECT_TRUE(ed->FastSearchForm->isVisible());
    // The typed "abc" finds abc1 and abc2 but not abd, so it is searched as the beginning of the
    // name.
    EXPECT_EQ(ed->FastSearchForm->DataSet()->RecordCount(), 2);
    EXPECT_TRUE(qobject_cast<TQorQuery2*>(ed->FastSearchQuery->DataSetOf())->SQL().endsWith("\nLIMIT 100"));
    QTest::keyClick(ed, Qt::Key_Down);
    EXPECT_EQ(ed->text(), QStringLiteral("abc1"));
    QTest::keyClick(ed, Qt::Key_Down);
    EXPECT_EQ(ed->text(), QStringLiteral("abc2"));
    QTest::keyClick(ed, Qt::Key_Return);
    EXPECT_FALSE(ed->FastSearchForm->isVisible());
    // Nothing found: the popup stays hidden.
    ed->setText("qqq");
    ed->DoFastF2Timer();
    EXPECT_FALSE(ed->FastSearchForm->isVisible());
    // A failing look-up hides the popup and reports the error.
    ed->setText("abc");
    ed->DoFastF2Timer();
    ASSERT_TRUE(ed->FastSearchForm->isVisible());
    // The table has no such column, so the query itself fails while the popup is open from the
    // step before.
    ed->FastSearchSQL = "SELECT nix FROM fs WHERE name LIKE :ed";
    EXPECT_ANY_THROW(ed->DoFastF2Timer());
    EXPECT_FALSE(ed->FastSearchForm->isVisible());
    EXPECT_EQ(ed->text(), QStringLiteral("abc")); // what was typed stays
    outside->setFocus();
}

} // namespace
