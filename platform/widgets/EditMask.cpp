/*
 * Translates edit masks and date formats from another notation into the ones Qt understands, and
 * puts masks or patterns on a line edit. The mask translation first cuts off up to two trailing
 * fields, then rewrites the body character by character. The date translation works on runs of
 * equal letters and remembers whether an hour came just before, because the letter m can mean
 * month or minute. A line edit carries either a mask or a pattern, so each Apply function clears
 * what the other sets.
 */
#include "platform/widgets/EditMask.h"

#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

namespace EditMask {

namespace {
// The first separator of the locale's short date or time format ("dd.MM.yy" gives ".").
QChar separatorOf(const QString& format, QChar fallback)
{
    for (QChar c : format)
        if (!c.isLetterOrNumber() && !c.isSpace() && c != u'\'')
            return c;
    return fallback;
}
} // namespace

TOriginalMask FromOriginal(const QString& mask)
{
    TOriginalMask result;
    if (mask.isEmpty())
        return result;
    // The two trailing fields are split at the last two unescaped semicolons.
    QString body = mask;
    QStringList fields;
    // Cutting from the end keeps earlier semicolons in the body. "00/00;1;_" gives up "_" first,
    // then "1"; prepending restores their order, so fields[0] is "1" and fields[1] is "_".
    for (int part = 0; part < 2; ++part) {
        int cut = -1;
        for (int i = body.size() - 1; i >= 0; --i) {
            if (body[i] == u';' && (i == 0 || body[i - 1] != u'\\')) {
                cut = i;
                break;
            }
        }
        if (cut < 0)
            break;
        fields.prepend(body.mid(cut + 1));
        body.truncate(cut);
    }
    // With one field only, it is this one: "000;0" turns SaveLiterals off and leaves Blank at its
    // default.
    if (fields.size() >= 1)
        result.SaveLiterals = fields[0] != QLatin1String("0");
    if (fields.size() >= 2 && !fields[1].isEmpty())
        result.Blank = fields[1][0];

    QString out;
    for (int i = 0; i < body.size(); ++i) {
        const QChar c = body[i];
        switch (c.unicode()) {
        case '\\':
            // The escaped character is copied with its backslash and skipped, so it is not
            // translated as a mask code. A lone backslash at the end is dropped.
            if (i + 1 < body.size()) {
                out += u'\\';
                out += body[++i];
            }
            break;
        // The two digit codes swap meaning between the notations, so copying them unchanged would
        // make required digits optional.
        case '0': out += u'9'; break; // required digit
        case '9': out += u'0'; break; // optional digit
        case '#': out += u'#'; break;
        case 'L': out += u'A'; break;
        case 'l': out += u'a'; break;
        case 'A': out += u'N'; break;
        case 'a': out += u'n'; break;
        case 'C': out += u'X'; break;
        case 'c': out += u'x'; break;
        case '>': out += u'>'; break;
        case '<':
            // The pair means no case conversion, which Qt writes as an exclamation mark. Skipping
            // the second character keeps it from being read as the upper-case switch.
            if (i + 1 < body.size() && body[i + 1] == u'>') {
                out += u'!';
                ++i;
            } else {
                out += u'<';
            }
            break;
        case '!': break; // leading blanks trimmed: Qt has no such switch
        case '_': out += u' '; break; // the original's space placeholder
        case '/':
        case ':': {
            // The original's date and time separators: the locale's.
            const QLocale locale;
            const QChar sep = c == u'/' ? separatorOf(locale.dateFormat(QLocale::ShortFormat), u'/')
                                        : separatorOf(locale.timeFormat(QLocale::ShortFormat), u':');
            if (QStringLiteral("AaNnXx90Dd#HhBb><!{}[]").contains(sep))
                out += u'\\';
            out += sep;
            break;
        }
        default:
            // Every other character is a literal; Qt needs its mask characters escaped.
            if (QStringLiteral("AaNnXx90Dd#HhBb><!{}[]").contains(c))
                out += u'\\';
            out += c;
        }
    }
    result.QtMask = out;
    return result;
}

void ApplyOriginal(QLineEdit* edit, const QString& mask)
{
    const TOriginalMask m = FromOriginal(mask);
    edit->setValidator(nullptr);
    // Qt takes the blank character after a semicolon. An empty mask stays entirely empty, as that
    // is what switches masking off.
    edit->setInputMask(m.QtMask.isEmpty() ? QString() : m.QtMask + u';' + m.Blank);
}

void ApplyRegEx(QLineEdit* edit, const QString& pattern)
{
    edit->setInputMask(QString());
    // The edit is the validator's parent and frees it.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), edit));
}

bool IsRegExMatch(const QString& pattern, const QString& text)
{
    // Anchoring demands that the whole text match: \d+ accepts "123" but not "123a". An invalid
    // pattern matches nothing.
    const QRegularExpression re(QRegularExpression::anchoredPattern(pattern));
    return re.isValid() && re.match(text).hasMatch();
}

} // namespace EditMask

