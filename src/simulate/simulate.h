// Inputs made by simulated evolution, for benchmarks and property tests.
//
// A random rooted binary tree; a root genome of all genes; along every branch a number of
// inversions, fissions and fusions, gene losses and gains. The same seed gives the same input
// on every machine (the generator uses its own integer arithmetic, no library distribution).
#pragma once
#include <cstdint>
#include <string>

namespace ancestral::simulate {

struct EvolutionParameters {
  int leaves = 6;
  int genes = 12;
  int rootChromosomes = 1;
  bool circular = false;  // every chromosome circular (fissions and fusions then off)
  int rearrangementsPerBranch = 2;
  double lossPerBranch = 0.3;  // expected gene losses per branch
  double gainPerBranch = 0.2;  // expected gains of a gene the lineage lacks, per branch
  uint64_t seed = 1;
};

struct SimulatedInput {
  std::string tree;         // "input.tre" text
  std::string chromosomes;  // "input.chrom" text
};

SimulatedInput Simulate(const EvolutionParameters& parameters);

}  // namespace ancestral::simulate
