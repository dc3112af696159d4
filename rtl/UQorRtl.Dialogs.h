#pragma once
#include "QorRtlExport.h"
// The dialog facade: lets code without a user interface ask and inform the user, pick
// files and folders, show the wait form, edit texts and SQL and translate text numbers.
// It holds no dialog code: each method forwards to a hook that a user-interface package
// fills at its start-up and clears at its shutdown. A missing hook raises an error that
// names the unit that is not loaded (except LoadForm, MakeText and SetStartScreenStatus).
#include "platform/core/Hook.h"

#include <QChar>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <initializer_list>

class QObject;

enum _TTaskDialogCommonButton : std::uint8_t { _tcbOk, _tcbYes, _tcbNo, _tcbCancel, _tcbRetry, _tcbClose };

class _TTaskDialogCommonButtons
{
public:
    constexpr _TTaskDialogCommonButtons() = default;
    constexpr _TTaskDialogCommonButtons(std::initializer_list<_TTaskDialogCommonButton> buttons)
    {
        for (const _TTaskDialogCommonButton button : buttons)
            include(button);
    }

    constexpr bool contains(_TTaskDialogCommonButton button) const { return (m_bits & bit(button)) != 0; }
    constexpr void include(_TTaskDialogCommonButton button) { m_bits |= bit(button); }
    constexpr void exclude(_TTaskDialogCommonButton button) { m_bits &= std::uint8_t(~bit(button)); }
    constexpr bool isEmpty() const { return m_bits == 0; }
    friend constexpr bool operator==(_TTaskDialogCommonButtons, _TTaskDialogCommonButtons) = default;

private:
    static constexpr std::uint8_t bit(_TTaskDialogCommonButton button) { return std::uint8_t(1u << button); }
    std::uint8_t m_bits = 0;
};

class QORRTL_EXPORT RtlDialog
{
public:
    RtlDialog() = delete;

    using TFileDialogProc = std::function<bool(QObject* AOwner, const QString& AClientID,
                                               const QString& ADefaultFileName, const QString& ADefaultExt,
                                               const QString& ADefaultDir, const QString& AFilter,
                                               const QString& ATitle, bool AMultiSelect)>;

    // ---- hooks: empty until a user-interface package fills them ----
    static Hook<void(const QString& nmCaption, const QString& nmText, int nmImageIndex)> FAllertWindowWVOD;
    static Hook<QString(const QString& DialogCaption, const QString& DialogSubCaption)> FAskPassword;
    // EditSql on a field object.
    static Hook<bool(QObject* SqlField, bool ReadOnly, const QString& Language)> FEditSql;
    // EditSql on a text.
    static Hook<QString(const QString& _Caption, const QString& SqlText, bool ReadOnly,
                                 const QString& Language)>
        FEditSql2;
    // EditText returning the edited text.
    static Hook<QString(const QString& FieldName, const QString& EdText, int CursorStart, bool ReadOnly,
                                 bool isRTF, QChar AddChar, bool ShowNonModal_OnlyIfReadOnly)>
        FEditText;
    // EditText on plain and RTF text variables.
    static Hook<bool(const QString& FieldName, QString& Text, QString& RtfText, bool ReadOnly, bool isRTF,
                              QChar AddChar, int CursorStart, bool ShowNonModal_OnlyIfReadOnly)>
        FEditText2;
    static Hook<bool(QObject* FrameOrForm, const QString& EditName, const QString& SubName, QVariant& Value,
                              bool IncludeParamsIfEmpty)>
        FGetValueFromEdit;
    // Returns the wait form; the caller owns it.
    static Hook<QObject*(QObject* Owner, int ProgrBarRange, const QString& WaitText, const QString& Title,
                                  bool CanClose)>
        FLoadForm;
    static Hook<QString(int TxtNr)> FMakeText;
    static Hook<void(const QString& Msg)> FRaiseCriticalError;
    static Hook<bool(QObject* AOwner, const QString& AClientID, const QString& ADirName,
                              const QString& ATitle)>
        FRaiseDirDialog;
    // Serves RaiseError and RaiseWarning.
    static Hook<bool(const QString& Msg)> FRaiseError;
    static Hook<void(const QString& Msg, quint32* LastError)> FRaiseErrorIgnore;
    static Hook<bool(const QString& Msg)> FRaiseInformation;
    static Hook<TFileDialogProc> FRaiseOpenDialog;
    static Hook<TFileDialogProc> FRaiseSaveDialog;
    static Hook<bool(const QString& Title, const QString& Msg, const QStringList& CommandButton,
                              const QStringList& CommandButtonLongText, const QString& LongMsg,
                              _TTaskDialogCommonButton DefaultButton, _TTaskDialogCommonButtons Buttons,
                              const QString& OptionCheckText, bool OptionsCheckTextChecked)>
        FRaiseQuestionEx;
    static Hook<bool(const QString& Msg, bool NoIsDefault, const QString& HelpKeyword)> FRaiseQuestionYes;
    // Start-screen status: the development environment's first, then the program's.
    static Hook<void(const QString& Status)> FStartScreenSetStartStatusIDE;
    static Hook<void(const QString& Status)> FStartScreenSetStatus;

