#include "distance/incremental_distance.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "search/moves.h"
#include "support.h"

namespace ancestral {
namespace {

using testing_support::MakeStructure;
using testing_support::Structure;

// Every adjacency change of `nodeText`'s node on a branch to `otherText`'s, with the node on
// either side: the incremental term equals the full computation. Returns the changes compared.
long CheckEveryAdjacencyChange(int K, const std::string& nodeText, const std::string& otherText,
                               const std::string& where) {
  Structure node = MakeStructure(K, nodeText);
  const Structure other = MakeStructure(K, otherText);
  const Structure original = node;
  const SizeWeights w = ComputeSizeWeights(K);
  DistanceWorkspace ws = MakeDistanceWorkspace(K);
  IncrementalScratch scratch = MakeIncrementalScratch(K);
  long changes = 0;
  for (int side = 0; side < 2; ++side) {
    // The changed node is the branch's node (side 0) or its parent (side 1).
    BranchDecomposition d = MakeBranchDecomposition(K);
    const BranchRows before{original.P(), original.A()};
    const BranchRows fixed{other.P(), other.A()};
    const double decomposed = side == 0 ? DecomposeBranch(before, fixed, K, w, true, d)
                                        : DecomposeBranch(fixed, before, K, w, true, d);
    EXPECT_EQ(decomposed, side == 0 ? BranchDistance(before, fixed, K, w, true, ws)
                                    : BranchDistance(fixed, before, K, w, true, ws))
        << where;
    EXPECT_TRUE(d.pairings) << where;
    AdjacencyMoves(node.P(), node.A(), K, 3, [&](const RowChange& change) {
      const BranchRows after{node.P(), node.A()};
      const double full = side == 0 ? BranchDistance(after, fixed, K, w, true, ws)
                                    : BranchDistance(fixed, after, K, w, true, ws);
      const ChangedSide changed{side, original.P(), node.P(), node.A(), other.A()};
      const double incremental =
          ChangedBranchDistance(d, changed, change.extremities, change.count, K, w, true, scratch);
      EXPECT_EQ(incremental, full) << where << " side " << side << " change " << change.extremities[0] << " "
                                   << change.extremities[1] << " " << change.extremities[2] << " "
                                   << change.extremities[3];
      ++changes;
    });
  }
  return changes;
}

TEST(ChangedBranchDistance, EqualsTheFullComputationForEveryAdjacencyChange) {
  std::mt19937 random(3);
  long changes = 0;
  for (int trial = 0; trial < 300 && !HasFailure(); ++trial) {
    const int K = 1 + static_cast<int>(random() % 9);
    const std::string text = testing_support::RandomStructureText(random, K, 4, 4);
    // Every third branch joins identical structures, where most changes exchange two shared adjacencies.
    const std::string other = trial % 3 == 0 ? text : testing_support::RandomStructureText(random, K, 4, 4);
    changes += CheckEveryAdjacencyChange(K, text, other, "trial " + std::to_string(trial));
  }
  EXPECT_GT(changes, 10000);
}

// Exchanges that join two components into one, where the pair join's counts hold only if both
// are clean cycles: here the shared adjacency of 8 and 9 (a clean cycle of two steps) with 6-8,
// on a component marked where 7, which only the other end has, is cut out between 6 and 8.
TEST(ChangedBranchDistance, JoinsACleanCycleWithAMarkedComponent) {
  EXPECT_GT(CheckEveryAdjacencyChange(9, "+1 +2 +3 -4 -5 -6 -8 -9 L; L", "+1 +2 C; -3 C; -4 +6 +7 -8 -9 L",
                                      "fixture"),
            0);
}

// Joins, cuts and re-attaches of free ends are counted without a walk where their components
// are clean: fragments of one chromosome (clean paths, shared adjacencies as clean cycles), and
// the same where a gene only the other end has marks the paths, which must be walked; and joins
// to fragments made only of genes the other end lacks.
TEST(ChangedBranchDistance, FreeEndMovesOnCleanAndMarkedPaths) {
  const struct {
    int K;
    const char* node;
    const char* other;
  } cases[] = {
      {6, "+1 +2 L; +3 +4 L; +5 +6 L", "+1 +2 +3 +4 +5 +6 L"},
      {6, "+1 -2 L; +4 L; -6 +5 L", "+1 +2 +3 +4 +5 +6 L"},
      {5, "+1 +2 L; +4 +5 L; -3 L", "+1 +2 -4 -3 +5 L"},
      {5, "+1 +2 L; +4 +5 L", "+1 +2 +3 +4 +5 L"},
      {6, "+1 +2 L; +5 +6 L", "+2 +3 +4 -1 L; +5 +6 C"},
      {6, "+1 +2 L; +3 L; -6 +4 L; +5 L", "+1 +2 +4 +5 L"},
      {7, "+1 +2 L; +3 +7 L; -6 L; +4 +5 L", "+1 +2 +4 L; +5 L"},
  };
  for (const auto& c : cases) {
    EXPECT_GT(CheckEveryAdjacencyChange(c.K, c.node, c.other, c.node), 0);
  }
}

// A node and the other end of its branch, drawn at random on 2 to 9 genes (absent one in
// `absent`, a chromosome ending after one in `ends`), with the working arrays of the computations.
struct RandomBranch {
  int K;
  Structure node, other;
  SizeWeights w;
  DistanceWorkspace ws;
  IncrementalScratch scratch;
};

RandomBranch DrawBranch(std::mt19937& random, unsigned nodeAbsent, unsigned nodeEnds, unsigned otherAbsent,
                        unsigned otherEnds) {
  const int K = 2 + static_cast<int>(random() % 8);
  Structure node = MakeStructure(K, testing_support::RandomStructureText(random, K, nodeAbsent, nodeEnds));
  Structure other = MakeStructure(K, testing_support::RandomStructureText(random, K, otherAbsent, otherEnds));
  return {K, node, other, ComputeSizeWeights(K), MakeDistanceWorkspace(K), MakeIncrementalScratch(K)};
}

std::vector<int> Fields(const DistanceCounters& c) {
  return std::vector<int>{c.childRunCount,     c.childOnlyChromosomeCount, c.parentRunCount,
                          c.componentDistance, c.unmarkedPairCount,        c.cleanCycleCount,
                          c.oddEndCount,       c.markedPathCorrection,     c.childMarkedComponentCount};
}

std::vector<int> Fields(const ComponentCounts& k) {
  return std::vector<int>{k.componentDistance, k.unmarkedPairCount,    k.cleanCycleCount,
                          k.oddEndCount,       k.markedPathCorrection, k.childMarkedComponentCount};
}

// Equal counts, rows and marks, and the same components with the same counts (numbered alike
// when `sameNumbers`).
void ExpectSameDecomposition(const BranchDecomposition& a, const BranchDecomposition& b, bool sameNumbers,
                             const std::string& where) {
  EXPECT_EQ(Fields(a.totals), Fields(b.totals)) << where;
  EXPECT_EQ(a.result, b.result) << where;
  EXPECT_EQ(a.pairings, b.pairings) << where;
  auto joins = [](const TermCounts& t) {
    return std::vector<int>{t.withinComponents, t.settlingEnds, t.gains, t.otherIndels};
  };
  EXPECT_EQ(joins(a.pairJoinCounts), joins(b.pairJoinCounts)) << where;
  for (int s = 0; s < 2; ++s) {
    EXPECT_EQ(a.reduced[s], b.reduced[s]) << where << " side " << s;
    EXPECT_EQ(a.runMark[s], b.runMark[s]) << where << " side " << s;
  }
  if (sameNumbers) {
    EXPECT_EQ(a.componentOf, b.componentOf) << where;
    EXPECT_EQ(a.components.size(), b.components.size()) << where;
  }
  std::vector<int32_t> toB(a.components.size(), -1);
  std::vector<int32_t> toA(b.components.size(), -1);
  for (size_t x = 0; x < a.componentOf.size(); ++x) {
    const int32_t i = a.componentOf[x];
    const int32_t j = b.componentOf[x];
    ASSERT_EQ(i < 0, j < 0) << where << " extremity "
                            << static_cast<int>(x) - static_cast<int>(a.componentOf.size() / 2);
    if (i < 0) continue;
    if (toB[i] < 0) toB[i] = j;
    if (toA[j] < 0) toA[j] = i;
    ASSERT_EQ(toB[i], j) << where;
    ASSERT_EQ(toA[j], i) << where;
    ASSERT_EQ(Fields(a.components[i]), Fields(b.components[j])) << where;
  }
}

// A gene inserted beside a present extremity, derived from the branch decomposed with the gene
// inserted alone, on either side of the branch and whether the other side has the gene or not;
// where the other side lacks it, also from the branch's own decomposition with a lone gene's totals;
// where it has it, also from the branch's own decomposition with the lone gene added in place
// (taken out again before the next gene, as the search reuses it).
TEST(ChangedBranchDistance, EqualsTheFullComputationForEveryInsertionFromItsBase) {
  std::mt19937 random(4);
  long insertions = 0;
  long fromOwnDecomposition = 0;
  long fromPatchedDecomposition = 0;
  for (int trial = 0; trial < 300; ++trial) {
    RandomBranch branch = DrawBranch(random, 4, 4, 4, 4);
    const int K = branch.K;
    Structure &node = branch.node, &other = branch.other;
    SizeWeights& w = branch.w;
    DistanceWorkspace& ws = branch.ws;
    IncrementalScratch& scratch = branch.scratch;
    for (int side = 0; side < 2; ++side) {
      const BranchRows fixed{other.P(), other.A()};
      auto full = [&] {
        const BranchRows now{node.P(), node.A()};
        return side == 0 ? BranchDistance(now, fixed, K, w, true, ws)
                         : BranchDistance(fixed, now, K, w, true, ws);
      };
      BranchDecomposition own = MakeBranchDecomposition(K);
      const BranchRows before{node.P(), node.A()};
      if (side == 0) {
        DecomposeBranch(before, fixed, K, w, true, own);
      } else {
        DecomposeBranch(fixed, before, K, w, true, own);
      }
      BranchDecomposition base = MakeBranchDecomposition(K);
      std::vector<int32_t> baseRow;
      bool otherLacks = false;
      BranchDecomposition patched = own;
      LoneGeneUndo undo;
      bool patchedHolds = false;  // a lone gene is in `patched`
      int total = 0;
      GeneInsertions(node.P(), node.A(), K, total, [&](const RowChange& change) {
        const BranchRows now{node.P(), node.A()};
        const std::string where = "trial " + std::to_string(trial) + " side " + std::to_string(side);
        if (change.base == ChangeBase::kInsertionBase) {
          const int g = change.extremities[0];
          otherLacks = other.A()[g] != 0;
          baseRow.assign(node.P() - K, node.P() + K + 1);
          const double decomposed = side == 0 ? DecomposeBranch(now, fixed, K, w, true, base)
                                              : DecomposeBranch(fixed, now, K, w, true, base);
          ASSERT_EQ(decomposed, full());
          ASSERT_TRUE(base.pairings);
          if (patchedHolds) {
            RemoveLoneSharedGene(patched, undo);
            ExpectSameDecomposition(patched, own, true, where + " taken out");
            patchedHolds = false;
          }
          if (!otherLacks && node.P()[g] == 0 && node.P()[-g] == 0) {
            ASSERT_TRUE(AddLoneSharedGene(patched, side, g, other.P(), node.A(), K, w, true, undo)) << where;
            patchedHolds = true;
            ExpectSameDecomposition(patched, base, false, where + " gene " + std::to_string(g));
          }
          return;
        }
        ASSERT_EQ(change.base, ChangeBase::kFromInsertionBase);
        const ChangedSide changed{side, SignedRowOf(baseRow, K).middle, node.P(), node.A(), other.A()};
        ASSERT_EQ(ChangedBranchDistance(base, changed, change.extremities, change.count, K, w, true, scratch),
                  full())
            << "trial " << trial << " side " << side;
        ++insertions;
        if (patchedHolds) {
          ASSERT_EQ(
              ChangedBranchDistance(patched, changed, change.extremities, change.count, K, w, true, scratch),
              full())
              << where;
          ++fromPatchedDecomposition;
        }
        if (!otherLacks) return;
        const DistanceCounters totals = TotalsWithLoneGene(own.totals, side);
        ASSERT_EQ(Fields(totals), Fields(base.totals)) << where;
        const TermCounts fromOwn =
            ChangedBranchCounts(own, totals, changed, change.extremities, change.count, K, scratch);
        ASSERT_EQ(DistanceFromTermCounts(fromOwn, w, true), full()) << "trial " << trial << " side " << side;
        ++fromOwnDecomposition;
      });
    }
  }
  EXPECT_GT(insertions, 5000);
  EXPECT_GT(fromOwnDecomposition, 1000);
  EXPECT_GT(fromPatchedDecomposition, 1000);
}

// The term counts of the branch as it is, the node on `side` (0: the branch's child).
std::vector<int> FullTermCounts(RandomBranch& branch, int side) {
  const BranchRows now{branch.node.P(), branch.node.A()};
  const BranchRows fixed{branch.other.P(), branch.other.A()};
  DistanceCounters c;
  if (side == 0) {
    BranchDistance(now, fixed, branch.K, branch.w, true, branch.ws, &c);
  } else {
    BranchDistance(fixed, now, branch.K, branch.w, true, branch.ws, &c);
  }
  const TermCounts t = TermCountsOf(c);
  return std::vector<int>{t.withinComponents, t.settlingEnds, t.gains, t.otherIndels};
}

// A gene that the other side lacks, put in beside or taken out from beside a run of genes that
// only the changed side has: when the rule says so, every count of the full computation is as
// before, on either side of the branch (circles of one gene included).
TEST(GeneMovesThatResizeARun, LeaveEveryCountAsItIs) {
  std::mt19937 random(5);
  long insertions = 0;
  long removals = 0;
  for (int trial = 0; trial < 300; ++trial) {
    RandomBranch branch = DrawBranch(random, 3, 3, 2, 4);
    const int K = branch.K;
    Structure &node = branch.node, &other = branch.other;
    for (int side = 0; side < 2; ++side) {
      auto counts = [&] { return FullTermCounts(branch, side); };
      const std::vector<int> before = counts();
      const std::vector<int32_t> row(node.P() - K, node.P() + K + 1);
      const ChangedSide changed{side, SignedRowOf(row, K).middle, node.P(), node.A(), other.A()};
      int total = 0;
      GeneInsertions(node.P(), node.A(), K, total, [&](const RowChange& change) {
        if (change.base != ChangeBase::kFromInsertionBase) return;
        const int g = std::abs(change.extremities[1]);
        if (other.A()[g] == 0 || !InsertionLengthensRun(changed, change.extremities[0],
                                                        change.count == 4 ? change.extremities[3] : 0)) {
          return;
        }
        ASSERT_EQ(counts(), before) << "trial " << trial << " side " << side << " gene " << g;
        ++insertions;
      });
      GeneRemovals(
          node.P(), node.A(), K, total, [](int) { return true; },
          [&](const RowChange& change) {
            const int g = change.extremities[0];
            if (other.A()[g] == 0 ||
                !RemovalShortensRun(changed, g, change.extremities[1], change.extremities[2])) {
              return;
            }
            ASSERT_EQ(counts(), before) << "trial " << trial << " side " << side << " gene " << g;
            ++removals;
          });
    }
  }
  EXPECT_GT(insertions, 500);
  EXPECT_GT(removals, 100);
}

// A gene that neither end of the branch has, put in beside an extremity: the full computation
// counts the same for every such gene and either orientation (the gene is a run of its own
// between the extremity and its partner), on either side, linear and circular, which is why the
// search scores it once per extremity.
TEST(GeneInsertions, BesideAnExtremityCountTheSameForEveryGeneNeitherEndHas) {
  std::mt19937 random(6);
  long compared = 0;
  for (int trial = 0; trial < 300; ++trial) {
    RandomBranch branch = DrawBranch(random, 2, 4, 2, 4);
    const int K = branch.K;
    Structure &node = branch.node, &other = branch.other;
    for (int side = 0; side < 2; ++side) {
      std::vector<std::vector<int>> first(static_cast<size_t>(2 * K + 1));  // per extremity
      int total = 0;
      GeneInsertions(node.P(), node.A(), K, total, [&](const RowChange& change) {
        if (change.base != ChangeBase::kFromInsertionBase) return;
        if (other.A()[std::abs(change.extremities[1])] == 0) return;
        const std::vector<int> counts = FullTermCounts(branch, side);
        std::vector<int>& seen = first[static_cast<size_t>(change.extremities[0] + K)];
        if (seen.empty()) {
          seen = counts;
          return;
        }
        ASSERT_EQ(counts, seen) << "trial " << trial << " side " << side << " beside "
                                << change.extremities[0];
        ++compared;
      });
    }
  }
  EXPECT_GT(compared, 2000);
}

// Adjacency moves of one row (i and its partner) in one class count the same in the full
// computation, on either side, linear and circular, with genes only one end has: the search
// computes each class once per row. Every kind of class is met.
TEST(MeetingClasses, MovesOfOneRowAndClassCountTheSame) {
  std::mt19937 random(7);
  long compared[kMeetingClasses] = {};
  long comparedOnMarkedRows = 0;  // rows whose component is not clean
  for (int trial = 0; trial < 300 && !HasFailure(); ++trial) {
    const int K = 2 + static_cast<int>(random() % 20);
    RandomBranch branch{K,
                        MakeStructure(K, testing_support::RandomStructureText(random, K, 4, 3)),
                        MakeStructure(K, testing_support::RandomStructureText(random, K, 4, 4)),
                        ComputeSizeWeights(K),
                        MakeDistanceWorkspace(K),
                        MakeIncrementalScratch(K)};
    Structure& node = branch.node;
    const Structure& other = branch.other;
    const std::vector<int32_t> kept(node.P() - K, node.P() + K + 1);
    const int32_t* row = SignedRowOf(kept, K).middle;
    for (int side = 0; side < 2; ++side) {
      BranchDecomposition d = MakeBranchDecomposition(K);
      const BranchRows now{node.P(), node.A()};
      const BranchRows fixed{other.P(), other.A()};
      if (side == 0) {
        DecomposeBranch(now, fixed, K, branch.w, true, d);
      } else {
        DecomposeBranch(fixed, now, K, branch.w, true, d);
      }
      std::map<std::pair<int, int>, std::vector<int>> first;  // per row and class
      std::pair<int, int> pending{0, -1};
      bool pendingMarked = false;
      AdjacencyMoves(
          node.P(), node.A(), K, 3,
          [&](const RowChange& change) {
            const std::pair<int, int> key = pending;
            pending = {0, -1};
            if (key.second < 0) return;
            const std::vector<int> counts = FullTermCounts(branch, side);
            const auto [at, isNew] = first.emplace(key, counts);
            if (isNew) return;
            ASSERT_EQ(counts, at->second)
                << "trial " << trial << " side " << side << " row " << key.first << " class " << key.second
                << " move " << change.extremities[0] << " " << change.extremities[1] << " "
                << change.extremities[2] << " " << change.extremities[3];
            ++compared[key.second];
            if (pendingMarked) ++comparedOnMarkedRows;
          },
          [&](int i, int, int j, int) {
            const MeetingRow meeting = MeetingRowOf(d, row, other.A(), i, K);
            int fragment = 0;
            const int c = MeetingClassOf(d, row, other.A(), j, K, fragment);
            if (RowMeets(meeting, c, SignedRowOf(d.componentOf, K)[j], fragment)) pending = {i, c};
            pendingMarked = meeting.marked;
            return false;
          });
    }
  }
  for (long n : compared) EXPECT_GT(n, 200);
  EXPECT_GT(comparedOnMarkedRows, 200);
}

}  // namespace
}  // namespace ancestral
