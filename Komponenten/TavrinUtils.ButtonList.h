#pragma once
#include "Brevant280Export.h"
// Button lists of the message dialog, written as text: lines "Name" or "Name=Caption",
// given by callers as one string with "|" between the lines ("Yes|No|Ignore=heute nicht").
// A caption is empty, "DEFAULT", a literal text or a text with "xtt<number>" references.
// The option lines "Mode" (Show, Hide) and "OnTop" (a boolean) are no buttons.
#include "platform/ui/MessageDialog.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace TavrinUtils {

// The buttons by name (without "mb", any letter case), with the text number of each
// standard caption; nullopt for a name that is no button.
BREVANT280_EXPORT std::optional<TMsgDlgBtn> ButtonByName(const QString& name);
BREVANT280_EXPORT QString ButtonName(TMsgDlgBtn button);
BREVANT280_EXPORT int ButtonCaptionTextNr(TMsgDlgBtn button);

// How captions are translated; the default uses the database layer's texts.
struct TButtonCaptionTranslator
{
    // The translated standard caption of a button (its text number, default "*").
    std::function<QString(TMsgDlgBtn)> StandardCaption;
    // A caption with text references translated (default "*").
    std::function<QString(const QString&)> Translate;
    static TButtonCaptionTranslator FromTexts();
};

struct TButtonListEntry
{
    TMsgDlgBtn Button = mbOK;
    QString Name;    // as written in the list
    QString Caption; // "DEFAULT" or the translated caption
};

struct TButtonList
{
    QStringList Lines;               // the prepared lines (a caller's list is rewritten to them)
    QList<TButtonListEntry> Entries; // the buttons, in list order
    TMsgDlgButtons Set;
    QStringList UnknownNames;        // names that are no buttons (reported, skipped)
    QString Mode;                    // "Show", "Hide" or empty
    bool OnTop = false;
    bool Standard = true;            // the platform's standard dialog will do
    bool LargeLayout = false;

    const TButtonListEntry* Entry(TMsgDlgBtn button) const;
    bool NonModal() const { return !Mode.isEmpty(); }
};

// Splits a list written as one string at "|".
BREVANT280_EXPORT QStringList SplitButtonList(const QString& buttons);

// Prepares a button list: adds a Help line for a help keyword, names every caption
// "DEFAULT" that is empty or equals the standard caption, translates the others, and
// decides between the standard dialog and the custom form.
BREVANT280_EXPORT TButtonList PrepareButtonList(const QStringList& lines, const QString& helpKeyword,
                              const TButtonCaptionTranslator& translator);

} // namespace TavrinUtils
