#include "search/fast_pass.h"

#include <gtest/gtest.h>

#include <random>

#include "inference/inference.h"
#include "io/file_io.h"
#include "run/driver.h"
#include "support.h"

namespace ancestral {
namespace {

using testing_support::MakeStructure;
using testing_support::Structure;

// A column's changes read back as they were appended, one candidate at a time: equal
// neighbours share a run (one word up to 15 long, two up to 65535), a change outside -4..3 (or
// all 3s, the escape value) is a run of its own.
TEST(ChangeColumn, ReadsBackWhatWasAppended) {
  const TermCounts a{1, 0, 0, 0}, b{-4, 3, -1, 1}, wide1{4, 0, 0, 0}, wide2{0, 0, -5, 0}, escape{3, 3, 3, 3};
  std::vector<TermCounts> changes = {a, a, a, b, wide1, wide2, escape, a, b, b};
  changes.insert(changes.end(), 20, b);
  changes.insert(changes.end(), 70000, a);
  ChangeColumn column;
  for (const TermCounts& change : changes) AppendChange(column, change);
  // One word each: a, b, three escapes, a; two words each: 22 b's, then 70000 a's in two runs.
  EXPECT_EQ(column.runs.size(), 12u);
  EXPECT_EQ(column.wide.size(), 3u);
  ChangeCursor cursor;
  for (size_t k = 0; k < changes.size(); ++k) {
    uint32_t left = 0;
    const TermCounts read = CurrentChange(column, cursor, left);
    ASSERT_EQ((std::vector<int>{read.withinComponents, read.settlingEnds, read.gains, read.otherIndels}),
              (std::vector<int>{changes[k].withinComponents, changes[k].settlingEnds, changes[k].gains,
                                changes[k].otherIndels}))
        << "candidate " << k;
    ASSERT_GE(left, 1u);
    Advance(column, cursor, 1);
  }
  EXPECT_EQ(cursor.run, column.runs.size());
}

// A splice gives the column that appending its changes one by one gives (runs joined alike, and
// ended at every block's end), with blocks that start where their candidates do, hold their
// lowest and largest change, and take at most twice blockCandidates. Random columns with long
// runs, wide changes, blocks of a few candidates and of many, and changes dense or sparse (whole
// blocks copied) or in long stretches left out. The lowest change is not always the one of the
// largest absolute value.
TEST(ChangeColumn, SplicesAndSummarizesLikeTheCandidatesOneByOne) {
  const TermCounts values[] = {{1, 0, 0, 0},   {-1, 1, 0, 0}, {9, 0, 0, 0},
                               {0, 0, -12, 3}, {0, 0, 0, 0},  {-3, 0, 0, 0}};
  auto same = [](const TermCounts& a, const TermCounts& b) {
    return a.withinComponents == b.withinComponents && a.settlingEnds == b.settlingEnds &&
           a.gains == b.gains && a.otherIndels == b.otherIndels;
  };
  const SizeWeights weights{0.3, 0.7, 1.1, 0.9};
  std::mt19937 random(5);
  long copied = 0;
  for (int trial = 0; trial < 400; ++trial) {
    const bool weighted = trial % 2 == 0;
    const ChangeTerms terms = MakeChangeTerms(weights, weighted);
    const long blockCandidates = trial % 4 == 3 ? 64 : 1 + static_cast<long>(random() % 9);
    const unsigned sparse = trial % 3 == 0 ? 200 : 8;  // one change in so many candidates
    std::vector<TermCounts> before;
    const size_t length = 3 + random() % 400;
    while (before.size() < length) {
      const TermCounts& v = values[random() % std::size(values)];
      before.insert(before.end(), random() % 3 == 0 ? 1 + random() % 40 : 1, v);
    }
    if (trial % 50 == 0) before.insert(before.end(), 70000, values[0]);
    const long keptEnd = static_cast<long>(before.size()) - static_cast<long>(random() % 3);
    DeletedPositions deleted;
    ClearDeleted(deleted, static_cast<long>(before.size()));
    if (trial % 5 == 1) deleted.bitsFrom = 0;     // as bits from the first
    if (trial % 5 == 2) deleted.bitsFrom = 3;     // as gaps, then bits
    if (trial % 5 == 3) deleted.bitsFrom = 1000;  // as gaps throughout
    std::vector<TermCounts> after;
    long leftOutInARow = 0;
    for (long k = 0; k < keptEnd; ++k) {
      if (trial % 3 == 2 && leftOutInARow == 0 && random() % 40 == 0) leftOutInARow = 1 + random() % 150;
      if (leftOutInARow > 0 || random() % sparse == 0) {
        leftOutInARow -= leftOutInARow > 0 ? 1 : 0;
        AddDeleted(deleted, k);
      } else {
        after.push_back(before[static_cast<size_t>(k)]);
      }
    }
    std::vector<long> insertedAt;
    std::vector<TermCounts> inserted;
    std::vector<TermCounts> expected;
    for (const TermCounts& kept : after) {
      while (random() % (sparse - 2) == 0) {
        insertedAt.push_back(static_cast<long>(expected.size()));
        inserted.push_back(values[random() % std::size(values)]);
        expected.push_back(inserted.back());
      }
      expected.push_back(kept);
    }
    ChangeColumn old, want, got;
    ClearColumn(old, blockCandidates);
    for (const TermCounts& c : before) AppendChange(old, c);
    SummarizeColumn(old, static_cast<long>(before.size()), terms);
    ColumnSplice splice;
    StartSplice(old, keptEnd, deleted, terms, got, splice);
    for (size_t k = 0; k < inserted.size(); ++k) SpliceInsert(splice, insertedAt[k], inserted[k], got);
    ASSERT_TRUE(FinishSplice(splice, static_cast<long>(expected.size()), got)) << "trial " << trial;
    copied += splice.copiedBlocks;
    // The same changes appended one by one, their blocks ended where the splice's are.
    ClearColumn(want, blockCandidates);
    ASSERT_FALSE(got.blocks.empty());
    EXPECT_EQ(got.blocks[0].first, 0);
    const long count = static_cast<long>(expected.size());
    for (size_t b = 0; b < got.blocks.size(); ++b) {
      const long first = got.blocks[b].first, end = BlockEnd(got, b, count);
      ASSERT_LT(first, end) << "trial " << trial << ", block " << b;
      EXPECT_LE(end - first, 2 * blockCandidates);
      want.openBlock = end - first;
      want.blockLeft = 0;
      for (long k = first; k < end; ++k) AppendChange(want, expected[static_cast<size_t>(k)]);
    }
    EXPECT_EQ(got.runs, want.runs) << "trial " << trial;
    ASSERT_EQ(got.wide.size(), want.wide.size());
    for (size_t k = 0; k < got.wide.size(); ++k) EXPECT_TRUE(same(got.wide[k], want.wide[k]));
    ChangeCursor cursor;
    size_t b = 0;
    double lowest = 0.0, largest = 0.0;
    for (long k = 0; k < count; ++k) {
      const ColumnBlock& block = got.blocks[b];
      const double change = TermChange(expected[static_cast<size_t>(k)], weights, weighted);
      if (k == block.first) {
        EXPECT_EQ((std::vector<size_t>{block.start.run, block.start.used, block.start.wide}),
                  (std::vector<size_t>{cursor.run, cursor.used, cursor.wide}));
        lowest = change;
        largest = std::fabs(change);
      }
      lowest = std::min(lowest, change);
      largest = std::max(largest, std::fabs(change));
      if (k + 1 == BlockEnd(got, b, count)) {
        EXPECT_EQ(block.lowestChange, lowest) << "trial " << trial << ", block " << b;
        EXPECT_EQ(block.largestChange, largest);
        ++b;
      }
      Advance(got, cursor, 1);
    }
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_GT(copied, 1000);
}

// Blocks follow the old ones through a splice: after one candidate left out near the start and
// one put in within the last, every old block but the first and the last is copied whole.
TEST(ChangeColumn, SpliceCopiesTheBlocksAShiftMoves) {
  const TermCounts a{1, 0, 0, 0}, c{0, 1, 0, 0};
  const ChangeTerms terms = MakeChangeTerms(SizeWeights{0.3, 0.7, 1.1, 0.9}, true);
  ChangeColumn old, out;
  ClearColumn(old, 8);
  for (int k = 0; k < 80; ++k) AppendChange(old, k % 3 == 0 ? a : c);
  SummarizeColumn(old, 80, terms);
  DeletedPositions deleted;
  ClearDeleted(deleted, 80);
  AddDeleted(deleted, 2);
  ColumnSplice splice;
  StartSplice(old, 80, deleted, terms, out, splice);
  SpliceInsert(splice, 75, a, out);
  ASSERT_TRUE(FinishSplice(splice, 80, out));
  EXPECT_EQ(splice.copiedBlocks, 8);
  ASSERT_EQ(out.blocks.size(), 10u);
  EXPECT_EQ(out.blocks[1].first, 7);
}

// A splice whose counts do not add up says so, whatever comes after: three old candidates, one
// left out, and one put in.
TEST(ChangeColumn, SpliceRefusesCountsThatDoNotAddUp) {
  const TermCounts change{1, 0, 0, 0};
  ChangeColumn old;
  for (int k = 0; k < 3; ++k) AppendChange(old, change);
  const ChangeTerms terms = MakeChangeTerms(SizeWeights{}, false);
  struct Case {
    const char* what;
    std::vector<long> deleted;
    std::vector<long> insertedAt;
    long newCount;
    bool adds;
  };
  const Case cases[] = {
      {"as it should be", {1}, {2}, 3, true},
      {"an insertion before the last", {1}, {2, 1}, 3, false},
      {"an insertion past the end", {1}, {3}, 3, false},
      {"one candidate too few", {1}, {0}, 2, false},
      {"one candidate too many", {1}, {0}, 4, false},
      {"left out twice", {1, 1}, {}, 2, false},
      {"left out in the wrong order", {2, 1}, {}, 2, false},
      {"left out past the old candidates", {1, 64}, {}, 2, false},
  };
  for (const Case& c : cases) {
    for (long bitsFrom : {0, 10}) {  // kept as bits, as gaps
      DeletedPositions deleted;
      ClearDeleted(deleted, 3);
      deleted.bitsFrom = bitsFrom;
      for (long at : c.deleted) AddDeleted(deleted, at);
      ChangeColumn out;
      ColumnSplice splice;
      StartSplice(old, 3, deleted, terms, out, splice);
      for (long at : c.insertedAt) SpliceInsert(splice, at, change, out);
      EXPECT_EQ(FinishSplice(splice, c.newCount, out), c.adds) << c.what << ", bits from " << bitsFrom;
    }
  }
}

// A simulated input set up for passes: its tables, a search state and the fast pass's state.
struct PassFixture {
  TreeModel tree;
  GenomeModel genome;
  bool built = false;
  int K = 0;
  RunConstants constants = RunConstants{};
  SearchContext context;
  NodeTables tables;
  SearchState state;
  TwoStateScratch scratch;
  DistanceWorkspace workspace;
  WorkerPool pool;
  FastPassState fast;

  PassFixture(const simulate::SimulatedData& input, int workers) : pool(workers) {
    TokenizeTree(input.tree.substr(0, input.tree.find('\n')), tree);
    built = BuildTree(tree).empty();
    if (!built) return;
    ParseChromosomes(SplitTextLines(input.chrom), genome);
    K = genome.GeneCount();
    context = MakeSearchContext(tree, K, constants);
    tables = MakeNodeTables(tree, K);
    state = MakeSearchState(tree.lastIndex + 1, K);
    SetUpLeavesAndWeights(tree, genome, constants, tables, state.current);
    scratch = MakeTwoStateScratch(tree);
    workspace = MakeDistanceWorkspace(K);
    InitFastPass(context, workers, fast);
  }
  PassFixture(const PassFixture&) = delete;
  PassFixture& operator=(const PassFixture&) = delete;
};

// Pass by pass, on the structures of a few settings: the fast pass records the same candidate
// (rows, score, gene total, node) as the straightforward one, with kept columns spliced
// whenever they can be, at the default shares and at small ones (more columns computed afresh
// after a change, for their touched extremities or for their candidates made again), and with
// the scan's blocks of a few candidates (so that most passes skip some) and of the default size.
TEST(FastMovePass, RecordsTheSameCandidateAsTheStraightforwardPass) {
  for (uint64_t seed = 1; seed <= 12; ++seed) {
    const simulate::SimulatedData input =
        testing_support::SimulatedInput(4 + static_cast<int>(seed % 3), 6 + static_cast<int>(seed % 4),
                                        1 + static_cast<int>(seed % 2), false, 2.0, 0.6, 0.4, seed);
    SCOPED_TRACE(input.tree + input.chrom);
    PassFixture f(input, 3);
    ASSERT_TRUE(f.built);
    if (seed > 6) f.fast.spliceShare = f.fast.remakeShare = 1.0;
    if (seed <= 3) f.fast.spliceShare = 1.0 / 16;
    if (seed == 4 || seed == 5) f.fast.remakeShare = 1.0 / 64;
    if (seed % 2 == 0) f.fast.blockCandidates = 1 + static_cast<long>(seed % 5);
    const TreeModel& tree = f.tree;
    const RunConstants& constants = f.constants;
    const SearchContext& context = f.context;
    SearchState& state = f.state;
    FastPassState& fast = f.fast;
    WorkerPool& pool = f.pool;
    for (double penalty : {0.0, 0.7, 2.0000000000000004}) {
      state.totalGeneCount = InferStartingStructures(tree, constants, {penalty, 1.0, penalty}, f.tables,
                                                     f.scratch, state.current);
      for (int iteration = 0; iteration < 8; ++iteration) {
        SearchState plain = state;
        for (SearchState* s : {&plain, &state}) {
          s->iterationBestCost = 100000.0;
          CopyInternalRows(tree, s->current, s->iterationBest);
          s->iterationBestGeneCount = s->totalGeneCount;
        }
        MovePass(context, plain, f.workspace);
        FastMovePass(context, state, fast, pool);
        ASSERT_EQ(state.iterationBestCost, plain.iterationBestCost) << "iteration " << iteration;
        ASSERT_EQ(state.iterationBestNode, plain.iterationBestNode);
        ASSERT_EQ(state.iterationBestGeneCount, plain.iterationBestGeneCount);
        ASSERT_EQ(state.iterationBest.partner, plain.iterationBest.partner);
        ASSERT_EQ(state.iterationBest.absence, plain.iterationBest.absence);
        ASSERT_EQ(state.current.partner, plain.current.partner);
        CopyInternalRows(tree, state.iterationBest, state.current);
        state.totalGeneCount = state.iterationBestGeneCount;
      }
    }
  }
}

// After a pass: every kept change of every node's candidates, added to the counts of the branch it
// replaces, gives the counts of the full computation on that candidate's rows, and each column's
// blocks start where its candidates do, with their lowest and largest change, and take at most
// twice blockCandidates. Returns how many changes it checked.
int CheckKeptTerms(PassFixture& f) {
  const TreeModel& tree = f.tree;
  const SearchContext& context = f.context;
  const SearchState& state = f.state;
  const FastPassState& fast = f.fast;
  const int K = f.K;
  int checked = 0;
  for (int node : tree.internalNodes) {
    const NodeCandidates& kept = fast.nodes[node];
    std::vector<int> columns;  // the child node of each column's branch
    if (node != 0) columns.push_back(node);
    for (int c : tree.childList[node]) columns.push_back(c);
    StructureStore rows = state.current;
    int genes = state.totalGeneCount;
    long k = 0;
    std::vector<ChangeCursor> cursors(columns.size());
    std::vector<double> lowest(columns.size()), largest(columns.size());  // within the block so far
    std::vector<size_t> blockOf(columns.size());                          // the block of candidate k
    NodeMoves<true>(
        context, state.current, node, rows.Partner(node), rows.Absence(node), genes, [&](const RowChange&) {
          if (::testing::Test::HasFailure()) return;
          for (size_t b = 0; b < columns.size(); ++b) {
            const int h = columns[b], p = tree.parentNode[h];
            const BranchRows child{rows.Partner(h), rows.Absence(h)};
            const BranchRows parent{rows.Partner(p), rows.Absence(p)};
            DistanceCounters counters;
            BranchDistance(child, parent, K, context.weights, context.useSizeWeights, f.workspace, &counters);
            const TermCounts full = TermCountsOf(counters);
            const TermCounts base = TermCountsOf(fast.branches[h].totals);
            const ChangeColumn& column = kept.columns[b];
            uint32_t left = 0;
            const TermCounts change = CurrentChange(column, cursors[b], left);
            const double termChange = TermChange(change, context.weights, context.useSizeWeights);
            const size_t block = blockOf[b];
            ASSERT_LT(block, column.blocks.size());
            EXPECT_EQ(column.blocks[0].first, 0);
            const long end = BlockEnd(column, block, kept.count);
            ASSERT_LT(k, end) << "node " << node << ", block " << block;
            EXPECT_LE(end - column.blocks[block].first, 2 * fast.blockCandidates);
            if (k == column.blocks[block].first) {
              const ChangeCursor& start = column.blocks[block].start;
              EXPECT_EQ((std::vector<size_t>{start.run, start.used, start.wide}),
                        (std::vector<size_t>{cursors[b].run, cursors[b].used, cursors[b].wide}));
              lowest[b] = termChange;
              largest[b] = std::fabs(termChange);
            }
            lowest[b] = std::min(lowest[b], termChange);
            largest[b] = std::max(largest[b], std::fabs(termChange));
            if (k + 1 == end) {
              EXPECT_EQ(column.blocks[block].lowestChange, lowest[b])
                  << "node " << node << ", block " << block;
              EXPECT_EQ(column.blocks[block].largestChange, largest[b]);
              ++blockOf[b];
            }
            Advance(column, cursors[b], 1);
            EXPECT_EQ(
                (std::vector<int>{base.withinComponents + change.withinComponents,
                                  base.settlingEnds + change.settlingEnds, base.gains + change.gains,
                                  base.otherIndels + change.otherIndels}),
                (std::vector<int>{full.withinComponents, full.settlingEnds, full.gains, full.otherIndels}))
                << "node " << node << ", candidate " << k << ", column " << b;
            ++checked;
          }
          ++k;
        });
    EXPECT_EQ(k, kept.count) << "node " << node;
  }
  for (const FastPassWorker& w : fast.workers) EXPECT_EQ(w.spliceFailures, 0);
  return checked;
}

// Puts candidate `pick` of `node`, in trial order, into the current rows.
void ApplyCandidate(PassFixture& f, int node, long pick) {
  SearchState& state = f.state;
  StructureStore rows = state.current;
  int genes = state.totalGeneCount;
  long k = 0;
  NodeMoves<true>(f.context, state.current, node, rows.Partner(node), rows.Absence(node), genes,
                  [&](const RowChange&) {
                    if (k++ != pick) return;
                    CopyNodeRows(node, rows, state.current);
                    state.totalGeneCount = genes;
                  });
}

// After every pass, every kept change of every node's candidates (those computed in the pass,
// those kept from earlier ones and those spliced in) gives, added to the counts of the branch it
// replaces, the counts of the full computation on that candidate's rows. The larger inputs,
// spliced whenever they can be, keep most changes from pass to pass.
TEST(FastMovePass, EveryKeptTermIsTheFullComputation) {
  struct Case {
    int species, genes, chromosomes;
    bool circular;
    double rate, loss, gain;
    uint64_t seed;
  };
  const Case cases[] = {
      {6, 9, 2, false, 2.0, 0.5, 0.5, 11},  {5, 7, 1, true, 2.0, 0.5, 0.5, 12},
      {6, 8, 2, false, 2.0, 0.5, 0.5, 13},  {5, 9, 1, true, 2.0, 0.5, 0.5, 14},
      {5, 40, 1, false, 0.5, 0.0, 0.0, 15}, {6, 40, 2, true, 0.5, 0.1, 0.1, 16},
      {7, 30, 2, false, 1.0, 0.3, 0.3, 17},
  };
  long splicedAcrossGenes = 0;
  for (const Case& c : cases) {
    const simulate::SimulatedData input = testing_support::SimulatedInput(
        c.species, c.genes, c.chromosomes, c.circular, c.rate, c.loss, c.gain, c.seed);
    SCOPED_TRACE(input.tree + input.chrom);
    PassFixture f(input, 2);
    ASSERT_TRUE(f.built);
    if (c.genes > 10) f.fast.spliceShare = f.fast.remakeShare = 1.0;
    // The stamps of the rows' classes wrap around at the first row.
    for (FastPassWorker& w : f.fast.workers) w.classStamp = UINT32_MAX;
    const TreeModel& tree = f.tree;
    const RunConstants& constants = f.constants;
    const SearchContext& context = f.context;
    SearchState& state = f.state;
    FastPassState& fast = f.fast;
    WorkerPool& pool = f.pool;
    state.totalGeneCount =
        InferStartingStructures(tree, constants, {0.7, 1.0, 0.7}, f.tables, f.scratch, state.current);
    for (int iteration = 0; iteration < 6; ++iteration) {
      state.iterationBestCost = 100000.0;
      CopyInternalRows(tree, state.current, state.iterationBest);
      state.iterationBestGeneCount = state.totalGeneCount;
      FastMovePass(context, state, fast, pool);
      EXPECT_GT(CheckKeptTerms(f), 0);
      if (::testing::Test::HasFailure()) return;
      if (state.iterationBestNode == 0 && state.iterationBestCost >= 100000.0) break;
      CopyInternalRows(tree, state.iterationBest, state.current);
      state.totalGeneCount = state.iterationBestGeneCount;
    }
    long spliced = 0;
    for (const FastPassWorker& w : fast.workers) spliced += w.splicedColumns;
    for (const FastPassWorker& w : fast.workers) splicedAcrossGenes += w.splicedAcrossGenes;
    if (c.genes > 10) {
      EXPECT_GT(spliced, 0);
    }
  }
  EXPECT_GT(splicedAcrossGenes, 0);
}

// The same after passes between which random candidates, gene moves half the time, change one
// or two nodes: a node's and its neighbours' genes change in every way the search may change
// them, and the kept columns are spliced across those changes whenever they can be.
TEST(FastMovePass, KeptTermsFollowRandomChanges) {
  long splicedAcrossGenes = 0;
  long copiedBlocks = 0;
  for (uint64_t seed = 21; seed <= 26; ++seed) {
    const simulate::SimulatedData input =
        testing_support::SimulatedInput(5 + static_cast<int>(seed % 3), 20 + static_cast<int>(seed % 4) * 5,
                                        1 + static_cast<int>(seed % 2), seed % 2 == 0, 1.0, 0.4, 0.4, seed);
    SCOPED_TRACE(input.tree + input.chrom);
    PassFixture f(input, 2);
    ASSERT_TRUE(f.built);
    f.fast.spliceShare = f.fast.remakeShare = 1.0;
    if (seed % 2 == 1) f.fast.blockCandidates = 7;  // blocks that end within runs
    std::mt19937 random(static_cast<unsigned>(seed));
    f.state.totalGeneCount =
        InferStartingStructures(f.tree, f.constants, {0.7, 1.0, 0.7}, f.tables, f.scratch, f.state.current);
    for (int iteration = 0; iteration < 8; ++iteration) {
      f.state.iterationBestCost = 100000.0;
      CopyInternalRows(f.tree, f.state.current, f.state.iterationBest);
      f.state.iterationBestGeneCount = f.state.totalGeneCount;
      FastMovePass(f.context, f.state, f.fast, f.pool);
      EXPECT_GT(CheckKeptTerms(f), 0);
      if (::testing::Test::HasFailure()) return;
      const int changes = 1 + static_cast<int>(random() % 2);
      for (int c = 0; c < changes; ++c) {
        const int node = f.tree.internalNodes[random() % f.tree.internalNodes.size()];
        const NodeCandidates& kept = f.fast.nodes[node];
        const long adjacency = kept.adjacencyCount;
        const long geneMoves = kept.count - adjacency;
        if (kept.count == 0) continue;
        const long pick = geneMoves > 0 && random() % 2 == 0
                              ? adjacency + static_cast<long>(random() % geneMoves)
                              : static_cast<long>(random() % kept.count);
        ApplyCandidate(f, node, pick);
      }
    }
    for (const FastPassWorker& w : f.fast.workers) splicedAcrossGenes += w.splicedAcrossGenes;
    for (const FastPassWorker& w : f.fast.workers) copiedBlocks += w.copiedBlocks;
  }
  EXPECT_GT(splicedAcrossGenes, 20);
  EXPECT_GT(copiedBlocks, 0);
}

struct InMemoryRun {
  std::string output;
  std::string trace;
};

InMemoryRun RunInMemory(const RunInput& input, bool straightforward, int threads) {
  RunOptions options;
  options.straightforward = straightforward;
  options.threads = threads;
  options.everyThread = true;
  InMemoryRun result;
  options.trace.lines = &result.trace;
  const OutputSink append = [&](std::string_view line, std::string&) {
    result.output.append(line).append("\r\n");
    return true;
  };
  const ancestral::RunResult run = RunOnLines(input, append, options);
  EXPECT_EQ(run.status, 0) << run.error;
  return result;
}

RunInput Simulated(int leaves, int genes, int chromosomes, bool circular, int rearrangements, double loss,
                   double gain, uint64_t seed) {
  const simulate::SimulatedData input =
      testing_support::SimulatedInput(leaves, genes, chromosomes, circular, rearrangements, loss, gain, seed);
  return {SplitTextLines(input.tree), SplitTextLines(input.chrom)};
}

// A root of `children` leaves: more than 64 take the pass's path without the estimate.
RunInput ManyChildren(int children) {
  RunInput input;
  std::string tree = "(";
  for (int leaf = 1; leaf <= children; ++leaf) {
    if (leaf > 1) tree += ',';
    tree += std::to_string(leaf);
    if (leaf > 1) input.chromLines.push_back("*");
    const char* orders[] = {"+a +b +c L", "+b +a -c L", "+a -b C", "+c +a L"};
    input.chromLines.push_back(orders[leaf % 4]);
  }
  input.treeLines = {tree + ");"};
  return input;
}

// Every iteration's score and gene total, and the output, are those of the straightforward
// search, with one and with several threads: on simulated inputs, and on species with a gene
// twice (rows that are not pairings), leaves without genes, one-child nodes and polytomies.
TEST(FastMovePass, WholeRunsMatchTheStraightforwardSearch) {
  const RunInput cases[] = {
      Simulated(3, 6, 1, false, 2, 0.5, 0.5, 101),
      Simulated(4, 7, 2, false, 3, 0.8, 0.4, 102),
      Simulated(5, 6, 1, true, 2, 0.3, 0.3, 103),
      Simulated(4, 9, 3, false, 2, 1.0, 1.0, 104),
      Simulated(6, 5, 1, false, 4, 0.5, 0.2, 105),
      Simulated(3, 10, 2, true, 3, 1.2, 0.8, 106),
      {{"((1,2),3);"}, {"+a +b +a L", "*", "+a +b -c L", "*", "+b -a +a C"}},
      {{"((1),2,(3,4,5));"},
       {"+a +b +c +d C", "*", "+a -c +b L", "+d L", "*", "+b +a L", "*", "L", "*", "+c +a C"}},
      {{"(1,(2,3),4);"}, {"+a -a L", "+b +c C", "*", "+c +b L", "*", "+a +b +c L"}},
      {{"(1,2);"}, {"+a -b -b L"}},
      // c's extremities point at b's, and b's elsewhere: inserting b changes how c is walked.
      {{"(1,2);"}, {"+a -b -c -b -d L"}},
      // The one-child node loses c: d, which it lacks, and c become one run of the root's, and
      // d's insertion changes with them.
      {{"((1),2);"}, {"L", "*", "-d +c L", "+a L", "*", "+b L"}},
      ManyChildren(66),
  };
  for (const RunInput& input : cases) {
    std::string text;
    for (const std::string& line : input.treeLines) text += line + "\n";
    for (const std::string& line : input.chromLines) text += line + "\n";
    SCOPED_TRACE(text);
    const InMemoryRun plain = RunInMemory(input, true, 1);
    for (int threads : {1, 2, 5}) {
      const InMemoryRun fast = RunInMemory(input, false, threads);
      EXPECT_EQ(fast.trace, plain.trace) << threads << " threads";
      EXPECT_EQ(fast.output, plain.output) << threads << " threads";
    }
  }
}

}  // namespace
}  // namespace ancestral
