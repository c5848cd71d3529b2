// The distance of a decomposed branch after one of its two nodes changed only adjacencies:
// the runs and components the change reaches are walked again, the rest is taken from the
// decomposition. The counters, and so the double, are those of the full computation.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "distance/distance.h"

namespace ancestral {

// Working arrays, stamped with a generation instead of cleared between calls.
struct IncrementalScratch {
  uint32_t generation = 0;
  std::vector<uint32_t> affectedStamp, overrideStamp, walkStamp, componentStamp;  // per extremity
  std::vector<uint32_t> oldRunGene, newRunGene;                                   // per gene
  std::vector<int32_t> overrideValue;  // the changed side's reduced row where it differs
  std::vector<uint8_t> overrideMark;
  std::vector<int> affected;    // extremities whose reduced entry or mark may differ
  std::vector<int> oldMembers;  // genes of the runs that the change touched
};

IncrementalScratch MakeIncrementalScratch(int geneCount);

// The side of a branch whose node changed only adjacencies (its gene content is the same).
struct ChangedSide {
  int side;                     // 0: the branch's child, 1: its parent
  const int32_t* oldRow;        // the node's partner row before the change
  const int32_t* newRow;        // and after it
  const int32_t* absence;       // the node's absence row
  const int32_t* otherAbsence;  // the other end's absence row
};

// The term counts of a decomposed branch after one side's row changed at the extremities
// `changed` (their entries, and only theirs, differ; at most four, as a move changes). Requires
// both reduced rows of the decomposition to be pairings.
TermCounts ChangedBranchCounts(const BranchDecomposition& decomposition, const ChangedSide& changedSide,
                               const int* changed, int changedCount, int geneCount,
                               IncrementalScratch& scratch);

// The same for a branch that differs from `decomposition` only in its totals, which are
// `totals`: one side has a gene more, with both its entries 0, that the other side lacks (it
// adds a run of its own and cuts nothing else), so the rows, marks and components are those of
// the decomposition.
TermCounts ChangedBranchCounts(const BranchDecomposition& decomposition, const DistanceCounters& totals,
                               const ChangedSide& changedSide, const int* changed, int changedCount,
                               int geneCount, IncrementalScratch& scratch);

// Those totals: the decomposition's `totals` with that gene on side `side` (0: the branch's child,
// 1: its parent), a run of its own, and for the child a whole chromosome of its own.
DistanceCounters TotalsWithLoneGene(const DistanceCounters& totals, int side);

// What AddLoneSharedGene changed in a decomposition, to put it back.
struct LoneGeneUndo {
  DistanceCounters totals;
  double result = 0.0;
  TermCounts pairJoinCounts;
  size_t componentCount = 0;
  struct Entry {
    int side, extremity;
    int32_t reduced;
    uint8_t runMark;
  };
  std::vector<Entry> entries;
  std::vector<std::pair<int, int32_t>> componentOf;  // extremity, its component before
};

// The decomposition of the branch after side `side` gains gene g alone (both its entries 0)
// where the other end has g: `d`, the branch decomposed without g (pairings, as the incremental
// form requires), changed in place. The run of the other end's row (`otherRow`) that held g is
// cut again on both sides of g, and the components through its flanks and through g are walked
// again; the counts, rows and marks are those of the full computation (the new components
// are numbered after the old ones). `absence` is the side's absence row with g present.
// Returns false, leaving `d` as it was, where the other end's row is not a pairing along that
// run or `d` does not hold the run as cut: then the base must be decomposed afresh.
bool AddLoneSharedGene(BranchDecomposition& d, int side, int g, const int32_t* otherRow,
                       const int32_t* absence, int geneCount, const SizeWeights& weights, bool useSizeWeights,
                       LoneGeneUndo& undo);

// Gives `d` back as it was before AddLoneSharedGene.
void RemoveLoneSharedGene(BranchDecomposition& d, const LoneGeneUndo& undo);

// Two changes of gene content that leave every count of a branch as it is, where the other end
// lacks gene g: g put in beside extremity e (between e and its partner x, 0 when e was free),
// and g taken out from between its neighbours a and b (0 for a chromosome end), when one of them
// is of a gene that the changed side has and the other end lacks. g lengthens or shortens that
// run of one-sided genes, whose flanks stay, so the reduced rows, marks and components are the
// same. `side` holds the rows after the change.
bool InsertionLengthensRun(const ChangedSide& side, int e, int x);
bool RemovalShortensRun(const ChangedSide& side, int g, int a, int b);

// Flags, per component of `now`, those holding an extremity whose reduced entry or run mark on
// either side differs in `before` (a decomposition of the same branch, whose ends may have had
// other genes), or that lay on no component there. The other components are exactly components
// of `before` too.
void FlagChangedComponents(const BranchDecomposition& now, const BranchDecomposition& before,
                           std::vector<uint8_t>& changed);

// Classes of moves that change a branch alike: moves on the changed side's row that change the
// adjacency i-x (x 0 when i is free) and meet an extremity j elsewhere (a free j joined to i, or
// an adjacency j-y exchanged with i-x into i-y, j-x). Two moves of the same row (i, x) and class
// have the same counts:
// - clean: i, x, j and y are of genes both sides have, on two different clean components. The
//   components the move makes are clean, with steps that add up from i's component and j's (a
//   cycle spliced in whole, a path joined at its free end, or, when i's component is a cycle, a
//   path spliced into anywhere). A clean component's counts grow linearly in its steps within
//   each parity, and a cycle's steps are even, so the change depends on j's component only
//   through its kind and, for a path joined at its end, the parity of its steps.
// - marked row: i's component has marks, j is a free end of a clean path of shared genes (i free:
//   a join; otherwise a re-attach). That path is joined at its end to the piece of i's component
//   that ends at i, which the row fixes; the marks stay where they were, and the unmarked steps
//   added count by their parity alone, as above. (Not an exchange with a clean cycle: spliced
//   into a marked cycle, it can change where the cycle's walk starts, and with it the counts.)
// - fragment: j is a free end of a chromosome that is one run of genes only the changed side has.
//   That whole fragment lies on no component; joined to i it only merges with i's run (or gains
//   i as a flank), whichever fragment it is, unless it is i's own.
// The decomposition's rows must be pairings.
enum MeetingClass {
  kEvenPathEnd,     // a free j on a clean path of even steps
  kOddPathEnd,      // of odd steps
  kCycleAdjacency,  // j-y on a clean cycle
  kPathAdjacency,   // j-y on a clean path, for a row on a cycle
  kWholeFragment,
  kMeetingClasses
};

struct MeetingRow {
  int32_t component = -1;  // i's component, when i and x are shared
  bool cycle = false;      // it is a clean cycle
  bool marked = false;     // it is not clean
  int fragment = 0;        // the whole fragment i lies in (its lowest gene), 0 for none
};

// `row` is the changed side's partner row, `otherAbsence` the other end's absence row.
MeetingRow MeetingRowOf(const BranchDecomposition& d, const int32_t* row, const int32_t* otherAbsence, int i,
                        int geneCount);

// The class of a move meeting present extremity j, and the whole fragment j ends (its lowest
// gene, 0 for none); -1 for none.
int MeetingClassOf(const BranchDecomposition& d, const int32_t* row, const int32_t* otherAbsence, int j,
                   int geneCount, int& fragment);

// Whether the move of `row` meeting j, of class `meetingClass`, on component `component` (-1 for
// none) and ending `fragment`, has its class's counts.
inline bool RowMeets(const MeetingRow& row, int meetingClass, int32_t component, int fragment) {
  if (meetingClass == kWholeFragment) return fragment != row.fragment;
  if (meetingClass < 0 || row.component < 0 || component == row.component) return false;
  if (row.marked) return meetingClass == kEvenPathEnd || meetingClass == kOddPathEnd;
  return meetingClass != kPathAdjacency || row.cycle;
}

// Its term.
double ChangedBranchDistance(const BranchDecomposition& decomposition, const ChangedSide& changedSide,
                             const int* changed, int changedCount, int geneCount, const SizeWeights& weights,
                             bool useSizeWeights, IncrementalScratch& scratch);

}  // namespace ancestral
