// The line-difference engine: records, statistics, the pairing of deletes and adds into
// modifies, the options, hash collisions and large random texts.
#include "outside/Ozrin280/Diff.h"

#include <gtest/gtest.h>

#include <random>

// Readable texts in failure messages.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Empty parts are skipped, so "" gives a text of no lines rather than one empty line, and a line
// built here can't hold a blank. Texts with blanks inside a line have to be given as lists.
QStringList Words(const char* text)
{
    return QString::fromUtf8(text).split(u' ', Qt::SkipEmptyParts);
}

// "=", "+", "-", "~" per record, as the kinds read.
QString Kinds(const TDiff& d)
{
    QString s;
    // The numeric value of the kind is the index into the string, so the four signs must stay in
    // the order of the enum's values. A reordered enum would still compile and give wrong strings.
    for (const auto& r : d.Records())
        s += QStringLiteral("=+-~").at(int(r.Kind));
    return s;
}

// Checks that the records walk both sides in order, pair equal lines only with equal
// lines, and that they turn the left text into the right one.
void ExpectConsistent(const TDiff& d, const QStringList& left, const QStringList& right, bool ic = false, bool iw = false)
{
    // The next line expected on each side. A record that uses a line must name exactly this index,
    // so a skipped, repeated or swapped line fails at once.
    int next1 = 0, next2 = 0;
    QStringList rebuilt;
    for (const auto& r : d.Records()) {
        // An add has no left line and carries -1 there; a delete does the same on the right.
        if (r.Kind != Diff::ckAdd) {
            ASSERT_EQ(r.oldIndex1, next1);
            ++next1;
        } else {
            ASSERT_EQ(r.oldIndex1, -1);
        }
        if (r.Kind != Diff::ckDelete) {
            ASSERT_EQ(r.oldIndex2, next2);
            ++next2;
            // A match takes the left line on purpose: the right text comes out of the rebuild only
            // if matched lines really are equal.
            rebuilt << (r.Kind == Diff::ckNone ? left[r.oldIndex1] : right[r.oldIndex2]);
        } else {
            ASSERT_EQ(r.oldIndex2, -1);
        }
        if (r.Kind == Diff::ckNone) {
            ASSERT_EQ(Diff::NormaliseLine(left[r.oldIndex1], ic, iw), Diff::NormaliseLine(right[r.oldIndex2], ic, iw));
        }
        // A modify of two lines that are equal under the options would be a match the engine had
        // missed.
        if (r.Kind == Diff::ckModify) {
            ASSERT_NE(Diff::NormaliseLine(left[r.oldIndex1], ic, iw), Diff::NormaliseLine(right[r.oldIndex2], ic, iw));
        }
    }
    // Inside the loop nothing notices lines left over at the end; these two checks do.
    EXPECT_EQ(next1, left.size());
    EXPECT_EQ(next2, right.size());
    // With an option on, matched lines may differ as written: "Abc" against "abc" without case
    // rebuilds "Abc", which is not the right text.
    if (!ic && !iw)
        EXPECT_EQ(rebuilt, right);
    const auto& s = d.DiffStats();
    // A modify is one record for two lines, so the four counters add up to the records, not to the
    // lines of both sides.
    EXPECT_EQ(s.matches + s.adds + s.deletes + s.modifies, d.CompareCount());
}

// The texts are split by Words, kinds has one sign per record as Kinds writes it, and the counters
// stand in the order matches, adds, deletes, modifies.
struct TCase
{
    const char* left;
    const char* right;
    bool ignoreCase;
    bool ignoreWhite;
    const char* kinds;
    int matches, adds, deletes, modifies;
};

} // namespace

