#pragma once
#include "QorPlatformExprExport.h"
// The errors of the expression language. Each error kind keeps the run-time library's
// resource name (SExprTypeMis, ...) as its identifier, so callers and logs can tell the
// kinds apart independently of the message wording.
#include "platform/core/Exception.h"

enum class ExprErrorKind {
    SFieldNotFound,
    SExprTermination,
    SExprNotAgg,
    SExprNoAggFilter,
    SExprIncorrect,
    SExprTypeMis,
    SExprInvalidChar,
    SInvalidKeywordUse,
    SExprNameError,
    SExprStringError,
    SExprNoLParen,
    SExprNoRParenOrComma,
    SExprNoRParen,
    SExprEmptyInList,
    SExprNoArith,
    SExprExpected,
    SExprBadScope,
    SExprNothing,
    SExprBadField,
    SExprRangeError,
    SExprBadNullTest,
    SExprNoAggOnCalcs,
    SExprBadConst,
    SExprNotBoolean,
    SExprOverflow, // a computed number or date lies outside what its type holds
    SExprTooDeep // nesting beyond ExprLimits::kMaxNesting
};

namespace ExprLimits {
// Parentheses, function calls, IN lists and unary minus may nest this deep. Flat chains
// (a OR b OR c ..., a + b + c ...) are not nesting and may be of any length.
constexpr int kMaxNesting = 200;
} // namespace ExprLimits

namespace ExprErrors {
// The identifier of the kind, e.g. "SExprTypeMis".
QORPLATFORMEXPR_EXPORT QString KindName(ExprErrorKind kind);
// The message text; %1 in it (where the kind names something) takes the detail.
QString Text(ExprErrorKind kind);
} // namespace ExprErrors

// An error while parsing or evaluating an expression. When the error belongs to a place
// in the text, the message ends with "(at position N: 'text')" and the same two facts are
// fields: Position() is the 1-based character position, 0 when there is no place (an
// empty text, say); Offending() is the text found there (a token or a sub-expression).
class QORPLATFORMEXPR_EXPORT EExprError : public Exception
{
    QOR_EXCEPTION(EExprError, Exception)

public:
    EExprError(ExprErrorKind kind, const QString& detail = {}, qsizetype position = 0, const QString& offending = {});
    // The error about text[start, end) of an expression text (offsets in UTF-16 units, as
    // QString indexes): its position counts characters, a surrogate pair being one.
    static EExprError At(ExprErrorKind kind, const QString& detail, const QString& text, qsizetype start, qsizetype end);

    ExprErrorKind Kind() const { return m_kind; }
    QString KindName() const { return ExprErrors::KindName(m_kind); }
    // The name, character or token the message is about (may be empty).
    const QString& Detail() const { return m_detail; }
    qsizetype Position() const { return m_position; }
    const QString& Offending() const { return m_offending; }

private:
    ExprErrorKind m_kind = ExprErrorKind::SExprIncorrect;
    QString m_detail;
    qsizetype m_position = 0;
    QString m_offending;
};
