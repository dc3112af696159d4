// The settings model: the definitions read from `SettingsDyn`, the owner search, the
// read-only rule, and values moving between controls and the settings store.
#include "tests/settings/SettingsFixture.h"

#include "System/UDynSettings.h"
#include "System/UTavrinEinstellungenDyn.Controls.h"
#include "outside/Gorvath280/TavrinCommon.DynSettings.h"
#include "outside/Gorvath280/TavrinCommon.Settings.h"
#include "platform/core/Exception.h"
#include "platform/widgets/PageControl.h"

namespace {

// Answers queued through answers.Then before the call that opens the message box, since the call
// does not return until the box is answered.
constexpr int kOK = 1;
constexpr int kYes = 6;
constexpr int kNo = 7;

// A page that refuses to load.
class TBrokenFrame : public QWidget, public IDynSettingsFrame
{
public:
    using QWidget::QWidget;
    void SaveSettings() override { ++saves; }
    // This text must reach the user behind the "TDynSettings.Load: " prefix.
    void LoadSettings() override { throw Exception(QStringLiteral("Seite kaputt")); }
    bool isLoading() override { return false; }
    bool isChanged() override { return changed; }
    int saves = 0;
    // Reports itself as changed from the start, so a count of zero saves cannot be explained by a
    // page with nothing to save.
    bool changed = true;
};

} // namespace

// Gives each test a page control with a single page, on which it registers just the controls it
// needs instead of building them from definitions.
class DynSettingsModel : public SettingsTest
{
protected:
    void SetUp() override
    {
        // Comes first, because the page control is placed on the main form that the base fixture
        // provides.
        SettingsTest::SetUp();
        pages = new TKitPageControl(mainForm);
        page = new TKitTabSheet(pages);
        page->SetPageControl(pages);
        // Matches the PageIndex 0 that the records below are registered with.
        pages->SetActivePageIndex(0);
    }

    // A record as the dialog registers it, on the active page.
    template <class C>
    C* Control(TDynSettings& s, const QString& name, const QString& settingsName, TItemTypes type)
    {
        auto* c = new C(page);
        c->setObjectName(name);
        c->SettingsName = settingsName;
        TComponentStatus st;
        st.PageIndex = 0;
        st.Component = c;
        st.SettingsName = settingsName;
        st.SettingsType = type;
        st.Changed = false;
        // The record starts as never filled. Load has to succeed for a control before Save may
        // write it, so the tests load first.
        st.Loaded = false;
        s.Components().insert(name, st);
        return c;
    }

    // The controls are not wired to the model here, so setting a value marks nothing by itself.
    // This sets the flag of every record and the model's own, including controls left untouched or
    // never loaded, and is needed before each save that is meant to write.
    void MarkChanged(TDynSettings& s)
    {
        for (TComponentStatus& st : s.Components())
            st.Changed = true;
        s.SetChanged(true);
    }

    // Reads the table directly and so goes round the settings cache. Empty text is taken to mean
    // that nothing was stored under the name.
    QString Setting(const QString& name)
    {
        return db.scalar(QStringLiteral("SELECT s_inha FROM settings WHERE s_vari = %1").arg(Lit(name))).toString();
    }

    TKitPageControl* pages = nullptr;
    TKitTabSheet* page = nullptr;
};

