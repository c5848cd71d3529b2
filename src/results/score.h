// A reconstruction scored against the true genomes of a simulation.
#pragma once
#include <string>
#include <vector>

#include "formats/gene_orders.h"
#include "results/reconstruction.h"

namespace ancestral {

struct AncestorScore {
  std::string name;                // "anc1", ...
  int adjacencies[3] = {0, 0, 0};  // reconstructed, true, both
  int genes[3] = {0, 0, 0};        // reconstructed, true, both
  double distance = 0.0;           // branch distance from the reconstructed to the true genome
  int chromosomes[2] = {0, 0};     // reconstructed, true: how many pieces each genome is in
  int completion[2] = {0, 0};      // joints the completion added, and of those the true ones
};

// Precision, recall and F1 from counts (reconstructed, true, both); a share of nothing is 1.
double Precision(const int counts[3]);
double Recall(const int counts[3]);
double F1(const int counts[3]);

// Every ancestor of the reconstruction against the genome of the same name in `truth`. An
// adjacency is an unordered pair of gene extremities; telomeres are free ends, not adjacencies.
// The distance is the program's branch distance over the genes of either genome (reconstructed
// as the node, true as the parent). With the joints the completion added (AddedJointsOf), also
// counts them and how many of them are true. Returns false with `error` when an
// ancestor has no true genome.
bool ScoreAncestors(const Reconstruction& reconstruction, const std::vector<NamedGenome>& truth,
                    std::vector<AncestorScore>& scores, std::string& error,
                    const AddedJoints* added = nullptr);

// Per ancestor and, last, "all" (counts added over the ancestors, distances summed); with
// `completion`, two more columns: the joints the completion added and the true ones among them.
std::string ScoreTable(const std::vector<AncestorScore>& scores, bool tsv, bool completion = false);

}  // namespace ancestral
