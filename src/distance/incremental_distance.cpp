#include "distance/incremental_distance.h"

#include <algorithm>
#include <cstdlib>

#include "distance/distance_walk.h"

namespace ancestral {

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
  s.affected.reserve(width);
  s.oldMembers.reserve(static_cast<size_t>(geneCount + 1));
  return s;
}

namespace {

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

// Follows the component through `from` both ways (once round, for a cycle), calling
// step(s, x, y) for every entry read: x's partner y along side s (0 at a free end). True for a
// cycle.
template <class Row, class Step>
bool WalkBothWays(int from, int bound, Row&& row, Step&& step) {
  bool cycle = false;
  for (int first = 0; first < 2 && !cycle; ++first) {
    int s = first;
    int x = from;
    for (int k = 0; k < bound; ++k) {
      const int y = row(s, x);
      step(s, x, y);
      if (y == 0) break;
      if (y == from) {
        cycle = true;
        break;
      }
      x = y;
      s = 1 - s;
    }
  }
  return cycle;
}

// The counts of a component without marks, on its steps or at its free ends: a cycle of n steps
// counts n/2 - 1, n/2 pairs, clean; a path n/2 rounded up, n/2 rounded down pairs, an odd end
// when n is odd.
ComponentCounts CleanComponent(int steps, bool cycle) {
  ComponentCounts clean;
  if (cycle) {
    clean.componentDistance = steps / 2 - 1;
    clean.unmarkedPairCount = steps / 2;
    clean.cleanCycleCount = 1;
  } else {
    clean.componentDistance = steps / 2 + steps % 2;
    clean.unmarkedPairCount = steps / 2;
    clean.oddEndCount = steps % 2;
  }
  return clean;
}

// The steps of such a component, from its counts.
int CleanSteps(const ComponentCounts& k) {
  return 2 * k.unmarkedPairCount + k.oddEndCount;
}

bool IsCleanCycle(const ComponentCounts& k) {
  return k.cleanCycleCount == 1;
}
bool IsCleanPath(const ComponentCounts& k) {
  return k.cleanCycleCount == 0 && !k.marked;
}

// Adds the components through the walk starts `starts` (none walked twice), each walked from
// its smallest extremity as the full computation walks it. A component without marks counts the
// same from any start (CleanComponent), so it is counted from the first walk along it.
template <class Row, class Marked>
void AddNewComponents(DistanceCounters& c, const int* starts, int startCount, int bound,
                      SignedRow<uint32_t> walkStamp, uint32_t now, Row&& row, Marked&& marked) {
  for (int k = 0; k < startCount; ++k) {
    const int from = starts[k];
    if (walkStamp[from] == now) continue;
    walkStamp[from] = now;
    int smallest = from;
    bool anyMarked = false;
    int steps = 0;
    const bool cycle = WalkBothWays(from, bound, row, [&](int s, int x, int y) {
      anyMarked = anyMarked || marked(s, x);
      if (y == 0) return;
      ++steps;
      if (y == from) return;
      walkStamp[y] = now;
      smallest = std::min(smallest, y);
    });
    if (anyMarked) {
      AddComponent(c, WalkComponent(smallest, bound, row, marked, [](int) {}), 1);
      continue;
    }
    AddComponent(c, CleanComponent(steps, cycle), 1);
  }
}

bool IsShared(const ChangedSide& side, int x) {
  return x == 0 || (side.absence[std::abs(x)] == 0 && side.otherAbsence[std::abs(x)] == 0);
}

// The most frequent exchange where the two structures mostly agree: adjacencies i-x and j-y
// of shared genes that both sides have, unmarked, become i-y and j-x on the changed side. Two
// clean cycles of two steps (counted 0, 1, 1) become one of four (1, 2, 1), whatever i and j are,
// so the result is the decomposition's pairJoinCounts.
bool MergesTwoSharedPairs(const SignedRow<const int32_t> base[2], const SignedRow<const uint8_t> mark[2],
                          const ChangedSide& changed, const int* e) {
  const int i = e[0], x = e[1], j = e[2], y = e[3];
  const int32_t* now = changed.newRow;
  if (i == j || i == y) return false;
  if (now[i] != y || now[y] != i || now[j] != x || now[x] != j) return false;
  for (int s = 0; s < 2; ++s) {
    if (base[s][i] != x || base[s][x] != i || base[s][j] != y || base[s][y] != j) return false;
    if (mark[s][i] | mark[s][x] | mark[s][j] | mark[s][y]) return false;
  }
  return true;
}

// More generally: adjacencies i-x and j-y of the changed side that lie on two different
// components, a clean cycle and a clean cycle or path, exchanged (i-y and j-x, or i-j and x-y).
// The cycle, of a steps (a even), is spliced into the other component, which stays clean with a
// steps more: (a/2 - 1, a/2, 1) goes, and the other gains a/2 to its distance and a/2 pairs,
// the pair join's counts again. Every extremity is of a gene both sides have.
bool JoinsACleanCycle(const BranchDecomposition& d, const ChangedSide& changed, const int* e, int K) {
  const int i = e[0], x = e[1], j = e[2], y = e[3];
  if (i == 0 || x == 0 || j == 0 || y == 0) return false;  // a free end lies on a path
  const int32_t* old = changed.oldRow;
  const int32_t* now = changed.newRow;
  if (old[i] != x || old[j] != y) return false;
  const bool crossed = now[i] == y && now[y] == i && now[j] == x && now[x] == j;
  const bool parallel = now[i] == j && now[j] == i && now[x] == y && now[y] == x;
  if (!crossed && !parallel) return false;
  const SignedRow<const int32_t> componentOf = SignedRowOf(d.componentOf, K);
  const int32_t a = componentOf[i];
  const int32_t b = componentOf[j];
  if (a < 0 || b < 0 || a == b) return false;
  const ComponentCounts& first = d.components[static_cast<size_t>(a)];
  const ComponentCounts& second = d.components[static_cast<size_t>(b)];
  return (IsCleanCycle(first) && (IsCleanCycle(second) || IsCleanPath(second))) ||
         (IsCleanCycle(second) && IsCleanPath(first));
}

// Changes that join, cut or re-attach free ends of clean components, every extremity of a gene
// both sides have: the component they make is clean, and its steps follow from the steps of the
// components they replace, so nothing is walked. On the changed side:
// - free i and j joined: two paths of m and n steps make one of m + n + 1; one path's two ends,
//   a cycle of n + 1;
// - adjacency i-x of a cycle of a steps cut: a path of a - 1;
// - i-x of a cycle of a steps cut and i joined to free j, on a path of n steps: a path of a + n.
// The counters are those RescoreSharedOnly walks to; false for any other change (a path cut in
// two is not split without a walk).
bool CleanFreeEndCounters(const BranchDecomposition& d, const DistanceCounters& totals,
                          const ChangedSide& changed, const int* e, int count, int K, DistanceCounters& out) {
  const int32_t* old = changed.oldRow;
  const int32_t* now = changed.newRow;
  const SignedRow<const int32_t> componentOf = SignedRowOf(d.componentOf, K);
  auto component = [&](int x) -> const ComponentCounts* {
    const int32_t id = componentOf[x];
    return id < 0 ? nullptr : &d.components[static_cast<size_t>(id)];
  };
  const ComponentCounts* first = nullptr;
  const ComponentCounts* second = nullptr;
  ComponentCounts made;
  if (count == 2) {
    const int i = e[0], j = e[1];
    if (i == 0 || j == 0 || i == j) return false;
    first = component(i);
    if (first == nullptr) return false;
    if (old[i] == 0 && old[j] == 0 && now[i] == j && now[j] == i) {
      second = component(j);
      if (second == nullptr || !IsCleanPath(*first) || !IsCleanPath(*second)) return false;
      if (first == second) {
        made = CleanComponent(CleanSteps(*first) + 1, true);
        second = nullptr;
      } else {
        made = CleanComponent(CleanSteps(*first) + CleanSteps(*second) + 1, false);
      }
    } else if (old[i] == j && old[j] == i && now[i] == 0 && now[j] == 0) {
      if (!IsCleanCycle(*first)) return false;
      made = CleanComponent(CleanSteps(*first) - 1, false);
    } else {
      return false;
    }
  } else if (count == 3) {
    // The extremity that leaves its partner b for the free c.
    int k = 0;
    while (k < 3 && (old[e[k]] == 0 || now[e[k]] == 0 || old[e[k]] == now[e[k]])) ++k;
    if (k == 3) return false;
    const int a = e[k], b = old[a], c = now[a];
    const int others[2] = {e[(k + 1) % 3], e[(k + 2) % 3]};
    if (!((others[0] == b && others[1] == c) || (others[0] == c && others[1] == b))) return false;
    // a, b and c are not 0: a was found with a partner before and after.
    if (old[b] != a || now[b] != 0 || old[c] != 0 || now[c] != a) return false;
    first = component(a);
    second = component(c);
    if (first == nullptr || second == nullptr || !IsCleanCycle(*first) || !IsCleanPath(*second)) return false;
    made = CleanComponent(CleanSteps(*first) + CleanSteps(*second), false);
  } else {
    return false;
  }
  out = totals;
  AddComponent(out, *first, -1);
  if (second != nullptr) AddComponent(out, *second, -1);
  AddComponent(out, made, 1);
  return true;
}

// The common case: every changed extremity, and its old and new partner, is of a gene both
// sides have. Only the changed entries differ, no run or mark does, and the components are
// walked again from the changed extremities alone.
DistanceCounters RescoreSharedOnly(const BranchDecomposition& d, const DistanceCounters& totals,
                                   const ChangedSide& changed, const int* extremities, int count, int K,
                                   IncrementalScratch& scratch) {
  const SignedRow<const int32_t> base[2] = {SignedRowOf(d.reduced[0], K), SignedRowOf(d.reduced[1], K)};
  const SignedRow<const uint8_t> mark[2] = {SignedRowOf(d.runMark[0], K), SignedRowOf(d.runMark[1], K)};
  const SignedRow<const int32_t> componentOf = SignedRowOf(d.componentOf, K);
  DistanceCounters c = totals;
  int removed[4];
  int removedCount = 0;
  for (int k = 0; k < count; ++k) {
    const int id = componentOf[extremities[k]];
    if (std::find(removed, removed + removedCount, id) != removed + removedCount) continue;
    removed[removedCount++] = id;
    AddComponent(c, d.components[id], -1);
  }
  const uint32_t now = NextGeneration(scratch);
  const SignedRow<uint32_t> changedStamp = SignedRowOf(scratch.overrideStamp, K);
  for (int k = 0; k < count; ++k) changedStamp[extremities[k]] = now;
  auto row = [&](int s, int x) {
    return s == changed.side && changedStamp[x] == now ? changed.newRow[x] : base[s][x];
  };
  auto marked = [&](int s, int x) { return mark[s][x] == 1; };
  AddNewComponents(c, extremities, count, 2 * K + 1, SignedRowOf(scratch.walkStamp, K), now, row, marked);
  return c;
}

// A change that touches runs of one-sided genes: the runs it touched before and after are cut
// again, which changes the changed side's reduced entries and marks at their flanks (kept as
// overrides), and the components through every extremity that may differ are walked again.
struct RunRecut {
  const BranchDecomposition& d;
  const ChangedSide& changed;
  const int K;
  const int bound;
  const uint32_t now;
  IncrementalScratch& scratch;
  DistanceCounters counters;
  RunRecut(const BranchDecomposition& decomposition, const DistanceCounters& totals, const ChangedSide& side,
           int geneCount, IncrementalScratch& work)
      : d(decomposition),
        changed(side),
        K(geneCount),
        bound(2 * geneCount + 1),
        now(NextGeneration(work)),
        scratch(work),
        counters(totals) {
    scratch.affected.clear();
    scratch.oldMembers.clear();
  }

