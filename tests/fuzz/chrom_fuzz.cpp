// Fuzz target: the chromosome reader, the leaf set-up and the report walk on any bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "io/file_io.h"
#include "model/node_tables.h"
#include "report/report.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ancestral;
  const std::vector<std::string> lines =
      SplitTextLines(std::string(reinterpret_cast<const char*>(data), size));
  GenomeModel genome;
  ParseChromosomes(lines, genome);
  SummaryLine(3, genome);
  if (genome.GeneCount() > 24) return 0;
  TreeModel tree;
  TokenizeTree("((1,2),3);", tree);
  BuildTree(tree);
  NodeTables tables = MakeNodeTables(tree, genome.GeneCount());
  StructureStore store = MakeStructureStore(tree.lastIndex + 1, genome.GeneCount());
  SetUpLeavesAndWeights(tree, genome, RunConstants{}, tables, store);
  // Leaves' rows need not be pairings (a gene twice in a species): the walk must still end.
  for (int n : tree.leaves) ChromosomeLines(store.Partner(n), store.Absence(n), genome);
  return 0;
}
