/*
 * Makes a random input: a tree text without branch lengths and the gene orders at its leaves. The
 * tree is built first, from the leaves up; a shuffled and signed root genome is then carried down
 * it recursively, changed along the branches and written out at the leaves. One random generator
 * runs through all steps, so an added or dropped draw changes what is drawn after it.
 */
#include "simulate/simulate.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "simulate/random.h"

namespace ancestral::simulate {

namespace {

// A count with the given mean: whole part plus one more with the fractional chance.
int Count(Random& random, double mean) {
  // A mean of 1.3 gives 1, or 2 in three cases out of ten.
  int whole = static_cast<int>(mean);
  return whole + (random.Unit() < mean - whole ? 1 : 0);
}

struct Chrom {
  bool circular;
  std::vector<int> genes;
};
using Genome = std::vector<Chrom>;

struct TreeNode {
  std::vector<int> children;  // empty for a leaf
};

int GeneTotal(const Genome& genome) {
  int total = 0;
  for (const Chrom& c : genome) total += static_cast<int>(c.genes.size());
  return total;
}

void Rearrange(Genome& genome, Random& random, bool allCircular) {
  if (genome.empty()) return;
  // Kinds 0 and 1 both invert, 2 splits and 3 joins; with allCircular set only inversion is left.
  // A kind that does not fit the chromosomes drawn returns without a change, so a call may do
  // nothing.
  const int kind = allCircular ? 0 : random.Below(4);
  Chrom& c = genome[random.Below(static_cast<int>(genome.size()))];
  if (kind <= 1 || genome.size() == 1) {
    if (c.genes.size() < 2) return;
    int a = random.Below(static_cast<int>(c.genes.size()));
    int b = random.Below(static_cast<int>(c.genes.size()));
    if (a > b) std::swap(a, b);
    std::reverse(c.genes.begin() + a, c.genes.begin() + b + 1);
    for (int k = a; k <= b; ++k) c.genes[k] = -c.genes[k];
  } else if (kind == 2) {
    if (c.genes.size() < 2 || c.circular) return;
    const int at = 1 + random.Below(static_cast<int>(c.genes.size()) - 1);
    Chrom tail{false, std::vector<int>(c.genes.begin() + at, c.genes.end())};
    c.genes.resize(at);
    // This may move the chromosomes, so c must not be used after it.
    genome.push_back(tail);
  } else {
    const int a = random.Below(static_cast<int>(genome.size()));
    const int b = random.Below(static_cast<int>(genome.size()));
    if (a == b || genome[a].circular || genome[b].circular) return;
    genome[a].genes.insert(genome[a].genes.end(), genome[b].genes.begin(), genome[b].genes.end());
    genome.erase(genome.begin() + b);
  }
}

void LoseGene(Genome& genome, Random& random) {
  const int total = GeneTotal(genome);
  if (total <= 1) return;
  // The pick counts through the chromosomes in order: with sizes 3 and 4, pick 5 is index 2 of the
  // second.
  int pick = random.Below(total);
  for (size_t c = 0; c < genome.size(); ++c) {
    const int size = static_cast<int>(genome[c].genes.size());
    if (pick < size) {
      genome[c].genes.erase(genome[c].genes.begin() + pick);
      if (genome[c].genes.empty()) genome.erase(genome.begin() + c);
      return;
    }
    pick -= size;
  }
}

void GainGene(Genome& genome, Random& random, int genes) {
  // Indexed by gene number, hence the extra slot. Only numbers in 1..genes absent from the genome
  // can be gained, so a gain adds no duplicate and a lost gene may return.
  std::vector<char> present(genes + 1, 0);
  for (const Chrom& c : genome)
    for (int g : c.genes) present[std::abs(g)] = 1;
  std::vector<int> missing;
  for (int g = 1; g <= genes; ++g)
    if (!present[g]) missing.push_back(g);
  if (missing.empty() || genome.empty()) return;
  const int g = missing[random.Below(static_cast<int>(missing.size()))] * (random.Below(2) ? 1 : -1);
  Chrom& c = genome[random.Below(static_cast<int>(genome.size()))];
  c.genes.insert(c.genes.begin() + random.Below(static_cast<int>(c.genes.size()) + 1), g);
}

// Takes the genome by value, so each child starts from its parent's result and siblings do not see
// each other's changes. Node 0 has no branch above it and keeps the root genome.
void Evolve(const std::vector<TreeNode>& nodes, int node, Genome genome, const EvolutionParameters& p,
            Random& random, std::string& tree, std::string& chromosomes, int& leafNumber) {
  if (node != 0) {
    for (int r = 0; r < p.rearrangementsPerBranch; ++r) Rearrange(genome, random, p.circular);
    for (int k = Count(random, p.lossPerBranch); k > 0; --k) LoseGene(genome, random);
    for (int k = Count(random, p.gainPerBranch); k > 0; --k) GainGene(genome, random, p.genes);
  }
  if (nodes[node].children.empty()) {
    ++leafNumber;
    tree += std::to_string(leafNumber);
    if (leafNumber > 1) chromosomes += "* species " + std::to_string(leafNumber) + "\n";
    for (const Chrom& c : genome) {
      for (int g : c.genes) chromosomes += (g < 0 ? "-g" : "+g") + std::to_string(std::abs(g)) + " ";
      chromosomes += c.circular ? "C\n" : "L\n";
    }
    return;
  }
  tree += "(";
  for (size_t k = 0; k < nodes[node].children.size(); ++k) {
    if (k > 0) tree += ",";
    Evolve(nodes, nodes[node].children[k], genome, p, random, tree, chromosomes, leafNumber);
  }
  tree += ")";
}

}  // namespace

SimulatedInput Simulate(const EvolutionParameters& p) {
  Random random{p.seed * 0x2545F4914F6CDD1Dull + 17};
  // Random binary tree by joining two random subtrees until one is left; node 0 is the root.
  std::vector<TreeNode> nodes(1);
  std::vector<int> pool;
  for (int l = 0; l < std::max(2, p.leaves); ++l) {
    nodes.push_back({});
    pool.push_back(static_cast<int>(nodes.size()) - 1);
  }
  // Each join takes two subtrees out and puts one back, and the last two become the root's
  // children, so four leaves take two joins. A joined node is numbered after its children, so the
  // tree is walked from the root, not by index.
  while (pool.size() > 2) {
    const int a = random.Below(static_cast<int>(pool.size()));
    const int first = pool[a];
    pool.erase(pool.begin() + a);
    const int b = random.Below(static_cast<int>(pool.size()));
    const int second = pool[b];
    pool.erase(pool.begin() + b);
    nodes.push_back({{first, second}});
    pool.push_back(static_cast<int>(nodes.size()) - 1);
  }
  nodes[0].children = pool;

  Genome root;
  std::vector<int> order(p.genes);
  for (int g = 0; g < p.genes; ++g) order[g] = g + 1;
  for (int g = p.genes - 1; g > 0; --g) std::swap(order[g], order[random.Below(g + 1)]);
  const int pieces = std::max(1, std::min(p.rootChromosomes, p.genes));
  for (int c = 0; c < pieces; ++c) {
    Chrom chrom{p.circular, {}};
    // The integer bounds deal out each gene once: 10 genes in 3 pieces give indices 0..2, 3..5 and
    // 6..9.
    for (int g = c * p.genes / pieces; g < (c + 1) * p.genes / pieces; ++g) {
      chrom.genes.push_back(random.Below(2) ? order[g] : -order[g]);
    }
    root.push_back(chrom);
  }
  SimulatedInput input;
  int leafNumber = 0;
  Evolve(nodes, 0, root, p, random, input.tree, input.chromosomes, leafNumber);
  input.tree += ";\n";
  return input;
}

}  // namespace ancestral::simulate
