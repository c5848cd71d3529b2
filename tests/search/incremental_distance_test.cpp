/*
 * Checks that updating a branch distance after a small change gives exactly the double that a full
 * recomputation gives. For each random pair of structures, with the changed one taken first as the
 * branch's node and then as its parent, the branch is decomposed once. That one decomposition then
 * serves every adjacency move enumerated on the node's rows, and each result is compared while the
 * move is still applied.
 */
#include "search/incremental_distance.h"

#include <gtest/gtest.h>

#include <random>

#include "search/moves.h"
#include "support.h"

namespace ancestral {
namespace {

using testing_support::MakeStructure;
using testing_support::Structure;

TEST(ChangedBranchDistance, EqualsTheFullComputationForEveryAdjacencyChange) {
  std::mt19937 random(3);
  long changes = 0;
  for (int trial = 0; trial < 300; ++trial) {
    const int K = 1 + static_cast<int>(random() % 9);
    Structure node = MakeStructure(K, testing_support::RandomStructureText(random, K, 4, 4));
    const Structure other = MakeStructure(K, testing_support::RandomStructureText(random, K, 4, 4));
    // AdjacencyMoves edits node's rows in place, so the decomposition and ChangedSide take the
    // rows from before the change from this copy.
    const Structure original = node;
    const SizeWeights w = ComputeSizeWeights(K);
    DistanceWorkspace ws = MakeDistanceWorkspace(K);
    IncrementalScratch scratch = MakeIncrementalScratch(K);
    for (int side = 0; side < 2; ++side) {
      // The changed node is the branch's node (side 0) or its parent (side 1).
      BranchDecomposition d = MakeBranchDecomposition(K);
      const BranchRows before{original.P(), original.A()};
      const BranchRows fixed{other.P(), other.A()};
      const double decomposed = side == 0 ? DecomposeBranch(before, fixed, K, w, true, d)
                                          : DecomposeBranch(fixed, before, K, w, true, d);
      ASSERT_EQ(decomposed, side == 0 ? BranchDistance(before, fixed, K, w, true, ws)
                                      : BranchDistance(fixed, before, K, w, true, ws));
      ASSERT_TRUE(d.pairings);
      AdjacencyMoves(node.P(), node.A(), K, 3, [&](const RowChange& change) {
        const BranchRows after{node.P(), node.A()};
        const double full = side == 0 ? BranchDistance(after, fixed, K, w, true, ws)
                                      : BranchDistance(fixed, after, K, w, true, ws);
        const ChangedSide changed{side, original.P(), node.P(), node.A(), other.A()};
        const double incremental =
            ChangedBranchDistance(d, changed, change.extremities, change.count, K, w, true, scratch);
        ASSERT_EQ(incremental, full) << "trial " << trial << " side " << side;
        ++changes;
      });
    }
  }
  // The comparisons sit inside the callback, so without this bound the test would also pass if
  // hardly any moves were enumerated.
  EXPECT_GT(changes, 10000);
}

}  // namespace
}  // namespace ancestral
