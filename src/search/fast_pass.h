// The move pass scored incrementally and in parallel, with the same result as MovePass.
//
// A candidate changes one node's rows, so only that node's branch and its children's branches
// change. Their distances are computed from each branch's decomposition, cached at the start
// of the pass: when only adjacencies changed, just the runs and components through the changed
// extremities are walked again; otherwise the branch is computed afresh.
//
// A candidate's TreeCost must be the double of the full sum: it restarts from the cached
// running total before its first changed branch and adds every later term in the same order.
// That exact sum is formed only for candidates that may beat the best so far; the others are
// ruled out by a cheap estimate (the total plus the changed terms' differences) whose error is
// far below the margin used.
//
// A gene insertion changes the gene content, but beside a present extremity it differs from the
// same gene inserted alone only in adjacencies: its branches are derived from those of that
// base. On a branch whose other end lacks the gene too, the base is the branch's decomposition
// with one run more; otherwise it is decomposed once per absent gene.
//
// A node's candidates and their changed branch terms depend only on the rows of the node, its
// parent and its children. They are kept from one pass to the next, with the rows they were
// computed from; each pass compares the rows and the branches' decompositions with those:
// - a branch whose two ends kept their rows is clean; one whose ends changed adjacencies or genes
//   has its new decomposition's components flagged where the reduced rows or marks differ or
//   that were not components before (the others are components of the old decomposition too);
// - a node whose rows and branches are unchanged keeps its columns;
// - otherwise each column that may differ is spliced: a move keeps its change if what it reads
//   is unchanged (the components through its extremities, and the runs of one-sided genes it
//   cuts again with the components through their flanks), and of the node's moves, those
//   touching none of the extremities whose entries or presence changed are the same moves in the
//   same order before and after, but for the removals of genes a child gained or lost (the node's
//   removals follow its children's genes; on a branch to another node nothing else of such a gene
//   changes). Only the other moves are computed (and the insertions of a gene whose run in the
//   other end changed, or whose presence changed at either end), found with their positions by
//   AdjacencyMovesTouching, GeneRemovalsWhere and GeneInsertionsWhere, met with the node's rows
//   and genes before the change and after it; a pass then costs about the extremities touched
//   times the node's extremities, not their square.
//
// Whether computed afresh or met again in a splice, the moves of one row that fall in one class
// (MeetingClassOf: what they meet is alike) take the change of the class's first move without
// being made, and a column computed afresh copies the insertions of a gene the other end lacks
// from those of the first such gene.
//
// The columns are brought up to date one at a time, shared out among the workers (those computed
// afresh then node by node), and the nodes are scanned likewise; the pass keeps the lowest score,
// ties going to the earliest candidate in trial order (node, then position within the node).
#pragma once
#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstdint>
#include <utility>
#include <vector>

#include "distance/incremental_distance.h"
#include "search/loop.h"
#include "search/moves.h"
#include "search/worker_pool.h"

