/*
 * Folds column values one by one into a count, an exact sum or a best value, depending on the
 * kind. Add updates the state for that kind, and Result can be read at any point without changing
 * it.
 */
#include "platform/grid/GridSummary.h"

#include "platform/data/ValueCompare.h"

#include <algorithm>

TGridSummaryAccumulator::TGridSummaryAccumulator(TGridSummaryKind kind, TFieldType type) : m_kind(kind), m_type(type)
{
    const bool sum = kind == TGridSummaryKind::Sum || kind == TGridSummaryKind::Average;
    // Values of unknown type are let through to a sum; only a known type that is no number is
    // ruled out.
    m_wants = kind != TGridSummaryKind::None && !(sum && type != ftUnknown && !ValueCompare::IsNumeric(type));
}

void TGridSummaryAccumulator::Add(const QVariant& value)
{
    switch (m_kind) {
    case TGridSummaryKind::None: return;
    case TGridSummaryKind::Count:
        m_count += !value.isNull();
        return;
    case TGridSummaryKind::Sum:
    case TGridSummaryKind::Average:
        if (m_wants)
            m_sum.Add(value);
        return;
    case TGridSummaryKind::Min:
    case TGridSummaryKind::Max: {
        if (value.isNull())
            return;
        // The first value that is not null starts the comparison; later ones must beat it
        // strictly, so of equal values the first stays.
        if (m_best.isNull()) {
            m_best = value;
            return;
        }
        const int c = ValueCompare::DisplayCompare(m_type, value, m_best, true); // text as the sort orders it
        if (m_kind == TGridSummaryKind::Max ? c > 0 : c < 0)
            m_best = value;
        return;
    }
    }
}

QVariant TGridSummaryAccumulator::Result() const
{
    switch (m_kind) {
    case TGridSummaryKind::None: return {};
    case TGridSummaryKind::Count: return m_count;
    case TGridSummaryKind::Sum:
    case TGridSummaryKind::Average:
        if (!m_wants || m_sum.Count() == 0)
            return {};
        if (m_kind == TGridSummaryKind::Sum)
            return QVariant::fromValue(m_sum.Sum());
        // A sum with scale 2 asks for an average at scale 12; a negative scale counts as 0.
        return QVariant::fromValue(*m_sum.Average(std::max(m_sum.Sum().Scale(), 0) + 10));
    case TGridSummaryKind::Min:
    case TGridSummaryKind::Max: return m_best;
    }
    return {};
}
