// The framework of the data-aware controls: last-value keys, the row limit of look-up SQL
// on a real table, keyboard-shortcut texts, the disabled look, exits of non-edits, the
// memo-window hook and the class registration.
#include "tests/controls/ControlsTestForm.h"

#include "Komponenten/TavrinUtils.ControlValues.h"
#include "outside/Gorvath280/QorDM_Gorvath.h"
#include "platform/data/Field.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Component.h"

#include <QPushButton>

// Forms whose class names the key routine knows.
class TF2Form : public TForm
{
    Q_OBJECT
public:
    using TForm::TForm;
};
class TMenuForm : public TForm
{
    Q_OBJECT
public:
    using TForm::TForm;
};
class TfrmToDesign : public TForm
{
    Q_OBJECT
public:
    using TForm::TForm;
};

// A button that takes part in a controller: leaving it runs no exit logic.
class TTestButton : public QPushButton, public ITavrinControl
{
    Q_OBJECT
    Q_INTERFACES(ITavrinControl)
public:
    explicit TTestButton(QWidget* parent)
        : QPushButton(parent)
        , m_link(this)
    {
    }
    void KeyDown(quint16&, Qt::KeyboardModifiers) override {}
    void SetMyControl(TZ48Control* value) override { m_link.Set(value); }
    TZ48Control* GetMyControl() const override { return m_link.Get(); }
    void DoEnter() override {}
    void DoExit() override {}
    void LoadLastValue() override {}
    // Counts the calls, so a test can tell whether the framework reached this control's save.
    void SaveLastValue() override { ++saved; }
    // Claims a user change at all times, so a save that does not happen cannot be put down to an
    // unmodified control.
    bool isModifiedByUser() override { return true; }
    int saved = 0;

private:
    // Holds the controller for SetMyControl and GetMyControl; it is built with the button itself
    // as the control it links.
    TZ48ControlLink m_link;
};

