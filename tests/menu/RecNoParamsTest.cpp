// Record parameters from the context menu against a real database: the enumeration
// submenus of record-parameter items and their clicks (on a record and on a grid of
// parameter rows), the pivot-parameter items of a view over a pivot view with their
// handlers and input conversions, the pivot column set-up, and the typed store behind them.
#include "Komponenten/Controls/QorColumnHandler.h"
#include "Komponenten/Controls/QorDBGrid2.h"
#include "Komponenten/Controls/QorGridView.h"
#include "Komponenten/QorMainMenu.h"
#include "Komponenten/UBrevantPackage.h"
#include "outside/Fendril280/UDokument.h"
#include "outside/Fendril280/UTavrinClasses.h"
#include "outside/Gorvath280/QorDM_Gorvath.h"
#include "outside/Gorvath280/QorQuery.h"
#include "outside/Gorvath280/RecnoParams.h"
#include "outside/Gorvath280/TavrinCommon.Settings.h"
#include "platform/ui/Form.h"
#include "rtl/ULogHelper.h"
#include "tests/dialogs/ScriptedAnswerer.h"
#include "tests/menu/TestMenuGrid.h"
#include "tests/support/TestSession.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>

namespace {

// Snapshot of one sub item, taken by subItems(), so that a whole submenu can be compared with an
// expected list in a single EXPECT_EQ. That comparison and its failure text rely on operator== and
// PrintTo below.
struct ItemView {
    QString name;
    QString caption;
    bool checked;
    // True only when the item is a radio item and also sits in group 1.
    bool radio;
};

// Two articles, 7 and 8, with parameter definitions and values. Tests write to one record and use
// the other to show that nothing else changed. Items must be added and a popup component set
// before BuildRunTimeItems, because sub items exist only after that call.
class RecNoParamsMenu : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The pivot input dialog reads and shows numbers and dates in this locale (2,5 and
        // 31.12.2024), so the expected texts depend on it. TearDown sets the C locale again for
        // later tests.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // The path lies in the temporary directory, and TearDown resets it to an empty one before
        // that directory is removed.
        TavrinCommon::SetLocalStoreFile(store.filePath("lastvalues.ini"));
        dm = ConnectTestSession(db);
        UBrevantPackage::PackageInitialize();
        db.exec("CREATE TABLE artikel (dbrid bigint PRIMARY KEY, ak_nr varchar(20))");
        db.exec("INSERT INTO artikel VALUES (7, 'A-7'), (8, 'A-8')");
        // The definitions include the edge cases: a type in lower case ('ptenum') that must still
        // count as an enumeration, a name with a dot, an enumeration without codes ('leer') and a
        // parameter whose caption is NULL ('nobez').
        db.exec("INSERT INTO RecNoGroup (reg_pname, reg_bez, reg_paramtype, reg_exclusive) VALUES"
                " ('farbe', 'Farbe', 'ptENUM', true), ('tags', 'Merkmale', 'ptenum', false),"
                " ('a.b', 'Punkt', 'ptENUM', false), ('leer', 'Leer', 'ptENUM', false),"
                " ('flag', 'Flag', 'ptBOOLEAN', false), ('tri', 'Tri', 'ptTRISTATEBOOLEAN', false),"
                " ('menge', 'Menge', 'ptNUMERIC', false), ('datum', 'Datum', 'ptDATE', false),"
                " ('anzahl', 'Anzahl', 'ptINTEGER', false), ('nobez', NULL, 'ptVARCHAR', false)");
        // The codes are inserted out of rege_pos order, farbe as 1, 3, 2, so a submenu listing A,
        // B, C cannot owe its order to insertion.
        db.exec("INSERT INTO RecNoEnums (rege_reg_pname, rege_code, rege_bez, rege_pos) VALUES"
                " ('farbe', 'A', 'Rot', 1), ('farbe', 'C', 'Blau', 3), ('farbe', 'B', 'Grün', 2),"
                " ('tags', 'C', 'Cyan', 3), ('tags', 'A', 'Amber', 1), ('tags', 'B', 'Beige', 2),"
                " ('a.b', 'X', 'Ix', 0)");
        // farbe is exclusive but holds two codes here, which the warning in the first test needs.
        // The grid tests read these rows by r_id and count on farbe of record 7 coming first and
        // tags of record 8 second.
        db.exec("INSERT INTO RecNoKeyword (r_reg_pname, r_dbrid, r_value) VALUES ('farbe', 7, 'A,B'), ('tags', 8, 'B')");
        form.setObjectName("FormArt");
        query.setObjectName("qArt");
        // Sorting by dbrid makes record 7 the current one after Load. Tests that never call Locate
        // depend on that.
        query.SetSql("SELECT * FROM artikel ORDER BY dbrid");
        query.FSetSqlTable("artikel");
        query.Load();
        menu = new TQorPopupMenu(&form);
        menu->setObjectName("PopupArt");
    }
    // The package is finalized while the data module still exists, and the data module goes before
    // the db member it was connected to. The last check runs for each test, so scripted answers
    // left over count as a failure.
    void TearDown() override
    {
        UBrevantPackage::PackageFinalize();
        dm.reset();
        TavrinCommon::SetLocalStoreFile({});
        QLocale::setDefault(QLocale::c());
        EXPECT_TRUE(answers.ScriptDone());
    }

