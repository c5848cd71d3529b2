#include "search/distance.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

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
  ws.geneCount = geneCount;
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
int CutRuns(BranchRows own, BranchRows other, int K, int32_t* reduced, uint8_t* runMark, uint8_t* visited,
            int& wholeChromosomes) {
  const int bound = 2 * K + 1;
  int runs = 0;
  for (int g = 1; g <= K; ++g) {
    if (own.absence[g] != 0 || other.absence[g] != 1 || visited[g]) continue;
    visited[g] = 1;
    visited[-g] = 1;
    bool closed = false;
    int right = 0;
    int left = 0;
    int x = g;
    for (int step = 0; step < bound; ++step) {
      const int y = own.partner[x];
      if (y == 0) break;
      if (y == -g) {
        closed = true;
        break;
      }
      if (other.absence[std::abs(y)] == 1) {
        visited[y] = 1;
        visited[-y] = 1;
        x = -y;
      } else {
        right = y;
        break;
      }
    }
    if (!closed) {
      x = -g;
      for (int step = 0; step < bound; ++step) {
        const int y = own.partner[x];
        if (y == 0) break;
        if (other.absence[std::abs(y)] == 1) {
          visited[y] = 1;
          visited[-y] = 1;
          x = -y;
        } else {
          left = y;
          break;
        }
      }
    }
    ++runs;
    if (left != 0 && right != 0) {
      reduced[left] = right;
      reduced[right] = left;
      runMark[left] = 1;
      runMark[right] = 1;
    } else if (right != 0) {
      runMark[right] = 1;
      reduced[right] = 0;
    } else if (left != 0) {
      runMark[left] = 1;
      reduced[left] = 0;
    } else {
      ++wholeChromosomes;
    }
  }
  return runs;
}

}  // namespace