namespace {

using Framework = ControlsTest;

TEST_F(Framework, LastValueKeys)
{
    TF2Form f2;
    f2.setObjectName("F2");
    // The tag becomes part of the key: form name "F2", tag 7, then "~" and the control name give
    // "F27~code".
    Components::SetTag(&f2, 7);
    auto* code = new TQorEdit(&f2);
    code->setObjectName("code");
    EXPECT_EQ(QorDBControls::Tavrin_LastValueName_Get(code, false), QStringLiteral("F27~code"));

    TForm main;
    main.setObjectName("Main");
    // The menu form gets no object name, so its class name stands in the key, behind the name of
    // the form it was created under.
    auto* menu = new TMenuForm(&main, &main);
    auto* x = new TQorDBEdit(menu);
    x->setObjectName("x");
    EXPECT_EQ(QorDBControls::Tavrin_LastValueName_Get(x, false), QStringLiteral("Main~TMenuForm~x"));

    // Without an object name the form is keyed by its class name. The key is worked out anew on
    // each call, so naming the form below changes the result for the same control.
    TfrmToDesign designed;
    auto* y = new TQorDateEdit(&designed);
    y->setObjectName("x");
    EXPECT_EQ(QorDBControls::Tavrin_LastValueName_Get(y, false), QStringLiteral("TfrmToDesign~x"));
    designed.setObjectName("Layout1");
    EXPECT_EQ(QorDBControls::Tavrin_LastValueName_Get(y, false), QStringLiteral("Layout1~x"));

    auto* agNr = add<TQorEdit>("ag_nr", 0);
    auto* agStat = add<TQorPickEdit>("ag_astat", 30);
    Components::SetOwner(agNr, form);
    Components::SetOwner(agStat, form);
    // The text of ag_astat goes into the key of ag_nr in double quotes, so each status has its own
    // last value. With an empty status the quotes are dropped as well.
    agStat->setEditText("A");
    EXPECT_EQ(QorDBControls::Tavrin_LastValueName_Get(agNr, false), QStringLiteral("TControlsForm~ag_nr\"A\""));
    agStat->setEditText("");
    EXPECT_EQ(QorDBControls::Tavrin_LastValueName_Get(agNr, false), QStringLiteral("TControlsForm~ag_nr"));

    auto* check = add<TQorCheckBox>("cb", 60);
    // An explicit name replaces the form and control names. With true as second argument it counts
    // only once a value is stored under it; until then the key falls back to "TControlsForm~cb".
    check->_LastValName = "X";
    EXPECT_EQ(QorDBControls::Tavrin_LastValueName_Get(check, false), QStringLiteral("X"));
    EXPECT_EQ(QorDBControls::Tavrin_LastValueName_Get(check, true), QStringLiteral("TControlsForm~cb"));
    // Has to come after the fallback check above, because from here on "X" has a stored value and
    // is returned for true as well.
    TavrinCommon::SaveLastValBool("X", true);
    EXPECT_EQ(QorDBControls::Tavrin_LastValueName_Get(check, true), QStringLiteral("X"));
    // Classes without a row keep nothing.
    EXPECT_EQ(QorDBControls::Tavrin_LastValueName_Get(outside, false), QString());
}

TEST_F(Framework, RowLimitOnARealTable)
{
    db.exec("CREATE TABLE lim (id int PRIMARY KEY, name text)");
    // 150 rows are more than the 100 that an added limit lets through, so the row count shows
    // whether one was added.
    db.exec("INSERT INTO lim SELECT g, 'n' || g FROM generate_series(1, 150) g");
    struct Case
    {
        const char* sql;
        // Rows fetched after WithRowLimit. A statement ending in a line comment must still give
        // 100: a limit appended to that same line would be commented out and all 150 rows would
        // come.
        int rows;
        // What HasRowLimit says of the unchanged statement. LIMIT ALL counts as a limit and keeps
        // its 150 rows, while LIMIT inside a comment or a string literal does not count.
        bool limited;
    } cases[] = {
        {"SELECT * FROM lim;", 100, false},
        {"select * from lim limit 20 ;", 20, true},
        {"SELECT * FROM lim LIMIT 20 -- twenty\n", 20, true},
        {"SELECT * FROM lim ORDER BY id LIMIT 10 OFFSET 145", 5, true},
        {"SELECT * FROM lim ORDER BY id OFFSET 140", 10, false},
        {"SELECT * FROM lim ORDER BY id OFFSET 20 ROWS FETCH FIRST 7 ROWS ONLY", 7, true},
        {"SELECT * FROM lim LIMIT :n", 5, true},
        {"SELECT * FROM lim LIMIT ALL", 150, true},
        {"SELECT * FROM lim FETCH NEXT 3 ROWS ONLY;", 3, true},
        {"SELECT * FROM lim -- LIMIT 5", 100, false},
        {"SELECT *, '-- LIMIT 5' AS x FROM lim", 100, false},
        {"SELECT * FROM lim WHERE name <> 'LIMIT 5'", 100, false},
        {"SELECT * FROM lim /* LIMIT 5 */", 100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        const QString sql = QString::fromLatin1(c.sql);
        EXPECT_EQ(QorDBControls::HasRowLimit(sql), c.limited);
        TQorQuery2 q;
        q.SetSQL(QorDBControls::WithRowLimit(sql));
        // Only the statement with :n has this parameter; it needs its value before Open, and 5 is
        // the row count expected there.
        if (q.FindParam("n"))
            q.ParamByName("n").SetAsInteger(5);
        ASSERT_NO_THROW(q.Open(false));
        EXPECT_EQ(q.RecordCount(), c.rows);
    }
}

TEST_F(Framework, ShortcutTextsReplaceTheSelection)
{
    // F2 is virtual key 113; Ctrl is 4.
    db.exec("INSERT INTO keyboard_shortcuts (kbsc_keycode, kbsc_keystate, kbsc_keyvalue) VALUES (113, 4, 'Hallo')");
    db.exec("INSERT INTO keyboard_shortcuts (kbsc_keycode, kbsc_keystate, kbsc_keyvalue, kbsc_deleted) "
            "VALUES (114, 4, 'weg', true)");
    // Key 115 gets two live rows, this one without a customer and the next one for K1, so the F4
    // case shows which is preferred.
    db.exec("INSERT INTO keyboard_shortcuts (kbsc_keycode, kbsc_keystate, kbsc_keyvalue) VALUES (115, 4, 'alle')");
    db.exec("INSERT INTO keyboard_shortcuts (kbsc_keycode, kbsc_keystate, kbsc_keyvalue, kbsc_kunde) "
            "VALUES (115, 4, 'Kunde', 'K1'), (116, 4, 'fremd', 'K2')");
    TQorDM_Gorvath::ShortcutCustomer = "K1";
    // Runs after the rows are inserted and the customer is set, so the shortcuts are read with
    // both in place.
    QorDM_Gorvath()->RefreshShortcuts();
    auto* edit = add<TQorEdit>("ed", 0);
    // The expected texts mix upper and lower case, so the edit must not convert what is put in.
    edit->SetCharCase(ecNormal);
    show();
    edit->setFocus();
    struct Case
    {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        bool readOnly;
        const char* result;
        // Caret after the inserted text: 2 characters before it plus 5 of "Hallo" or "Kunde" make
        // 7. With -1 the caret and selection checks are skipped.
        int caret;
    } cases[] = {
        {Qt::Key_F2, Qt::ControlModifier, false, "abHallocd", 7},
        {Qt::Key_F2, Qt::ControlModifier | Qt::ShiftModifier, false, "abXYcd", -1}, // state 5: none
        {Qt::Key_F3, Qt::ControlModifier, false, "abXYcd", -1},                      // a deleted row
        {Qt::Key_F2, Qt::ControlModifier, true, "abXYcd", -1},                       // read-only edit
        {Qt::Key_F4, Qt::ControlModifier, false, "abKundecd", 7},                    // the customer's row wins
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        edit->setReadOnly(c.readOnly);
        edit->setText("abXYcd");
        // Selects "XY", so a replacement leaves "ab" and "cd" around the new text. Text and
        // selection are set again for each case because the one before may have changed them.
        edit->setSelection(2, 2);
        QTest::keyClick(edit, c.key, c.mods);
        EXPECT_EQ(edit->text(), QString::fromLatin1(c.result));
        if (c.caret >= 0) {
            EXPECT_EQ(edit->cursorPosition(), c.caret);
            EXPECT_FALSE(edit->hasSelectedText());
        }
    }
    // F5 of the customer K2 belongs to another customer: nothing.
    bool found = true;
    // found starts as true, so the check below passes only if the call itself sets it to false.
    QorDBControls::ShortcutTextFor(116, Qt::ControlModifier, &found);
    EXPECT_FALSE(found);
    // The customer is static and would otherwise carry over into later tests.
    TQorDM_Gorvath::ShortcutCustomer.clear();
}

TEST_F(Framework, DisabledLookAndExitsOfNonEdits)
{
    auto* edit = add<TQorEdit>("ed", 0);
    EXPECT_FALSE(QorDBControls::TAVRIN_GetDisabled(edit));
    // Colour, focus policy and read-only state together make the disabled look, while the widget
    // is still enabled for Qt.
    edit->SetStyleColor(QorDBControls::DisabledQColor());
    edit->setFocusPolicy(Qt::NoFocus);
    edit->setReadOnly(true);
    EXPECT_TRUE(QorDBControls::TAVRIN_GetDisabled(edit));
    EXPECT_TRUE(edit->GetDisabled());
    // A widget that Qt itself has disabled is not reported, even though the three properties are
    // still set.
    edit->setEnabled(false);
    EXPECT_FALSE(QorDBControls::TAVRIN_GetDisabled(edit));
    // Enabled again first, so that the disabled state checked next can only come from SetDisabled.
    edit->setEnabled(true);
    edit->SetDisabled();
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_TRUE(edit->GetEnabledSetEnabled_And_PropertyEnabled_Implemented_Check());

    auto* button = new TTestButton(form);
    button->SetMyControl(ctrl);
    // Neither the exit nor the save may reach the button, although it has a controller and reports
    // a user change.
    QorDBControls::TavrinExit(button);
    QorDBControls::Tavrin_LastValue_Save(button);
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(button->saved, 0);
}

TEST_F(Framework, MemoWindowHookAndCaption)
{
    // The hook is global: it is emptied here to get the exception, and again after use so that no
    // later test inherits this constructor.
    QorDBControls::GetMemoFormConstructor = nullptr;
    EXPECT_THROW(QorDBControls::CreateMemoForm(form), Exception);
    QorDBControls::GetMemoFormConstructor = [](QObject* owner) { return new TAbstractMemoForm(owner); };
    TAbstractMemoForm* memo = QorDBControls::CreateMemoForm(form);
    EXPECT_EQ(memo->GetModulName(), QStringLiteral("TAbstractMemoForm"));
    // Once set, this name takes the place of the class name as the module name.
    memo->AlternativeClassName = "TAbstractMemoForm_F2Kunden";
    EXPECT_EQ(memo->GetModulName(), QStringLiteral("TAbstractMemoForm_F2Kunden"));
    QorDBControls::GetMemoFormConstructor = nullptr;

    // A field without a display label gets the general caption with its field name appended; a
    // label replaces the whole caption.
    TField plain(ftMemo, "kd_text");
    EXPECT_EQ(QorDBControls::MemoCaption(&plain), QStringLiteral("Zusatztext  ~ kd_text"));
    plain.SetDisplayLabel("Bemerkung");
    EXPECT_EQ(QorDBControls::MemoCaption(&plain), QStringLiteral("Bemerkung"));
}

TEST_F(Framework, ControlsAreCreatedByClassNameWithTheirOwner)
{
    for (const char* cls : {"TQorEdit", "TQorDBEdit", "TQorCheckBox", "TQorDBCheckBox", "TQorDateEdit",
                            "TQorDBDateEdit", "TQorDBTimeEdit", "TQorTimeEdit", "TQorPickEdit", "TQorDBPickEdit",
                            "TQorDataSource"}) {
        QObject* o = ClassRegistry::Create(QString::fromLatin1(cls), form);
        // Stops the test on a class that is not registered, before the pointer is used below.
        ASSERT_NE(o, nullptr) << cls;
        // Compares the exact class name, so a name registered for a base or sibling class fails.
        EXPECT_STREQ(o->metaObject()->className(), cls);
        EXPECT_EQ(Components::Owner(o), form) << cls;
        // The owner is checked for every object, the parent widget only for those that are
        // widgets.
        if (auto* w = qobject_cast<QWidget*>(o))
            EXPECT_EQ(w->parentWidget(), form) << cls;
    }
    EXPECT_EQ(QorDBControls::PaletteGroups().size(), 2);
    EXPECT_EQ(QorDBControls::PalettePage, QStringLiteral("Tavrin-Controls"));
}

} // namespace

#include "FrameworkTest.moc"
