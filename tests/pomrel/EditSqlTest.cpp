// The modal SQL editor: editing texts, fields and controls, its own run on a given
// connection, errors at their position, find, the "open in" hooks and the facade hooks
// its package fills and clears.
#include "Komponenten/UQorDialogAnswerer.h"
#include "outside/Gorvath280/QorDB.h"
#include "outside/Pomrel280/UFormEditSQL.h"
#include "outside/Pomrel280/Pomrel280Package.h"
#include "platform/core/Exception.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "platform/widgets/FindDialog.h"
#include "rtl/UQorRtl.Dialogs.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include "Komponenten/QsciHeaders.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <functional>

namespace {

// What the test does while the editor is up, and the button it presses then.
using TInside = std::function<int(TFormEditSQL& form, const TShownDialog& record)>;

// Stands in for the user while a modal editor is up: each dialog shown is recorded, the test's
// callback works on the form, and the number it returns becomes the button pressed. The installed
// handler points back to this object, so it must outlive the dialogs it answers; the destructor
// replaces the handler with an empty one.
class EditorAnswerer
{
public:
    explicit EditorAnswerer(TInside inside)
    {
        UQorDialogAnswerer::Install([this, inside](const TShownDialog& d) {
            shown.append(d);
            auto* form = qobject_cast<TFormEditSQL*>(d.Dialog);
            // Another dialog, such as an error message, is reported as a failure and cancelled, so
            // that the callback is never given a form that does not exist.
            if (!form) {
                ADD_FAILURE() << "not the SQL editor: " << d.Caption.toStdString();
                return TDialogAnswer{mrCancel};
            }
            return TDialogAnswer{inside(*form, d)};
        });
    }
    ~EditorAnswerer() { UQorDialogAnswerer::Install({}); }
    QList<TShownDialog> shown;
};

// Types as the user does: key by key into the editor.
void Type(QsciScintilla* editor, const QString& text)
{
    // Sends one key press per UTF-16 unit, with key code 0, so the character travels only in the
    // event's text. sendEvent delivers before it returns, which is why the event can live on the
    // stack. A character outside the basic plane would arrive as two halves.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(editor, &press);
    }
}

void SelectAll(QsciScintilla* editor)
{
    editor->SendScintilla(QsciScintillaBase::SCI_SELECTALL);
}

// Character offset of the caret (Scintilla itself counts bytes).
int CaretChars(QsciScintilla* editor)
{
    // The caret position is a byte offset into the UTF-8 text. Counting the characters from 0 up
    // to it gives the offset that the tests compare; after "ü", for instance, the position is 2
    // and the result is 1.
    const long pos = editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
    return int(editor->SendScintilla(QsciScintillaBase::SCI_COUNTCHARACTERS, 0UL, pos));
}

QList<int> Offered(const TShownDialog& d)
{
    QList<int> r;
    for (const TShownButton& b : d.Buttons)
        r << b.ModalResult;
    return r;
}

// ---------------------------------------------------------------- editing a text

struct TextCase
{
    // Also becomes the suffix of the generated test name, where gtest accepts only letters, digits
    // and underscores.
    const char* name;
    bool readOnly;
    int answer;
    QString expected;
    QList<int> offered;
};

class EditTextCases : public ::testing::TestWithParam<TextCase>
{
};

TEST_P(EditTextCases, ReturnsTheEditedTextOnlyAfterOk)
{
    const TextCase& c = GetParam();
    bool editorReadOnly = false;
    EditorAnswerer answerer([&](TFormEditSQL& form, const TShownDialog&) {
        // Taken while the dialog is up and kept in a local, because the form is reached only
        // through the callback and the check comes after EditSql has returned.
        editorReadOnly = form.Editor()->isReadOnly();
        SelectAll(form.Editor());
        // The typed text mixes a comment, a percent sign, an ampersand and non-ASCII letters, so
        // that the OK case proves they come back unchanged. Typing also happens in the read-only
        // case, where the original text must still be returned.
        Type(form.Editor(), QStringLiteral("SELECT 2 -- ü@%&€_"));
        return c.answer;
    });
    const QString result =
        UFormEditSQL::EditSql(QStringLiteral("Statement 7"), QStringLiteral("SELECT 1"), c.readOnly, QString());
    EXPECT_EQ(result, c.expected);
    ASSERT_EQ(answerer.shown.size(), 1);
    EXPECT_EQ(answerer.shown[0].Caption, QStringLiteral("Statement 7"));
    EXPECT_EQ(answerer.shown[0].Text, QStringLiteral("SELECT 1"));
    EXPECT_EQ(Offered(answerer.shown[0]), c.offered);
    EXPECT_EQ(editorReadOnly, c.readOnly);
}

