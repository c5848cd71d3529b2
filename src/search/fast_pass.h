// The move pass scored incrementally and in parallel, with the same result as MovePass.
//
// A candidate changes one node's rows, so only that node's branch and its children's branches
// change. When it changed only adjacencies among genes that both ends of such a branch have,
// the branch's distance is updated from its cached decomposition by walking again only the
// components through the changed extremities; otherwise it is computed afresh. Every branch's distance is cached at the start of the pass with the running total
// before it; a candidate's TreeCost restarts from the running total before its first changed
// branch and adds the terms after it in the same order, so the double is bit-identical to a
// full TreeCost. Nodes are shared out among the workers, each trying candidates on a private
// copy of its node's rows; the pass keeps the lowest score, ties going to the earliest
// candidate in trial order (node, then position within the node).
#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include "search/loop.h"
#include "search/worker_pool.h"

namespace ancestral {

struct FastPassWorker {
  std::vector<int32_t> partner;  // private copy of the node's rows
  std::vector<int32_t> absence;
  DistanceWorkspace workspace;
  IncrementalScratch incremental;
  double bestCost = 0.0;
  int bestNode = -1;
  int bestGeneCount = 0;
  std::vector<int32_t> bestPartner;  // rows of the worker's best candidate
  std::vector<int32_t> bestAbsence;
  long candidates = 0;  // candidates scored, for the benchmarks
};

struct FastPassState {
  std::vector<BranchDecomposition> branches;  // every node's branch, for incremental scores
  std::vector<double> branchTerm;   // BranchDistance of every node's branch (0 for the root)
  std::vector<double> totalBefore;  // the running TreeCost before each node's term
  std::vector<int> internalNodes;   // in increasing order
  std::vector<FastPassWorker> workers;
  std::atomic<int> nextNode{0};
};

// Sized once for the tree, K and the pool.
void InitFastPass(const SearchContext& context, int workers, FastPassState& fast);

// Same effect on `state` as MovePass: IterationBest, its cost, gene count and node.
void FastMovePass(const SearchContext& context, SearchState& state, FastPassState& fast, WorkerPool& pool);

// Candidates scored by all workers since InitFastPass.
long FastPassCandidates(const FastPassState& fast);

}  // namespace ancestral
