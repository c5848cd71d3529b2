#include "complete/complete.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "model/constants.h"
#include "report/report.h"
#include "results/reconstruction.h"
#include "run/driver.h"
#include "support.h"

namespace ancestral {
namespace {

using testing_support::StructureText;

// The tree "((1,2),(3,4));": root 0, node 1 above leaves 2 and 3, node 5 above leaves 6 and 7.
struct Fixture {
  TreeModel tree;
  StructureStore store;
};

Fixture MakeFixture(int K, const std::vector<std::string>& leaves, const std::string& node1,
                    const std::string& others) {
  Fixture f;
  TokenizeTree("((1,2),(3,4));", f.tree);
  EXPECT_EQ(BuildTree(f.tree), "");
  f.store = MakeStructureStore(f.tree.lastIndex + 1, K);
  auto put = [&](int node, const std::string& text) {
    testing_support::PutStructure(f.store, node, K, text);
  };
  for (size_t k = 0; k < f.tree.leaves.size(); ++k) put(f.tree.leaves[k], leaves[k]);
  for (int n : f.tree.internalNodes) put(n, n == 1 ? node1 : others);
  return f;
}

TEST(CompleteAncestors, JoinsWhatTwoDirectionsHold) {
  const std::string line = "+1 +2 +3 +4 L", split = "+1 L; +2 +3 +4 L";
  struct Case {
    const char* what;
    std::vector<std::string> leaves;  // 1, 2 below node 1; 3, 4 the rest of the tree
    std::string node1;
    std::string expected;                  // node 1 after the completion, as ReportChromosomes writes it
    std::string others = "+1 +2 +3 +4 L";  // the other ancestors
  };
  const Case cases[] = {
      {"a child's subtree and the rest agree", {line, split, line, split}, split, "+1 +2 +3 +4 L;"},
      {"both children agree", {line, line, split, split}, split, "+1 +2 +3 +4 L;"},
      {"one direction, and the join raises the cost",
       {line, split, split, split},
       split,
       "+2 +3 +4 L;+1 L;",
       split},
      {"one direction, and the join does not raise the cost",
       {line, split, split, split},
       split,
       "+1 +2 +3 +4 L;"},
      {"more directions win, and the loser would close a circle",
       {line, "+2 +3 +4 +1 L", "+2 +3 +4 +1 L", "+2 +3 +4 +1 L"},
       split,
       "+2 +3 +4 +1 L;"},
      {"genes the node lacks are passed over",
       {"+1 +5 +2 +3 +4 L", split, "+1 +5 +2 +3 +4 L", split},
       split,
       "+1 +2 +3 +4 L;"},
      {"no circle while any species is linear",
       {"+1 +2 +3 +4 C", "+1 +2 +3 +4 C", "+1 +2 +3 +4 C", "+1 +2 +3 +4 L"},
       line,
       "+1 +2 +3 +4 L;"},
      {"a circle where every species is circular",
       {"+1 +2 +3 +4 C", "+1 +2 +3 +4 C", "+1 +2 +3 +4 C", "+1 +2 +3 +4 C"},
       line,
       "+4 +1 +2 +3 C;"},
      {"a joint the search kept is never broken",
       {"+2 +3 +1 +4 L", "+2 +3 +1 +4 L", split, split},
       line,
       "+1 +2 +3 +4 L;"},
  };
  for (const Case& c : cases) {
    const int K = 5;
    Fixture f = MakeFixture(K, c.leaves, c.node1, c.others);
    CompleteAncestors(f.tree, K, {ComputeSizeWeights(K), true}, f.store);
    EXPECT_EQ(StructureText(f.store, 1, K), c.expected) << c.what;
  }
}

// A gene held by leaves of one direction only was gained below: taken out, its neighbours joined
// and the joint listed.
TEST(RemoveSingleGains, KeepsGenesOfTwoDirections) {
  const int K = 6;
  // Gene 5 only in leaf 1 (below node 1), gene 6 in leaves 1 and 2 (both below node 1, so one
  // direction from the root); genes 1 to 4 everywhere.
  Fixture f = MakeFixture(K, {"+1 +5 +2 +6 +3 +4 L", "+1 +2 +6 +3 +4 L", "+1 +2 +3 +4 L", "+1 +2 +3 +4 L"},
                          "+1 +5 +2 +6 +3 +4 L", "+1 +5 +2 +6 +3 +4 L");
  Completion joints;
  EXPECT_EQ(RemoveSingleGains(f.tree, K, f.store, joints), 1 + 2 + 2);
  EXPECT_EQ(StructureText(f.store, 1, K), "+1 +2 +6 +3 +4 L;");
  EXPECT_EQ(StructureText(f.store, 0, K), "+1 +2 +3 +4 L;");
  EXPECT_EQ(StructureText(f.store, 5, K), "+1 +2 +3 +4 L;");
  // Node 1 joined 1 to 2; the root and node 5 lost both genes and joined 1 to 2 and 2 to 3.
  EXPECT_EQ(joints.joints[1], (std::vector<std::pair<int, int>>{{-2, 1}}));
  EXPECT_EQ(joints.joints[0], (std::vector<std::pair<int, int>>{{-3, 2}, {-2, 1}}));
  EXPECT_EQ(joints.added, 1 + 2 + 2);
}

// On simulated data: every joint the search left is kept, and so is gene content; the listed
// joints are exactly what changed, each between two ends that were free; no circle is made
// (the species are linear).
TEST(CompleteAncestors, KeepsWhatTheSearchLeftOnSimulations) {
  long added = 0;
  for (uint64_t seed = 1; seed <= 3; ++seed) {
    const simulate::SimulatedData data =
        testing_support::SimulatedInput(7, 20, 1, false, 5.0, 1.0, 1.0, seed);
    RunInput input;
    input.treeLines = {data.tree};
    std::istringstream chrom(data.chrom);
    for (std::string line; std::getline(chrom, line);) input.chromLines.push_back(line);
    std::vector<std::string> output;
    std::string error;
    RunOptions options;
    options.threads = 1;
    const RunResult run = RunOnLines(
        input,
        [&](std::string_view line, std::string&) {
          output.emplace_back(line);
          return true;
        },
        options);
    ASSERT_EQ(run.status, 0) << run.error;
    Reconstruction r;
    ASSERT_TRUE(BuildReconstruction(input.treeLines, input.chromLines, output, {}, "", r, error)) << error;
    const int K = r.genome.GeneCount();
    const StructureStore before = r.structures;
    const Completion completion = CompleteAncestors(r.tree, K, {ComputeSizeWeights(K), true}, r.structures);
    long changed = 0;
    for (int n : r.tree.internalNodes) {
      const int32_t* was = before.Partner(n);
      const int32_t* now = r.structures.Partner(n);
      EXPECT_TRUE(std::equal(before.Absence(n), before.Absence(n) + K + 1, r.structures.Absence(n)));
      for (int e = -K; e <= K; ++e) {
        if (was[e] != 0) {
          EXPECT_EQ(now[e], was[e]) << "seed " << seed << " node " << n;
        }
        changed += now[e] != was[e];
      }
      for (auto [x, y] : completion.joints[n]) {
        EXPECT_TRUE(x < y && was[x] == 0 && was[y] == 0 && now[x] == y) << "seed " << seed;
      }
      auto circles = [&](const int32_t* partner) {
        const std::vector<Chromosome> chromosomes = ReportChromosomes(partner, r.structures.Absence(n), K);
        return std::count_if(chromosomes.begin(), chromosomes.end(),
                             [](const Chromosome& c) { return c.circular; });
      };
      EXPECT_EQ(circles(now), circles(was)) << "seed " << seed << " node " << n;
    }
    EXPECT_EQ(changed, 2 * completion.added);
    added += completion.added;
  }
  EXPECT_GT(added, 0);  // the checks above saw joints added
}

}  // namespace
}  // namespace ancestral
