// The console's query parameters: the list built from the text, values sent with a run,
// the history, parameter lines, system values, the pick list and the copy with values.
#include "tests/sqlconsole/SqlConsoleFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QTableWidget>

namespace {

// Tests the console's parameters from the text to the run. Setting the text builds the list of
// current values, SetParamValue() fills it, and a run or ParamsCurrentSave() carries the values
// into the history. The history joins the values of a name with the character U+2592, the newest
// last, and changes made there act back on the current value. Tests with system values set
// SysParamSourceOverride before the text, since those values are filled in as soon as the list is
// built.
QStringList rowNames(QTableWidget* list)
{
    QStringList names;
    for (int row = 0; row < list->rowCount(); ++row)
        names << list->item(row, 0)->text();
    return names;
}

} // namespace

class SqlConsoleParamsTest : public SqlConsoleTest
{
protected:
    void setText(const QString& text)
    {
        form->MemoSql()->SetText(text);
        // Leaves the cursor at the start and nothing selected, so that the tests begin from the
        // same state.
        form->MemoSql()->SetSelection(0, 0);
    }
    QStringList names() { return rowNames(form->ParamsList()); }
};

TEST_F(SqlConsoleParamsTest, TheListHoldsTheParametersAndMacrosOfTheText)
{
    // The texts put look-alikes beside the real names: a time literal, "::" casts, both kinds of
    // comment, the "&&" and "&" operators, dollar quotes and quoted names. In the fifth, the
    // backslash in E'\' :z' escapes the quote, so the string runs on past :z and d alone is left.
    // In the sixth, a and A are one parameter under its first spelling, and macros keep their "&".
    const struct
    {
        const char* sql;
        QStringList names;
    } cases[] = {
        {"SELECT '10:30'::time, :a, x::text", {"a"}},
        {"SELECT 1 -- :x &y\n/* :y &z */ , :b", {"b"}},
        {"SELECT ARRAY[1] &&ARRAY[1], 5 & 3, &tab", {"&tab"}},
        {"SELECT $$ :q &m $$, $tag$ :r $tag$, :c", {"c"}},
        {"SELECT E'\\' :z', ':w', \":v\", :d", {"d"}},
        {"SELECT :a, :A, :b, &m, &M", {"a", "b", "&m"}},
        {"SELECT 1", {}},
    };
    for (const auto& c : cases) {
        setText(QString::fromUtf8(c.sql));
        EXPECT_EQ(names(), c.names) << c.sql;
        EXPECT_EQ(form->ParamsList()->isEnabled(), !c.names.isEmpty()) << c.sql;
        EXPECT_EQ(form->findChild<QWidget*>(QStringLiteral("btClearParam"))->isEnabled(), !c.names.isEmpty());
    }
    // A new parameter starts as "<NULL>", a new macro as empty text, since a macro is replaced in
    // the statement and has no NULL.
    setText(QStringLiteral("SELECT :a, &m"));
    EXPECT_EQ(form->ParamValue(QStringLiteral("a")), QStringLiteral("<NULL>"));
    EXPECT_EQ(form->ParamValue(QStringLiteral("&m")), QString());
}

TEST_F(SqlConsoleParamsTest, ValuesGoWithTheRunAndNullStaysNull)
{
    // a gets no value and must arrive as a real NULL. The macro stands here twice: inside quotes
    // it remains the text "&m", outside it becomes upper('x'), which the server evaluates to "X".
    setText(QStringLiteral("SELECT :a::int IS NULL AS a_null, :b::int + 1 AS b1, (:t::time)::text AS t, '&m' AS m2, &m AS m"));
    form->SetParamValue(QStringLiteral("b"), QStringLiteral("41"));
    form->SetParamValue(QStringLiteral("t"), QStringLiteral("10:30"));
    form->SetParamValue(QStringLiteral("&m"), QStringLiteral("upper('x')"));
    click(form->SelectButton());
    ASSERT_EQ(rows(), 1) << log().toStdString();
    EXPECT_TRUE(cell(0, 0).toBool()) << cell(0, 0).toString().toStdString();
    EXPECT_EQ(cell(0, 1).toString(), QStringLiteral("42"));
    EXPECT_EQ(cell(0, 2).toString(), QStringLiteral("10:30:00"));
    EXPECT_EQ(cell(0, 3).toString(), QStringLiteral("&m"));
    EXPECT_EQ(cell(0, 4).toString(), QStringLiteral("X"));
    // The run stored the values in the history; "<NULL>" never goes there.
    EXPECT_EQ(form->OldParamValue(QStringLiteral("b")), QStringLiteral("41"));
    EXPECT_EQ(form->OldParamValue(QStringLiteral("a")), QString());
    // a is missing because its value was "<NULL>"; the others follow in the order of the list.
    EXPECT_EQ(rowNames(form->OldParamsList()), QStringList({"b", "t", "&m"}));
    EXPECT_EQ(form->OldParamsCountLabel()->text(), QStringLiteral("Count: 3"));
}

