/*
 * Compares two lists of lines and records matches, modifies, deletes and adds, with their counts.
 * Lines are normalised and hashed, then each distinct text gets an integer; equal lines at both
 * ends are set aside and only the middle goes to the dtl engine. Its edit script is gathered into
 * blocks, in which deletes and adds are paired. Records hold indices into the two lists counted
 * from 0, with -1 on the side that has no line.
 */
#include "outside/Ozrin280/Diff.h"

#include <dtl/dtl.hpp>

#include <QHashFunctions>

#include <stdexcept>
#include <unordered_map>

namespace Diff {

// White space is removed everywhere, not only at the ends: with both options "If (A b)" becomes
// "if(ab)", so lines that differ only in spacing or case come out equal.
QString NormaliseLine(const QString& line, bool ignoreCase, bool ignoreWhiteSpace)
{
    QString text;
    if (ignoreWhiteSpace) {
        text.reserve(line.size());
        for (QChar c : line) {
            if (!c.isSpace())
                text.append(c);
        }
    } else {
        text = line;
    }
    return ignoreCase ? text.toCaseFolded() : text;
}

quint32 HashLine(const QString& line, bool ignoreCase, bool ignoreWhiteSpace)
{
    // The seed is fixed so that hashes made in separate calls can be compared; Execute treats
    // lines with different hashes as different.
    return quint32(qHash(NormaliseLine(line, ignoreCase, ignoreWhiteSpace), size_t(0x5bd1e995)));
}

} // namespace Diff

namespace {

// A line's key: its hash picks the bucket, its text decides equality.
struct TLineKey
{
    quint32 Hash;
    // Not owned: it points into the line lists, which must stay alive and unchanged while the map
    // is used.
    const QString* Text;
};
struct TLineKeyHash
{
    size_t operator()(const TLineKey& k) const { return k.Hash; }
};
struct TLineKeyEqual
{
    bool operator()(const TLineKey& a, const TLineKey& b) const { return a.Hash == b.Hash && *a.Text == *b.Text; }
};

} // namespace

void TDiff::Clear()
{
    m_records.clear();
    m_stats = {};
    m_cancelled = false;
}

void TDiff::Execute(const QStringList& lines1, const QStringList& lines2, bool ignoreCase, bool ignoreWhiteSpace)
{
    QStringList n1, n2;
    QList<quint32> h1, h2;
    n1.reserve(lines1.size());
    h1.reserve(lines1.size());
    for (const QString& l : lines1) {
        n1 << Diff::NormaliseLine(l, ignoreCase, ignoreWhiteSpace);
        h1 << Diff::HashLine(l, ignoreCase, ignoreWhiteSpace);
    }
    n2.reserve(lines2.size());
    h2.reserve(lines2.size());
    for (const QString& l : lines2) {
        n2 << Diff::NormaliseLine(l, ignoreCase, ignoreWhiteSpace);
        h2 << Diff::HashLine(l, ignoreCase, ignoreWhiteSpace);
    }
    Execute(h1, n1, h2, n2);
}

