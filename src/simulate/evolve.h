// Known answers: gene orders evolved along a random tree, with every node's true genome.
//
// A random rooted binary tree (leaves split at random, branch lengths uniform in [0.5, 1.5)); a
// root genome of K genes on linear and circular chromosomes; along every branch a Poisson number
// of events for its length: rearrangements (inversions, transpositions, fissions, fusions,
// reciprocal translocations, circularisations and linearisations, in the given proportions) and
// gene losses and gains in runs. Every genome keeps each gene at most once and no chromosome
// empty. Only integer arithmetic and the basic operations of doubles are used, so the same
// model gives the same bytes on every machine.
#pragma once
#include <cstdint>
#include <string>

namespace ancestral::simulate {

struct EvolutionModel {
  int species = 10;
  int genes = 50;
  int linearChromosomes = 1;
  int circularChromosomes = 0;
  double rate = 2.0;       // rearrangements per unit of branch length (branches average 1)
  double inversion = 0.5;  // the proportions of the rearrangement kinds
  double transposition = 0.15;
  double fission = 0.1;
  double fusion = 0.1;
  double translocation = 0.1;
  double circularity = 0.05;  // a linear chromosome closes, or a circular one opens
  double lossRate = 0.0;      // gene-loss events per unit of branch length
  double gainRate = 0.0;      // gene-gain events per unit of branch length (new genes)
  double runLength = 2.0;     // mean number of genes a loss or gain takes
  uint64_t seed = 1;
};

// The four files a simulation writes.
struct SimulatedData {
  std::string tree;     // "input.tre": leaves 1..n in text order, branch lengths
  std::string chrom;    // "input.chrom": blocks in leaf order, each headed by its species
  std::string species;  // "species.tsv"
  std::string truth;  // "truth.grimm": every node's true genome, ancestors anc1, ... as "output" numbers them
};

// Checks the model; returns an empty string or what is wrong with it.
std::string CheckModel(const EvolutionModel& model);

SimulatedData Evolve(const EvolutionModel& model);

// e^-x for x >= 0 from + - * / alone, so that it gives the same double everywhere.
double ExpNegative(double x);

}  // namespace ancestral::simulate