TEST_F(DynSettingsModel, TypeNamesAndRootId)
{
    struct Case { const char* name; int expected; };
    // An unknown name gives 255, whereas an empty one gives 0 just as "Undefined" does. "menuitem"
    // shows that letter case does not matter.
    const Case cases[] = {{"Foo", 255}, {"", 0}, {"Integer", 14}, {"menuitem", 2}, {"MultiEnum", 18}, {"Undefined", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(int(UDynSettings::ItemTypeFromName(QString::fromLatin1(c.name))), c.expected) << c.name;

    {
        TDynSettings none(nullptr, pages, {});
        EXPECT_EQ(none.RootId(), -1);
    }
    // The arguments are id, type, parent id and title, then optionally the setting's name, its
    // type and the configuration text.
    Row(3, QStringLiteral("Group"), 0, QStringLiteral("settings"));
    // The title still matches, so only the deleted mark can keep this row from being taken as the
    // root.
    db.exec(QStringLiteral("UPDATE settingsdyn SET sd_deleted = true WHERE sd_id = 3"));
    {
        TDynSettings deleted(nullptr, pages, {});
        EXPECT_EQ(deleted.RootId(), -1);
    }
    // The root is recognised by its title in any letter case, even with an empty type.
    Row(7, QString(), 0, QStringLiteral("SETTINGS"));
    Row(8, QStringLiteral("Foo"), 7, QStringLiteral("odd"), {}, QStringLiteral("Bar"));
    TDynSettings s(nullptr, pages, {});
    EXPECT_EQ(s.RootId(), 7);
    const TItem odd = s.ItemById(8);
    EXPECT_EQ(int(odd.iType), 255);
    EXPECT_EQ(int(odd.SettingsType), 255);
    // The number 255 no longer tells which type was meant, so the name is kept beside it with the
    // prefix "it": "Bar" becomes "itBar".
    EXPECT_EQ(odd.SettingsTypeName, QStringLiteral("itBar"));
    EXPECT_EQ(odd.Titel, QStringLiteral("odd"));
    EXPECT_EQ(odd.TextNr, -1);
}

// Parents come before their children whatever their ids; a module keeps its own items and
// their ancestors, with link name and read-only flag from the item's configuration.
TEST_F(DynSettingsModel, FullListOrderAndModule)
{
    // The tree is 5 with the pages 30 and 40 below it, 11 under 30 and 12 under 40. Rows are added
    // out of order, and both children have smaller ids than their parents, so sorting by id alone
    // would fail.
    Row(5, QStringLiteral("Group"), 0, QStringLiteral("Allgemein"));
    Row(40, QStringLiteral("MenuItem"), 5, QStringLiteral("Kasse"), {}, {},
        QStringLiteral("[modul_settings]\nname=TFormKasse\nreadonly=True\n"));
    Row(12, QStringLiteral("Edit"), 40, QStringLiteral("Kreis"), QStringLiteral("KasseKreis"), QStringLiteral("Integer"));
    Row(30, QStringLiteral("MenuItem"), 5, QStringLiteral("Druck"));
    Row(11, QStringLiteral("CheckBox"), 30, QStringLiteral("Vorschau"), QStringLiteral("DruckVorschau"), QStringLiteral("Boolean"));

    TDynSettings all(nullptr, pages, {});
    QList<int> ids;
    for (int i = 0; i < all.ItemsCount(); ++i)
        ids << all.Item(i).ID;
    // A branch is finished before its next sibling begins: 5, then 30 with 11, then 40 with 12.
    EXPECT_EQ(ids, (QList<int>{5, 30, 11, 40, 12}));
    EXPECT_EQ(all.ItemById(12).MainParentId, 40);
    EXPECT_EQ(all.ItemById(40).ModulVerlinkung.Name, QStringLiteral("TFormKasse"));
    EXPECT_TRUE(all.ItemById(40).ModulVerlinkung.ReadOnly);
    // 12 is answered by the page above it and 40 by itself. The top group has no owner and yields
    // -2, unlike the -1 of a missing root.
    EXPECT_EQ(all.MenuItemParent(12, true), 40);
    EXPECT_EQ(all.MenuItemParent(40, false), 40);
    EXPECT_EQ(all.MenuItemParent(5, true), -2);

    // The module name is matched without regard to letter case.
    TDynSettings kasse(nullptr, pages, QStringLiteral("tformkasse"));
    ids.clear();
    for (int i = 0; i < kasse.ItemsCount(); ++i)
        ids << kasse.Item(i).ID;
    // 5 stays as the ancestor of the linked page 40, while 30 and its child 11 are left out.
    EXPECT_EQ(ids, (QList<int>{5, 40, 12}));

    const TItems page40 = all.items_load(40);
    ASSERT_EQ(page40.size(), 1);
    EXPECT_EQ(page40.at(0).ID, 12);
    // The position refers to the full list, not to the one returned: 40 stands at index 3 of 5,
    // 30, 11, 40, 12.
    EXPECT_EQ(page40.at(0).ParentItemPos, all.ItemPosByID(40));
}

// A self-parent or a loop in the definitions ends the owner search with "not found".
TEST_F(DynSettingsModel, MenuItemParentSelfParentAndLoop)
{
    PlainFullListStatement();
    Row(2, QStringLiteral("MenuItem"), 0, QStringLiteral("Seite"));
    Row(3, QStringLiteral("Edit"), 2, QStringLiteral("gut"));
    // Three kinds of broken parents follow: an item that is its own parent, a loop of 11 and 12
    // that contains a group box, and a loop of 13 and 14 without any possible owner.
    Row(10, QStringLiteral("Edit"), 10, QStringLiteral("selbst"));
    Row(11, QStringLiteral("Edit"), 12, QStringLiteral("a"));
    Row(12, QStringLiteral("GroupBox"), 11, QStringLiteral("b"));
    Row(13, QStringLiteral("Edit"), 14, QStringLiteral("c"));
    Row(14, QStringLiteral("Edit"), 13, QStringLiteral("d"));
    TDynSettings s(nullptr, pages, {});
    // With a row missing from the list, -2 below could merely mean an unknown id instead of a
    // search that ended.
    ASSERT_EQ(s.ItemsCount(), 7);
    EXPECT_EQ(s.MenuItemParent(3, true), 2);
    EXPECT_EQ(s.MenuItemParent(10, false), -2);
    EXPECT_EQ(s.MenuItemParent(10, true), -2);
    // 14 leads to 13 and 13 leads back to 14, so following parents without a stop would never
    // return.
    EXPECT_EQ(s.MenuItemParent(14, false), -2);
    EXPECT_EQ(s.MenuItemParent(13, true), -2);
    // The group box stands after its child: found only from itself.
    EXPECT_EQ(s.MenuItemParent(12, false), 12);
    EXPECT_EQ(s.MenuItemParent(11, false), -2);
}

TEST_F(DynSettingsModel, ReadOnlyRule)
{
    Row(5, QStringLiteral("Group"), 0, QStringLiteral("Allgemein"));
    // The flag is written as 1 here, as F below and as True in the list test; all three spellings
    // have to be understood.
    Row(20, QStringLiteral("MenuItem"), 5, QStringLiteral("A"), {}, {}, QStringLiteral("[modul_settings]\nname=ModA\nreadonly=1"));
    Row(21, QStringLiteral("Edit"), 20, QStringLiteral("a1"), QStringLiteral("SetA"), QStringLiteral("String"));
    Row(30, QStringLiteral("MenuItem"), 5, QStringLiteral("B"), {}, {}, QStringLiteral("[modul_settings]\nname=ModB\nreadonly=F"));
    Row(31, QStringLiteral("Edit"), 30, QStringLiteral("b1"), QStringLiteral("SetB"), QStringLiteral("String"));

    // modul is the module the settings are opened for; empty opens them all, and then a page's own
    // link does not make its items read-only for an administrator.
    struct Case { bool plainUser; bool develop; const char* modul; int item; bool readOnly; };
    const Case cases[] = {
        {false, false, "", 21, false},    // administrator: everything writable
        {false, false, "ModA", 21, true}, // the main parent's link is read-only
        {false, false, "ModB", 31, false},
        {true, false, "", 21, true},      // a plain user on a production system
        {true, false, "ModB", 31, true},  // a writable link does not lift the general rule
        {true, false, "ModA", 20, true},  // no main parent: the general rule (never writable for everybody)
        {true, true, "", 31, false},      // a development system
    };
    // The login is switched once and not back, so the administrator cases must stand before those
    // of the plain user.
    bool plain = false;
    for (const Case& c : cases) {
        if (c.plainUser && !plain) {
            LoginPlainUser();
            plain = true;
        }
        // Removed in each round, so that a development flag set by one case does not carry over to
        // the next.
        db.exec(QStringLiteral("DELETE FROM settings WHERE s_vari = 'IsDevelopSystem'"));
        if (c.develop)
            db.exec(QStringLiteral("INSERT INTO settings (s_vari, s_inha) VALUES ('IsDevelopSystem', 'T')"));
        // The row was changed by plain SQL, which the cache does not notice; without this the
        // model could still go by the previous case's value.
        TDM1::Cache_ClearSettingCache();
        TDynSettings s(nullptr, pages, QString::fromLatin1(c.modul));
        const int pos = s.ItemPosByID(c.item);
        // A module's list leaves out foreign items, so each case must name an item its module
        // contains.
        ASSERT_GE(pos, 0) << c.item;
        EXPECT_EQ(s.isReadOnly(s.Item(pos)), c.readOnly) << "user " << c.plainUser << " modul " << c.modul << " item " << c.item;
    }
}

TEST_F(DynSettingsModel, SysLogLevelPickList)
{
    db.exec(QStringLiteral("INSERT INTO settings (s_vari, s_inha) VALUES ('SysLogLevel', 'pllWarning')"));
    TDynSettings s(nullptr, pages, {});
    // Registered as a string, yet the stored value is neither the index nor the shown text: it is
    // the entry with "pll" in front, so pllWarning selects Warning at index 2. The pick edit for
    // Zahl further down stores its index.
    auto* pick = Control<TQorPickEditEx>(s, QStringLiteral("PickEdit_1"), QStringLiteral("SysLogLevel"), itString);
    pick->SetItems({QStringLiteral("Fatal"), QStringLiteral("Error"), QStringLiteral("Warning"), QStringLiteral("Info"),
                    QStringLiteral("Debug"), QStringLiteral("Verbose"), QStringLiteral("Always")});
    ASSERT_TRUE(s.Load());
    EXPECT_EQ(pick->currentIndex(), 2);

    // Index 4 is Debug, stored as pllDebug.
    pick->setCurrentIndex(4);
    MarkChanged(s);
    ASSERT_TRUE(s.Save(-1));
    EXPECT_EQ(Setting(QStringLiteral("SysLogLevel")), QStringLiteral("pllDebug"));

    // No selection writes nothing.
    pick->setCurrentIndex(-1);
    MarkChanged(s);
    ASSERT_TRUE(s.Save(-1));
    EXPECT_EQ(Setting(QStringLiteral("SysLogLevel")), QStringLiteral("pllDebug"));

    // An unknown stored name selects nothing.
    db.exec(QStringLiteral("UPDATE settings SET s_inha = 'laut' WHERE s_vari = 'SysLogLevel'"));
    // The new value came in past the cache, so without clearing it Load could still find pllDebug.
    TDM1::Cache_ClearSettingCache();
    MarkChanged(s);
    ASSERT_TRUE(s.Load());
    EXPECT_EQ(pick->currentIndex(), -1);
}

TEST_F(DynSettingsModel, ComboBoxStundChangesTheColumnDefault)
{
    // Asks the PostgreSQL catalog for the column's real default, which only DDL changes;
    // tablefieldinfo merely records one.
    const QString defaultSql = QStringLiteral(
        "SELECT pg_get_expr(d.adbin, d.adrelid) FROM pg_attrdef d JOIN pg_attribute a ON a.attrelid = d.adrelid "
        "AND a.attnum = d.adnum WHERE d.adrelid = 'op2'::regclass AND a.attname = 'o2_zeinh_tr'");
    // The record now says 4 while the column itself still has 1. This difference is what makes an
    // unnecessary ALTER visible later.
    db.exec(QStringLiteral("UPDATE tablefieldinfo SET def = '4' WHERE tablename = 'op2' AND field = 'o2_zeinh_tr'"));
    TDynSettings s(nullptr, pages, {});
    auto* pick = Control<TQorPickEditEx>(s, QStringLiteral("PickEdit_2"), QStringLiteral("ComboBoxStund"), itString);
    pick->SetItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5"),
                    QStringLiteral("6")});
    ASSERT_TRUE(s.Load());
    // The default 4 selects index 3, the default being one more than the index.
    EXPECT_EQ(pick->currentIndex(), 3);

    // Index 3 over the default 4: nothing to change, no DDL.
    MarkChanged(s);
    ASSERT_TRUE(s.Save(-1));
    // Had the save run its DDL, the column would now have 4.
    EXPECT_EQ(db.scalar(defaultSql).toString(), QStringLiteral("1"));

    pick->setCurrentIndex(4);
    MarkChanged(s);
    ASSERT_TRUE(s.Save(-1));
    EXPECT_EQ(db.scalar(defaultSql).toString(), QStringLiteral("5"));
    // Both places must move together, or the next load would show the old choice.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT def FROM tablefieldinfo WHERE field = 'o2_zeinh_tr'")).toString(), QStringLiteral("5"));
    // The value lives in the column default alone; no setting of that name is written.
    EXPECT_TRUE(Setting(QStringLiteral("ComboBoxStund")).isEmpty());
}