    // The object name given here is only temporary: BuildRunTimeItems renames the item to pu_ plus
    // the parameter name, with a dot turned into an underscore. For 'a.b' that means miab first
    // and pu_a_b afterwards.
    TQorMenuItem* addParamItem(const QString& pname)
    {
        auto* item = new TQorMenuItem(&form);
        item->setObjectName("mi" + QString(pname).remove(u'.'));
        item->_RecNoParams()->Enable = true;
        item->_RecNoParams()->SetPName(pname);
        menu->Items()->Add(item);
        return item;
    }
    // The menu pops up on a data-bound edit of the article record.
    void onRecord()
    {
        target = new TTestMenuGrid(&query, IQorMenuTarget::tkEdit, &form);
        target->menu = menu;
        menu->SetPopupComponent(target);
    }
    QString stored(const QString& pname, int dbrid)
    {
        const QVariant v = db.scalar(QStringLiteral("SELECT coalesce(r_value, '<null>') FROM RecNoKeyword WHERE r_reg_pname = '%1'"
                                                    " AND r_dbrid = %2").arg(pname).arg(dbrid));
        return v.isValid() ? v.toString() : QStringLiteral("<none>");
    }
    // Keeps the menu order, so tests may address entries by index. With a remove entry at index 0,
    // the first code is at index 1.
    static QList<ItemView> subItems(TMenuItem* parent)
    {
        QList<ItemView> out;
        for (TMenuItem* i : parent->Items())
            out.append({i->objectName(), i->Caption(), i->Checked(), i->RadioItem && i->GroupIndex == 1});
        return out;
    }
    // Finds a direct child by object name or by caption, and the first match wins. A miss is
    // reported with the name and gives nullptr, but ADD_FAILURE does not end the test by itself.
    TQorMenuItem* sub(TMenuItem* parent, const QString& name)
    {
        for (TMenuItem* i : parent->Items())
            if (i->objectName() == name || i->Caption() == name)
                return qobject_cast<TQorMenuItem*>(i);
        ADD_FAILURE() << "no item " << name.toStdString();
        return nullptr;
    }

    QTemporaryDir store;
    TestDatabase db;
    std::unique_ptr<TDM1> dm;
    ScriptedAnswerer answers;
    TForm form;
    TQorClass2 query;
    TQorPopupMenu* menu = nullptr;
    TTestMenuGrid* target = nullptr;
};

// Must stay in the same namespace as ItemView, since QList's comparison finds it through the
// argument type.
bool operator==(const ItemView& a, const ItemView& b)
{
    return a.name == b.name && a.caption == b.caption && a.checked == b.checked && a.radio == b.radio;
}
// GoogleTest picks this up by argument type and prints a failed entry as, for example,
// pu_farbe_0|A=Rot|1|1 instead of raw bytes.
void PrintTo(const ItemView& v, std::ostream* os)
{
    *os << v.name.toStdString() << "|" << v.caption.toStdString() << "|" << v.checked << "|" << v.radio;
}

TEST_F(RecNoParamsMenu, ExclusiveParameterShowsStoredCodesAndClicksReplaceOrRemoveThem)
{
    TQorMenuItem* farbe = addParamItem("farbe");
    TQorMenuItem* menge = addParamItem("menge");
    onRecord();
    menu->BuildRunTimeItems();

    EXPECT_EQ(farbe->objectName(), QStringLiteral("pu_farbe"));
    EXPECT_EQ(farbe->Caption(), QStringLiteral("Farbe"));
    EXPECT_TRUE(farbe->RecNoExclusive());
    EXPECT_FALSE(menge->Visible()); // not an enumeration
    // Captions have the form code=text. A and B are both checked although they are radio items,
    // because the stored text is "A,B" and the marks show what is stored.
    const QList<ItemView> expected = {{"pu_farbe_del", "Entfernen", false, false},
                                      {"pu_farbe_0", "A=Rot", true, true},
                                      {"pu_farbe_1", "B=Grün", true, true},
                                      {"pu_farbe_2", "C=Blau", false, true}};
    EXPECT_EQ(subItems(farbe), expected);
    EXPECT_EQ(farbe->Items().first()->ImageIndex(), 41);

    // Two codes of an exclusive parameter: the user is warned, and No means "do not write".
    answers.Then(mrNo);
    // Starts as true so that the false below can only have been set by the call, after the
    // scripted No.
    bool confirmed = true;
    EXPECT_EQ(farbe->GetEnumsString(&confirmed), QStringLiteral("A,B"));
    EXPECT_FALSE(confirmed);
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_EQ(answers.shown[0].Text, QStringLiteral("Enum-Exclusiv hat mehrere Werte!"));

    // A is already checked, yet the click does not switch it off: for an exclusive parameter a
    // click replaces the whole text, so "A,B" becomes "A". The check marks follow at once, without
    // a new build.
    sub(farbe, "pu_farbe_0")->Click();
    EXPECT_EQ(stored("farbe", 7), QStringLiteral("A"));
    EXPECT_EQ(subItems(farbe)[1].checked, true);
    EXPECT_EQ(subItems(farbe)[2].checked, false);

    sub(farbe, "pu_farbe_2")->Click();
    EXPECT_EQ(stored("farbe", 7), QStringLiteral("C"));

    menu->BuildRunTimeItems(); // the sub items are built anew, from the stored value
    // Still four entries after the second build, so the old sub items were replaced and not added
    // to.
    EXPECT_EQ(subItems(farbe).size(), 4);
    EXPECT_TRUE(subItems(farbe)[3].checked);
    sub(farbe, "pu_farbe_del")->Click();
    EXPECT_EQ(stored("farbe", 7), QStringLiteral("<none>"));
    EXPECT_EQ(stored("farbe", 8), QStringLiteral("<none>"));
}

TEST_F(RecNoParamsMenu, NonExclusiveParameterTogglesCodesAndRemovesTheLast)
{
    TQorMenuItem* tags = addParamItem("tags");
    TQorMenuItem* dotted = addParamItem("a.b");
    onRecord();
    // The record must be current before the build, because both the check marks and the later
    // writes go by it.
    query.Locate("dbrid", 8);
    menu->BuildRunTimeItems();

    const QList<ItemView> expected = {{"pu_tags_0", "A=Amber", false, false},
                                      {"pu_tags_1", "B=Beige", true, false},
                                      {"pu_tags_2", "C=Cyan", false, false}};
    EXPECT_EQ(subItems(tags), expected); // in rege_pos order, no remove entry
    EXPECT_EQ(dotted->objectName(), QStringLiteral("pu_a_b"));
    ASSERT_EQ(dotted->Count(), 1);
    EXPECT_EQ(dotted->Item(0)->objectName(), QStringLiteral("pu_a_b_0"));

    // Each click toggles one code, starting from the stored "B": B off leaves nothing and the row
    // is deleted, B on gives "B", C on gives "B,C", B off leaves "C", and C off deletes the row
    // again.
    const struct {
        const char* click;
        const char* after;
    } steps[] = {{"pu_tags_1", "<none>"}, {"pu_tags_1", "B"}, {"pu_tags_2", "B,C"}, {"pu_tags_1", "C"}, {"pu_tags_2", "<none>"}};
    for (const auto& step : steps) {
        sub(tags, step.click)->Click();
        EXPECT_EQ(stored("tags", 8), QLatin1String(step.after)) << step.click;
    }
    EXPECT_EQ(stored("tags", 7), QStringLiteral("<none>"));

    // Only the object name has the underscore; the value is stored under the real parameter name
    // with its dot.
    sub(dotted, "pu_a_b_0")->Click();
    EXPECT_EQ(stored("a.b", 8), QStringLiteral("X"));
}

