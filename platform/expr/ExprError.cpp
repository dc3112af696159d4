/*
 * Turns an error kind plus its place in an expression into the German text a caught exception
 * shows. Names and texts sit in one constant table that is searched by kind, so lookups share no
 * mutable state. EExprError::At converts an offset range into a 1-based character position and the
 * text found there; the constructor passes these through MessageOf to the base class and also
 * stores them as fields, so callers need not parse the message.
 */
#include "platform/expr/ExprError.h"

#include <algorithm>

namespace {
// One table row ties a kind to its identifier and its text; a text with %1 takes the error's
// detail there.
struct KindEntry
{
    ExprErrorKind kind;
    const char* name;
    const char* text;
};

// Message texts of the run-time library's expression errors, in our own words.
constexpr KindEntry kKinds[] = {
    {ExprErrorKind::SFieldNotFound, "SFieldNotFound", "Feld '%1' nicht gefunden"},
    {ExprErrorKind::SExprTermination, "SExprTermination", "Filterausdruck falsch abgeschlossen"},
    {ExprErrorKind::SExprNotAgg, "SExprNotAgg", "Ausdruck ist kein Aggregatausdruck"},
    {ExprErrorKind::SExprNoAggFilter, "SExprNoAggFilter", "Aggregatausdrücke sind in Filtern nicht erlaubt"},
    {ExprErrorKind::SExprIncorrect, "SExprIncorrect", "Falsch gebildeter Filterausdruck"},
    {ExprErrorKind::SExprTypeMis, "SExprTypeMis", "Typen im Ausdruck passen nicht zusammen"},
    {ExprErrorKind::SExprInvalidChar, "SExprInvalidChar", "Ungültiges Zeichen im Filterausdruck: '%1'"},
    {ExprErrorKind::SInvalidKeywordUse, "SInvalidKeywordUse", "Ungültige Verwendung eines Schlüsselworts"},
    {ExprErrorKind::SExprNameError, "SExprNameError", "Nicht abgeschlossener Feldname"},
    {ExprErrorKind::SExprStringError, "SExprStringError", "Nicht abgeschlossene Zeichenkettenkonstante"},
    {ExprErrorKind::SExprNoLParen, "SExprNoLParen", "'(' erwartet, aber %1 gefunden"},
    {ExprErrorKind::SExprNoRParenOrComma, "SExprNoRParenOrComma", "')' oder ',' erwartet, aber %1 gefunden"},
    {ExprErrorKind::SExprNoRParen, "SExprNoRParen", "')' erwartet, aber %1 gefunden"},
    {ExprErrorKind::SExprEmptyInList, "SExprEmptyInList", "Die Liste eines IN-Prädikats darf nicht leer sein"},
    {ExprErrorKind::SExprNoArith, "SExprNoArith", "Arithmetik in Filterausdrücken wird nicht unterstützt"},
    {ExprErrorKind::SExprExpected, "SExprExpected", "Ausdruck erwartet, aber %1 gefunden"},
    {ExprErrorKind::SExprBadScope, "SExprBadScope", "Eine Operation kann keinen Aggregatwert mit einem datensatzabhängigen Wert mischen"},
    {ExprErrorKind::SExprNothing, "SExprNothing", "Ausdruck ist leer"},
    {ExprErrorKind::SExprBadField, "SExprBadField", "Feld '%1' kann nicht in einem Filterausdruck verwendet werden"},
    {ExprErrorKind::SExprRangeError, "SExprRangeError", "Konstante außerhalb des Bereichs: %1"},
    {ExprErrorKind::SExprBadNullTest, "SExprBadNullTest", "NULL nur mit '=' und '<>' erlaubt"},
    {ExprErrorKind::SExprNoAggOnCalcs, "SExprNoAggOnCalcs", "Berechnetes Feld '%1' kann nicht in einem Aggregat verwendet werden"},
    {ExprErrorKind::SExprBadConst, "SExprBadConst", "Konstante hat nicht den richtigen Typ: %1"},
    {ExprErrorKind::SExprNotBoolean, "SExprNotBoolean", "Operand '%1' ist nicht vom Typ Boolean"},
    {ExprErrorKind::SExprOverflow, "SExprOverflow", "Ergebnis außerhalb des Bereichs: %1"},
    {ExprErrorKind::SExprTooDeep, "SExprTooDeep", "Ausdruck zu tief verschachtelt"},
};

QString MessageOf(ExprErrorKind kind, const QString& detail, qsizetype position, const QString& offending)
{
    const QString text = ExprErrors::Text(kind);
    // Texts without a placeholder skip arg(), which would otherwise warn about the missing marker;
    // their detail is then reachable through Detail() alone.
    QString message = text.contains(QLatin1String("%1")) ? text.arg(detail) : text;
    // Position 0 means the error has no place, so the message ends after the text.
    if (position > 0) {
        // Long sub-expressions are cut so the message stays readable.
        const QString shown = offending.size() > 60 ? offending.left(57) + QStringLiteral("...") : offending;
        // The number goes in first and holds no percent sign, so a %1 inside the quoted expression
        // text cannot be mistaken for a placeholder.
        message += offending.isEmpty() ? QStringLiteral(" (an Position %1)").arg(position)
                                       : QStringLiteral(" (an Position %1: '%2')").arg(position).arg(shown);
    }
    return message;
}

const KindEntry& Entry(ExprErrorKind kind)
{
    for (const KindEntry& e : kKinds)
        if (e.kind == kind)
            return e;
    // A kind without a row falls back to the general text. The index is fixed, so row 4 has to
    // stay SExprIncorrect when rows are added or moved.
    return kKinds[4]; // SExprIncorrect
}
} // namespace

QString ExprErrors::KindName(ExprErrorKind kind)
{
    return QString::fromLatin1(Entry(kind).name);
}

QString ExprErrors::Text(ExprErrorKind kind)
{
    // The texts contain umlauts and are read as UTF-8; the names are plain ASCII, so Latin-1 is
    // enough for them.
    return QString::fromUtf8(Entry(kind).text);
}

EExprError EExprError::At(ExprErrorKind kind, const QString& detail, const QString& text, qsizetype start,
                           qsizetype end)
{
    // Start is clamped first because it is the lower bound for end; a reversed range thus becomes
    // empty, and mid() below gets valid offsets.
    start = std::clamp<qsizetype>(start, 0, text.size());
    end = std::clamp<qsizetype>(end, start, text.size());
    qsizetype characters = 0;
    // The second half of a surrogate pair is skipped. With one emoji and a space before the place,
    // start is 3, two characters are counted and the position is 3; a lone low surrogate still
    // counts as one.
    for (qsizetype i = 0; i < start; ++i)
        if (!text.at(i).isLowSurrogate() || i == 0 || !text.at(i - 1).isHighSurrogate())
            ++characters;
    return EExprError(kind, detail, characters + 1, text.mid(start, end - start));
}

EExprError::EExprError(ExprErrorKind kind, const QString& detail, qsizetype position, const QString& offending)
    : Exception(MessageOf(kind, detail, position, offending))
    , m_kind(kind)
    , m_detail(detail)
    , m_position(position)
    , m_offending(offending)
{
}