TEST_F(DynSettingsModel, KasseKreisSetsTheSequenceWithoutDroppingIt)
{
    TDynSettings s(nullptr, pages, {});
    auto* edit = Control<TQorEditEx>(s, QStringLiteral("intEdit_3"), QStringLiteral("KasseKreis"), itInteger);
    ASSERT_TRUE(s.Load());
    EXPECT_EQ(edit->text(), QStringLiteral("1"));

    edit->setText(QStringLiteral("1000"));
    MarkChanged(s);
    ASSERT_TRUE(s.Save(-1));
    // The number typed is the next one issued. nextval also uses it up, so every check in this
    // test moves the sequence on by one, and the later expected values count that in.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT nextval('belkopf_be_bnr_kasse_seq')")).toLongLong(), 1000);
    // Dropping and recreating the sequence would give it a new oid and lose the rights granted on
    // it, so the oid is compared again after the saves.
    const QString oid = db.scalar(QStringLiteral("SELECT 'belkopf_be_bnr_kasse_seq'::regclass::oid")).toString();

    // Empty text: refused, the sequence untouched.
    edit->setText(QString());
    MarkChanged(s);
    answers.Then(kOK);
    EXPECT_FALSE(s.Save(-1));
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_TRUE(answers.shown.last().Text.startsWith(QStringLiteral("TDynSettings.Save: KasseKreis")));
    // 1000 was taken by the check above, so 1001 shows that the refused save changed nothing.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT nextval('belkopf_be_bnr_kasse_seq')")).toLongLong(), 1001);

    // A number already issued asks; No keeps the sequence, Yes sets it.
    edit->setText(QStringLiteral("1001"));
    MarkChanged(s);
    answers.Then(kNo);
    // Declining is not a failure: Save returns true and the sequence goes on to 1002.
    EXPECT_TRUE(s.Save(-1));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT nextval('belkopf_be_bnr_kasse_seq')")).toLongLong(), 1002);
    // The text is still 1001, but the save before counted as done, so the control has to be marked
    // again.
    MarkChanged(s);
    answers.Then(kYes);
    EXPECT_TRUE(s.Save(-1));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT nextval('belkopf_be_bnr_kasse_seq')")).toLongLong(), 1001);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT 'belkopf_be_bnr_kasse_seq'::regclass::oid")).toString(), oid);
    EXPECT_TRUE(Setting(QStringLiteral("KasseKreis")).isEmpty());

    // A missing sequence is created with the start.
    db.exec(QStringLiteral("DROP SEQUENCE belkopf_be_bnr_kasse_seq"));
    edit->setText(QStringLiteral("500"));
    MarkChanged(s);
    // No answer is queued, as a sequence that does not exist has issued no number to ask about.
    EXPECT_TRUE(s.Save(-1));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT nextval('belkopf_be_bnr_kasse_seq')")).toLongLong(), 500);
}

