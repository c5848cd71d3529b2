#include "search/loop.h"

#include <gtest/gtest.h>

#include <functional>

#include "support.h"

namespace ancestral {
namespace {

using testing_support::MakeStructure;

// A search over a fixed tree whose leaves all hold `leaf` and whose internal nodes start
// with `internal`, genes 1..K.
struct LoopFixture {
  TreeModel tree;
  SearchContext context;
  SearchState state;
  DistanceWorkspace workspace;

  LoopFixture(const std::string& treeText, int K, const std::string& leaf, const std::string& internal)
      : tree(testing_support::MakeTree(treeText)) {
    context = MakeSearchContext(tree, K, RunConstants{});
    state = MakeSearchState(tree.lastIndex + 1, K);
    workspace = MakeDistanceWorkspace(K);
    state.bestCost = 100000.0;
    state.totalGeneCount = 0;
    for (int n : tree.nodes) {
      Set(n, tree.nodeKind[n] == kLeafNode ? leaf : internal, state.current);
      if (tree.nodeKind[n] == kInternalNode) state.totalGeneCount += state.current.PresentCount(n);
    }
  }
  void Set(int node, const std::string& text, StructureStore& store) {
    auto s = MakeStructure(context.geneCount, text);
    std::copy(s.partner.begin(), s.partner.end(), store.Partner(node) - context.geneCount);
    std::copy(s.absence.begin(), s.absence.end(), store.Absence(node));
  }
  double Cost() { return TreeCost(context, state.current, workspace); }
};

// The loop stops when the (score, gene total) pair repeats that of four iterations before, or
// at the iteration cap.
TEST(ImprovementLoop, StopRule) {
  struct Case {
    const char* name;
    int K;
    const char* leaf;
    const char* internal;
    // What a pass records, given the number of passes before it.
    std::function<void(LoopFixture&, SearchState&, int)> pass;
    int expectedPasses;
  };
  const Case cases[] = {
      {"two structures in alternation: the fifth scoring repeats the first", 2, "+1 +2 L", "+1 +2 L",
       [](LoopFixture& f, SearchState& s, int passes) {
         f.Set(0, passes % 2 == 0 ? "+1 -2 L" : "+1 +2 L", s.iterationBest);
       },
       4},
      {"no candidate recorded", 2, "+1 +2 L", "+1 -2 L", [](LoopFixture&, SearchState&, int) {}, 4},
      {"equal scores with ever new gene totals run to the cap", 2, "+1 +2 L", "+1 -2 L",
       [](LoopFixture&, SearchState& s, int) { s.iterationBestGeneCount = s.totalGeneCount + 1; }, 100},
      // The history starts at (0, 0), so a first score of 0 with no genes stops at once.
      {"a zero score without genes", 0, "", "", [](LoopFixture&, SearchState&, int) {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopFixture f("(1,2);", c.K, c.leaf, c.internal);
    int passes = 0;
    std::string trace;
    ImprovementLoop(f.context, f.state, f.workspace, [&](SearchState& s) { c.pass(f, s, passes++); },
                    {&trace});
    EXPECT_EQ(passes, c.expectedPasses);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), '\n'),
              c.expectedPasses == 100 ? 100 : c.expectedPasses + 1);
    EXPECT_EQ(f.state.bestCost, c.K == 0 || std::string(c.internal) == c.leaf ? 0.0 : f.Cost());
  }
}

TEST(ImprovementLoop, AnEqualScoreKeepsTheEarlierBest) {
  LoopFixture f("(1,2);", 2, "+1 +2 L", "+1 -2 L");
  const double cost = f.Cost();
  f.state.bestCost = cost;
  f.Set(0, "+2 L", f.state.best);
  ImprovementLoop(f.context, f.state, f.workspace, [](SearchState&) {});
  EXPECT_EQ(f.state.bestCost, cost);
  EXPECT_EQ(f.state.best.Absence(0)[1], 1);
}

TEST(TryCandidate, KeepsAtMostOneCandidatesChange) {
  LoopFixture f("((1,2),(3,4));", 3, "+1 +2 +3 L", "+1 +2 +3 L");
  f.state.iterationBestCost = 100000.0;
  CopyInternalRows(f.tree, f.state.current, f.state.iterationBest);
  // A poor change at node 1, then a better one at node 4 (less far from the tree).
  f.Set(1, "+1 -2 -3 L", f.state.current);
  TryCandidate(f.context, 1, f.state, f.workspace);
  EXPECT_EQ(f.state.iterationBestNode, 1);
  const double first = f.state.iterationBestCost;
  f.Set(1, "+1 +2 +3 L", f.state.current);
  f.Set(4, "+1 -2 +3 L", f.state.current);
  TryCandidate(f.context, 4, f.state, f.workspace);
  EXPECT_LT(f.state.iterationBestCost, first);
  EXPECT_EQ(f.state.iterationBestNode, 4);
  // Node 1's rows in IterationBest are its current, unchanged rows again.
  for (int x = -3; x <= 3; ++x) EXPECT_EQ(f.state.iterationBest.Partner(1)[x], f.state.current.Partner(1)[x]);
  // A candidate with an equal score is not recorded.
  f.Set(4, "+1 +2 +3 L", f.state.current);
  f.Set(1, "+1 -2 +3 L", f.state.current);
  const double cost = f.state.iterationBestCost;
  TryCandidate(f.context, 1, f.state, f.workspace);
  EXPECT_EQ(f.state.iterationBestNode, 4);
  EXPECT_EQ(f.state.iterationBestCost, cost);
}

}  // namespace
}  // namespace ancestral
