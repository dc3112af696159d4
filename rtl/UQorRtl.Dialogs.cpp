/*
 * Connects code that has no user interface to the packages that have one. A call to RtlDialog
 * looks up its static hook, hands over the arguments and returns the hook's answer; with no hook
 * filled, most methods raise an Exception. The hook is fetched with Get() once per call and kept
 * in a local, so the test for empty and the call use the same value. Results that do not fit the
 * return value, such as chosen file names, travel through static fields. A small formatter for
 * percent placeholders serves the start-screen status, and the font and printer lists come
 * straight from Qt.
 */
#include "rtl/UQorRtl.Dialogs.h"

#include "platform/core/Exception.h"
#include "rtl/UQorRtl.Exception.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QLocale>
#include <QPrinterInfo>

Hook<void(const QString&, const QString&, int)> RtlDialog::FAllertWindowWVOD;
Hook<QString(const QString&, const QString&)> RtlDialog::FAskPassword;
Hook<bool(QObject*, bool, const QString&)> RtlDialog::FEditSql;
Hook<QString(const QString&, const QString&, bool, const QString&)> RtlDialog::FEditSql2;
Hook<QString(const QString&, const QString&, int, bool, bool, QChar, bool)> RtlDialog::FEditText;
Hook<bool(const QString&, QString&, QString&, bool, bool, QChar, int, bool)> RtlDialog::FEditText2;
Hook<bool(QObject*, const QString&, const QString&, QVariant&, bool)> RtlDialog::FGetValueFromEdit;
Hook<QObject*(QObject*, int, const QString&, const QString&, bool)> RtlDialog::FLoadForm;
Hook<QString(int)> RtlDialog::FMakeText;
Hook<void(const QString&)> RtlDialog::FRaiseCriticalError;
Hook<bool(QObject*, const QString&, const QString&, const QString&)> RtlDialog::FRaiseDirDialog;
Hook<bool(const QString&)> RtlDialog::FRaiseError;
Hook<void(const QString&, quint32*)> RtlDialog::FRaiseErrorIgnore;
Hook<bool(const QString&)> RtlDialog::FRaiseInformation;
Hook<RtlDialog::TFileDialogProc> RtlDialog::FRaiseOpenDialog;
Hook<RtlDialog::TFileDialogProc> RtlDialog::FRaiseSaveDialog;
Hook<bool(const QString&, const QString&, const QStringList&, const QStringList&, const QString&,
                   _TTaskDialogCommonButton, _TTaskDialogCommonButtons, const QString&, bool)>
    RtlDialog::FRaiseQuestionEx;
Hook<bool(const QString&, bool, const QString&)> RtlDialog::FRaiseQuestionYes;
Hook<void(const QString&)> RtlDialog::FStartScreenSetStartStatusIDE;
Hook<void(const QString&)> RtlDialog::FStartScreenSetStatus;

// No method below sets or clears these four; they hold what the last hook left there. The open,
// save and folder dialogs share them, so a caller has to read its result before the next dialog
// runs.
QString RtlDialog::RaiseDialogFileName;
QStringList RtlDialog::RaiseDialogFileNames;
int RtlDialog::RaiseDialogFileFilter = 0;
int RtlDialog::FRaiseQuestionExResult = 0;

