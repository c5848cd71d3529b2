// The weighted two-state small parsimony shared by adjacency and gene-content inference.
#pragma once
#include <cstdint>
#include <vector>

#include "input/tree_model.h"

namespace ancestral {

// Per-node scratch, reused for every character; each pass writes every entry it reads.
struct TwoStateScratch {
  std::vector<double> subtreeCost0, subtreeCost1;   // lowest subtree cost with the node in 0 / 1
  std::vector<uint8_t> stateChoice0, stateChoice1;  // the node's state under a parent in 0 / 1
  std::vector<uint8_t> state;                       // chosen state of internal nodes
  std::vector<uint8_t> leafHas;                     // per leaf: it has the adjacency being inferred
};

TwoStateScratch MakeTwoStateScratch(const TreeModel& tree);

struct TwoStateCosts {
  double f01;          // parent 0, child 1, times the child's branch weight
  double f10;          // parent 1, child 0
  double nodePenalty;  // paid once per internal node in `penaltyState`
  int penaltyState;    // 0 or 1
};

// Bottom-up in the order of the closing marks, the root's rule (state 1 only when subtreeCost0 >
// subtreeCost1), then top-down in increasing node number; every tie goes to state 0. `leafState(leaf)` gives
// a leaf's state, `sink(node, state)` receives the state of every internal node, root first.
template <class LeafState, class Sink>
void TwoStatePass(const TreeModel& tree, const std::vector<double>& branchWeight, const TwoStateCosts& costs,
                  LeafState&& leafState, Sink&& sink, TwoStateScratch& scratch) {
  double* s0 = scratch.subtreeCost0.data();
  double* s1 = scratch.subtreeCost1.data();
  for (int i = 0; i <= tree.lastIndex; ++i) {
    if (tree.nodeKind[i] != kClosingMark) continue;
    const int v = tree.closedNode[i];
    double t0 = 0.0;
    double t1 = 0.0;
    for (int c : tree.childList[v]) {
      const double w = branchWeight[c];
      double term0, term1;
      if (tree.nodeKind[c] == kLeafNode) {
        const int s = leafState(c);
        term0 = s == 1 ? costs.f01 * w : 0.0;
        term1 = s == 0 ? costs.f10 * w : 0.0;
      } else {
        const double change0 = costs.f01 * w + s1[c];
        const double change1 = costs.f10 * w + s0[c];
        scratch.stateChoice0[c] = change0 < s0[c];
        scratch.stateChoice1[c] = s1[c] < change1;
        term0 = change0 < s0[c] ? change0 : s0[c];
        term1 = s1[c] < change1 ? s1[c] : change1;
      }
      t0 += term0;
      t1 += term1;
    }
    if (costs.penaltyState == 0) {
      s0[v] = t0 + costs.nodePenalty;
      s1[v] = t1;
    } else {
      s0[v] = t0;
      s1[v] = t1 + costs.nodePenalty;
    }
  }
  uint8_t* state = scratch.state.data();
  state[0] = s0[0] > s1[0];
  sink(0, static_cast<int>(state[0]));
  for (int n : tree.internalNodes) {
    if (n == 0) continue;
    state[n] = state[tree.parentNode[n]] == 0 ? scratch.stateChoice0[n] : scratch.stateChoice1[n];
    sink(n, static_cast<int>(state[n]));
  }
}

}  // namespace ancestral
