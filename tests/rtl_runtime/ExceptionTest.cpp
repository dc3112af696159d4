// Exception classes: the call path that grows on the way up, nesting, and the silence of
// the abort.
#include "rtl/UQorRtl.Dialogs.h"
#include "rtl/UQorRtl.Exception.h"

#include <QObject>
#include "tests/support/QtPrinting.h"
#include <gtest/gtest.h>

#include <type_traits>


namespace {

// Raises and wraps exceptions, then compares message, user text, call path and inner chain with
// exact expected values. Most tests run a lambda through CatchAs, which hands back a copy, so the
// checks happen after the handlers have ended. Wrapping relies on the exception being handled at
// that moment, which is why the helpers are called inside catch blocks. The dialog and text hooks
// are shared by the whole process, so tests that replace them hold a HookGuard. Wrapped messages
// use CRLF even where the input had a bare \n.
const QString CRLF = QStringLiteral("\r\n");

// Catches what f raises, as the given class; fails the test when nothing or something else is raised.
// One handler for the whole family and a cast: a handler for E followed by one for Exception
// would leave the second unreachable when E is Exception itself.
template <class E, class F>
E CatchAs(F&& f)
{
    try {
        f();
    } catch (const Exception& e) {
        // Returning by value copies only the E part. For Exception itself a derived object loses
        // its own class here, but message and inner chain remain readable.
        if constexpr (std::is_same_v<E, Exception>)
            return e;
        else if (const auto* wanted = dynamic_cast<const E*>(&e))
            return *wanted;
        // ADD_FAILURE is used because the fatal assertions of GoogleTest need a function returning
        // void. The empty E lets the caller go on to its own checks, so E must be constructible
        // from a QString.
        ADD_FAILURE() << "unexpected " << e.ClassName().toStdString() << ": " << e.Message().toStdString();
        return E(QString());
    } catch (...) {
        // Reached by types outside the Exception family, for instance a std::runtime_error that
        // nobody wrapped.
        ADD_FAILURE() << "unexpected foreign exception";
        return E(QString());
    }
    ADD_FAILURE() << "nothing raised";
    return E(QString());
}

// Restores the facade and exception hooks a test replaces.
class HookGuard
{
public:
    // Takes copies of all four hooks, so the guard has to be created before the first one is
    // replaced.
    HookGuard()
        : m_raiseError(RtlDialog::FRaiseError)
        , m_makeText(RtlDialog::FMakeText)
        , m_dialog(EQorException::FQorShowExceptionDialog)
        , m_log(UQorRtl::Exception::LogEventHook)
    {
    }
    // Runs on an early return from a failed assertion too. This matters because the replacement
    // lambdas refer to local variables of the test, which are gone once it ends.
    ~HookGuard()
    {
        RtlDialog::FRaiseError = m_raiseError;
        RtlDialog::FMakeText = m_makeText;
        EQorException::FQorShowExceptionDialog = m_dialog;
        UQorRtl::Exception::LogEventHook = m_log;
    }

private:
    decltype(RtlDialog::FRaiseError) m_raiseError;
    decltype(RtlDialog::FMakeText) m_makeText;
    TQorShowExceptionDialogFunc m_dialog;
    UQorRtl::Exception::TQorLogEventProc m_log;
};

TEST(QorException, ConstructorOutsideHandlerHasOnlyItsOwnStep)
{
    // With no exception being handled there is nothing to inherit, so the path holds just the
    // class name, a colon and a line break. A derived class appears under its own name.
    EQorException e(QStringLiteral("boom"));
    EXPECT_EQ(e.CallStack(), QStringLiteral("EQorException:") + CRLF);
    EQorBaseUserNotify notice(QStringLiteral("n"));
    EXPECT_EQ(notice.CallStack(), QStringLiteral("EQorBaseUserNotify:") + CRLF);
}

TEST(QorException, CallPathGrowsWithEveryStepOnTheWayUp)
{
    const auto raised = CatchAs<EQorException>([] {
        try {
            try {
                throw Exception(QStringLiteral("disk full"));
            } catch (const Exception&) {
                // No exception is passed, so the helper picks up the one being handled. It does
                // not return normally: it raises a wrapper, which leaves this handler and is
                // caught by the outer one.
                TQorExceptionHelper::InsertStackInfo(QStringLiteral("Grid1.OnTimer"));
            }
        } catch (const Exception&) {
            TQorExceptionHelper::InsertStackInfo(QStringLiteral("Form1.DoEnter"));
        }
    });
    // Each step is put in front of the message: "disk full" becomes "Grid1.OnTimer:" plus "disk
    // full", and then "Form1.DoEnter:" goes before both. The call path below grows the other way,
    // with the newest class last and two extra line breaks between steps.
    EXPECT_EQ(raised.Message(), QStringLiteral("Form1.DoEnter:") + CRLF + QStringLiteral("Grid1.OnTimer:") + CRLF
            + QStringLiteral("disk full"));
    // Steps of the plain exception, the first wrapper, then the outer one.
    EXPECT_EQ(raised.CallStack(),
        QStringLiteral("Exception:") + CRLF + CRLF + CRLF + QStringLiteral("EQorException:") + CRLF + CRLF + CRLF
            + QStringLiteral("EQorException:") + CRLF);
    // The chain keeps each caught exception.
    ASSERT_NE(raised.InnerException(), nullptr);
    // Two wrappings give two links. These are ASSERT checks because the following lines
    // dereference the pointers.
    ASSERT_NE(raised.InnerException()->InnerException(), nullptr);
    // BaseException goes to the innermost link, however many wrappers lie above it.
    EXPECT_EQ(raised.BaseException().Message(), QStringLiteral("disk full"));
    EXPECT_EQ(raised.BaseException().ClassName(), QStringLiteral("Exception"));
}

TEST(QorException, ConstructorInsideHandlerNamesAForeignException)
{
    const auto raised = CatchAs<EQorException>([] {
        try {
            throw std::runtime_error("std failure");
        } catch (...) {
            // The new exception is constructed while the handler is still active, and this is how
            // it learns of the foreign one without being given it. The path must show the readable
            // class name.
            throw EQorException(QStringLiteral("wrapped"));
        }
    });
    EXPECT_EQ(raised.CallStack(),
        QStringLiteral("std::runtime_error:") + CRLF + CRLF + CRLF + QStringLiteral("EQorException:") + CRLF);
}

TEST(QorException, InsertStackInfoStripsTheColonAndKeepsTheCaughtOneInside)
{
    QObject sender;
    const auto raised = CatchAs<EQorException>([&] {
        try {
            // In this constructor the user text comes first and the technical message second.
            throw EQorException(QStringLiteral("user text"), QStringLiteral("inner\nmessage"), &sender, nullptr);
        } catch (const Exception&) {
            // Blanks and the colon are stripped before the helper adds its own colon, so the
            // message does not end up with "Edit1.DoExit::". The empty second argument means there
            // is no detail to append.
            TQorExceptionHelper::InsertStackInfo(QStringLiteral("  Edit1.DoExit:  "), QString());
        }
    });
    EXPECT_EQ(raised.ClassName(), QStringLiteral("EQorException"));
    // The wrapper turns \n into CRLF in its own message only; the inner exception checked below
    // keeps its text unchanged.
    EXPECT_EQ(raised.Message(), QStringLiteral("Edit1.DoExit:") + CRLF + QStringLiteral("inner") + CRLF + QStringLiteral("message"));
    EXPECT_EQ(raised.UserFriendlyMsg(), QStringLiteral("user text"));
    EXPECT_EQ(raised.Sender(), &sender); // inherited from the chain
    ASSERT_NE(raised.InnerException(), nullptr);
    EXPECT_EQ(raised.InnerException()->Message(), QStringLiteral("inner\nmessage"));
}

TEST(QorException, InsertStackInfoDropsTextsTheMessageAlreadyHolds)
{
    const auto raised = CatchAs<EQorException>([] {
        try {
            throw Exception(QStringLiteral("Form1.Save: Datei gesperrt"));
        } catch (const Exception& e) {
            // Both the step and the detail already occur in the caught message, so neither is
            // added again. Here the exception is passed explicitly instead of being looked up.
            TQorExceptionHelper::InsertStackInfo(QStringLiteral("Form1.Save"), QStringLiteral("gesperrt"), &e);
        }
    });
    EXPECT_EQ(raised.Message(), QStringLiteral("Form1.Save: Datei gesperrt"));
}

TEST(QorException, InsertStackInfoAddsTheDetailToMessageAndUserText)
{
    const auto raised = CatchAs<EQorException>([] {
        try {
            throw EQorException(QStringLiteral("Bitte erneut"), QStringLiteral("lock timeout"), nullptr, nullptr);
        } catch (const Exception&) {
            TQorExceptionHelper::InsertStackInfo(QStringLiteral("Step"), QStringLiteral("Detail"));
        }
    });
    // The detail goes to the end after a blank line, in the message and in the user text alike.
    // The step name is technical and goes only into the message.
    EXPECT_EQ(raised.Message(), QStringLiteral("Step:") + CRLF + QStringLiteral("lock timeout") + CRLF + CRLF + QStringLiteral("Detail"));
    EXPECT_EQ(raised.UserFriendlyMsg(), QStringLiteral("Bitte erneut") + CRLF + CRLF + QStringLiteral("Detail"));
}

TEST(QorException, InsertStackInfoOutsideAHandlerRaisesItsOwnError)
{
    // CatchAs calls the lambda outside any handler, so there is nothing to wrap and the helper
    // reports the wrong use itself.
    const auto raised = CatchAs<EQorException>([] { TQorExceptionHelper::InsertStackInfo(QStringLiteral("x")); });
    EXPECT_EQ(raised.Message(),
        QStringLiteral("TQorExceptionHelper.InsertStackInfo not inside of Except-Block and without Exception-Parameter"));
}

TEST(QorException, AbortWrappedStaysASilentCancelWithoutCallPath)
{
    QObject sender;
    // The first round wraps an Abort, the second an EQorCancel; both must come out as EQorCancel.
    for (const bool cancel : { false, true }) {
        const auto raised = CatchAs<EQorCancel>([&] {
            try {
                if (cancel)
                    throw EQorCancel(QStringLiteral("cancelled"), &sender);
                Abort();
            } catch (const Exception&) {
                TQorExceptionHelper::InsertStackInfo(QStringLiteral("Btn.Click"), QStringLiteral("more"));
            }
        });
        // A cancel takes on nothing from the wrapping: no call path, no sender even though the
        // second round set one, and no user text despite the detail "more". Only the link to the
        // original remains.
        EXPECT_TRUE(raised.CallStack().isEmpty());
        EXPECT_EQ(raised.Sender(), nullptr);
        EXPECT_TRUE(raised.UserFriendlyMsg().isEmpty());
        EXPECT_NE(raised.InnerException(), nullptr);
    }
}

TEST(QorException, MakeNestedExceptionUsesTheRequestedClass)
{
    const auto raised = CatchAs<EQorDBaseUserNotify>([] {
        try {
            throw Exception(QStringLiteral("inner"));
        } catch (const Exception& e) {
            // The argument order is the reverse of the EQorException constructor: here the message
            // comes first and the user text after it.
            TQorExceptionHelper::MakeNestedException<EQorDBaseUserNotify>(
                &e, nullptr, nullptr, QStringLiteral("  Outer\nText"), QStringLiteral("  for the user"));
        }
    });
    // Leading blanks are trimmed and \n becomes CRLF; the user text is trimmed as well.
    EXPECT_EQ(raised.Message(), QStringLiteral("Outer") + CRLF + QStringLiteral("Text"));
    EXPECT_EQ(raised.UserFriendlyMsg(), QStringLiteral("for the user"));
    // The title shows untranslated markers, the same form CreateTxtNr falls back to. A text hook
    // left behind by another test could change it.
    EXPECT_EQ(raised.GetExceptionTitle(), QStringLiteral("xtt1235 (xtt336)"));
    EXPECT_EQ(raised.CallStack(),
        QStringLiteral("Exception:") + CRLF + CRLF + CRLF + QStringLiteral("EQorDBaseUserNotify:") + CRLF);
    ASSERT_NE(raised.InnerException(), nullptr);
    EXPECT_EQ(raised.InnerException()->Message(), QStringLiteral("inner"));

    const auto empty = CatchAs<EQorException>([] {
        try {
            throw Exception(QStringLiteral("inner"));
        } catch (const Exception& e) {
            // An empty message together with a blank user text leaves nothing to show, so the
            // fixed text "ERROR" is used and the message is not empty.
            TQorExceptionHelper::MakeNestedException<EQorException>(&e, nullptr, nullptr, QString(), QStringLiteral("  "));
        }
    });
    EXPECT_EQ(empty.Message(), QStringLiteral("ERROR"));
}

TEST(QorException, UserTextConstructorFallsBackToTheMessage)
{
    EQorException both(QStringLiteral("user"), QStringLiteral("tech"), nullptr, nullptr);
    EXPECT_EQ(both.Message(), QStringLiteral("tech"));
    EXPECT_EQ(both.UserFriendlyMsg(), QStringLiteral("user"));
    // Without a technical message the user text moves into its place and the user field stays
    // empty, so the same text is not held twice.
    EQorException userOnly(QStringLiteral("user"), QString(), nullptr, nullptr);
    EXPECT_EQ(userOnly.Message(), QStringLiteral("user"));
    EXPECT_TRUE(userOnly.UserFriendlyMsg().isEmpty());
}

TEST(QorException, CreateTxtNrTranslatesOrFallsBackToTheMarker)
{
    HookGuard guard;
    RtlDialog::FMakeText = [](int nr) { return QStringLiteral("Text %1").arg(nr); };
    EXPECT_EQ(EQorException::CreateTxtNr(17).Message(), QStringLiteral("Text 17"));
    // The hook now fails itself. CreateTxtNr must swallow that and use "xtt" plus the number, or
    // the error being built would be lost to another one. The return type is spelled out because a
    // body that only throws would be deduced as void.
    RtlDialog::FMakeText = [](int) -> QString { throw Exception(QStringLiteral("no texts")); };
    EXPECT_EQ(EQorException::CreateTxtNr(17).Message(), QStringLiteral("xtt17"));
}

TEST(QorException, ThreadExceptionKeepsOnlyNonBlankStacks)
{
    // Of the three entries the empty one and the one made of blanks are dropped, which leaves "x".
    EQorThreadException e(QStringLiteral("u"), QStringLiteral("m"), { QString(), QStringLiteral("  "), QStringLiteral("x") });
    EXPECT_EQ(e.Stacks(), QStringList { QStringLiteral("x") });
}

TEST(QorException, ShowDialogWithoutHookIsSilentForACancel)
{
    HookGuard guard;
    EQorException::FQorShowExceptionDialog = nullptr;
    int shown = 0;
    // Counts the calls instead of showing anything, so the check at the end can prove that neither
    // exception reached the user.
    RtlDialog::FRaiseError = [&](const QString&) {
        ++shown;
        return true;
    };
    const EQorCancel cancel(QStringLiteral("c"));
    // A cancel counts as dealt with and returns true without a message.
    EXPECT_TRUE(UQorRtl::Exception::QorShowExceptionDialog(&cancel));
    const EAbort abort(QStringLiteral("a"));
    // sxoAbortAfter makes the call end in an EAbort instead of returning, and this holds even when
    // nothing was shown.
    EXPECT_THROW(UQorRtl::Exception::QorShowExceptionDialog(&abort, {}, {}, TQorShowExceptionOption::sxoAbortAfter), EAbort);
    EXPECT_EQ(shown, 0);
}

TEST(QorException, ShowDialogWithoutHookShowsAPlainErrorAndLogs)
{
    HookGuard guard;
    EQorException::FQorShowExceptionDialog = nullptr;
    QString shownText;
    RtlDialog::FRaiseError = [&](const QString& text) {
        shownText = text;
        return true;
    };
    QStringList logged;
    UQorRtl::Exception::LogEventHook = [&](const QString&, const QVariantList& args, const Exception* e, bool flag) {
        // value(0) yields an invalid QVariant for an empty list, so a missing argument appears as
        // empty text instead of an access out of range. The last letter records the flag.
        logged << args.value(0).toString() + QStringLiteral("|") + (e ? e->Message() : QString()) + (flag ? "|T" : "|F");
    };
    const EQorException e(QStringLiteral("  Bitte prüfen"), QStringLiteral("tech"), nullptr, nullptr);
    // An ordinary error returns false here, unlike the cancel in the test above.
    EXPECT_FALSE(UQorRtl::Exception::QorShowExceptionDialog(&e, QStringLiteral(" Speichern "), QString()));
    // The user sees the trimmed heading, a blank line, the note about the absent dialog and the
    // trimmed user text. The technical message "tech" is not shown and goes to the log, exactly
    // once.
    EXPECT_EQ(shownText, QStringLiteral("Speichern") + CRLF + CRLF + QStringLiteral("ERROR: QorShowExceptionDialog=NIL") + CRLF
            + QStringLiteral("Bitte prüfen"));
    EXPECT_EQ(logged, QStringList { QStringLiteral("QorShowExceptionDialog(NIL)|tech|F") });

    // Without the facade's hook the facade's "not loaded" error reaches the caller.
    RtlDialog::FRaiseError = nullptr;
    EXPECT_THROW(UQorRtl::Exception::QorShowExceptionDialog(&e), Exception);
}

TEST(QorException, ShowDialogPassesEverythingToTheHook)
{
    HookGuard guard;
    const Exception* seen = nullptr;
    TQorShowExceptionOptions seenOptions;
    EQorException::FQorShowExceptionDialog = [&](const Exception* e, const QString& m, const QString& m2,
                                                  TQorShowExceptionOptions o) {
        seen = e;
        seenOptions = o;
        // The result depends on both texts, so a true from the call shows that they arrived in the
        // right order and that the hook's answer is passed back.
        return m == QLatin1String("a") && m2 == QLatin1String("b");
    };
    const EQorCancel cancel(QStringLiteral("c"));
    // With a hook installed even a cancel is handed on, so staying silent is then up to the hook.
    EXPECT_TRUE(UQorRtl::Exception::QorShowExceptionDialog(&cancel, QStringLiteral("a"), QStringLiteral("b"),
        TQorShowExceptionOption::sxoNotice | TQorShowExceptionOption::sxoNoMail));
    // Comparing addresses shows that the hook receives the caller's own object and not a copy.
    EXPECT_EQ(seen, &cancel);
    EXPECT_EQ(seenOptions, TQorShowExceptionOption::sxoNotice | TQorShowExceptionOption::sxoNoMail);
}

// One expected outcome of TestExceptions: nested is the value passed in, message must match in
// full, and hasInner tells whether the caught exception has to be linked.
struct NestingCase
{
    int nested;
    QString className;
    QString message;
    bool hasInner;
};

TEST(QorException, TestExceptionsInTheCallerNestAsAsked)
{
    const QString base = QStringLiteral("SetFocus nur in Halvek.M");
    const QString outer = QStringLiteral("Outer1-Exception: Da drin ist was kaputt.");
    // Rows 2 and 3 share the outer message and differ only in whether the first exception stays
    // linked. Rows 6 and 7 have the shape InsertStackInfo gives: the step with a colon, then the
    // caught message, and in row 7 a detail after a blank line. Row 10 is a number the method does
    // not know, which it answers with an error of its own.
    const NestingCase cases[] = {
        { 0, QStringLiteral("Exception"), base, false },
        { 1, QStringLiteral("Exception"), base, false },
        { 2, QStringLiteral("Exception"), outer, false },
        { 3, QStringLiteral("Exception"), outer, true },
        { 4, QStringLiteral("EQorDBaseUserNotify"), outer, true },
        { 5, QStringLiteral("EQorDBaseUserNotify"), QStringLiteral("Outer1-Exception"), true },
        { 6, QStringLiteral("EQorException"), outer + QStringLiteral(":") + CRLF + base, true },
        { 7, QStringLiteral("EQorException"),
            QStringLiteral("Outer1-Exception:") + CRLF + base + CRLF + CRLF + QStringLiteral("Da drin ist was kaputt."), true },
        { 8, QStringLiteral("EQorDBaseUserNotify"), QStringLiteral("Outer1-Exception"), true },
        { 10, QStringLiteral("Exception"), QStringLiteral("unknown/unsupported ANestedExceptions"), false },
    };
    for (const NestingCase& c : cases) {
        SCOPED_TRACE(c.nested);
        // Catching as Exception lets one loop serve all rows, whatever class is raised, since
        // message and inner chain belong to the base.
        const auto raised = CatchAs<Exception>([&] { EQorException::TestExceptions(0, c.nested, 4); });
        EXPECT_EQ(raised.Message(), c.message);
        EXPECT_EQ(raised.InnerException() != nullptr, c.hasInner);
    }
    // The class is kept when the exception is caught as its own class.
    try {
        EQorException::TestExceptions(0, 5, 4);
        FAIL();
    } catch (const EQorDBaseUserNotify& e) {
        // In this case the text is split: "Outer1-Exception" is the message, as in row 5, and the
        // rest is meant for the user.
        EXPECT_EQ(e.UserFriendlyMsg(), QStringLiteral("Da drin ist was kaputt."));
    }
    EXPECT_THROW(EQorException::TestExceptions(7, 0, 0), Exception);
}

} // namespace