TEST_F(RecNoParamsMenu, GridOfParameterRowsWorksOnTheRowUnderTheCursor)
{
    TQorClass2 rows;
    // One row per stored parameter value, so the parameter and the record to work on come from the
    // current row and not from an article query.
    rows.SetSql("SELECT dbrid, r_dbrid, r_reg_pname, r_value FROM RecNoKeyword ORDER BY r_id");
    rows.Load();
    auto* grid = new TTestMenuGrid(&rows, IQorMenuTarget::tkGridView, &form);
    grid->menu = menu;
    menu->SetPopupComponent(grid);
    // Set up for farbe, but in a grid of parameter rows the row decides. After the build on the
    // row of record 8 the item stands for tags.
    TQorMenuItem* item = addParamItem("farbe");
    // The test grid takes the focused column as a field index of the data set, not as a field
    // name.
    const auto column = [&](const char* field) { return rows.DataSetOf()->Fields().IndexOf(rows.FieldByName(field)); };

    // On a column other than r_value the item is hidden and gets no sub items.
    grid->focused = column("r_reg_pname");
    menu->BuildRunTimeItems();
    EXPECT_FALSE(item->Visible());
    EXPECT_EQ(item->Count(), 0);

    grid->focused = column("r_value");
    ASSERT_TRUE(rows.Locate("r_dbrid", 8));
    menu->BuildRunTimeItems();
    EXPECT_TRUE(item->Visible());
    EXPECT_TRUE(item->RecNoGridValue());
    EXPECT_EQ(item->_RecNoParams()->PName(), QStringLiteral("tags"));
    EXPECT_EQ(item->objectName(), QStringLiteral("pu_tags"));
    EXPECT_TRUE(sub(item, "pu_tags_1")->Checked());

    // Adds C to the "B" of the row under the cursor. The other row, farbe of record 7, has to keep
    // its two codes.
    sub(item, "pu_tags_2")->Click();
    EXPECT_EQ(stored("tags", 8), QStringLiteral("B,C"));
    EXPECT_EQ(stored("tags", 7), QStringLiteral("<none>"));
    EXPECT_EQ(stored("farbe", 7), QStringLiteral("A,B"));
}

TEST_F(RecNoParamsMenu, CodeListsSplitLikeTheSystemsCommaTexts)
{
    // The cases fix the splitting rules: case is ignored, a blank separates entries just as a
    // comma does ("A b" contains B), and quotes keep a blank inside one entry, so "x y" is found
    // there but x alone is not. An empty code in an empty list is no match, and AB does not match
    // A and B side by side.
    const struct {
        const char* code;
        const char* values;
        bool in;
    } cases[] = {{"a", "A,B", true},  {"B", "A b", true},   {"C", "A,B", false}, {"x y", "\"x y\",z", true},
                 {"x", "\"x y\",z", false}, {"", "", false}, {"AB", "A,B", false}};
    for (const auto& c : cases)
        EXPECT_EQ(TQorMenuItem::isCodeInString(QLatin1String(c.code), QString::fromUtf8(c.values)), c.in) << c.code << " in " << c.values;
}

// Adds a pivot view with one text column per parameter and a real grid control to the base
// fixture. Record 7 is the only selected row at the start, which the handlers require, since they
// refuse to write unless exactly one record is selected.
class PivotMenu : public RecNoParamsMenu
{
protected:
    void SetUp() override
    {
        RecNoParamsMenu::SetUp();
        // The unquoted names are folded to lower case by PostgreSQL, which is why the base table
        // is later expected as trecnoparam.pivot__by__artikel.
        db.exec("CREATE VIEW TRecNoParam.pivot__by__artikel AS SELECT a.dbrid AS RecNoParam_DBRID,"
                + columns() + " FROM artikel a");
        // Values are stored independently of the locale: True as a word and 2.5 with a point,
        // whatever the dialog shows. Record 8 gets neither, so its later state tells whether a
        // write went astray.
        db.exec("INSERT INTO RecNoKeyword (r_reg_pname, r_dbrid, r_value) VALUES ('flag', 7, 'True'), ('menge', 7, '2.5')");
        query.SetSql("SELECT a.dbrid, a.ak_nr, p.* FROM artikel a"
                     " JOIN TRecNoParam.pivot__by__artikel p ON p.RecNoParam_DBRID = a.dbrid ORDER BY a.dbrid");
        // The pivot items depend on this flag. With it off the menu gets only separators, as
        // WithoutExtendedFieldsInfoOnlyAWarning checks.
        query.FGetQuerySql()->ExtendedFieldsInfo = true;
        query.Load();
        // The list form's grid control with its view; the menu is the grid's.
        grid = new TQorDBGrid2(&form);
        grid->setObjectName("grdArt");
        view = new TQorGridView();
        view->SetName("tvArt");
        view->SetDataSource(&query);
        view->CreateAllColumns();
        grid->AddView(view);
        grid->SetPopupMenu(menu);
        view->DataController().SetMultiSelect(true);
        view->DataController().SelectRow(0, true);
        menu->_PivotViewItems = true;
        menu->SetPopupComponent(view);
    }
    // Each parameter becomes a subselect that gives NULL when the record has no such row. The
    // notparam column has no entry in RecNoGroup and must therefore never show up as a parameter.
    // tags and a.b are left out, so they get no pivot items either.
    static QString columns()
    {
        QStringList out;
        for (const char* p : {"farbe", "leer", "flag", "tri", "menge", "datum", "anzahl", "nobez"})
            out << QStringLiteral("(SELECT r_value FROM RecNoKeyword WHERE r_dbrid = a.dbrid AND r_reg_pname = '%1') AS %1").arg(p);
        out << QStringLiteral("'x'::text AS notparam");
        return out.join(u',');
    }
    TQorMenuItem* top(const QString& caption)
    {
        return sub(menu->Items(), caption);
    }
    // The focused column decides which pivot item becomes the default one.
    void focusColumn(const QString& field)
    {
        view->SetFocusedColumn(view->ColumnIndex(view->ColumnByFieldName(field)));
    }
    // Answers the input dialog with the text and OK; returns what the dialog showed.
    void answerInput(const QString& text)
    {
        // The callback runs only when the dialog opens, after this method has returned, so it
        // takes the text by value. It saves what stood in the edit before overwriting it, and it
        // stays installed until the next answerInput.
        answers.whileShown = [text](const TShownDialog& d) {
            if (auto* edit = d.Dialog ? d.Dialog->findChild<QLineEdit*>("edValue") : nullptr) {
                shownInitial() = edit->text();
                edit->setText(text);
            }
        };
        answers.Then(mrOk);
    }
    // Returns the message of the exception a click raised, or an empty string if there was none.
    // Exceptions of other types pass through to GoogleTest.
    static QString clickError(TMenuItem* item)
    {
        try {
            item->Click();
        } catch (const Exception& e) {
            return e.Message();
        }
        return {};
    }
    // One static text shared by all tests in the process. It keeps the start text of the last
    // input dialog, so read it right after the click it belongs to.
    static QString& shownInitial()
    {
        static QString text;
        return text;
    }