    // ---- results written by the hooks ----
    // File or folder chosen in the last file or folder dialog.
    static QString RaiseDialogFileName;
    // All files chosen in the last multi-select open dialog.
    static QStringList RaiseDialogFileNames;
    // Filter index chosen in the last file dialog.
    static int RaiseDialogFileFilter;
    // Modal result of the last RaiseQuestionEx dialog.
    static int FRaiseQuestionExResult;

    // ---- the facade ----
    static void AllertWindowWVOD(const QString& nmCaption, const QString& nmText, int nmImageIndex);
    static QString AskPassword(const QString& DialogCaption, const QString& DialogSubCaption);
    static QString AskPassword2(const QString& DialogSubCaption);
    static bool EditSql(QObject* SqlField, bool ReadOnly, const QString& Language);
    static QString EditSql(const QString& _Caption, const QString& SqlText, bool ReadOnly, const QString& Language);
    static QString EditText(const QString& FieldName, const QString& EdText, int CursorStart, bool ReadOnly,
                            bool isRTF, QChar AddChar, bool ShowNonModal_OnlyIfReadOnly);
    static bool EditText(const QString& FieldName, QString& Text, QString& RtfText, bool ReadOnly, bool isRTF,
                         QChar AddChar, int CursorStart, bool ShowNonModal_OnlyIfReadOnly);
    static bool GetValueFromEdit(QObject* FrameOrForm, const QString& EditName, const QString& SubName,
                                 QVariant& Value, bool IncludeParamsIfEmpty);
    // nullptr (no wait form) when the form layer is not loaded.
    static QObject* LoadForm(QObject* Owner, int ProgrBarRange, const QString& WaitText, const QString& Title,
                             bool CanClose);
    // "xtt" and the number when no translation is loaded.
    static QString MakeText(int TxtNr);
    // Shows the message and then raises the silent abort: no caller runs on after it.
    [[noreturn]] static void RaiseCriticalError(const QString& Msg);
    static bool RaiseDirDialog(QObject* AOwner, const QString& AClientID, const QString& ADirName,
                               const QString& ATitle);
    static bool RaiseError(const QString& Msg);
    static void RaiseErrorIgnore(const QString& Msg, quint32* LastError = nullptr);
    static bool RaiseInformation(const QString& Msg);
    static bool RaiseOpenDialog(QObject* AOwner, const QString& AClientID, const QString& ADefaultFileName,
                                const QString& ADefaultExt, const QString& ADefaultDir, const QString& AFilter,
                                const QString& ATitle, bool AMultiSelect);
    static bool RaiseQuestionEx(const QString& Title, const QString& Msg, const QStringList& CommandButton,
                                const QStringList& CommandButtonLongText, const QString& LongMsg,
                                _TTaskDialogCommonButton DefaultButton, _TTaskDialogCommonButtons Buttons,
                                const QString& OptionCheckText, bool OptionsCheckTextChecked);
    static bool RaiseQuestionYes(const QString& Msg, bool NoIsDefault = false, const QString& HelpKeyword = {});
    static bool RaiseSaveDialog(QObject* AOwner, const QString& AClientID, const QString& ADefaultFileName,
                                const QString& ADefaultExt, const QString& ADefaultDir, const QString& AFilter,
                                const QString& ATitle, bool AMultiSelect);
    static bool RaiseWarning(const QString& Msg);
    // Never raises.
    static void SetStartScreenStatus(const QString& Status);
    // Status is a format ("%s", "%d", "%5.2f", ...) filled with Values.
    static void SetStartScreenStatus(const QString& Status, const QVariantList& Values);
    // "Default" followed by the font families of the screen.
    static QStringList GetFonts();
    // Names of the printers the print system knows.
    static QStringList GetPrinters();
};
