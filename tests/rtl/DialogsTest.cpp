// The dialog facade with and without its hooks.
#include "rtl/UQorRtl.Dialogs.h"

#include "platform/core/Exception.h"
#include "rtl/UQorRtl.Exception.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

// Checks the static dialog facade RtlDialog, whose methods hand their work to replaceable hook
// functions kept in static fields. Without a hook, some methods raise an Exception that names the
// unit that is not loaded, while others fall back to a harmless result. The tests install lambdas
// as hooks, call the facade, and compare what the hooks recorded and what came back. Because the
// hooks are shared by the whole process, the fixture clears them after each test, and
// raisedMessage turns the outcome of a call into a string that can be compared.
class DialogsTest : public ::testing::Test
{
protected:
    // Several hooks capture local variables of a test body by reference, so a hook left in place
    // would write into a dead stack frame during a later test. A hook newly used in a test has to
    // be cleared here too. Result fields such as RaiseDialogFileNames are not reset, so a test
    // must have them set before it reads them.
    void TearDown() override
    {
        RtlDialog::FAllertWindowWVOD = nullptr;
        RtlDialog::FAskPassword = nullptr;
        RtlDialog::FEditSql = nullptr;
        RtlDialog::FEditSql2 = nullptr;
        RtlDialog::FEditText = nullptr;
        RtlDialog::FEditText2 = nullptr;
        RtlDialog::FGetValueFromEdit = nullptr;
        RtlDialog::FLoadForm = nullptr;
        RtlDialog::FMakeText = nullptr;
        RtlDialog::FRaiseCriticalError = nullptr;
        RtlDialog::FRaiseDirDialog = nullptr;
        RtlDialog::FRaiseError = nullptr;
        RtlDialog::FRaiseErrorIgnore = nullptr;
        RtlDialog::FRaiseInformation = nullptr;
        RtlDialog::FRaiseOpenDialog = nullptr;
        RtlDialog::FRaiseSaveDialog = nullptr;
        RtlDialog::FRaiseQuestionEx = nullptr;
        RtlDialog::FRaiseQuestionYes = nullptr;
        RtlDialog::FStartScreenSetStartStatusIDE = nullptr;
        RtlDialog::FStartScreenSetStatus = nullptr;
        // This hook belongs to the exception unit, not the facade, but the start screen test
        // points it at a local list as well.
        UQorRtl::Exception::LogEventHook = nullptr;
    }

    // The message of the plain exception the call raises ("" when it raises nothing or something else).
    static QString raisedMessage(const std::function<void()>& call)
    {
        try {
            call();
        } catch (const EAbort&) {
            // Handlers are tried in order, so an EAbort ends here even if it is also an Exception.
            // The marker keeps the silent abort apart from a raised message and from no exception.
            return QStringLiteral("<abort>");
        } catch (const Exception& e) {
            // An exact class name is required, so a derived exception type fails the test even
            // when its message matches.
            EXPECT_EQ(e.ClassName(), QLatin1String("Exception"));
            return e.Message();
        }
        // The table's expected texts are all non-empty, so a call that raises nothing shows up as
        // a mismatch.
        return QString();
    }
};