namespace {

// One component of the reduced rows, walked from `start` (its smallest extremity): forward
// along the node's side first, then, for a path, backward from the start along the parent's
// side. `row(s, x)` reads reduced row s, `marked(s, x)` its run mark; `visit(y)` is called for
// the start and every extremity reached.
template <class Row, class Marked, class Visit>
ComponentCounts WalkComponent(int start, int bound, Row&& row, Marked&& marked, Visit&& visit) {
  ComponentCounts k;
  visit(start);
  int steps = 0;
  int parity = 0;        // P: steps modulo 2
  int stretch = 0;       // C: parity of unmarked steps since the last marked one
  int lead = 0;          // D: parity of the unmarked steps before the first marked one
  bool clean = true;     // no marked step met yet
  bool closed = false;
  bool sideMarked[2] = {false, false};  // nodeMarked, parentMarked
  int endState = 0;      // ends of this path already settled

  int s = 0;
  int x = start;
  for (int step = 0; step < bound; ++step) {
    const int y = row(s, x);
    if (y == 0) break;
    const bool isMarked = marked(s, x);
    if (y == start) {
      if (!isMarked) {
        stretch = 1 - stretch;
        if (clean) ++k.cleanCycleCount;
        if (stretch == 0) ++k.unmarkedPairCount;
      } else {
        sideMarked[s] = true;
      }
      closed = true;
      ++steps;
      break;
    }
    if (!isMarked) {
      stretch = 1 - stretch;
      if (clean) lead = 1 - lead;
      if (stretch == 0) ++k.unmarkedPairCount;
    } else {
      stretch = 0;
      clean = false;
      sideMarked[s] = true;
    }
    visit(y);
    parity = 1 - parity;
    x = y;
    ++steps;
    s = 1 - s;
  }

  if (closed) {
    k.componentDistance += steps / 2 - 1;
  } else {
    // First end: the free extremity x of side s.
    if (marked(s, x)) endState = 1;
    if (!clean && stretch == 1 && endState == 0) {
      ++k.oddEndCount;
      endState = 1;
    }
    if (marked(s, x)) sideMarked[s] = true;

    s = 1;
    x = start;
    stretch = lead;
    for (int step = 0; step < bound; ++step) {
      const int y = row(s, x);
      if (y == 0) break;
      if (!marked(s, x)) {
        stretch = 1 - stretch;
        if (stretch == 0) ++k.unmarkedPairCount;
      } else {
        if (clean && stretch == 1 && endState == 0) {
          ++k.oddEndCount;
          endState = 1;
        }
        stretch = 0;
        clean = false;
        sideMarked[s] = true;
      }
      visit(y);
      parity = 1 - parity;
      x = y;
      ++steps;
      s = 1 - s;
    }

    // Second end.
    if (marked(s, x)) {
      ++endState;
      sideMarked[s] = true;
      if (clean && stretch == 1 && endState == 1) {
        ++k.oddEndCount;
        endState = 2;
      }
    } else if (!clean && stretch == 1) {
      ++k.oddEndCount;
      ++endState;
    } else if (clean && stretch == 1) {
      ++k.oddEndCount;
      if (endState == 1) endState = 2;
    }

    k.componentDistance += parity == 0 ? steps / 2 : steps / 2 + 1;
    if (sideMarked[0] || sideMarked[1]) {
      if (parity == 0 && endState == 0) ++k.markedPathCorrection;
      if (parity == 1 && endState < 2) ++k.markedPathCorrection;
    }
  }
  if (sideMarked[0]) ++k.childMarkedComponentCount;
  return k;
}

// The reduced rows of a branch: copies of both rows with the runs of genes that only one
// side has cut out and their flanks marked. Fills the run counters of `c`.
void ReduceRows(BranchRows node, BranchRows parent, int K, int32_t* const reduced[2], uint8_t* const runMark[2],
                uint8_t* visited, DistanceCounters& c) {
  std::copy(node.partner - K, node.partner + K + 1, reduced[0] - K);
  std::copy(parent.partner - K, parent.partner + K + 1, reduced[1] - K);
  std::fill(visited - K, visited + K + 1, 0);
  std::fill(runMark[0] - K, runMark[0] + K + 1, 0);
  std::fill(runMark[1] - K, runMark[1] + K + 1, 0);
  int unusedParentChromosomes = 0;
  c.childRunCount = CutRuns(node, parent, K, reduced[0], runMark[0], visited, c.childOnlyChromosomeCount);
  c.parentRunCount = CutRuns(parent, node, K, reduced[1], runMark[1], visited, unusedParentChromosomes);
}

void AddComponent(DistanceCounters& c, const ComponentCounts& k, int sign) {
  c.componentDistance += sign * k.componentDistance;
  c.unmarkedPairCount += sign * k.unmarkedPairCount;
  c.cleanCycleCount += sign * k.cleanCycleCount;
  c.oddEndCount += sign * k.oddEndCount;
  c.markedPathCorrection += sign * k.markedPathCorrection;
  c.childMarkedComponentCount += sign * k.childMarkedComponentCount;
}

// Walks every component of the shared genes from its smallest unvisited extremity, adding its
// counts to `c`; `onVisit(y)` sees every extremity that a walk reaches, `onComponent(k)` every
// component after its walk.
template <class OnVisit, class OnComponent>
void WalkAllComponents(BranchRows node, BranchRows parent, int K, const int32_t* const reduced[2],
                       const uint8_t* const runMark[2], uint8_t* visited, DistanceCounters& c, OnVisit&& onVisit,
                       OnComponent&& onComponent) {
  const int32_t* r0 = reduced[0];
  const int32_t* r1 = reduced[1];
  const uint8_t* m0 = runMark[0];
  const uint8_t* m1 = runMark[1];
  for (int start = -K; start <= K; ++start) {
    if (start == 0 || visited[start]) continue;
    const int gene = std::abs(start);
    if (node.absence[gene] != 0 || parent.absence[gene] != 0) continue;
    const ComponentCounts k = WalkComponent(
        start, 2 * K + 1, [&](int s, int x) { return s == 0 ? r0[x] : r1[x]; },
        [&](int s, int x) { return (s == 0 ? m0[x] : m1[x]) == 1; },
        [&](int y) {
          visited[y] = 1;
          onVisit(y);
        });
    AddComponent(c, k, 1);
    onComponent(k);
  }
}

}  // namespace

double DistanceFromCounters(const DistanceCounters& c, const SizeWeights& weights, bool useSizeWeights) {
  if (useSizeWeights) {
    const int mergeSaving =
        c.componentDistance - (c.unmarkedPairCount - c.cleanCycleCount + c.oddEndCount + c.markedPathCorrection);
    double result = static_cast<double>(c.componentDistance - c.oddEndCount - c.markedPathCorrection) *
                    weights.minusHalf;
    result += static_cast<double>(c.oddEndCount + c.markedPathCorrection) * weights.plusHalf;
    result += static_cast<double>(c.childMarkedComponentCount + c.childOnlyChromosomeCount) * weights.plusOne;
    result += static_cast<double>(c.childRunCount + c.parentRunCount - c.childMarkedComponentCount -
                                  c.childOnlyChromosomeCount - mergeSaving) *
              weights.minusOne;
    return result;
  }
  return static_cast<double>(c.childRunCount + c.parentRunCount + c.unmarkedPairCount - c.cleanCycleCount +
                             c.oddEndCount + c.markedPathCorrection);
}

