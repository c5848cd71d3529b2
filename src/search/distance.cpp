/*
 * Computes the distance between a node's and its parent's gene structures from a set of integer
 * counters. Runs of genes that one side lacks are cut out and their flanks marked, then the
 * components formed by the two reduced rows are walked in alternation. BranchDistance does this
 * from scratch, DecomposeBranch also keeps the counts of each component, and ChangedBranchDistance
 * uses these to replace just the components a change touches. Rows are indexed by signed
 * extremity, -K to K, with 0 as the partner of a free end, so the row pointers point at the middle
 * of their arrays.
 */
#include "search/distance.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace ancestral {

// Weights lie around 1 and move closer to it as genes increase: 100 genes give 0.95, 1.05, 1.1 and
// 0.9 in the order assigned. Without genes the defaults are returned, which avoids a division by
// zero.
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
  // Room for extremities -K to K; users add K to the data pointer so that signed indices work.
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
    // Leaves g by one extremity and crosses one-sided genes until a shared gene or an end. In the
    // order 1 5 6 2 with 5 and 6 one-sided, x = 5 finds -6, crosses to 6 and finds -2, the right
    // flank; the walk from -5 then finds 1, the left flank.
    for (int step = 0; step < bound; ++step) {
      const int y = own.partner[x];
      if (y == 0) break;
      // Back at the other extremity of the first gene: a circular chromosome made of one-sided
      // genes alone, so there are no flanks to look for.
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
    // The flanks become partners of each other, as if the run were gone; in the order 1 5 6 2, 1
    // and -2 are joined and both marked.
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
  // Unmarked steps are counted in pairs, and a mark starts a new stretch. An unmarked cycle of
  // four steps gives two pairs, one clean cycle and a component distance of 1, so pairs less clean
  // cycles equals that distance.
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
    // The closing step is handled here because the start was already visited; it still counts
    // towards the pairs and the step total.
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
    // An odd stretch between the last mark and this end leaves one step unpaired, charged to the
    // end unless the end is itself marked.
    if (!clean && stretch == 1 && endState == 0) {
      ++k.oddEndCount;
      endState = 1;
    }
    if (marked(s, x)) sideMarked[s] = true;

    s = 1;
    x = start;
    // The unmarked steps on both sides of the start belong to one stretch, so the backward walk
    // resumes with the parity from before the first forward mark.
    stretch = lead;
    for (int step = 0; step < bound; ++step) {
      const int y = row(s, x);
      if (y == 0) break;
      if (!marked(s, x)) {
        stretch = 1 - stretch;
        if (stretch == 0) ++k.unmarkedPairCount;
      } else {
        // This is the first mark of the whole path, so the stretch it ends reaches back to the
        // first end, and an odd one is charged there.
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
      // With no marked step on the path, one stretch joins both ends; if it is odd and the first
      // end is unmarked, the unpaired step is charged once and both ends count as settled.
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

    // Half the steps, rounded up: three steps give 2, four give 2, and an extremity free on both
    // sides gives 0. An unmarked path of three steps agrees, with one pair and one odd end.
    k.componentDistance += parity == 0 ? steps / 2 : steps / 2 + 1;
    if (sideMarked[0] || sideMarked[1]) {
      // Paths with marks may need one more: an even path when neither end was settled, an odd path
      // unless both were.
      if (parity == 0 && endState == 0) ++k.markedPathCorrection;
      if (parity == 1 && endState < 2) ++k.markedPathCorrection;
    }
  }
  // Counts the component once, however many marks lie on the node's side.
  if (sideMarked[0]) ++k.childMarkedComponentCount;
  return k;
}

// The reduced rows of a branch: copies of both rows with the runs of genes that only one
// side has cut out and their flanks marked. Fills the run counters of `c`.
void ReduceRows(BranchRows node, BranchRows parent, int K, int32_t* const reduced[2], uint8_t* const runMark[2],
                uint8_t* visited, DistanceCounters& c) {
  // The cuts change these copies while CutRuns goes on reading the caller's rows, which stay as
  // they are.
  std::copy(node.partner - K, node.partner + K + 1, reduced[0] - K);
  std::copy(parent.partner - K, parent.partner + K + 1, reduced[1] - K);
  // One clearing serves both cuts and the later walks: the cuts mark genes of one side only, so
  // shared genes are still unvisited when WalkAllComponents starts.
  std::fill(visited - K, visited + K + 1, 0);
  std::fill(runMark[0] - K, runMark[0] + K + 1, 0);
  std::fill(runMark[1] - K, runMark[1] + K + 1, 0);
  int unusedParentChromosomes = 0;
  c.childRunCount = CutRuns(node, parent, K, reduced[0], runMark[0], visited, c.childOnlyChromosomeCount);
  // Whole chromosomes found only in the parent have no counter in the result, so their count is
  // dropped; their runs are still in parentRunCount.
  c.parentRunCount = CutRuns(parent, node, K, reduced[1], runMark[1], visited, unusedParentChromosomes);
}

// A sign of -1 takes a component out again. The run counters belong to no component and are
// adjusted separately.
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
  // Going upwards makes each unvisited start the smallest extremity of its component, since a
  // smaller one would have been a start already.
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
    // onComponent comes after all onVisit calls of the walk, which lets DecomposeBranch use the
    // current size of its list as the number of the component being walked.
    AddComponent(c, k, 1);
    onComponent(k);
  }
}

}  // namespace

