// Micro-benchmarks: one sweep setting's inference and repair at the input limits (200 genes,
// a 301-token tree), with and without the shortcut for candidates no leaf has; one
// BranchDistance at 200 genes; and the blocks' figures and one splice of a column of 4 million
// candidates (an ordinary pass on thousands of genes spends most of its time in that splice);
// and the rebuild of every ancestor from the species' evidence on 50 species x 2,000 genes.
#include <benchmark/benchmark.h>

#include <random>

#include "complete/evidence.h"
#include "distance/distance.h"
#include "inference/inference.h"
#include "io/file_io.h"
#include "search/fast_pass.h"
#include "simulate/evolve.h"

namespace ancestral {
namespace {

struct LimitsInput {
  TreeModel tree;
  GenomeModel genome;
  NodeTables tables;
  StructureStore structures;
  TwoStateScratch scratch;
  RunConstants constants = RunConstants{};

  LimitsInput() {
    simulate::EvolutionModel m;
    m.species = 101;  // 101 leaves, 100 internal nodes, 100 closing marks: 301 tokens
    m.genes = 200;
    m.linearChromosomes = 3;
    m.rate = 3.0;
    m.seed = 42;
    const simulate::SimulatedData input = simulate::Evolve(m);
    TokenizeTree(input.tree.substr(0, input.tree.find('\n')), tree);
    BuildTree(tree);
    ParseChromosomes(SplitTextLines(input.chrom), genome);
    tables = MakeNodeTables(tree, genome.GeneCount());
    structures = MakeStructureStore(tree.lastIndex + 1, genome.GeneCount());
    SetUpLeavesAndWeights(tree, genome, constants, tables, structures);
    scratch = MakeTwoStateScratch(tree);
  }
};

LimitsInput& Limits() {
  static LimitsInput input;
  return input;
}

void InferAndRepair(benchmark::State& state, bool everyCandidate) {
  LimitsInput& in = Limits();
  const double p = 1.5;
  for (auto _ : state) {
    if (everyCandidate) {
      // The same steps as InferStartingStructures, with the pass run for every candidate.
      InferAdjacenciesEveryCandidate(in.tree, in.constants, p, in.tables, in.scratch);
      InferGeneContent(in.tree, in.constants, p * 1.0, in.tables, in.structures, in.scratch);
      benchmark::DoNotOptimize(RepairStructures(in.tree, p, in.tables, in.structures));
      BuildPartnerArrays(in.tree, in.tables, kInternalNode, in.structures);
    } else {
      benchmark::DoNotOptimize(InferStartingStructures(in.tree, in.constants, {p, 1.0, p * 1.0}, in.tables,
                                                       in.scratch, in.structures));
    }
  }
  state.counters["tokens"] = in.tree.lastIndex + 1;
  state.counters["genes"] = in.genome.GeneCount();
}

void BM_InferAndRepairSetting(benchmark::State& state) {
  InferAndRepair(state, false);
}
void BM_InferAndRepairSettingEveryCandidate(benchmark::State& state) {
  InferAndRepair(state, true);
}
BENCHMARK(BM_InferAndRepairSetting)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InferAndRepairSettingEveryCandidate)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BranchDistance(benchmark::State& state) {
  LimitsInput& in = Limits();
  const int K = in.genome.GeneCount();
  // Two leaves of the simulated tree.
  int a = -1, b = -1;
  for (int n = 0; n <= in.tree.lastIndex && b < 0; ++n) {
    if (in.tree.nodeKind[n] != kLeafNode) continue;
    (a < 0 ? a : b) = n;
  }
  DistanceWorkspace ws = MakeDistanceWorkspace(K);
  const SizeWeights w = ComputeSizeWeights(K);
  for (auto _ : state) {
    benchmark::DoNotOptimize(BranchDistance({in.structures.Partner(a), in.structures.Absence(a)},
                                            {in.structures.Partner(b), in.structures.Absence(b)}, K, w, true,
                                            ws));
  }
}
BENCHMARK(BM_BranchDistance);

// A column shaped like those of 12 x 5000: about 2.6 candidates per word, a few values, most runs
// short.
const TermCounts kColumnValues[] = {{0, 0, 0, 0},  {1, -1, 0, 0}, {0, 1, 0, 0},  {1, 0, 0, 0},
                                    {2, -1, 0, 0}, {0, 0, 1, -1}, {-1, 1, 0, 0}, {0, 2, 0, 0}};

ChangeColumn MakeColumn(long count) {
  std::mt19937 random(7);
  ChangeColumn column;
  ClearColumn(column, 2048);
  for (long k = 0; k < count;) {
    const TermCounts& v = kColumnValues[random() % 8 < 5 ? random() % 2 : random() % 8];
    const long length = std::min<long>(count - k, random() % 4 == 0 ? 1 + random() % 8 : 1);
    AppendChanges(column, v, static_cast<uint32_t>(length));
    k += length;
  }
  return column;
}

// The figures of the blocks of such a column, as a column computed afresh has them written.
void BM_SummarizeColumn(benchmark::State& state) {
  const long count = 4'000'000;
  ChangeColumn column = MakeColumn(count);
  const ChangeTerms terms = MakeChangeTerms(ComputeSizeWeights(5000), true);
  for (auto _ : state) {
    SummarizeColumn(column, count, terms);
    benchmark::DoNotOptimize(column.blocks.data());
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_SummarizeColumn)->Unit(benchmark::kMillisecond);

// Such a column, of which one candidate in `range(0)` is left out and as many put in further on,
// and one more left out near the start: the count of every block after it shifts. At one in
// 13,333, most blocks lose and gain nothing and are copied whole; at one in 1,024, every block
// changes and is copied run by run.
void BM_SpliceColumn(benchmark::State& state) {
  const long count = 4'000'000;
  const long spread = state.range(0);
  ChangeColumn old = MakeColumn(count);
  const ChangeTerms terms = MakeChangeTerms(ComputeSizeWeights(5000), true);
  SummarizeColumn(old, count, terms);
  DeletedPositions deleted;
  ClearDeleted(deleted, count);
  std::vector<long> at;
  AddDeleted(deleted, 10);
  for (long p = 1000; p + spread / 2 < count - 1; p += spread) {
    AddDeleted(deleted, p);
    at.push_back(p + spread / 2);
  }
  ChangeColumn out;
  ColumnSplice splice;
  for (auto _ : state) {
    StartSplice(old, count, deleted, terms, out, splice);
    for (long a : at) SpliceInsert(splice, a, kColumnValues[3], out);
    SpliceInsert(splice, count - 1, kColumnValues[3], out);
    benchmark::DoNotOptimize(FinishSplice(splice, count, out));
  }
  state.counters["words"] = static_cast<double>(old.runs.size());
  state.counters["copied"] = static_cast<double>(splice.copiedBlocks);
  state.counters["blocks"] = static_cast<double>(out.blocks.size());
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_SpliceColumn)->Arg(13'333)->Arg(1024)->Unit(benchmark::kMillisecond);

void BM_RebuildFromEvidence(benchmark::State& state) {
  simulate::EvolutionModel m;
  m.species = 50;
  m.genes = 2000;
  m.linearChromosomes = 10;
  m.rate = 40.0;
  m.seed = 7;
  const simulate::SimulatedData input = simulate::Evolve(m);
  TreeModel tree;
  TokenizeTree(input.tree.substr(0, input.tree.find('\n')), tree);
  BuildTree(tree);
  GenomeModel genome;
  ParseChromosomes(SplitTextLines(input.chrom), genome);
  NodeTables tables = MakeNodeTables(tree, genome.GeneCount());
  StructureStore structures = MakeStructureStore(tree.lastIndex + 1, genome.GeneCount());
  SetUpLeavesAndWeights(tree, genome, RunConstants{}, tables, structures);
  for (auto _ : state) {
    benchmark::DoNotOptimize(RebuildFromEvidence(tree, genome.GeneCount(), structures).jointsAdded);
  }
  state.counters["genes"] = genome.GeneCount();
}
BENCHMARK(BM_RebuildFromEvidence)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ancestral

BENCHMARK_MAIN();