TEST_F(DialogsTest, MissingHooksNameTheUnitThatIsNotLoaded)
{
    // The rows with [&] refer to these variables when the loop runs the calls, so they must
    // outlive the table.
    QVariant value;
    QString text;
    QString rtf;
    const struct
    {
        // Serves as the label of a failed row. It can differ from the name in the expected text:
        // RaiseWarning reports as RaiseError, and both EditText rows report as EditSql.
        const char* method;
        std::function<void()> call;
        // The whole message: the missing unit, then "\r\n" and the caller's text where the method
        // passes one on. AskPassword2 takes no caption, so its second line is the fixed "TAVRIN
        // ERP". AllertWindowWVOD reports through RaiseCriticalError, which has no hook either, so
        // its text carries both complaints.
        QString expected;
    } cases[] = {
        {"RaiseError", [] { RtlDialog::RaiseError(QStringLiteral("x")); },
         QStringLiteral("RaiseError: TavrinUtils ist nicht geladen.\r\nx")},
        {"RaiseWarning", [] { RtlDialog::RaiseWarning(QStringLiteral("x")); },
         QStringLiteral("RaiseError: TavrinUtils ist nicht geladen.\r\nx")},
        {"RaiseInformation", [] { RtlDialog::RaiseInformation(QStringLiteral("i")); },
         QStringLiteral("RaiseInformation: TavrinUtils ist nicht geladen.\r\ni")},
        {"RaiseErrorIgnore", [] { RtlDialog::RaiseErrorIgnore(QStringLiteral("e")); },
         QStringLiteral("RaiseErrorIgnore: TavrinUtils ist nicht geladen.\r\ne")},
        {"RaiseQuestionYes", [] { RtlDialog::RaiseQuestionYes(QStringLiteral("q")); },
         QStringLiteral("RaiseQuestionYes: TavrinUtils ist nicht geladen.\r\nq")},
        {"RaiseQuestionEx",
         [] {
             // Neither the title "t" nor the message "m" is expected in the raised text.
             RtlDialog::RaiseQuestionEx(QStringLiteral("t"), QStringLiteral("m"), {}, {}, {}, _tcbOk, {_tcbOk}, {},
                                        false);
         },
         QStringLiteral("RaiseQuestionEx: TavrinUtils ist nicht geladen.")},
        {"RaiseCriticalError", [] { RtlDialog::RaiseCriticalError(QStringLiteral("c")); },
         QStringLiteral("RaiseCriticalError: TavrinUtils ist nicht geladen.\r\nc")},
        {"AllertWindowWVOD", [] { RtlDialog::AllertWindowWVOD(QStringLiteral("cap"), QStringLiteral("txt"), 1); },
         QStringLiteral("RaiseCriticalError: TavrinUtils ist nicht geladen.\r\n"
                        "AllertWindowWVOD: QorForms.ModulForm ist nicht geladen.")},
        {"AskPassword", [] { RtlDialog::AskPassword(QStringLiteral("Login"), QStringLiteral("sub")); },
         QStringLiteral("AskPassword: Heskel.UPassW ist nicht geladen.\r\nLogin")},
        {"AskPassword2", [] { RtlDialog::AskPassword2(QStringLiteral("sub")); },
         QStringLiteral("AskPassword: Heskel.UPassW ist nicht geladen.\r\nTAVRIN ERP")},
        {"EditSql field", [] { RtlDialog::EditSql(nullptr, true, QStringLiteral("SQL")); },
         QStringLiteral("EditSql: Pomrel.UFormEditSQL ist nicht geladen.")},
        {"EditSql text",
         [] { RtlDialog::EditSql(QStringLiteral("Cap"), QStringLiteral("select 1"), true, QStringLiteral("SQL")); },
         QStringLiteral("EditSql: Pomrel.UFormEditSQL ist nicht geladen.\r\nCap")},
        {"EditText",
         [] { RtlDialog::EditText(QStringLiteral("Memo"), QStringLiteral("t"), 0, false, false, QChar(), false); },
         QStringLiteral("EditSql: Pomrel.UFormEditSQL ist nicht geladen.\r\nMemo")},
        {"EditText vars",
         [&] { RtlDialog::EditText(QStringLiteral("Memo2"), text, rtf, false, true, QChar(), 0, false); },
         QStringLiteral("EditSql: Pomrel.UFormEditSQL ist nicht geladen.\r\nMemo2")},
        {"GetValueFromEdit",
         [&] { RtlDialog::GetValueFromEdit(nullptr, QStringLiteral("EdKunde"), QStringLiteral("Sub"), value, true); },
         QStringLiteral("GetValueFromEdit: TavrinUtils ist nicht geladen.\r\nControl=EdKunde Sub")},
        {"RaiseDirDialog", [] { RtlDialog::RaiseDirDialog(nullptr, {}, {}, {}); },
         QStringLiteral("RaiseDirDialog: TavrinCommonVcl ist nicht geladen.")},
        {"RaiseOpenDialog", [] { RtlDialog::RaiseOpenDialog(nullptr, {}, {}, {}, {}, {}, {}, false); },
         QStringLiteral("RaiseOpenDialog: TavrinCommonVcl ist nicht geladen.")},
        {"RaiseSaveDialog", [] { RtlDialog::RaiseSaveDialog(nullptr, {}, {}, {}, {}, {}, {}, false); },
         QStringLiteral("RaiseSaveDialog: TavrinCommonVcl ist nicht geladen.")},
    };
    // EXPECT lets the remaining rows run after one fails.
    for (const auto& c : cases)
        EXPECT_EQ(raisedMessage(c.call), c.expected) << c.method;
}

