#include "search/fast_pass.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "inference/inference.h"
#include "io/file_io.h"
#include "run/driver.h"
#include "simulate/simulate.h"
#include "support.h"

namespace ancestral {
namespace {

using testing_support::MakeStructure;
using testing_support::Structure;

// Pass by pass, on the structures of a few settings: the fast pass records the same candidate
// (rows, score, gene total, node) as the straightforward one.
TEST(FastMovePass, RecordsTheSameCandidateAsTheStraightforwardPass) {
  for (uint64_t seed = 1; seed <= 6; ++seed) {
    simulate::EvolutionParameters p;
    p.leaves = 4 + static_cast<int>(seed % 3);
    p.genes = 6 + static_cast<int>(seed % 4);
    p.rootChromosomes = 1 + static_cast<int>(seed % 2);
    p.lossPerBranch = 0.6;
    p.gainPerBranch = 0.4;
    p.seed = seed;
    const simulate::SimulatedInput input = simulate::Simulate(p);
    SCOPED_TRACE(input.tree + input.chromosomes);
    TreeModel tree;
    TokenizeTree(input.tree.substr(0, input.tree.find('\n')), tree);
    ASSERT_EQ(BuildTree(tree), "");
    GenomeModel genome;
    ParseChromosomes(SplitTextLines(input.chromosomes), genome);
    const int K = genome.GeneCount();
    const RunConstants constants = RunConstants{};
    const SearchContext context = MakeSearchContext(tree, K, constants);
    NodeTables tables = MakeNodeTables(tree, K);
    SearchState state = MakeSearchState(tree.lastNode + 1, K);
    SetUpLeaves(tree, genome, constants, tables, state.current);
    TwoStateScratch scratch = MakeTwoStateScratch(tree);
    DistanceWorkspace workspace = MakeDistanceWorkspace(K);
    WorkerPool pool(3);
    FastPassState fast;
    InitFastPass(context, 3, fast);
    for (double penalty : {0.0, 0.7, 2.0000000000000004}) {
      state.totalGeneCount =
          InferStartingStructures(tree, constants, {penalty, 1.0, penalty}, tables, scratch, state.current);
      ResetFastPass(fast);
      for (int iteration = 0; iteration < 8; ++iteration) {
        SearchState plain = state;
        for (SearchState* s : {&plain, &state}) {
          s->iterationBestCost = 100000.0;
          CopyInternalRows(tree, s->current, s->iterationBest);
          s->iterationBestGeneCount = s->totalGeneCount;
        }
        MovePass(context, plain, workspace);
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

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct RunResult {
  std::string output;
  std::string trace;
};

RunResult RunSearch(const simulate::SimulatedInput& input, bool straightforward, int threads) {
  char pattern[] = "/tmp/ancestral-fast-XXXXXX";
  const std::filesystem::path dir = mkdtemp(pattern);
  std::ofstream(dir / "input.tre") << input.tree;
  std::ofstream(dir / "input.chrom") << input.chromosomes;
  RunOptions options;
  options.directory = dir.string();
  options.straightforward = straightforward;
  options.threads = threads;
  RunResult result;
  options.trace.lines = &result.trace;
  std::string error;
  EXPECT_EQ(RunAncestral(options, error), 0) << error;
  result.output = ReadFile(dir / "output");
  std::filesystem::remove_all(dir);
  return result;
}

// Every iteration's score and gene total, and the output, are those of the straightforward
// search, with one and with several threads.
TEST(FastMovePass, WholeRunsMatchTheStraightforwardSearch) {
  struct Case {
    int leaves, genes, chromosomes;
    bool circular;
    int rearrangements;
    double loss, gain;
  };
  const Case cases[] = {
      {3, 6, 1, false, 2, 0.5, 0.5}, {4, 7, 2, false, 3, 0.8, 0.4}, {5, 6, 1, true, 2, 0.3, 0.3},
      {4, 9, 3, false, 2, 1.0, 1.0}, {6, 5, 1, false, 4, 0.5, 0.2}, {3, 10, 2, true, 3, 1.2, 0.8},
  };
  uint64_t seed = 100;
  for (const Case& c : cases) {
    simulate::EvolutionParameters p;
    p.leaves = c.leaves;
    p.genes = c.genes;
    p.rootChromosomes = c.chromosomes;
    p.circular = c.circular;
    p.rearrangementsPerBranch = c.rearrangements;
    p.lossPerBranch = c.loss;
    p.gainPerBranch = c.gain;
    p.seed = ++seed;
    const simulate::SimulatedInput input = simulate::Simulate(p);
    SCOPED_TRACE(input.tree + input.chromosomes);
    const RunResult plain = RunSearch(input, true, 1);
    for (int threads : {1, 2, 5}) {
      const RunResult fast = RunSearch(input, false, threads);
      EXPECT_EQ(fast.trace, plain.trace) << threads << " threads";
      EXPECT_EQ(fast.output, plain.output) << threads << " threads";
    }
  }
}

// Species with a gene twice (rows that are not pairings), leaves without genes, one-child
// nodes and polytomies: the same scores as the straightforward search.
TEST(FastMovePass, OddInputsMatchTheStraightforwardSearch) {
  struct Case {
    const char* tree;
    std::vector<std::string> chromosomes;
  };
  const Case cases[] = {
      {"((1,2),3);", {"+a +b +a L", "*", "+a +b -c L", "*", "+b -a +a C"}},
      {"((1),2,(3,4,5));",
       {"+a +b +c +d C", "*", "+a -c +b L", "+d L", "*", "+b +a L", "*", "L", "*", "+c +a C"}},
      {"(1,(2,3),4);", {"+a -a L", "+b +c C", "*", "+c +b L", "*", "+a +b +c L"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tree);
    std::string traces[2], outputs[2];
    for (int form = 0; form < 2; ++form) {
      RunOptions options;
      options.straightforward = form == 0;
      options.threads = 2;
      options.trace.lines = &traces[form];
      std::string error;
      ASSERT_EQ(RunOnLines(
                    {c.tree}, c.chromosomes, "input.tre",
                    [&](std::string_view line, std::string&) {
                      outputs[form].append(line).append("\r\n");
                      return true;
                    },
                    options, error),
                0);
    }
    EXPECT_EQ(traces[1], traces[0]);
    EXPECT_EQ(outputs[1], outputs[0]);
  }
}

}  // namespace
}  // namespace ancestral