namespace {

// The hook of `method` is empty: its unit is not loaded in this program.
[[noreturn]] void notLoaded(const char* text)
{
    throw Exception(QString::fromUtf8(text));
}

[[noreturn]] void notLoaded(const char* text, const QString& detail)
{
    // The detail goes on a second line, so a message meant for the user still reaches whoever
    // handles the exception. As neither overload returns, callers can use the hook after the test
    // without an else branch.
    throw Exception(QString::fromUtf8(text) + QStringLiteral("\r\n") + detail);
}

// Formats like the run-time library's Format: %[index:][-][width][.precision]type with the
// types d, u, x, s, f, e, g, n, m, p and %% for a percent sign.
QString formatText(const QString& format, const QVariantList& values)
{
    QString result;
    // Index of the value the next placeholder takes. An explicit index moves it, and later
    // placeholders count on from there: with the values A, B, C the format "%1:s %s" gives "B C".
    qsizetype next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c != QLatin1Char('%')) {
            result += c;
            continue;
        }
        // A single percent sign at the end is an error, not text: "50%" throws, while "50%%" gives
        // "50%".
        if (++i >= format.size())
            throw EConvertError(QStringLiteral("Format '%1' invalid").arg(format));
        if (format.at(i) == QLatin1Char('%')) {
            result += QLatin1Char('%');
            continue;
        }
        // Reads digits from i and leaves i on the first character that is not a digit. The
        // fallback is returned only when there is no digit at all, so a written 0 differs from a
        // missing number where the fallback is -1.
        auto readNumber = [&](int fallback) {
            qsizetype start = i;
            while (i < format.size() && format.at(i).isDigit())
                ++i;
            return i > start ? format.mid(start, i - start).toInt() : fallback;
        };
        const qsizetype specStart = i;
        int number = readNumber(-1);
        if (i < format.size() && format.at(i) == QLatin1Char(':')) {
            next = number;
            ++i;
        } else {
            // No colon followed, so the digits were not an index but the width, and they must be
            // read again. In "%5.2f" the 5 is first read as a possible index, then i goes back and
            // the 5 becomes the width.
            i = specStart;
        }
        const bool left = i < format.size() && format.at(i) == QLatin1Char('-');
        if (left)
            ++i;
        const int width = readNumber(0);
        // -1 means that no precision was given and each type uses its own default. A dot without
        // digits counts as 0, so "%.s" yields an empty text.
        int precision = -1;
        if (i < format.size() && format.at(i) == QLatin1Char('.')) {
            ++i;
            precision = readNumber(0);
        }
        // Catches a format that ends before its type letter, as in "%5", and a placeholder with no
        // value left. Surplus values are ignored.
        if (i >= format.size() || next >= values.size())
            throw EConvertError(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(format));
        const QVariant& value = values.at(next++);
        QString text;
        // The type letter may be in either case: %S works like %s.
        switch (format.at(i).toLower().unicode()) {
        case 'd':
            text = QString::number(value.toLongLong());
            if (precision > 0)
                text = text.rightJustified(precision, QLatin1Char('0'));
            break;
        case 'u': text = QString::number(value.toULongLong()); break;
        case 'x': text = QString::number(value.toULongLong(), 16).toUpper(); break;
        // Padded to 16 hex digits, the width of a 64-bit address: 255 becomes 00000000000000FF.
        case 'p': text = QString::number(value.toULongLong(), 16).toUpper().rightJustified(16, QLatin1Char('0')); break;
        case 's':
            text = value.toString();
            // For text the precision is a maximum length: "%.3s" turns "Default" into "Def".
            if (precision >= 0)
                text.truncate(precision);
            break;
        case 'f':
        case 'm': text = QString::number(value.toDouble(), 'f', precision < 0 ? 2 : precision); break;
        // A given precision counts all significant digits, whereas QString::number counts those
        // after the point, hence the minus 1: "%.3e" asks for 2 decimals and turns 1234.5 into
        // 1.23e+03.
        case 'e': text = QString::number(value.toDouble(), 'e', precision < 0 ? 15 : precision - 1); break;
        case 'g': text = QString::number(value.toDouble(), 'g', precision < 0 ? 15 : precision); break;
        case 'n': text = QLocale::c().toString(value.toDouble(), 'f', precision < 0 ? 2 : precision); break;
        default: throw EConvertError(QStringLiteral("Format '%1' invalid").arg(format));
        }
        // The width only pads with spaces and never cuts. For 42, "%5d" puts three spaces in front
        // and "%-5d" puts them behind; 123456 keeps its six digits in both.
        result += left ? text.leftJustified(width) : text.rightJustified(width);
    }
    return result;
}

} // namespace

void RtlDialog::AllertWindowWVOD(const QString& nmCaption, const QString& nmText, int nmImageIndex)
{
    // RaiseCriticalError does not return, so the call below is reached only with a filled hook. If
    // the critical-error hook is empty too, the caller gets an Exception with this text as its
    // detail.
    const auto hook = FAllertWindowWVOD.Get();
    if (!hook)
        RaiseCriticalError(QStringLiteral("AllertWindowWVOD: QorForms.ModulForm ist nicht geladen."));
    (*hook)(nmCaption, nmText, nmImageIndex);
}

QString RtlDialog::AskPassword(const QString& DialogCaption, const QString& DialogSubCaption)
{
    const auto hook = FAskPassword.Get();
    if (!hook)
        notLoaded("AskPassword: Heskel.UPassW ist nicht geladen.", DialogCaption);
    return (*hook)(DialogCaption, DialogSubCaption);
}

QString RtlDialog::AskPassword2(const QString& DialogSubCaption)
{
    return AskPassword(QStringLiteral("TAVRIN ERP"), DialogSubCaption);
}

bool RtlDialog::EditSql(QObject* SqlField, bool ReadOnly, const QString& Language)
{
    const auto hook = FEditSql.Get();
    if (!hook)
        notLoaded("EditSql: Pomrel.UFormEditSQL ist nicht geladen.");
    return (*hook)(SqlField, ReadOnly, Language);
}

QString RtlDialog::EditSql(const QString& _Caption, const QString& SqlText, bool ReadOnly, const QString& Language)
{
    // This overload has a hook of its own: a package that fills only FEditSql does not serve it.
    const auto hook = FEditSql2.Get();
    if (!hook)
        notLoaded("EditSql: Pomrel.UFormEditSQL ist nicht geladen.", _Caption);
    return (*hook)(_Caption, SqlText, ReadOnly, Language);
}