    TQorDBGrid2* grid = nullptr;
    TQorGridView* view = nullptr;
};

TEST_F(PivotMenu, OneItemPerParameterColumnByItsType)
{
    focusColumn("farbe");
    // Changed after the query was loaded with "A,B". Only B is expected to be checked, so without
    // a record parameter child the build must read the table and not the loaded row.
    db.exec("UPDATE RecNoKeyword SET r_value = 'B' WHERE r_reg_pname = 'farbe' AND r_dbrid = 7");
    menu->BuildRunTimeItems();

    QStringList captions;
    for (TMenuItem* i : menu->Items()->Items())
        captions << i->Caption();
    // A separator comes first, then the parameters in the order of the view's columns. nobez has
    // no reg_bez and falls back to its parameter name; notparam is absent.
    EXPECT_EQ(captions.mid(0, 9), QStringList({"-", "Farbe", "Leer", "Flag", "Tri", "Menge", "Datum", "Anzahl", "nobez"}));
    EXPECT_EQ(captions.mid(9).count("-"), captions.size() - 9); // only the link groups' separators follow

    // Here code captions read text (code), unlike the code=text of the submenus on a record. An
    // enumeration without codes gets the single entry none, a three-state parameter without a
    // value has NULL checked, and the listed types that ask for input carry image 13.
    const struct {
        const char* caption;
        const char* type;
        int image;
        bool isDefault;
        QStringList subs;
        QStringList checkedSubs;
    } cases[] = {
        {"Farbe", "ptENUM", -1, true, {"Rot (A)", "Grün (B)", "Blau (C)"}, {"Grün (B)"}},
        {"Leer", "ptENUM", -1, false, {"none"}, {}},
        {"Flag", "ptBOOLEAN", -1, false, {}, {}},
        {"Tri", "ptTRISTATEBOOLEAN", -1, false, {"True", "False", "NULL"}, {"NULL"}},
        {"Menge", "ptNUMERIC", 13, false, {}, {}},
        {"nobez", "ptVARCHAR", 13, false, {}, {}},
    };
    for (const auto& c : cases) {
        TQorMenuItem* item = top(c.caption);
        // Stops the test before a missing item would be dereferenced.
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->DataString, QLatin1String(c.type)) << c.caption;
        EXPECT_EQ(item->ImageIndex(), c.image) << c.caption;
        EXPECT_EQ(item->Default, c.isDefault) << c.caption;
        QStringList subs, checked;
        for (TMenuItem* s : item->Items()) {
            subs << s->Caption();
            if (s->Checked())
                checked << s->Caption();
        }
        EXPECT_EQ(subs, c.subs) << c.caption;
        EXPECT_EQ(checked, c.checkedSubs) << c.caption;
    }
    EXPECT_FALSE(top("Leer")->Item(0)->Enabled());
    EXPECT_TRUE(top("Flag")->AutoCheck);
    EXPECT_TRUE(top("Flag")->Checked());
    const QList<TMenuItem*> tri = top("Tri")->Items();
    // The handlers' values travel in DataValue as real variants: true, false and null. The
    // captions are only for display.
    EXPECT_EQ(qobject_cast<TQorMenuItem*>(tri[0])->DataValue, QVariant(true));
    EXPECT_EQ(qobject_cast<TQorMenuItem*>(tri[1])->DataValue, QVariant(false));
    EXPECT_TRUE(qobject_cast<TQorMenuItem*>(tri[2])->DataValue.isNull());
}

TEST_F(PivotMenu, HandlersWriteTheSelectedRecordOnly)
{
    menu->BuildRunTimeItems();
    // Choosing NULL stores a row with an empty text; it neither deletes the row nor stores a
    // database NULL. A null QString compares equal to an empty one, so the check fits.
    sub(top("Tri"), "NULL")->Click();
    EXPECT_EQ(stored("tri", 7), QString());
    sub(top("Tri"), "False")->Click();
    EXPECT_EQ(stored("tri", 7), QStringLiteral("False"));
    top("Flag")->Click(); // checked before: the automatic check clears it
    EXPECT_EQ(stored("flag", 7), QStringLiteral("False"));
    // The pivot item replaces the stored "A,B" as a whole with the chosen code.
    sub(top("Farbe"), "Blau (C)")->Click();
    EXPECT_EQ(stored("farbe", 7), QStringLiteral("C"));

    // The dialog starts with the stored 2.5 shown as 2,5, and the entered 1,5 goes back to the
    // table as 1.5.
    answerInput("1,5");
    top("Menge")->Click();
    EXPECT_EQ(shownInitial(), QStringLiteral("2,5"));
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_EQ(answers.shown[0].Caption, QStringLiteral("Menge (menge)"));
    EXPECT_EQ(answers.shown[0].Text, QStringLiteral("Wert eingeben"));
    EXPECT_EQ(stored("menge", 7), QStringLiteral("1.5"));

    answerInput("31.12.2024");
    top("Datum")->Click();
    EXPECT_EQ(stored("datum", 7), QStringLiteral("2024-12-31 00:00:00"));
    // After the new build the stored 2024-12-31 00:00:00 comes back into the dialog as 31.12.2024,
    // without its time part.
    menu->BuildRunTimeItems();
    answerInput("01.01.2025");
    top("Datum")->Click();
    EXPECT_EQ(shownInitial(), QStringLiteral("31.12.2024"));

    for (const char* p : {"flag", "tri", "farbe", "menge", "datum"})
        EXPECT_EQ(stored(p, 8), QStringLiteral("<none>")) << p;
}