INSTANTIATE_TEST_SUITE_P(
    Pomrel, EditTextCases,
    ::testing::Values(TextCase{"Ok", false, mrOk, QStringLiteral("SELECT 2 -- ü@%&€_"), {mrOk, mrCancel}},
                      TextCase{"Cancel", false, mrCancel, QStringLiteral("SELECT 1"), {mrOk, mrCancel}},
                      TextCase{"ReadOnlyClose", true, mrCancel, QStringLiteral("SELECT 1"), {mrCancel}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EditSqlText, ReadOnlyEditorOffersNoOk)
{
    // Presses OK although a read-only editor offers only mrCancel, as the ReadOnlyClose case
    // shows; the call then has to end in an exception instead of returning a text.
    EditorAnswerer answerer([](TFormEditSQL&, const TShownDialog&) { return int(mrOk); });
    EXPECT_THROW(UFormEditSQL::EditSql(QStringLiteral("x"), QStringLiteral("SELECT 1"), true, QString()), Exception);
}

// ---------------------------------------------------------------- editing a field or control

class EditSqlField : public ::testing::Test
{
protected:
    void SetUp() override
    {
        data.FieldDefs().Add(QStringLiteral("sql_text"), ftMemo);
        data.CreateDataSet();
        data.Append();
        data.FieldByName(QStringLiteral("sql_text"))->SetAsString(QStringLiteral("SELECT 1"));
        // Posting leaves the record stored and the dataset out of its insert state, so a later
        // dsEdit can only come from the editing under test.
        data.Post();
    }
    TClientDataSet data;
};

TEST_F(EditSqlField, OkWritesTheFieldCancelAndReadOnlyDoNot)
{
    struct Case
    {
        const char* name;
        bool readOnly;
        int answer;
        bool result;
        QString value;
    };
    // The order matters, because all cases work on the same record: the two that must not write
    // run first and still find "SELECT 1", and the one that writes comes last.
    const Case cases[] = {
        {"cancel", false, mrCancel, false, QStringLiteral("SELECT 1")},
        {"read-only", true, mrCancel, false, QStringLiteral("SELECT 1")},
        {"ok", false, mrOk, true, QStringLiteral("SELECT 'it''s'; -- x")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorAnswerer answerer([&](TFormEditSQL& form, const TShownDialog&) {
            SelectAll(form.Editor());
            Type(form.Editor(), QStringLiteral("SELECT 'it''s'; -- x"));
            return c.answer;
        });
        TField* field = data.FieldByName(QStringLiteral("sql_text"));
        // The field overload returns whether the text was accepted and puts the new text into the
        // field itself, unlike the text overload, which returns the text.
        EXPECT_EQ(UFormEditSQL::EditSql(field, c.readOnly, QString()), c.result);
        EXPECT_EQ(field->AsString(), c.value);
        ASSERT_EQ(answerer.shown.size(), 1);
        EXPECT_EQ(answerer.shown[0].Caption, QStringLiteral("sql_text"));
    }
    EXPECT_EQ(data.State(), dsEdit); // the OK put the dataset into edit; posting is the caller's
}

TEST_F(EditSqlField, ControlsAreEditedThroughTheirText)
{
    QPlainTextEdit memo;
    memo.setObjectName(QStringLiteral("memoSql"));
    memo.setPlainText(QStringLiteral("SELECT 1"));
    EditorAnswerer answerer([](TFormEditSQL& form, const TShownDialog&) {
        SelectAll(form.Editor());
        Type(form.Editor(), QStringLiteral("SELECT 3"));
        return int(mrOk);
    });
    EXPECT_TRUE(UFormEditSQL::EditSql(&memo, false, QStringLiteral("SQL")));
    EXPECT_EQ(memo.toPlainText(), QStringLiteral("SELECT 3"));

    // A read-only memo opens read-only whatever the caller says.
    memo.setReadOnly(true);
    // Passes false for read-only again, so the state seen in the form can only come from the memo.
    // Both answerers live to the end of the test, and both destructors leave an empty handler
    // behind.
    EditorAnswerer again([](TFormEditSQL& form, const TShownDialog&) {
        EXPECT_TRUE(form.ReadOnly());
        return int(mrCancel);
    });
    EXPECT_FALSE(UFormEditSQL::EditSql(&memo, false, QStringLiteral("SQL")));
    EXPECT_EQ(memo.toPlainText(), QStringLiteral("SELECT 3"));
}

TEST(EditSqlObject, AnObjectWithoutTextIsRefusedByName)
{
    QObject plain;
    plain.setObjectName(QStringLiteral("NoText"));
    // Uses try and catch instead of EXPECT_THROW because the message is checked too: it must
    // contain the object's name, so that the reader can tell which object was refused.
    try {
        UFormEditSQL::EditSql(&plain, false, QString());
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("NoText")));
    }
}

// ---------------------------------------------------------------- highlighting and find

TEST(EditSqlForm, LanguageChoosesTheHighlighter)
{
    // Pairs a language key with the name of the lexer expected for it. An empty key falls back to
    // SQL, DFM shares the Pascal lexer, and TXT ends with no lexer, which is reported as an empty
    // name.
    const std::pair<QString, QString> cases[] = {
        {QString(), QStringLiteral("SQL")},        {QStringLiteral("SQL"), QStringLiteral("SQL")},
        {QStringLiteral("PAS"), QStringLiteral("Pascal")}, {QStringLiteral("DFM"), QStringLiteral("Pascal")},
        {QStringLiteral("PY"), QStringLiteral("Python")},  {QStringLiteral("XML"), QStringLiteral("XML")},
        {QStringLiteral("TXT"), QString()},
    };
    // One form goes through all the languages, so every step also proves that the previous lexer
    // is replaced; TXT comes last and has to remove the Python or XML one set before it.
    TFormEditSQL form;
    for (const auto& [language, lexer] : cases) {
        form.SetLanguage(language);
        EXPECT_EQ(form.LexerLanguage(), lexer) << language.toStdString();
    }
}

TEST(EditSqlForm, FindSelectsMatchesInOrder)
{
    struct Case
    {
        const char* name;
        QString find;
        bool matchCase;
        bool wholeWord;
        QList<int> starts; // char offsets of the successive matches; then no more
    };
    //                          0         1         2         3
    //                          0123456789012345678901234567890123456
    const QString text = QStringLiteral("select a, ab from tä where a = 1 and A = 2");
    // Whole-word "a" is found at 7, 27 and 37 but not in "ab" at 10 or "and" at 33. The "ä" at 19
    // takes two bytes, so "where" starts at byte 22 but at character 21; an offset left in bytes
    // would fail that case.
    const Case cases[] = {
        {"any case, whole word", QStringLiteral("a"), false, true, {7, 27, 37}},
        {"match case, whole word", QStringLiteral("A"), true, true, {37}},
        {"part of words", QStringLiteral("ab"), false, false, {10}},
        {"after a non-ASCII letter", QStringLiteral("where"), false, false, {21}},
        {"absent", QStringLiteral("zz"), false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new form for each case starts the search at the beginning of the text, with no
        // selection left over from the case before.
        TFormEditSQL form;
        form.SetSqlText(text);
        for (int start : c.starts) {
            ASSERT_TRUE(form.FindNext(c.find, c.matchCase, c.wholeWord));
            // The selection start is a byte position as well and is converted like the caret
            // before it is compared.
            const long selStart = form.Editor()->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART);
            EXPECT_EQ(int(form.Editor()->SendScintilla(QsciScintillaBase::SCI_COUNTCHARACTERS, 0UL, selStart)), start);
            EXPECT_EQ(form.Editor()->selectedText().toLower(), c.find.toLower());
        }
        // After the last match the search has to report false. It must not wrap round to the first
        // match, and for the absent word this is the only call made.
        EXPECT_FALSE(form.FindNext(c.find, c.matchCase, c.wholeWord));
    }
}

TEST(EditSqlForm, FindDialogSearchesTheEditor)
{
    TFormEditSQL form;
    form.SetSqlText(QStringLiteral("SELECT x FROM t WHERE x > 1"));
    TFindDialog* dialog = form.ShowFind();
    ASSERT_NE(dialog, nullptr);
    dialog->SetFindText(QStringLiteral("x"));
    // Match case is not among the options, and whole word is set. Each Find goes on from the match
    // before, so the second call must reach the "x" after WHERE.
    dialog->SetOptions(TFindDialog::frDown | TFindDialog::frWholeWord);
    dialog->Find();
    dialog->Find();
    // The second "x" is character 22, and the caret stands behind the selected match, at 22 + 1 =
    // 23.
    EXPECT_EQ(CaretChars(form.Editor()), 23); // the end of the second "x"
    dialog->CloseDialog();
}

// ---------------------------------------------------------------- the "open in" hooks

TEST(EditSqlForm, OpenInButtonsShowOnlyWhileTheirHookIsSet)
{
    struct Case
    {
        const char* name;
        bool pgAdmin;
        bool sqlExec;
    };
    const Case cases[] = {{"none", false, false}, {"pgAdmin", true, false}, {"console", false, true}, {"both", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The hooks are static and capture this list by reference, while the list lives for one
        // pass of the loop. They are therefore emptied at the end of the pass, which also keeps
        // them from showing their buttons in the next case.
        QStringList calls;
        if (c.pgAdmin)
            TFormEditSQL::OpenInPgAdmin = [&calls](const QString& text, bool isFile, QObject* disable) {
                calls << QStringLiteral("pgAdmin|%1|%2|%3").arg(text).arg(isFile).arg(disable ? disable->objectName() : QString());
            };
        if (c.sqlExec)
            TFormEditSQL::OpenInSqlExec = [&calls](const QString& text) { calls << QStringLiteral("exec|") + text; };
        QStringList expected;
        EditorAnswerer answerer([&](TFormEditSQL& form, const TShownDialog&) {
            auto* pg = form.findChild<QPushButton*>(QStringLiteral("btOpenInPgAdmin"));
            auto* ex = form.findChild<QPushButton*>(QStringLiteral("btOpenInSqlExec"));
            // isVisibleTo asks whether the button would show if the form did, so the answer does
            // not depend on the form being on the screen.
            EXPECT_EQ(pg->isVisibleTo(&form), c.pgAdmin);
            EXPECT_EQ(ex->isVisibleTo(&form), c.sqlExec);
            if (c.pgAdmin) {
                pg->click();
                // The middle 0 is isFile as false: the editor hands over the text itself, not a
                // file name. The last part is the name of the object passed as disable, here the
                // button that was clicked.
                expected << QStringLiteral("pgAdmin|SELECT 9|0|btOpenInPgAdmin");
            }
            if (c.sqlExec) {
                ex->click();
                expected << QStringLiteral("exec|SELECT 9");
            }
            return int(mrCancel);
        });
        UFormEditSQL::EditSql(QStringLiteral("hooks"), QStringLiteral("SELECT 9"), false, QString());
        EXPECT_EQ(calls, expected);
        TFormEditSQL::OpenInPgAdmin = nullptr;
        TFormEditSQL::OpenInSqlExec = nullptr;
    }
}

// ---------------------------------------------------------------- the facade's hooks

TEST(PomrelPackage, StartUpFillsTheFacadeHooksAndShutdownClearsThem)
{
    // The hooks are static and shared by the whole program. Had an earlier test left them filled,
    // the checks after PackageInitialize would prove nothing, so the test stops here in that case.
    ASSERT_FALSE(RtlDialog::FEditSql);
    ASSERT_FALSE(RtlDialog::FEditSql2);
    Pomrel280Package::PackageInitialize();
    Pomrel280Package::PackageInitialize(); // counted: one shutdown leaves them filled
    EXPECT_TRUE(RtlDialog::FEditSql);
    EXPECT_TRUE(RtlDialog::FEditSql2);
    {
        // The inner block ends the answerer before the package is shut down. It answers both
        // calls, the one with a text and the one with a control, which is why two dialogs are
        // expected.
        EditorAnswerer answerer([](TFormEditSQL& form, const TShownDialog&) {
            SelectAll(form.Editor());
            Type(form.Editor(), QStringLiteral("SELECT 5"));
            return int(mrOk);
        });
        EXPECT_EQ(RtlDialog::EditSql(QStringLiteral("through the facade"), QStringLiteral("SELECT 4"), false, QString()),
                  QStringLiteral("SELECT 5"));
        QPlainTextEdit memo(QStringLiteral("SELECT 4"));
        EXPECT_TRUE(RtlDialog::EditSql(&memo, false, QString()));
        EXPECT_EQ(memo.toPlainText(), QStringLiteral("SELECT 5"));
        ASSERT_EQ(answerer.shown.size(), 2);
        EXPECT_EQ(answerer.shown[0].Caption, QStringLiteral("through the facade"));
    }
    Pomrel280Package::PackageFinalize();
    // Two initializations were counted, so the first finalize brings the count from 2 to 1 and the
    // hooks stay; the second brings it to 0 and clears them.
    EXPECT_TRUE(RtlDialog::FEditSql);
    Pomrel280Package::PackageFinalize();
    EXPECT_FALSE(RtlDialog::FEditSql);
    EXPECT_FALSE(RtlDialog::FEditSql2);
    EXPECT_FALSE(Pomrel280Package::PackageInitialized());
    // With the hooks empty the facade must throw and name the unit that is not loaded, rather than
    // return the text as if the user had cancelled.
    try {
        RtlDialog::EditSql(QStringLiteral("Cap"), QStringLiteral("SELECT 1"), false, QString());
        FAIL() << "no error without the package";
    } catch (const std::exception& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("EditSql: Pomrel.UFormEditSQL ist nicht geladen.")));
    }
}