QString RtlDialog::EditText(const QString& FieldName, const QString& EdText, int CursorStart, bool ReadOnly,
                            bool isRTF, QChar AddChar, bool ShowNonModal_OnlyIfReadOnly)
{
    // CursorStart is the third argument here but comes after AddChar in the other overload. Since
    // int and bool convert silently into each other, check the order when changing a call.
    const auto hook = FEditText.Get();
    if (!hook)
        notLoaded("EditSql: Pomrel.UFormEditSQL ist nicht geladen.", FieldName);
    return (*hook)(FieldName, EdText, CursorStart, ReadOnly, isRTF, AddChar, ShowNonModal_OnlyIfReadOnly);
}

bool RtlDialog::EditText(const QString& FieldName, QString& Text, QString& RtfText, bool ReadOnly, bool isRTF,
                         QChar AddChar, int CursorStart, bool ShowNonModal_OnlyIfReadOnly)
{
    // Text and RtfText are passed on by reference, so the hook works directly on the caller's
    // strings.
    const auto hook = FEditText2.Get();
    if (!hook)
        notLoaded("EditSql: Pomrel.UFormEditSQL ist nicht geladen.", FieldName);
    return (*hook)(FieldName, Text, RtfText, ReadOnly, isRTF, AddChar, CursorStart, ShowNonModal_OnlyIfReadOnly);
}

bool RtlDialog::GetValueFromEdit(QObject* FrameOrForm, const QString& EditName, const QString& SubName,
                                 QVariant& Value, bool IncludeParamsIfEmpty)
{
    // The detail names the control that was asked for, since the error would otherwise not show
    // which lookup failed. Value is the caller's own variable, which the hook can write.
    const auto hook = FGetValueFromEdit.Get();
    if (!hook)
        notLoaded("GetValueFromEdit: TavrinUtils ist nicht geladen.",
                  QStringLiteral("Control=") + EditName + QLatin1Char(' ') + SubName);
    return (*hook)(FrameOrForm, EditName, SubName, Value, IncludeParamsIfEmpty);
}

QObject* RtlDialog::LoadForm(QObject* Owner, int ProgrBarRange, const QString& WaitText, const QString& Title,
                             bool CanClose)
{
    const auto hook = FLoadForm.Get();
    // A missing wait form does not stop the work it would accompany, so callers must test the
    // result for null before using it.
    if (!hook)
        return nullptr;
    return (*hook)(Owner, ProgrBarRange, WaitText, Title, CanClose);
}

QString RtlDialog::MakeText(int TxtNr)
{
    const auto hook = FMakeText.Get();
    // Keeps the number visible in place of the text: MakeText(12) gives "xtt12".
    if (!hook)
        return QStringLiteral("xtt") + QString::number(TxtNr);
    return (*hook)(TxtNr);
}

void RtlDialog::RaiseCriticalError(const QString& Msg)
{
    // Each path ends in an exception, as [[noreturn]] demands; returning would be undefined
    // behaviour. Without a hook it is an ordinary Exception carrying Msg, because nobody has shown
    // the message yet.
    const auto hook = FRaiseCriticalError.Get();
    if (!hook)
        notLoaded("RaiseCriticalError: TavrinUtils ist nicht geladen.", Msg);
    (*hook)(Msg);
    // The hook is meant to end with the silent abort; should it return, end here anyway.
    Abort();
}

bool RtlDialog::RaiseDirDialog(QObject* AOwner, const QString& AClientID, const QString& ADirName,
                               const QString& ATitle)
{
    // ADirName is read-only and the return value is just a bool, so the chosen folder comes back
    // in RaiseDialogFileName.
    const auto hook = FRaiseDirDialog.Get();
    if (!hook)
        notLoaded("RaiseDirDialog: TavrinCommonVcl ist nicht geladen.");
    return (*hook)(AOwner, AClientID, ADirName, ATitle);
}

bool RtlDialog::RaiseError(const QString& Msg)
{
    // Warnings arrive here as well, so a missing hook names RaiseError even when the caller used
    // RaiseWarning.
    const auto hook = FRaiseError.Get();
    if (!hook)
        notLoaded("RaiseError: TavrinUtils ist nicht geladen.", Msg);
    return (*hook)(Msg);
}

void RtlDialog::RaiseErrorIgnore(const QString& Msg, quint32* LastError)
{
    // LastError is null when the caller leaves it out and is passed on unchecked, so a hook must
    // test it before writing.
    const auto hook = FRaiseErrorIgnore.Get();
    if (!hook)
        notLoaded("RaiseErrorIgnore: TavrinUtils ist nicht geladen.", Msg);
    (*hook)(Msg, LastError);
}

