#include "complete/evidence.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>

#include "complete/complete.h"
#include "report/report.h"

namespace ancestral {

namespace {

// A leaf's state of an extremity whose gene it lacks: the leaf says nothing of it.
constexpr int32_t kMissing = INT32_MIN;

// One weighed state of an extremity at an ancestor.
struct StateWeight {
  int x = 0, y = 0;  // y is x's partner in the state
  double weight = 0.0;
};

struct Candidate {
  int x = 0, y = 0;  // x < y
  double weight = 0.0;
};

// The tree hung from one node: every other node's neighbour towards it, and the length of that edge.
struct RootedAt {
  std::vector<int> preorder;  // from the node
  std::vector<int> toward;    // per node index
  std::vector<double> edge;   // per node index: the length of the edge to `toward`
};

void HangFrom(const TreeModel& tree, int root, const std::vector<double>& lengths, RootedAt& hung) {
  hung.preorder.clear();
  hung.toward.assign(tree.lastIndex + 1, -1);
  hung.edge.assign(tree.lastIndex + 1, 0.0);
  std::vector<int> stack{root};
  hung.toward[root] = root;
  while (!stack.empty()) {
    const int u = stack.back();
    stack.pop_back();
    hung.preorder.push_back(u);
    auto visit = [&](int w, double length) {
      if (hung.toward[w] >= 0) return;
      hung.toward[w] = u;
      hung.edge[w] = length;
      stack.push_back(w);
    };
    for (int c : tree.childList[u]) visit(c, lengths[c]);
    if (u != 0) visit(tree.parentNode[u], lengths[u]);
  }
}

// Each leaf's partner of every extremity once the genes absent from the ancestor are skipped:
// 0 for a chromosome end, kMissing where the leaf lacks the gene. Rows of 2K + 1, centred.
void LeafPartnersAt(const std::vector<std::vector<Chromosome>>& species, const std::vector<int>& leaves,
                    const std::vector<uint8_t>& present, int K, std::vector<int32_t>& rows) {
  const size_t width = 2 * static_cast<size_t>(K) + 1;
  rows.assign(width * leaves.size(), kMissing);
  std::vector<int> kept;
  for (size_t l = 0; l < leaves.size(); ++l) {
    int32_t* row = rows.data() + l * width + K;
    for (const Chromosome& c : species[leaves[l]]) {
      kept.clear();
      for (int g : c.genes) {
        if (present[std::abs(g)]) kept.push_back(g);
      }
      if (kept.empty()) continue;
      for (int g : kept) row[g] = row[-g] = 0;
      // Consecutive genes s, t join s's exit (s) to t's entry (-t).
      for (size_t k = 1; k < kept.size(); ++k) {
        row[kept[k - 1]] = -kept[k];
        row[-kept[k]] = kept[k - 1];
      }
      if (c.circular && kept.size() > 1) {
        row[kept.back()] = -kept.front();
        row[-kept.front()] = kept.back();
      }
    }
  }
}

struct Scratch {
  std::vector<int32_t> states;   // an extremity's observed states, ascending
  std::vector<double> message;   // per node index, (leaves + 1) values: a state each, then any other
  std::vector<double> gathered;  // the same: the product of the messages from below
};

// Multiplies `into` by the message `below` carried along an edge: the state stays with
// probability p, else becomes each other state with probability q. Slot m stands for each of the
// `unseen` states no leaf shows (alike, so one slot holds them all).
void CarryAlong(const double* below, int m, int unseen, double p, double q, double* into) {
  double total = 0.0;
  for (int s = 0; s < m; ++s) total += below[s];
  double largest = 0.0;
  for (int s = 0; s < m; ++s) {
    into[s] *= p * below[s] + q * (total - below[s] + unseen * below[m]);
    largest = std::max(largest, into[s]);
  }
  // With every state seen, the slot of the others stands for none.
  into[m] = unseen == 0 ? 0.0 : into[m] * (p * below[m] + q * (total + (unseen - 1) * below[m]));
  largest = std::max(largest, into[m]);
  if (largest > 0.0) {
    for (int s = 0; s <= m; ++s) into[s] /= largest;
  }
}

// The weights at `node` of the states of every extremity of a present gene, partners only (a
// chromosome end and unseen partners need no joint).
void WeighStates(const TreeModel& tree, const RootedAt& hung, const std::vector<int>& leaves,
                 const std::vector<int32_t>& rows, const std::vector<uint8_t>& present, int presentCount,
                 int K, double rate, Scratch& scratch, std::vector<StateWeight>& out) {
  const size_t width = 2 * static_cast<size_t>(K) + 1;
  const size_t stride = leaves.size() + 1;
  scratch.message.assign(stride * (tree.lastIndex + 1), 0.0);
  scratch.gathered.assign(stride * (tree.lastIndex + 1), 0.0);
  std::vector<int> leafSlot(tree.lastIndex + 1, -1);
  for (size_t l = 0; l < leaves.size(); ++l) leafSlot[leaves[l]] = static_cast<int>(l);
  const int states = 2 * presentCount;  // every other extremity, and the chromosome end
  std::vector<double> stay(tree.lastIndex + 1), move(tree.lastIndex + 1);
  for (int u : hung.preorder) {
    stay[u] = std::exp(-rate * hung.edge[u]);
    move[u] = (1.0 - stay[u]) / std::max(1, states - 1);
  }
  const int root = hung.preorder.front();
  for (int g = 1; g <= K; ++g) {
    if (!present[g]) continue;
    for (int x : {-g, g}) {
      scratch.states.clear();
      for (size_t l = 0; l < leaves.size(); ++l) {
        const int32_t y = rows[l * width + K + x];
        if (y != kMissing) scratch.states.push_back(y);
      }
      std::sort(scratch.states.begin(), scratch.states.end());
      scratch.states.erase(std::unique(scratch.states.begin(), scratch.states.end()), scratch.states.end());
      const int m = static_cast<int>(scratch.states.size());
      if (m == 0) continue;
      const int unseen = states - m;
      for (int u : hung.preorder) std::fill_n(scratch.gathered.begin() + u * stride, m + 1, 1.0);
      for (size_t k = hung.preorder.size(); k-- > 1;) {
        const int u = hung.preorder[k];
        double* message = scratch.message.data() + u * stride;
        if (leafSlot[u] >= 0) {
          const int32_t y = rows[static_cast<size_t>(leafSlot[u]) * width + K + x];
          if (y == kMissing) {
            std::fill_n(message, m + 1, 1.0);
          } else {
            std::fill_n(message, m + 1, 0.0);
            message[std::lower_bound(scratch.states.begin(), scratch.states.end(), y) -
                    scratch.states.begin()] = 1.0;
          }
        } else {
          std::copy_n(scratch.gathered.begin() + u * stride, m + 1, message);
        }
        CarryAlong(message, m, unseen, stay[u], move[u], scratch.gathered.data() + hung.toward[u] * stride);
      }
      const double* atRoot = scratch.gathered.data() + root * stride;
      double sum = unseen * atRoot[m];
      for (int s = 0; s < m; ++s) sum += atRoot[s];
      if (!(sum > 0.0)) continue;
      for (int s = 0; s < m; ++s) {
        const int y = scratch.states[s];
        if (y != 0) out.push_back({x, y, atRoot[s] / sum});
      }
    }
  }
}

int Find(std::vector<int>& set, int a) {
  while (set[a] != a) a = set[a] = set[set[a]];
  return a;
}

}  // namespace

std::vector<double> UsableBranchLengths(const TreeModel& tree) {
  std::vector<double> lengths(tree.lastIndex + 1, -1.0);
  double sum = 0.0;
  int known = 0;
  for (int n : tree.Branches()) {
    const std::string& text = n < static_cast<int>(tree.branchLength.size()) ? tree.branchLength[n] : "";
    char* end = nullptr;
    const double value = text.empty() ? -1.0 : std::strtod(text.c_str(), &end);
    if (!text.empty() && end != nullptr && *end == '\0' && std::isfinite(value) && value >= 0.0) {
      lengths[n] = value;
      sum += value;
      ++known;
    }
  }
  const double mean = known > 0 && sum > 0.0 ? sum / known : 1.0;
  for (int n : tree.nodes) lengths[n] = std::max(lengths[n] < 0.0 ? mean : lengths[n], mean / 1000.0);
  return lengths;
}

namespace {

// The leaves' chromosomes, per node index (empty for others).
std::vector<std::vector<Chromosome>> LeafChromosomes(const TreeModel& tree, int K,
                                                     const StructureStore& store) {
  std::vector<std::vector<Chromosome>> species(tree.lastIndex + 1);
  for (int leaf : tree.leaves) species[leaf] = ReportChromosomes(store.Partner(leaf), store.Absence(leaf), K);
  return species;
}

// EstimateJointRate on the leaves' chromosomes already read.
double JointRateOf(const TreeModel& tree, int K, const StructureStore& store,
                   const std::vector<std::vector<Chromosome>>& species, const std::vector<double>& lengths) {
  std::vector<double> depth(tree.lastIndex + 1, 0.0);
  for (int n : tree.Branches()) depth[n] = depth[tree.parentNode[n]] + lengths[n];
  auto pathLength = [&](int a, int b) {
    int u = a, w = b;
    double length = 0.0;
    while (u != w) {  // a parent's index is below its children's
      if (u > w) {
        length += lengths[u];
        u = tree.parentNode[u];
      } else {
        length += lengths[w];
        w = tree.parentNode[w];
      }
    }
    return length;
  };
  std::vector<uint8_t> both(K + 1);
  std::vector<int32_t> rows;
  double changes = 0.0, length = 0.0;
  for (size_t i = 0; i < tree.leaves.size(); ++i) {
    for (size_t j = i + 1; j < tree.leaves.size(); ++j) {
      const int a = tree.leaves[i], b = tree.leaves[j];
      for (int g = 1; g <= K; ++g) both[g] = store.Absence(a)[g] == 0 && store.Absence(b)[g] == 0;
      LeafPartnersAt(species, {a, b}, both, K, rows);
      const int32_t* first = rows.data() + K;
      const int32_t* second = first + 2 * K + 1;
      long joints = 0, shared = 0;
      for (int x = -K; x <= K; ++x) {
        if (x == 0 || first[x] == kMissing || first[x] == 0 || x > first[x]) continue;
        ++joints;
        shared += second[x] == first[x];
      }
      if (joints == 0) continue;
      const double lacking = std::min(0.95, 1.0 - static_cast<double>(shared) / static_cast<double>(joints));
      changes += -std::log1p(-lacking);
      length += pathLength(a, b);
    }
  }
  return length > 0.0 && changes > 0.0 ? changes / length : 1e-6;
}

}  // namespace

double EstimateJointRate(const TreeModel& tree, int geneCount, const StructureStore& store,
                         const std::vector<double>& lengths) {
  return JointRateOf(tree, geneCount, store, LeafChromosomes(tree, geneCount, store), lengths);
}

EvidenceRebuild RebuildFromEvidence(const TreeModel& tree, int geneCount, StructureStore& store) {
  const int K = geneCount;
  EvidenceRebuild rebuild;
  rebuild.added.assign(tree.lastIndex + 1, {});
  rebuild.genesPutBack.assign(tree.lastIndex + 1, {});
  const std::vector<double> lengths = UsableBranchLengths(tree);
  const std::vector<std::vector<Chromosome>> species = LeafChromosomes(tree, K, store);
  rebuild.rate = JointRateOf(tree, K, store, species, lengths);
  bool everySpeciesCircular = true;
  for (int leaf : tree.leaves) {
    for (const Chromosome& c : species[leaf]) everySpeciesCircular = everySpeciesCircular && c.circular;
  }
  RootedAt hung;
  Scratch scratch;
  std::vector<uint8_t> present;
  std::vector<int> set(K + 1);
  std::vector<int32_t> rows, searched(2 * K + 1);
  std::vector<StateWeight> weights;
  std::vector<Candidate> candidates;
  for (int node : tree.internalNodes) {
    // Gene content: held by leaves of two directions.
    HeldInTwoDirections(tree, K, store, node, present);
    int presentCount = 0;
    int32_t* absence = store.Absence(node);
    for (int g = 1; g <= K; ++g) {
      presentCount += present[g];
      rebuild.genesOut += absence[g] == 0 && !present[g];
      if (absence[g] != 0 && present[g]) {
        ++rebuild.genesIn;
        rebuild.genesPutBack[node].push_back(g);
      }
    }

    LeafPartnersAt(species, tree.leaves, present, K, rows);
    HangFrom(tree, node, lengths, hung);
    weights.clear();
    WeighStates(tree, hung, tree.leaves, rows, present, presentCount, K, rebuild.rate, scratch, weights);
    // x's state y and y's state x come from the same leaves: both are there, or neither.
    for (StateWeight& w : weights) {
      if (w.x > w.y) std::swap(w.x, w.y);
    }
    std::sort(weights.begin(), weights.end(), [](const StateWeight& a, const StateWeight& b) {
      if (a.x != b.x) return a.x < b.x;
      return a.y != b.y ? a.y < b.y : a.weight < b.weight;
    });
    candidates.clear();
    for (size_t k = 0; k < weights.size();) {
      size_t end = k + 1;
      double sum = weights[k].weight;
      while (end < weights.size() && weights[end].x == weights[k].x && weights[end].y == weights[k].y) {
        sum += weights[end++].weight;
      }
      const double weight = sum / 2.0;
      if (weight >= kLeastJointWeight) candidates.push_back({weights[k].x, weights[k].y, weight});
      k = end;
    }
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
      if (a.weight != b.weight) return a.weight > b.weight;
      return a.x != b.x ? a.x < b.x : a.y < b.y;
    });

    int32_t* partner = store.Partner(node);
    std::copy(partner - K, partner + K + 1, searched.begin());
    std::fill(partner - K, partner + K + 1, 0);
    for (int g = 1; g <= K; ++g) absence[g] = present[g] ? 0 : 1;
    absence[kPresentCount] = presentCount;
    std::iota(set.begin(), set.end(), 0);
    for (const Candidate& c : candidates) {
      if (partner[c.x] != 0 || partner[c.y] != 0) continue;
      const int a = Find(set, std::abs(c.x)), b = Find(set, std::abs(c.y));
      if (a == b && !everySpeciesCircular) continue;
      set[a] = b;
      partner[c.x] = c.y;
      partner[c.y] = c.x;
      if (searched[K + c.x] == c.y) {
        ++rebuild.jointsKept;
      } else {
        rebuild.added[node].emplace_back(c.x, c.y);
        ++rebuild.jointsAdded;
      }
    }
    std::sort(rebuild.added[node].begin(), rebuild.added[node].end());
  }
  return rebuild;
}

}  // namespace ancestral