// ---------------------------------------------------------------- the editor's own run

class EditSqlRun : public ::testing::Test
{
protected:
    // Opens two connections to the same private database that differ only in AssignAddName. That
    // name ends up at the end of the session's application_name, so a row that stores this setting
    // tells which connection wrote it.
    void SetUp() override
    {
        db.exec(QStringLiteral("CREATE TABLE edit_run (app text)"));
        for (auto* c : {&first, &second}) {
            c->Server = TestDatabase::host();
            c->Port = TestDatabase::port();
            c->Database = db.name();
            c->Username = TestDatabase::user();
        }
        first.AssignAddName = QStringLiteral("EditFirst");
        second.AssignAddName = QStringLiteral("EditSecond");
        first.Connect();
        second.Connect();
    }
    // Declared before the connections, so it is destroyed after them and both are gone before the
    // database fixture is torn down.
    TestDatabase db;
    TQorConnection first;
    TQorConnection second;
};

TEST_F(EditSqlRun, RunsOnTheGivenConnectionAndShowsTheRowsTouched)
{
    QString status;
    bool runVisible = false;
    EditorAnswerer answerer([&](TFormEditSQL& form, const TShownDialog&) {
        auto* run = form.findChild<QPushButton*>(QStringLiteral("btRun"));
        runVisible = run->isVisibleTo(&form);
        run->click();
        // Read straight after the click, while the form is still up; the run has to be finished by
        // the time click returns.
        status = form.StatusText();
        return int(mrCancel);
    });
    // Writes the running session's application_name three times, so one statement proves both the
    // row count in the status text and the connection used.
    const QString sql = QStringLiteral("INSERT INTO edit_run SELECT current_setting('application_name') FROM generate_series(1, 3)");
    // The editor is opened read-only and closed with Cancel, yet Run is offered and works:
    // read-only protects the text, not the database. The text comes back unchanged.
    EXPECT_EQ(UFormEditSQL::EditSql(QStringLiteral("run"), sql, true, QString(), &second), sql);
    EXPECT_TRUE(runVisible);
    EXPECT_TRUE(status.contains(QStringLiteral("3 Zeile(n) betroffen"))) << status.toStdString();
    EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM edit_run WHERE app LIKE '%-EditSecond'")), 3);
    EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM edit_run WHERE app NOT LIKE '%-EditSecond'")), 0);
}

