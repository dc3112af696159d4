#include "rtl/UQorRtl.Dialogs.h"

#include "platform/core/Exception.h"
#include "rtl/UQorRtl.Exception.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QLocale>
#include <QPrinterInfo>

std::function<void(const QString&, const QString&, int)> RtlDialog::FAllertWindowWVOD;
std::function<QString(const QString&, const QString&)> RtlDialog::FAskPassword;
std::function<bool(QObject*, bool, const QString&)> RtlDialog::FEditSql;
std::function<QString(const QString&, const QString&, bool, const QString&)> RtlDialog::FEditSql2;
std::function<QString(const QString&, const QString&, int, bool, bool, QChar, bool)> RtlDialog::FEditText;
std::function<bool(const QString&, QString&, QString&, bool, bool, QChar, int, bool)> RtlDialog::FEditText2;
std::function<bool(QObject*, const QString&, const QString&, QVariant&, bool)> RtlDialog::FGetValueFromEdit;
std::function<QObject*(QObject*, int, const QString&, const QString&, bool)> RtlDialog::FLoadForm;
std::function<QString(int)> RtlDialog::FMakeText;
std::function<void(const QString&)> RtlDialog::FRaiseCriticalError;
std::function<bool(QObject*, const QString&, const QString&, const QString&)> RtlDialog::FRaiseDirDialog;
std::function<bool(const QString&)> RtlDialog::FRaiseError;
std::function<void(const QString&, quint32*)> RtlDialog::FRaiseErrorIgnore;
std::function<bool(const QString&)> RtlDialog::FRaiseInformation;
RtlDialog::TFileDialogProc RtlDialog::FRaiseOpenDialog;
RtlDialog::TFileDialogProc RtlDialog::FRaiseSaveDialog;
std::function<bool(const QString&, const QString&, const QStringList&, const QStringList&, const QString&,
                   _TTaskDialogCommonButton, _TTaskDialogCommonButtons, const QString&, bool)>
    RtlDialog::FRaiseQuestionEx;
std::function<bool(const QString&, bool, const QString&)> RtlDialog::FRaiseQuestionYes;
std::function<void(const QString&)> RtlDialog::FStartScreenSetStartStatusIDE;
std::function<void(const QString&)> RtlDialog::FStartScreenSetStatus;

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
    throw Exception(QString::fromUtf8(text) + QStringLiteral("\r\n") + detail);
}

// Formats like the run-time library's Format: %[index:][-][width][.precision]type with the
// types d, u, x, s, f, e, g, n, m, p and %% for a percent sign.
QString formatText(const QString& format, const QVariantList& values)
{
    QString result;
    qsizetype next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c != QLatin1Char('%')) {
            result += c;
            continue;
        }
        if (++i >= format.size())
            throw EConvertError(QStringLiteral("Format '%1' invalid").arg(format));
        if (format.at(i) == QLatin1Char('%')) {
            result += QLatin1Char('%');
            continue;
        }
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
            i = specStart;
        }
        const bool left = i < format.size() && format.at(i) == QLatin1Char('-');
        if (left)
            ++i;
        const int width = readNumber(0);
        int precision = -1;
        if (i < format.size() && format.at(i) == QLatin1Char('.')) {
            ++i;
            precision = readNumber(0);
        }
        if (i >= format.size() || next >= values.size())
            throw EConvertError(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(format));
        const QVariant& value = values.at(next++);
        QString text;
        switch (format.at(i).toLower().unicode()) {
        case 'd':
            text = QString::number(value.toLongLong());
            if (precision > 0)
                text = text.rightJustified(precision, QLatin1Char('0'));
            break;
        case 'u': text = QString::number(value.toULongLong()); break;
        case 'x': text = QString::number(value.toULongLong(), 16).toUpper(); break;
        case 'p': text = QString::number(value.toULongLong(), 16).toUpper().rightJustified(16, QLatin1Char('0')); break;
        case 's':
            text = value.toString();
            if (precision >= 0)
                text.truncate(precision);
            break;
        case 'f':
        case 'm': text = QString::number(value.toDouble(), 'f', precision < 0 ? 2 : precision); break;
        case 'e': text = QString::number(value.toDouble(), 'e', precision < 0 ? 15 : precision - 1); break;
        case 'g': text = QString::number(value.toDouble(), 'g', precision < 0 ? 15 : precision); break;
        case 'n': text = QLocale::c().toString(value.toDouble(), 'f', precision < 0 ? 2 : precision); break;
        default: throw EConvertError(QStringLiteral("Format '%1' invalid").arg(format));
        }
        result += left ? text.leftJustified(width) : text.rightJustified(width);
    }
    return result;
}

} // namespace

