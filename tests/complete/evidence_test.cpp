#include "complete/evidence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "report/report.h"
#include "support.h"

namespace ancestral {
namespace {

using testing_support::StructureText;

struct Fixture {
  TreeModel tree;
  StructureStore store;
};

// The leaves' rows from `leaves` (in leaf order), every ancestor's from `ancestors`.
Fixture MakeFixture(const std::string& newick, int K, const std::vector<std::string>& leaves,
                    const std::string& ancestors = "") {
  Fixture f;
  TokenizeTree(newick, f.tree);
  EXPECT_EQ(BuildTree(f.tree), "");
  f.store = MakeStructureStore(f.tree.lastIndex + 1, K);
  auto put = [&](int node, const std::string& text) {
    testing_support::PutStructure(f.store, node, K, text);
  };
  for (size_t k = 0; k < f.tree.leaves.size(); ++k) put(f.tree.leaves[k], leaves[k]);
  for (int n : f.tree.internalNodes) put(n, ancestors);
  return f;
}

TEST(RebuildFromEvidence, AncestorsFromWhatTheLeavesHold) {
  struct Case {
    const char* what;
    std::string newick;
    int K;
    std::vector<std::string> leaves;
    int node;
    std::string expected;  // the node's rows after the rebuild, as ReportChromosomes writes them
  };
  const Case cases[] = {
      {"agreeing leaves give the whole chromosome",
       "((1,2),(3,4));",
       5,
       {"+1 +2 +3 +4 +5 L", "+1 +2 +3 +4 +5 L", "+1 +2 +3 +4 +5 L", "+1 +2 +3 +4 +5 L"},
       0,
       "+1 +2 +3 +4 +5 L;"},
      // Every joint of the circle 1 2 3 is held by two leaves; linear leaves give no circle.
      {"no circle when the leaves are linear",
       "((1,2),(3,4));",
       3,
       {"+1 +2 +3 L", "+2 +3 +1 L", "+3 +1 +2 L", "+1 +2 +3 L"},
       0,
       "+1 +2 +3 L;"},
      {"a circle when every leaf is circular",
       "((1,2),(3,4));",
       3,
       {"+1 +2 +3 C", "+1 +2 +3 C", "+1 +2 +3 C", "+1 +2 +3 C"},
       0,
       "+3 +1 +2 C;"},
      // Gene 3 is held below node 1 only, gene 4 in both of the root's directions.
      {"a gene of one child's subtree is not in the root",
       "((1,2),(3,4));",
       4,
       {"+1 +2 +3 +4 L", "+1 +2 +3 +4 L", "+1 +2 +4 L", "+1 +2 +4 L"},
       0,
       "+1 +2 +4 L;"},
      {"the same gene is in the node above it",
       "((1,2),(3,4));",
       4,
       {"+1 +2 +3 +4 L", "+1 +2 +3 +4 L", "+1 +2 +4 L", "+1 +2 +4 L"},
       1,
       "+1 +2 +3 +4 L;"},
      // Node 1's children disagree on gene 1's neighbour; the rest of the tree lacks gene 1 and
      // holds 2 and 3 apart: the nearer child is the likelier.
      {"the nearer child wins (1 -> 2)",
       "((1:0.1,2:2):1,(3:1,4:1):1);",
       3,
       {"+1 +2 L; +3 L", "+1 +3 L; +2 L", "+2 L; +3 L", "+2 L; +3 L"},
       1,
       "+3 L;+1 +2 L;"},
      {"the nearer child wins (1 -> 3)",
       "((1:2,2:0.1):1,(3:1,4:1):1);",
       3,
       {"+1 +2 L; +3 L", "+1 +3 L; +2 L", "+2 L; +3 L", "+2 L; +3 L"},
       1,
       "+1 +3 L;+2 L;"},
  };
  for (const Case& c : cases) {
    Fixture f = MakeFixture(c.newick, c.K, c.leaves, "+1 L");
    RebuildFromEvidence(f.tree, c.K, f.store);
    EXPECT_EQ(StructureText(f.store, c.node, c.K), c.expected) << c.what;
  }
}

TEST(RebuildFromEvidence, CountsTheJointsAgainstTheSearchsRows) {
  const std::string line = "+1 +2 +3 +4 L";
  // The search's rows: 1 2 joined, a joint 2-3 reversed that no leaf holds, and no gene 4.
  Fixture f = MakeFixture("((1,2),(3,4));", 4, {line, line, line, line}, "+1 +2 -3 L");
  const EvidenceRebuild rebuilt = RebuildFromEvidence(f.tree, 4, f.store);
  EXPECT_EQ(StructureText(f.store, 0, 4), "+1 +2 +3 +4 L;");
  // Per ancestor (three): 1-2 kept; 2-3 and 3-4 added.
  EXPECT_EQ(rebuilt.jointsKept, 3);
  EXPECT_EQ(rebuilt.jointsAdded, 6);
  const std::vector<std::pair<int, int>> added{{-4, 3}, {-3, 2}};
  EXPECT_EQ(rebuilt.added[0], added);
  EXPECT_EQ(rebuilt.genesOut, 0);
  EXPECT_EQ(rebuilt.genesIn, 3);
  EXPECT_EQ(rebuilt.genesPutBack[0], std::vector<int>{4});
}

TEST(UsableBranchLengths, MissingAndOddLengths) {
  struct Case {
    const char* newick;
    std::vector<double> expected;  // per node, the root's first (never used)
  };
  const Case cases[] = {
      {"((1,2),3);", {1, 1, 1, 1, 1}},
      {"((1:2,2),3:4);", {3, 3, 2, 3, 4}},
      {"((1:0,2:abc),3:2);", {1, 1, 0.001, 1, 2}},
      {"((1:0,2:0),3:0);", {1, 1, 0.001, 0.001, 0.001}},
  };
  for (const Case& c : cases) {
    TreeModel tree;
    TokenizeTree(c.newick, tree);
    ASSERT_EQ(BuildTree(tree), "") << c.newick;
    const std::vector<double> lengths = UsableBranchLengths(tree);
    std::vector<double> got;
    for (int n : tree.nodes) got.push_back(lengths[n]);
    EXPECT_EQ(got, c.expected) << c.newick;
  }
}

TEST(EstimateJointRate, BreakpointsOverPathLength) {
  // One joint of the three of leaf 1 is missing from leaf 2; their path is 0.5 + 1.5 long.
  Fixture f = MakeFixture("(1:0.5,2:1.5);", 4, {"+1 +2 +3 +4 L", "+1 +2 L; +3 +4 L"});
  EXPECT_DOUBLE_EQ(EstimateJointRate(f.tree, 4, f.store, UsableBranchLengths(f.tree)),
                   -std::log(2.0 / 3) / 2);
  Fixture same = MakeFixture("(1,2);", 2, {"+1 +2 L", "+1 +2 L"});
  EXPECT_GT(EstimateJointRate(same.tree, 2, same.store, UsableBranchLengths(same.tree)), 0.0);
}

}  // namespace
}  // namespace ancestral
