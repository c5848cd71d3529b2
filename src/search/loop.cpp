/*
 * Scores trees of structures and improves them by repeated local changes. A move pass edits one
 * internal node's rows in place in the current store, so scoring the whole tree sees the change,
 * and each change is undone before the next. The lowest-scoring candidate goes to the iteration's
 * best store, which the loop copies back to current as the next starting point. The overall best
 * is kept separately because an iteration may end on a higher score than it began with.
 */
#include "search/loop.h"

#include <cstdio>

#include "search/moves.h"

namespace ancestral {

SearchContext MakeSearchContext(const TreeModel& tree, int geneCount, const RunConstants& constants) {
  SearchContext c;
  // Only the address is kept, so the tree must outlive the context.
  c.tree = &tree;
  c.geneCount = geneCount;
  c.weights = ComputeSizeWeights(geneCount);
  c.useSizeWeights = constants.useSizeWeights != 0;
  c.moveLevel = constants.moveLevel;
  c.maxIterations = constants.maxImprovementIterations;
  c.costCeiling = static_cast<double>(constants.costCeiling);
  return c;
}

double TreeCost(const SearchContext& context, const StructureStore& store, DistanceWorkspace& workspace) {
  const TreeModel& tree = *context.tree;
  double total = 0.0;
  // The order of the sum matters: floating-point addition is not associative, and the loop
  // compares totals exactly.
  for (int h : tree.Branches()) {
    const int p = tree.parentNode[h];
    total += BranchDistance({store.Partner(h), store.Absence(h)}, {store.Partner(p), store.Absence(p)},
                            context.geneCount, context.weights, context.useSizeWeights, workspace);
  }
  return total;
}

void TryCandidate(const SearchContext& context, int node, SearchState& state, DistanceWorkspace& workspace) {
  const double total = TreeCost(context, state.current, workspace);
  // A tie keeps the earlier candidate, and a NaN total is rejected too.
  if (!(total < state.iterationBestCost)) return;
  // Current still holds the starting rows of every node but the one being tried, so it can undo
  // the earlier record.
  CopyNodeRows(state.iterationBestNode, state.current, state.iterationBest);
  CopyNodeRows(node, state.current, state.iterationBest);
  state.iterationBestGeneCount = state.totalGeneCount;
  state.iterationBestCost = total;
  state.iterationBestNode = node;
}

bool ChildLacksGene(const TreeModel& tree, const StructureStore& store, int node, int g) {
  for (int c : tree.childList[node]) {
    if (store.Absence(c)[g] == 1) return true;
  }
  return false;
}

void MovePass(const SearchContext& context, SearchState& state, DistanceWorkspace& workspace,
              long* candidates) {
  const TreeModel& tree = *context.tree;
  state.iterationBestNode = 0;
  for (int n : tree.internalNodes) {
    auto tryCandidate = [&](const RowChange&) {
      if (candidates != nullptr) ++*candidates;
      TryCandidate(context, n, state, workspace);
    };
    NodeMoves<false>(context, state.current, n, state.current.Partner(n), state.current.Absence(n),
                     state.totalGeneCount, tryCandidate);
  }
}

void ImprovementLoop(const SearchContext& context, SearchState& state, DistanceWorkspace& workspace,
                     const MovePassFunction& movePass, const SearchTrace& trace, SettingBest* settingBest) {
  double costHistory[4] = {0.0, 0.0, 0.0, 0.0};
  int geneCountHistory[4] = {0, 0, 0, 0};
  int counter = context.maxIterations;
  if (counter <= 0) return;
  // A pass that records a candidate leaves its score, TreeCost of the rows it leaves current, bit
  // for bit: the next iteration starts from it instead of scoring every branch again.
  bool scored = false;
  double total = 0.0;
  for (int iteration = 1;; ++iteration) {
    if (!scored) total = TreeCost(context, state.current, workspace);
    if (trace.lines != nullptr) {
      char line[160];
      std::snprintf(line, sizeof line, "  iteration %d TreeCost=%.17g TotalGeneCount=%d\n", iteration, total,
                    state.totalGeneCount);
      *trace.lines += line;
    }
    if (total < state.bestCost) {
      CopyInternalRows(*context.tree, state.current, state.best);
      state.bestCost = total;
    }
    if (settingBest != nullptr && total < settingBest->cost) {
      CopyInternalRows(*context.tree, state.current, settingBest->structures);
      settingBest->cost = total;
    }
    // Entry 0 is the pair from four iterations before: iteration 5 compares with iteration 1.
    // Until then it holds the initial zeros, which only a zero score with zero genes matches.
    if (total == costHistory[0] && state.totalGeneCount == geneCountHistory[0]) return;
    for (int k = 0; k < 3; ++k) {
      costHistory[k] = costHistory[k + 1];
      geneCountHistory[k] = geneCountHistory[k + 1];
    }
    costHistory[3] = total;
    geneCountHistory[3] = state.totalGeneCount;
    // Starting from the ceiling, not the current score, lets the pass accept a worse tree; the
    // search can therefore cycle, which the stop rule detects.
    state.iterationBestCost = context.costCeiling;
    // Recording a candidate copies single nodes, so the other rows must already match current.
    CopyInternalRows(*context.tree, state.current, state.iterationBest);
    state.iterationBestGeneCount = state.totalGeneCount;
    movePass(state);
    CopyInternalRows(*context.tree, state.iterationBest, state.current);
    state.totalGeneCount = state.iterationBestGeneCount;
    scored = state.iterationBestCost < context.costCeiling;
    total = state.iterationBestCost;
    if (--counter == 0) return;
  }
}

}  // namespace ancestral