void RtlDialog::AllertWindowWVOD(const QString& nmCaption, const QString& nmText, int nmImageIndex)
{
    if (!FAllertWindowWVOD)
        RaiseCriticalError(QStringLiteral("AllertWindowWVOD: QorForms.ModulForm ist nicht geladen."));
    FAllertWindowWVOD(nmCaption, nmText, nmImageIndex);
}

QString RtlDialog::AskPassword(const QString& DialogCaption, const QString& DialogSubCaption)
{
    if (!FAskPassword)
        notLoaded("AskPassword: Heskel.UPassW ist nicht geladen.", DialogCaption);
    return FAskPassword(DialogCaption, DialogSubCaption);
}

QString RtlDialog::AskPassword2(const QString& DialogSubCaption)
{
    return AskPassword(QStringLiteral("TAVRIN ERP"), DialogSubCaption);
}

bool RtlDialog::EditSql(QObject* SqlField, bool ReadOnly, const QString& Language)
{
    if (!FEditSql)
        notLoaded("EditSql: Pomrel.UFormEditSQL ist nicht geladen.");
    return FEditSql(SqlField, ReadOnly, Language);
}

QString RtlDialog::EditSql(const QString& _Caption, const QString& SqlText, bool ReadOnly, const QString& Language)
{
    if (!FEditSql2)
        notLoaded("EditSql: Pomrel.UFormEditSQL ist nicht geladen.", _Caption);
    return FEditSql2(_Caption, SqlText, ReadOnly, Language);
}

QString RtlDialog::EditText(const QString& FieldName, const QString& EdText, int CursorStart, bool ReadOnly,
                            bool isRTF, QChar AddChar, bool ShowNonModal_OnlyIfReadOnly)
{
    if (!FEditText)
        notLoaded("EditSql: Pomrel.UFormEditSQL ist nicht geladen.", FieldName);
    return FEditText(FieldName, EdText, CursorStart, ReadOnly, isRTF, AddChar, ShowNonModal_OnlyIfReadOnly);
}

bool RtlDialog::EditText(const QString& FieldName, QString& Text, QString& RtfText, bool ReadOnly, bool isRTF,
                         QChar AddChar, int CursorStart, bool ShowNonModal_OnlyIfReadOnly)
{
    if (!FEditText2)
        notLoaded("EditSql: Pomrel.UFormEditSQL ist nicht geladen.", FieldName);
    return FEditText2(FieldName, Text, RtfText, ReadOnly, isRTF, AddChar, CursorStart, ShowNonModal_OnlyIfReadOnly);
}

bool RtlDialog::GetValueFromEdit(QObject* FrameOrForm, const QString& EditName, const QString& SubName,
                                 QVariant& Value, bool IncludeParamsIfEmpty)
{
    if (!FGetValueFromEdit)
        notLoaded("GetValueFromEdit: TavrinUtils ist nicht geladen.",
                  QStringLiteral("Control=") + EditName + QLatin1Char(' ') + SubName);
    return FGetValueFromEdit(FrameOrForm, EditName, SubName, Value, IncludeParamsIfEmpty);
}

QObject* RtlDialog::LoadForm(QObject* Owner, int ProgrBarRange, const QString& WaitText, const QString& Title,
                             bool CanClose)
{
    if (!FLoadForm)
        return nullptr;
    return FLoadForm(Owner, ProgrBarRange, WaitText, Title, CanClose);
}

QString RtlDialog::MakeText(int TxtNr)
{
    if (!FMakeText)
        return QStringLiteral("xtt") + QString::number(TxtNr);
    return FMakeText(TxtNr);
}

void RtlDialog::RaiseCriticalError(const QString& Msg)
{
    if (!FRaiseCriticalError)
        notLoaded("RaiseCriticalError: TavrinUtils ist nicht geladen.", Msg);
    FRaiseCriticalError(Msg);
    // The hook is meant to end with the silent abort; should it return, end here anyway.
    Abort();
}

