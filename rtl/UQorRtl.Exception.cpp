/*
 * Collects the path an error takes while it is caught and raised again, wraps exceptions, and
 * shows them to the user. Unless built with NoCallPath, an EQorException looks up the exception
 * being handled during construction and stores its steps as a prefix; CallStack() adds the
 * object's own step on demand. InsertStackInfo() works out message, user text, sender and focus
 * control and leaves through MakeNestedException(), which relies on NestedMessage(), InnerFor()
 * and FinishNested(). QorShowExceptionDialog() prefers the installed dialog hook and otherwise
 * reports a plain error. The last part raises sample exceptions, directly or from threads, to
 * exercise these routes.
 */
#include "rtl/UQorRtl.Exception.h"

#include "rtl/UQorRtl.Dialogs.h"
#include "rtl/UQorRtl.ThreadingAndSynchronize.h"
#include "rtl/UQorRtl.Utils.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <cxxabi.h>
#include <typeinfo>

namespace {

const QString CRLF = QStringLiteral("\r\n");

// What a call path needs of the exception being handled: a copy and its class name.
struct HandledException
{
    // BuildCallPathFromCurrent() takes a null copy to mean that there is no previous step.
    std::unique_ptr<Exception> copy;
    QString className;
};

// __cxa_demangle allocates its result with malloc, so the pointer must release it with std::free,
// not delete. When demangling fails the raw name is returned: "St13runtime_error" instead of
// "std::runtime_error".
QString DemangledName(const std::type_info& type)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? QString::fromLatin1(name.get()) : QString::fromLatin1(type.name());
}

// Outside a catch block current_exception() is null and the result stays empty. Otherwise the
// exception is copied and then rethrown locally, just so that the catch clauses can find its type;
// the catch-all keeps that rethrow from leaving the function.
HandledException CurrentHandled()
{
    const std::exception_ptr current = std::current_exception();
    if (!current)
        return {};
    HandledException result;
    result.copy = Exception::FromPointer(current);
    try {
        std::rethrow_exception(current);
    } catch (const Exception& e) {
        // The first matching clause wins: the system's own exceptions name themselves, other
        // standard exceptions are named from their run-time type, and a thrown value of another
        // kind gets a fixed name.
        result.className = e.ClassName();
    } catch (const std::exception& e) {
        result.className = DemangledName(typeid(e));
    } catch (...) {
        result.className = QStringLiteral("Exception");
    }
    return result;
}

// An EQorException hands over its whole collected path, so the path grows by one step with each
// wrap; another exception contributes a single "<class>:" step. Class A caught and wrapped in B
// gives "A:" plus line breaks as the prefix, to which B's CallStack() adds "B:". An EQorCancel
// made by MakeNestedException() has no path and contributes just the line breaks.
QString PreviousStep(const Exception& previous, const QString& className)
{
    if (auto qor = dynamic_cast<const EQorException*>(&previous))
        return qor->CallStack() + CRLF + CRLF;
    return className + QLatin1Char(':') + CRLF + UQorRtl::Exception::QorGetCallStack(&previous) + CRLF + CRLF;
}

QString TrimmedCrLf(const QString& text)
{
    return UQorRtl::Utils::NormalizeLineBreaks(text.trimmed(), CRLF);
}

// Unlike trimmed(), this keeps trailing white space. A text of nothing but white space gives an
// empty string.
QString TrimmedLeft(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    return text.mid(i);
}

// An empty user text counts as not set, so the technical message is used instead.
QString UserText(const Exception& e)
{
    if (auto qor = dynamic_cast<const EQorException*>(&e); qor && !qor->UserFriendlyMsg().isEmpty())
        return qor->UserFriendlyMsg();
    return e.Message();
}

// The function-local static is created on first use, so a caller that runs during static
// initialisation already finds it constructed.
TQorExceptionXTTExpandFunc& ExpandFunc()
{
    static TQorExceptionXTTExpandFunc func;
    return func;
}

} // namespace

Hook<TQorShowExceptionDialogFunc> EQorException::FQorShowExceptionDialog;

EQorException::EQorException(QString msg)
    : Exception(std::move(msg))
{
    // The object being built is not thrown yet, so the current exception is still the one caught
    // before it.
    BuildCallPathFromCurrent();
}

