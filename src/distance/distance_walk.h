// The two walks that the full and the incremental branch distance share: along a run of genes
// only one side has, and along a component of the reduced rows. Internal to distance/.
#pragma once
#include <cstdint>
#include <cstdlib>

#include "distance/distance.h"

namespace ancestral {

// Where a run of one-sided genes ends: the shared extremities that flank it (0 where the
// chromosome ends instead), or closed when the run is a whole circular chromosome.
struct RunEnds {
  int left = 0;
  int right = 0;
  bool closed = false;
};

// The maximal run through gene g of `partner`'s row whose genes `otherAbsence` marks absent:
// forward from the head +g, then, unless it closed, backward from the tail -g. `member(gene)`
// is called for every other gene of the run. Bounded by `bound` steps each way.
template <class Member>
RunEnds WalkRun(const int32_t* partner, const int32_t* otherAbsence, int g, int bound, Member&& member) {
  RunEnds ends;
  for (int direction = 0; direction < 2 && !ends.closed; ++direction) {
    int x = direction == 0 ? g : -g;
    for (int step = 0; step < bound; ++step) {
      const int y = partner[x];
      if (y == 0) break;
      if (direction == 0 && y == -g) {
        ends.closed = true;
        break;
      }
      if (otherAbsence[std::abs(y)] != 1) {
        (direction == 0 ? ends.right : ends.left) = y;
        break;
      }
      member(std::abs(y));
      x = -y;
    }
  }
  return ends;
}

inline void AddComponent(DistanceCounters& c, const ComponentCounts& k, int sign) {
  c.componentDistance += sign * k.componentDistance;
  c.unmarkedPairCount += sign * k.unmarkedPairCount;
  c.cleanCycleCount += sign * k.cleanCycleCount;
  c.oddEndCount += sign * k.oddEndCount;
  c.markedPathCorrection += sign * k.markedPathCorrection;
  c.childMarkedComponentCount += sign * k.childMarkedComponentCount;
}

// How many ends of a path have been settled: counted as an odd end, or ending on a mark.
enum SettledEnds { kNoEndSettled = 0, kOneEndSettled = 1, kBothEndsSettled = 2 };

// The running state of one component's walk.
struct ComponentWalk {
  ComponentCounts counts;
  int steps = 0;
  int stretch = 0;                      // parity of the unmarked steps since the last marked one
  int lead = 0;                         // parity of the unmarked steps before the first marked one
  bool clean = true;                    // no marked step met yet
  bool sideMarked[2] = {false, false};  // a marked step on the child's side, on the parent's
  int settled = kNoEndSettled;

  // One step along side s. Walking backward, the first marked step after an odd unmarked
  // stretch settles the first end: that stretch ran on from the forward walk's start.
  void Step(int s, bool marked, bool backward) {
    if (!marked) {
      stretch = 1 - stretch;
      if (clean && !backward) lead = 1 - lead;
      if (stretch == 0) ++counts.unmarkedPairCount;
    } else {
      if (backward && clean && stretch == 1 && settled == kNoEndSettled) SettleOddEnd(kOneEndSettled);
      stretch = 0;
      clean = false;
      sideMarked[s] = true;
    }
    ++steps;
  }
  // The step that returns to the start: the component is a cycle.
  void CloseCycle(int s, bool marked) {
    if (!marked) {
      stretch = 1 - stretch;
      if (clean) ++counts.cleanCycleCount;
      if (stretch == 0) ++counts.unmarkedPairCount;
    } else {
      sideMarked[s] = true;
    }
    ++steps;
    counts.componentDistance += steps / 2 - 1;
  }
  void SettleOddEnd(int nowSettled) {
    ++counts.oddEndCount;
    settled = nowSettled;
  }
  // The forward walk stopped at a free extremity of side s.
  void FirstEnd(int s, bool marked) {
    if (marked) {
      settled = kOneEndSettled;
      sideMarked[s] = true;
    } else if (!clean && stretch == 1) {
      SettleOddEnd(kOneEndSettled);
    }
  }
  // The backward walk stopped at a free extremity of side s: the path is complete.
  void SecondEnd(int s, bool marked) {
    if (marked) {
      ++settled;
      sideMarked[s] = true;
      if (clean && stretch == 1 && settled == kOneEndSettled) SettleOddEnd(kBothEndsSettled);
    } else if (stretch == 1) {
      ++counts.oddEndCount;
      if (!clean) {
        ++settled;
      } else if (settled == kOneEndSettled) {
        settled = kBothEndsSettled;
      }
    }
    counts.componentDistance += steps / 2 + steps % 2;
    const bool anyMarked = sideMarked[0] || sideMarked[1];
    if (anyMarked &&
        ((steps % 2 == 0 && settled == kNoEndSettled) || (steps % 2 == 1 && settled < kBothEndsSettled))) {
      ++counts.markedPathCorrection;
    }
  }
};

// Follows the component from x along side s, alternating sides, until a free extremity or, going
// forward, the start again. Returns true when it closed a cycle; `x` and `s` end at the free
// extremity otherwise.
template <class Row, class Marked, class Visit>
bool WalkDirection(ComponentWalk& w, int start, int bound, bool backward, int& s, int& x, Row&& row,
                   Marked&& marked, Visit&& visit) {
  for (int step = 0; step < bound; ++step) {
    const int y = row(s, x);
    if (y == 0) return false;
    if (!backward && y == start) {
      w.CloseCycle(s, marked(s, x));
      return true;
    }
    w.Step(s, marked(s, x), backward);
    visit(y);
    x = y;
    s = 1 - s;
  }
  return false;
}

// One component of the reduced rows, walked from `start` (its smallest extremity): forward
// along the child's side first, then, for a path, backward from the start along the parent's
// side. `row(s, x)` reads reduced row s, `marked(s, x)` its run mark; `visit(y)` is called for
// the start and every extremity reached.
template <class Row, class Marked, class Visit>
ComponentCounts WalkComponent(int start, int bound, Row&& row, Marked&& marked, Visit&& visit) {
  ComponentWalk w;
  visit(start);
  int s = 0;
  int x = start;
  if (!WalkDirection(w, start, bound, false, s, x, row, marked, visit)) {
    w.FirstEnd(s, marked(s, x));
    s = 1;
    x = start;
    w.stretch = w.lead;
    WalkDirection(w, start, bound, true, s, x, row, marked, visit);
    w.SecondEnd(s, marked(s, x));
  }
  if (w.sideMarked[0]) ++w.counts.childMarkedComponentCount;
  w.counts.marked = w.sideMarked[0] || w.sideMarked[1];
  return w.counts;
}

}  // namespace ancestral
