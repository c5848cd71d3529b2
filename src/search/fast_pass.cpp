#include "search/fast_pass.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "distance/distance_walk.h"

namespace ancestral {

double TermChange(const TermCounts& d, const SizeWeights& w, bool weighted) {
  if (!weighted) return static_cast<double>(d.withinComponents + d.settlingEnds + d.gains + d.otherIndels);
  return d.withinComponents * w.minusHalf + d.settlingEnds * w.plusHalf + d.gains * w.plusOne +
         d.otherIndels * w.minusOne;
}

ChangeTerms MakeChangeTerms(const SizeWeights& w, bool weighted) {
  ChangeTerms terms{w, weighted, std::vector<double>(kWideChange), std::vector<uint16_t>(kWideChange),
                    std::vector<double>(kWideChange)};
  std::vector<uint16_t> order(kWideChange);
  for (uint32_t v = 0; v < kWideChange; ++v) {
    terms.packed[v] = TermChange(UnpackChange(v), w, weighted);
    order[v] = static_cast<uint16_t>(v);
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](uint16_t a, uint16_t b) { return terms.packed[a] < terms.packed[b]; });
  for (uint32_t r = 0; r < kWideChange; ++r) {
    terms.rank[order[r]] = static_cast<uint16_t>(r);
    terms.ofRank[r] = terms.packed[order[r]];
  }
  return terms;
}

void InitFastPass(const SearchContext& context, int workers, FastPassState& fast) {
  fast.changeTerms = MakeChangeTerms(context.weights, context.useSizeWeights);
  const TreeModel& tree = *context.tree;
  const int K = context.geneCount;
  fast.branches.assign(tree.lastIndex + 1, BranchDecomposition{});
  for (int h : tree.Branches()) fast.branches[h] = MakeBranchDecomposition(K);
  fast.previousBranches = fast.branches;
  fast.branchTerm.assign(tree.lastIndex + 1, 0.0);
  fast.totalBefore.assign(tree.lastIndex + 2, 0.0);
  fast.nodes.assign(tree.lastIndex + 1, NodeCandidates{});
  fast.columnItems.clear();
  for (int n : tree.internalNodes) {
    NodeCandidates& cands = fast.nodes[n];
    cands.stride = (n != 0 ? 1 : 0) + tree.ChildCount(n);
    cands.columns.resize(static_cast<size_t>(cands.stride));
    cands.update.assign(static_cast<size_t>(cands.stride), ColumnUpdate::kKept);
    cands.splicedCount.assign(static_cast<size_t>(cands.stride), 0);
    cands.splicedMoves.assign(static_cast<size_t>(cands.stride), 0);
    for (int b = 0; b < cands.stride; ++b) fast.columnItems.emplace_back(n, b);
  }
  fast.anyKept = false;
  fast.keptRows = MakeStructureStore(tree.lastIndex + 1, K);
  fast.changedExtremities.assign(tree.lastIndex + 1, {});
  fast.changedGenes.assign(tree.lastIndex + 1, {});
  fast.branchChange.assign(tree.lastIndex + 1, BranchChange::kAfresh);
  fast.changedComponent.assign(tree.lastIndex + 1, {});
  fast.workers.clear();
  fast.workers.resize(std::max(1, workers));
  for (FastPassWorker& w : fast.workers) {
    w.partner.assign(2 * K + 1, 0);
    w.absence.assign(K + 1, 0);
    w.workspace = MakeDistanceWorkspace(K);
    w.incremental = MakeIncrementalScratch(K);
    w.touched.assign(2 * K + 1, 0);
    w.touchedList.clear();
    w.geneSeen.assign(K + 1, 0);
    w.geneTouched.assign(K + 1, 0);
    w.geneTouchedList.clear();
    w.childGeneChanged.assign(K + 1, 0);
    w.childGeneChangedList.clear();
    w.otherChanged.assign(2 * K + 1, 0);
  }
}

long FastPassCandidates(const FastPassState& fast) {
  long total = 0;
  for (const FastPassWorker& w : fast.workers) total += w.candidates;
  return total;
}

namespace {

// The term counts of a branch (`child`, `parent`) after the change of the node on `side` of it:
// derived from decomposition `d` when the change differs from the rows `d` was made from (with
// the node's partner row side.oldRow) only in adjacencies, otherwise computed afresh. With
// `totals`, the branch differs from `d` in those alone (see ChangedBranchCounts).
TermCounts ChangedBranch(const SearchContext& context, const BranchDecomposition* d, const ChangedSide& side,
                         BranchRows child, BranchRows parent, const RowChange& change, FastPassWorker& me,
                         const DistanceCounters* totals = nullptr) {
  if (d != nullptr && d->pairings && change.count > 0) {
    if (totals != nullptr) {
      return ChangedBranchCounts(*d, *totals, side, change.extremities, change.count, context.geneCount,
                                 me.incremental);
    }
    return ChangedBranchCounts(*d, side, change.extremities, change.count, context.geneCount, me.incremental);
  }
  DistanceCounters counters;
  BranchDistance(child, parent, context.geneCount, context.weights, context.useSizeWeights, me.workspace,
                 &counters);
  return TermCountsOf(counters);
}

TermCounts Difference(const TermCounts& a, const TermCounts& b) {
  return {a.withinComponents - b.withinComponents, a.settlingEnds - b.settlingEnds, a.gains - b.gains,
          a.otherIndels - b.otherIndels};
}

TermCounts Sum(const TermCounts& a, const TermCounts& b) {
  return {a.withinComponents + b.withinComponents, a.settlingEnds + b.settlingEnds, a.gains + b.gains,
          a.otherIndels + b.otherIndels};
}

}  // namespace

void Advance(const ChangeColumn& column, ChangeCursor& cursor, uint32_t candidates) {
  while (candidates > 0) {
    const uint32_t length = RunLength(column, cursor.run);
    const uint32_t step = std::min(candidates, length - cursor.used);
    cursor.used += step;
    candidates -= step;
    if (cursor.used == length) NextRun(column, cursor);
  }
}

namespace {

constexpr uint32_t kNoRank = 0xFFFF;

// The figures of a block being written, held in registers: its packed changes by their lowest and
// highest rank (ChangeTerms), its wide changes as doubles.
struct BlockFigures {
  uint32_t lowestRank = kNoRank;
  uint32_t highestRank = 0;
  double lowest = HUGE_VAL;
  double largest = 0.0;
};

inline void WidenByRank(BlockFigures& f, uint32_t rank) {
  f.lowestRank = std::min(f.lowestRank, rank);
  f.highestRank = std::max(f.highestRank, rank);
}

inline void WidenByChange(BlockFigures& f, double change) {
  f.lowest = std::min(f.lowest, change);
  f.largest = std::max(f.largest, std::fabs(change));
}

void StoreFigures(const BlockFigures& f, const ChangeTerms& terms, ColumnBlock& block) {
  double lowest = f.lowest, largest = f.largest;
  if (f.lowestRank != kNoRank) {
    const double low = terms.ofRank[f.lowestRank], high = terms.ofRank[f.highestRank];
    lowest = std::min(lowest, low);
    largest = std::max(largest, std::max(std::fabs(low), std::fabs(high)));
  }
  block.lowestChange = lowest;
  block.largestChange = largest;
}

}  // namespace

void SummarizeColumn(ChangeColumn& column, long count, const ChangeTerms& terms) {
  const long blockCandidates = column.blockCandidates;
  column.blocks.clear();
  long position = 0;
  long offset = 0;  // position within its block
  size_t wide = 0;
  BlockFigures open;
  auto close = [&] {
    if (!column.blocks.empty()) StoreFigures(open, terms, column.blocks.back());
  };
  for (size_t r = 0; r < column.runs.size() && position < count; r += RunWords(column, r)) {
    const uint32_t value = RunValue(column, r);
    const long length = RunLength(column, r);
    const size_t wideAt = wide;  // wide changes before this run
    if (value == kWideChange) ++wide;
    auto widen = [&] {
      if (value == kWideChange) {
        WidenByChange(open, TermChange(column.wide[wideAt], terms.weights, terms.weighted));
      } else {
        WidenByRank(open, terms.rank[value]);
      }
    };
    if (offset != 0 && offset + length < blockCandidates) {  // most runs: within the block
      widen();
      position += length;
      offset += length;
      continue;
    }
    for (long used = 0; used < length;) {
      if (offset == 0) {
        close();
        column.blocks.push_back({{r, static_cast<uint32_t>(used), wideAt}, position, 0.0, 0.0});
        open = BlockFigures{};
      }
      widen();
      const long step = std::min(length - used, blockCandidates - offset);
      position += step;
      used += step;
      offset += step;
      if (offset == blockCandidates) offset = 0;
    }
  }
  close();
}

