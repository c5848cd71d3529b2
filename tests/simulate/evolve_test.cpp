/*
 * Runs the simulator from a model's settings to its text outputs, then feeds the tree, chromosomes
 * and true genomes back through the program's own readers to see that they parse and keep the
 * model's rules. Other cases compare repeated runs, hold the exponential helper against std::exp,
 * try a large input and pin the messages for refused models. CheckModel answers an acceptable
 * model with an empty string, so the property test asks it before calling Evolve.
 */
#include "simulate/evolve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>

#include "formats/gene_orders.h"
#include "input/genome_model.h"
#include "input/tree_model.h"
#include "io/file_io.h"

namespace ancestral::simulate {
namespace {

TEST(Evolve, TheSameModelGivesTheSameBytes) {
  EvolutionModel model;
  model.rate = 3;
  model.lossRate = 0.5;
  model.gainRate = 0.5;
  model.seed = 42;
  const SimulatedData a = Evolve(model);
  const SimulatedData b = Evolve(model);
  EXPECT_EQ(a.tree, b.tree);
  EXPECT_EQ(a.chrom, b.chrom);
  EXPECT_EQ(a.species, b.species);
  EXPECT_EQ(a.truth, b.truth);
  model.seed = 43;
  // Without this, a generator that ignored its seed would pass the equalities above.
  EXPECT_NE(Evolve(model).chrom, a.chrom);
  // Pinned, so that a change of the generator (or of a machine's arithmetic) shows.
  EvolutionModel small;
  small.species = 3;
  small.genes = 5;
  small.seed = 7;
  EXPECT_EQ(Evolve(small).tree, "(1:1.401,(2:0.952,3:0.749):1.083);\n");
}

TEST(ExpNegative, AgreesWithTheLibrary) {
  for (double x : {0.0, 0.1, 0.5, 1.0, 2.5, 7.0, 16.0, 40.0}) {
    // The bound scales with the expected value: at 40 that is about 4e-18, so a fixed bound of
    // 1e-13 would accept even 0.
    EXPECT_NEAR(ExpNegative(x), std::exp(-x), 1e-13 * std::exp(-x) + 1e-300) << x;
  }
}

// Every generated input reads without error or warning and stays within the model: each gene
// once per genome, no empty chromosome, one block per leaf, and a true genome per node.
TEST(Evolve, InputsStayWithinTheModel) {
  struct Case {
    int species, genes, linear, circular;
    double rate, loss, gain;
  };
  // The first row is the tightest: genomes start from one gene at loss rate 2, yet the checks
  // below still want a gene in each block.
  const Case cases[] = {{2, 1, 1, 0, 5, 2, 2},
                        {6, 30, 2, 1, 8, 1, 1},
                        {12, 40, 0, 1, 4, 0.5, 0.5},
                        {30, 80, 3, 0, 16, 2, 2},
                        {500, 50, 1, 1, 1, 0.2, 0.2}};
  uint64_t seed = 1;
  for (const Case& c : cases) {
    EvolutionModel model;
    model.species = c.species;
    model.genes = c.genes;
    model.linearChromosomes = c.linear;
    model.circularChromosomes = c.circular;
    model.rate = c.rate;
    model.lossRate = c.loss;
    model.gainRate = c.gain;
    model.seed = ++seed;
    ASSERT_EQ(CheckModel(model), "");
    const SimulatedData data = Evolve(model);
    SCOPED_TRACE(data.tree);
    TreeModel tree;
    // The tree text ends in a newline after the semicolon, which is cut off before tokenizing.
    ASSERT_TRUE(TokenizeTree(data.tree.substr(0, data.tree.size() - 1), tree).empty());
    ASSERT_EQ(BuildTree(tree), "");
    EXPECT_EQ(tree.parsedLeafCount, c.species);
    GenomeModel genome;
    EXPECT_TRUE(ParseChromosomes(SplitTextLines(data.chrom), genome).empty());
    ASSERT_EQ(genome.blocks.size(), static_cast<size_t>(c.species));
    for (const auto& block : genome.blocks) {
      EXPECT_FALSE(block.empty());
      for (const Chromosome& chromosome : block) EXPECT_FALSE(chromosome.genes.empty());
    }
    std::vector<NamedGenome> truth;
    TextProblem problem;
    ASSERT_TRUE(ParseGeneOrders(data.truth, GeneOrderFormat::kGrimm, truth, problem)) << problem.what;
    int nodes = 0;
    nodes += static_cast<int>(tree.nodes.size());
    EXPECT_EQ(truth.size(), static_cast<size_t>(nodes));
    EXPECT_EQ(truth.front().name, "anc1");
    for (const NamedGenome& g : truth) {
      std::set<std::string> seen;
      for (const NamedChromosome& chromosome : g.chromosomes) {
        EXPECT_FALSE(chromosome.genes.empty()) << g.name;
        // insert reports false for a name already seen; the set spans all chromosomes of one
        // genome, so a repeat on another chromosome fails too.
        for (const NamedGene& gene : chromosome.genes) EXPECT_TRUE(seen.insert(gene.name).second) << g.name;
      }
    }
  }
}

TEST(Evolve, LargeInputsWork) {
  EvolutionModel model;
  model.species = 500;
  model.genes = 5000;
  model.rate = 2;
  model.lossRate = 0.5;
  model.gainRate = 0.5;
  const SimulatedData data = Evolve(model);
  EXPECT_EQ(std::count(data.species.begin(), data.species.end(), '\n'), 501);
  // The floor is 7,500,000 characters, three for each of 5000 genes in 500 genomes.
  EXPECT_GT(data.chrom.size(), 500u * 5000u * 3u);
}

TEST(CheckModel, RefusesWhatCannotBeSimulated) {
  struct Case {
    std::function<void(EvolutionModel&)> change;
    std::string problem;
  };
  const Case cases[] = {
      {[](EvolutionModel& m) { m.species = 1; }, "--species must be at least 2"},
      {[](EvolutionModel& m) { m.genes = 0; }, "--genes must be at least 1"},
      {[](EvolutionModel& m) { m.linearChromosomes = 0; }, "--chromosomes needs at least one chromosome"},
      {[](EvolutionModel& m) { m.linearChromosomes = 60; },
       "--chromosomes asks for more chromosomes than genes"},
      {[](EvolutionModel& m) { m.rate = -1; }, "rates and proportions must be between 0 and 1e6"},
      {[](EvolutionModel& m) { m.runLength = 0.5; }, "--run-length must be at least 1"},
  };
  for (const Case& c : cases) {
    // A fresh model per case leaves one changed setting to account for the message. The cases lean
    // on the defaults: 60 chromosomes are too many only while the default gene count is below 60.
    EvolutionModel model;
    c.change(model);
    EXPECT_EQ(CheckModel(model), c.problem);
  }
}

}  // namespace
}  // namespace ancestral::simulate