TEST_F(PivotMenu, ValuesComeFromTheRecordParameterChildWhichIsRefreshedAfterAWrite)
{
    TRecNoParams child;
    // Loaded while flag is still True in the table. The update below bypasses the child, so the
    // two differ when the menu is built.
    child.Load(7);
    query.SetRecNoParamsChild(&child);
    db.exec("UPDATE RecNoKeyword SET r_value = 'False' WHERE r_reg_pname = 'flag' AND r_dbrid = 7");
    menu->BuildRunTimeItems();
    EXPECT_TRUE(top("Flag")->Checked()); // as the child holds it, not as the table does now

    sub(top("Tri"), "True")->Click();
    EXPECT_EQ(stored("tri", 7), QStringLiteral("True"));
    EXPECT_EQ(child.FindValueVarchar("tri"), QStringLiteral("True"));
    // The default passed in is true, so false can only come from the child having been loaded
    // again after the write to tri. That reload also brought in the change to flag made directly
    // in the table.
    EXPECT_FALSE(child.FindValueBool("flag", true));
    // The child is a local object and is destroyed before the fixture's query, so the query must
    // let go of it first.
    query.SetRecNoParamsChild(nullptr);
}

TEST_F(PivotMenu, BadInputAndWrongSelectionWriteNothing)
{
    menu->BuildRunTimeItems();
    // A date that does not exist, a word for an integer, two points in a number and an exponent.
    // Each must raise an error that quotes the entered text, before anything is written.
    const struct {
        const char* item;
        const char* text;
    } bad[] = {{"Datum", "31.02.2024"}, {"Anzahl", "abc"}, {"Menge", "1.5.3"}, {"Menge", "1e5"}};
    for (const auto& b : bad) {
        answerInput(QLatin1String(b.text));
        const QString error = clickError(top(b.item));
        EXPECT_TRUE(error.contains(QStringLiteral("\"%1\" ist kein gültiger Wert für den Typ").arg(QLatin1String(b.text))))
            << b.item << ": " << error.toStdString();
    }
    EXPECT_EQ(stored("datum", 7), QStringLiteral("<none>"));
    EXPECT_EQ(stored("anzahl", 7), QStringLiteral("<none>"));
    EXPECT_EQ(stored("menge", 7), QStringLiteral("2.5"));

    // Record 8 joins record 7 in the selection. With two records selected, each handler raises an
    // error and neither record is touched.
    view->DataController().SelectRow(1, true);
    EXPECT_TRUE(clickError(sub(top("Tri"), "True")).contains(QStringLiteral("genau einen Datensatz")));
    EXPECT_TRUE(clickError(top("Flag")).contains(QStringLiteral("genau einen Datensatz")));
    EXPECT_EQ(stored("tri", 7), QStringLiteral("<none>"));
    EXPECT_EQ(stored("tri", 8), QStringLiteral("<none>"));
    EXPECT_EQ(stored("flag", 7), QStringLiteral("True"));
    EXPECT_EQ(stored("flag", 8), QStringLiteral("<none>"));
}

TEST_F(PivotMenu, WithoutExtendedFieldsInfoOnlyAWarning)
{
    QStringList warnings;
    // The log sink is global and its callback holds references to locals of this test, so the old
    // one is put back right after the build.
    const TTavrinLogSink saved = TTavrinLog::FLogSink;
    TTavrinLog::FLogSink.Mode = 1;
    TTavrinLog::FLogSink.Proc = [&](QObject*, TQorLogEntryType, TTavrinLogLevel level, qint64, const QString&,
                                    const QString&, const QString& message) -> qint64 {
        if (level == pllWarning)
            warnings << message;
        return 1;
    };
    query.FGetQuerySql()->ExtendedFieldsInfo = false;
    menu->BuildRunTimeItems();
    TTavrinLog::FLogSink = saved;
    // What remains are separators only; there is no pivot item among them.
    for (TMenuItem* item : menu->Items()->Items())
        EXPECT_TRUE(item->IsLine()) << item->Caption().toStdString();
    EXPECT_TRUE(warnings.contains(Components::FullName(&query)
                                  + "->PopupArt.Popup: kein _PivotViewItems, da ExtendedFieldsInfo=False"))
        << warnings.join('\n').toStdString();
}

TEST_F(PivotMenu, BaseTableNamesAreQualifiedAndLookedUpOncePerTable)
{
    TQorQuery2& q = *query.FGetQuerySql();
    TQorDatabase& database = dm->GetQorDatabase();
    EXPECT_EQ(q.FieldBaseTableName("ak_nr"), QStringLiteral("public.artikel"));
    // Read after the lookup for ak_nr, so public.artikel is already known. Then farbe costs one
    // call for the pivot view, while tri and dbrid belong to tables already looked up: one call in
    // all.
    const qint64 before = database.DBCalls();
    EXPECT_EQ(q.FieldBaseTableName("farbe"), QStringLiteral("trecnoparam.pivot__by__artikel"));
    EXPECT_EQ(q.FieldBaseTableName("tri"), QStringLiteral("trecnoparam.pivot__by__artikel"));
    EXPECT_EQ(q.FieldBaseTableName("dbrid"), QStringLiteral("public.artikel"));
    EXPECT_EQ(database.DBCalls() - before, 1);
    // With the flag off the name is empty, even though this table was looked up just before.
    q.ExtendedFieldsInfo = false;
    EXPECT_EQ(q.FieldBaseTableName("farbe"), QString());
}