EQorException::EQorException(QString msg, QObject* sender, QObject* focusCtrl)
    : Exception(std::move(msg))
    , m_sender(sender)
    , m_focusControl(focusCtrl)
{
    BuildCallPathFromCurrent();
}

// Message() is filled whenever either text is given. ("A", "B") gives user text "A" and message
// "B"; ("A", "") gives message "A" and leaves the user text empty, so readers of the user text
// must fall back to Message().
EQorException::EQorException(QString userFriendlyMsg, QString msg, QObject* sender, QObject* focusCtrl)
    : m_sender(sender)
    , m_focusControl(focusCtrl)
{
    if (!msg.isEmpty() || userFriendlyMsg.isEmpty()) {
        SetMessage(msg);
        m_userFriendlyMsg = std::move(userFriendlyMsg);
    } else {
        SetMessage(userFriendlyMsg);
    }
    BuildCallPathFromCurrent();
}

// CallStack() stays empty until BuildCallPath() is called. MakeNestedException() depends on this:
// it sets the path from its own argument through FinishNested() and leaves a wrapped cancel
// without one.
EQorException::EQorException(NoCallPath, QString msg)
    : Exception(std::move(msg))
{
}

// Uses the one-argument constructor, so a call inside a catch block also takes over the caught
// exception's path.
EQorException EQorException::CreateContext(QString msg, QObject* contextObj, QString contextMsg)
{
    EQorException e(std::move(msg));
    e.m_contextObj = contextObj;
    e.m_contextMsg = std::move(contextMsg);
    return e;
}

EQorException EQorException::CreateTxtNr(int msgTxtNr)
{
    QString msg;
    try {
        msg = RtlDialog::MakeText(msgTxtNr);
    } catch (...) {
        msg = QStringLiteral("xtt") + QString::number(msgTxtNr);
    }
    // Built after the catch block has ended, so a failed text lookup does not show up as a step of
    // the call path.
    return EQorException(msg, nullptr, nullptr);
}

QString EQorException::CallStack() const
{
    // The flag is needed because an empty prefix does not mean "no path": an exception raised
    // outside a catch block has an empty prefix and still reports its own step.
    if (!m_hasCallPath)
        return {};
    // The own step names the final class, which only a finished object knows.
    return m_callPathPrefix + ClassName() + QLatin1Char(':') + CRLF;
}

void EQorException::BuildCallPathFromCurrent()
{
    const HandledException handled = CurrentHandled();
    // The name was taken from the original exception, not from the copy, so a standard exception
    // appears in the path under its own type name.
    m_callPathPrefix = handled.copy ? PreviousStep(*handled.copy, handled.className) : QString();
    m_hasCallPath = true;
}

// Replaces the prefix instead of extending it. With nullptr the path holds the own step alone.
void EQorException::BuildCallPath(const Exception* previous)
{
    m_callPathPrefix = previous ? PreviousStep(*previous, previous->ClassName()) : QString();
    m_hasCallPath = true;
}

void EQorException::SetExpandAllXTT(TQorExceptionXTTExpandFunc func)
{
    ExpandFunc() = std::move(func);
}

// The reference stays bound to the one stored function, so a later SetExpandAllXTT() changes what
// it refers to. The function may be empty; test it before calling.
const TQorExceptionXTTExpandFunc& EQorException::ExpandAllXTT()
{
    return ExpandFunc();
}

EQorThreadException::EQorThreadException(QString userFriendlyMsg, QString msg, const QStringList& stacks)
    : EQorException(std::move(userFriendlyMsg), std::move(msg), nullptr, nullptr)
{
    for (const QString& stack : stacks)
        if (!stack.trimmed().isEmpty())
            m_stacks.append(stack);
}

// ---------------------------------------------------------------------------------------

