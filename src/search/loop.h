// Scoring of whole trees of structures, the move pass and the improvement loop.
#pragma once
#include <functional>
#include <string>

#include "distance/distance.h"
#include "model/constants.h"
#include "search/moves.h"
#include "search/structures.h"

namespace ancestral {

// What the search reads besides the stores; fixed for the run.
struct SearchContext {
  const TreeModel* tree = nullptr;
  int geneCount = 0;
  SizeWeights weights;
  bool useSizeWeights = true;
  int moveLevel = 3;
  int maxIterations = 100;
  double costCeiling = 100000.0;
};

SearchContext MakeSearchContext(const TreeModel& tree, int geneCount, const RunConstants& constants);

// Sum of BranchDistance over the nodes 1..lastIndex in increasing order, one double.
double TreeCost(const SearchContext& context, const StructureStore& store, DistanceWorkspace& workspace);

// Scores the current structures and records them into iterationBest when strictly lower than
// iterationBestCost: first the previously recorded node's rows are restored, then `node`'s
// changed rows are stored.
void TryCandidate(const SearchContext& context, int node, SearchState& state, DistanceWorkspace& workspace);

// True when some child of `node`, leaf or internal, lacks gene g in `store`.
bool ChildLacksGene(const TreeModel& tree, const StructureStore& store, int node, int g);

// The three families on one node's partner and absence rows, in trial order; `store` gives the children's
// genes. With skipRepeats, repeats that cannot be recorded are left out.
template <bool skipRepeats, class Try>
void NodeMoves(const SearchContext& context, const StructureStore& store, int node, int32_t* partner,
               int32_t* absence, int& totalGeneCount, Try&& tryCandidate) {
  AdjacencyMoves<skipRepeats>(partner, absence, context.geneCount, context.moveLevel, tryCandidate);
  GeneRemovals(
      partner, absence, context.geneCount, totalGeneCount,
      [&](int g) { return ChildLacksGene(*context.tree, store, node, g); }, tryCandidate);
  GeneInsertions(partner, absence, context.geneCount, totalGeneCount, tryCandidate);
}

// Every candidate of every internal node, scored by a full TreeCost each; adds the number of
// candidates to `candidates` when given.
void MovePass(const SearchContext& context, SearchState& state, DistanceWorkspace& workspace,
              long* candidates = nullptr);

// Optional record of the search, one line per setting and per iteration.
struct SearchTrace {
  std::string* lines = nullptr;
};

// One move pass: leaves the iteration's best candidate in iterationBest, and when it records one
// (below the cost ceiling), its TreeCost in iterationBestCost.
using MovePassFunction = std::function<void(SearchState&)>;

// The lowest score of one setting's loop and the first structures that reached it.
struct SettingBest {
  double cost = 0.0;
  StructureStore structures;
};

// Iterates scoring, new-best, the stop rule and one move pass until the (score, gene total)
// pair repeats that of four iterations before, or the iteration cap. With `settingBest`, also
// keeps the loop's own lowest score and its first structures there (its cost must start above
// every score, for example at the cost ceiling).
void ImprovementLoop(const SearchContext& context, SearchState& state, DistanceWorkspace& workspace,
                     const MovePassFunction& movePass, const SearchTrace& trace = {},
                     SettingBest* settingBest = nullptr);

}  // namespace ancestral
