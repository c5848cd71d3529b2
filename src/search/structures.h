// The structure stores of the search and the partner arrays built from the matrices.
#pragma once
#include "model/node_tables.h"

namespace ancestral {

struct SearchState {
  StructureStore current;        // scored and changed by the moves
  StructureStore iterationBest;  // the best candidate of the running iteration
  StructureStore best;           // the structures that reached bestCost first
  int totalGeneCount = 0;        // sum of the internal nodes' gene counts
  double iterationBestCost = 0.0;
  int iterationBestGeneCount = 0;
  int iterationBestNode = 0;
  double bestCost = 0.0;
};

SearchState MakeSearchState(int nodeSlots, int geneCount);

// Copies entries -K..K of the partner row and slots 0..K of the absence row of every
// internal node.
void CopyInternalRows(const TreeModel& tree, const StructureStore& from, StructureStore& to);
// The same for one node.
void CopyNodeRows(int node, const StructureStore& from, StructureStore& to);

// The internal nodes' rows in one array, node by node: partner entries -K..K, then absence
// slots 0..K. The layout the setting memo keeps starts in.
std::vector<int32_t> PackInternalRows(const TreeModel& tree, const StructureStore& store);
// Writes packed rows back into the internal nodes of `store`.
void UnpackInternalRows(const TreeModel& tree, const std::vector<int32_t>& rows, StructureStore& store);

}  // namespace ancestral