namespace ancestral {

// The numbers the fast pass is tuned by, held once, each with why it is what it is.
struct FastPassTuning {
  // A candidate's estimate (the total plus its changed terms' differences) is off from its exact
  // cost by a few units in the last place of the magnitudes summed; it is ruled out only when it
  // stays above the best by this share of them, so rounding never decides.
  static constexpr double kCandidateMargin = 1e-9;
  // A node or a block is passed over whole only when even its lowest change stays above the best
  // by twice that, so that each of its candidates would have been ruled out by its own test.
  static constexpr double kBlockMargin = 2e-9;
  // The terms a candidate replaces are kept on the stack for a node of at most this many branches
  // (its own and its children's); a node of more is scanned candidate by candidate, without its
  // blocks' figures (correct, only slower).
  static constexpr int kStackBranches = 64;
  // A column's blocks before it has any: a count of candidates no column reaches.
  static constexpr long kNoBlock = 1L << 40;
};

// Reads a column's changes in order, candidate by candidate or a run at a time.
struct ChangeCursor {
  size_t run = 0;
  uint32_t used = 0;  // of the current run
  size_t wide = 0;
};

// Per block of a column: where it starts (its words, and `first`, its first candidate), and the
// lowest and the largest absolute change of the term its candidates bring. Written with the
// column (SummarizeColumn, or a splice), so that a scan skips the blocks that cannot win without
// reading them. A block ends where the next starts, the last one at the column's end.
struct ColumnBlock {
  ChangeCursor start;
  long first = 0;
  double lowestChange = 0.0;
  double largestChange = 0.0;
};

// How a node's candidates change one branch's term, in trial order. A candidate's change is not
// its term but how much each of the branch's four TermCounts differs from those of the branch it
// replaces; the term is formed from those counts, by the function of the full computation, only
// for a candidate that may win. Consecutive candidates mostly change a branch alike (most moves
// touch components that both sides sort the same way), so the changes are kept as runs of 16-bit
// words: a run's first word holds the value (four changes of -4..3, 3 bits each, stored plus 4) in
// its low 12 bits and the length, 1 to 15, in its top 4; a longer run (up to 65535) has 0 there
// and its length in the next word. Most runs are short on some inputs and long on others, and the
// columns hold most of the memory. A change that does not fit is a run of one of kWideChange, its
// counts in `wide` in order.
//
// No run crosses a block's end, so that a block is a stretch of words of its own, which a splice
// copies whole with its figures when nothing in it changed. A column written afresh has blocks of
// blockCandidates candidates; a splice ends its blocks where the old column's start (so that
// those that lose and gain nothing line up and are copied, however the positions before them
// shifted), but for a block not yet half that long, and at twice that at most (openBlock).
struct ChangeColumn {
  std::vector<uint16_t> runs;
  std::vector<TermCounts> wide;
  std::vector<ColumnBlock> blocks;
  size_t lastRun = 0;  // where the last run starts, while there are runs and blockLeft is not 0
  long blockCandidates = FastPassTuning::kNoBlock;
  long openBlock = FastPassTuning::kNoBlock;  // candidates a block may take from where it starts
  long blockLeft = 0;                         // candidates the last run may still take before a block ends
};

constexpr uint32_t kWideChange = 0xFFF;
constexpr uint32_t kShortestLongRun = 16;
constexpr uint32_t kLongestRun = 0xFFFF;

// Empties the column, its runs to end at every multiple of `blockCandidates`.
inline void ClearColumn(ChangeColumn& column, long blockCandidates) {
  column.runs.clear();
  column.wide.clear();
  column.blocks.clear();
  column.lastRun = 0;
  column.blockCandidates = blockCandidates;
  column.openBlock = blockCandidates;
  column.blockLeft = 0;
}

// Where block b of a column of `count` candidates ends.
inline long BlockEnd(const ChangeColumn& column, size_t b, long count) {
  return b + 1 < column.blocks.size() ? column.blocks[b + 1].first : count;
}

// A change as a packed value, or kWideChange when one of its counts is outside -4..3 (a count
// below -4 wraps far above 7) or it reads as kWideChange.
inline uint32_t PackChange(const TermCounts& t) {
  const unsigned a = static_cast<unsigned>(t.withinComponents + 4),
                 b = static_cast<unsigned>(t.settlingEnds + 4);
  const unsigned g = static_cast<unsigned>(t.gains + 4), o = static_cast<unsigned>(t.otherIndels + 4);
  if ((a | b | g | o) >= 8u) return kWideChange;
  return a | b << 3 | g << 6 | o << 9;
}

// The packed value, the length and the words of the run that starts at word `at`.
inline uint32_t RunValue(const ChangeColumn& column, size_t at) {
  return column.runs[at] & 0xFFFu;
}

inline uint32_t RunLength(const ChangeColumn& column, size_t at) {
  const uint32_t length = column.runs[at] >> 12;
  return length != 0 ? length : column.runs[at + 1];
}

inline size_t RunWords(const ChangeColumn& column, size_t at) {
  return (column.runs[at] >> 12) != 0 ? 1 : 2;
}

// Appends `count` candidates of the same change.
inline void AppendChanges(ChangeColumn& column, const TermCounts& change, uint32_t count) {
  const uint32_t value = PackChange(change);
  while (count > 0) {
    if (value != kWideChange && column.blockLeft != 0 && !column.runs.empty() &&
        RunValue(column, column.lastRun) == value) {
      const uint32_t length = RunLength(column, column.lastRun);
      if (length < kLongestRun) {
        const uint32_t step =
            static_cast<uint32_t>(std::min<long>(column.blockLeft, std::min(count, kLongestRun - length)));
        column.blockLeft -= step;
        uint16_t& head = column.runs[column.lastRun];
        if (length + step < kShortestLongRun) {
          head = static_cast<uint16_t>(value | (length + step) << 12);
        } else if (length < kShortestLongRun) {
          head = static_cast<uint16_t>(value);
          column.runs.push_back(static_cast<uint16_t>(length + step));
        } else {
          column.runs[column.lastRun + 1] = static_cast<uint16_t>(length + step);
        }
        count -= step;
        continue;
      }
    }
    if (column.blockLeft == 0) column.blockLeft = column.openBlock;
    const uint32_t step =
        value == kWideChange
            ? 1u
            : static_cast<uint32_t>(std::min<long>(column.blockLeft, std::min(count, kLongestRun)));
    column.blockLeft -= step;
    column.lastRun = column.runs.size();
    if (step < kShortestLongRun) {
      column.runs.push_back(static_cast<uint16_t>(value | step << 12));
    } else {
      column.runs.push_back(static_cast<uint16_t>(value));
      column.runs.push_back(static_cast<uint16_t>(step));
    }
    if (value == kWideChange) column.wide.push_back(change);
    count -= step;
  }
}

// Appends the next candidate's change (inline: it runs once per candidate and branch).
inline void AppendChange(ChangeColumn& column, const TermCounts& change) {
  const uint32_t value = PackChange(change);
  if (value == kWideChange || column.blockLeft == 0 || column.runs.empty() ||
      RunValue(column, column.lastRun) != value) {
    if (column.blockLeft == 0) column.blockLeft = column.openBlock;
    --column.blockLeft;
    column.lastRun = column.runs.size();
    column.runs.push_back(static_cast<uint16_t>(value | 1u << 12));
    if (value == kWideChange) column.wide.push_back(change);
    return;
  }
  uint16_t& head = column.runs[column.lastRun];
  const uint32_t length = head >> 12u;  // 0 for a long run
  if (length != 0 && length + 1 < kShortestLongRun) {
    head = static_cast<uint16_t>(head + (1u << 12));
    --column.blockLeft;
    return;
  }
  AppendChanges(column, change, 1);  // a run that grows long, or is at its longest
}

// Moves a cursor at the last candidate of its run to the next run.
inline void NextRun(const ChangeColumn& column, ChangeCursor& cursor) {
  if (RunValue(column, cursor.run) == kWideChange) ++cursor.wide;
  cursor.run += RunWords(column, cursor.run);
  cursor.used = 0;
}

// The four changes of a packed value, 3 bits each, stored plus 4.
inline TermCounts UnpackChange(uint32_t v) {
  auto field = [v](int k) { return static_cast<int>((v >> (3 * k)) & 0x7u) - 4; };
  return {field(0), field(1), field(2), field(3)};
}

// The change of the cursor's candidate, and how many candidates from it on share it.
inline TermCounts CurrentChange(const ChangeColumn& column, const ChangeCursor& cursor, uint32_t& left) {
  left = RunLength(column, cursor.run) - cursor.used;
  const uint32_t value = RunValue(column, cursor.run);
  return value == kWideChange ? column.wide[cursor.wide] : UnpackChange(value);
}

// Moves the cursor `candidates` on.
void Advance(const ChangeColumn& column, ChangeCursor& cursor, uint32_t candidates);

// A change of the counts as a change of the term: close to the difference of the two doubles.
double TermChange(const TermCounts& d, const SizeWeights& w, bool weighted);

// TermChange under one setting of the weights, looked up for every packed value (a run's value
// indexes `packed`) and computed for the wide changes.
//
// A block's lowest and largest change are found by comparing integers: `rank` holds each packed
// value's rank by TermChange, `ofRank` the TermChange of each rank, and the largest absolute
// change is that of the lowest or of the highest. (In a splice, a min and a max of doubles per
// run made a chain of dependent instructions that took most of its time.)
struct ChangeTerms {
  SizeWeights weights;
  bool weighted = false;
  std::vector<double> packed;
  std::vector<uint16_t> rank;
  std::vector<double> ofRank;
};

ChangeTerms MakeChangeTerms(const SizeWeights& w, bool weighted);

// TermChange of the change of the run at `run`, whose wide change (if it has one) is wide[wide].
inline double RunTermChange(const ChangeTerms& terms, const ChangeColumn& column, size_t run, size_t wide) {
  const uint32_t value = RunValue(column, run);
  return value == kWideChange ? TermChange(column.wide[wide], terms.weights, terms.weighted)
                              : terms.packed[value];
}

// Ascending positions below `count`: as their gaps from the one before (4 bytes each, where a
// position takes 8) while those take less than a bit per candidate, as a bit per candidate once
// they would take more (a splice at a setting's start may leave out most of a column).
struct DeletedPositions {
  std::vector<uint32_t> gaps;  // position k is gaps[0] + ... + gaps[k] + k
  std::vector<uint64_t> bits;  // with asBits: position p is bit p % 64 of bits[p / 64]
  long count = 0;
  long added = 0;
  long last = -1;
  long bitsFrom = 0;  // gaps past which the positions are kept as bits
  bool asBits = false;
  bool unordered = false;  // a position added that was not above the last, or not below `count`
};

inline void ClearDeleted(DeletedPositions& deleted, long count) {
  deleted.gaps.clear();
  deleted.count = count;
  deleted.added = 0;
  deleted.last = -1;
  deleted.bitsFrom = count / 32;
  deleted.asBits = false;
  deleted.unordered = false;
}

void AddDeleted(DeletedPositions& deleted, long position);

// The first position above `after` (-1: the first), or kNoPosition; `gap` follows the gaps.
constexpr long kNoPosition = LONG_MAX;
long NextDeleted(const DeletedPositions& deleted, long after, size_t& gap);

// A column of kept changes with some candidates left out and others put in, written as the new
// changes come (so that they need not be held), with its blocks' figures: `deleted` the positions
// among the old candidates left out. StartSplice empties `out`, its blocks to follow the old
// column's (ChangeColumn). SpliceInsert puts a change in at position `at` among the new
// candidates (ascending from call to call); the candidates between keep their changes and their
// order. FinishSplice ends the column at `newCount` candidates; those of old positions keptEnd and
// later are all left out. It is false if the counts do not add up or `deleted` is unordered (and
// so is every later call once one did not).
//
// A block of the old column that loses and gains nothing, where the new column's open block ended
// at its start, is copied as its words with its figures (the old column's blocks must be written
// under `terms`): a pass changes a few thousand of a column's hundred million candidates, spread
// over it.
struct ColumnSplice {
  const ChangeColumn* old = nullptr;
  const DeletedPositions* deleted = nullptr;
  const ChangeTerms* terms = nullptr;
  long keptEnd = 0;
  ChangeCursor cursor;
  long oldPosition = 0;
  long newPosition = 0;
  size_t nextGap = 0;                // of deleted->gaps
  long nextDeletedAt = kNoPosition;  // the next position left out
  long leftOut = 0;                  // positions left out so far
  size_t oldBlock = 0;               // the old block oldPosition is in
  long oldBlockEnd = kNoPosition;
  bool failed = false;
  long copiedBlocks = 0;  // blocks copied whole
};

void StartSplice(const ChangeColumn& old, long keptEnd, const DeletedPositions& deleted,
                 const ChangeTerms& terms, ChangeColumn& out, ColumnSplice& splice);
void SpliceInsert(ColumnSplice& splice, long at, const TermCounts& change, ChangeColumn& out);
bool FinishSplice(ColumnSplice& splice, long newCount, ChangeColumn& out);

// Writes the blocks of the column's `count` candidates.
void SummarizeColumn(ChangeColumn& column, long count, const ChangeTerms& terms);

// Per column of the node being computed, afresh or in a splice: the changes of the current row's
// moves by their class (MeetingClassOf), each computed for the first move of its class and taken
// for the others without changing the rows.
struct RowClasses {
  const BranchDecomposition* branch = nullptr;
  const int32_t* otherAbsence = nullptr;  // of the branch's other end
  const int32_t* componentOf = nullptr;   // the branch's, at extremity 0
  std::vector<int8_t> meetClass;          // per extremity of the node (at K + j): MeetingClassOf
  std::vector<int32_t> meetFragment;      // and the fragment it ends
  int rowOf = 0;                          // the current row's i (0 for none yet)
  uint32_t stamp = 0;                     // of the current row
  MeetingRow row;
  std::array<uint32_t, kMeetingClasses> known{};  // per class: the row's stamp when `change` holds it
  std::array<TermCounts, kMeetingClasses> change;
  int pending = -1;  // the class of the move being computed, to keep its change
  bool hit = false;  // the move being met is of a class already computed
};

struct FastPassWorker {
  std::vector<int32_t> partner;  // private copy of the node's rows
  std::vector<int32_t> absence;
  DistanceWorkspace workspace;
  IncrementalScratch incremental;
  // The branches of the gene being inserted, with the gene present alone (per column of the
  // node; grown on first use): where the other end lacks the gene, the branch's decomposition
  // with one run more (insertionBaseTotals), otherwise insertionBase: a copy of the branch's
  // decomposition with the gene added in place (insertionUndo takes it out for the next gene),
  // or, where that does not apply, decomposed afresh.
  std::vector<BranchDecomposition> insertionBase;
  std::vector<uint8_t> insertionBaseShared;  // per column: the base is insertionBase
  std::vector<DistanceCounters> insertionBaseTotals;
  // What is stamped with it was made for the node being computed (it changes with every node).
  uint32_t nodeGeneration = 0;
  std::vector<uint32_t> insertionBaseStamp;  // per column: insertionBase is the node's branch's, plus a gene
  std::vector<LoneGeneUndo> insertionUndo;
  bool insertionBaseUsable = false;  // the gene's entries were 0, as the base requires
  // Per column and extremity e (at column * (2K + 1) + K + e): the counts of a gene that neither
  // end of the branch has, put in beside e. They are the same for every such gene (it becomes a
  // run of its own between e and e's partner), so they are computed once per node and column
  // (where loneInsertionStamp holds nodeGeneration).
  std::vector<TermCounts> loneInsertion;
  std::vector<uint32_t> loneInsertionStamp;
  std::vector<RowClasses> rowClasses;                            // per column
  std::vector<std::pair<TermCounts, uint32_t>> alikeInsertions;  // a gene's insertions, as runs
  std::vector<TermCounts> alikeAt;         // in a splice: a gene's insertions at the touched extremities
  uint32_t classStamp = 0;                 // the last row's stamp
  std::vector<TermCounts> replacedCounts;  // of the branches a node's candidates change, per column
  std::vector<double> exactTerms;          // one candidate's terms, per column
  std::vector<ChangeCursor> cursors;       // per column
  std::vector<long> cursorAt;              // per column: the candidate its cursor is at
  std::vector<size_t> blockAt;             // per column: the block of the candidate scanned
  std::vector<long> blockEnd;              // and where it ends
  std::vector<TermCounts> changes;         // per column, at the cursors
  std::vector<uint32_t> runLeft;           // per column: candidates left in the cursor's run
  std::vector<double> differences;         // per column: TermChange of `changes`
  std::vector<double> absoluteTerms;       // per column: |replaced term + difference|
  std::vector<int> fullColumns;            // the node's columns computed afresh
  std::vector<uint8_t> touched;            // per extremity: its moves are computed again
  std::vector<int> touchedList;
  std::vector<uint8_t> geneSeen;  // per gene, while runs are walked
  std::vector<int> runGenes;
  std::vector<uint8_t> geneTouched;  // per gene: its insertions are computed again
  std::vector<int> geneTouchedList;
  std::vector<uint8_t> childGeneChanged;  // per gene: a child of the node gained or lost it
  std::vector<int> childGeneChangedList;
  std::vector<uint8_t> otherChanged;   // per extremity: the other end's entry changed
  std::vector<int> insertionAt;        // extremities whose insertions are computed again
  std::vector<int> insertionAtBefore;  // of them, those present in the kept rows
  std::vector<long> insertionOffsets;
  TouchingScratch touching;
  DeletedPositions deleted;  // positions of the old moves computed again
  ColumnSplice splice;       // the new ones go straight into splicedColumn
  ChangeColumn splicedColumn;
  double bestCost = 0.0;
  int bestNode = -1;
  long bestIndex = -1;  // position of the best candidate within its node's trial order
  long candidates = 0;  // candidates considered, for the benchmarks
  long splicedColumns = 0;
  long copiedBlocks = 0;        // blocks of spliced columns copied whole
  long splicedAcrossGenes = 0;  // of them, those of a node whose genes or neighbours' genes changed
  long spliceFailures = 0;      // columns computed afresh because a splice did not add up (none should)
};

// The changed branch terms of every candidate of one node: a column per changed branch, b = 0
// the node's own branch (none for the root), then its children's.
//
// While the terms are kept, so are the branches they replace, and with them a bound of the
// lowest change any candidate brings (lowestChange) and of the largest sum of a candidate's
// terms: the node's scan is skipped whole when even its lowest change cannot beat the best so
// far, and so is every block of candidates whose own lowest change cannot. The node's blocks end
// wherever one of its columns' blocks does (those need not line up). A block scanned has its
// exact figures; one skipped before it was ever scanned has the sums of its columns'
// (ColumnBlock), lower and larger than those.
struct CandidateBlock {
  double lowestChange = 0.0;
  double largestTermSum = 0.0;
  bool exact = false;
};

// What a pass did to a column: kept it, spliced it, or (to be) computed it afresh.
enum class ColumnUpdate : uint8_t { kKept, kSpliced, kAfresh };

struct NodeCandidates {
  std::vector<ChangeColumn> columns;
  std::vector<ColumnUpdate> update;  // per column, in the current pass
  std::vector<long> splicedCount;    // per spliced column: the node's count and adjacencyCount
  std::vector<long> splicedMoves;
  long count = 0;
  long adjacencyCount = 0;  // of them, the adjacency moves (first in trial order)
  int stride = 0;
  bool summaryKnown = false;
  double lowestChange = 0.0;
  double largestTermSum = 0.0;
  // The lowest change of a candidate scanned, which some candidate brings (with anyExact).
  bool anyExact = false;
  double lowestExactChange = 0.0;
  std::vector<CandidateBlock> blocks;  // with summaryKnown
};

// How a branch changed since the pass its kept columns were computed in: not at all; in rows or
// genes, its decomposition compared with the previous one; or beyond comparing (the first pass,
// rows that are not pairings), its columns computed afresh.
enum class BranchChange : uint8_t { kClean, kCompared, kAfresh };

struct FastPassState {
  std::vector<BranchDecomposition> branches;           // every node's branch, decomposed
  std::vector<double> branchTerm;                      // BranchDistance of every node's branch (root 0)
  std::vector<double> totalBefore;                     // the running TreeCost before each node's term
  double totalMagnitude = 0.0;                         // sum of |branchTerm|, for the estimate's margin
  std::vector<NodeCandidates> nodes;                   // per node index
  std::vector<BranchDecomposition> previousBranches;   // each changed branch's before its change
  bool anyKept = false;                                // whether a pass ran since InitFastPass
  StructureStore keptRows;                             // the rows the kept columns were computed from
  std::vector<std::vector<int>> changedExtremities;    // per node: entries differing from keptRows
  std::vector<std::vector<int>> changedGenes;          // per node: genes whose presence differs
  std::vector<BranchChange> branchChange;              // per branch (child node)
  std::vector<std::vector<uint8_t>> changedComponent;  // per branch with kCompared: flags
  // Up to this share of a node's extremities touched, its kept columns are spliced (each touched
  // extremity costs a pass over the rows); past it, its moves are met one by one. On 12 x 1000 of
  // the indel shape a half took 8% to 17% less time than an eighth, a quarter or all.
  double spliceShare = 1.0 / 2;
  // Up to this share of a column's candidates left out to be made again, it is spliced; past it,
  // computed afresh. On 12 x 5000 of the indel shape, the first pass of a setting whose genes'
  // presence changed widely made a fifth of its candidates again, one by one, and took twice
  // the time of a pass computed afresh; with an eighth, the first passes of 35 settings took 21%
  // less time in all (a few more, most less); a sixteenth and a thirty-second were slower.
  double remakeShare = 1.0 / 8;
  // Candidates per block of a column written afresh (a block skipped costs a cursor per column).
  long blockCandidates = 2048;
  ChangeTerms changeTerms;  // under the weights of InitFastPass's context
  std::vector<FastPassWorker> workers;
  std::vector<std::pair<int, int>> columnItems;  // every internal node's columns (node, b)
  // In a pass: columnItems by the work each may take, the most first, so that with two or more
  // workers the last column taken is a short one (otherwise the others wait for it).
  std::vector<std::pair<long, size_t>> columnOrder;  // (-words to splice, item)
  std::vector<int> afreshNodes;                      // in a pass: the nodes with columns to compute afresh
  std::atomic<size_t> nextItem{0};
};

// Sized once for the tree, K and the number of workers.
void InitFastPass(const SearchContext& context, int workers, FastPassState& fast);

// Same effect on `state` as MovePass: iterationBest, its cost, gene count and node.
void FastMovePass(const SearchContext& context, SearchState& state, FastPassState& fast, WorkerPool& pool);

// Candidates considered since InitFastPass.
long FastPassCandidates(const FastPassState& fast);

}  // namespace ancestral