TEST_F(DynSettingsModel, ValuesRoundTripAndUnchangedSaveClearsTheCache)
{
    // One setting for each way of storing: plain text, T or F, a decimal number and the index of a
    // list entry.
    db.exec(QStringLiteral("INSERT INTO settings (s_vari, s_inha) VALUES ('Txt', 'abc'), ('Flag', 'T'), ('Betrag', '12.345'), "
                           "('Zahl', '7')"));
    TDynSettings s(nullptr, pages, {});
    auto* txt = Control<TQorEditEx>(s, QStringLiteral("strEdit_1"), QStringLiteral("Txt"), itString);
    // Normal case keeps the lower-case text as it is, so that it can be compared exactly.
    txt->SetCharCase(ecNormal);
    auto* flag = Control<TQorCheckBoxEx>(s, QStringLiteral("CheckBox_2"), QStringLiteral("Flag"), itBoolean);
    auto* amount = Control<TQorEditEx>(s, QStringLiteral("Edit_3"), QStringLiteral("Betrag"), itNumeric);
    amount->SetNumeric(true);
    // Three decimals are needed to hold 12.345 in full.
    amount->SetNumDigits(3);
    auto* number = Control<TQorPickEditEx>(s, QStringLiteral("PickEdit_4"), QStringLiteral("Zahl"), itInteger);
    number->SetItems({QStringLiteral("a"), QStringLiteral("b")});
    ASSERT_TRUE(s.Load());
    EXPECT_EQ(txt->text(), QStringLiteral("abc"));
    EXPECT_TRUE(flag->isChecked());
    EXPECT_EQ(amount->NumericDecimal().ToString(), QStringLiteral("12.345"));
    EXPECT_EQ(number->currentIndex(), -1); // 7 is no entry

    // Quoting characters of SQL patterns and a character outside ASCII must reach the table
    // unaltered.
    txt->setText(QStringLiteral("x@%_€"));
    flag->setChecked(false);
    number->setCurrentIndex(1);
    MarkChanged(s);
    ASSERT_TRUE(s.Save(-1));
    EXPECT_EQ(Setting(QStringLiteral("Txt")), QStringLiteral("x@%_€"));
    EXPECT_EQ(Setting(QStringLiteral("Flag")), QStringLiteral("F"));
    // Not edited but marked as changed, so it was written back; the number must survive that
    // without rounding or another decimal separator.
    EXPECT_EQ(Setting(QStringLiteral("Betrag")), QStringLiteral("12.345"));
    EXPECT_EQ(Setting(QStringLiteral("Zahl")), QStringLiteral("1"));

    // Nothing changed: nothing written, but the cache is cleared.
    EXPECT_EQ(TavrinCommon::GetSetting(QStringLiteral("Txt")), QStringLiteral("x@%_€"));
    db.exec(QStringLiteral("UPDATE settings SET s_inha = 'from elsewhere' WHERE s_vari = 'Txt'"));
    ASSERT_EQ(TavrinCommon::GetSetting(QStringLiteral("Txt")), QStringLiteral("x@%_€")); // cached
    // Nothing has been marked since the last save. The table keeping the foreign value shows that
    // no control was written, and the next read finding it shows that the cache is gone.
    ASSERT_TRUE(s.Save(-1));
    EXPECT_EQ(Setting(QStringLiteral("Txt")), QStringLiteral("from elsewhere"));
    EXPECT_EQ(TavrinCommon::GetSetting(QStringLiteral("Txt")), QStringLiteral("from elsewhere"));
}

