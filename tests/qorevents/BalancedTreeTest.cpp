// The name-to-index look-up of field names.
#include "outside/Gorvath280/QorBalancedTree.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// One call on the tree and the answer expected from it. Fields that a kind does not use are still
// filled in, because the rows are aggregate-initialised: Find rows end in false and Remove rows
// carry index 0, and neither value is read.
struct Step
{
    enum Kind { Add, Find, Remove } kind;
    QString name;
    int index;    // Add: the index to add; Find: the index expected (-1: a miss)
    bool result;  // Add and Remove: what the call answers
};

struct TreeCase
{
    const char* name;
    bool caseSensitive;
    std::vector<Step> steps;
    int count;
};

class BalancedTreeCases : public ::testing::TestWithParam<TreeCase>
{
};

TEST_P(BalancedTreeCases, FindsAddsAndMisses)
{
    const TreeCase& c = GetParam();
    TQorBalancedTree tree(c.caseSensitive);
    int n = 0;
    for (const Step& s : c.steps) {
        // The trace counts steps from 0, so "step 2" in a failure message is the third row of the
        // case.
        SCOPED_TRACE(::testing::Message() << "step " << n++ << " " << s.name.toStdString());
        switch (s.kind) {
        case Step::Add:
            // A name that is already present answers false and keeps its first index: after id
            // with 0, adding ID with 3 is refused when letter case is ignored, and id is still
            // found at 0.
            EXPECT_EQ(tree.Add(s.name, s.index), s.result);
            break;
        case Step::Find: {
            EXPECT_EQ(tree.IndexOf(s.name), s.index);
            // -7 is neither a stored index nor the -1 that IndexOf gives on a miss, so a Find that
            // wrote -1 into the variable would be noticed.
            int found = -7;
            EXPECT_EQ(tree.Find(s.name, found), s.index >= 0);
            EXPECT_EQ(found, s.index >= 0 ? s.index : -7); // a miss leaves the variable alone
            EXPECT_EQ(tree.Contains(s.name), s.index >= 0);
            break;
        }
        case Step::Remove:
            EXPECT_EQ(tree.Remove(s.name), s.result);
            break;
        }
    }
    // Refused adds and successful removals both show up here: Add, Remove, a refused Remove and
    // another Add leave 1.
    EXPECT_EQ(tree.Count(), c.count);
}

INSTANTIATE_TEST_SUITE_P(
    Gorvath, BalancedTreeCases,
    ::testing::Values(
        TreeCase{"FieldsByPosition", false,
                 {{Step::Add, "res_id", 0, true}, {Step::Add, "res_name", 1, true}, {Step::Add, "pos", 2, true},
                  {Step::Find, "res_name", 1, false}, {Step::Find, "pos", 2, false}, {Step::Find, "res_id", 0, false},
                  {Step::Find, "res", -1, false}, {Step::Find, "", -1, false}},
                 3},
        TreeCase{"LetterCaseIgnored", false,
                 {{Step::Add, "Res_Name", 4, true}, {Step::Find, "RES_NAME", 4, false}, {Step::Find, "res_name", 4, false},
                  {Step::Add, "ÄNDERUNG", 5, true}, {Step::Find, "änderung", 5, false}},
                 2},
        TreeCase{"LetterCaseKept", true,
                 {{Step::Add, "Res_Name", 4, true}, {Step::Find, "res_name", -1, false},
                  {Step::Add, "res_name", 6, true}, {Step::Find, "res_name", 6, false},
                  {Step::Find, "Res_Name", 4, false}},
                 2},
        TreeCase{"FirstOfEqualNamesStays", false,
                 {{Step::Add, "id", 0, true}, {Step::Add, "ID", 3, false}, {Step::Add, "id", 9, false},
                  {Step::Find, "id", 0, false}},
                 1},
        TreeCase{"RemoveAndAddAgain", false,
                 {{Step::Add, "a", 0, true}, {Step::Remove, "A", 0, true}, {Step::Remove, "a", 0, false},
                  {Step::Find, "a", -1, false}, {Step::Add, "a", 7, true}, {Step::Find, "a", 7, false}},
                 1},
        TreeCase{"SimilarNamesStayApart", false,
                 {{Step::Add, "straße", 1, true}, {Step::Add, "STRASSE", 2, true}, {Step::Add, "strasse ", 3, true},
                  {Step::Find, "STRAßE", 1, false}, {Step::Find, "strasse", 2, false},
                  {Step::Find, "strasse ", 3, false}},
                 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BalancedTree, ManyNamesAllFoundAfterClearNone)
{
    TQorBalancedTree tree;
    QStringList names;
    // 7919 and 5000 share no factor, so i * 7919 modulo 5000 runs through 0 to 4999 without a
    // repeat (0, 2919, 838, ...) and no Add meets a duplicate. The largest product, 4999 * 7919,
    // still fits an int.
    for (int i = 0; i < 5000; ++i)
        names << QStringLiteral("field_%1").arg((i * 7919) % 5000); // inserted out of order
    for (int i = 0; i < names.size(); ++i)
        ASSERT_TRUE(tree.Add(names[i], i));
    ASSERT_EQ(tree.Count(), 5000);
    // The names were added in small letters and are looked up in capitals, so this also relies on
    // a tree built without an argument ignoring letter case.
    for (int i = 0; i < names.size(); ++i)
        ASSERT_EQ(tree.IndexOf(names[i].toUpper()), i);
    tree.Clear();
    EXPECT_EQ(tree.Count(), 0);
    EXPECT_EQ(tree.IndexOf(names[0]), -1);
}

} // namespace