namespace UQorRtl::Exception {

TQorLogEventProc LogEventHook;

void LogEvent(const QString& fmt, const QVariantList& args, const ::Exception* e, bool flag)
{
    if (!LogEventHook)
        return;
    try {
        LogEventHook(fmt, args, e, flag);
    } catch (...) {
        // The event log is a diagnostic aid; its failure must not change the caller's road.
    }
}

QString QorGetCallStack(const ::Exception* e)
{
    // No stack-trace provider is installed in this system, so every exception's stack
    // trace is empty, the innermost one's included.
    Q_UNUSED(e);
    return {};
}

bool QorShowExceptionDialog(const ::Exception* e, const QString& msg, const QString& msg2,
    TQorShowExceptionOptions options)
{
    // The hook receives the arguments unchanged, a null e included, so the installed dialog has to
    // deal with null, cancels and sxoAbortAfter itself. The steps below run just when no dialog is
    // installed.
    if (const auto showDialog = EQorException::FQorShowExceptionDialog.Get())
        return (*showDialog)(e, msg, msg2, options);

    // Owns the copy that e points to from here on, so it has to live until the end of the
    // function. Outside a catch block e may remain null, which the code below allows for.
    std::unique_ptr<::Exception> handled;
    if (!e) {
        handled = ::Exception::FromCurrent();
        e = handled.get();
    }
    // A cancel stays silent unless sxoShowCancel asks for it, and counts as handled: the result is
    // true, whereas the plain error message below ends with false.
    if (TQorExceptionHelper::IsCancel(e) && !options.testFlag(TQorShowExceptionOption::sxoShowCancel)) {
        if (options.testFlag(TQorShowExceptionOption::sxoAbortAfter))
            Abort();
        return true;
    }

    LogEvent(QStringLiteral("%s"), { QStringLiteral("QorShowExceptionDialog(NIL)") }, e, false);
    // With msg " Save " and the error "disk full" the text becomes "Save", an empty line, the
    // ERROR line and then "disk full".
    QString text;
    if (!msg.trimmed().isEmpty())
        text = msg.trimmed() + CRLF + CRLF;
    text += QStringLiteral("ERROR: QorShowExceptionDialog=NIL") + CRLF;
    if (e)
        text += TrimmedLeft(UserText(*e));
    RtlDialog::RaiseError(text);
    if (options.testFlag(TQorShowExceptionOption::sxoAbortAfter))
        Abort();
    return false;
}

} // namespace UQorRtl::Exception

// ---------------------------------------------------------------------------------------

bool TQorExceptionHelper::IsCancel(const Exception* e)
{
    // Null is not a cancel, so callers can pass e unchecked. Both names are needed because
    // EQorCancel descends from EQorException and not from EAbort.
    return e && (e->InheritsFrom(QStringLiteral("EAbort")) || e->InheritsFrom(QStringLiteral("EQorCancel")));
}

void TQorExceptionHelper::InsertStackInfo(const QString& msg, const Exception* e)
{
    InsertStackInfo(msg, QString(), e);
}

// The step goes into the technical message alone, the detail into both texts. For an error "disk
// full", msg "Save:" and msg2 "file A", the message becomes "Save:", "disk full", an empty line
// and "file A", while the user text is "disk full", an empty line and "file A".
void TQorExceptionHelper::InsertStackInfo(const QString& msg, const QString& msg2, const Exception* e)
{
    // Keeps the copy alive while e points to it. The raised exception gets an inner exception of
    // its own from InnerFor(), so nothing refers to this copy after the throw.
    std::unique_ptr<Exception> handled;
    if (!e) {
        handled = Exception::FromCurrent();
        if (!handled)
            throw EQorException(QStringLiteral(
                "TQorExceptionHelper.InsertStackInfo not inside of Except-Block and without Exception-Parameter"));
        e = handled.get();
    }

    QString step = TrimmedCrLf(msg);
    QString detail = TrimmedCrLf(msg2);
    const QString message = TrimmedCrLf(e->Message());
    // The colon is put back when the message is joined, so "Save" and "Save:" give the same step.
    // Removing it first also lets the check for repeated text match either form.
    if (step.endsWith(QLatin1Char(':')))
        step = step.chopped(1).trimmed();

    const auto* qor = dynamic_cast<const EQorException*>(e);
    // Keeps repeated wrapping from repeating itself: a part already contained in the message or
    // user text is dropped. This is a plain substring test, so the step "disk" is also dropped
    // when the message is "disk full".
    const auto alreadyTold = [&](const QString& part) {
        return message.contains(part) || (qor && qor->UserFriendlyMsg().contains(part));
    };
    if (alreadyTold(step))
        step.clear();
    if (alreadyTold(detail))
        detail.clear();

    const QString detailPart = detail.isEmpty() ? QString() : CRLF + CRLF + detail;
    const QString newMessage = (step.isEmpty() ? QString() : step + QLatin1Char(':') + CRLF) + message + detailPart;
    const QString newUserText = ((qor && !qor->UserFriendlyMsg().isEmpty()) ? qor->UserFriendlyMsg() : message) + detailPart;

    // Sender and focus control come from the nearest step of the chain that knows them.
    QObject* sender = nullptr;
    QObject* focus = nullptr;
    // Sender and focus control are searched for separately and may come from different links. Both
    // are held as QPointer, so an object destroyed meanwhile reads as null and the search goes on
    // to the next inner exception.
    for (const Exception* link = e; link; link = link->InnerException()) {
        if (auto linkQor = dynamic_cast<const EQorException*>(link)) {
            if (!sender)
                sender = linkQor->Sender();
            if (!focus)
                focus = linkQor->FocusControl();
        }
    }
    // If e is a cancel, this raises an EQorCancel that carries the message and the inner exception
    // but not the sender, focus control or user text.
    MakeNestedException<EQorException>(e, sender, focus, newMessage, newUserText);
}