TEST_F(SqlConsoleParamsTest, HistoryKeepsFiveValuesAndComesBackWithTheSettings)
{
    setText(QStringLiteral("SELECT :n"));
    // The history holds five values per name, so the sixth save pushes out the 1.
    for (int i = 1; i <= 6; ++i) {
        form->SetParamValue(QStringLiteral("n"), QString::number(i));
        form->ParamsCurrentSave();
    }
    EXPECT_EQ(form->OldParamValue(QStringLiteral("n")), QStringLiteral("2\u25923\u25924\u25925\u25926"));
    form->SetParamValue(QStringLiteral("n"), QStringLiteral("3"));
    form->ParamsCurrentSave();
    // Saving a value that is already there moves it to the end instead of adding it twice: 3
    // leaves its place after 2 and follows 6.
    EXPECT_EQ(form->OldParamValue(QStringLiteral("n")), QStringLiteral("2\u25924\u25925\u25926\u25923"));
    // A value holding the separator is not added; the current value stays.
    form->SetParamValue(QStringLiteral("n"), QStringLiteral("a\u2592b"));
    // Once joined with the others, this value would read back as the two entries a and b.
    form->ParamsCurrentSave();
    EXPECT_EQ(form->OldParamValue(QStringLiteral("n")), QStringLiteral("2\u25924\u25925\u25926\u25923"));
    EXPECT_EQ(form->ParamValue(QStringLiteral("n")), QStringLiteral("a\u2592b"));

    // A new text with the same name starts from the newest value.
    form->SetParamValue(QStringLiteral("n"), QStringLiteral("3"));
    setText(QStringLiteral("SELECT :n, :other"));
    EXPECT_EQ(form->ParamValue(QStringLiteral("n")), QStringLiteral("3"));
    EXPECT_EQ(form->ParamValue(QStringLiteral("other")), QStringLiteral("<NULL>"));

    // Stored with the settings and read back by the next console.
    form->EinstellungenSpeichernSQL(false);
    delete form.data();
    // Emptied between the two consoles, so that the new one has to read the stored row and not a
    // value still held in memory.
    TDM1::Cache_ClearSettingCache();
    form = TForm::Create<TFormSql>(nullptr);
    EXPECT_EQ(form->OldParamValue(QStringLiteral("n")), QStringLiteral("2\u25924\u25925\u25926\u25923"));
    EXPECT_TRUE(form->OldParamsList()->isEnabled());
}

TEST_F(SqlConsoleParamsTest, ParameterLinesFillTheValuesAndUpperLinesWin)
{
    setText(QStringLiteral("SELECT :kunde, :flag, :id\r\n"
                           ":kunde(String[20])='ABC'\r\n"
                           ":flag(Boolean)=true\r\n"
                           ":id(Integer)=1\r\n"
                           ":unknown(Integer)=5\r\n"
                           ":id(Integer)=2"));
    EXPECT_EQ(form->ParamValue(QStringLiteral("kunde")), QStringLiteral("ABC"));
    // Values are brought into the list's own form: the quotes around ABC are dropped and "true"
    // becomes "True".
    EXPECT_EQ(form->ParamValue(QStringLiteral("flag")), QStringLiteral("True"));
    EXPECT_EQ(form->ParamValue(QStringLiteral("id")), QStringLiteral("1"));
    // The lines come back from the bottom up. Applied in this order, the upper :id(Integer)=1 is
    // set after the lower :id(Integer)=2 and therefore stays.
    EXPECT_EQ(form->GetParamsFromSQL(form->MemoSql()),
              QStringLiteral(":id(Integer)=2\r\n:unknown(Integer)=5\r\n:id(Integer)=1\r\n:flag(Boolean)=true\r\n:kunde(String[20])='ABC'\r\n"));
    // Typing elsewhere does not override a value the user set.
    form->SetParamValue(QStringLiteral("id"), QStringLiteral("7"));
    // The append changes the text while its line still says :id(Integer)=1, yet the 7 must
    // survive.
    form->MemoSql()->append(QStringLiteral("\r\n-- note"));
    EXPECT_EQ(form->ParamValue(QStringLiteral("id")), QStringLiteral("7"));
}