TEST_F(DialogsTest, LenientMethodsWorkWithoutHooks)
{
    // Without a hook the number itself stays visible behind a fixed prefix, so 2237 gives
    // "xtt2237".
    EXPECT_EQ(RtlDialog::MakeText(2237), QLatin1String("xtt2237"));
    // A null result is the normal answer without a hook, so callers have to cope with it.
    EXPECT_EQ(RtlDialog::LoadForm(nullptr, 10, QStringLiteral("wait"), QStringLiteral("title"), true), nullptr);
    EXPECT_NO_THROW(RtlDialog::SetStartScreenStatus(QStringLiteral("status")));
    const QStringList fonts = RtlDialog::GetFonts();
    // Must be an ASSERT, since first() may not be called on an empty list.
    ASSERT_FALSE(fonts.isEmpty());
    EXPECT_EQ(fonts.first(), QLatin1String("Default"));
    // The printers depend on the machine, so just the absence of an exception is checked.
    EXPECT_NO_THROW(RtlDialog::GetPrinters());
}

TEST_F(DialogsTest, HooksReceiveTheArgumentsAndTheirResultsComeBack)
{
    // One shared list records the order across different hooks as well as their arguments.
    QStringList calls;
    RtlDialog::FRaiseError = [&](const QString& msg) {
        calls << QStringLiteral("error:") + msg;
        return true;
    };
    RtlDialog::FRaiseQuestionYes = [&](const QString& msg, bool noIsDefault, const QString& help) {
        calls << QStringLiteral("yes:%1:%2:%3").arg(msg).arg(noIsDefault).arg(help);
        return false;
    };
    RtlDialog::FMakeText = [](int number) { return QStringLiteral("Text %1").arg(number); };
    // The return type is spelled out so that the lambda yields a real QString even where operator+
    // produces a string builder that refers to temporaries.
    RtlDialog::FAskPassword = [](const QString& caption, const QString& sub) -> QString {
        return caption + QLatin1Char('/') + sub;
    };
    // The return value just says whether a choice was made; the chosen files and filter travel
    // back through static fields of the facade.
    RtlDialog::FRaiseOpenDialog = [&](QObject*, const QString& client, const QString& file, const QString& ext,
                                      const QString& dir, const QString& filter, const QString& title, bool multi) {
        calls << QStringList{client, file, ext, dir, filter, title}.join(QLatin1Char('|')) + (multi ? "|multi" : "");
        RtlDialog::RaiseDialogFileName = QStringLiteral("/data/a.csv");
        RtlDialog::RaiseDialogFileNames = {QStringLiteral("/data/a.csv"), QStringLiteral("/data/b.csv")};
        RtlDialog::RaiseDialogFileFilter = 2;
        return true;
    };
    RtlDialog::FRaiseQuestionEx = [&](const QString& title, const QString& msg, const QStringList& buttons,
                                      const QStringList& longTexts, const QString& longMsg,
                                      _TTaskDialogCommonButton defaultButton, _TTaskDialogCommonButtons set,
                                      const QString& check, bool checked) {
        // The five-argument arg() fills %1 to %5 in one pass, so a percent sign in one text cannot
        // be taken for a placeholder. Each later arg() fills the lowest marker left: %6 is the
        // button's numeric value, %7 is 1 when the set holds Yes and No but not Ok.
        calls << QStringLiteral("ex:%1:%2:%3:%4:%5:%6:%7:%8:%9")
                     .arg(title, msg, buttons.join(QLatin1Char(',')), longTexts.join(QLatin1Char(',')), longMsg)
                     .arg(defaultButton)
                     .arg(set.contains(_tcbYes) && set.contains(_tcbNo) && !set.contains(_tcbOk))
                     .arg(check)
                     .arg(checked);
        // The bool cannot say which button was pressed, so the detailed answer goes through this
        // static field.
        RtlDialog::FRaiseQuestionExResult = -2;
        return true;
    };
    // Text and rtf are non-const references, so the edits reach the caller's variables: "ab" plus
    // the character 'c' becomes "abc".
    RtlDialog::FEditText2 = [](const QString&, QString& text, QString& rtf, bool, bool, QChar addChar, int, bool) {
        text += addChar;
        rtf = QStringLiteral("{\\rtf1}");
        return true;
    };

    EXPECT_TRUE(RtlDialog::RaiseError(QStringLiteral("boom")));
    // RaiseWarning has no hook of its own here and ends in FRaiseError, hence the second "error:"
    // entry.
    EXPECT_TRUE(RtlDialog::RaiseWarning(QStringLiteral("careful")));
    EXPECT_FALSE(RtlDialog::RaiseQuestionYes(QStringLiteral("sure?"), true, QStringLiteral("help")));
    EXPECT_EQ(RtlDialog::MakeText(12), QLatin1String("Text 12"));
    EXPECT_EQ(RtlDialog::AskPassword2(QStringLiteral("db")), QLatin1String("TAVRIN ERP/db"));
    // Stops the test on failure, because the fields read next are filled by the hook.
    ASSERT_TRUE(RtlDialog::RaiseOpenDialog(nullptr, QStringLiteral("Import"), QStringLiteral("a.csv"),
                                           QStringLiteral("csv"), QStringLiteral("/data"),
                                           QStringLiteral("CSV|*.csv"), QStringLiteral("Open"), true));
    EXPECT_EQ(RtlDialog::RaiseDialogFileNames.size(), 2);
    EXPECT_EQ(RtlDialog::RaiseDialogFileFilter, 2);
    EXPECT_TRUE(RtlDialog::RaiseQuestionEx(QStringLiteral("T"), QStringLiteral("M"), {QStringLiteral("Go")},
                                           {QStringLiteral("Go on")}, QStringLiteral("L"), _tcbNo,
                                           {_tcbYes, _tcbNo}, QStringLiteral("Remember"), true));
    EXPECT_EQ(RtlDialog::FRaiseQuestionExResult, -2);
    QString text = QStringLiteral("ab");
    QString rtf;
    EXPECT_TRUE(RtlDialog::EditText(QStringLiteral("Memo"), text, rtf, false, true, QLatin1Char('c'), 0, false));
    EXPECT_EQ(text, QLatin1String("abc"));
    EXPECT_EQ(rtf, QLatin1String("{\\rtf1}"));

    // Eight facade calls leave five entries, as the MakeText, AskPassword and EditText hooks
    // record nothing.
    EXPECT_EQ(calls, QStringList({
                         QStringLiteral("error:boom"),
                         QStringLiteral("error:careful"),
                         QStringLiteral("yes:sure?:1:help"),
                         QStringLiteral("Import|a.csv|csv|/data|CSV|*.csv|Open|multi"),
                         QStringLiteral("ex:T:M:Go:Go on:L:2:1:Remember:1"),
                     }));
}

