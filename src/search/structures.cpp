#include "search/structures.h"

#include <algorithm>

namespace ancestral {

SearchState MakeSearchState(int nodeSlots, int geneCount) {
  SearchState s;
  s.current = MakeStructureStore(nodeSlots, geneCount);
  s.iterationBest = MakeStructureStore(nodeSlots, geneCount);
  s.best = MakeStructureStore(nodeSlots, geneCount);
  return s;
}

void CopyNodeRows(int node, const StructureStore& from, StructureStore& to) {
  const int K = from.geneCount;
  std::copy(from.Partner(node) - K, from.Partner(node) + K + 1, to.Partner(node) - K);
  std::copy(from.Absence(node), from.Absence(node) + K + 1, to.Absence(node));
}

void CopyInternalRows(const TreeModel& tree, const StructureStore& from, StructureStore& to) {
  for (int n = 0; n <= tree.lastNode; ++n) {
    if (tree.nodeKind[n] == kInternalNode) CopyNodeRows(n, from, to);
  }
}

}  // namespace ancestral