void StartSplice(const ChangeColumn& old, long keptEnd, const DeletedPositions& deleted,
                 const ChangeTerms& terms, ChangeColumn& out, ColumnSplice& splice) {
  splice = ColumnSplice{};
  splice.old = &old;
  splice.deleted = &deleted;
  splice.terms = &terms;
  splice.keptEnd = keptEnd;
  splice.failed = deleted.unordered;
  splice.nextDeletedAt = NextDeleted(deleted, -1, splice.nextGap);
  if (!old.blocks.empty()) splice.oldBlockEnd = BlockEnd(old, 0, deleted.count);
  ClearColumn(out, old.blockCandidates);
  out.openBlock = 2 * old.blockCandidates;
}

void AddDeleted(DeletedPositions& deleted, long position) {
  if (position <= deleted.last || position >= deleted.count) {
    deleted.unordered = true;
    return;
  }
  if (!deleted.asBits) {
    const long gap = position - deleted.last - 1;
    if (gap <= static_cast<long>(UINT32_MAX) && static_cast<long>(deleted.gaps.size()) < deleted.bitsFrom) {
      deleted.gaps.push_back(static_cast<uint32_t>(gap));
      deleted.last = position;
      ++deleted.added;
      return;
    }
    deleted.bits.assign(static_cast<size_t>((deleted.count + 63) / 64), 0);
    long at = -1;
    for (uint32_t g : deleted.gaps) {
      at += static_cast<long>(g) + 1;
      deleted.bits[static_cast<size_t>(at / 64)] |= uint64_t{1} << (at % 64);
    }
    deleted.gaps.clear();
    deleted.asBits = true;
  }
  deleted.bits[static_cast<size_t>(position / 64)] |= uint64_t{1} << (position % 64);
  deleted.last = position;
  ++deleted.added;
}

long NextDeleted(const DeletedPositions& deleted, long after, size_t& gap) {
  if (!deleted.asBits) {
    if (gap >= deleted.gaps.size()) return kNoPosition;
    return after + 1 + static_cast<long>(deleted.gaps[gap++]);
  }
  const long from = after + 1;
  if (from >= deleted.count) return kNoPosition;
  size_t word = static_cast<size_t>(from / 64);
  uint64_t bits = deleted.bits[word] & (~uint64_t{0} << (from % 64));
  while (bits == 0) {
    if (++word == deleted.bits.size()) return kNoPosition;
    bits = deleted.bits[word];
  }
  return static_cast<long>(word) * 64 + std::countr_zero(bits);
}

namespace {

// Opens a block where the next candidate goes (position `at`), if one starts there, or widens
// the open one by a candidate of term change `change`.
void OpenOrWiden(ChangeColumn& out, long at, double change) {
  if (out.blockLeft == 0) {
    out.blocks.push_back({{out.runs.size(), 0, out.wide.size()}, at, change, std::fabs(change)});
    return;
  }
  ColumnBlock& open = out.blocks.back();
  open.lowestChange = std::min(open.lowestChange, change);
  open.largestChange = std::max(open.largestChange, std::fabs(change));
}

// Candidates the column takes before its open block ends (a whole block when none is open).
long BlockRoom(const ChangeColumn& out) {
  return out.blockLeft == 0 ? out.openBlock : out.blockLeft;
}

// Appends `count` candidates of `change` from position `at` on, with the blocks' figures.
void Put(const ChangeTerms& terms, ChangeColumn& out, long at, const TermCounts& change, uint32_t count) {
  const uint32_t value = PackChange(change);
  // Most new moves join the last run, whose change the open block's figures hold already.
  if (value != kWideChange && out.blockLeft >= static_cast<long>(count) && !out.runs.empty() &&
      RunValue(out, out.lastRun) == value) {
    if (count == 1) {
      AppendChange(out, change);
    } else {
      AppendChanges(out, change, count);
    }
    return;
  }
  const double term =
      value == kWideChange ? TermChange(change, terms.weights, terms.weighted) : terms.packed[value];
  while (count > 0) {
    OpenOrWiden(out, at, term);
    const uint32_t step = static_cast<uint32_t>(std::min<long>(count, BlockRoom(out)));
    AppendChanges(out, change, step);
    count -= step;
    at += step;
  }
}

// Copies the old block that starts here whole, if the splice may: no block is open, the block
// loses nothing, and the new candidates up to `until` take it all.
bool CopyBlock(ColumnSplice& s, long until, ChangeColumn& out) {
  const ChangeColumn& old = *s.old;
  const size_t block = s.oldBlock;
  if (out.blockLeft != 0 || s.cursor.used != 0 || block >= old.blocks.size()) return false;
  if (old.blocks[block].first != s.oldPosition) return false;
  const long end = s.oldBlockEnd;
  const long size = end - s.oldPosition;
  if (end > s.keptEnd || s.newPosition + size > until || s.nextDeletedAt < end) return false;
  const ChangeCursor& start = old.blocks[block].start;
  if (start.run != s.cursor.run) return false;
  const bool last = block + 1 == old.blocks.size();
  const size_t endRun = last ? old.runs.size() : old.blocks[block + 1].start.run;
  const size_t endWide = last ? old.wide.size() : old.blocks[block + 1].start.wide;
  out.blocks.push_back({{out.runs.size(), 0, out.wide.size()},
                        s.newPosition,
                        old.blocks[block].lowestChange,
                        old.blocks[block].largestChange});
  out.runs.insert(out.runs.end(), old.runs.begin() + static_cast<long>(start.run),
                  old.runs.begin() + static_cast<long>(endRun));
  out.wide.insert(out.wide.end(), old.wide.begin() + static_cast<long>(start.wide),
                  old.wide.begin() + static_cast<long>(endWide));
  s.cursor = {endRun, 0, endWide};
  s.oldPosition = end;
  s.newPosition += size;
  ++s.copiedBlocks;
  return true;
}

// Moves the splice to the old block oldPosition is in; where it entered another, the open block
// ends, unless it is shorter than half a block (it then takes the next one's candidates too).
void PassOldBlockEnds(ColumnSplice& s, ChangeColumn& out) {
  const ChangeColumn& old = *s.old;
  bool entered = false;
  while (s.oldPosition >= s.oldBlockEnd && s.oldBlock + 1 < old.blocks.size()) {
    ++s.oldBlock;
    s.oldBlockEnd = BlockEnd(old, s.oldBlock, s.deleted->count);
    entered = true;
  }
  if (entered && out.blockLeft != 0 && 2 * (s.newPosition - out.blocks.back().first) >= old.blockCandidates) {
    out.blockLeft = 0;
  }
}

// Copies the kept candidates up to new position `until`.
bool CopyKept(ColumnSplice& s, long until, ChangeColumn& out) {
  const ChangeColumn& old = *s.old;
  ChangeCursor& cursor = s.cursor;
  while (s.newPosition < until) {
    while (s.nextDeletedAt == s.oldPosition) {
      Advance(old, cursor, 1);
      ++s.oldPosition;
      ++s.leftOut;
      s.nextDeletedAt = NextDeleted(*s.deleted, s.nextDeletedAt, s.nextGap);
    }
    PassOldBlockEnds(s, out);
    if (CopyBlock(s, until, out)) continue;
    long take = std::min(until - s.newPosition, s.keptEnd - s.oldPosition);
    take = std::min(take, s.nextDeletedAt - s.oldPosition);
    if (take <= 0) return false;
    // Within a new block, and within an old one (where runs of one value may have been split).
    take = std::min(take, BlockRoom(out));
    take = std::min(take, s.oldBlockEnd - s.oldPosition);
    uint32_t left = 0;
    const TermCounts change = CurrentChange(old, cursor, left);
    // Whole runs that do not join the last one are copied as they are (they are joined already);
    // the others are appended.
    const bool joins =
        out.blockLeft != 0 && !out.runs.empty() && RunValue(out, out.lastRun) == RunValue(old, cursor.run);
    if (cursor.used != 0 || take < left || joins) {
      const long step = std::min<long>(take, left);
      Put(*s.terms, out, s.newPosition, change, static_cast<uint32_t>(step));
      Advance(old, cursor, static_cast<uint32_t>(step));
      s.oldPosition += step;
      s.newPosition += step;
      continue;
    }
    // Every run taken goes into one new block (take ends within it): its figures are widened by
    // the ranks of the packed values taken (ChangeTerms) and the wide changes, and stored once.
    size_t end = cursor.run;
    size_t last = end;
    size_t wides = 0;
    long whole = 0;
    const size_t runCount = old.runs.size();
    const uint16_t* rank = s.terms->rank.data();
    const bool open = out.blockLeft != 0;
    BlockFigures figures;
    if (open) {
      figures.lowest = out.blocks.back().lowestChange;
      figures.largest = out.blocks.back().largestChange;
    }
    for (; end < runCount;) {
      const long length = RunLength(old, end);
      if (whole + length > take) break;
      const uint32_t value = RunValue(old, end);
      if (value == kWideChange) {
        WidenByChange(figures,
                      TermChange(old.wide[cursor.wide + wides], s.terms->weights, s.terms->weighted));
        ++wides;
      } else {
        WidenByRank(figures, rank[value]);
      }
      whole += length;
      last = end;
      end += RunWords(old, end);
    }
    if (whole > 0) {
      if (!open) out.blocks.push_back({{out.runs.size(), 0, out.wide.size()}, s.newPosition, 0.0, 0.0});
      StoreFigures(figures, *s.terms, out.blocks.back());
      out.blockLeft = BlockRoom(out) - whole;
    }
    const auto wideFrom = old.wide.begin() + static_cast<long>(cursor.wide);
    out.lastRun = out.runs.size() + (last - cursor.run);
    out.runs.insert(out.runs.end(), old.runs.begin() + static_cast<long>(cursor.run),
                    old.runs.begin() + static_cast<long>(end));
    out.wide.insert(out.wide.end(), wideFrom, wideFrom + static_cast<long>(wides));
    cursor.run = end;
    cursor.wide += wides;
    s.oldPosition += whole;
    s.newPosition += whole;
  }
  return true;
}

}  // namespace