TEST_F(PivotMenu, ColumnHandlerPreparesPivotColumns)
{
    view->AddBand("Parameter");
    // Band 1 is the one just added. Columns that are no parameters, such as ak_nr and notparam,
    // have to stay in band 0.
    menu->_PivotViewGridBand = 1;
    // Without caption (no reg_bez, no alias) a column keeps an empty caption and gets no hint.
    menu->InitColumns(view);
    EXPECT_EQ(view->ColumnByFieldName("nobez")->Caption, QString());
    EXPECT_EQ(view->ColumnByFieldName("nobez")->Hint, QString());

    TQorColumnHandler* handler = view->ColumnHandler();
    // The handler needs both the query and the menu before InitColumns, as it sets up the pivot
    // columns through them.
    handler->SetQuery(&query);
    handler->SetGridPopup(menu);
    handler->InitColumns();

    const TGridColumn* farbe = view->ColumnByFieldName("farbe");
    ASSERT_NE(farbe, nullptr);
    EXPECT_EQ(farbe->Caption, QStringLiteral("Farbe"));
    EXPECT_EQ(farbe->Hint, QStringLiteral("Farbe (farbe)"));
    EXPECT_EQ(farbe->BandIndex, 1);
    EXPECT_EQ(view->ColumnByFieldName("datum")->Hint, QStringLiteral("Datum (datum)"));
    // The pivot view's key column is needed for the join but is hidden from the user.
    EXPECT_FALSE(view->ColumnByFieldName("RecNoParam_DBRID")->Visible);
    EXPECT_EQ(view->ColumnByFieldName("ak_nr")->BandIndex, 0);
    EXPECT_EQ(view->ColumnByFieldName("notparam")->BandIndex, 0);

    // A stored layout keeps its bands.
    view->ColumnByFieldName("farbe")->BandIndex = 0;
    // Once a layout counts as loaded, InitColumns must not move farbe back to band 1.
    view->SetLoadedGridLayout("stored", QByteArray("x"));
    handler->InitColumns();
    EXPECT_EQ(view->ColumnByFieldName("farbe")->BandIndex, 0);
}

TEST_F(RecNoParamsMenu, StoreReadsAndWritesTypedValuesExactly)
{
    // This local name hides the fixture's temporary directory of the same name.
    IRecnoParamLoader store = dm->GetQorDatabase().RecnoParams();
    const QStringList both{"7", "8"};
    // This is 2^53 + 1, the first whole number a double cannot hold. A detour through floating
    // point would return ...992.
    store.SetInteger("anzahl", both, Q_INT64_C(9007199254740993));
    EXPECT_EQ(store.GetInteger("anzahl", "8"), Q_INT64_C(9007199254740993));
    // 29 digits, far more than a double keeps, so the value must pass as a decimal from end to
    // end.
    store.SetNumeric("menge", {"7"}, *TDecimal::Parse(QStringView(u"12345678901234567890.123456789")));
    EXPECT_EQ(store.GetNumeric("menge", "7").ToString(), QStringLiteral("12345678901234567890.123456789"));
    store.SetBoolean("flag", {"7"}, true);
    EXPECT_TRUE(store.GetBoolean("flag", "7"));
    // Record 8 has no flag row, and a missing value reads as false. A missing timestamp, checked
    // below, gives an empty optional instead.
    EXPECT_FALSE(store.GetBoolean("flag", "8"));
    // The time of day is passed in microseconds: 86340 seconds become 86340000000, which does not
    // fit into 32 bits.
    const TTimestamp ts = *TTimestamp::WallClock(2024, 12, 31, qint64(23 * 3600 + 59 * 60) * 1000000);
    store.SetTimestamp("datum", {"7"}, ts);
    EXPECT_EQ(store.GetTimestamp("datum", "7")->ToString(), QStringLiteral("2024-12-31 23:59:00"));
    // The same stored value read as a date loses its time and comes back as midnight.
    EXPECT_EQ(store.GetDate("datum", "7")->ToString(), QStringLiteral("2024-12-31 00:00:00"));
    EXPECT_FALSE(store.GetTimestamp("datum", "8").has_value());
    store.Remove("anzahl", both);
    EXPECT_EQ(stored("anzahl", 7), QStringLiteral("<none>"));
    EXPECT_EQ(stored("anzahl", 8), QStringLiteral("<none>"));

    // Bad input: a stored text of another type, an unknown parameter, a spliced id.
    db.exec("INSERT INTO RecNoKeyword (r_reg_pname, r_dbrid, r_value) VALUES ('anzahl', 7, 'abc')");
    EXPECT_THROW(store.GetInteger("anzahl", "7"), EConvertError);
    EXPECT_THROW(store.SetVarchar("unbekannt", both, "x", false), Exception);
    EXPECT_THROW(store.SetVarchar("farbe", QStringList{"7') OR ('1'='1"}, "Z", false), EConvertError);
    // The first id is valid and the second is not. The call must fail as a whole, so record 7
    // keeps "A,B" as well.
    EXPECT_THROW(store.SetVarchar("farbe", QStringList{"7", "8'"}, "Z", false), EConvertError);
    EXPECT_EQ(stored("farbe", 7), QStringLiteral("A,B"));
    EXPECT_EQ(stored("farbe", 8), QStringLiteral("<none>"));
    EXPECT_EQ(db.scalar("SELECT count(*) FROM RecNoKeyword WHERE r_value = 'Z'").toInt(), 0);
}

TEST(PivotTextConversion, SameFormBothWaysInTheApplicationsLocale)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    // Each row is checked in both directions. The tiny negative number must come through without
    // rounding or an exponent, 29.02.2024 is a real leap day, and the comma in a ptVARCHAR text is
    // no decimal sign and stays as it is.
    const struct {
        const char* type;
        const char* text;
        const char* stored;
    } cases[] = {{"ptNUMERIC", "1,5", "1.5"},
                 {"ptNUMERIC", "-0,000000000000000000001", "-0.000000000000000000001"},
                 {"ptINTEGER", "9007199254740993", "9007199254740993"},
                 {"ptDATE", "31.12.2024", "2024-12-31 00:00:00"},
                 {"ptTIMESTAMP", "29.02.2024 13:45:10", "2024-02-29 13:45:10"},
                 {"ptVARCHAR", "a, b", "a, b"}};
    for (const auto& c : cases) {
        EXPECT_EQ(TQorPopupMenu::PivotTextToStored(c.type, c.text, german), QLatin1String(c.stored)) << c.type << c.text;
        EXPECT_EQ(TQorPopupMenu::PivotValueToText(c.type, c.stored, german), QString::fromUtf8(c.text)) << c.type << c.stored;
    }
    // The text must have the form of the given locale, so an ISO date is refused in German. A
    // fraction for an integer is refused too, not cut off.
    EXPECT_THROW(TQorPopupMenu::PivotTextToStored("ptTIMESTAMP", "2024-12-31", german), EConvertError);
    EXPECT_THROW(TQorPopupMenu::PivotTextToStored("ptINTEGER", "1,5", german), EConvertError);
}


