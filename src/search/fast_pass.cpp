#include "search/fast_pass.h"

#include <algorithm>

#include "search/moves.h"

namespace ancestral {

void InitFastPass(const SearchContext& context, int workers, FastPassState& fast) {
  const TreeModel& tree = *context.tree;
  const int K = context.geneCount;
  fast.branchTerm.assign(tree.lastNode + 1, 0.0);
  fast.totalBefore.assign(tree.lastNode + 2, 0.0);
  fast.internalNodes.clear();
  for (int n = 0; n <= tree.lastNode; ++n) {
    if (tree.nodeKind[n] == kInternalNode) fast.internalNodes.push_back(n);
  }
  fast.branches.assign(tree.lastNode + 1, BranchDecomposition{});
  for (int h = 1; h <= tree.lastNode; ++h) {
    if (tree.nodeKind[h] != kClosingMark) fast.branches[h] = MakeBranchDecomposition(K);
  }
  fast.workers.clear();
  fast.workers.resize(std::max(1, workers));
  for (FastPassWorker& w : fast.workers) {
    w.partner.assign(2 * K + 1, 0);
    w.absence.assign(K + 1, 0);
    w.bestPartner.assign(2 * K + 1, 0);
    w.bestAbsence.assign(K + 1, 0);
    w.workspace = MakeDistanceWorkspace(K);
    w.incremental = MakeIncrementalScratch(K);
  }
}

long FastPassCandidates(const FastPassState& fast) {
  long total = 0;
  for (const FastPassWorker& w : fast.workers) total += w.candidates;
  return total;
}

namespace {

// Whether a change of adjacencies only touches genes that `other` has too.
bool AmongGenesOf(const RowChange& change, const int32_t* otherAbsence) {
  if (change.count < 0) return false;
  for (int k = 0; k < change.count; ++k) {
    if (otherAbsence[std::abs(change.extremities[k])] != 0) return false;
  }
  return true;
}

// The distance of branch h after the change of the node on side `changedSide` of it.
double ChangedBranch(const SearchContext& context, const FastPassState& fast, int h, int changedSide,
                     BranchRows node, BranchRows parent, const RowChange& change, const int32_t* otherAbsence,
                     FastPassWorker& me) {
  const BranchDecomposition& d = fast.branches[h];
  if (d.pairings && AmongGenesOf(change, otherAbsence)) {
    return ChangedBranchDistance(d, changedSide, changedSide == 0 ? node.partner : parent.partner,
                                 change.extremities, change.count, context.geneCount, context.weights,
                                 context.useSizeWeights, me.incremental);
  }
  return BranchDistance(node, parent, context.geneCount, context.weights, context.useSizeWeights, me.workspace);
}

// TreeCost with `node`'s rows replaced by `rows`: the cached running total before the first
// changed branch, then every later term in order, the changed ones recomputed.
double CandidateCost(const SearchContext& context, const StructureStore& current, const FastPassState& fast,
                     int node, BranchRows rows, const RowChange& change, FastPassWorker& me) {
  const TreeModel& tree = *context.tree;
  const std::vector<int>& children = tree.childList[node];
  int first = node;
  if (node == 0) first = children.empty() ? tree.lastNode + 1 : children.front();
  double total = fast.totalBefore[first];
  size_t nextChild = 0;
  for (int h = first; h <= tree.lastNode; ++h) {
    if (tree.nodeKind[h] == kClosingMark) continue;
    if (h == node) {
      const int p = tree.parentNode[h];
      total += ChangedBranch(context, fast, h, 0, rows, {current.Partner(p), current.Absence(p)}, change,
                             current.Absence(p), me);
    } else if (nextChild < children.size() && children[nextChild] == h) {
      ++nextChild;
      total += ChangedBranch(context, fast, h, 1, {current.Partner(h), current.Absence(h)}, rows, change,
                             current.Absence(h), me);
    } else {
      total += fast.branchTerm[h];
    }
  }
  return total;
}

void CacheBranchTerms(const SearchContext& context, const StructureStore& current, FastPassState& fast) {
  const TreeModel& tree = *context.tree;
  double total = 0.0;
  for (int h = 0; h <= tree.lastNode; ++h) {
    fast.totalBefore[h] = total;
    if (h == 0 || tree.nodeKind[h] == kClosingMark) continue;
    const int p = tree.parentNode[h];
    fast.branchTerm[h] = DecomposeBranch({current.Partner(h), current.Absence(h)},
                                         {current.Partner(p), current.Absence(p)}, context.geneCount,
                                         context.weights, context.useSizeWeights, fast.branches[h]);
    total += fast.branchTerm[h];
  }
  fast.totalBefore[tree.lastNode + 1] = total;
}

void TryNode(const SearchContext& context, const SearchState& state, const FastPassState& fast, int node,
             FastPassWorker& me) {
  const TreeModel& tree = *context.tree;
  const int K = context.geneCount;
  std::copy(state.current.Partner(node) - K, state.current.Partner(node) + K + 1, me.partner.begin());
  std::copy(state.current.Absence(node), state.current.Absence(node) + K + 1, me.absence.begin());
  int32_t* P = me.partner.data() + K;
  int32_t* A = me.absence.data();
  int totalGeneCount = state.totalGeneCount;
  auto tryCandidate = [&](const RowChange& change) {
    ++me.candidates;
    const double cost = CandidateCost(context, state.current, fast, node, {P, A}, change, me);
    if (!(cost < me.bestCost)) return;
    me.bestCost = cost;
    me.bestNode = node;
    me.bestGeneCount = totalGeneCount;
    std::copy(me.partner.begin(), me.partner.end(), me.bestPartner.begin());
    std::copy(me.absence.begin(), me.absence.end(), me.bestAbsence.begin());
  };
  AdjacencyMoves<true>(P, A, K, context.moveLevel, tryCandidate);
  auto childLacksGene = [&](int g) {
    for (int c : tree.childList[node]) {
      if (state.current.Absence(c)[g] == 1) return true;
    }
    return false;
  };
  GeneRemovals(P, A, K, totalGeneCount, childLacksGene, tryCandidate);
  GeneInsertions(P, A, K, totalGeneCount, tryCandidate);
}

}  // namespace

void FastMovePass(const SearchContext& context, SearchState& state, FastPassState& fast, WorkerPool& pool) {
  state.iterationBestNode = 0;
  CacheBranchTerms(context, state.current, fast);
  fast.nextNode.store(0);
  const int workers = std::min(pool.Size(), static_cast<int>(fast.workers.size()));
  pool.Run([&](int w) {
    if (w >= workers) return;
    FastPassWorker& me = fast.workers[w];
    me.bestCost = state.iterationBestCost;
    me.bestNode = -1;
    for (;;) {
      const int k = fast.nextNode.fetch_add(1);
      if (k >= static_cast<int>(fast.internalNodes.size())) break;
      TryNode(context, state, fast, fast.internalNodes[k], me);
    }
  });
  const FastPassWorker* best = nullptr;
  for (int w = 0; w < workers; ++w) {
    const FastPassWorker& me = fast.workers[w];
    if (me.bestNode < 0) continue;
    if (best == nullptr || me.bestCost < best->bestCost ||
        (me.bestCost == best->bestCost && me.bestNode < best->bestNode)) {
      best = &me;
    }
  }
  if (best == nullptr) return;
  const int K = context.geneCount;
  std::copy(best->bestPartner.begin(), best->bestPartner.end(), state.iterationBest.Partner(best->bestNode) - K);
  std::copy(best->bestAbsence.begin(), best->bestAbsence.end(), state.iterationBest.Absence(best->bestNode));
  state.iterationBestGeneCount = best->bestGeneCount;
  state.iterationBestCost = best->bestCost;
  state.iterationBestNode = best->bestNode;
}

}  // namespace ancestral