  // The scratch rows by extremity.
  SignedRow<uint32_t> AffectedStamp() { return SignedRowOf(scratch.affectedStamp, K); }
  SignedRow<uint32_t> OverrideStamp() { return SignedRowOf(scratch.overrideStamp, K); }

  bool OneSided(int g) const { return changed.absence[g] == 0 && changed.otherAbsence[g] == 1; }
  int& RunCount() { return changed.side == 0 ? counters.childRunCount : counters.parentRunCount; }

  void AddAffected(int x) {
    if (x != 0 && AffectedStamp()[x] != now) {
      AffectedStamp()[x] = now;
      scratch.affected.push_back(x);
    }
  }
  void SetOverride(int x, int value, uint8_t mark) {
    OverrideStamp()[x] = now;
    SignedRowOf(scratch.overrideValue, K)[x] = value;
    SignedRowOf(scratch.overrideMark, K)[x] = mark;
  }
  // The run through gene g in `row`, its genes stamped in `memberStamp` (and, with `collect`,
  // listed in oldMembers).
  RunEnds StampRun(const int32_t* row, int g, uint32_t* memberStamp, bool collect) {
    auto member = [&](int gene) {
      if (memberStamp[gene] == now) return;
      memberStamp[gene] = now;
      if (collect) scratch.oldMembers.push_back(gene);
    };
    member(g);
    return WalkRun(row, changed.otherAbsence, g, bound, member);
  }
  void DropOldRun(int g) {
    if (scratch.oldRunGene[g] == now) return;
    const RunEnds ends = StampRun(changed.oldRow, g, scratch.oldRunGene.data(), true);
    --RunCount();
    if (changed.side == 0 && ends.left == 0 && ends.right == 0) --counters.childOnlyChromosomeCount;
    AddAffected(ends.left);
    AddAffected(ends.right);
  }
  void AddNewRun(int g) {
    if (scratch.newRunGene[g] == now) return;
    const RunEnds ends = StampRun(changed.newRow, g, scratch.newRunGene.data(), false);
    ++RunCount();
    if (ends.left != 0 && ends.right != 0) {
      SetOverride(ends.left, ends.right, 1);
      SetOverride(ends.right, ends.left, 1);
    } else if (ends.right != 0) {
      SetOverride(ends.right, 0, 1);
    } else if (ends.left != 0) {
      SetOverride(ends.left, 0, 1);
    } else if (changed.side == 0) {
      ++counters.childOnlyChromosomeCount;
    }
    AddAffected(ends.left);
    AddAffected(ends.right);
  }