double DistanceFromCounters(const DistanceCounters& c, const SizeWeights& weights, bool useSizeWeights) {
  if (useSizeWeights) {
    // The amount by which the component distance exceeds the pair, end and correction counts. With
    // all four weights at 1 the weighted sum comes to runs plus component distance less this
    // saving, which is exactly the unweighted result below.
    const int mergeSaving =
        c.componentDistance - (c.unmarkedPairCount - c.cleanCycleCount + c.oddEndCount + c.markedPathCorrection);
    double result = static_cast<double>(c.componentDistance - c.oddEndCount - c.markedPathCorrection) *
                    weights.minusHalf;
    result += static_cast<double>(c.oddEndCount + c.markedPathCorrection) * weights.plusHalf;
    result += static_cast<double>(c.childMarkedComponentCount + c.childOnlyChromosomeCount) * weights.plusOne;
    // Counts are combined as integers before weighting, so equal counters give the same double
    // whether they came from a full or an incremental computation.
    result += static_cast<double>(c.childRunCount + c.parentRunCount - c.childMarkedComponentCount -
                                  c.childOnlyChromosomeCount - mergeSaving) *
              weights.minusOne;
    return result;
  }
  return static_cast<double>(c.childRunCount + c.parentRunCount + c.unmarkedPairCount - c.cleanCycleCount +
                             c.oddEndCount + c.markedPathCorrection);
}

// Full computation. It overwrites the workspace, which must have been made for the same gene count
// and can't be shared by concurrent calls. The counters are copied out only on request.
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
  // A component holds at least one extremity, so this capacity is enough and the list need not
  // grow during a decomposition.
  d.components.reserve(width);
  return d;
}

// Gives the same result as BranchDistance but keeps the reduced rows, marks and per-component
// counts that ChangedBranchDistance starts from. It must be run again once the rows it was built
// from change.
double DecomposeBranch(BranchRows node, BranchRows parent, int geneCount, const SizeWeights& weights,
                       bool useSizeWeights, BranchDecomposition& d) {
  const int K = geneCount;
  int32_t* const reduced[2] = {d.reduced[0].data() + K, d.reduced[1].data() + K};
  uint8_t* const runMark[2] = {d.runMark[0].data() + K, d.runMark[1].data() + K};
  uint8_t* visited = d.visited.data() + K;
  int32_t* componentOf = d.componentOf.data() + K;
  // -1 stays on extremities that no walk reaches, such as those of cut genes.
  std::fill(componentOf - K, componentOf + K + 1, -1);
  d.components.clear();
  d.totals = DistanceCounters{};
  ReduceRows(node, parent, K, reduced, runMark, visited, d.totals);
  WalkAllComponents(
      node, parent, K, reduced, runMark, visited, d.totals,
      [&](int y) { componentOf[y] = static_cast<int32_t>(d.components.size()); },
      [&](const ComponentCounts& k) { d.components.push_back(k); });
  // Over the shared genes, where the components lie (the entries of cut genes stay as they were).
  d.pairings = true;
  for (int s = 0; s < 2 && d.pairings; ++s) {
    for (int x = -K; x <= K; ++x) {
      if (x == 0 || node.absence[std::abs(x)] != 0 || parent.absence[std::abs(x)] != 0) continue;
      const int y = reduced[s][x];
      // A free end passes; any other link must join two different extremities and be mutual. The
      // check sets a flag and leaves the result alone.
      if (y != 0 && (y == x || reduced[s][y] != x)) {
        d.pairings = false;
        break;
      }
    }
  }
  d.result = DistanceFromCounters(d.totals, weights, useSizeWeights);
  return d.result;
}

