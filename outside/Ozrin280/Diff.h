#pragma once
#include "Ozrin280Export.h"
// Line differences: TDiff compares two texts line by line and gives one record per line
// pair (equal, added, deleted, modified); HashLine is the quick key of a line.
//
// Two lines are equal only when their normalised texts are equal (NormaliseLine with the
// same options); the hash only sorts lines into buckets before the texts are compared, so
// two different lines with one hash stay different.
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <vector>

namespace Diff {

enum TChangeKind : int { ckNone = 0, ckAdd = 1, ckDelete = 2, ckModify = 3 };

// One line pair. Indexes are zero-based; the side a line is missing on holds -1 (the
// right side of a delete, the left side of an add).
struct TCompareRec
{
    TChangeKind Kind = ckNone;
    int oldIndex1 = -1;
    int oldIndex2 = -1;
};

struct TDiffStats
{
    int matches = 0;
    int adds = 0;
    int deletes = 0;
    int modifies = 0;
};

// The text a line is compared by: without any white space when ignoreWhiteSpace, case
// folded when ignoreCase.
OZRIN280_EXPORT QString NormaliseLine(const QString& line, bool ignoreCase, bool ignoreWhiteSpace);
// The hash of the normalised line.
OZRIN280_EXPORT quint32 HashLine(const QString& line, bool ignoreCase, bool ignoreWhiteSpace);

} // namespace Diff

using Diff::HashLine;

class OZRIN280_EXPORT TDiff
{
public:
    TDiff() = default;

    // Compares the normalised lines of the two sides; hashes1/hashes2 hold a hash per line
    // (HashLine with the options the texts were normalised with). The sizes must agree.
    // Work and memory grow with the line counts times the number of differing lines.
    void Execute(const QList<quint32>& hashes1, const QStringList& lines1, const QList<quint32>& hashes2,
                 const QStringList& lines2);
    // Normalises and hashes the lines itself.
    void Execute(const QStringList& lines1, const QStringList& lines2, bool ignoreCase, bool ignoreWhiteSpace);

    // Asks a running Execute (from another thread) to stop; it then reports Cancelled.
    void Cancel() { m_cancelRequested = true; }
    bool Cancelled() const { return m_cancelled; }

    int CompareCount() const { return int(m_records.size()); }
    const Diff::TCompareRec& Compares(int index) const { return m_records.at(size_t(index)); }
    const std::vector<Diff::TCompareRec>& Records() const { return m_records; }
    const Diff::TDiffStats& DiffStats() const { return m_stats; }

    // Forgets the last result.
    void Clear();

private:
    std::vector<Diff::TCompareRec> m_records;
    Diff::TDiffStats m_stats;
    bool m_cancelled = false;
    std::atomic<bool> m_cancelRequested{false};
};