  // The runs the change touched before it, then every run holding one of their genes or
  // touched by the change after it.
  void RecutRuns(const int* extremities, int count) {
    for (int k = 0; k < count; ++k) {
      const int e = extremities[k];
      if (OneSided(std::abs(e))) {
        DropOldRun(std::abs(e));
        continue;
      }
      AddAffected(e);
      const int y = changed.oldRow[e];
      if (y != 0 && OneSided(std::abs(y))) DropOldRun(std::abs(y));
    }
    for (int g : scratch.oldMembers) AddNewRun(g);
    for (int k = 0; k < count; ++k) {
      const int e = extremities[k];
      const int y = OneSided(std::abs(e)) ? e : changed.newRow[e];
      if (y != 0 && OneSided(std::abs(y))) AddNewRun(std::abs(y));
    }
    for (int x : scratch.affected) {
      if (OverrideStamp()[x] != now) SetOverride(x, changed.newRow[x], 0);
    }
  }

  // The components through the affected extremities go; the new ones through them come.
  void RewalkComponents() {
    for (int x : scratch.affected) {
      const int id = SignedRowOf(d.componentOf, K)[x];
      if (id < 0 || scratch.componentStamp[id] == now) continue;
      scratch.componentStamp[id] = now;
      AddComponent(counters, d.components[id], -1);
    }
    const int side = changed.side;
    const SignedRow<const uint32_t> overrideStamp = OverrideStamp();
    const SignedRow<const int32_t> overrideValue = SignedRowOf(scratch.overrideValue, K);
    const SignedRow<const uint8_t> overrideMark = SignedRowOf(scratch.overrideMark, K);
    const SignedRow<const int32_t> reduced[2] = {SignedRowOf(d.reduced[0], K), SignedRowOf(d.reduced[1], K)};
    const SignedRow<const uint8_t> runMark[2] = {SignedRowOf(d.runMark[0], K), SignedRowOf(d.runMark[1], K)};
    auto overridden = [&](int s, int x) { return s == side && overrideStamp[x] == now; };
    auto row = [&](int s, int x) { return overridden(s, x) ? overrideValue[x] : reduced[s][x]; };
    auto marked = [&](int s, int x) { return (overridden(s, x) ? overrideMark[x] : runMark[s][x]) == 1; };
    AddNewComponents(counters, scratch.affected.data(), static_cast<int>(scratch.affected.size()), bound,
                     SignedRowOf(scratch.walkStamp, K), now, row, marked);
  }
};

// Whether ChangedBranchCounts of this change reads nothing but the components through the changed
// extremities: every one of them, and their partners before and after, is of a gene both sides
// have, so no run is cut again.
bool ReadsOnlyItsComponents(const ChangedSide& side, const int* changed, int changedCount) {
  for (int k = 0; k < changedCount; ++k) {
    const int e = changed[k];
    if (!IsShared(side, e) || !IsShared(side, side.oldRow[e]) || !IsShared(side, side.newRow[e])) {
      return false;
    }
  }
  return true;
}

}  // namespace

