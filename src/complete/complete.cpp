#include "complete/complete.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <unordered_map>

#include "report/report.h"

namespace ancestral {

namespace {

struct Evidence {
  int directions = 0;  // directions from the node with a leaf that holds the join
  int leaves = 0;
  int lastDirection = -1;
};

struct Join {
  int x = 0, y = 0;  // x < y
  int directions = 0;
  int leaves = 0;
  double costChange = 0.0;
};

// The sum of the terms of the branches that touch `node`, with its partner row as it is now.
double TermsAround(const TreeModel& tree, int K, const CompletionOptions& options,
                   const StructureStore& store, int node, DistanceWorkspace& workspace) {
  const BranchRows rows{store.Partner(node), store.Absence(node)};
  double total = 0.0;
  if (node != 0) {
    const int p = tree.parentNode[node];
    total += BranchDistance(rows, {store.Partner(p), store.Absence(p)}, K, options.weights,
                            options.useSizeWeights, workspace);
  }
  for (int c : tree.childList[node]) {
    total += BranchDistance({store.Partner(c), store.Absence(c)}, rows, K, options.weights,
                            options.useSizeWeights, workspace);
  }
  return total;
}

int Find(std::vector<int>& set, int a) {
  while (set[a] != a) a = set[a] = set[set[a]];
  return a;
}

// The joins chosen for one node, from the rows as they are; the rows are left as they were.
std::vector<std::pair<int, int>> ChooseJoins(const TreeModel& tree, int K, const CompletionOptions& options,
                                             const std::vector<std::vector<Chromosome>>& species,
                                             bool everySpeciesCircular, int node, StructureStore& store,
                                             DistanceWorkspace& workspace) {
  int32_t* partner = store.Partner(node);
  const int32_t* absence = store.Absence(node);
  auto isFree = [&](int e) { return absence[std::abs(e)] == 0 && partner[e] == 0; };
  // Each free end's chromosome, numbered by its first free end.
  std::vector<int> chromosome(2 * K + 1, -1);
  int* chromosomeOf = chromosome.data() + K;
  int freeEnds = 0;
  for (int e = -K; e <= K; ++e) {
    if (e == 0 || !isFree(e) || chromosomeOf[e] >= 0) continue;
    ++freeEnds;
    int x = -e;
    for (int step = 0; step <= 2 * K && partner[x] != 0; ++step) x = -partner[x];
    chromosomeOf[e] = e + K;
    chromosomeOf[x] = e + K;
  }
  if (freeEnds == 0) return {};

  const std::vector<int> direction = LeafDirections(tree, node);
  std::vector<int> leaves = tree.leaves;
  std::stable_sort(leaves.begin(), leaves.end(), [&](int a, int b) { return direction[a] < direction[b]; });
  std::unordered_map<long, Evidence> evidence;
  const long width = 2L * K + 1;
  auto note = [&](int x, int y, int d) {
    if (x == y || !isFree(x) || !isFree(y)) return;
    Evidence& e = evidence[(std::min(x, y) + K) * width + std::max(x, y) + K];
    ++e.leaves;
    if (e.lastDirection != d) {
      e.lastDirection = d;
      ++e.directions;
    }
  };
  std::vector<int> kept;
  for (int leaf : leaves) {
    for (const Chromosome& c : species[leaf]) {
      kept.clear();
      for (int g : c.genes) {
        if (absence[std::abs(g)] == 0) kept.push_back(g);
      }
      // Consecutive genes s, t of the leaf join s's exit (s) to t's entry (-t).
      for (size_t k = 1; k < kept.size(); ++k) note(kept[k - 1], -kept[k], direction[leaf]);
      if (c.circular && kept.size() > 1) note(kept.back(), -kept.front(), direction[leaf]);
    }
  }

  std::vector<Join> joins;
  joins.reserve(evidence.size());
  for (const auto& [key, e] : evidence) {
    joins.push_back(
        {static_cast<int>(key / width) - K, static_cast<int>(key % width) - K, e.directions, e.leaves, 0.0});
  }
  if (joins.empty()) return {};
  const double before = TermsAround(tree, K, options, store, node, workspace);
  for (Join& j : joins) {
    partner[j.x] = j.y;
    partner[j.y] = j.x;
    j.costChange = TermsAround(tree, K, options, store, node, workspace) - before;
    partner[j.x] = 0;
    partner[j.y] = 0;
  }
  std::sort(joins.begin(), joins.end(), [](const Join& a, const Join& b) {
    if (a.directions != b.directions) return a.directions > b.directions;
    if (a.costChange != b.costChange) return a.costChange < b.costChange;
    if (a.leaves != b.leaves) return a.leaves > b.leaves;
    return a.x != b.x ? a.x < b.x : a.y < b.y;
  });
  std::vector<int> set(2 * K + 1);
  std::iota(set.begin(), set.end(), 0);
  std::vector<uint8_t> taken(2 * K + 1, 0);
  std::vector<std::pair<int, int>> chosen;
  for (const Join& j : joins) {
    // Held in one direction only, a join is taken only where the distance does not mind it (a
    // tie may differ from 0 by rounding: the terms are sums of irrational weights).
    if (j.directions < 2 && j.costChange > 1e-9) continue;
    if (taken[j.x + K] || taken[j.y + K]) continue;
    const int a = Find(set, chromosomeOf[j.x]), b = Find(set, chromosomeOf[j.y]);
    if (a == b && !everySpeciesCircular) continue;
    taken[j.x + K] = taken[j.y + K] = 1;
    set[a] = b;
    chosen.emplace_back(j.x, j.y);
  }
  std::sort(chosen.begin(), chosen.end());
  return chosen;
}

}  // namespace

std::vector<int> LeafDirections(const TreeModel& tree, int node) {
  std::vector<int> direction(tree.lastIndex + 1, -1);
  const std::vector<int>& children = tree.childList[node];
  for (int leaf : tree.leaves) {
    int below = leaf;
    while (below > 0 && tree.parentNode[below] != node) below = tree.parentNode[below];
    const auto at = std::find(children.begin(), children.end(), below);
    direction[leaf] = below > 0 && at != children.end() ? static_cast<int>(at - children.begin())
                                                        : static_cast<int>(children.size());
  }
  return direction;
}

Completion CompleteAncestors(const TreeModel& tree, int geneCount, const CompletionOptions& options,
                             StructureStore& store) {
  const int K = geneCount;
  Completion completion;
  completion.joints.assign(tree.lastIndex + 1, {});
  std::vector<std::vector<Chromosome>> species(tree.lastIndex + 1);
  bool everySpeciesCircular = true;
  for (int leaf : tree.leaves) {
    species[leaf] = ReportChromosomes(store.Partner(leaf), store.Absence(leaf), K);
    for (const Chromosome& c : species[leaf]) everySpeciesCircular = everySpeciesCircular && c.circular;
  }
  DistanceWorkspace workspace = MakeDistanceWorkspace(K);
  // Rounds until none adds a joint (each adds one at least, so they end): a join's cost change
  // depends on the neighbours' joints, which the round before may have added.
  std::vector<std::vector<std::pair<int, int>>> round(tree.lastIndex + 1);
  for (;;) {
    long added = 0;
    for (int node : tree.internalNodes) {
      round[node] = ChooseJoins(tree, K, options, species, everySpeciesCircular, node, store, workspace);
    }
    for (int node : tree.internalNodes) {
      int32_t* partner = store.Partner(node);
      for (auto [x, y] : round[node]) {
        partner[x] = y;
        partner[y] = x;
        completion.joints[node].emplace_back(x, y);
      }
      added += static_cast<long>(round[node].size());
    }
    completion.added += added;
    if (added == 0) break;
  }
  for (auto& j : completion.joints) std::sort(j.begin(), j.end());
  return completion;
}

void HeldInTwoDirections(const TreeModel& tree, int geneCount, const StructureStore& store, int node,
                         std::vector<uint8_t>& held) {
  const int K = geneCount;
  const std::vector<int> direction = LeafDirections(tree, node);
  // Per gene: how many directions hold it, and the last direction counted (leaves go by index,
  // so one direction's leaves need not come together).
  std::vector<int> directions(K + 1, 0), last(K + 1, -1);
  for (int leaf : tree.leaves) {
    const int32_t* absence = store.Absence(leaf);
    for (int g = 1; g <= K; ++g) {
      if (absence[g] != 0 || last[g] == direction[leaf]) continue;
      last[g] = direction[leaf];
      ++directions[g];
    }
  }
  held.assign(K + 1, 0);
  for (int g = 1; g <= K; ++g) held[g] = directions[g] >= 2;
}

long RemoveSingleGains(const TreeModel& tree, int geneCount, StructureStore& store, Completion& joints) {
  const int K = geneCount;
  if (joints.joints.size() < static_cast<size_t>(tree.lastIndex + 1))
    joints.joints.resize(tree.lastIndex + 1);
  std::vector<std::vector<int>> remove(tree.lastIndex + 1);
  std::vector<uint8_t> held;
  for (int node : tree.internalNodes) {
    HeldInTwoDirections(tree, K, store, node, held);
    const int32_t* absence = store.Absence(node);
    for (int g = 1; g <= K; ++g) {
      if (absence[g] == 0 && !held[g]) remove[node].push_back(g);
    }
  }
  long removed = 0;
  std::vector<int32_t> before(2 * K + 1);
  for (int node : tree.internalNodes) {
    int32_t* partner = store.Partner(node);
    int32_t* absence = store.Absence(node);
    std::copy(partner - K, partner + K + 1, before.begin());
    for (int g : remove[node]) {
      const int a = partner[-g], b = partner[g];
      partner[-g] = 0;
      partner[g] = 0;
      absence[g] = 1;
      --absence[kPresentCount];
      ++removed;
      if (a == g) continue;  // g was a circle of its own
      if (a != 0) partner[a] = b;
      if (b != 0) partner[b] = a;
    }
    // The joints made: neighbours of removed genes, now joined (a run of removed genes makes one).
    for (int x = -K; x <= K; ++x) {
      const int y = partner[x];
      if (y != 0 && x < y && before[x + K] != y) joints.joints[node].emplace_back(x, y);
    }
    std::sort(joints.joints[node].begin(), joints.joints[node].end());
    joints.added += static_cast<long>(joints.joints[node].size());
  }
  return removed;
}

}  // namespace ancestral