TEST_F(SqlConsoleParamsTest, SystemValuesComeFromTheSessionAtEveryRun)
{
    // A fixed clock and session make the expected texts independent of when and where the test
    // runs.
    form->SysParamSourceOverride = [] {
        UExecSql::TSysParamSource s;
        s.Now = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 8));
        s.Lang = QStringLiteral("EN");
        s.LangNr = 1;
        s.ClientVersion = QStringLiteral("28.01.02.03'b");
        s.EscapeString = [](const QString& t) -> QString { return u'\'' + QString(t).replace(u'\'', QStringLiteral("''")) + u'\''; };
        return s;
    };
    setText(QStringLiteral("SELECT :timestamp AS ts, :LANGC AS lc, :lang AS l, &TavrinClientVersion AS v, :timestamp_full_string AS f"));
    // The time 05:06:07.008 without separators, two digits for hour, minute and second and three
    // for the milliseconds; it is there before any run.
    EXPECT_EQ(form->ParamValue(QStringLiteral("timestamp")), QStringLiteral("050607008"));
    // Typed over, filled again before the run.
    form->SetParamValue(QStringLiteral("LANGC"), QStringLiteral("9"));
    click(form->SelectButton());
    ASSERT_EQ(rows(), 1) << log().toStdString();
    EXPECT_EQ(cell(0, 0).toString(), QStringLiteral("050607008"));
    // The language number from the source has replaced the typed 9; lang below gives the language
    // code instead. The names are found in upper and in lower case.
    EXPECT_EQ(cell(0, 1).toString(), QStringLiteral("1"));
    EXPECT_EQ(cell(0, 2).toString(), QStringLiteral("EN"));
    EXPECT_EQ(cell(0, 3).toString(), QStringLiteral("28.01.02.03'b"));
    EXPECT_EQ(cell(0, 4).toString(), QStringLiteral("26.03.04-05:06:07.008"));
    // Only timestamp_full_string enters the history.
    EXPECT_EQ(rowNames(form->OldParamsList()), QStringList({"timestamp_full_string"}));
}

TEST_F(SqlConsoleParamsTest, PickListTypingAndHistoryEdits)
{
    form->SysParamSourceOverride = [] {
        UExecSql::TSysParamSource s;
        s.Now = QDateTime(QDate(2026, 12, 18), QTime(12, 0));
        return s;
    };
    // The pick list writes dates in the default locale, here as "18.12.26". That locale applies to
    // the whole program, so it is set back to C as soon as the list has been fetched.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    setText(QStringLiteral("SELECT :d, &m, :LANG"));
    form->SetParamValue(QStringLiteral("d"), QStringLiteral("01.02.26"));
    form->ParamsCurrentSave();
    form->SetParamValue(QStringLiteral("d"), QStringLiteral("x"));
    form->ParamsCurrentSave();
    const QStringList pick = form->vlParamsGetPickList(0);
    QLocale::setDefault(QLocale::c());
    // The blocks are separated by empty entries: the history with the newest first, the fixed
    // values, the starts of year, month and week, today, then the ends of week, month and year. 18
    // December 2026 is a Friday, so its week runs from Monday the 14th to Sunday the 20th. In
    // December month and year end together, which is why 31.12.26 stands there twice.
    EXPECT_EQ(pick, QStringList({"x", "01.02.26", "", "<NULL>", "False", "True", "", "01.01.26", "01.12.26", "14.12.26", "",
                                 "18.12.26", "", "20.12.26", "31.12.26", "31.12.26"}));
    EXPECT_TRUE(form->vlParamsGetPickList(1).isEmpty()); // a macro
    EXPECT_TRUE(form->vlParamsGetPickList(2).isEmpty()); // a system parameter

    // Typing over "<NULL>" starts from an empty value; other values are kept.
    QTableWidget* list = form->ParamsList();
    form->SetParamValue(QStringLiteral("d"), QStringLiteral("<NULL>"));
    // The key handler works on the current cell: row 0 is d, column 1 its value.
    list->setCurrentCell(0, 1);
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QKeyEvent ctrl(QEvent::KeyPress, Qt::Key_X, Qt::ControlModifier, QStringLiteral("x"));
    // With Ctrl held the key is a command and not typing, so "<NULL>" must stay.
    EXPECT_FALSE(form->vlParamsKeyDown(list, &ctrl));
    EXPECT_EQ(form->ParamValue(QStringLiteral("d")), QStringLiteral("<NULL>"));
    EXPECT_TRUE(form->vlParamsKeyDown(list, &letter));
    EXPECT_EQ(form->ParamValue(QStringLiteral("d")), QString());
    form->SetParamValue(QStringLiteral("d"), QStringLiteral("5"));
    EXPECT_FALSE(form->vlParamsKeyDown(list, &letter));
    EXPECT_EQ(form->ParamValue(QStringLiteral("d")), QStringLiteral("5"));

    // Editing the history sets the current value to its newest entry, or NULL when emptied.
    QTableWidget* old = form->OldParamsList();
    ASSERT_EQ(old->item(0, 0)->text(), QStringLiteral("d"));
    // Changing the cell is enough: the current value follows at once and becomes 8, the last of
    // the two entries.
    old->item(0, 1)->setText(QStringLiteral("7\u25928"));
    EXPECT_EQ(form->ParamValue(QStringLiteral("d")), QStringLiteral("8"));
    old->item(0, 1)->setText(QString());
    EXPECT_EQ(form->ParamValue(QStringLiteral("d")), QStringLiteral("<NULL>"));
}

