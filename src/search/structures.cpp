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

void BuildPartnerRow(const NodeTables& tables, int node, StructureStore& store) {
  const int K = tables.geneCount;
  int32_t* row = store.Partner(node);
  std::fill(row - K, row + K + 1, 0);
  const uint8_t* m = tables.Matrix(node);
  for (int i = -K; i <= K; ++i) {
    if (i == 0) continue;
    const uint8_t* cells = m + static_cast<ptrdiff_t>(i) * tables.width;
    for (int j = -K; j <= K; ++j) {
      if (j != 0 && cells[j] == 1) {
        row[i] = j;
        row[j] = i;
      }
    }
  }
}

void BuildPartnerArrays(const TreeModel& tree, const NodeTables& tables, int kind, StructureStore& store) {
  for (int n = 0; n <= tree.lastNode; ++n) {
    if (tree.nodeKind[n] == kind) BuildPartnerRow(tables, n, store);
  }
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
