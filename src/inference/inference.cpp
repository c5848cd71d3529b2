/*
 * Infers by two-state parsimony which adjacencies and which genes each internal node has. Both run
 * TwoStatePass with their own costs and leaf states, and its sink writes the result into the
 * matrices or the absence flags. For adjacencies, one pass settles the candidates no leaf has and
 * sets whole rows, so the passes for the leaf candidates must come after it.
 */
#include "inference/inference.h"

#include <algorithm>

namespace ancestral {

namespace {

// State 1 means the adjacency is present, so 0 to 1 is a gain and the penalty falls on nodes
// without it.
TwoStateCosts AdjacencyCosts(const RunConstants& constants, double adjacencyPenalty) {
  return {constants.adjacencyGainCost, constants.adjacencyLossCost, adjacencyPenalty, 0};
}

// Candidate (i, j), which leaf candidate k is (-1: none).
void RunCandidate(const TreeModel& tree, const TwoStateCosts& costs, NodeTables& tables, int i, int j, int k,
                  TwoStateScratch& scratch) {
  // For k = -1 both pointers are equal, so no leaf is flagged and each one counts as state 0.
  const int* first = tables.leafHolders.data() + (k >= 0 ? tables.leafHolderStart[k] : 0);
  const int* last = tables.leafHolders.data() + (k >= 0 ? tables.leafHolderStart[k + 1] : 0);
  for (const int* leaf = first; leaf != last; ++leaf) scratch.leafHas[*leaf] = 1;
  TwoStatePass(
      tree, tables.branchWeight, costs, [&](int leaf) { return static_cast<int>(scratch.leafHas[leaf]); },
      [&](int node, int state) {
        tables.SetCell(node, i, j, state);
        tables.SetCell(node, j, i, state);
      },
      scratch);
  // Clears just the flags set above: the next candidate shares this scratch and expects them all
  // 0.
  for (const int* leaf = first; leaf != last; ++leaf) scratch.leafHas[*leaf] = 0;
}

}  // namespace

void InferAdjacencies(const TreeModel& tree, const RunConstants& constants, double adjacencyPenalty,
                      NodeTables& tables, TwoStateScratch& scratch) {
  const int K = tables.geneCount;
  if (K == 0) return;
  const TwoStateCosts costs = AdjacencyCosts(constants, adjacencyPenalty);
  // Every candidate that no leaf has: all leaf states 0.
  TwoStatePass(
      tree, tables.branchWeight, costs, [](int) { return 0; }, [](int, int) {}, scratch);
  const int words = tables.rowWords;
  // With a width of 101 and 2 words, 27 bits are spare and the mask below keeps the low 37 of the
  // last word.
  const int spare = words * 64 - tables.width;  // bits past the width, kept 0
  for (int n : tree.internalNodes) {
    const bool fill = scratch.state[n] != 0;
    uint8_t& cells = MatrixCellsOf(tables, n);
    // Only the leaf candidates' cells can be set, and each is written below.
    if (!fill && cells == kCandidateCells) continue;
    cells = fill ? kFilledCells : kCandidateCells;
    for (int a = -K; a <= K; ++a) {
      uint64_t* row = tables.Row(n, a);
      std::fill(row, row + words, a != 0 && fill ? ~uint64_t{0} : 0);
      row[words - 1] &= ~uint64_t{0} >> spare;
      // Filling also set column 0 and the diagonal, but 0 is no extremity and none is adjacent to
      // itself.
      tables.SetCell(n, a, 0, 0);
      tables.SetCell(n, a, a, 0);
    }
  }
  for (size_t k = 0; k < tables.leafCandidates.size(); ++k) {
    const auto [i, j] = tables.leafCandidates[k];
    RunCandidate(tree, costs, tables, i, j, static_cast<int>(k), scratch);
  }
}

void InferAdjacenciesEveryCandidate(const TreeModel& tree, const RunConstants& constants,
                                    double adjacencyPenalty, NodeTables& tables, TwoStateScratch& scratch) {
  const int K = tables.geneCount;
  const TwoStateCosts costs = AdjacencyCosts(constants, adjacencyPenalty);
  // Cells are set one by one here, so the repair must not take the matrix for a filled one.
  for (int n : tree.internalNodes) MatrixCellsOf(tables, n) = kAnyCells;
  for (int i = -K; i <= K; ++i) {
    if (i == 0) continue;
    for (int j = i + 1; j <= K; ++j) {
      if (j != 0) RunCandidate(tree, costs, tables, i, j, LeafCandidateIndex(tables, i, j), scratch);
    }
  }
}

void InferGeneContent(const TreeModel& tree, const RunConstants& constants, double contentPenalty,
                      const NodeTables& tables, StructureStore& structures, TwoStateScratch& scratch) {
  // State 1 is absence here, so 0 to 1 costs a loss, and the penalty falls on nodes without the
  // gene.
  const TwoStateCosts costs{constants.geneLossCost, constants.geneGainCost, contentPenalty, 1};
  for (int g = 1; g <= structures.geneCount; ++g) {
    TwoStatePass(
        tree, tables.branchWeight, costs,
        [&](int leaf) { return static_cast<int>(structures.Absence(leaf)[g]); },
        [&](int node, int state) { structures.Absence(node)[g] = state; }, scratch);
  }
}

}  // namespace ancestral