DistanceCounters TotalsWithLoneGene(const DistanceCounters& totals, int side) {
  DistanceCounters c = totals;
  if (side == 0) {
    ++c.childRunCount;
    ++c.childOnlyChromosomeCount;
  } else {
    ++c.parentRunCount;
  }
  return c;
}

bool AddLoneSharedGene(BranchDecomposition& d, int side, int g, const int32_t* otherRow,
                       const int32_t* absence, int K, const SizeWeights& weights, bool useSizeWeights,
                       LoneGeneUndo& undo) {
  const int o = 1 - side;
  const int bound = 2 * K + 1;
  const SignedRow<int32_t> reduced[2] = {SignedRowOf(d.reduced[0], K), SignedRowOf(d.reduced[1], K)};
  const SignedRow<uint8_t> runMark[2] = {SignedRowOf(d.runMark[0], K), SignedRowOf(d.runMark[1], K)};
  const SignedRow<int32_t> componentOf = SignedRowOf(d.componentOf, K);
  // The run through g of the genes the other end has and this side lacked, seen from g: the
  // part after its head and the part before its tail, each up to its flank.
  int flank[2] = {0, 0};
  bool partHasGenes[2] = {false, false};
  bool closed = false;
  for (int direction = 0; direction < 2 && !closed; ++direction) {
    int x = direction == 0 ? g : -g;
    for (int step = 0; step < bound; ++step) {
      const int y = otherRow[x];
      if (y == 0) break;
      // A row that is not a pairing (a gene written twice in a species) has no such run.
      if (y == x || otherRow[y] != x) return false;
      if (y == -g) {
        closed = true;
        break;
      }
      if (absence[std::abs(y)] != 1) {
        flank[direction] = y;
        break;
      }
      partHasGenes[direction] = true;
      x = -y;
    }
  }
  // The decomposition must hold that run as cut: its flanks joined, marked, on components.
  if (!closed) {
    for (int k = 0; k < 2; ++k) {
      const int f = flank[k];
      if (f != 0 && (reduced[o][f] != flank[1 - k] || runMark[o][f] != 1 || componentOf[f] < 0)) return false;
    }
  }
  undo.totals = d.totals;
  undo.result = d.result;
  undo.pairJoinCounts = d.pairJoinCounts;
  undo.componentCount = d.components.size();
  undo.entries.clear();
  undo.componentOf.clear();
  DistanceCounters& c = d.totals;
  int& runCount = o == 0 ? c.childRunCount : c.parentRunCount;
  // That run goes, with the components through its flanks.
  --runCount;
  if (o == 0 && flank[0] == 0 && flank[1] == 0) --c.childOnlyChromosomeCount;
  for (int k = 0; k < 2; ++k) {
    if (flank[k] == 0) continue;
    const int id = componentOf[flank[k]];
    if (k == 1 && flank[0] != 0 && componentOf[flank[0]] == id) continue;
    AddComponent(c, d.components[static_cast<size_t>(id)], -1);
  }
  auto set = [&](int s, int x, int32_t value, uint8_t mark) {
    undo.entries.push_back({s, x, reduced[s][x], runMark[s][x]});
    reduced[s][x] = value;
    runMark[s][x] = mark;
  };
  set(side, g, 0, 0);
  set(side, -g, 0, 0);
  // What is left of the run on each side of g is a run flanked by g, or g's neighbour is shared.
  if (closed) {
    set(o, g, -g, partHasGenes[0] ? 1 : 0);
    set(o, -g, g, partHasGenes[0] ? 1 : 0);
    if (partHasGenes[0]) ++runCount;
  } else {
    for (int k = 0; k < 2; ++k) {
      const int end = k == 0 ? g : -g;
      const uint8_t mark = partHasGenes[k] ? 1 : 0;
      if (partHasGenes[k]) ++runCount;
      set(o, end, flank[k], mark);
      if (flank[k] != 0) set(o, flank[k], end, mark);
    }
  }
  // The components through the flanks and g, each walked from its smallest extremity.
  auto row = [&](int s, int x) { return reduced[s][x]; };
  auto marked = [&](int s, int x) { return runMark[s][x] == 1; };
  const auto firstNew = static_cast<int32_t>(d.components.size());
  for (int start : {flank[0], flank[1], g, -g}) {
    if (start == 0 || componentOf[start] >= firstNew) continue;
    int smallest = start;
    WalkBothWays(start, bound, row, [&](int, int, int y) {
      if (y != 0) smallest = std::min(smallest, y);
    });
    const auto id = static_cast<int32_t>(d.components.size());
    const ComponentCounts counts = WalkComponent(smallest, bound, row, marked, [&](int y) {
      undo.componentOf.emplace_back(y, componentOf[y]);
      componentOf[y] = id;
    });
    d.components.push_back(counts);
    AddComponent(c, counts, 1);
  }
  d.result = DistanceFromCounters(c, weights, useSizeWeights);
  d.pairJoinCounts = PairJoinCounts(c);
  return true;
}