bool RtlDialog::RaiseDirDialog(QObject* AOwner, const QString& AClientID, const QString& ADirName,
                               const QString& ATitle)
{
    if (!FRaiseDirDialog)
        notLoaded("RaiseDirDialog: TavrinCommonVcl ist nicht geladen.");
    return FRaiseDirDialog(AOwner, AClientID, ADirName, ATitle);
}

bool RtlDialog::RaiseError(const QString& Msg)
{
    if (!FRaiseError)
        notLoaded("RaiseError: TavrinUtils ist nicht geladen.", Msg);
    return FRaiseError(Msg);
}

void RtlDialog::RaiseErrorIgnore(const QString& Msg, quint32* LastError)
{
    if (!FRaiseErrorIgnore)
        notLoaded("RaiseErrorIgnore: TavrinUtils ist nicht geladen.", Msg);
    FRaiseErrorIgnore(Msg, LastError);
}

bool RtlDialog::RaiseInformation(const QString& Msg)
{
    if (!FRaiseInformation)
        notLoaded("RaiseInformation: TavrinUtils ist nicht geladen.", Msg);
    return FRaiseInformation(Msg);
}

bool RtlDialog::RaiseOpenDialog(QObject* AOwner, const QString& AClientID, const QString& ADefaultFileName,
                                const QString& ADefaultExt, const QString& ADefaultDir, const QString& AFilter,
                                const QString& ATitle, bool AMultiSelect)
{
    if (!FRaiseOpenDialog)
        notLoaded("RaiseOpenDialog: TavrinCommonVcl ist nicht geladen.");
    return FRaiseOpenDialog(AOwner, AClientID, ADefaultFileName, ADefaultExt, ADefaultDir, AFilter, ATitle,
                            AMultiSelect);
}

bool RtlDialog::RaiseQuestionEx(const QString& Title, const QString& Msg, const QStringList& CommandButton,
                                const QStringList& CommandButtonLongText, const QString& LongMsg,
                                _TTaskDialogCommonButton DefaultButton, _TTaskDialogCommonButtons Buttons,
                                const QString& OptionCheckText, bool OptionsCheckTextChecked)
{
    if (!FRaiseQuestionEx)
        notLoaded("RaiseQuestionEx: TavrinUtils ist nicht geladen.");
    return FRaiseQuestionEx(Title, Msg, CommandButton, CommandButtonLongText, LongMsg, DefaultButton, Buttons,
                            OptionCheckText, OptionsCheckTextChecked);
}

bool RtlDialog::RaiseQuestionYes(const QString& Msg, bool NoIsDefault, const QString& HelpKeyword)
{
    if (!FRaiseQuestionYes)
        notLoaded("RaiseQuestionYes: TavrinUtils ist nicht geladen.", Msg);
    return FRaiseQuestionYes(Msg, NoIsDefault, HelpKeyword);
}

bool RtlDialog::RaiseSaveDialog(QObject* AOwner, const QString& AClientID, const QString& ADefaultFileName,
                                const QString& ADefaultExt, const QString& ADefaultDir, const QString& AFilter,
                                const QString& ATitle, bool AMultiSelect)
{
    if (!FRaiseSaveDialog)
        notLoaded("RaiseSaveDialog: TavrinCommonVcl ist nicht geladen.");
    return FRaiseSaveDialog(AOwner, AClientID, ADefaultFileName, ADefaultExt, ADefaultDir, AFilter, ATitle,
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
        if (FStartScreenSetStartStatusIDE)
            FStartScreenSetStartStatusIDE(Status);
        else if (FStartScreenSetStatus)
            FStartScreenSetStatus(Status);
        else if (UQorRtl::Exception::LogEventHook)
            UQorRtl::Exception::LogEvent(QStringLiteral("%s"), {Status}, nullptr, true);
    } catch (...) {
        // A start-screen status is never worth an error.
    }
}

void RtlDialog::SetStartScreenStatus(const QString& Status, const QVariantList& Values)
{
    try {
        SetStartScreenStatus(formatText(Status, Values));
    } catch (...) {
    }
}

QStringList RtlDialog::GetFonts()
{
    QStringList fonts{QStringLiteral("Default")};
    // Font families need the GUI side of Qt; a console program knows only the default.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        fonts += QFontDatabase::families();
    return fonts;
}

QStringList RtlDialog::GetPrinters()
{
    return QPrinterInfo::availablePrinterNames();
}
