// Fuzz target: the Newick reader on any bytes; a tree it accepts must number into a tree the
// program's own reader accepts, with one leaf per named leaf.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "formats/newick.h"
#include "input/tree_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ancestral;
  NewickTree tree;
  TextProblem problem;
  if (!ParseNewick(std::string(reinterpret_cast<const char*>(data), size), tree, problem)) {
    if (problem.what.empty() || problem.at.line < 1 || problem.at.column < 1) std::abort();
    return 0;
  }
  int leaves = 0;
  for (int n = 0; n < static_cast<int>(tree.nodes.size()); ++n) leaves += tree.IsLeaf(n) ? 1 : 0;
  TreeModel model;
  if (!TokenizeTree(NumberedTreeText(tree), model).empty()) std::abort();
  if (!BuildTree(model).empty() || model.parsedLeafCount != leaves) std::abort();
  return 0;
}