// A load that fails part-way: the controls after the failure were never filled, so a save
// must not write them over the stored settings.
TEST_F(DynSettingsModel, LoadFailingPartWayThenSaveKeepsLaterSettings)
{
    db.exec(QStringLiteral("INSERT INTO settings (s_vari, s_inha) VALUES ('S1', 'one'), ('S3', 'three')"));
    TDynSettings s(nullptr, pages, {});
    auto* first = Control<TQorEditEx>(s, QStringLiteral("A_Edit"), QStringLiteral("S1"), itString);
    first->SetCharCase(ecNormal);
    auto* frame = new TBrokenFrame(page);
    frame->setObjectName(QStringLiteral("B_Frame"));
    // Registered by hand, because the helper sets a settings name on the control and a frame has
    // none.
    TComponentStatus fs;
    fs.PageIndex = 0;
    fs.Component = frame;
    fs.Changed = false;
    s.Components().insert(frame->objectName(), fs);
    // The three names sort in the order of creation, so the broken frame lies between the two
    // edits whether records are visited by name or by insertion.
    auto* third = Control<TQorEditEx>(s, QStringLiteral("C_Edit"), QStringLiteral("S3"), itString);
    third->SetCharCase(ecNormal);

    answers.Then(kOK);
    // The exception does not leave Load: it is shown in a box, and the caller gets false.
    EXPECT_FALSE(s.Load());
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_EQ(answers.shown.last().Text, QStringLiteral("TDynSettings.Load: Seite kaputt"));
    EXPECT_EQ(first->text(), QStringLiteral("one"));
    // Loading stopped at the frame, so this edit is empty although the store holds "three".
    EXPECT_TRUE(third->text().isEmpty());

    first->setText(QStringLiteral("eins"));
    // Marks the third edit and the frame too. Only the fact that they were never loaded now keeps
    // the empty text from replacing "three".
    MarkChanged(s);
    // Leaving out records that were not loaded is no error, so the save still succeeds and writes
    // the first edit.
    ASSERT_TRUE(s.Save(-1));
    EXPECT_EQ(Setting(QStringLiteral("S1")), QStringLiteral("eins"));
    EXPECT_EQ(Setting(QStringLiteral("S3")), QStringLiteral("three"));
    EXPECT_EQ(frame->saves, 0); // its load failed: never saved
}