TEST_F(DialogsTest, CriticalErrorAlwaysEndsInTheSilentAbort)
{
    QStringList shown;
    // Because this hook comes back normally, the abort seen below must be raised by the facade
    // itself, so code behind RaiseCriticalError is not reached.
    RtlDialog::FRaiseCriticalError = [&](const QString& msg) { shown << msg; }; // returns, unlike it should
    EXPECT_EQ(raisedMessage([] { RtlDialog::RaiseCriticalError(QStringLiteral("disk full")); }),
              QLatin1String("<abort>"));
    // Without its own hook the alert window reports itself as a critical error.
    EXPECT_EQ(raisedMessage([] { RtlDialog::AllertWindowWVOD(QStringLiteral("c"), QStringLiteral("t"), 0); }),
              QLatin1String("<abort>"));
    // With the hook present the alert text arrives bare, without the "RaiseCriticalError:" line
    // that the missing-hook table expects.
    EXPECT_EQ(shown, QStringList({QStringLiteral("disk full"),
                                  QStringLiteral("AllertWindowWVOD: QorForms.ModulForm ist nicht geladen.")}));

    int alerts = 0;
    // Once the alert window has its own hook, the detour through the critical error ends and the
    // call returns normally.
    RtlDialog::FAllertWindowWVOD = [&](const QString&, const QString&, int) { ++alerts; };
    EXPECT_NO_THROW(RtlDialog::AllertWindowWVOD(QStringLiteral("c"), QStringLiteral("t"), 0));
    EXPECT_EQ(alerts, 1);
}