TEST_F(SqlConsoleParamsTest, ButtonsClearToggleAndDelete)
{
    setText(QStringLiteral("SELECT :a, :b, &m"));
    form->SetParamValue(QStringLiteral("a"), QStringLiteral("1"));
    form->SetParamValue(QStringLiteral("b"), QStringLiteral("true"));
    form->SetParamValue(QStringLiteral("&m"), QStringLiteral("x"));
    // Row 1 is b; the toggle and clear buttons act on the current row.
    form->ParamsList()->setCurrentCell(1, 1);
    // The lower-case "true" is recognised and turns into "False"; toggling again gives the
    // spelling "True".
    form->btToggleBoolParamClick();
    EXPECT_EQ(form->ParamValue(QStringLiteral("b")), QStringLiteral("False"));
    form->btToggleBoolParamClick();
    EXPECT_EQ(form->ParamValue(QStringLiteral("b")), QStringLiteral("True"));
    form->btClearParamClick();
    EXPECT_EQ(form->ParamValue(QStringLiteral("b")), QStringLiteral("<NULL>"));
    form->btClearAllParamsClick();
    EXPECT_EQ(form->ParamValue(QStringLiteral("a")), QStringLiteral("<NULL>"));
    EXPECT_EQ(form->ParamValue(QStringLiteral("&m")), QString());

    form->SetParamValue(QStringLiteral("a"), QStringLiteral("1"));
    form->SetParamValue(QStringLiteral("&m"), QStringLiteral("x"));
    form->ParamsCurrentSave();
    // b was cleared to "<NULL>" above and therefore leaves no entry.
    ASSERT_EQ(rowNames(form->OldParamsList()), QStringList({"a", "&m"}));
    form->OldParamsList()->setCurrentCell(0, 0);
    form->btDeleteParamClick();
    EXPECT_EQ(rowNames(form->OldParamsList()), QStringList({"&m"}));
    // Deleting a history row also resets the current value of that name, while the macro keeps its
    // own.
    EXPECT_EQ(form->ParamValue(QStringLiteral("a")), QStringLiteral("<NULL>"));
    EXPECT_EQ(form->ParamValue(QStringLiteral("&m")), QStringLiteral("x"));
    form->btDeleteAllParamsClick();
    EXPECT_EQ(form->OldParamsList()->rowCount(), 0);
    EXPECT_FALSE(form->OldParamsList()->isEnabled());
    // Deleting the whole history resets the current values too, a macro to empty text.
    EXPECT_EQ(form->ParamValue(QStringLiteral("&m")), QString());
    EXPECT_EQ(form->OldParamsCountLabel()->text(), QStringLiteral("Count: 0"));
}

TEST_F(SqlConsoleParamsTest, CopyWithValuesQuotesThem)
{
    // A parameter is copied as a quoted literal with its inner quote doubled, or as NULL if it has
    // no value. The macro goes in unquoted, so "kunden k" can act as table and alias.
    setText(QStringLiteral("SELECT :n AS n, :z AS z FROM &t"));
    form->SetParamValue(QStringLiteral("n"), QStringLiteral("O'Brien"));
    form->SetParamValue(QStringLiteral("&t"), QStringLiteral("kunden k"));
    form->miCopyFullSQLClick();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("SELECT 'O''Brien' AS n, NULL AS z FROM kunden k"));
}