// A right click on a cell of the grid control pops its menu up on the view, with the cell
// focused: the pivot items follow the clicked column and the clicked record.
void rightClick(TQorGridView& view, int row, int column)
{
    // The cell has a rectangle only once the grid is laid out, so showGrid must run first. A
    // failed ASSERT leaves only this function, not the calling test.
    const QRect cell = view.CellRect(row, column);
    ASSERT_FALSE(cell.isEmpty()) << "cell " << row << "," << column << " not shown";
    // Qt wants the position twice, relative to the viewport and on the screen. sendEvent delivers
    // at once, so the menu has been built when this function returns.
    QContextMenuEvent event(QContextMenuEvent::Mouse, cell.center(), view.viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(view.viewport(), &event);
}

// Narrow columns keep every cell reachable for rightClick: the pivot query has 12 columns, which
// at 60 pixels take 720 of the 1000 available. The widths are set directly on the columns, so
// ItemsChanged has to follow.
void showGrid(TForm& form, TQorDBGrid2& grid, TQorGridView& view)
{
    for (int c = 0; c < view.ColumnCount(); ++c)
        view.Column(c).Width = 60;
    view.ItemsChanged();
    form.resize(1000, 300);
    grid.resize(1000, 300);
    form.show();
}

TEST_F(PivotMenu, RightClickOnTheGridControlListsTheRecordsParametersAndWritesThem)
{
    int shown = 0;
    // Counts popups instead of showing them, so no open menu holds up the test. The hook is global
    // and refers to the local counter, which is why the guard removes it on every way out.
    TPopupMenu::SetShowMenu([&](QMenu&, const QPoint&) { ++shown; });
    const auto restore = qScopeGuard([] { TPopupMenu::SetShowMenu(nullptr); });
    view->DataController().SetMultiSelect(false); // the focused record is the selection
    showGrid(form, *grid, *view);

    rightClick(*view, 1, view->ColumnIndex(view->ColumnByFieldName("tri")));
    EXPECT_EQ(shown, 1);
    // The right click itself moved the query from record 7 to the record of row 1.
    EXPECT_EQ(query.FieldByName("dbrid")->AsInteger(), 8);
    QStringList captions;
    for (TMenuItem* i : menu->Items()->Items())
        if (!i->IsLine())
            captions << i->Caption();
    EXPECT_EQ(captions, QStringList({"Farbe", "Leer", "Flag", "Tri", "Menge", "Datum", "Anzahl", "nobez"}));
    EXPECT_TRUE(top("Tri")->Default);
    EXPECT_FALSE(top("Farbe")->Default);
    EXPECT_FALSE(top("Flag")->Checked()); // record 8 has no flag
    sub(top("Tri"), "True")->Click();
    // Unchecked before, so the automatic check turns it on and True is written, the reverse of the
    // click on record 7 in HandlersWriteTheSelectedRecordOnly.
    top("Flag")->Click();
    EXPECT_EQ(stored("tri", 8), QStringLiteral("True"));
    EXPECT_EQ(stored("flag", 8), QStringLiteral("True"));
    EXPECT_EQ(stored("tri", 7), QStringLiteral("<none>"));
    EXPECT_EQ(stored("flag", 7), QStringLiteral("True"));

    // The record under the mouse on the next popup, with the value just written checked.
    rightClick(*view, 0, view->ColumnIndex(view->ColumnByFieldName("farbe")));
    EXPECT_EQ(shown, 2);
    EXPECT_TRUE(top("Farbe")->Default);
    EXPECT_TRUE(top("Flag")->Checked());
    sub(top("Farbe"), "Grün (B)")->Click();
    EXPECT_EQ(stored("farbe", 7), QStringLiteral("B"));
    EXPECT_EQ(stored("farbe", 8), QStringLiteral("<none>"));
}

TEST_F(PivotMenu, TheRealViewAndGridControlTellTheMenuWhereItPoppedUp)
{
    TPopupMenu viewMenu;
    // Adds row 1 to the row 0 selected in SetUp, so the selected keys are 7 and 8.
    view->DataController().SelectRow(1, true);
    view->SetFocusedColumn(view->ColumnIndex(view->ColumnByFieldName("ak_nr")));
    const struct {
        QObject* comp;
        QObject* menu;
    } cases[] = {{view, menu}, {grid, menu}};
    // Starting from the view or from the grid control around it must lead to the same view, menu,
    // query, form and focused column.
    for (const auto& c : cases) {
        TQorMenuDestination dest;
        TQorPopupMenu::SearchDestination(c.comp, dest);
        EXPECT_EQ(dest.Grid, view) << c.comp->objectName().toStdString();
        EXPECT_EQ(dest.Menu, c.menu) << c.comp->objectName().toStdString();
        EXPECT_EQ(dest.DataSource, &query);
        EXPECT_EQ(dest.Form, &form);
        EXPECT_EQ(dest.FocusedField, QStringLiteral("ak_nr"));
        EXPECT_EQ(dest.FocusedFIndex, view->ColumnIndex(view->ColumnByFieldName("ak_nr")));
    }
    IQorMenuTarget* target = qobject_cast<IQorMenuTarget*>(view);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->SelectionKeyFields(), QStringLiteral("dbrid"));
    EXPECT_EQ(target->SelectedRecordKeys(), (QList<QVariant>{7, 8}));
    EXPECT_EQ(qobject_cast<IQorMenuTarget*>(grid)->SelectedRecordKeys(), (QList<QVariant>{7, 8}));
    EXPECT_EQ(target->ContainerPopupMenu(), menu);
    EXPECT_FALSE(target->MenuOnPlainProperty());
    // A plain Qt menu, not one of the application's own menu classes; MenuOnPlainProperty tells
    // the two apart. It is a local object, so it is taken off the view again.
    QMenu plain;
    view->SetPopupMenu(&plain);
    EXPECT_TRUE(target->MenuOnPlainProperty());
    view->SetPopupMenu(nullptr);

    // A view's own menu comes first; the grid control's stays the container's.
    target->SetTargetPopupMenu(&viewMenu);
    EXPECT_EQ(grid->ViewPopupMenu(view), &viewMenu);
    EXPECT_EQ(target->TargetPopupMenu(), &viewMenu);
    EXPECT_EQ(grid->GetPopupMenu(), menu);

    // Link marks: a content style and a glyph per column, the hidden column, the odd rows.
    const int c = view->ColumnIndex(view->ColumnByFieldName("ak_nr"));
    TcxStyle link;
    // Green reads the same whether the outer bytes are taken as red-blue or blue-red, so the check
    // does not depend on the colour's byte order.
    link.SetColor(0x00FF00);
    QPixmap glyph(6, 6);
    glyph.fill(Qt::red);
    target->SetColumnContentStyle(c, &link);
    target->SetColumnHeaderGlyph(c, &glyph);
    EXPECT_EQ(target->ColumnContentStyle(c), &link);
    EXPECT_EQ(target->ColumnHeaderGlyph(c), &glyph);
    // The glyph is drawn at the left of the column's header.
    showGrid(form, *grid, *view);
    const QRect header = view->HeaderRect(c);
    ASSERT_FALSE(header.isEmpty());
    const QImage shot = view->viewport()->grab().toImage();
    const qreal dpr = shot.devicePixelRatio();
    // Six pixels from the header's left edge lies inside the red glyph, which is six pixels wide.
    // The factor turns widget coordinates into pixels of the image on scaled screens.
    EXPECT_EQ(shot.pixelColor(QPointF(header.left() + 4 + 2, header.center().y()).toPoint() * dpr), QColor(Qt::red));
    EXPECT_EQ(view->Styles().value(view->Column(c).StyleName).Color, Graphics::ToQColor(0x00FF00));
    target->SetColumnContentStyle(c, nullptr);
    target->SetColumnHeaderGlyph(c, nullptr);
    EXPECT_EQ(target->ColumnContentStyle(c), nullptr);
    EXPECT_EQ(target->ColumnHeaderGlyph(c), nullptr);
    // Hidden and also not offered for customization, so two column properties have to change.
    target->SetColumnHidden(c, true, false);
    EXPECT_FALSE(view->Column(c).Visible);
    EXPECT_FALSE(view->Column(c).VisibleForCustomization);
    // Set through the grid control and read back through the view: both reach the same style.
    qobject_cast<IQorMenuTarget*>(grid)->SetOddStyle(&link);
    EXPECT_EQ(target->OddStyle(), &link);
    // Odd rows that are neither selected nor styled by their column take its colour.
    view->DataController().SetMultiSelect(false);
    // With a single selection and row 0 focused, row 1 is an odd row that is not selected, so its
    // own colour can show.
    view->SetFocusedRow(0);
    // dbrid is used because ak_nr was hidden above. The pixel is taken near the cell's corner, to
    // keep clear of the text.
    const int id = view->ColumnIndex(view->ColumnByFieldName("dbrid"));
    const QImage rows = view->viewport()->grab().toImage();
    const auto at = [&](int row) {
        const QRect cell = view->CellRect(row, id);
        return rows.pixelColor(QPoint(cell.left() + 3, cell.top() + 2) * rows.devicePixelRatio());
    };
    EXPECT_EQ(at(1), Graphics::ToQColor(0x00FF00));
    EXPECT_NE(at(0), Graphics::ToQColor(0x00FF00));
}