namespace {

// Adds the components through the walk starts `starts` (none walked twice), each walked from
// its smallest extremity; a cycle without marks counts the same from any start.
template <class Row, class Marked>
void AddNewComponents(DistanceCounters& c, const int* starts, int startCount, int bound, uint32_t* walkStamp,
                      uint32_t now, Row&& row, Marked&& marked) {
  for (int k = 0; k < startCount; ++k) {
    const int from = starts[k];
    // Two starts may lie on the same new component; the stamps left by the first walk keep it from
    // being added twice.
    if (walkStamp[from] == now) continue;
    walkStamp[from] = now;
    int smallest = from;
    bool cycle = false;
    bool anyMarked = false;
    int steps = 0;
    // Follows the node's side first, then the parent's, to reach both ends of a path. A cycle
    // closes in the first direction and needs no second.
    for (int first = 0; first < 2 && !cycle; ++first) {
      int s = first;
      int x = from;
      for (int step = 0; step < bound; ++step) {
        const int y = row(s, x);
        if (y == 0) break;
        anyMarked = anyMarked || marked(s, x);
        ++steps;
        if (y == from) {
          cycle = true;
          break;
        }
        walkStamp[y] = now;
        smallest = std::min(smallest, y);
        x = y;
        s = 1 - s;
      }
    }
    // The step count alone gives what WalkComponent would: six steps make a distance of 2, three
    // pairs and one clean cycle.
    if (cycle && !anyMarked) {
      ComponentCounts k2;
      k2.componentDistance = steps / 2 - 1;
      k2.unmarkedPairCount = steps / 2;
      k2.cleanCycleCount = 1;
      AddComponent(c, k2, 1);
    } else {
      // With marks the start matters: a cycle of four steps with two adjacent marks gives one pair
      // or none, depending on whether the start splits the unmarked stretch. Starting at the
      // smallest extremity matches WalkAllComponents.
      AddComponent(c, WalkComponent(smallest, bound, row, marked, [](int) {}), 1);
    }
  }
}

// An entry counts as set when its stamp equals the current generation, so starting afresh costs
// one increment instead of clearing arrays. When the counter wraps to 0, old stamps could match
// again, so all six arrays are cleared and counting restarts at 1.
uint32_t NextGeneration(IncrementalScratch& scratch) {
  if (++scratch.generation == 0) {
    for (std::vector<uint32_t>* v : {&scratch.affectedStamp, &scratch.overrideStamp, &scratch.walkStamp,
                                     &scratch.oldRunGene, &scratch.newRunGene, &scratch.componentStamp}) {
      std::fill(v->begin(), v->end(), 0u);
    }
    scratch.generation = 1;
  }
  return scratch.generation;
}

}  // namespace