TEST_F(DialogsTest, StartScreenStatusPrefersTheIdeHookAndNeverRaises)
{
    QStringList ide;
    QStringList program;
    QStringList events;
    // The status arrives as an argument to the format "%s", not as the format itself, so percent
    // signs in it are not interpreted.
    UQorRtl::Exception::LogEventHook = [&](const QString& fmt, const QVariantList& args, const ::Exception* e,
                                           bool flag) {
        events << QStringLiteral("%1|%2|%3|%4").arg(fmt, args.value(0).toString()).arg(e != nullptr).arg(flag);
    };
    // The three targets are tried by adding one hook at a time: with neither start screen hook
    // set, the status goes to the event log.
    RtlDialog::SetStartScreenStatus(QStringLiteral("to the event log"));
    RtlDialog::FStartScreenSetStatus = [&](const QString& status) { program << status; };
    // The facade formats before it calls the hook: "Module" and 42 turn the pattern into "Lade
    // Module: 42%".
    RtlDialog::SetStartScreenStatus(QStringLiteral("Lade %s: %d%%"), {QStringLiteral("Module"), 42});
    // The program hook stays installed, so the next status shows which of the two wins.
    RtlDialog::FStartScreenSetStartStatusIDE = [&](const QString& status) { ide << status; };
    RtlDialog::SetStartScreenStatus(QStringLiteral("IDE"));
    // One entry per list proves that each status went to a single target.
    EXPECT_EQ(program, QStringList{QStringLiteral("Lade Module: 42%")});
    EXPECT_EQ(ide, QStringList{QStringLiteral("IDE")});
    EXPECT_EQ(events, QStringList{QStringLiteral("%s|to the event log|0|1")});

    // A failing splash display must not stop the program's start, whether it throws a standard
    // exception or the library's own type. These calls come after the list comparisons, so they
    // cannot disturb them.
    RtlDialog::FStartScreenSetStartStatusIDE = [](const QString&) { throw std::runtime_error("splash gone"); };
    EXPECT_NO_THROW(RtlDialog::SetStartScreenStatus(QStringLiteral("x")));
    RtlDialog::FStartScreenSetStartStatusIDE = [](const QString&) { throw Exception(QStringLiteral("splash gone")); };
    // The argument does not fit %d, and the throwing hook is still installed; neither may reach
    // the caller.
    EXPECT_NO_THROW(RtlDialog::SetStartScreenStatus(QStringLiteral("%d"), {QStringLiteral("no number")}));
    // Two placeholders with one argument must be tolerated in the same way.
    EXPECT_NO_THROW(RtlDialog::SetStartScreenStatus(QStringLiteral("%s %s"), {QStringLiteral("too few")}));
}

} // namespace