void RemoveLoneSharedGene(BranchDecomposition& d, const LoneGeneUndo& undo) {
  const int K = static_cast<int>(d.componentOf.size() / 2);
  const SignedRow<int32_t> componentOf = SignedRowOf(d.componentOf, K);
  for (auto it = undo.componentOf.rbegin(); it != undo.componentOf.rend(); ++it)
    componentOf[it->first] = it->second;
  for (auto it = undo.entries.rbegin(); it != undo.entries.rend(); ++it) {
    SignedRowOf(d.reduced[it->side], K)[it->extremity] = it->reduced;
    SignedRowOf(d.runMark[it->side], K)[it->extremity] = it->runMark;
  }
  d.components.resize(undo.componentCount);
  d.totals = undo.totals;
  d.result = undo.result;
  d.pairJoinCounts = undo.pairJoinCounts;
}

namespace {

bool OnlyChangedSideHas(const ChangedSide& side, int x) {
  return x != 0 && side.absence[std::abs(x)] == 0 && side.otherAbsence[std::abs(x)] == 1;
}

}  // namespace

bool InsertionLengthensRun(const ChangedSide& side, int e, int x) {
  return OnlyChangedSideHas(side, e) || OnlyChangedSideHas(side, x);
}

// g itself, a neighbour of its own in a circle alone, is absent after the change: that run goes.
bool RemovalShortensRun(const ChangedSide& side, int, int a, int b) {
  return OnlyChangedSideHas(side, a) || OnlyChangedSideHas(side, b);
}

