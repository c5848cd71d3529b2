/*
 * Checks the cost of one branch, from a child structure to its parent, against values worked out
 * by hand. Gene orders written as text become partner and absence rows, and a single helper passes
 * them to BranchDistance with the size weights for K and a new workspace. The tests then compare
 * the weighted cost, the plain cost and, in places, the counters behind them. Comparisons of costs
 * are exact, so a change in rounding can fail them as well as a change in a count.
 */
#include "distance/distance.h"

#include <gtest/gtest.h>

#include <random>

#include "report/report.h"
#include "support.h"

namespace ancestral {
namespace {

using testing_support::MakeStructure;
using testing_support::Structure;

// The first structure is the branch's child and the second its parent; swapping them turns gains
// into losses, which have different weights. Both must be built with the same K, since only the
// node's is read.
double Distance(const Structure& node, const Structure& parent, bool weighted,
                DistanceCounters* counters = nullptr) {
  const int K = node.geneCount;
  DistanceWorkspace ws = MakeDistanceWorkspace(K);
  return BranchDistance({node.P(), node.A()}, {parent.P(), parent.A()}, K, ComputeSizeWeights(K), weighted,
                        ws, counters);
}

TEST(ComputeSizeWeights, FromTheSquareRootOfTheGeneCount) {
  // The square root of 4 is 2, so the half step is 1/(2*2) = 0.25 and the full step 1/2. All four
  // weights are exact in binary.
  const SizeWeights w = ComputeSizeWeights(4);
  EXPECT_EQ(w.minusHalf, 0.75);
  EXPECT_EQ(w.plusHalf, 1.25);
  EXPECT_EQ(w.plusOne, 1.5);
  EXPECT_EQ(w.minusOne, 0.5);
}

TEST(BranchDistance, WorkedExamples) {
  struct Case {
    // Sets the weights even where fewer genes are present, so a gene may be missing from both
    // ends.
    int K;
    const char* node;
    const char* parent;
    double weighted;
    double plain;
    // childRun, childOnlyChrom, parentRun, componentDist, unmarkedPair, cleanCycle, oddEnd, markedPath,
    // childMarked
    std::vector<int> counts;  // empty: not checked
  };
  // With K = 4 a gain costs 1.5, a loss 0.5, an operation that settles a path end 1.25 and other
  // rearrangements 0.75. The row from "-1 -2 -3 L" to "+4 +3 -1 L" has one each of the first
  // three: 1.5 + 0.5 + 1.25 = 3.25, or 3 unweighted.
  const Case cases[] = {
      {4, "+1 +2 +3 +4 L", "+1 +2 +3 +4 L", 0.0, 0.0, {0, 0, 0, 0, 3, 3, 0, 0, 0}},
      {4, "+1 +2 +3 +4 L", "+1 -2 +3 +4 L", 0.75, 1.0, {0, 0, 0, 1, 3, 2, 0, 0, 0}},
      {4, "+1 +2 +3 +4 L", "+1 +2 L; +3 +4 L", 1.25, 1.0, {0, 0, 0, 1, 2, 2, 1, 0, 0}},
      {4, "+1 +2 +3 +4 L", "+1 +2 +3 +4 C", 1.25, 1.0, {}},
      {4, "+1 +2 +3 +4 L", "+1 +2 +4 L", 1.5, 1.0, {1, 0, 0, 0, 1, 1, 0, 0, 1}},
      {4, "+1 +2 +3 L", "+1 +2 +3 +4 L", 0.5, 1.0, {}},
      {4, "+1 +2 L; +3 +4 C", "+1 +2 L", 1.5, 1.0, {1, 1, 0, 0, 1, 1, 0, 0, 0}},
      {4, "+1 +2 L; +3 +4 L", "+1 +2 L", 1.5, 1.0, {}},
      {4, "+1 +2 L", "+1 +2 L; +3 +4 C", 0.5, 1.0, {}},
      {4, "+1 +2 L", "+1 +2 L; +3 +4 L", 0.5, 1.0, {}},
      {4, "-1 -2 -3 L", "+4 +3 -1 L", 3.25, 3.0, {1, 0, 1, 1, 0, 0, 1, 0, 1}},
      {6, "+1 +2 L; +3 L", "+4 L; +5 +6 L", 4.0, 4.0, {2, 2, 2, 0, 0, 0, 0, 0, 0}},
      {4, "+1 -2 C", "+1 -2 C", 0.0, 0.0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.node) + " against " + c.parent);
    Structure node = MakeStructure(c.K, c.node);
    Structure parent = MakeStructure(c.K, c.parent);
    DistanceCounters k;
    EXPECT_EQ(Distance(node, parent, true, &k), c.weighted);
    EXPECT_EQ(Distance(node, parent, false), c.plain);
    if (!c.counts.empty()) {
      // Compared by position, so this order must match that of the rows in the table.
      const std::vector<int> got = {
          k.childRunCount,     k.childOnlyChromosomeCount, k.parentRunCount,
          k.componentDistance, k.unmarkedPairCount,        k.cleanCycleCount,
          k.oddEndCount,       k.markedPathCorrection,     k.childMarkedComponentCount};
      EXPECT_EQ(got, c.counts);
    }
  }
}

// docs/distance.md: an inversion, a lost gene and a fusion on one branch of eight genes.
TEST(BranchDistance, TheWorkedExampleOfTheDocs) {
  const Structure child = MakeStructure(8, "+1 -3 -2 +4 +6 +7 +8 L");
  const Structure parent = MakeStructure(8, "+1 +2 +3 +4 +5 +6 L; +7 +8 L");
  DistanceCounters k;
  const double weighted = Distance(child, parent, true, &k);
  EXPECT_EQ(k.parentRunCount, 1);
  EXPECT_EQ(k.childRunCount + k.childOnlyChromosomeCount + k.childMarkedComponentCount, 0);
  // Unmarked pairs less clean cycles plus odd ends: 4 - 3 + 1 = 2.
  EXPECT_EQ(k.componentDistance, 2);
  EXPECT_EQ(k.unmarkedPairCount, 4);
  EXPECT_EQ(k.cleanCycleCount, 3);
  EXPECT_EQ(k.oddEndCount, 1);
  EXPECT_EQ(k.markedPathCorrection, 0);
  EXPECT_EQ(RearrangementCount(k), 2);
  EXPECT_EQ(IndelCount(k), 1);
  EXPECT_EQ(Distance(child, parent, false), 3.0);
  const SizeWeights w = ComputeSizeWeights(8);
  EXPECT_EQ(FormatCost(w.minusHalf), "0.823223304703363");
  EXPECT_EQ(FormatCost(w.plusHalf), "1.17677669529664");
  EXPECT_EQ(FormatCost(w.minusOne), "0.646446609406726");
  EXPECT_EQ(weighted, w.minusHalf + w.plusHalf + w.minusOne);
  EXPECT_EQ(FormatCost(weighted), "2.64644660940673");
  // Each event alone costs its share.
  EXPECT_EQ(Distance(MakeStructure(8, "+1 -3 -2 +4 +5 +6 L; +7 +8 L"), parent, true), w.minusHalf);
  EXPECT_EQ(Distance(MakeStructure(8, "+1 +2 +3 +4 +5 +6 +7 +8 L"), parent, true), w.plusHalf);
  EXPECT_EQ(Distance(MakeStructure(8, "+1 +2 +3 +4 +6 L; +7 +8 L"), parent, true), w.minusOne);
}

TEST(BranchDistance, IdenticalStructuresAreAtDistanceZero) {
  std::mt19937 random(11);
  for (int trial = 0; trial < 200; ++trial) {
    const int K = 1 + static_cast<int>(random() % 12);
    const std::string text = testing_support::RandomStructureText(random, K, 5, 4);
    Structure s = MakeStructure(K, text);
    EXPECT_EQ(Distance(s, s, true), 0.0) << text;
  }
}

TEST(BranchDistance, NoGenesGiveZero) {
  Structure empty = MakeStructure(0, "");
  // A NaN from weights computed with K = 0 would fail here too, as it equals nothing.
  EXPECT_EQ(Distance(empty, empty, true), 0.0);
}

TEST(BranchDistance, RowsThatAreNotPairingsStillEnd) {
  Structure node = MakeStructure(3, "+1 +2 +3 L");
  Structure parent = MakeStructure(3, "+1 +2 L");
  node.P()[3] = -1;  // +3 -> -1 while -1 is free and -2 -> +1: not a pairing
  node.P()[-3] = -3;
  // Only one direction of the link is written, so following partners need not lead back.
  parent.P()[-1] = 2;
  // Two operations, both of the kind that settles a path end (weighted 1 + 1/(2 sqrt K)).
  EXPECT_EQ(Distance(node, parent, true), 2.0 * ComputeSizeWeights(3).plusHalf);
  EXPECT_EQ(Distance(node, parent, false), 2.0);
}

}  // namespace
}  // namespace ancestral