void TDiff::Execute(const QList<quint32>& hashes1, const QStringList& lines1, const QList<quint32>& hashes2,
                    const QStringList& lines2)
{
    // Checked before Clear, so a refused call leaves the earlier result in place.
    if (hashes1.size() != lines1.size() || hashes2.size() != lines2.size())
        throw std::invalid_argument("TDiff::Execute: one hash per line expected");
    Clear();
    m_cancelRequested = false;

    // Every distinct line gets a number, so the engine compares integers.
    std::unordered_map<TLineKey, int, TLineKeyHash, TLineKeyEqual> ids;
    ids.reserve(size_t(lines1.size() + lines2.size()));
    auto number = [&ids](quint32 hash, const QString& text) {
        // emplace keeps an existing entry, so a repeated line gets its first number again: "x",
        // "y", "x" give 0, 1, 0. Both lists share the map, otherwise their numbers could not be
        // compared.
        return ids.emplace(TLineKey{hash, &text}, int(ids.size())).first->second;
    };
    const int n1 = int(lines1.size());
    const int n2 = int(lines2.size());
    std::vector<int> a(static_cast<size_t>(n1)), b(static_cast<size_t>(n2));
    for (int i = 0; i < n1; ++i)
        a[size_t(i)] = number(hashes1[i], lines1[i]);
    for (int i = 0; i < n2; ++i)
        b[size_t(i)] = number(hashes2[i], lines2[i]);
    if (m_cancelRequested) {
        m_cancelled = true;
        return;
    }

    // Equal lines at the start and at the end need no search.
    int prefix = 0;
    while (prefix < n1 && prefix < n2 && a[size_t(prefix)] == b[size_t(prefix)])
        ++prefix;
    int suffix = 0;
    // The bounds keep the suffix off the prefix: for x x against x x x the prefix takes 2, the
    // suffix stays 0 and the third line remains as an add.
    while (suffix < n1 - prefix && suffix < n2 - prefix && a[size_t(n1 - 1 - suffix)] == b[size_t(n2 - 1 - suffix)])
        ++suffix;

    m_records.reserve(size_t(std::max(n1, n2)));
    auto equal = [this](int i1, int i2) {
        m_records.push_back({Diff::ckNone, i1, i2});
        ++m_stats.matches;
    };
    // One block of changes: deletes paired with adds in order as modifies, the rest stay.
    std::vector<int> deletes, adds;
    auto flush = [&] {
        // Three deletes and one add give one modify followed by two deletes.
        const size_t pairs = std::min(deletes.size(), adds.size());
        int modifies = 0;
        for (size_t i = 0; i < pairs; ++i) {
            // The engine cuts its search on very long scripts; a pair it left with equal
            // lines is a match all the same.
            if (a[size_t(deletes[i])] == b[size_t(adds[i])]) {
                equal(deletes[i], adds[i]);
            } else {
                m_records.push_back({Diff::ckModify, deletes[i], adds[i]});
                ++modifies;
            }
        }
        for (size_t i = pairs; i < deletes.size(); ++i)
            m_records.push_back({Diff::ckDelete, deletes[i], -1});
        for (size_t i = pairs; i < adds.size(); ++i)
            m_records.push_back({Diff::ckAdd, -1, adds[i]});
        m_stats.modifies += modifies;
        m_stats.deletes += int(deletes.size() - pairs);
        m_stats.adds += int(adds.size() - pairs);
        deletes.clear();
        adds.clear();
    };

    for (int i = 0; i < prefix; ++i)
        equal(i, i);

    const int m1 = n1 - prefix - suffix;
    const int m2 = n2 - prefix - suffix;
    if (m1 == 0 || m2 == 0) {
        for (int i = 0; i < m1; ++i)
            deletes.push_back(prefix + i);
        for (int i = 0; i < m2; ++i)
            adds.push_back(prefix + i);
        flush();
    } else {
        std::vector<int> midA(a.begin() + prefix, a.begin() + prefix + m1);
        std::vector<int> midB(b.begin() + prefix, b.begin() + prefix + m2);
        // Deletes first, so that each block of changes lists its deletes before its adds.
        dtl::Diff<int, std::vector<int>> engine(midA, midB, true);
        engine.onHuge();
        engine.compose();
        // A request made while the engine runs is acted on only here. Clear resets m_cancelled, so
        // the mark is set after it.
        if (m_cancelRequested) {
            Clear();
            m_cancelled = true;
            return;
        }
        for (const auto& [elem, info] : engine.getSes().getSequence()) {
            switch (info.type) {
            case dtl::SES_COMMON:
                // The pending block is written first, so that the records stay in line order.
                flush();
                equal(prefix + int(info.beforeIdx) - 1, prefix + int(info.afterIdx) - 1);
                break;
            case dtl::SES_DELETE:
                deletes.push_back(prefix + int(info.beforeIdx) - 1);
                break;
            case dtl::SES_ADD:
                adds.push_back(prefix + int(info.afterIdx) - 1);
                break;
            }
        }
        // A script may end in changes, with no common line after them to write them out.
        flush();
    }

    // With 10 and 12 lines and suffix 3 the pairs are 7/9, 8/10 and 9/11.
    for (int i = 0; i < suffix; ++i)
        equal(n1 - suffix + i, n2 - suffix + i);
}