void SpliceInsert(ColumnSplice& splice, long at, const TermCounts& change, ChangeColumn& out) {
  if (splice.failed) return;
  if (at < splice.newPosition || !CopyKept(splice, at, out)) {
    splice.failed = true;
    return;
  }
  Put(*splice.terms, out, splice.newPosition, change, 1);
  ++splice.newPosition;
}

bool FinishSplice(ColumnSplice& splice, long newCount, ChangeColumn& out) {
  if (splice.failed || splice.newPosition > newCount || !CopyKept(splice, newCount, out)) return false;
  // Every old candidate not taken is left out.
  return splice.keptEnd - splice.oldPosition == splice.deleted->added - splice.leftOut;
}

namespace {

// The TermCounts of the branches that node's candidates change, in column order.
void ReplacedCounts(const TreeModel& tree, const FastPassState& fast, int node,
                    std::vector<TermCounts>& out) {
  out.clear();
  if (node != 0) out.push_back(TermCountsOf(fast.branches[node].totals));
  for (int c : tree.childList[node]) out.push_back(TermCountsOf(fast.branches[c].totals));
}

// Whether internal node n's rows differ from those its kept columns were computed from.
bool RowsChanged(const FastPassState& fast, int n) {
  return !fast.changedExtremities[n].empty() || !fast.changedGenes[n].empty();
}

// The branch of the node's column b: its own (b = 0, but for the root), then its children's.
int ColumnBranch(const TreeModel& tree, int node, int b) {
  const int ownColumns = node != 0 ? 1 : 0;
  return b < ownColumns ? node : tree.childList[node][static_cast<size_t>(b - ownColumns)];
}

// Whether every column of the node is computed afresh: in the first pass, or when one of its
// branches changed beyond comparing.
bool NodeAfresh(const TreeModel& tree, const FastPassState& fast, int node) {
  bool afresh = !fast.anyKept || (node != 0 && fast.branchChange[node] == BranchChange::kAfresh);
  for (int c : tree.childList[node]) afresh = afresh || fast.branchChange[c] == BranchChange::kAfresh;
  return afresh;
}

// Whether the node's moves changed: with its rows and genes, and its removals with its
// children's genes.
bool NodeMovesChanged(const TreeModel& tree, const FastPassState& fast, int node) {
  bool changed = RowsChanged(fast, node);
  for (int c : tree.childList[node]) changed = changed || !fast.changedGenes[c].empty();
  return changed;
}

// Whether the node's column b keeps its changes as they are (unless the node is computed afresh):
// neither the node's moves nor the branch changed.
bool ColumnKept(const TreeModel& tree, const FastPassState& fast, int node, int b) {
  return !NodeMovesChanged(tree, fast, node) &&
         fast.branchChange[ColumnBranch(tree, node, b)] == BranchChange::kClean;
}

// Whether branch h's ends have the rows they had in the previous pass.
bool EndsKeptTheirRows(const TreeModel& tree, const FastPassState& fast, int h) {
  auto kept = [&](int n) { return tree.nodeKind[n] != kInternalNode || !RowsChanged(fast, n); };
  return fast.anyKept && kept(h) && kept(tree.parentNode[h]);
}

// Decomposes every branch whose ends changed, the previous decomposition kept in
// previousBranches; the others keep theirs.
void CacheBranchTerms(const SearchContext& context, const StructureStore& current, FastPassState& fast) {
  const TreeModel& tree = *context.tree;
  double total = 0.0;
  double magnitude = 0.0;
  for (int h = 0; h <= tree.lastIndex; ++h) {
    fast.totalBefore[h] = total;
    if (h == 0 || tree.nodeKind[h] == kClosingMark) continue;
    const int p = tree.parentNode[h];
    if (!EndsKeptTheirRows(tree, fast, h)) {
      std::swap(fast.branches[h], fast.previousBranches[h]);
      DecomposeBranch({current.Partner(h), current.Absence(h)}, {current.Partner(p), current.Absence(p)},
                      context.geneCount, context.weights, context.useSizeWeights, fast.branches[h]);
    }
    fast.branchTerm[h] = fast.branches[h].result;
    total += fast.branchTerm[h];
    magnitude += std::fabs(fast.branchTerm[h]);
  }
  fast.totalBefore[tree.lastIndex + 1] = total;
  fast.totalMagnitude = magnitude;
}

// Every maximal run, in `row` (a node's partner row), of the genes that node has (`absence`)
// and `otherAbsence` marks absent: changed(its genes, their count, its ends) decides whether the
// run changed, and then mark(gene) is called for each of its genes.
template <class Changed, class Mark>
void ForEachChangedRun(const int32_t* row, const int32_t* absence, const int32_t* otherAbsence, int K,
                       FastPassWorker& me, Changed&& changed, Mark&& mark) {
  me.runGenes.clear();
  for (int g = 1; g <= K; ++g) {
    if (absence[g] != 0 || otherAbsence[g] != 1 || me.geneSeen[g] != 0) continue;
    const size_t start = me.runGenes.size();
    auto member = [&](int gene) {
      me.geneSeen[gene] = 1;
      me.runGenes.push_back(gene);
    };
    member(g);
    const RunEnds ends = WalkRun(row, otherAbsence, g, 2 * K + 1, member);
    const size_t count = me.runGenes.size() - start;
    if (!changed(me.runGenes.data() + start, count, ends)) continue;
    for (size_t k = start; k < start + count; ++k) mark(me.runGenes[k]);
  }
  for (int gene : me.runGenes) me.geneSeen[gene] = 0;
}

// The node's extremities whose moves may not keep their change on column b (the branch to
// `other`, its child node `branch`), in me.touched and me.touchedList: those whose entries
// changed; those of genes whose presence changed in the node or in `other`; those of genes both
// ends have that lie on a flagged component or on none; and every extremity of a run of genes
// the other end lacks, with the run's flanks, when the run holds a changed entry or a flank is
// changed or on a flagged component (a move cutting a run again reads the run and the components
// through its flanks). False when they are too many for the count to pay
// (FastPassState::spliceShare).
bool FindTouchedExtremities(const StructureStore& current, const FastPassState& fast, int node, int other,
                            int branch, int K, FastPassWorker& me) {
  const SignedRow<uint8_t> touched = SignedRowOf(me.touched, K);
  for (int x : me.touchedList) touched[x] = 0;
  me.touchedList.clear();
  auto touch = [&](int x) {
    if (touched[x] != 0) return;
    touched[x] = 1;
    me.touchedList.push_back(x);
  };
  for (int x : fast.changedExtremities[node]) touch(x);
  auto touchGenes = [&](int n) {
    for (int g : fast.changedGenes[n]) {
      touch(g);
      touch(-g);
    }
  };
  touchGenes(node);
  touchGenes(other);
  const int32_t* partner = current.Partner(node);
  const int32_t* absence = current.Absence(node);
  const int32_t* otherAbsence = current.Absence(other);
  const SignedRow<const int32_t> componentOf = SignedRowOf(fast.branches[branch].componentOf, K);
  const bool flagged = fast.branchChange[branch] == BranchChange::kCompared;
  const std::vector<uint8_t>& changed = fast.changedComponent[branch];
  auto flaggedComponent = [&](int x) {
    const int32_t id = componentOf[x];
    return id < 0 || (flagged && changed[static_cast<size_t>(id)] != 0);
  };
  ForEachChangedRun(
      partner, absence, otherAbsence, K, me,
      [&](const int* genes, size_t count, const RunEnds& ends) {
        bool changedRun = false;
        for (int f : {ends.left, ends.right}) {
          changedRun = changedRun || (f != 0 && (touched[f] != 0 || flaggedComponent(f)));
        }
        for (size_t k = 0; k < count && !changedRun; ++k) {
          changedRun = touched[genes[k]] != 0 || touched[-genes[k]] != 0;
        }
        if (changedRun) {
          for (int f : {ends.left, ends.right}) {
            if (f != 0) touch(f);
          }
        }
        return changedRun;
      },
      [&](int gene) {
        touch(gene);
        touch(-gene);
      });
  for (int x = -K; x <= K; ++x) {
    if (x == 0 || absence[std::abs(x)] != 0 || otherAbsence[std::abs(x)] != 0 || touched[x] != 0) continue;
    if (flaggedComponent(x)) touch(x);
  }
  return static_cast<double>(me.touchedList.size()) <= fast.spliceShare * (2 * K + 1);
}

// The genes the node lacks and `other` has whose insertions may not keep their change, in
// me.geneTouched: those whose presence changed in the node or in `other`, and every gene of a
// run of such genes in other's row that holds a changed entry or such a gene, or whose flank is
// changed or touched (inserting the gene cuts that run).
void FindTouchedGenes(const StructureStore& current, const FastPassState& fast, int node, int other, int K,
                      FastPassWorker& me) {
  for (int g : me.geneTouchedList) me.geneTouched[static_cast<size_t>(g)] = 0;
  me.geneTouchedList.clear();
  auto touch = [&](int gene) {
    if (me.geneTouched[static_cast<size_t>(gene)] != 0) return;
    me.geneTouched[static_cast<size_t>(gene)] = 1;
    me.geneTouchedList.push_back(gene);
  };
  for (int n : {node, other}) {
    for (int g : fast.changedGenes[n]) touch(g);
  }
  const SignedRow<uint8_t> otherChanged = SignedRowOf(me.otherChanged, K);
  for (int x : fast.changedExtremities[other]) otherChanged[x] = 1;
  const SignedRow<const uint8_t> touched = SignedRowOf(me.touched, K);
  const int32_t* row = current.Partner(other);
  const int32_t* otherAbsence = current.Absence(other);
  const int32_t* absence = current.Absence(node);
  ForEachChangedRun(
      row, otherAbsence, absence, K, me,
      [&](const int* genes, size_t count, const RunEnds& ends) {
        bool changedRun = false;
        for (int f : {ends.left, ends.right}) {
          changedRun = changedRun || (f != 0 && (otherChanged[f] != 0 || touched[f] != 0));
        }
        // A gene whose presence changed makes the run a different one even where no entry and
        // no flank changed (the node lost a gene beside one it lacks: the two are now one run).
        for (size_t k = 0; k < count && !changedRun; ++k) {
          changedRun = otherChanged[genes[k]] != 0 || otherChanged[-genes[k]] != 0 ||
                       me.geneTouched[static_cast<size_t>(genes[k])] != 0;
        }
        return changedRun;
      },
      touch);
  for (int x : fast.changedExtremities[other]) otherChanged[x] = 0;
}

// The columns are kept until their node changes: what a column's buffers hold beyond an eighth
// more than its changes is given back. Not all of it: a spliced column's buffer is the one the
// worker splices the next column into, and reusing it spares allocating (and faulting in) anew.
void TrimColumn(ChangeColumn& column) {
  auto trim = [](auto& v) {
    if (v.capacity() > v.size() + v.size() / 8) v.shrink_to_fit();
  };
  trim(column.runs);
  trim(column.wide);
}

// Whether absent gene g's insertions change r's column as those of every other such gene do: the
// other end lacks g too, g's entries in the node's `row` are 0, and both rows are pairings.
bool InsertedAlike(const RowClasses& r, const int32_t* row, int g) {
  return r.otherAbsence[g] != 0 && row[g] == 0 && row[-g] == 0 && r.branch->pairings;
}

// Brings the node's columns up to date with the current rows (see the file's comment), in two
// steps: with `column` one of them, that column is kept or spliced, or marked (out.update) to be
// computed afresh; with kAfreshColumns, the columns so marked are computed together. The columns
// of one node are independent of each other until then, so the workers share them out one by one.
constexpr int kAfreshColumns = -1;

void ComputeCandidates(const SearchContext& context, const SearchState& state, const FastPassState& fast,
                       int node, NodeCandidates& out, FastPassWorker& me, int column) {
  const TreeModel& tree = *context.tree;
  const StructureStore& current = state.current;
  const std::vector<int>& children = tree.childList[node];
  const int32_t* oldRow = current.Partner(node);
  const int K = context.geneCount;
  const int ownColumns = node != 0 ? 1 : 0;
  if (me.insertionBase.size() < static_cast<size_t>(out.stride)) {
    me.insertionBase.resize(out.stride);
    me.insertionBaseShared.resize(out.stride);
    me.insertionBaseTotals.resize(out.stride);
    me.insertionBaseStamp.resize(out.stride);
    me.insertionUndo.resize(out.stride);
  }
  const size_t width = static_cast<size_t>(2 * K + 1);
  if (me.loneInsertion.size() < static_cast<size_t>(out.stride) * width) {
    me.loneInsertion.resize(static_cast<size_t>(out.stride) * width);
    me.loneInsertionStamp.resize(static_cast<size_t>(out.stride) * width);
  }
  if (++me.nodeGeneration == 0) {
    std::fill(me.insertionBaseStamp.begin(), me.insertionBaseStamp.end(), 0);
    std::fill(me.loneInsertionStamp.begin(), me.loneInsertionStamp.end(), 0);
    me.nodeGeneration = 1;
  }
  auto otherEnd = [&](int b) { return b < ownColumns ? tree.parentNode[node] : children[b - ownColumns]; };
  auto branchOf = [&](int b) { return ColumnBranch(tree, node, b); };
  auto term = [&](int b, const RowChange& change, const BranchRows& rows) {
    // The branch's child (side 0) and parent (side 1), and which side the candidate changed.
    const int other = otherEnd(b);
    const BranchRows fixed{current.Partner(other), current.Absence(other)};
    const int changedSide = b < ownColumns ? 0 : 1;
    const BranchRows& child = changedSide == 0 ? rows : fixed;
    const BranchRows& parent = changedSide == 0 ? fixed : rows;
    const int h = changedSide == 0 ? node : other;
    const ChangedSide side{changedSide, oldRow, rows.partner, rows.absence, fixed.absence};
    // The gene alone leaves the node's row as it is (its entries are 0), so the node's row is
    // the row its insertions are derived from.
    if (change.base == ChangeBase::kInsertionBase) {
      const int g = change.extremities[0];
      me.insertionBaseUsable = rows.partner[g] == 0 && rows.partner[-g] == 0;
      me.insertionBaseShared[b] = !me.insertionBaseUsable || fixed.absence[g] == 0;
      if (me.insertionBaseShared[b] == 0) {
        me.insertionBaseTotals[b] = TotalsWithLoneGene(fast.branches[h].totals, changedSide);
        return TermCountsOf(me.insertionBaseTotals[b]);
      }
      BranchDecomposition& base = me.insertionBase[b];
      const BranchDecomposition& d = fast.branches[h];
      if (me.insertionBaseUsable && d.pairings) {
        // The branch's decomposition with the gene added: a copy made once per column, the
        // previous gene taken out.
        if (me.insertionBaseStamp[b] == me.nodeGeneration) {
          RemoveLoneSharedGene(base, me.insertionUndo[b]);
        } else {
          base = d;
          me.insertionBaseStamp[b] = me.nodeGeneration;
        }
        if (AddLoneSharedGene(base, changedSide, g, fixed.partner, rows.absence, K, context.weights,
                              context.useSizeWeights, me.insertionUndo[b])) {
          return TermCountsOf(base.totals);
        }
      }
      if (base.componentOf.empty()) base = MakeBranchDecomposition(K);
      DecomposeBranch(child, parent, K, context.weights, context.useSizeWeights, base);
      me.insertionBaseStamp[b] = 0;
      return TermCountsOf(base.totals);
    }
    if (change.base == ChangeBase::kFromInsertionBase) {
      if (!me.insertionBaseUsable) {
        return ChangedBranch(context, nullptr, side, child, parent, change, me);
      }
      if (me.insertionBaseShared[b] == 0) {
        const BranchDecomposition& d = fast.branches[h];
        if (!d.pairings) {
          return ChangedBranch(context, &d, side, child, parent, change, me, &me.insertionBaseTotals[b]);
        }
        const int e = change.extremities[0];
        if (InsertionLengthensRun(side, e, change.count == 4 ? change.extremities[3] : 0)) {
          return TermCountsOf(d.totals);
        }
        const size_t at = static_cast<size_t>(b) * width + static_cast<size_t>(K + e);
        if (me.loneInsertionStamp[at] != me.nodeGeneration) {
          me.loneInsertion[at] =
              ChangedBranch(context, &d, side, child, parent, change, me, &me.insertionBaseTotals[b]);
          me.loneInsertionStamp[at] = me.nodeGeneration;
        }
        return me.loneInsertion[at];
      }
      return ChangedBranch(context, &me.insertionBase[b], side, child, parent, change, me);
    }
    const BranchDecomposition& d = fast.branches[h];
    if (change.count < 0 && d.pairings && fixed.absence[change.extremities[0]] != 0) {
      if (RemovalShortensRun(side, change.extremities[0], change.extremities[1], change.extremities[2])) {
        return TermCountsOf(d.totals);
      }
    }
    return ChangedBranch(context, &d, side, child, parent, change, me);
  };
  ReplacedCounts(tree, fast, node, me.replacedCounts);
  me.fullColumns.clear();
  const bool genesChanged = NodeAfresh(tree, fast, node);
  bool genesMoved = !fast.changedGenes[node].empty();  // here or at a neighbour, for the tests
  for (int b = 0; b < out.stride; ++b) genesMoved = genesMoved || !fast.changedGenes[otherEnd(b)].empty();
  const long oldMoves = out.adjacencyCount;
  const long oldCount = out.count;
  // The moves of a row in one class (MeetingClassOf) change a column alike: each class is computed
  // once per row and column, and its other moves are taken from it without being made.
  if (me.rowClasses.size() < static_cast<size_t>(out.stride)) me.rowClasses.resize(out.stride);
  const int32_t* nodeAbsence = current.Absence(node);
  auto setUpClasses = [&](int b) {
    RowClasses& r = me.rowClasses[b];
    r.branch = &fast.branches[branchOf(b)];
    r.otherAbsence = current.Absence(otherEnd(b));
    r.componentOf = SignedRowOf(r.branch->componentOf, K).middle;
    r.meetClass.resize(width);
    r.meetFragment.resize(width);
    for (int j = -K; j <= K; ++j) {
      const size_t at = static_cast<size_t>(j + K);
      r.meetFragment[at] = 0;
      r.meetClass[at] = static_cast<int8_t>(
          j == 0 || nodeAbsence[std::abs(j)] != 0
              ? -1
              : MeetingClassOf(*r.branch, oldRow, r.otherAbsence, j, K, r.meetFragment[at]));
    }
    r.rowOf = 0;
    r.pending = -1;
    r.hit = false;
  };
  // The class of row i's move meeting j in r's column, in r.pending (-1 for none); true when its
  // change is known (r.hit).
  auto lookUpClass = [&](RowClasses& r, int i, int j) {
    if (i != r.rowOf) {
      r.rowOf = i;
      if (++me.classStamp == 0) {  // wrapped: every column's rows start again with stamp 1
        for (RowClasses& each : me.rowClasses) {
          std::fill(each.known.begin(), each.known.end(), 0);
          each.stamp = 1;
        }
        me.classStamp = 1;
      }
      r.stamp = me.classStamp;
      r.row = MeetingRowOf(*r.branch, oldRow, r.otherAbsence, i, K);
    }
    const size_t at = static_cast<size_t>(j + K);
    const int32_t c = r.meetClass[at];
    r.pending = RowMeets(r.row, c, r.componentOf[j], r.meetFragment[at]) ? c : -1;
    r.hit = r.pending >= 0 && r.known[static_cast<size_t>(r.pending)] == r.stamp;
    return r.hit;
  };
  // The change of a move whose class is known, the lookup done with.
  auto takeClass = [&](RowClasses& r) {
    const TermCounts change = r.change[static_cast<size_t>(r.pending)];
    r.pending = -1;
    r.hit = false;
    return change;
  };
  // After a move was computed: its class, if it has one, keeps its change.
  auto keepClass = [&](RowClasses& r, const TermCounts& change) {
    if (r.pending >= 0) {
      r.known[static_cast<size_t>(r.pending)] = r.stamp;
      r.change[static_cast<size_t>(r.pending)] = change;
    }
    r.pending = -1;
  };
  // Column b kept, spliced, or marked to be computed afresh.
  auto spliceColumn = [&](int b) {
    out.update[b] = ColumnUpdate::kKept;
    if (genesChanged) {
      out.update[b] = ColumnUpdate::kAfresh;
      return;
    }
    if (ColumnKept(tree, fast, node, b)) return;
    if (!FindTouchedExtremities(current, fast, node, otherEnd(b), branchOf(b), K, me)) {
      out.update[b] = ColumnUpdate::kAfresh;
      return;
    }
    FindTouchedGenes(current, fast, node, otherEnd(b), K, me);
    // A gene a child gained or lost changes the node's removals, not its other moves on a branch
    // to another node: only its removal is met again there.
    for (int g : me.childGeneChangedList) me.childGeneChanged[static_cast<size_t>(g)] = 0;
    me.childGeneChangedList.clear();
    for (int c : children) {
      for (int g : fast.changedGenes[c]) {
        if (me.childGeneChanged[static_cast<size_t>(g)] != 0) continue;
        me.childGeneChanged[static_cast<size_t>(g)] = 1;
        me.childGeneChangedList.push_back(g);
      }
    }
    // The moves touching those extremities and genes: the old ones met with the rows the column
    // was computed from, the new ones computed. A gene inserted alone is met whenever a move of
    // its gene is (its decomposition is the others' base) and counted only for a touched gene.
    const SignedRow<const uint8_t> touched = SignedRowOf(me.touched, K);
    auto removalTouched = [&](int32_t* row, int g) {
      if (me.childGeneChanged[static_cast<size_t>(g)] != 0) return true;
      for (int e : {-g, g}) {
        if (touched[e] != 0 || (row[e] != 0 && touched[row[e]] != 0)) return true;
      }
      return false;
    };
    // Insertions beside a touched extremity or its partner, in trial order (by gene, tail first),
    // of those present before and of those present now. The partners and the presence differ
    // before and after only at touched extremities, so one list holds both.
    me.insertionAt.clear();
    for (int x : me.touchedList) {
      for (int e : {x, oldRow[x]}) {
        if (e != 0) me.insertionAt.push_back(e);
      }
    }
    std::sort(me.insertionAt.begin(), me.insertionAt.end(),
              [](int x, int y) { return std::abs(x) != std::abs(y) ? std::abs(x) < std::abs(y) : x < y; });
    me.insertionAt.erase(std::unique(me.insertionAt.begin(), me.insertionAt.end()), me.insertionAt.end());
    const int32_t* keptAbsence = fast.keptRows.Absence(node);
    me.insertionAtBefore.clear();
    for (int e : me.insertionAt) {
      if (keptAbsence[std::abs(e)] == 0) me.insertionAtBefore.push_back(e);
    }
    std::erase_if(me.insertionAt, [&](int e) { return current.Absence(node)[std::abs(e)] != 0; });
    // The children's genes before: an internal child's as kept, a leaf's as they are.
    auto childLackedBefore = [&](int g) {
      for (int c : children) {
        const StructureStore& rows = tree.nodeKind[c] == kInternalNode ? fast.keptRows : current;
        if (rows.Absence(c)[g] == 1) return true;
      }
      return false;
    };
    auto childLacks = [&](int g) { return ChildLacksGene(tree, current, node, g); };
    auto geneTouched = [&](int g) { return me.geneTouched[static_cast<size_t>(g)] != 0; };
    auto meet = [&](const int32_t* row, const int32_t* absenceRow, auto&& lacks, const std::vector<int>& at,
                    auto&& visit, auto&& known, auto&& movesOf, auto&& atPosition) {
      std::copy(row - K, row + K + 1, me.partner.begin());
      std::copy(absenceRow, absenceRow + K + 1, me.absence.begin());
      int32_t* partner = SignedRowOf(me.partner, K).middle;
      int32_t* absence = me.absence.data();
      int totalGeneCount = state.totalGeneCount;
      auto counted = [&](long index, const RowChange& change) {
        if (change.base == ChangeBase::kInsertionBase && !geneTouched(change.extremities[0])) {
          visit(-1, change, partner, absence);  // met for its decomposition only
        } else {
          visit(index, change, partner, absence);
        }
      };
      const long moves = AdjacencyMovesTouching(
          partner, absence, K, context.moveLevel, touched.middle, me.touchedList, me.touching, counted,
          [](int, long, long) { return false; }, known);
      long index = GeneRemovalsWhere(
          partner, absence, K, totalGeneCount, lacks, moves,
          [&](int g) { return removalTouched(partner, g); }, counted);
      index = GeneInsertionsWhere(partner, absence, K, totalGeneCount, index, movesOf, at,
                                  me.insertionOffsets, counted, atPosition);
      return std::pair<long, long>{moves, index};
    };
    ClearDeleted(me.deleted, oldCount);
    // The old insertions of an untouched gene are only left out: their positions are enough.
    const auto [metBefore, countBefore] = meet(
        fast.keptRows.Partner(node), keptAbsence, childLackedBefore, me.insertionAtBefore,
        [&](long index, const RowChange&, int32_t*, int32_t*) {
          if (index >= 0) AddDeleted(me.deleted, index);
        },
        [](long, int, int, int, int) { return false; },
        [&](int g) { return geneTouched(g) ? GeneMoves::kAll : GeneMoves::kAtUnmade; },
        [&](long position) { AddDeleted(me.deleted, position); });
    // Unreachable while the kept column matches its moves; if not, it is computed afresh.
    auto fail = [&] {
      ++me.spliceFailures;
      out.update[b] = ColumnUpdate::kAfresh;
    };
    if (metBefore != oldMoves || countBefore != oldCount) {
      fail();
      return;
    }
    // A candidate left out and put in again costs several times one computed afresh: where the
    // genes' presence changed widely (the start of another setting), most of a column may be.
    if (static_cast<double>(me.deleted.added) > fast.remakeShare * static_cast<double>(oldCount)) {
      out.update[b] = ColumnUpdate::kAfresh;
      return;
    }
    StartSplice(out.columns[b], countBefore, me.deleted, fast.changeTerms, me.splicedColumn, me.splice);
    // An insertion or a deletion adds at most four words (a long run split in two, a long run
    // joined), and about as many moves come in as go: most splices fit in this, and one that
    // leaves out most of a column (which has more words to lose too) fits in an eighth more.
    const size_t oldWords = out.columns[b].runs.size();
    me.splicedColumn.runs.reserve(oldWords +
                                  std::min(8 * static_cast<size_t>(me.deleted.added), oldWords / 8) + 64);
    me.splicedColumn.blocks.reserve(out.columns[b].blocks.size() + 1);
    setUpClasses(b);
    RowClasses& classes = me.rowClasses[b];
    // The insertions of an untouched gene the other end lacks change the column alike for every
    // such gene (as in a column computed afresh): those of the first are kept in order and put in
    // for the others without being made.
    std::vector<TermCounts>& alike = me.alikeAt;
    alike.clear();
    bool recording = false;
    bool recorded = false;
    size_t nextAlike = 0;
    auto movesOf = [&](int g) {
      recording = false;
      if (geneTouched(g)) return GeneMoves::kAll;
      if (!InsertedAlike(classes, oldRow, g)) return GeneMoves::kAt;
      if (recorded) {
        nextAlike = 0;
        return GeneMoves::kAtUnmade;
      }
      recorded = recording = true;
      return GeneMoves::kAt;
    };
    const auto [newMoves, count] = meet(
        oldRow, current.Absence(node), childLacks, me.insertionAt,
        [&](long index, const RowChange& change, int32_t* partner, int32_t* absence) {
          const TermCounts counts = term(b, change, {partner, absence});
          if (index < 0) return;
          const TermCounts difference = Difference(counts, me.replacedCounts[b]);
          SpliceInsert(me.splice, index, difference, me.splicedColumn);
          keepClass(classes, difference);
          if (recording) alike.push_back(difference);
        },
        [&](long index, int i, int, int j, int) {
          if (!lookUpClass(classes, i, j)) return false;
          SpliceInsert(me.splice, index, takeClass(classes), me.splicedColumn);
          return true;
        },
        movesOf,
        [&](long position) { SpliceInsert(me.splice, position, alike[nextAlike++], me.splicedColumn); });
    if (!FinishSplice(me.splice, count, me.splicedColumn)) {
      fail();
      return;
    }
    ++me.splicedColumns;
    me.copiedBlocks += me.splice.copiedBlocks;
    if (genesMoved) ++me.splicedAcrossGenes;
    std::swap(out.columns[b], me.splicedColumn);
    TrimColumn(out.columns[b]);
    out.update[b] = ColumnUpdate::kSpliced;
    out.splicedCount[b] = count;
    out.splicedMoves[b] = newMoves;
  };
  if (column >= 0) {
    spliceColumn(column);
    return;
  }
  for (int b = 0; b < out.stride; ++b) {
    if (out.update[b] == ColumnUpdate::kAfresh) me.fullColumns.push_back(b);
  }
  // The node's candidates in trial order on a private copy of the rows, the adjacency moves and
  // removals for every column at once (a move is made only for the columns where its class is not
  // known), then the insertions column by column. The insertions of a gene the other end lacks
  // have the same changes for every such gene (the gene alone is a run of its own, and beside an
  // extremity it counts as loneInsertion): they are computed for the first and copied for the
  // others.
  for (int b : me.fullColumns) {
    ClearColumn(out.columns[b], fast.blockCandidates);
    setUpClasses(b);
  }
  std::copy(oldRow - K, oldRow + K + 1, me.partner.begin());
  std::copy(nodeAbsence, nodeAbsence + K + 1, me.absence.begin());
  int32_t* partner = SignedRowOf(me.partner, K).middle;
  int32_t* absence = me.absence.data();
  int totalGeneCount = state.totalGeneCount;
  long count = 0;
  long adjacencyCount = 0;
  // Appends the change of the move made (or known) to column b; returns it.
  auto add = [&](int b, const RowChange& change) {
    RowClasses& r = me.rowClasses[b];
    if (r.hit) {
      const TermCounts kept = takeClass(r);
      AppendChange(out.columns[b], kept);
      return kept;
    }
    const TermCounts difference = Difference(term(b, change, {partner, absence}), me.replacedCounts[b]);
    AppendChange(out.columns[b], difference);
    keepClass(r, difference);
    return difference;
  };
  auto addToEvery = [&](const RowChange& change) {
    for (int b : me.fullColumns) add(b, change);
    if (change.base == ChangeBase::kNodeRows && change.count > 0) ++adjacencyCount;
    ++count;
  };
  auto known = [&](int i, int, int j, int) {  // the partners are in the node's rows
    bool all = true;
    for (int b : me.fullColumns) all = lookUpClass(me.rowClasses[b], i, j) && all;
    if (!all) return false;  // made, and computed where it is not known
    for (int b : me.fullColumns) add(b, RowChange{});
    ++adjacencyCount;
    ++count;
    return true;
  };
  AdjacencyMoves<true>(partner, absence, K, context.moveLevel, addToEvery, known);
  GeneRemovals(
      partner, absence, K, totalGeneCount, [&](int g) { return ChildLacksGene(tree, current, node, g); },
      addToEvery);
  const long beforeInsertions = count;
  for (int b : me.fullColumns) {
    std::vector<std::pair<TermCounts, uint32_t>>& alike = me.alikeInsertions;
    bool recording = false;  // the insertions of the first gene the other end lacks
    bool recorded = false;
    auto insertionsOf = [&](int g) {
      recorded = recorded || recording;
      recording = false;
      const RowClasses& r = me.rowClasses[b];
      if (!InsertedAlike(r, partner, g)) return GeneMoves::kAll;
      if (!recorded) {
        recording = true;
        alike.clear();
        return GeneMoves::kAll;
      }
      for (const auto& [change, length] : alike) AppendChanges(out.columns[b], change, length);
      return GeneMoves::kAt;  // at none: nothing is made
    };
    count = GeneInsertionsWhere(
        partner, absence, K, totalGeneCount, beforeInsertions, insertionsOf, {}, me.insertionOffsets,
        [&](long, const RowChange& change) {
          const TermCounts difference = add(b, change);
          if (!recording) return;
          if (!alike.empty() && PackChange(difference) != kWideChange &&
              PackChange(alike.back().first) == PackChange(difference)) {
            ++alike.back().second;
          } else {
            alike.emplace_back(difference, 1);
          }
        },
        [](long) {});
  }
  out.count = count;
  out.adjacencyCount = adjacencyCount;
  for (int b : me.fullColumns) {
    TrimColumn(out.columns[b]);
    SummarizeColumn(out.columns[b], count, fast.changeTerms);
  }
}

// The exact TreeCost of candidate `terms` of `node`: the running total before its first
// changed branch, then every later term in order.
double ExactCost(const TreeModel& tree, const FastPassState& fast, int node, const double* terms) {
  const std::vector<int>& children = tree.childList[node];
  int first = node;
  if (node == 0) first = children.empty() ? tree.lastIndex + 1 : children.front();
  double total = fast.totalBefore[first];
  size_t nextChild = 0;
  int b = 0;
  for (int h = first; h <= tree.lastIndex; ++h) {
    if (tree.nodeKind[h] == kClosingMark) continue;
    if (h == node) {
      total += terms[b++];
    } else if (nextChild < children.size() && children[nextChild] == h) {
      ++nextChild;
      total += terms[b++];
    } else {
      total += fast.branchTerm[h];
    }
  }
  return total;
}

// The margin that keeps an estimate's rounding far from deciding: each candidate's estimate
// differs from the total plus its change by a few units in the last place, far below this.
double EstimateMargin(const FastPassState& fast, double largestTermSum) {
  return FastPassTuning::kBlockMargin * (fast.totalMagnitude + 1.0 + largestTermSum);
}

// Keeps the node's candidates that beat the worker's best so far.
void ScanCandidates(const SearchContext& context, const FastPassState& fast, int node, NodeCandidates& cands,
                    FastPassWorker& me) {
  const TreeModel& tree = *context.tree;
  const std::vector<int>& children = tree.childList[node];
  const int stride = cands.stride;
  me.candidates += cands.count;
  const SizeWeights& w = context.weights;
  const bool weighted = context.useSizeWeights;
  // The branches whose terms a candidate replaces, in the order of its terms.
  double replaced[FastPassTuning::kStackBranches];
  const bool fewBranches = stride <= FastPassTuning::kStackBranches;
  int b = 0;
  if (fewBranches) {
    if (node != 0) replaced[b++] = fast.branchTerm[node];
    for (int c : children) replaced[b++] = fast.branchTerm[c];
  }
  const double total = fast.totalBefore[tree.lastIndex + 1];
  // When this holds, each candidate below would be ruled out by its own test; so with a block.
  const bool summaries = fewBranches && cands.summaryKnown;
  if (summaries && total + cands.lowestChange - EstimateMargin(fast, cands.largestTermSum) > me.bestCost) {
    return;
  }
  if (fewBranches && !summaries) cands.blocks.clear();
  ReplacedCounts(tree, fast, node, me.replacedCounts);
  me.exactTerms.resize(static_cast<size_t>(stride));
  me.cursors.assign(static_cast<size_t>(stride), ChangeCursor{});
  me.cursorAt.assign(static_cast<size_t>(stride), 0);
  me.blockAt.assign(static_cast<size_t>(stride), 0);
  me.blockEnd.resize(static_cast<size_t>(stride));
  for (int t = 0; t < stride; ++t) me.blockEnd[t] = BlockEnd(cands.columns[t], 0, cands.count);
  me.changes.resize(static_cast<size_t>(stride));
  me.runLeft.resize(static_cast<size_t>(stride));
  me.differences.resize(static_cast<size_t>(stride));
  me.absoluteTerms.resize(static_cast<size_t>(stride));
  // The columns' blocks need not end at the same candidates: the node's candidates are scanned in
  // stretches that end where one of them does (CandidateBlock). A column's cursor is moved to a
  // stretch it is in only when that stretch is scanned.
  //
  // A stretch of candidates that change every branch alike has one cost: only its first can be
  // the lowest so far, since a later equal one does not beat it. A stretch ends at its block's
  // end (the next block's first candidate then costs the same, and does not beat it either).
  for (long k = 0, block = 0; k < cands.count; ++block) {
    long blockEnd = cands.count;
    for (int t = 0; t < stride; ++t) blockEnd = std::min(blockEnd, me.blockEnd[t]);
    const long blockFirst = k;
    bool skip = false;
    if (fewBranches) {
      if (!summaries) {
        // Each term changes by at least its column's lowest change, and by at most its largest.
        CandidateBlock known{};
        for (int t = 0; t < stride; ++t) {
          const ColumnBlock& part = cands.columns[t].blocks[me.blockAt[t]];
          known.lowestChange += part.lowestChange;
          known.largestTermSum += std::fabs(replaced[t]) + part.largestChange;
        }
        cands.blocks.push_back(known);
      }
      const CandidateBlock& known = cands.blocks[static_cast<size_t>(block)];
      skip = total + known.lowestChange - EstimateMargin(fast, known.largestTermSum) > me.bestCost;
    }
    if (!skip) {
      CandidateBlock seen{0.0, 0.0, true};
      // Each column's change at its cursor, read again only when the cursor reaches another run.
      auto read = [&](int t) {
        me.changes[t] = CurrentChange(cands.columns[t], me.cursors[t], me.runLeft[t]);
        if (fewBranches) {
          me.differences[t] =
              RunTermChange(fast.changeTerms, cands.columns[t], me.cursors[t].run, me.cursors[t].wide);
          me.absoluteTerms[t] = std::fabs(replaced[t] + me.differences[t]);
        }
      };
      for (int t = 0; t < stride; ++t) {
        Advance(cands.columns[t], me.cursors[t], static_cast<uint32_t>(k - me.cursorAt[t]));
        read(t);
      }
      for (; k < blockEnd;) {
        uint32_t stretch = static_cast<uint32_t>(blockEnd - k);
        for (int t = 0; t < stride; ++t) stretch = std::min(stretch, me.runLeft[t]);
        bool mayWin = true;
        if (fewBranches) {
          // The estimate differs from the exact double by far less than the margin (rounding
          // errors of at most a few thousand additions of magnitudes below `scale`).
          double estimate = total;
          double change = 0.0;
          double termSum = 0.0;
          for (int t = 0; t < stride; ++t) {
            estimate += me.differences[t];
            change += me.differences[t];
            termSum += me.absoluteTerms[t];
          }
          if (k == blockFirst || change < seen.lowestChange) seen.lowestChange = change;
          if (termSum > seen.largestTermSum) seen.largestTermSum = termSum;
          const double scale = fast.totalMagnitude + 1.0 + termSum;
          mayWin = estimate - FastPassTuning::kCandidateMargin * scale <= me.bestCost;
        }
        if (mayWin) {
          for (int t = 0; t < stride; ++t) {
            me.exactTerms[t] = DistanceFromTermCounts(Sum(me.replacedCounts[t], me.changes[t]), w, weighted);
          }
          const double cost = ExactCost(tree, fast, node, me.exactTerms.data());
          if (cost < me.bestCost) {
            me.bestCost = cost;
            me.bestNode = node;
            me.bestIndex = k;
          }
        }
        k += stretch;
        for (int t = 0; t < stride; ++t) {
          // A stretch ends at or before the end of each column's run.
          me.runLeft[t] -= stretch;
          if (me.runLeft[t] != 0) {
            me.cursors[t].used += stretch;
            continue;
          }
          NextRun(cands.columns[t], me.cursors[t]);
          if (k < blockEnd) read(t);
        }
      }
      for (int t = 0; t < stride; ++t) me.cursorAt[t] = blockEnd;
      if (fewBranches) cands.blocks[static_cast<size_t>(block)] = seen;
    }
    k = blockEnd;
    for (int t = 0; t < stride; ++t) {
      if (me.blockEnd[t] != blockEnd || blockEnd == cands.count) continue;
      const ChangeColumn& column = cands.columns[t];
      ++me.blockAt[t];
      me.cursors[t] = column.blocks[me.blockAt[t]].start;
      me.cursorAt[t] = blockEnd;
      me.blockEnd[t] = BlockEnd(column, me.blockAt[t], cands.count);
    }
  }
  cands.summaryKnown = fewBranches && cands.count > 0;
  if (!cands.summaryKnown) return;
  cands.anyExact = false;
  for (size_t k = 0; k < cands.blocks.size(); ++k) {
    const CandidateBlock& known = cands.blocks[k];
    if (k == 0 || known.lowestChange < cands.lowestChange) cands.lowestChange = known.lowestChange;
    if (k == 0 || known.largestTermSum > cands.largestTermSum) cands.largestTermSum = known.largestTermSum;
    if (known.exact && (!cands.anyExact || known.lowestChange < cands.lowestExactChange)) {
      cands.lowestExactChange = known.lowestChange;
    }
    cands.anyExact = cands.anyExact || known.exact;
  }
}

// An upper bound of the lowest cost of the pass, from the nodes whose candidates are unchanged
// since their last scan: a candidate of that node costs less than it (its estimate is within
// far less than the margin of its cost). Starting from it rather than from the ceiling, the
// scan skips more nodes and blocks; the same candidate wins, since every candidate it skips
// costs more than the one it keeps.
double SeededBest(const TreeModel& tree, const FastPassState& fast, double ceiling) {
  const double total = fast.totalBefore[tree.lastIndex + 1];
  double best = ceiling;
  for (int n : tree.internalNodes) {
    const NodeCandidates& cands = fast.nodes[n];
    if (!cands.summaryKnown || !cands.anyExact) continue;
    best = std::min(best, total + cands.lowestExactChange + EstimateMargin(fast, cands.largestTermSum));
  }
  return best;
}

// Writes candidate `index` of `node` into iterationBest with its gene total. An adjacency move
// is found by its row's position, a gene move by meeting the gene moves in order.
void RecordCandidate(const SearchContext& context, SearchState& state, const FastPassState& fast, int node,
                     long index, FastPassWorker& me) {
  const int K = context.geneCount;
  const int32_t* row = state.current.Partner(node);
  std::copy(row - K, row + K + 1, me.partner.begin());
  std::copy(state.current.Absence(node), state.current.Absence(node) + K + 1, me.absence.begin());
  int32_t* partner = SignedRowOf(me.partner, K).middle;
  int32_t* absence = me.absence.data();
  int totalGeneCount = state.totalGeneCount;
  auto record = [&] {
    std::copy(partner - K, partner + K + 1, state.iterationBest.Partner(node) - K);
    std::copy(absence, absence + K + 1, state.iterationBest.Absence(node));
    state.iterationBestGeneCount = totalGeneCount;
  };
  const long adjacencyMoves = fast.nodes[node].adjacencyCount;
  if (index < adjacencyMoves) {
    const SignedRow<uint8_t> touched = SignedRowOf(me.touched, K);
    for (int x : me.touchedList) touched[x] = 0;
    me.touchedList.clear();
    AdjacencyMovesTouching(
        partner, absence, K, context.moveLevel, touched.middle, me.touchedList, me.touching,
        [&](long k, const RowChange&) {
          if (k == index) record();
        },
        [&](int, long first, long length) { return index >= first && index < first + length; });
    return;
  }
  long k = adjacencyMoves;
  auto visit = [&](const RowChange&) {
    if (k++ == index) record();
  };
  GeneRemovals(
      partner, absence, K, totalGeneCount,
      [&](int g) { return ChildLacksGene(*context.tree, state.current, node, g); }, visit);
  GeneInsertions(partner, absence, K, totalGeneCount, visit);
}

// Which internal nodes' rows differ from those the kept columns were computed from.
void FindChangedRows(const TreeModel& tree, const StructureStore& current, int K, FastPassState& fast) {
  for (int n : tree.internalNodes) {
    std::vector<int>& changed = fast.changedExtremities[n];
    changed.clear();
    std::vector<int>& genes = fast.changedGenes[n];
    genes.clear();
    if (!fast.anyKept) continue;
    const int32_t* now = current.Partner(n);
    const int32_t* before = fast.keptRows.Partner(n);
    for (int x = -K; x <= K; ++x) {
      if (now[x] != before[x]) changed.push_back(x);
    }
    for (int g = 1; g <= K; ++g) {
      if (current.Absence(n)[g] != fast.keptRows.Absence(n)[g]) genes.push_back(g);
    }
  }
}

// How each branch changed, once the new decompositions are made (the previous ones kept).
void ClassifyBranches(const TreeModel& tree, FastPassState& fast) {
  for (int h : tree.Branches()) {
    const bool kept = EndsKeptTheirRows(tree, fast, h);
    const BranchDecomposition& now = fast.branches[h];
    const BranchDecomposition& before = fast.previousBranches[h];
    if (!fast.anyKept || (!kept && (!now.pairings || !before.pairings))) {
      fast.branchChange[h] = BranchChange::kAfresh;
    } else if (kept) {
      fast.branchChange[h] = BranchChange::kClean;
    } else {
      fast.branchChange[h] = BranchChange::kCompared;
      FlagChangedComponents(now, before, fast.changedComponent[h]);
    }
  }
}

// The rows the columns are now computed from.
void KeepRows(const TreeModel& tree, const StructureStore& current, FastPassState& fast) {
  for (int n : tree.internalNodes) {
    if (!fast.anyKept || RowsChanged(fast, n)) {
      CopyNodeRows(n, current, fast.keptRows);
    }
  }
  fast.anyKept = true;
}

}  // namespace