void FlagChangedComponents(const BranchDecomposition& now, const BranchDecomposition& before,
                           std::vector<uint8_t>& changed) {
  changed.assign(now.components.size(), 0);
  for (size_t x = 0; x < now.componentOf.size(); ++x) {
    bool same = true;
    for (int s = 0; s < 2; ++s) {
      same = same && now.reduced[s][x] == before.reduced[s][x] && now.runMark[s][x] == before.runMark[s][x];
    }
    const int32_t id = now.componentOf[x];
    if ((!same || before.componentOf[x] < 0) && id >= 0) changed[static_cast<size_t>(id)] = 1;
  }
}

namespace {

// A free end joined to a free end of a chromosome that is one run of genes only the changed side
// has (a fragment the other end lacks whole): no run is cut anew, no other gene's entry changes,
// and nothing is walked.
// - Two such fragments become one: a run and, on the child's side, a whole chromosome less (none
//   when the two ends are of one fragment, which closes).
// - A shared free end i: the fragment's run is now flanked by i, so on the child's side it is a
//   whole chromosome no more, and i's reduced entry stays free but is marked. i's path, clean with
//   n steps, keeps the counts of a clean path of n steps with that one free end marked (whichever
//   end the walk reaches it from, the marked end settles it and the other settles by parity), and
//   is marked on the child's side when the changed side is the child.
// False for any other change.
bool JoinsAWholeOneSidedFragment(const BranchDecomposition& d, const DistanceCounters& totals,
                                 const ChangedSide& changed, const int* e, int count, int K,
                                 DistanceCounters& out) {
  if (count != 2) return false;
  const int32_t* old = changed.oldRow;
  const int32_t* now = changed.newRow;
  int i = e[0], j = e[1];
  if (i == 0 || j == 0 || i == j || old[i] != 0 || old[j] != 0 || now[i] != j || now[j] != i) return false;
  if (!OnlyChangedSideHas(changed, j)) std::swap(i, j);
  if (!OnlyChangedSideHas(changed, j)) return false;
  // j's fragment, with whether i ends it too.
  bool iInIt = std::abs(i) == std::abs(j);
  const RunEnds ends = WalkRun(old, changed.otherAbsence, std::abs(j), 2 * K + 1,
                               [&](int gene) { iInIt = iInIt || gene == std::abs(i); });
  if (ends.left != 0 || ends.right != 0 || ends.closed) return false;
  int& runs = changed.side == 0 ? out.childRunCount : out.parentRunCount;
  out = totals;
  if (OnlyChangedSideHas(changed, i)) {
    const RunEnds other = WalkRun(old, changed.otherAbsence, std::abs(i), 2 * K + 1, [](int) {});
    if (other.left != 0 || other.right != 0 || other.closed) return false;
    if (iInIt) return true;
    --runs;
    if (changed.side == 0) --out.childOnlyChromosomeCount;
    return true;
  }
  if (!IsShared(changed, i)) return false;
  const int32_t id = SignedRowOf(d.componentOf, K)[i];
  if (id < 0) return false;
  const ComponentCounts& path = d.components[static_cast<size_t>(id)];
  if (!IsCleanPath(path)) return false;
  ComponentCounts made = CleanComponent(CleanSteps(path), false);
  made.marked = true;
  made.childMarkedComponentCount = changed.side == 0 ? 1 : 0;
  AddComponent(out, path, -1);
  AddComponent(out, made, 1);
  if (changed.side == 0) --out.childOnlyChromosomeCount;
  return true;
}

TermCounts ChangedCounts(const BranchDecomposition& d, const DistanceCounters& totals,
                         const TermCounts& pairJoin, const ChangedSide& changedSide, const int* changed,
                         int changedCount, int geneCount, IncrementalScratch& scratch) {
  if (changedCount == 4 && IsShared(changedSide, changed[0]) && IsShared(changedSide, changed[1]) &&
      IsShared(changedSide, changed[2]) && IsShared(changedSide, changed[3])) {
    const int K = geneCount;
    const SignedRow<const int32_t> base[2] = {SignedRowOf(d.reduced[0], K), SignedRowOf(d.reduced[1], K)};
    const SignedRow<const uint8_t> mark[2] = {SignedRowOf(d.runMark[0], K), SignedRowOf(d.runMark[1], K)};
    if (MergesTwoSharedPairs(base, mark, changedSide, changed)) return pairJoin;
    if (JoinsACleanCycle(d, changedSide, changed, K)) return pairJoin;
  }
  if (ReadsOnlyItsComponents(changedSide, changed, changedCount)) {
    DistanceCounters counters;
    if (CleanFreeEndCounters(d, totals, changedSide, changed, changedCount, geneCount, counters)) {
      return TermCountsOf(counters);
    }
    return TermCountsOf(RescoreSharedOnly(d, totals, changedSide, changed, changedCount, geneCount, scratch));
  }
  DistanceCounters counters;
  if (JoinsAWholeOneSidedFragment(d, totals, changedSide, changed, changedCount, geneCount, counters)) {
    return TermCountsOf(counters);
  }
  RunRecut recut(d, totals, changedSide, geneCount, scratch);
  recut.RecutRuns(changed, changedCount);
  recut.RewalkComponents();
  return TermCountsOf(recut.counters);
}

}  // namespace

