// The distance between a node's structure and its parent's: the term of the branch above the node,
// whose lower end is called the child here.
//
// Genes only one side has are cut out of working copies of the two rows, one maximal run at a
// time, and the cut places are marked. The alternating paths and cycles of the two reduced
// rows over the shared genes are then walked from their smallest extremity, the child's row
// first, and their counts combined with the size weights.
#pragma once
#include <cstdint>
#include <vector>

#include "model/signed_row.h"

namespace ancestral {

struct SizeWeights {
  double minusHalf = 1.0;  // 1 - 1/(2 sqrt K)
  double plusHalf = 1.0;   // 1 + 1/(2 sqrt K)
  double plusOne = 1.0;    // 1 + 1/sqrt K
  double minusOne = 1.0;   // 1 - 1/sqrt K
};

// From the gene count. With no genes every count is 0, so the weights are left at 1.0 and
// every distance is 0.0 (not 0 x infinity).
SizeWeights ComputeSizeWeights(int geneCount);

struct DistanceCounters {
  int childRunCount = 0;              // runs of genes the child has and the parent lacks
  int childOnlyChromosomeCount = 0;   // such runs without a shared flank: whole chromosomes
  int parentRunCount = 0;             // runs of genes the parent has and the child lacks
  int componentDistance = 0;          // cycles: steps/2 - 1; paths: steps/2 rounded up
  int unmarkedPairCount = 0;          // every second step of each unmarked stretch
  int cleanCycleCount = 0;            // cycles without a marked step
  int oddEndCount = 0;                // path ends reached through an odd unmarked stretch
  int markedPathCorrection = 0;       // marked paths whose ends are not settled
  int childMarkedComponentCount = 0;  // components marked on the child's side
};

// Working arrays of one call, sized once for K genes and reused.
struct DistanceWorkspace {
  std::vector<int32_t> reduced[2];
  std::vector<uint8_t> visited;
  std::vector<uint8_t> runMark[2];
};

DistanceWorkspace MakeDistanceWorkspace(int geneCount);

// A component's share of the counters.
struct ComponentCounts {
  int componentDistance = 0;
  int unmarkedPairCount = 0;
  int cleanCycleCount = 0;
  int oddEndCount = 0;
  int markedPathCorrection = 0;
  int childMarkedComponentCount = 0;
  bool marked = false;  // a mark met on a step or at a free end (not a count: AddComponent skips it)
};

// One side of a branch: a partner row (pointer to entry 0) and a absence row.
struct BranchRows {
  const int32_t* partner;
  const int32_t* absence;
};

// Distance from `child` (side 0) to `parent` (side 1). Every walk is bounded by the number of
// extremities, so rows that are not pairings cannot make it run on.
double BranchDistance(BranchRows child, BranchRows parent, int geneCount, const SizeWeights& weights,
                      bool useSizeWeights, DistanceWorkspace& workspace,
                      DistanceCounters* counters = nullptr);

// The operations the counters stand for: rearrangements that turn one reduced row into the
// other, and insertions or deletions of runs of one-sided genes. Unweighted, the distance is
// their sum.
int RearrangementCount(const DistanceCounters& counters);
int IndelCount(const DistanceCounters& counters);

// The operations by the kind that the size weights tell apart (docs/distance.md): the term is a
// function of these four integers alone.
struct TermCounts {
  int withinComponents = 0;  // rearrangements inside a component
  int settlingEnds = 0;      // rearrangements that settle a free end
  int gains = 0;             // indels of the child's own runs' components and chromosomes
  int otherIndels = 0;       // the other indels, less those absorbed into a rearrangement
};

inline TermCounts TermCountsOf(const DistanceCounters& c) {
  const int mergeSaving = c.componentDistance -
                          (c.unmarkedPairCount - c.cleanCycleCount + c.oddEndCount + c.markedPathCorrection);
  return {c.componentDistance - c.oddEndCount - c.markedPathCorrection,
          c.oddEndCount + c.markedPathCorrection, c.childMarkedComponentCount + c.childOnlyChromosomeCount,
          c.childRunCount + c.parentRunCount - c.childMarkedComponentCount - c.childOnlyChromosomeCount -
              mergeSaving};
}

// The term: weighted by the size weights, summed in a fixed order; without them, the number of
// operations.
double DistanceFromTermCounts(const TermCounts& counts, const SizeWeights& weights, bool useSizeWeights);

// The same from the counters.
double DistanceFromCounters(const DistanceCounters& counters, const SizeWeights& weights,
                            bool useSizeWeights);

// The term counts after two adjacencies that both sides have, unmarked, merge into one cycle of
// four steps: componentDistance one more, cleanCycleCount one less.
TermCounts PairJoinCounts(const DistanceCounters& totals);

// A branch's distance kept with what it was computed from: the reduced rows, their run marks,
// and for every shared extremity the component it lies on with that component's counts.
struct BranchDecomposition {
  DistanceCounters totals;
  double result = 0.0;
  TermCounts pairJoinCounts;  // PairJoinCounts(totals)
  bool pairings = true;       // both rows are pairings, as the incremental form requires
  std::vector<int32_t> reduced[2];
  std::vector<uint8_t> runMark[2];
  std::vector<uint8_t> visited;
  std::vector<int32_t> componentOf;  // -1 for extremities on no component
  std::vector<ComponentCounts> components;
};

BranchDecomposition MakeBranchDecomposition(int geneCount);

// BranchDistance, keeping its decomposition.
double DecomposeBranch(BranchRows child, BranchRows parent, int geneCount, const SizeWeights& weights,
                       bool useSizeWeights, BranchDecomposition& decomposition);

}  // namespace ancestral