void FastMovePass(const SearchContext& context, SearchState& state, FastPassState& fast, WorkerPool& pool) {
  const TreeModel& tree = *context.tree;
  state.iterationBestNode = 0;
  FindChangedRows(tree, state.current, context.geneCount, fast);
  CacheBranchTerms(context, state.current, fast);
  ClassifyBranches(tree, fast);

  const int workers = std::min(pool.Size(), static_cast<int>(fast.workers.size()));
  // `count` items shared out among the workers, each taking the next one left.
  auto eachOf = [&](size_t count, auto&& perItem) {
    fast.nextItem.store(0);
    pool.Run([&](int w) {
      if (w >= workers) return;
      for (size_t k = fast.nextItem.fetch_add(1); k < count; k = fast.nextItem.fetch_add(1)) {
        perItem(k, fast.workers[w]);
      }
    });
  };
  auto eachNode = [&](auto&& perNode) {
    eachOf(tree.internalNodes.size(),
           [&](size_t k, FastPassWorker& me) { perNode(tree.internalNodes[k], me); });
  };
  // Every column first, one at a time, those to splice the longest first; then, node by node,
  // those to compute afresh. A spliced column's counts are the node's (every column counts the
  // same moves), taken once all are done.
  fast.columnOrder.clear();
  for (size_t k = 0; k < fast.columnItems.size(); ++k) {
    const auto [node, b] = fast.columnItems[k];
    const bool spliced = !NodeAfresh(tree, fast, node) && !ColumnKept(tree, fast, node, b);
    const long words = spliced ? static_cast<long>(fast.nodes[node].columns[b].runs.size()) : 0;
    fast.columnOrder.emplace_back(-words, k);
  }
  std::sort(fast.columnOrder.begin(), fast.columnOrder.end());
  eachOf(fast.columnOrder.size(), [&](size_t k, FastPassWorker& me) {
    const auto [node, b] = fast.columnItems[fast.columnOrder[k].second];
    ComputeCandidates(context, state, fast, node, fast.nodes[node], me, b);
  });
  fast.afreshNodes.clear();
  for (int node : tree.internalNodes) {
    NodeCandidates& cands = fast.nodes[node];
    bool changed = false, afresh = false;
    for (int b = 0; b < cands.stride; ++b) {
      changed = changed || cands.update[b] != ColumnUpdate::kKept;
      afresh = afresh || cands.update[b] == ColumnUpdate::kAfresh;
      if (cands.update[b] == ColumnUpdate::kSpliced) {
        cands.count = cands.splicedCount[b];
        cands.adjacencyCount = cands.splicedMoves[b];
      }
    }
    if (changed) cands.summaryKnown = false;
    if (afresh) fast.afreshNodes.push_back(node);
  }
  if (!fast.afreshNodes.empty()) {
    eachOf(fast.afreshNodes.size(), [&](size_t k, FastPassWorker& me) {
      const int node = fast.afreshNodes[k];
      ComputeCandidates(context, state, fast, node, fast.nodes[node], me, kAfreshColumns);
    });
  }
  const double seed = SeededBest(tree, fast, state.iterationBestCost);
  for (int w = 0; w < workers; ++w) {
    fast.workers[w].bestCost = seed;
    fast.workers[w].bestNode = -1;
    fast.workers[w].bestIndex = -1;
  }
  eachNode([&](int node, FastPassWorker& me) { ScanCandidates(context, fast, node, fast.nodes[node], me); });
  KeepRows(tree, state.current, fast);

  const FastPassWorker* best = nullptr;
  for (int w = 0; w < workers; ++w) {
    const FastPassWorker& me = fast.workers[w];
    if (me.bestNode < 0) continue;
    if (best == nullptr || me.bestCost < best->bestCost ||
        (me.bestCost == best->bestCost && me.bestNode < best->bestNode)) {
      best = &me;
    }
  }
  if (best == nullptr) return;
  RecordCandidate(context, state, fast, best->bestNode, best->bestIndex, fast.workers.front());
  state.iterationBestCost = best->bestCost;
  state.iterationBestNode = best->bestNode;
}

}  // namespace ancestral