// The result is never empty: a blank message gives way to the user text, and if that is blank too,
// to "ERROR".
QString TQorExceptionHelper::NestedMessage(const QString& msg, const QString& userFriendlyMsg)
{
    QString text = UQorRtl::Utils::NormalizeLineBreaks(TrimmedLeft(msg), CRLF);
    if (text.isEmpty())
        text = UQorRtl::Utils::NormalizeLineBreaks(TrimmedLeft(userFriendlyMsg), CRLF);
    if (text.isEmpty())
        text = QStringLiteral("ERROR");
    return text;
}

// The exception being handled takes precedence over e, even if they differ. e is cloned because
// the caller keeps ownership of it; with neither present the result is null.
std::shared_ptr<const Exception> TQorExceptionHelper::InnerFor(const Exception* e)
{
    if (std::unique_ptr<Exception> handled = Exception::FromCurrent())
        return std::shared_ptr<const Exception>(std::move(handled));
    return e ? std::shared_ptr<const Exception>(e->Clone()) : nullptr;
}

void TQorExceptionHelper::FinishNested(EQorException& nested, const Exception* e, QObject* sender,
    QObject* focusCtrl, const QString& userFriendlyMsg)
{
    // The nested object was built with NoCallPath, so its path is set here. It follows e, so it
    // also works when no exception is being handled.
    nested.BuildCallPath(e);
    nested.SetSender(sender);
    nested.SetFocusControl(focusCtrl);
    nested.SetUserFriendlyMsg(UQorRtl::Utils::NormalizeLineBreaks(TrimmedLeft(userFriendlyMsg), CRLF));
}

// ---------------------------------------------------------------------------------------
// Test exceptions for the system module's test form.