double BranchDistance(BranchRows node, BranchRows parent, int geneCount, const SizeWeights& weights,
                      bool useSizeWeights, DistanceWorkspace& ws, DistanceCounters* counters) {
  const int K = geneCount;
  int32_t* const reduced[2] = {ws.reduced[0].data() + K, ws.reduced[1].data() + K};
  uint8_t* const runMark[2] = {ws.runMark[0].data() + K, ws.runMark[1].data() + K};
  uint8_t* visited = ws.visited.data() + K;
  DistanceCounters c;
  ReduceRows(node, parent, K, reduced, runMark, visited, c);
  WalkAllComponents(node, parent, K, reduced, runMark, visited, c, [](int) {}, [](const ComponentCounts&) {});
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

double DecomposeBranch(BranchRows node, BranchRows parent, int geneCount, const SizeWeights& weights,
                       bool useSizeWeights, BranchDecomposition& d) {
  const int K = geneCount;
  int32_t* const reduced[2] = {d.reduced[0].data() + K, d.reduced[1].data() + K};
  uint8_t* const runMark[2] = {d.runMark[0].data() + K, d.runMark[1].data() + K};
  uint8_t* visited = d.visited.data() + K;
  int32_t* componentOf = d.componentOf.data() + K;
  std::fill(componentOf - K, componentOf + K + 1, -1);
  d.components.clear();
  d.totals = DistanceCounters{};
  ReduceRows(node, parent, K, reduced, runMark, visited, d.totals);
  WalkAllComponents(
      node, parent, K, reduced, runMark, visited, d.totals,
      [&](int y) { componentOf[y] = static_cast<int32_t>(d.components.size()); },
      [&](const ComponentCounts& k) { d.components.push_back(k); });
  d.pairings = true;
  for (int s = 0; s < 2 && d.pairings; ++s) {
    for (int x = -K; x <= K; ++x) {
      const int y = reduced[s][x];
      if (y != 0 && (y == x || reduced[s][y] != x)) {
        d.pairings = false;
        break;
      }
    }
  }
  d.result = DistanceFromCounters(d.totals, weights, useSizeWeights);
  return d.result;
}

double ChangedBranchDistance(const BranchDecomposition& d, int changedSide, const int32_t* changedRow,
                             const int* changed, int changedCount, int geneCount, const SizeWeights& weights,
                             bool useSizeWeights, IncrementalScratch& scratch) {
  const int K = geneCount;
  const int32_t* base[2] = {d.reduced[0].data() + K, d.reduced[1].data() + K};
  const uint8_t* mark[2] = {d.runMark[0].data() + K, d.runMark[1].data() + K};
  const int32_t* componentOf = d.componentOf.data() + K;
  auto isChanged = [&](int x) {
    for (int k = 0; k < changedCount; ++k)
      if (changed[k] == x) return true;
    return false;
  };
  auto row = [&](int s, int x) { return s == changedSide && isChanged(x) ? changedRow[x] : base[s][x]; };
  auto marked = [&](int s, int x) { return mark[s][x] == 1; };

  DistanceCounters c = d.totals;
  int removed[4];
  int removedCount = 0;
  for (int k = 0; k < changedCount; ++k) {
    const int id = componentOf[changed[k]];
    bool seen = false;
    for (int r = 0; r < removedCount; ++r) seen = seen || removed[r] == id;
    if (seen) continue;
    removed[removedCount++] = id;
    AddComponent(c, d.components[id], -1);
  }

  // The new components through the changed extremities, each walked once from its smallest
  // extremity, as the full computation would.
  if (++scratch.generation == 0) {
    std::fill(scratch.stamp.begin(), scratch.stamp.end(), 0u);
    scratch.generation = 1;
  }
  uint32_t* stamp = scratch.stamp.data() + K;
  const uint32_t now = scratch.generation;
  const int bound = 2 * K + 1;
  for (int k = 0; k < changedCount; ++k) {
    const int from = changed[k];
    if (stamp[from] == now) continue;
    stamp[from] = now;
    int smallest = from;
    bool cycle = false;
    for (int first = 0; first < 2 && !cycle; ++first) {
      int s = first;
      int x = from;
      for (int step = 0; step < bound; ++step) {
        const int y = row(s, x);
        if (y == 0) break;
        if (y == from) {
          cycle = true;
          break;
        }
        stamp[y] = now;
        smallest = std::min(smallest, y);
        x = y;
        s = 1 - s;
      }
    }
    AddComponent(c, WalkComponent(smallest, bound, row, marked, [](int) {}), 1);
  }
  return DistanceFromCounters(c, weights, useSizeWeights);
}

IncrementalScratch MakeIncrementalScratch(int geneCount) {
  IncrementalScratch s;
  s.stamp.assign(static_cast<size_t>(2 * geneCount + 1), 0u);
  return s;
}

}  // namespace ancestral
