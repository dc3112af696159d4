#include "platform/expr/ExprError.h"

#include <algorithm>

namespace {
struct KindEntry
{
    ExprErrorKind kind;
    const char* name;
    const char* text;
};

// Message texts of the run-time library's expression errors, in our own words.
constexpr KindEntry kKinds[] = {
    {ExprErrorKind::SFieldNotFound, "SFieldNotFound", "Field '%1' not found"},
    {ExprErrorKind::SExprTermination, "SExprTermination", "Filter expression incorrectly terminated"},
    {ExprErrorKind::SExprNotAgg, "SExprNotAgg", "Expression is not an aggregate expression"},
    {ExprErrorKind::SExprNoAggFilter, "SExprNoAggFilter", "Aggregate expressions are not allowed in filters"},
    {ExprErrorKind::SExprIncorrect, "SExprIncorrect", "Incorrectly formed filter expression"},
    {ExprErrorKind::SExprTypeMis, "SExprTypeMis", "Type mismatch in expression"},
    {ExprErrorKind::SExprInvalidChar, "SExprInvalidChar", "Invalid filter expression character: '%1'"},
    {ExprErrorKind::SInvalidKeywordUse, "SInvalidKeywordUse", "Invalid use of keyword"},
    {ExprErrorKind::SExprNameError, "SExprNameError", "Unterminated field name"},
    {ExprErrorKind::SExprStringError, "SExprStringError", "Unterminated string constant"},
    {ExprErrorKind::SExprNoLParen, "SExprNoLParen", "'(' expected but %1 found"},
    {ExprErrorKind::SExprNoRParenOrComma, "SExprNoRParenOrComma", "')' or ',' expected but %1 found"},
    {ExprErrorKind::SExprNoRParen, "SExprNoRParen", "')' expected but %1 found"},
    {ExprErrorKind::SExprEmptyInList, "SExprEmptyInList", "IN predicate list may not be empty"},
    {ExprErrorKind::SExprNoArith, "SExprNoArith", "Arithmetic in filter expressions not supported"},
    {ExprErrorKind::SExprExpected, "SExprExpected", "Expression expected but %1 found"},
    {ExprErrorKind::SExprBadScope, "SExprBadScope", "Operation cannot mix aggregate value with record-varying value"},
    {ExprErrorKind::SExprNothing, "SExprNothing", "Expression is empty"},
    {ExprErrorKind::SExprBadField, "SExprBadField", "Field '%1' cannot be used in a filter expression"},
    {ExprErrorKind::SExprRangeError, "SExprRangeError", "Constant out of range: %1"},
    {ExprErrorKind::SExprBadNullTest, "SExprBadNullTest", "NULL only allowed with '=' and '<>'"},
    {ExprErrorKind::SExprNoAggOnCalcs, "SExprNoAggOnCalcs", "Calculated field '%1' cannot be used in an aggregate"},
    {ExprErrorKind::SExprBadConst, "SExprBadConst", "Constant is not of the correct type: %1"},
    {ExprErrorKind::SExprNotBoolean, "SExprNotBoolean", "Operand '%1' is not of type Boolean"},
    {ExprErrorKind::SExprOverflow, "SExprOverflow", "Result out of range: %1"},
    {ExprErrorKind::SExprTooDeep, "SExprTooDeep", "expression nested too deeply"},
};

QString MessageOf(ExprErrorKind kind, const QString& detail, qsizetype position, const QString& offending)
{
    const QString text = ExprErrors::Text(kind);
    QString message = text.contains(QLatin1String("%1")) ? text.arg(detail) : text;
    if (position > 0) {
        // Long sub-expressions are cut so the message stays readable.
        const QString shown = offending.size() > 60 ? offending.left(57) + QStringLiteral("...") : offending;
        message += offending.isEmpty() ? QStringLiteral(" (at position %1)").arg(position)
                                       : QStringLiteral(" (at position %1: '%2')").arg(position).arg(shown);
    }
    return message;
}

const KindEntry& Entry(ExprErrorKind kind)
{
    for (const KindEntry& e : kKinds)
        if (e.kind == kind)
            return e;
    return kKinds[4]; // SExprIncorrect
}
} // namespace

QString ExprErrors::KindName(ExprErrorKind kind)
{
    return QString::fromLatin1(Entry(kind).name);
}

QString ExprErrors::Text(ExprErrorKind kind)
{
    return QString::fromLatin1(Entry(kind).text);
}

EExprError EExprError::At(ExprErrorKind kind, const QString& detail, const QString& text, qsizetype start,
                           qsizetype end)
{
    start = std::clamp<qsizetype>(start, 0, text.size());
    end = std::clamp<qsizetype>(end, start, text.size());
    qsizetype characters = 0;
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