namespace {

const QString OuterText = QStringLiteral("Outer1-Exception: Da drin ist was kaputt.");

[[noreturn]] void RaiseTestException(int exceptionType)
{
    switch (exceptionType) {
    case 0: {
        // An integer division by zero is undefined behaviour in C++, not an exception;
        // the division is checked and the error raised the way the run time reports it.
        volatile int divisor = 0;
        // volatile keeps the compiler from settling the test and the division below at compile
        // time.
        if (divisor == 0)
            throw Exception(QStringLiteral("Division durch Null"));
        throw Exception(QString::number(1 / divisor));
    }
    case 1:
        // A real access fault would end the process; the test raises its report instead.
        throw Exception(QStringLiteral("Zugriffsverletzung (Test): Lesen von Adresse 00000000"));
    case 2:
        throw Exception(QStringLiteral("Test-Exception der Basisklasse Exception"));
    case 3:
        throw Exception(QStringLiteral("SQL-ExceptionTest in Thread nicht implementiert"));
    case 4:
        throw Exception(QStringLiteral("SetFocus nur in Halvek.M"));
    default:
        throw Exception(QStringLiteral("unknown AExceptionType"));
    }
}

// Raises the chosen test exception and lets it leave in the way nestedExceptions selects; 0
// bypasses the try block. Cases 4 to 7 need no break because the helpers they call are
// [[noreturn]].
void RaiseNestedTestException(int nestedExceptions, int exceptionType)
{
    if (nestedExceptions == 0)
        RaiseTestException(exceptionType);
    try {
        RaiseTestException(exceptionType);
    } catch (const Exception& caught) {
        switch (nestedExceptions) {
        case 1:
            throw;
        case 2:
            throw Exception(OuterText);
        case 3: {
            Exception outer(OuterText);
            // The inner exception must own its object, since the caught one ends with this catch
            // block.
            outer.SetInnerException(std::shared_ptr<const Exception>(caught.Clone()));
            throw outer;
        }
        case 4:
            // Case 4 puts the whole text into the message and leaves the user text empty; case 5
            // splits it between the two.
            TQorExceptionHelper::MakeNestedException<EQorDBaseUserNotify>(&caught, nullptr, nullptr, OuterText, {});
        case 5:
            TQorExceptionHelper::MakeNestedException<EQorDBaseUserNotify>(
                &caught, nullptr, nullptr, QStringLiteral("Outer1-Exception"), QStringLiteral("Da drin ist was kaputt."));
        case 6:
            TQorExceptionHelper::InsertStackInfo(OuterText, &caught);
        case 7:
            TQorExceptionHelper::InsertStackInfo(
                QStringLiteral("Outer1-Exception"), QStringLiteral("Da drin ist was kaputt."), &caught);
        case 8:
            // Cases 8 and 9 start a second round while the first exception is still being handled.
            // That round catches its own test exception, which then becomes the inner exception of
            // the one raised.
            RaiseNestedTestException(5, exceptionType);
            break;
        case 9:
            RaiseNestedTestException(7, exceptionType);
            break;
        default:
            throw Exception(QStringLiteral("unknown/unsupported ANestedExceptions"));
        }
    }
}

// Runs a test from a thread of its own; the thread's failure report is what is tested.
class TExceptionTestThread final : public TQorThread
{
    Q_OBJECT

public:
    TExceptionTestThread(int threadedExcept, int nestedExceptions, int exceptionType)
        : m_threadedExcept(threadedExcept)
        , m_nested(nestedExceptions)
        , m_type(exceptionType)
    {
        // Start() refuses a thread that neither has a handle nor frees itself.
        SetFreeOnTerminate(true);
    }

    // Starts a test thread that frees itself once it has ended.
    static void Run(int threadedExcept, int nestedExceptions, int exceptionType)
    {
        (new TExceptionTestThread(threadedExcept, nestedExceptions, exceptionType))->Start();
    }

protected:
    void Execute() override
    {
        // The closures capture these copies and not the object, because queued work may run after
        // this self-freeing thread is gone.
        const int nested = m_nested;
        const int type = m_type;
        switch (m_threadedExcept) {
        case 1:
            // The exception leaves Execute(), is recorded by run() and reported by DoTerminate().
            RaiseNestedTestException(nested, type);
            break;
        case 2:
            // Raised on the main thread but rethrown here, so it ends up as this thread's own
            // failure.
            Synchronize([nested, type] { RaiseNestedTestException(nested, type); });
            break;
        case 3:
            // The exception stays on the main thread, where Queue() shows it. The wait keeps this
            // thread alive for up to 60 seconds unless Terminate() ends it sooner.
            Queue([nested, type] { RaiseNestedTestException(nested, type); });
            WaitForTermination(60000);
            break;
        }
    }

private:
    int m_threadedExcept;
    int m_nested;
    int m_type;
};

} // namespace

void EQorException::TestExceptions(int threadedExcept, int nestedExceptions, int exceptionType)
{
    // Mode 0 raises straight into the caller. The thread modes return once the thread is started,
    // and the failure surfaces through the thread's own reporting.
    switch (threadedExcept) {
    case 0:
        RaiseNestedTestException(nestedExceptions, exceptionType);
        break;
    case 1:
    case 2:
    case 3:
        TExceptionTestThread::Run(threadedExcept, nestedExceptions, exceptionType);
        break;
    case 4:
        TQorThread::CreateAnonymousThread([nestedExceptions, exceptionType] {
            RaiseNestedTestException(nestedExceptions, exceptionType);
        })->Start();
        break;
    default:
        throw Exception(QStringLiteral("unknown/unsupported ThreadedException"));
    }
}

#include "UQorRtl.Exception.moc"