bool RtlDialog::RaiseInformation(const QString& Msg)
{
    const auto hook = FRaiseInformation.Get();
    if (!hook)
        notLoaded("RaiseInformation: TavrinUtils ist nicht geladen.", Msg);
    return (*hook)(Msg);
}

bool RtlDialog::RaiseOpenDialog(QObject* AOwner, const QString& AClientID, const QString& ADefaultFileName,
                                const QString& ADefaultExt, const QString& ADefaultDir, const QString& AFilter,
                                const QString& ATitle, bool AMultiSelect)
{
    // The return value carries no file name; the selection is read from RaiseDialogFileName,
    // RaiseDialogFileNames and RaiseDialogFileFilter.
    const auto hook = FRaiseOpenDialog.Get();
    if (!hook)
        notLoaded("RaiseOpenDialog: TavrinCommonVcl ist nicht geladen.");
    return (*hook)(AOwner, AClientID, ADefaultFileName, ADefaultExt, ADefaultDir, AFilter, ATitle,
                            AMultiSelect);
}

bool RtlDialog::RaiseQuestionEx(const QString& Title, const QString& Msg, const QStringList& CommandButton,
                                const QStringList& CommandButtonLongText, const QString& LongMsg,
                                _TTaskDialogCommonButton DefaultButton, _TTaskDialogCommonButtons Buttons,
                                const QString& OptionCheckText, bool OptionsCheckTextChecked)
{
    // The two button lists are passed on without comparing their lengths.
    const auto hook = FRaiseQuestionEx.Get();
    if (!hook)
        notLoaded("RaiseQuestionEx: TavrinUtils ist nicht geladen.");
    return (*hook)(Title, Msg, CommandButton, CommandButtonLongText, LongMsg, DefaultButton, Buttons,
                            OptionCheckText, OptionsCheckTextChecked);
}

bool RtlDialog::RaiseQuestionYes(const QString& Msg, bool NoIsDefault, const QString& HelpKeyword)
{
    // Without a hook this raises instead of assuming an answer, so no question counts as answered
    // unseen.
    const auto hook = FRaiseQuestionYes.Get();
    if (!hook)
        notLoaded("RaiseQuestionYes: TavrinUtils ist nicht geladen.", Msg);
    return (*hook)(Msg, NoIsDefault, HelpKeyword);
}

bool RtlDialog::RaiseSaveDialog(QObject* AOwner, const QString& AClientID, const QString& ADefaultFileName,
                                const QString& ADefaultExt, const QString& ADefaultDir, const QString& AFilter,
                                const QString& ATitle, bool AMultiSelect)
{
    const auto hook = FRaiseSaveDialog.Get();
    if (!hook)
        notLoaded("RaiseSaveDialog: TavrinCommonVcl ist nicht geladen.");
    return (*hook)(AOwner, AClientID, ADefaultFileName, ADefaultExt, ADefaultDir, AFilter, ATitle,
                            AMultiSelect);
}

bool RtlDialog::RaiseWarning(const QString& Msg)
{
    // There is no warning dialog of its own: warnings use the error hook.
    return RaiseError(Msg);
}

void RtlDialog::SetStartScreenStatus(const QString& Status)
{
    try {
        // Only the first receiver found gets the status: the development environment, then the
        // program, then the log. The log gets Status as a value for "%s", so a percent sign in it
        // is not taken for a placeholder.
        if (const auto ide = FStartScreenSetStartStatusIDE.Get())
            (*ide)(Status);
        else if (const auto program = FStartScreenSetStatus.Get())
            (*program)(Status);
        else if (UQorRtl::Exception::LogEventHook)
            UQorRtl::Exception::LogEvent(QStringLiteral("%s"), {Status}, nullptr, true);
    } catch (...) {
        // A start-screen status is never worth an error.
    }
}

void RtlDialog::SetStartScreenStatus(const QString& Status, const QVariantList& Values)
{
    // This try is for formatText, as the call it feeds already catches its own errors. "%d of %d"
    // with 3 and 10 shows "3 of 10"; with only one value the formatter throws, and the status
    // stays as it was.
    try {
        SetStartScreenStatus(formatText(Status, Values));
    } catch (...) {
    }
}

QStringList RtlDialog::GetFonts()
{
    // This entry comes first in every program, so the list is never empty. Before an application
    // object exists the cast below yields null and the list stops here.
    QStringList fonts{QStringLiteral("Default")};
    // Font families need the GUI side of Qt; a console program knows only the default.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        fonts += QFontDatabase::families();
    return fonts;
}

QStringList RtlDialog::GetPrinters()
{
    // Unlike GetFonts this adds no entry of its own, so the list is empty when no printer is
    // installed.
    return QPrinterInfo::availablePrinterNames();
}
