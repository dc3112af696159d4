/*
 * Turns text lines of the form "Name=Caption" into a message dialog's button list.
 * PrepareButtonList reads the option lines Mode and OnTop in a first pass, then resolves the
 * remaining lines to buttons through the fixed table kButtons and normalises their captions with
 * the translator it is given. Names outside the table are collected rather than rejected. The
 * table also serves the lookups from button to name and caption text number, which FromTexts uses
 * to build a translator.
 */
#include "Komponenten/TavrinUtils.ButtonList.h"

#include "outside/Gorvath280/TavrinCommon.Text.h"

#include <algorithm>

namespace TavrinUtils {

namespace {

struct TButtonInfo
{
    TMsgDlgBtn Button;
    const char* Name;
    int TextNr;
};

// In the buttons' fixed order; Cancel and Abort share their caption.
constexpr TButtonInfo kButtons[] = {
    {mbYes, "Yes", 2731},         {mbNo, "No", 2732},         {mbOK, "OK", 4769},
    {mbCancel, "Cancel", 5218},   {mbAbort, "Abort", 5218},   {mbRetry, "Retry", 17935},
    {mbIgnore, "Ignore", 13235},  {mbAll, "All", 10443},      {mbNoToAll, "NoToAll", 17936},
    {mbYesToAll, "YesToAll", 17937}, {mbHelp, "Help", 2928},  {mbClose, "Close", 10154},
};

// Returns a pointer into the static table, so it stays valid; null for a button the table lacks,
// which callers turn into an empty name or text number 0.
const TButtonInfo* infoOf(TMsgDlgBtn button)
{
    for (const TButtonInfo& info : kButtons) {
        if (info.Button == button)
            return &info;
    }
    return nullptr;
}

// Stands in Lines and Entries in place of a caption text when the button keeps its standard
// caption. The comparison with it is case-sensitive.
const QString kDefault = QStringLiteral("DEFAULT");

QString lineName(const QString& line)
{
    const qsizetype eq = line.indexOf(u'=');
    return (eq < 0 ? line : line.left(eq)).trimmed();
}

// Cuts at the first "=" only, so "Yes=a=b" gives "a=b". Spaces are kept; callers trim where it
// matters.
QString lineValue(const QString& line)
{
    const qsizetype eq = line.indexOf(u'=');
    return eq < 0 ? QString() : line.mid(eq + 1);
}

bool isOption(const QString& name)
{
    return name.compare(QLatin1String("Mode"), Qt::CaseInsensitive) == 0
        || name.compare(QLatin1String("OnTop"), Qt::CaseInsensitive) == 0;
}

// Any value not listed here, an empty one included, counts as false.
bool isTrue(const QString& value)
{
    const QString v = value.trimmed().toUpper();
    return v == QLatin1String("TRUE") || v == QLatin1String("T") || v == QLatin1String("1")
        || v == QLatin1String("YES") || v == QLatin1String("Y") || v == QLatin1String("J") || v == QLatin1String("JA");
}

} // namespace

std::optional<TMsgDlgBtn> ButtonByName(const QString& name)
{
    for (const TButtonInfo& info : kButtons) {
        if (name.trimmed().compare(QLatin1String(info.Name), Qt::CaseInsensitive) == 0)
            return info.Button;
    }
    return std::nullopt;
}

QString ButtonName(TMsgDlgBtn button)
{
    const TButtonInfo* info = infoOf(button);
    return info ? QLatin1String(info->Name) : QString();
}

int ButtonCaptionTextNr(TMsgDlgBtn button)
{
    const TButtonInfo* info = infoOf(button);
    return info ? info->TextNr : 0;
}

TButtonCaptionTranslator TButtonCaptionTranslator::FromTexts()
{
    return {[](TMsgDlgBtn b) { return TavrinCommon::makeText(ButtonCaptionTextNr(b), QStringLiteral("*")); },
            [](const QString& text) { return TavrinCommon::makeText(text, QStringLiteral("*")); }};
}

// The pointer refers into Entries and is invalidated when that list changes. With duplicate lines
// for a button, the first one wins.
const TButtonListEntry* TButtonList::Entry(TMsgDlgBtn button) const
{
    for (const TButtonListEntry& e : Entries) {
        if (e.Button == button)
            return &e;
    }
    return nullptr;
}

// Empty parts are dropped: "Yes||No" gives two lines, an empty string none.
QStringList SplitButtonList(const QString& buttons)
{
    return buttons.split(u'|', Qt::SkipEmptyParts);
}

TButtonList PrepareButtonList(const QStringList& lines, const QString& helpKeyword,
                              const TButtonCaptionTranslator& translator)
{
    TButtonList list;
    list.Lines = lines;
    const bool hasHelpLine = std::any_of(lines.cbegin(), lines.cend(), [](const QString& l) {
        return lineName(l).compare(QLatin1String("Help"), Qt::CaseInsensitive) == 0;
    });
    // A help keyword brings its own Help button, placed last, unless the caller already lists one.
    if (!helpKeyword.isEmpty() && !hasHelpLine)
        list.Lines.append(QStringLiteral("Help=") + kDefault);

    for (const QString& line : std::as_const(list.Lines)) {
        const QString name = lineName(line);
        if (name.compare(QLatin1String("Mode"), Qt::CaseInsensitive) == 0) {
            const QString mode = lineValue(line).trimmed();
            // An unrecognised mode leaves the earlier value in place; among valid ones the last
            // line wins.
            if (mode.compare(QLatin1String("Show"), Qt::CaseInsensitive) == 0)
                list.Mode = QStringLiteral("Show");
            else if (mode.compare(QLatin1String("Hide"), Qt::CaseInsensitive) == 0)
                list.Mode = QStringLiteral("Hide");
        } else if (name.compare(QLatin1String("OnTop"), Qt::CaseInsensitive) == 0) {
            list.OnTop = isTrue(lineValue(line));
        }
    }
    // Provisional: a custom caption or a help keyword still clears it below.
    list.Standard = list.Mode.isEmpty() && !list.OnTop;

    // From the last line to the first, as the lines are rewritten in place.
    for (qsizetype i = list.Lines.size() - 1; i >= 0; --i) {
        const QString name = lineName(list.Lines[i]);
        if (isOption(name))
            continue;
        const std::optional<TMsgDlgBtn> button = ButtonByName(name);
        if (!button) {
            // Prepending offsets the backward loop, so UnknownNames and Entries end up in line
            // order. The unknown line itself stays in Lines unchanged.
            list.UnknownNames.prepend(name);
            continue;
        }
        QString caption = list.Lines[i].contains(u'=') ? lineValue(list.Lines[i]) : kDefault;
        const QString trimmed = caption.trimmed();
        // Spelling out the standard caption counts as default, so it doesn't make the list
        // non-standard.
        if (trimmed.isEmpty() || trimmed == kDefault || trimmed == translator.StandardCaption(*button)) {
            caption = kDefault;
        } else {
            list.Standard = false;
            caption = translator.Translate(caption);
            // Adds the button's name to such a text, so "?xtt5" for Yes becomes "?xtt5 (Yes)".
            if (caption.startsWith(QLatin1String("?xtt")))
                caption += QStringLiteral(" (") + name + u')';
        }
        list.Lines[i] = name + u'=' + caption;
        list.Entries.prepend({*button, name, caption});
        list.Set |= *button;
    }
    if (!helpKeyword.isEmpty())
        list.Standard = false;

    if (!list.Standard) {
        auto longCaption = [&list](TMsgDlgBtn b) {
            const TButtonListEntry* e = list.Entry(b);
            return e && e->Caption.size() > 10;
        };
        // A caption is long from 11 characters on; the marker "DEFAULT" has 7 and so never
        // triggers the large layout.
        list.LargeLayout = (list.Lines.size() == 1 && longCaption(mbOK))
                        || (list.Lines.size() == 2 && (longCaption(mbYes) || longCaption(mbNo)));
    }
    return list;
}

} // namespace TavrinUtils