TEST(DiffEngine, RecordsAndStatistics)
{
    // In "a b c d z" against "a x z" three deletes meet one add: b pairs with x as "~", c and d
    // stay "--", which gives 2 matches, 2 deletes and 1 modify.
    const TCase cases[] = {
        {"a b c", "a x c", false, false, "=~=", 2, 0, 0, 1},
        {"a b c", "a b c", false, false, "===", 3, 0, 0, 0},
        {"a c", "a b c", false, false, "=+=", 2, 1, 0, 0},
        {"a b c", "a c", false, false, "=-=", 2, 0, 1, 0},
        {"", "a b", false, false, "++", 0, 2, 0, 0},
        {"a b", "", false, false, "--", 0, 0, 2, 0},
        {"", "", false, false, "", 0, 0, 0, 0},
        // A run of deletes followed by a longer run of adds: pairs first, then the adds.
        {"a b c z", "a x y w v z", false, false, "=~~++=", 2, 2, 0, 2},
        {"a b c d z", "a x z", false, false, "=~--=", 2, 0, 2, 1},
        // Blocks apart from each other pair on their own.
        {"p a q b r", "p x q r", false, false, "=~=-=", 3, 0, 1, 1},
        {"Abc", "abc", false, false, "~", 0, 0, 0, 1},
        {"Abc", "abc", true, false, "=", 1, 0, 0, 0},
        {"ÄRGER", "ärger", true, false, "=", 1, 0, 0, 0},
        {"a__b", "ab", false, false, "~", 0, 0, 0, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 / %2").arg(QString::fromUtf8(c.left), QString::fromUtf8(c.right)).toStdString());
        const QStringList l = Words(c.left), r = Words(c.right);
        TDiff d;
        d.Execute(l, r, c.ignoreCase, c.ignoreWhite);
        EXPECT_FALSE(d.Cancelled());
        EXPECT_EQ(Kinds(d), QString::fromUtf8(c.kinds));
        EXPECT_EQ(d.DiffStats().matches, c.matches);
        EXPECT_EQ(d.DiffStats().adds, c.adds);
        EXPECT_EQ(d.DiffStats().deletes, c.deletes);
        EXPECT_EQ(d.DiffStats().modifies, c.modifies);
        ExpectConsistent(d, l, r, c.ignoreCase, c.ignoreWhite);
    }
}

TEST(DiffEngine, WhiteSpaceOptionRemovesAllBlanks)
{
    const QStringList l{QStringLiteral("a  b"), QStringLiteral("\tx y ")}, r{QStringLiteral("ab"), QStringLiteral("xy")};
    TDiff d;
    d.Execute(l, r, false, false);
    EXPECT_EQ(Kinds(d), QStringLiteral("~~"));
    // The same object runs twice, so the second result must replace the first; records left over
    // would show as "~~==".
    d.Execute(l, r, false, true);
    EXPECT_EQ(Kinds(d), QStringLiteral("=="));
    // Lines that count as equal under an option need equal hashes under it as well.
    EXPECT_EQ(HashLine(QStringLiteral("a  b"), false, true), HashLine(QStringLiteral("ab"), false, true));
    EXPECT_EQ(HashLine(QStringLiteral("ABC"), true, false), HashLine(QStringLiteral("abc"), true, false));
    EXPECT_NE(HashLine(QStringLiteral("ABC"), false, false), HashLine(QStringLiteral("abc"), false, false));
}

TEST(DiffEngine, CollidingHashesKeepDifferentLinesDifferent)
{
    // Every line gets the same hash: only the texts can tell them apart.
    const QStringList l{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")};
    const QStringList r{QStringLiteral("one"), QStringLiteral("zwei"), QStringLiteral("three")};
    // One hash per line, as the list lengths must agree. The value doesn't matter as long as both
    // sides share it.
    const QList<quint32> same1(l.size(), 42u), same2(r.size(), 42u);
    TDiff d;
    d.Execute(same1, l, same2, r);
    EXPECT_EQ(Kinds(d), QStringLiteral("=~="));
    EXPECT_EQ(d.DiffStats().modifies, 1);
    ExpectConsistent(d, l, r);
}

TEST(DiffEngine, MismatchedHashListIsRefused)
{
    TDiff d;
    // One hash for no lines at all on the left, while the right side is consistently empty, so the
    // left mismatch alone must cause the exception.
    EXPECT_THROW(d.Execute(QList<quint32>{1u}, QStringList{}, {}, {}), std::invalid_argument);
}

TEST(DiffEngine, RandomTextsRebuildTheRightSide)
{
    // The fixed seed repeats the same texts on each run with one standard library. The
    // distributions may be implemented differently elsewhere, so no exact counts are expected
    // below.
    std::mt19937 rng(12345);
    for (int round = 0; round < 3; ++round) {
        QStringList left, right;
        // Few distinct lines, so that equal lines turn up out of place as well.
        std::uniform_int_distribution<int> word(0, round == 0 ? 20 : 5000);
        for (int i = 0; i < 5000; ++i)
            left << QStringLiteral("line %1").arg(word(rng));
        std::uniform_int_distribution<int> op(0, 99);
        for (const QString& l : left) {
            // Of the values 0 to 99, 0-4 drop the line, 5-9 replace it, 10-94 keep it, and 95-99
            // keep it and add another behind it.
            const int o = op(rng);
            if (o < 5)
                continue; // deleted
            if (o < 10)
                right << QStringLiteral("changed %1").arg(word(rng));
            else
                right << l;
            if (o >= 95)
                right << QStringLiteral("added %1").arg(word(rng));
        }
        // The last round alone gets 5000 further lines on the right, which makes the sides very
        // uneven in length.
        for (int i = 0; i < 5000 && round == 2; ++i)
            right << QStringLiteral("tail %1").arg(i);
        SCOPED_TRACE(round);
        TDiff d;
        d.Execute(left, right, false, false);
        const auto& s = d.DiffStats();
        EXPECT_EQ(s.matches + s.deletes + s.modifies, left.size());
        EXPECT_EQ(s.matches + s.adds + s.modifies, right.size());
        // About 90 of 100 lines are kept, so some 4500 of 5000 can match. The low bar of 2500
        // still catches a result that is consistent but pairs nearly everything as modifies.
        EXPECT_GT(s.matches, left.size() / 2);
        ExpectConsistent(d, left, right);
    }
}