namespace {

// The lowest gene of the whole one-sided fragment through gene g of `row`, 0 when g's run has a
// shared flank or closes.
int WholeFragment(const int32_t* row, const int32_t* otherAbsence, int g, int K) {
  int lowest = g;
  const RunEnds ends =
      WalkRun(row, otherAbsence, g, 2 * K + 1, [&](int gene) { lowest = std::min(lowest, gene); });
  return ends.left != 0 || ends.right != 0 || ends.closed ? 0 : lowest;
}

}  // namespace

MeetingRow MeetingRowOf(const BranchDecomposition& d, const int32_t* row, const int32_t* otherAbsence, int i,
                        int geneCount) {
  MeetingRow meeting;
  if (!d.pairings) return meeting;
  const int x = row[i];
  if (otherAbsence[std::abs(i)] != 0) {
    meeting.fragment = WholeFragment(row, otherAbsence, std::abs(i), geneCount);
    return meeting;
  }
  if (x != 0 && otherAbsence[std::abs(x)] != 0) return meeting;
  const int32_t id = SignedRowOf(d.componentOf, geneCount)[i];
  if (id < 0) return meeting;
  const ComponentCounts& k = d.components[static_cast<size_t>(id)];
  meeting.component = id;
  meeting.cycle = IsCleanCycle(k);
  meeting.marked = !IsCleanCycle(k) && !IsCleanPath(k);
  return meeting;
}

