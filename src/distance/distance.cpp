#include "distance/distance.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "distance/distance_walk.h"

namespace ancestral {

SizeWeights ComputeSizeWeights(int geneCount) {
  SizeWeights w;
  if (geneCount <= 0) return w;
  const double root = std::sqrt(static_cast<double>(geneCount));
  w.minusHalf = 1.0 - 1.0 / (2.0 * root);
  w.plusHalf = 1.0 + 1.0 / (2.0 * root);
  w.plusOne = 1.0 + 1.0 / root;
  w.minusOne = 1.0 - 1.0 / root;
  return w;
}

DistanceWorkspace MakeDistanceWorkspace(int geneCount) {
  DistanceWorkspace ws;
  const size_t width = static_cast<size_t>(2 * geneCount + 1);
  for (int s = 0; s < 2; ++s) {
    ws.reduced[s].assign(width, 0);
    ws.runMark[s].assign(width, 0);
  }
  ws.visited.assign(width, 0);
  return ws;
}

namespace {

// Cuts the maximal runs of genes that `own` has and `other` lacks out of `reduced`, marking
// the flanks. Returns the number of runs; `wholeChromosomes` counts those without a flank.
int CutRuns(BranchRows own, BranchRows other, int K, SignedRow<int32_t> reduced, SignedRow<uint8_t> runMark,
            SignedRow<uint8_t> visited, int& wholeChromosomes) {
  const int bound = 2 * K + 1;
  int runs = 0;
  auto visit = [&](int gene) {
    visited[gene] = 1;
    visited[-gene] = 1;
  };
  for (int g = 1; g <= K; ++g) {
    if (own.absence[g] != 0 || other.absence[g] != 1 || visited[g]) continue;
    visit(g);
    const RunEnds ends = WalkRun(own.partner, other.absence, g, bound, visit);
    ++runs;
    if (ends.left != 0 && ends.right != 0) {
      reduced[ends.left] = ends.right;
      reduced[ends.right] = ends.left;
      runMark[ends.left] = 1;
      runMark[ends.right] = 1;
    } else if (ends.right != 0) {
      runMark[ends.right] = 1;
      reduced[ends.right] = 0;
    } else if (ends.left != 0) {
      runMark[ends.left] = 1;
      reduced[ends.left] = 0;
    } else {
      ++wholeChromosomes;
    }
  }
  return runs;
}

// The reduced rows of a branch: copies of both rows with the runs of genes that only one
// side has cut out and their flanks marked. Fills the run counters of `c`.
void ReduceRows(BranchRows child, BranchRows parent, int K, const SignedRow<int32_t> reduced[2],
                const SignedRow<uint8_t> runMark[2], SignedRow<uint8_t> visited, DistanceCounters& c) {
  std::copy(child.partner - K, child.partner + K + 1, reduced[0].begin());
  std::copy(parent.partner - K, parent.partner + K + 1, reduced[1].begin());
  std::fill(visited.begin(), visited.end(), 0);
  std::fill(runMark[0].begin(), runMark[0].end(), 0);
  std::fill(runMark[1].begin(), runMark[1].end(), 0);
  int unusedParentChromosomes = 0;
  c.childRunCount = CutRuns(child, parent, K, reduced[0], runMark[0], visited, c.childOnlyChromosomeCount);
  c.parentRunCount = CutRuns(parent, child, K, reduced[1], runMark[1], visited, unusedParentChromosomes);
}

// Walks every component of the shared genes from its smallest unvisited extremity, adding its
// counts to `c`; `onVisit(y)` sees every extremity that a walk reaches, `onComponent(k)` every
// component after its walk.
template <class OnVisit, class OnComponent>
void WalkAllComponents(BranchRows child, BranchRows parent, int K, const SignedRow<int32_t> reduced[2],
                       const SignedRow<uint8_t> runMark[2], SignedRow<uint8_t> visited, DistanceCounters& c,
                       OnVisit&& onVisit, OnComponent&& onComponent) {
  for (int start = -K; start <= K; ++start) {
    if (start == 0 || visited[start]) continue;
    const int gene = std::abs(start);
    if (child.absence[gene] != 0 || parent.absence[gene] != 0) continue;
    const ComponentCounts k = WalkComponent(
        start, 2 * K + 1, [&](int s, int x) { return reduced[s][x]; },
        [&](int s, int x) { return runMark[s][x] == 1; },
        [&](int y) {
          visited[y] = 1;
          onVisit(y);
        });
    AddComponent(c, k, 1);
    onComponent(k);
  }
}

}  // namespace

// The distance counts operations. Without size weights it is their number: one insertion or
// deletion per run of genes only one side has (childRunCount + parentRunCount), and the
// rearrangements that turn the child's reduced row into the parent's: one per pair of unmarked
// steps, none for a cycle that is already sorted (cleanCycleCount), one more per odd end and
// per marked path whose ends are not settled.
//
// With size weights the same operations are split by kind, so that on K genes a large change
// costs more than a small one:
//  - rearrangements that sort a component (componentDistance, less the odd ends and the marked
//    path corrections): 1 - 1/(2 sqrt K) each;
//  - those that close an odd end or settle a marked path: 1 + 1/(2 sqrt K);
//  - insertions or deletions that remove a component marked on the child's side or a whole
//    chromosome of the child: 1 + 1/sqrt K;
//  - the remaining runs, less those whose indel is absorbed into a rearrangement of their
//    component (mergeSaving): 1 - 1/sqrt K.
// With every weight 1 the two forms agree.
int RearrangementCount(const DistanceCounters& c) {
  return c.unmarkedPairCount - c.cleanCycleCount + c.oddEndCount + c.markedPathCorrection;
}

int IndelCount(const DistanceCounters& c) {
  return c.childRunCount + c.parentRunCount;
}

// Unweighted, the four add up to indels + rearrangements: componentDistance + runs - mergeSaving.
double DistanceFromTermCounts(const TermCounts& t, const SizeWeights& weights, bool useSizeWeights) {
  if (useSizeWeights) {
    double result = static_cast<double>(t.withinComponents) * weights.minusHalf;
    result += static_cast<double>(t.settlingEnds) * weights.plusHalf;
    result += static_cast<double>(t.gains) * weights.plusOne;
    result += static_cast<double>(t.otherIndels) * weights.minusOne;
    return result;
  }
  return static_cast<double>(t.withinComponents + t.settlingEnds + t.gains + t.otherIndels);
}

TermCounts PairJoinCounts(const DistanceCounters& totals) {
  DistanceCounters joined = totals;
  joined.componentDistance += 1;
  joined.cleanCycleCount -= 1;
  return TermCountsOf(joined);
}

double DistanceFromCounters(const DistanceCounters& c, const SizeWeights& weights, bool useSizeWeights) {
  return DistanceFromTermCounts(TermCountsOf(c), weights, useSizeWeights);
}

double BranchDistance(BranchRows child, BranchRows parent, int geneCount, const SizeWeights& weights,
                      bool useSizeWeights, DistanceWorkspace& ws, DistanceCounters* counters) {
  const int K = geneCount;
  const SignedRow<int32_t> reduced[2] = {SignedRowOf(ws.reduced[0], K), SignedRowOf(ws.reduced[1], K)};
  const SignedRow<uint8_t> runMark[2] = {SignedRowOf(ws.runMark[0], K), SignedRowOf(ws.runMark[1], K)};
  const SignedRow<uint8_t> visited = SignedRowOf(ws.visited, K);
  DistanceCounters c;
  ReduceRows(child, parent, K, reduced, runMark, visited, c);
  WalkAllComponents(
      child, parent, K, reduced, runMark, visited, c, [](int) {}, [](const ComponentCounts&) {});
  if (counters != nullptr) *counters = c;
  return DistanceFromCounters(c, weights, useSizeWeights);
}

BranchDecomposition MakeBranchDecomposition(int geneCount) {
  BranchDecomposition d;
  const size_t width = static_cast<size_t>(2 * geneCount + 1);
  for (int s = 0; s < 2; ++s) {
    d.reduced[s].assign(width, 0);
    d.runMark[s].assign(width, 0);
  }
  d.visited.assign(width, 0);
  d.componentOf.assign(width, -1);
  d.components.reserve(width);
  return d;
}

double DecomposeBranch(BranchRows child, BranchRows parent, int geneCount, const SizeWeights& weights,
                       bool useSizeWeights, BranchDecomposition& d) {
  const int K = geneCount;
  const SignedRow<int32_t> reduced[2] = {SignedRowOf(d.reduced[0], K), SignedRowOf(d.reduced[1], K)};
  const SignedRow<uint8_t> runMark[2] = {SignedRowOf(d.runMark[0], K), SignedRowOf(d.runMark[1], K)};
  const SignedRow<uint8_t> visited = SignedRowOf(d.visited, K);
  const SignedRow<int32_t> componentOf = SignedRowOf(d.componentOf, K);
  std::fill(componentOf.begin(), componentOf.end(), -1);
  d.components.clear();
  d.totals = DistanceCounters{};
  ReduceRows(child, parent, K, reduced, runMark, visited, d.totals);
  WalkAllComponents(
      child, parent, K, reduced, runMark, visited, d.totals,
      [&](int y) { componentOf[y] = static_cast<int32_t>(d.components.size()); },
      [&](const ComponentCounts& k) { d.components.push_back(k); });
  // Where a row is not a pairing (a gene written twice in a species), a gene that the search
  // inserts or removes changes how the genes beside it are walked, beyond what the incremental
  // form follows. Rows that are pairings reduce to pairings.
  d.pairings = true;
  for (const BranchRows& rows : {child, parent}) {
    for (int x = -K; x <= K && d.pairings; ++x) {
      const int y = x == 0 ? 0 : rows.partner[x];
      if (y != 0 && (y == x || std::abs(y) > K || rows.partner[y] != x)) d.pairings = false;
    }
  }
  d.result = DistanceFromCounters(d.totals, weights, useSizeWeights);
  d.pairJoinCounts = PairJoinCounts(d.totals);
  return d.result;
}

}  // namespace ancestral
