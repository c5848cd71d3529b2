// Fuzz target: both gene-order readers, the format detection and the preparation of a run's
// files on any bytes; what it prepares must read back with the same genes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "formats/gene_orders.h"
#include "input/genome_model.h"
#include "io/file_io.h"
#include "prepare/prepare.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ancestral;
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (GeneOrderFormat format : {GeneOrderFormat::kGrimm, GeneOrderFormat::kUnimog}) {
    std::vector<NamedGenome> genomes;
    TextProblem problem;
    ParseGeneOrders(text, format, genomes, problem);
  }
  GeneOrderFormat detected;
  TextProblem problem;
  DetectGeneOrderFormat(text, detected, problem);
  // A tree naming the first two genomes, if any (a quote in a quoted label is written twice).
  std::vector<NamedGenome> genomes;
  if (!ParseGeneOrders(text, detected, genomes, problem) || genomes.size() < 2) return 0;
  auto quoted = [](const std::string& name) {
    std::string label = "'";
    for (char c : name) label += c == '\'' ? std::string("''") : std::string(1, c);
    return label + "'";
  };
  const std::string tree = "(" + quoted(genomes[0].name) + "," + quoted(genomes[1].name) + ");";
  PreparedInputs prepared;
  std::string error;
  if (!PrepareInputs(tree, "tree", text, "genomes", FormatChoice::kAuto, prepared, error)) return 0;
  GenomeModel model;
  if (!ParseChromosomes(SplitTextLines(prepared.chromText), model).empty()) std::abort();
  for (int leaf = 0; leaf < 2; ++leaf) {
    size_t genes = 0, written = 0;
    for (const NamedChromosome& c : genomes[leaf].chromosomes) genes += c.genes.size();
    if (static_cast<size_t>(leaf) < model.blocks.size()) {
      for (const Chromosome& c : model.blocks[leaf]) written += c.genes.size();
    }
    if (genes != written) std::abort();
  }
  return 0;
}