int MeetingClassOf(const BranchDecomposition& d, const int32_t* row, const int32_t* otherAbsence, int j,
                   int geneCount, int& fragment) {
  fragment = 0;
  if (!d.pairings) return -1;
  const int y = row[j];
  if (otherAbsence[std::abs(j)] != 0) {
    if (y != 0) return -1;
    fragment = WholeFragment(row, otherAbsence, std::abs(j), geneCount);
    return fragment != 0 ? kWholeFragment : -1;
  }
  if (y != 0 && otherAbsence[std::abs(y)] != 0) return -1;
  const int32_t id = SignedRowOf(d.componentOf, geneCount)[j];
  if (id < 0) return -1;
  const ComponentCounts& k = d.components[static_cast<size_t>(id)];
  if (y == 0) return IsCleanPath(k) ? (CleanSteps(k) % 2 == 0 ? kEvenPathEnd : kOddPathEnd) : -1;
  if (IsCleanCycle(k)) return kCycleAdjacency;
  return IsCleanPath(k) ? kPathAdjacency : -1;
}

TermCounts ChangedBranchCounts(const BranchDecomposition& d, const ChangedSide& changedSide,
                               const int* changed, int changedCount, int geneCount,
                               IncrementalScratch& scratch) {
  return ChangedCounts(d, d.totals, d.pairJoinCounts, changedSide, changed, changedCount, geneCount, scratch);
}

TermCounts ChangedBranchCounts(const BranchDecomposition& d, const DistanceCounters& totals,
                               const ChangedSide& changedSide, const int* changed, int changedCount,
                               int geneCount, IncrementalScratch& scratch) {
  return ChangedCounts(d, totals, PairJoinCounts(totals), changedSide, changed, changedCount, geneCount,
                       scratch);
}

double ChangedBranchDistance(const BranchDecomposition& d, const ChangedSide& changedSide, const int* changed,
                             int changedCount, int geneCount, const SizeWeights& weights, bool useSizeWeights,
                             IncrementalScratch& scratch) {
  return DistanceFromTermCounts(
      ChangedBranchCounts(d, changedSide, changed, changedCount, geneCount, scratch), weights,
      useSizeWeights);
}

}  // namespace ancestral
