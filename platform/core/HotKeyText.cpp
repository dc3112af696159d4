/*
 * Decides what each "&" means from the character after it, and lets three loops act on that
 * answer: one drops markers, one doubles literals, one returns the first marked character. The
 * classifier keeps no state between positions, so each loop must itself step over the second half
 * of a "&&".
 */
#include "platform/core/HotKeyText.h"

namespace HotKeyText {

namespace {

enum class Amp { None, Literal, Double, Marker };

// What the "&" at i (if it is one) means; a double "&&" is one literal.
Amp ampAt(const QString& text, qsizetype i)
{
    if (text[i] != u'&')
        return Amp::None;
    // Tested before text[i + 1] is read, which would lie past the end for a trailing "&".
    if (i + 1 >= text.size())
        return Amp::Literal;
    const QChar next = text[i + 1];
    if (next == u'&')
        return Amp::Double;
    return next.isLetterOrNumber() ? Amp::Marker : Amp::Literal;
}

} // namespace

QString StripHotkey(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        switch (ampAt(text, i)) {
        case Amp::None:
        case Amp::Literal:
            out += text[i];
            break;
        case Amp::Double:
            out += u'&';
            ++i;
            break;
        case Amp::Marker:
            break;
        }
    }
    return out;
}

QString ToMnemonic(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        switch (ampAt(text, i)) {
        case Amp::None:
            out += text[i];
            break;
        case Amp::Literal:
            // "A & B" becomes "A && B", so Qt does not take the lone "&" for a mnemonic.
            out += QStringLiteral("&&");
            break;
        case Amp::Double:
            out += QStringLiteral("&&");
            ++i;
            break;
        case Amp::Marker:
            out += u'&';
            break;
        }
    }
    return out;
}

QChar HotKey(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const Amp a = ampAt(text, i);
        if (a == Amp::Marker)
            return text[i + 1];
        // Without this skip the second "&" of "&&A" would be read as marking A.
        if (a == Amp::Double)
            ++i;
    }
    return {};
}

} // namespace HotKeyText
