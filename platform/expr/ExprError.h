#pragma once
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
    SExprNotBoolean
};

namespace ExprErrors {
// The identifier of the kind, e.g. "SExprTypeMis".
QString KindName(ExprErrorKind kind);
// The message text; %1 in it (where the kind names something) takes the detail.
QString Text(ExprErrorKind kind);
} // namespace ExprErrors

// An error while parsing or evaluating an expression.
class EExprError : public Exception
{
    QOR_EXCEPTION(EExprError, Exception)

public:
    EExprError(ExprErrorKind kind, const QString& detail = {});

    ExprErrorKind Kind() const { return m_kind; }
    QString KindName() const { return ExprErrors::KindName(m_kind); }
    // The name, character or token the message is about (may be empty).
    const QString& Detail() const { return m_detail; }

private:
    ExprErrorKind m_kind = ExprErrorKind::SExprIncorrect;
    QString m_detail;
};
