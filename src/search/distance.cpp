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

double BranchDistance(BranchRows node, BranchRows parent, int geneCount, const SizeWeights& weights,
                      bool useSizeWeights, DistanceWorkspace& ws, DistanceCounters* counters) {
  const int K = geneCount;
  const int bound = 2 * K + 1;
  int32_t* reduced[2] = {ws.reduced[0].data() + K, ws.reduced[1].data() + K};
  uint8_t* runMark[2] = {ws.runMark[0].data() + K, ws.runMark[1].data() + K};
  uint8_t* visited = ws.visited.data() + K;
  std::copy(node.partner - K, node.partner + K + 1, reduced[0] - K);
  std::copy(parent.partner - K, parent.partner + K + 1, reduced[1] - K);
  std::fill(visited - K, visited + K + 1, 0);
  std::fill(runMark[0] - K, runMark[0] + K + 1, 0);
  std::fill(runMark[1] - K, runMark[1] + K + 1, 0);

  DistanceCounters c;
  int unusedParentChromosomes = 0;
  c.childRunCount = CutRuns(node, parent, K, reduced[0], runMark[0], visited, c.childOnlyChromosomeCount);
  c.parentRunCount = CutRuns(parent, node, K, reduced[1], runMark[1], visited, unusedParentChromosomes);

  for (int start = -K; start <= K; ++start) {
    if (start == 0 || visited[start]) continue;
    const int gene = std::abs(start);
    if (node.absence[gene] != 0 || parent.absence[gene] != 0) continue;
    visited[start] = 1;
    int steps = 0;
    int parity = 0;        // P: steps modulo 2
    int stretch = 0;       // C: parity of unmarked steps since the last marked one
    int lead = 0;          // D: parity of the unmarked steps before the first marked one
    bool clean = true;     // no marked step met yet
    bool closed = false;
    bool marked[2] = {false, false};  // nodeMarked, parentMarked
    int endState = 0;      // ends of this path already settled

    int s = 0;
    int x = start;
    for (int step = 0; step < bound; ++step) {
      const int y = reduced[s][x];
      if (y == 0) break;
      const bool isMarked = runMark[s][x] == 1;
      if (y == start) {
        if (!isMarked) {
          stretch = 1 - stretch;
          if (clean) ++c.cleanCycleCount;
          if (stretch == 0) ++c.unmarkedPairCount;
        } else {
          marked[s] = true;
        }
        closed = true;
        ++steps;
        break;
      }
      if (!isMarked) {
        stretch = 1 - stretch;
        if (clean) lead = 1 - lead;
        if (stretch == 0) ++c.unmarkedPairCount;
      } else {
        stretch = 0;
        clean = false;
        marked[s] = true;
      }
      visited[y] = 1;
      parity = 1 - parity;
      x = y;
      ++steps;
      s = 1 - s;
    }

    if (closed) {
      c.componentDistance += steps / 2 - 1;
    } else {
      // First end: the free extremity x of side s.
      if (runMark[s][x] == 1) endState = 1;
      if (!clean && stretch == 1 && endState == 0) {
        ++c.oddEndCount;
        endState = 1;
      }
      if (runMark[s][x] == 1) marked[s] = true;

      s = 1;
      x = start;
      stretch = lead;
      for (int step = 0; step < bound; ++step) {
        const int y = reduced[s][x];
        if (y == 0) break;
        if (runMark[s][x] != 1) {
          stretch = 1 - stretch;
          if (stretch == 0) ++c.unmarkedPairCount;
        } else {
          if (clean && stretch == 1 && endState == 0) {
            ++c.oddEndCount;
            endState = 1;
          }
          stretch = 0;
          clean = false;
          marked[s] = true;
        }
        visited[y] = 1;
        parity = 1 - parity;
        x = y;
        ++steps;
        s = 1 - s;
      }

      // Second end.
      if (runMark[s][x] == 1) {
        ++endState;
        marked[s] = true;
        if (clean && stretch == 1 && endState == 1) {
          ++c.oddEndCount;
          endState = 2;
        }
      } else if (!clean && stretch == 1) {
        ++c.oddEndCount;
        ++endState;
      } else if (clean && stretch == 1) {
        ++c.oddEndCount;
        if (endState == 1) endState = 2;
      }

      c.componentDistance += parity == 0 ? steps / 2 : steps / 2 + 1;
      if (marked[0] || marked[1]) {
        if (parity == 0 && endState == 0) ++c.markedPathCorrection;
        if (parity == 1 && endState < 2) ++c.markedPathCorrection;
      }
    }
    if (marked[0]) ++c.childMarkedComponentCount;
  }

  if (counters != nullptr) *counters = c;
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

}  // namespace ancestral