namespace DateFormats {

// "dd/mm/yyyy hh:mm" becomes "dd/MM/yyyy HH:mm": the first mm follows a slash and is a month, the
// second follows an hour and is a minute.
QString FromOriginal(const QString& format)
{
    QString out;
    bool afterHour = false;
    for (int i = 0; i < format.size();) {
        const QChar c = format[i].toLower();
        int run = 1;
        while (i + run < format.size() && format[i + run].toLower() == c)
            ++run;
        if (c == u'"' || c == u'\'') {
            // The literal ends at the same kind of quote that opened it, or at the end of the
            // format when none follows. Qt wants inner apostrophes doubled, so "o'clock" becomes
            // 'o''clock'.
            const int end = format.indexOf(format[i], i + 1);
            const QString lit = format.mid(i + 1, (end < 0 ? format.size() : end) - i - 1);
            out += u'\'' + QString(lit).replace(u'\'', QLatin1String("''")) + u'\'';
            i = end < 0 ? format.size() : end + 1;
            continue;
        }
        // Tested before the switch, which would otherwise quote the a as plain text and read the m
        // as a month.
        if (format.mid(i, 5).compare(QLatin1String("am/pm"), Qt::CaseInsensitive) == 0
            || format.mid(i, 4).compare(QLatin1String("ampm"), Qt::CaseInsensitive) == 0) {
            out += QLatin1String("AP");
            i += format.mid(i, 5).compare(QLatin1String("am/pm"), Qt::CaseInsensitive) == 0 ? 5 : 4;
            continue;
        }
        switch (c.unicode()) {
        // Runs are capped at the longest form Qt knows for the letter, four for a day name.
        case 'd': out += QString(qMin(run, 4), u'd'); afterHour = false; break;
        case 'm':
            // m right after an hour is a minute in the original too.
            out += afterHour ? QString(qMin(run, 2), u'm') : QString(qMin(run, 4), u'M');
            afterHour = false;
            break;
        case 'n': out += QString(qMin(run, 2), u'm'); afterHour = false; break;
        // Qt has only two-digit and four-digit years, so y becomes yy and yyy becomes yyyy.
        case 'y': out += run <= 2 ? QLatin1String("yy") : QLatin1String("yyyy"); afterHour = false; break;
        case 'h': out += QString(qMin(run, 2), u'H'); afterHour = true; break;
        case 's': out += QString(qMin(run, 2), u's'); break;
        case 'z': out += QLatin1String("zzz"); break;
        default:
            // Unknown letters are quoted in their original case, since Qt would read some of them,
            // such as t, as format codes.
            if (c.isLetter())
                out += u'\'' + format.mid(i, run) + u'\'';
            else
                out += format.mid(i, run);
            // A colon or blank keeps the hour in mind, so "hh mm" still yields minutes; other
            // characters end it, and "hh-mm" gives "HH-MM".
            if (c != u':' && !c.isSpace())
                afterHour = false;
        }
        i += run;
    }
    return out;
}

} // namespace DateFormats