// Distance after one side's partners change, without altering `d`, so many changes can be tried
// against one decomposition. `d` must describe the branch with oldRow on the changed side, and
// `changed` must list every extremity whose partner differs, because others are read from the old
// reduced row. Both sides keep their gene content.
double ChangedBranchDistance(const BranchDecomposition& d, const ChangedSide& changedSide, const int* changed,
                             int changedCount, int geneCount, const SizeWeights& weights, bool useSizeWeights,
                             IncrementalScratch& scratch) {
  const int K = geneCount;
  const int side = changedSide.side;
  const int32_t* oldRow = changedSide.oldRow;
  const int32_t* newRow = changedSide.newRow;
  const int32_t* sideAbsence = changedSide.absence;
  const int32_t* otherAbsence = changedSide.otherAbsence;
  const int32_t* base[2] = {d.reduced[0].data() + K, d.reduced[1].data() + K};
  const uint8_t* mark[2] = {d.runMark[0].data() + K, d.runMark[1].data() + K};
  const int32_t* componentOf = d.componentOf.data() + K;
  const int bound = 2 * K + 1;

  // Most changes touch no run of one-sided genes: every changed extremity, and its old and new
  // partner, is of a gene both sides have. Then only the changed entries differ, no mark does,
  // and the walks start from the changed extremities alone.
  auto shared = [&](int x) { return x == 0 || (sideAbsence[std::abs(x)] == 0 && otherAbsence[std::abs(x)] == 0); };
  // More than four changes take the general path, since `removed` below has room for four
  // component numbers.
  bool touchesRuns = changedCount > 4;
  for (int k = 0; k < changedCount && !touchesRuns; ++k) {
    const int e = changed[k];
    touchesRuns = !shared(e) || !shared(oldRow[e]) || !shared(newRow[e]);
  }
  if (!touchesRuns) {
    DistanceCounters c = d.totals;
    int removed[4];
    int removedCount = 0;
    for (int k = 0; k < changedCount; ++k) {
      const int id = componentOf[changed[k]];
      bool seen = false;
      for (int r = 0; r < removedCount; ++r) seen = seen || removed[r] == id;
      // Changed extremities often share a component, which may be subtracted only once. All of
      // them belong to shared genes here, so each has a component number.
      if (seen) continue;
      removed[removedCount++] = id;
      AddComponent(c, d.components[id], -1);
    }
    auto row = [&](int s, int x) {
      if (s == side) {
        for (int k = 0; k < changedCount; ++k)
          if (changed[k] == x) return newRow[x];
      }
      return base[s][x];
    };
    auto marked = [&](int s, int x) { return mark[s][x] == 1; };
    AddNewComponents(c, changed, changedCount, bound, scratch.walkStamp.data() + K, NextGeneration(scratch), row,
                     marked);
    return DistanceFromCounters(c, weights, useSizeWeights);
  }

  // General path: runs may split, merge or move. Old runs are taken out, new ones added as
  // overrides on the reduced row, and then the components around them are replaced.
  const uint32_t now = NextGeneration(scratch);
  uint32_t* affectedStamp = scratch.affectedStamp.data() + K;
  uint32_t* overrideStamp = scratch.overrideStamp.data() + K;
  int32_t* overrideValue = scratch.overrideValue.data() + K;
  uint8_t* overrideMark = scratch.overrideMark.data() + K;
  uint32_t* walkStamp = scratch.walkStamp.data() + K;
  uint32_t* oldRunGene = scratch.oldRunGene.data();
  uint32_t* newRunGene = scratch.newRunGene.data();
  std::vector<int>& affected = scratch.affected;
  std::vector<int>& oldMembers = scratch.oldMembers;
  affected.clear();
  oldMembers.clear();

  auto oneSided = [&](int g) { return sideAbsence[g] == 0 && otherAbsence[g] == 1; };
  auto addAffected = [&](int x) {
    if (x != 0 && affectedStamp[x] != now) {
      affectedStamp[x] = now;
      affected.push_back(x);
    }
  };
  DistanceCounters c = d.totals;
  // Changes on one side can alter only that side's runs, so a single counter is adjusted.
  int& runCount = side == 0 ? c.childRunCount : c.parentRunCount;
  // The run of one-sided genes through gene g in `row`, walked as the run cutting does.
  auto walkRun = [&](const int32_t* row, int g, uint32_t* memberStamp, bool collect, int& left, int& right) {
    // Members are stamped by gene, not extremity, so a run met again through another of its genes
    // is recognised.
    memberStamp[g] = now;
    if (collect) oldMembers.push_back(g);
    bool closed = false;
    left = 0;
    right = 0;
    for (int direction = 0; direction < 2 && !closed; ++direction) {
      int x = direction == 0 ? g : -g;
      for (int step = 0; step < bound; ++step) {
        const int y = row[x];
        if (y == 0) break;
        if (direction == 0 && y == -g) {
          closed = true;
          break;
        }
        if (otherAbsence[std::abs(y)] == 1) {
          if (memberStamp[std::abs(y)] != now) {
            memberStamp[std::abs(y)] = now;
            if (collect) oldMembers.push_back(std::abs(y));
          }
          x = -y;
        } else {
          (direction == 0 ? right : left) = y;
          break;
        }
      }
    }
  };
  // Undoes what CutRuns counted for this run. Its flanks become affected because their partner or
  // mark may differ afterwards.
  auto dropOldRun = [&](int g) {
    if (oldRunGene[g] == now) return;
    int left, right;
    walkRun(oldRow, g, oldRunGene, true, left, right);
    --runCount;
    if (side == 0 && left == 0 && right == 0) --c.childOnlyChromosomeCount;
    addAffected(left);
    addAffected(right);
  };
  auto setOverride = [&](int x, int value, uint8_t runMark) {
    overrideStamp[x] = now;
    overrideValue[x] = value;
    overrideMark[x] = runMark;
  };
  // Does the work of CutRuns for one run, but writes to the stamped overrides so that the
  // decomposition stays intact.
  auto addNewRun = [&](int g) {
    if (newRunGene[g] == now) return;
    int left, right;
    walkRun(newRow, g, newRunGene, false, left, right);
    ++runCount;
    if (left != 0 && right != 0) {
      setOverride(left, right, 1);
      setOverride(right, left, 1);
    } else if (right != 0) {
      setOverride(right, 0, 1);
    } else if (left != 0) {
      setOverride(left, 0, 1);
    } else if (side == 0) {
      ++c.childOnlyChromosomeCount;
    }
    addAffected(left);
    addAffected(right);
  };

  // Runs touched by the change before it, then every run holding one of their genes or
  // touched by the change after it.
  for (int k = 0; k < changedCount; ++k) {
    const int e = changed[k];
    if (oneSided(std::abs(e))) {
      dropOldRun(std::abs(e));
    } else {
      addAffected(e);
      const int y = oldRow[e];
      if (y != 0 && oneSided(std::abs(y))) dropOldRun(std::abs(y));
    }
  }
  // All old runs must be dropped before this, so that the member list is complete. If a run 5 6 is
  // split by a shared gene, one run is subtracted and two are added back, one from each member, a
  // net gain of one.
  for (int g : oldMembers) addNewRun(g);
  for (int k = 0; k < changedCount; ++k) {
    const int e = changed[k];
    if (oneSided(std::abs(e))) {
      addNewRun(std::abs(e));
    } else {
      const int y = newRow[e];
      if (y != 0 && oneSided(std::abs(y))) addNewRun(std::abs(y));
    }
  }
  for (int x : affected) {
    // An affected extremity that is no flank of a new run takes its new partner directly and loses
    // any old mark. This has to wait until all new runs are added, as only then is it known which
    // extremities are flanks.
    if (overrideStamp[x] != now) setOverride(x, newRow[x], 0);
  }

  // The components through the affected extremities go; the new ones through them are walked
  // from their smallest extremity, as the full computation would.
  uint32_t* componentStamp = scratch.componentStamp.data();
  for (int x : affected) {
    const int id = componentOf[x];
    // Component stamps are indexed by component number; extremities without a component have
    // nothing to subtract.
    if (id < 0 || componentStamp[id] == now) continue;
    componentStamp[id] = now;
    AddComponent(c, d.components[id], -1);
  }
  // Overrides apply to the changed side alone; the other side always reads the decomposition.
  auto row = [&](int s, int x) { return s == side && overrideStamp[x] == now ? overrideValue[x] : base[s][x]; };
  auto marked = [&](int s, int x) {
    return (s == side && overrideStamp[x] == now ? overrideMark[x] : mark[s][x]) == 1;
  };
  AddNewComponents(c, affected.data(), static_cast<int>(affected.size()), bound, walkStamp, now, row, marked);
  return DistanceFromCounters(c, weights, useSizeWeights);
}

// Stamps start at 0, a value NextGeneration never returns, so nothing counts as set at first. Run
// stamps are indexed by gene and need K+1 entries, while the others need the full signed width.
IncrementalScratch MakeIncrementalScratch(int geneCount) {
  IncrementalScratch s;
  const size_t width = static_cast<size_t>(2 * geneCount + 1);
  for (std::vector<uint32_t>* v : {&s.affectedStamp, &s.overrideStamp, &s.walkStamp, &s.componentStamp}) {
    v->assign(width, 0u);
  }
  s.oldRunGene.assign(static_cast<size_t>(geneCount + 1), 0u);
  s.newRunGene.assign(static_cast<size_t>(geneCount + 1), 0u);
  s.overrideValue.assign(width, 0);
  s.overrideMark.assign(width, 0);
  // Stamping lets an extremity or gene enter these lists once per call, so the reserved space is
  // enough.
  s.affected.reserve(width);
  s.oldMembers.reserve(static_cast<size_t>(geneCount + 1));
  return s;
}

}  // namespace ancestral