TEST_F(RecNoParamsMenu, GridControlOfParameterRowsTakesTheClickedRowAndColumn)
{
    int shown = 0;
    TPopupMenu::SetShowMenu([&](QMenu&, const QPoint&) { ++shown; });
    const auto restore = qScopeGuard([] { TPopupMenu::SetShowMenu(nullptr); });
    TQorClass2 rows;
    rows.SetSql("SELECT dbrid, r_dbrid, r_reg_pname, r_value FROM RecNoKeyword ORDER BY r_id");
    rows.Load();
    auto* grid = new TQorDBGrid2(&form);
    auto* view = new TQorGridView();
    view->SetName("tvRows");
    view->SetDataSource(&rows);
    view->CreateAllColumns();
    grid->AddView(view);
    grid->SetPopupMenu(menu);
    TQorMenuItem* item = addParamItem("farbe");
    showGrid(form, *grid, *view);
    // Gives the view's column index, which rightClick needs, unlike the field index used with the
    // test grid.
    const auto column = [&](const char* field) { return view->ColumnIndex(view->ColumnByFieldName(field)); };

    // The popup still comes up on this column, with the item hidden; the count of two further down
    // includes it.
    rightClick(*view, 1, column("r_reg_pname"));
    EXPECT_FALSE(item->Visible());
    EXPECT_EQ(item->Count(), 0);

    rightClick(*view, 1, column("r_value"));
    EXPECT_EQ(shown, 2);
    EXPECT_TRUE(item->Visible());
    EXPECT_TRUE(item->RecNoGridValue());
    EXPECT_EQ(item->objectName(), QStringLiteral("pu_tags"));
    EXPECT_TRUE(sub(item, "pu_tags_1")->Checked());
    // A goes in front of the stored B, giving "A,B", so the codes are not simply appended in the
    // order of the clicks.
    sub(item, "pu_tags_0")->Click();
    EXPECT_EQ(stored("tags", 8), QStringLiteral("A,B"));
    EXPECT_EQ(stored("farbe", 7), QStringLiteral("A,B"));

    // The same menu item now stands for the parameter of row 0 and gets its name and a remove
    // entry, since farbe is exclusive. Removing it leaves the value just written for tags alone.
    rightClick(*view, 0, column("r_value"));
    EXPECT_EQ(item->objectName(), QStringLiteral("pu_farbe"));
    sub(item, "pu_farbe_del")->Click();
    EXPECT_EQ(stored("farbe", 7), QStringLiteral("<none>"));
    EXPECT_EQ(stored("tags", 8), QStringLiteral("A,B"));
}

} // namespace

#include "RecNoParamsTest.moc"
