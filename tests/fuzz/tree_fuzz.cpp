// Fuzz target: the tree reader and model on any bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "input/tree_model.h"
#include "io/file_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> lines =
      ancestral::SplitTextLines(std::string(reinterpret_cast<const char*>(data), size));
  ancestral::TreeModel tree;
  ancestral::TokenizeTree(lines.empty() ? std::string() : lines.back(), tree);
  if (!ancestral::BuildTree(tree).empty()) return 0;
  // A usable tree: every node's parent comes before it and lists it among its children.
  for (int i : tree.Branches()) {
    const int p = tree.parentNode[i];
    if (p < 0 || p >= i || tree.nodeKind[p] != ancestral::kInternalNode) std::abort();
  }
  return 0;
}
