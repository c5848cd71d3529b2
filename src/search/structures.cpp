/*
 * Allocates the search's stores and moves the internal nodes' rows between them, or to and from
 * one flat array. Packing and unpacking walk the tree's internal nodes in the same order, so an
 * array fits only the tree and gene count it was packed with.
 */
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
  // Partner gives the address of entry 0, in the middle of the row, so the row starts K before it;
  // the + 1 makes entry K part of the copy.
  std::copy(from.Partner(node) - K, from.Partner(node) + K + 1, to.Partner(node) - K);
  std::copy(from.Absence(node), from.Absence(node) + K + 1, to.Absence(node));
}

void CopyInternalRows(const TreeModel& tree, const StructureStore& from, StructureStore& to) {
  for (int n : tree.internalNodes) CopyNodeRows(n, from, to);
}

std::vector<int32_t> PackInternalRows(const TreeModel& tree, const StructureStore& store) {
  const int K = store.geneCount;
  std::vector<int32_t> rows;
  for (int n : tree.internalNodes) {
    rows.insert(rows.end(), store.Partner(n) - K, store.Partner(n) + K + 1);
    rows.insert(rows.end(), store.Absence(n), store.Absence(n) + K + 1);
  }
  return rows;
}

void UnpackInternalRows(const TreeModel& tree, const std::vector<int32_t>& rows, StructureStore& store) {
  const int K = store.geneCount;
  size_t at = 0;
  for (int n : tree.internalNodes) {
    std::copy(rows.begin() + static_cast<long>(at), rows.begin() + static_cast<long>(at) + 2 * K + 1,
              store.Partner(n) - K);
    // With K = 2 each node takes 5 partner entries and 3 absence slots, so the second node starts
    // at 8.
    at += static_cast<size_t>(2 * K + 1);
    std::copy(rows.begin() + static_cast<long>(at), rows.begin() + static_cast<long>(at) + K + 1,
              store.Absence(n));
    at += static_cast<size_t>(K + 1);
  }
}

}  // namespace ancestral
