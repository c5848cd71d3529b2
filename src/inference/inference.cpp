#include "inference/inference.h"

#include <algorithm>

namespace ancestral {

namespace {

TwoStateCosts AdjacencyCosts(const RunConstants& constants, double adjacencyPenalty) {
  return {constants.adjacencyGainCost, constants.adjacencyLossCost, adjacencyPenalty, 0};
}

void RunCandidate(const TreeModel& tree, const TwoStateCosts& costs, NodeTables& tables, int i, int j,
                  TwoStateScratch& scratch) {
  TwoStatePass(
      tree, tables.branchWeight, costs, [&](int leaf) { return static_cast<int>(tables.Cell(leaf, i, j)); },
      [&](int node, int state) {
        tables.SetCell(node, i, j, state);
        tables.SetCell(node, j, i, state);
      },
      scratch);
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
  const int spare = words * 64 - tables.width;  // bits past the width, kept 0
  for (int n : tree.internalNodes) {
    const bool fill = scratch.state[n] != 0;
    for (int a = -K; a <= K; ++a) {
      uint64_t* row = tables.Row(n, a);
      std::fill(row, row + words, a != 0 && fill ? ~uint64_t{0} : 0);
      row[words - 1] &= ~uint64_t{0} >> spare;
      tables.SetCell(n, a, 0, 0);
      tables.SetCell(n, a, a, 0);
    }
  }
  for (const auto& [i, j] : tables.leafCandidates) RunCandidate(tree, costs, tables, i, j, scratch);
}

void InferAdjacenciesEveryCandidate(const TreeModel& tree, const RunConstants& constants,
                                    double adjacencyPenalty, NodeTables& tables, TwoStateScratch& scratch) {
  const int K = tables.geneCount;
  const TwoStateCosts costs = AdjacencyCosts(constants, adjacencyPenalty);
  for (int i = -K; i <= K; ++i) {
    if (i == 0) continue;
    for (int j = i + 1; j <= K; ++j) {
      if (j != 0) RunCandidate(tree, costs, tables, i, j, scratch);
    }
  }
}

void InferGeneContent(const TreeModel& tree, const RunConstants& constants, double contentPenalty,
                      const NodeTables& tables, StructureStore& structures, TwoStateScratch& scratch) {
  const TwoStateCosts costs{constants.geneLossCost, constants.geneGainCost, contentPenalty, 1};
  for (int g = 1; g <= structures.geneCount; ++g) {
    TwoStatePass(
        tree, tables.branchWeight, costs,
        [&](int leaf) { return static_cast<int>(structures.Absence(leaf)[g]); },
        [&](int node, int state) { structures.Absence(node)[g] = state; }, scratch);
  }
}

}  // namespace ancestral