TEST_F(EditSqlRun, WithoutConnectionThereIsNoRun)
{
    EditorAnswerer answerer([&](TFormEditSQL& form, const TShownDialog&) {
        EXPECT_FALSE(form.findChild<QPushButton*>(QStringLiteral("btRun"))->isVisibleTo(&form));
        // Calls the run directly, past the hidden button. It must return false without executing
        // anything, which the empty table confirms afterwards.
        EXPECT_FALSE(form.RunSql());
        return int(mrCancel);
    });
    UFormEditSQL::EditSql(QStringLiteral("no run"), QStringLiteral("INSERT INTO edit_run VALUES ('x')"), false, QString());
    EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM edit_run")), 0);
}

TEST_F(EditSqlRun, AnErrorIsShownWithTheCaretAtItsPosition)
{
    struct Case
    {
        const char* name;
        QString sql;
        int selectFrom; // -1: no selection (the whole text runs)
        int selectLength;
    };
    // The non-ASCII letters stand before the error on purpose. "äöü€" is 4 characters but 2 + 2 +
    // 2 + 3 = 9 bytes, so nosuchcol starts at character 27 and at byte 32, and mixing the two
    // units would put the caret 5 places off.
    const QString twoLines = QStringLiteral("SELECT 'äöü€' AS x;\nSELECT nosuchcol FROM edit_run");
    const Case cases[] = {
        {"whole text", twoLines, -1, 0},
        {"selection", twoLines, int(twoLines.indexOf(u'\n')) + 1, int(twoLines.size() - twoLines.indexOf(u'\n') - 1)},
        {"one line", QStringLiteral("UPDATE edit_run SET app = 'ü' WHERE nosuchcol = 1"), -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int expected = int(c.sql.indexOf(QStringLiteral("nosuchcol")));
        TFormEditSQL form;
        form.SetSqlText(c.sql);
        form.SetConnection(&first);
        if (c.selectFrom >= 0) {
            // Turns the character offsets into the byte positions that SCI_SETSEL needs. The end
            // is counted from the start position already found, not from the beginning of the
            // text.
            const long from = form.Editor()->SendScintilla(QsciScintillaBase::SCI_POSITIONRELATIVE, 0UL, long(c.selectFrom));
            const long to = form.Editor()->SendScintilla(QsciScintillaBase::SCI_POSITIONRELATIVE,
                                                         static_cast<unsigned long>(from), long(c.selectLength));
            form.Editor()->SendScintilla(QsciScintillaBase::SCI_SETSEL, static_cast<unsigned long>(from), to);
        }
        EXPECT_FALSE(form.RunSql());
        // ErrorOffset and the caret are checked separately: one is the position the form worked
        // out, the other shows that the editor really moved there.
        EXPECT_EQ(form.ErrorOffset(), expected);
        EXPECT_EQ(CaretChars(form.Editor()), expected);
        // 42703 is PostgreSQL's SQLSTATE for an undefined column, which shows that the status
        // carries the server's code as well as its message.
        EXPECT_TRUE(form.StatusText().contains(QStringLiteral("42703"))) << form.StatusText().toStdString();
        EXPECT_TRUE(form.StatusText().contains(QStringLiteral("nosuchcol"))) << form.StatusText().toStdString();
        EXPECT_EQ(form.SqlText(), c.sql); // the run changes no text
    }
    EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM edit_run")), 0);
    // The connection stays usable after the error.
    TFormEditSQL form;
    form.SetSqlText(QStringLiteral("INSERT INTO edit_run VALUES ('after')"));
    form.SetConnection(&first);
    EXPECT_TRUE(form.RunSql());
    EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM edit_run WHERE app = 'after'")), 1);
}

} // namespace
