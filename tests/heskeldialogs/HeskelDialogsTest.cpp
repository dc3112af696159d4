// The password prompt, the text dialog and the SQL memo of the module-forms package, and
// the hooks the package's start-up fills and its shutdown clears.
#include "Komponenten/Controls/QorDBControls.h"
#include "Komponenten/UBrevantPackage.h"
#include "Komponenten/UQorDialogAnswerer.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Heskel280/Heskel280Package.h"
#include "outside/Heskel280/QorSQLMemo.h"
#include "outside/Heskel280/UMemoFormEx.h"
#include "outside/Heskel280/UPassW.h"
#include "outside/Heskel280/UTranslationCombo.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestSession.h"
#include "platform/core/Exception.h"
#include "platform/ui/ClassRegistry.h"
#include "rtl/UQorRtl.Dialogs.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTextEdit>

#include <functional>

namespace {

// Answers every dialog by a routine that may fill it first; records what it saw.
class Answerer
{
public:
    // The installed routine keeps a pointer to this object, so the Answerer must stay alive and in
    // place while dialogs can open. A dialog is recorded before the answer runs, so the list also
    // holds one whose answer goes wrong.
    explicit Answerer(std::function<int(const TShownDialog&)> answer)
    {
        UQorDialogAnswerer::Install([this, answer](const TShownDialog& d) {
            shown.append(d);
            return TDialogAnswer{answer(d)};
        });
    }
    // Takes the routine out again at the end of the scope, so a dialog opened later does not reach
    // a destroyed object.
    ~Answerer() { UQorDialogAnswerer::Install({}); }
    QList<TShownDialog> shown;
};

// ---------------------------------------------------------------- password prompt

TEST(AskPassword, MaskedReturnedOnlyAfterOkAndNeverLogged)
{
    const QString secret = QStringLiteral("Geh31m-€@%_'; DROP");
    struct Case
    {
        const char* name;
        int answer;
        QString expected;
        bool ok;
    };
    const Case cases[] = {{"ok", mrOk, secret, true}, {"cancel", mrCancel, QString(), false}};
    TDM1::GetZ48Events(nullptr, true);
    TDM1::GetSQLLog(nullptr, true, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool masked = false;
        // The edit is filled in the Cancel case too, so the empty result there shows that typed
        // text is thrown away and not that nothing was typed.
        Answerer answerer([&](const TShownDialog& d) {
            auto* edit = d.Dialog->findChild<QLineEdit*>(QStringLiteral("edPassword"));
            masked = edit && edit->echoMode() == QLineEdit::Password;
            if (edit)
                edit->setText(secret);
            return c.answer;
        });
        // Starts as the opposite of what is expected, so the check fails if the call leaves the
        // flag alone.
        bool ok = !c.ok;
        EXPECT_EQ(UPassW::AskPassword(QStringLiteral("Anmeldung"), QStringLiteral("SuperAdmin"), &ok), c.expected);
        EXPECT_EQ(ok, c.ok);
        EXPECT_TRUE(masked);
        ASSERT_EQ(answerer.shown.size(), 1);
        EXPECT_EQ(answerer.shown[0].Caption, QStringLiteral("Anmeldung"));
        EXPECT_EQ(answerer.shown[0].Text, QStringLiteral("SuperAdmin"));
        EXPECT_FALSE(answerer.shown[0].Text.contains(secret));
    }
    // Read after both cases, so the logs cover the confirmed prompt as well as the cancelled one.
    // The search uses just the leading letters and digits of the password, which would still be
    // found if a log had escaped the special characters.
    QStringList events, sql;
    TDM1::GetZ48Events(&events, true);
    TDM1::GetSQLLog(&sql, true, true);
    EXPECT_FALSE(events.join(u'\n').contains(QStringLiteral("Geh31m")));
    EXPECT_FALSE(sql.join(u'\n').contains(QStringLiteral("Geh31m")));
}

// ---------------------------------------------------------------- text dialog

struct TextCase
{
    const char* name;
    bool readOnly;
    // Counted in characters from the start of the text. A value past the end is moved back to the
    // end.
    int cursor;
    // Put in at the caret when the dialog is confirmed with it. A null QChar means that there is
    // none.
    QChar addChar;
    int answer;
    QString typed;     // inserted at the caret inside the dialog
    QString expected;  // the text the call gives back
};

class MemoFormExCases : public ::testing::TestWithParam<TextCase>
{
};

TEST_P(MemoFormExCases, EditsPlainText)
{
    const TextCase& c = GetParam();
    Answerer answerer([&](const TShownDialog& d) {
        auto* memo = d.Dialog->findChild<QTextEdit*>(QStringLiteral("Memo"));
        EXPECT_EQ(memo->isReadOnly(), c.readOnly);
        // Qt's read-only flag stops the user, but a text cursor can still write, so the test
        // itself has to hold back here.
        if (!c.readOnly)
            memo->textCursor().insertText(c.typed);
        return c.answer;
    });
    // The text has 15 characters. Caret 5 lies right behind "Zeile", so the added X gives "ZeileX
    // 1", and 99999 ends up behind the last 2. On Cancel the original comes back without the added
    // character or the typed text.
    EXPECT_EQ(UMemoFormEx::EditText(QStringLiteral("bemerkung"), QStringLiteral("Zeile 1\nZeile 2"), c.cursor, c.readOnly,
                                    false, c.addChar, false),
              c.expected);
    ASSERT_EQ(answerer.shown.size(), 1);
    EXPECT_EQ(answerer.shown[0].Caption, QStringLiteral("bemerkung"));
}

// The last argument names the runs after the cases, as in
// Heskel/MemoFormExCases.EditsPlainText/OkAtStart. googletest accepts only names of letters,
// digits and underscores that do not repeat, so new cases must keep to that.
INSTANTIATE_TEST_SUITE_P(
    Heskel, MemoFormExCases,
    ::testing::Values(
        TextCase{"OkAtStart", false, 0, QChar(), mrOk, QStringLiteral(">"), QStringLiteral(">Zeile 1\nZeile 2")},
        TextCase{"OkAtEndClamped", false, 99999, QChar(), mrOk, QStringLiteral("!"), QStringLiteral("Zeile 1\nZeile 2!")},
        TextCase{"AddCharAtCaret", false, 5, QChar(u'X'), mrOk, QString(), QStringLiteral("ZeileX 1\nZeile 2")},
        TextCase{"Cancel", false, 0, QChar(u'X'), mrCancel, QStringLiteral("lost"), QStringLiteral("Zeile 1\nZeile 2")},
        TextCase{"ReadOnly", true, 0, QChar(u'X'), mrCancel, QString(), QStringLiteral("Zeile 1\nZeile 2")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MemoFormEx, RichTextKeepsTextAndGivesRtf)
{
    Answerer answerer([](const TShownDialog& d) {
        auto* memo = d.Dialog->findChild<QTextEdit*>(QStringLiteral("Memo"));
        memo->textCursor().insertText(QStringLiteral(" ergänzt"));
        return int(mrOk);
    });
    QString text = QStringLiteral("Fett");
    QString rtf = QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 {\\b Fett}\\par}");
    // This form of EditText takes both texts by reference, changes them in place and returns
    // whether the dialog was confirmed. The caret value is again far past the end, so the typed
    // word is appended.
    EXPECT_TRUE(UMemoFormEx::EditText(QStringLiteral("text"), text, rtf, false, true, QChar(), 99999, false));
    EXPECT_EQ(text, QStringLiteral("Fett ergänzt"));
    // Only parts of the RTF are compared, because the editor writes its own RTF and need not
    // repeat the header or the font table it was given.
    EXPECT_TRUE(rtf.startsWith(QStringLiteral("{\\rtf")));
    EXPECT_TRUE(rtf.contains(QStringLiteral("Fett")));
    EXPECT_TRUE(rtf.contains(QStringLiteral("\\b"))); // the bold run survives
}

// ---------------------------------------------------------------- the package's hooks

TEST(HeskelPackage, StartUpFillsTheHooksAndShutdownClearsThem)
{
    UBrevantPackage::PackageInitialize();
    // The hooks must still be empty once the first package has started. Otherwise finding them
    // filled later would not show that the module-forms package did it.
    ASSERT_FALSE(RtlDialog::FAskPassword);
    ASSERT_FALSE(RtlDialog::FEditText);
    ASSERT_FALSE(QorDBControls::GetMemoFormConstructor);
    Heskel280Package::PackageInitialize();
    EXPECT_TRUE(RtlDialog::FAskPassword);
    EXPECT_TRUE(RtlDialog::FEditText);
    EXPECT_TRUE(RtlDialog::FEditText2);
    ASSERT_TRUE(QorDBControls::GetMemoFormConstructor);
    EXPECT_NE(ClassRegistry::FindClass(QStringLiteral("TQorSQLMemo")), nullptr);
    {
        // The inner scope ends before the shutdown, so the owner and the answerer are gone by the
        // time the package is finalized.
        QObject owner;
        // Goes through the hook, so the caller sees just the abstract form while the package
        // decides on the class behind it.
        TAbstractMemoForm* memoForm = QorDBControls::CreateMemoForm(&owner);
        EXPECT_NE(qobject_cast<TMemoFormEx*>(memoForm), nullptr);
        // Deleted by hand while the owner still exists. A QObject removes itself from its parent's
        // child list, so the owner does not delete it a second time.
        delete memoForm;
        // One answerer serves both dialogs below. It fills the password edit where it finds one.
        // The text dialog is confirmed unchanged, so "abc" comes back.
        Answerer answerer([](const TShownDialog& d) {
            if (auto* edit = d.Dialog->findChild<QLineEdit*>(QStringLiteral("edPassword")))
                edit->setText(QStringLiteral("12345"));
            return int(mrOk);
        });
        // Only the prompt text is passed here. The caption checked next is supplied on the way to
        // the dialog.
        EXPECT_EQ(RtlDialog::AskPassword2(QStringLiteral("SuperAdmin")), QStringLiteral("12345"));
        EXPECT_EQ(answerer.shown.at(0).Caption, QStringLiteral("TAVRIN ERP"));
        EXPECT_EQ(RtlDialog::EditText(QStringLiteral("f"), QStringLiteral("abc"), 0, false, false, QChar(), false),
                  QStringLiteral("abc"));
    }
    Heskel280Package::PackageFinalize();
    // Emptying the hooks matters because they would otherwise still lead to forms of a package
    // that has been finalized.
    EXPECT_FALSE(RtlDialog::FAskPassword);
    EXPECT_FALSE(RtlDialog::FEditText);
    EXPECT_FALSE(RtlDialog::FEditText2);
    EXPECT_FALSE(QorDBControls::GetMemoFormConstructor);
    EXPECT_EQ(ClassRegistry::FindClass(QStringLiteral("TQorSQLMemo")), nullptr);
    // Without the hook the call raises. An empty password would look like a user who had
    // cancelled.
    EXPECT_THROW(RtlDialog::AskPassword(QStringLiteral("x"), QStringLiteral("y")), std::exception);
    UBrevantPackage::PackageFinalize();
}

// ---------------------------------------------------------------- SQL memo

TEST(QorSQLMemo, PositionsCountCharacters)
{
    TQorSQLMemo memo;
    // The first line has 18 characters, the line break is one and the second line has 6, which
    // makes 25. Counted in UTF-8 bytes it would be 30, since the four special characters take nine
    // bytes, and each position behind them would be off.
    memo.SetText(QStringLiteral("SELECT 'äöü€' AS x\nFROM t"));
    EXPECT_EQ(memo.TextLength(), 25);
    EXPECT_EQ(memo.Lines(), (QStringList{QStringLiteral("SELECT 'äöü€' AS x"), QStringLiteral("FROM t")}));
    struct Case
    {
        int start, length;
        QString selected;
        int selStart, selLength;
    };
    // The second line starts at 19, after 18 characters and the line break. From 23 only two
    // characters are left, so a length of 99 shrinks to 2. A negative start moves to 0 but keeps
    // its full length of 6.
    const Case cases[] = {
        {8, 4, QStringLiteral("äöü€"), 8, 4},
        {19, 4, QStringLiteral("FROM"), 19, 4},
        {23, 99, QStringLiteral(" t"), 23, 2}, // clamped at the end
        {-3, 6, QStringLiteral("SELECT"), 0, 6},
    };
    for (const Case& c : cases) {
        memo.SetSelection(c.start, c.length);
        EXPECT_EQ(memo.SelText(), c.selected);
        EXPECT_EQ(memo.SelStart(), c.selStart);
        EXPECT_EQ(memo.SelLength(), c.selLength);
    }
    // Appending begins on a new line, and the empty string counts as a line of its own, which
    // makes four.
    memo.AppendLines({QStringLiteral("WHERE x = 'ß'"), QString()});
    EXPECT_EQ(memo.Lines().size(), 4);
    EXPECT_EQ(memo.Lines().at(2), QStringLiteral("WHERE x = 'ß'"));
    memo.SetSelection(0, 0);
    EXPECT_TRUE(memo.FindNext(QStringLiteral("x"), false, true));
    // The x after AS is the last of the 18 characters of line one, at 17. The appended line starts
    // at 26, so its x lies at 32. Each search goes on behind the match before, and the third fails
    // because the search does not wrap to the start.
    EXPECT_EQ(memo.SelStart(), 17);
    EXPECT_TRUE(memo.FindNext(QStringLiteral("x"), false, true));
    EXPECT_EQ(memo.SelStart(), 32);
    EXPECT_FALSE(memo.FindNext(QStringLiteral("x"), false, true));
}

// ---------------------------------------------------------------- translation combo

TEST(TranslationCombo, LanguagesAndTheirColumns)
{
    TTranslationCombo combo; // no session: the base language
    // Nine entries for the languages 0 to 8, which are also the numbers at the end of the column
    // names.
    EXPECT_EQ(combo.count(), 9);
    EXPECT_EQ(combo.LangC(), 0);
    struct Case
    {
        int langC;
        bool accepted;
        int after;
        QString text, customer;
    };
    // The cases share one combo, so their order matters. 9 and -1 are just outside the range and
    // are refused, and the combo stays on 8 from the case before.
    const Case cases[] = {
        {3, true, 3, QStringLiteral("t_feld3"), QStringLiteral("t_kundtxt3")},
        {8, true, 8, QStringLiteral("t_feld8"), QStringLiteral("t_kundtxt8")},
        {9, false, 8, QStringLiteral("t_feld8"), QStringLiteral("t_kundtxt8")},
        {-1, false, 8, QStringLiteral("t_feld8"), QStringLiteral("t_kundtxt8")},
        {0, true, 0, QStringLiteral("t_feld0"), QStringLiteral("t_kundtxt0")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(combo.SetLangC(c.langC), c.accepted) << c.langC;
        EXPECT_EQ(combo.LangC(), c.after);
        EXPECT_EQ(combo.TextColumn(), c.text);
        EXPECT_EQ(combo.CustomerColumn(), c.customer);
    }
}

TEST(TranslationCombo, StartsOnTheSessionLanguage)
{
    TestDatabase db;
    auto session = ConnectTestSession(db);
    // The language is a setting of the database session. The last argument, false, lets it hold
    // beyond the current transaction. It has to be set on the session's own connection and before
    // the combo is built, because the combo is expected to start with it.
    DM1->GetQorDatabase().ExecSql(QStringLiteral("SELECT set_config('tavrin.langc', '4', false)"));
    TTranslationCombo combo;
    EXPECT_EQ(combo.LangC(), 4);
    EXPECT_EQ(combo.TextColumn(), QStringLiteral("t_feld4"));
}

} // namespace
