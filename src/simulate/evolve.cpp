/*
 * Simulates gene orders along a random tree and returns the results as texts. The tree and its
 * branch lengths come first; each node then copies its parent's genome and applies a shuffled list
 * of events drawn for its branch, and the finished nodes are written in the tree's text order. All
 * draws come from one generator, so an added or removed draw changes what follows. The events rely
 * on a genome with at least one chromosome and no empty one, and each leaves it that way.
 */
#include "simulate/evolve.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "formats/species_table.h"
#include "simulate/random.h"

namespace ancestral::simulate {

namespace {

// Multiplies uniform draws until the product falls to e^-mean or below; the draws before that are
// the count. With mean 1 the limit is about 0.368, and draws 0.9, 0.5, 0.7 give products 0.9,
// 0.45, 0.315, so the count is 2.
int Poisson(Random& random, double mean) {
  const double limit = ExpNegative(mean);
  int count = 0;
  for (double product = random.Unit(); product > limit && count < 100000; product *= random.Unit()) ++count;
  return count;
}

// At least 1, with the given mean (geometric).
int RunLength(Random& random, double mean) {
  // The chance to stop after each gene. With mean 2 it is 0.5; with mean 1 it is 1, and since a
  // draw is below 1 the length is then always 1.
  const double stop = 1.0 / std::max(1.0, mean);
  int length = 1;
  while (random.Unit() >= stop && length < 1000000) ++length;
  return length;
}

struct Chrom {
  bool circular = false;
  std::vector<int> genes;  // signed gene numbers
};
using Genome = std::vector<Chrom>;

struct Node {
  int parent = -1;
  std::vector<int> children;
  double length = 0.0;  // of the branch above
  Genome genome;
};

int GeneTotal(const Genome& g) {
  int total = 0;
  for (const Chrom& c : g) total += static_cast<int>(c.genes.size());
  return total;
}

// A chromosome chosen with chance proportional to its length.
int PickChromosome(const Genome& g, Random& random) {
  // A draw over all genes, walked down the chromosomes: with lengths 3 and 5, draws 0 to 2 give
  // the first and 3 to 7 the second.
  int at = random.Below(GeneTotal(g));
  for (int c = 0; c < static_cast<int>(g.size()); ++c) {
    if (at < static_cast<int>(g[c].genes.size())) return c;
    at -= static_cast<int>(g[c].genes.size());
  }
  return 0;
}

// Reverses genes a..b, both ends included, and flips their signs: 1 2 3 4 with a = 1 and b = 2
// becomes 1 -3 -2 4.
void Invert(std::vector<int>& genes, int a, int b) {
  std::reverse(genes.begin() + a, genes.begin() + b + 1);
  for (int k = a; k <= b; ++k) genes[k] = -genes[k];
}

// A circular chromosome is turned at random first, so a segment may cross its old start.
void TurnCircle(Chrom& c, Random& random) {
  if (c.circular && c.genes.size() > 1) {
    std::rotate(c.genes.begin(), c.genes.begin() + random.Below(static_cast<int>(c.genes.size())),
                c.genes.end());
  }
}

void Inversion(Genome& g, Random& random) {
  Chrom& c = g[PickChromosome(g, random)];
  TurnCircle(c, random);
  int a = random.Below(static_cast<int>(c.genes.size()));
  int b = random.Below(static_cast<int>(c.genes.size()));
  if (a > b) std::swap(a, b);
  Invert(c.genes, a, b);
}

void Transposition(Genome& g, Random& random) {
  const int from = PickChromosome(g, random);
  Chrom& c = g[from];
  // A lone gene cannot be cut out without emptying its chromosome, so an inversion stands in.
  // Fission, fusion and translocation fall back the same way, which keeps the number of
  // rearrangements drawn for the branch.
  if (c.genes.size() < 2) return Inversion(g, random);
  TurnCircle(c, random);
  int a = random.Below(static_cast<int>(c.genes.size()));
  int b = random.Below(static_cast<int>(c.genes.size()));
  if (a > b) std::swap(a, b);
  // Only a = 0 with b at the end covers the whole chromosome. Redrawing b then gives at most size
  // - 2, so at least one gene stays behind.
  if (b - a + 1 == static_cast<int>(c.genes.size()))
    b = a + random.Below(static_cast<int>(c.genes.size()) - a - 1);
  std::vector<int> segment(c.genes.begin() + a, c.genes.begin() + b + 1);
  c.genes.erase(c.genes.begin() + a, c.genes.begin() + b + 1);
  if (random.Below(2) == 1) Invert(segment, 0, static_cast<int>(segment.size()) - 1);
  Chrom& to = g[PickChromosome(g, random)];
  const int at = random.Below(static_cast<int>(to.genes.size()) + 1);
  to.genes.insert(to.genes.begin() + at, segment.begin(), segment.end());
}

void Fission(Genome& g, Random& random) {
  const int from = PickChromosome(g, random);
  if (g[from].genes.size() < 2) return Inversion(g, random);
  Chrom& c = g[from];
  TurnCircle(c, random);
  const int at = 1 + random.Below(static_cast<int>(c.genes.size()) - 1);
  Chrom tail{c.circular, std::vector<int>(c.genes.begin() + at, c.genes.end())};
  // The tail has been copied out by now. The push_back below may move the chromosomes, so c must
  // not be used after it.
  c.genes.resize(at);
  g.push_back(std::move(tail));  // a circle splits into two circles
}

std::vector<int> LinearIndices(const Genome& g) {
  std::vector<int> linear;
  for (int c = 0; c < static_cast<int>(g.size()); ++c) {
    if (!g[c].circular) linear.push_back(c);
  }
  return linear;
}

// Two distinct linear chromosomes, or false.
bool PickTwoLinear(const Genome& g, Random& random, int& a, int& b) {
  const std::vector<int> linear = LinearIndices(g);
  if (linear.size() < 2) return false;
  const int i = random.Below(static_cast<int>(linear.size()));
  // j is drawn from one place fewer and steps over i: of three, i = 1 turns draws 0 and 1 into 0
  // and 2.
  int j = random.Below(static_cast<int>(linear.size()) - 1);
  if (j >= i) ++j;
  a = linear[i];
  b = linear[j];
  return true;
}

void Fusion(Genome& g, Random& random) {
  int a, b;
  if (!PickTwoLinear(g, random, a, b)) return Inversion(g, random);
  // A copy, so it can be inverted alone. g[b] is erased only after the append, as erasing it first
  // could shift a.
  std::vector<int> second = g[b].genes;
  if (random.Below(2) == 1) Invert(second, 0, static_cast<int>(second.size()) - 1);
  g[a].genes.insert(g[a].genes.end(), second.begin(), second.end());
  g.erase(g.begin() + b);
}

void Translocation(Genome& g, Random& random) {
  int a, b;
  if (!PickTwoLinear(g, random, a, b)) return Inversion(g, random);
  std::vector<int>& x = g[a].genes;
  std::vector<int>& y = g[b].genes;
  // Cuts inside both, so each keeps at least one gene: x1|x2, y1|y2 -> x1 y2, y1 x2.
  const int i = 1 + random.Below(static_cast<int>(x.size()));
  // A cut at the full size leaves an empty tail, and the exchange is then one-way: an x of 3 genes
  // cut at 3 only receives.
  const int j = 1 + random.Below(static_cast<int>(y.size()));
  std::vector<int> xTail(x.begin() + std::min<int>(i, static_cast<int>(x.size())), x.end());
  std::vector<int> yTail(y.begin() + std::min<int>(j, static_cast<int>(y.size())), y.end());
  x.resize(std::min<int>(i, static_cast<int>(x.size())));
  y.resize(std::min<int>(j, static_cast<int>(y.size())));
  x.insert(x.end(), yTail.begin(), yTail.end());
  y.insert(y.end(), xTail.begin(), xTail.end());
}

void Circularity(Genome& g, Random& random) {
  Chrom& c = g[PickChromosome(g, random)];
  if (c.circular) TurnCircle(c, random);  // opened at a random point
  c.circular = !c.circular;
}

void Loss(Genome& g, Random& random, double runLength) {
  const int total = GeneTotal(g);
  if (total <= 1) return;
  const int from = PickChromosome(g, random);
  Chrom& c = g[from];
  TurnCircle(c, random);
  const int at = random.Below(static_cast<int>(c.genes.size()));
  // The run ends at the chromosome's end at the latest. It may take the whole chromosome, which is
  // then removed below so that none stays empty.
  int length = std::min(RunLength(random, runLength), static_cast<int>(c.genes.size()) - at);
  length = std::min(length, total - 1);  // the genome keeps a gene
  c.genes.erase(c.genes.begin() + at, c.genes.begin() + at + length);
  if (c.genes.empty()) g.erase(g.begin() + from);
}

// Numbers new genes from nextGene, which the caller shares over the whole tree, so two gains never
// produce the same gene, even on different branches.
void Gain(Genome& g, Random& random, double runLength, int& nextGene) {
  Chrom& c = g[PickChromosome(g, random)];
  const int at = random.Below(static_cast<int>(c.genes.size()) + 1);
  const int length = RunLength(random, runLength);
  std::vector<int> born;
  for (int k = 0; k < length; ++k) {
    born.push_back(random.Below(2) == 1 ? -nextGene : nextGene);
    ++nextGene;
  }
  c.genes.insert(c.genes.begin() + at, born.begin(), born.end());
}

// The first six stand in the order of the weights in PickRearrangement, which casts an index to an
// Event; reorder both together.
enum Event { kInversion, kTransposition, kFission, kFusion, kTranslocation, kCircularity, kLoss, kGain };

Event PickRearrangement(const EvolutionModel& m, Random& random) {
  const double weights[] = {m.inversion, m.transposition, m.fission,
                            m.fusion,    m.translocation, m.circularity};
  double total = 0.0;
  for (double w : weights) total += w;
  // The proportions need not add up to 1. With the defaults a point at 0.6 passes inversion's 0.5
  // and, with 0.1 left, falls in transposition's 0.15.
  double at = random.Unit() * total;
  for (int k = 0; k < 6; ++k) {
    if (at < weights[k]) return static_cast<Event>(k);
    at -= weights[k];
  }
  // Rounding in the subtractions can carry the point past the last weight.
  return kInversion;
}

void EvolveBranch(const EvolutionModel& m, double length, Genome& g, Random& random, int& nextGene) {
  std::vector<Event> events;
  for (int k = Poisson(random, m.rate * length); k > 0; --k) events.push_back(PickRearrangement(m, random));
  for (int k = Poisson(random, m.lossRate * length); k > 0; --k) events.push_back(kLoss);
  for (int k = Poisson(random, m.gainRate * length); k > 0; --k) events.push_back(kGain);
  // Mixes the kinds, which were drawn in blocks, so that losses and gains fall between
  // rearrangements rather than after them all.
  for (size_t k = events.size(); k > 1; --k)
    std::swap(events[k - 1], events[random.Below(static_cast<int>(k))]);
  for (Event e : events) {
    switch (e) {
      case kInversion:
        Inversion(g, random);
        break;
      case kTransposition:
        Transposition(g, random);
        break;
      case kFission:
        Fission(g, random);
        break;
      case kFusion:
        Fusion(g, random);
        break;
      case kTranslocation:
        Translocation(g, random);
        break;
      case kCircularity:
        Circularity(g, random);
        break;
      case kLoss:
        Loss(g, random, m.runLength);
        break;
      case kGain:
        Gain(g, random, m.runLength, nextGene);
        break;
    }
  }
}

// A prefix and a number, such as "anc3" (appended rather than added, which GCC 12 misreads).
std::string Numbered(const char* prefix, long number) {
  std::string text(prefix);
  text += std::to_string(number);
  return text;
}

// Numbers up to rootGenes are the root's genes and the rest were gained: with 50 root genes, 7 is
// g7 and 53 is n3. The sign is left to the caller.
std::string GeneName(int g, int rootGenes) {
  const int n = std::abs(g);
  return n <= rootGenes ? Numbered("g", n) : Numbered("n", n - rootGenes);
}

std::string LengthText(double length) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", length);
  return text;
}

}  // namespace

// Halves x until the series converges fast, sums 20 terms and squares the result once per halving.
// For x = 2 two halvings give 0.5, the sum is about 0.6065, and squaring twice gives 0.3679 and
// then 0.1353.
double ExpNegative(double x) {
  int halvings = 0;
  while (x > 0.5 && halvings < 60) {
    x = x / 2.0;
    ++halvings;
  }
  double term = 1.0, sum = 1.0;
  for (int k = 1; k <= 20; ++k) {
    term = term * -x / k;
    sum = sum + term;
  }
  for (int k = 0; k < halvings; ++k) sum = sum * sum;
  return sum;
}

std::string CheckModel(const EvolutionModel& m) {
  if (m.species < 2) return "--species must be at least 2";
  if (m.genes < 1) return "--genes must be at least 1";
  if (m.linearChromosomes < 0 || m.circularChromosomes < 0 ||
      m.linearChromosomes + m.circularChromosomes < 1) {
    return "--chromosomes needs at least one chromosome";
  }
  // Otherwise RootGenome would leave a chromosome without genes.
  if (m.linearChromosomes + m.circularChromosomes > m.genes)
    return "--chromosomes asks for more chromosomes than genes";
  for (double value : {m.rate, m.inversion, m.transposition, m.fission, m.fusion, m.translocation,
                       m.circularity, m.lossRate, m.gainRate}) {
    // Written as a negation so that NaN, which fails both comparisons, is refused too.
    if (!(value >= 0.0) || value > 1e6) return "rates and proportions must be between 0 and 1e6";
  }
  if (m.inversion + m.transposition + m.fission + m.fusion + m.translocation + m.circularity <= 0.0) {
    return "at least one kind of rearrangement needs a proportion above 0";
  }
  if (!(m.runLength >= 1.0) || m.runLength > 1e6) return "--run-length must be at least 1";
  return "";
}

namespace {

// Leaves split at random until there are enough; parents come before their children.
std::vector<Node> RandomTree(int species, Random& random) {
  std::vector<Node> nodes(1);
  std::vector<int> leaves = {0};
  while (static_cast<int>(leaves.size()) < species) {
    const int pick = random.Below(static_cast<int>(leaves.size()));
    const int parent = leaves[pick];
    leaves.erase(leaves.begin() + pick);
    for (int k = 0; k < 2; ++k) {
      nodes.push_back(Node{});
      // Nodes are reached by index because push_back may move them. A child is numbered after its
      // parent, which Evolve's loop over the indices needs.
      const int child = static_cast<int>(nodes.size()) - 1;
      nodes[child].parent = parent;
      nodes[parent].children.push_back(child);
      leaves.push_back(child);
    }
  }
  // Lengths as written, so that the events follow the lengths a reader sees.
  for (Node& node : nodes) node.length = std::stod(LengthText(0.5 + random.Unit()));
  return nodes;
}

// Genes 1..K in order, dealt into the linear chromosomes, then the circular ones.
Genome RootGenome(const EvolutionModel& m) {
  const int chromosomes = m.linearChromosomes + m.circularChromosomes;
  Genome root;
  for (int c = 0; c < chromosomes; ++c) root.push_back(Chrom{c >= m.linearChromosomes, {}});
  for (int g = 1; g <= m.genes; ++g) {
    // For 5 genes on 2 chromosomes the index runs 0, 0, 0, 1, 1. The wide type keeps the product
    // from overflowing.
    root[static_cast<size_t>(static_cast<long long>(g - 1) * chromosomes / m.genes)].genes.push_back(g);
  }
  return root;
}

// The tree text, leaves numbered in text order; fills every node's name and the text order.
std::string TreeText(const std::vector<Node>& nodes, std::vector<std::string>& name,
                     std::vector<int>& order) {
  std::string tree = "(";
  int leafNumber = 0, ancestorNumber = 0;
  name.assign(nodes.size(), "");
  name[0] = Numbered("anc", ++ancestorNumber);
  order = {0};
  // Each entry is an internal node and its next child to write. The opening bracket is written
  // when a node is pushed and the closing one when its children are used up, so a two-leaf tree
  // reads like (1:0.812,2:1.204);
  std::vector<std::pair<int, size_t>> stack = {{0, 0}};
  while (!stack.empty()) {
    auto [node, next] = stack.back();
    stack.pop_back();
    const std::vector<int>& children = nodes[node].children;
    if (next == children.size()) {
      tree += ")";
      if (node != 0) {
        tree += ':';
        tree += LengthText(nodes[node].length);
      }
      continue;
    }
    stack.emplace_back(node, next + 1);
    if (next > 0) tree += ",";
    const int child = children[next];
    order.push_back(child);
    if (nodes[child].children.empty()) {
      name[child] = Numbered("s", ++leafNumber);
      tree += std::to_string(leafNumber);
      tree += ':';
      tree += LengthText(nodes[child].length);
    } else {
      name[child] = Numbered("anc", ++ancestorNumber);
      tree += "(";
      stack.emplace_back(child, 0);
    }
  }
  return tree + ";\n";
}

// The genomes in text order: every node's into the truth, the leaves' into "input.chrom" and
// "species.tsv".
void GenomeTexts(const std::vector<Node>& nodes, const std::vector<std::string>& name,
                 const std::vector<int>& order, int rootGenes, SimulatedData& data) {
  std::vector<SpeciesRow> speciesRows;
  data.truth = "# true genomes; ancestors anc1, anc2, ... are numbered as in \"output\"\n";
  int leafNumber = 0;
  for (int n : order) {
    const Genome& g = nodes[n].genome;
    const bool leaf = nodes[n].children.empty();
    data.truth += ">" + name[n] + "\n";
    if (leaf) {
      // Counts leaves in the same order as TreeText, so the numbers match the tree's labels.
      ++leafNumber;
      data.chrom += (leafNumber == 1 ? "# species " : "* species ") + std::to_string(leafNumber) + ": " +
                    name[n] + "\n";
    }
    int linear = 0;
    for (const Chrom& c : g) {
      std::string line;
      for (int gene : c.genes) {
        line += gene < 0 ? '-' : '+';
        line += GeneName(gene, rootGenes);
        line += ' ';
      }
      data.truth += line + (c.circular ? "@" : "$") + "\n";
      if (leaf) data.chrom += line + (c.circular ? "C" : "L") + "\n";
      linear += c.circular ? 0 : 1;
    }
    if (leaf) {
      speciesRows.push_back({std::to_string(leafNumber), name[n], linear, static_cast<int>(g.size()) - linear,
                             GeneTotal(g), std::nullopt});
    }
  }
  data.species = SpeciesTableText(speciesRows);
}

}  // namespace

SimulatedData Evolve(const EvolutionModel& m) {
  Random random{m.seed};
  std::vector<Node> nodes = RandomTree(m.species, random);
  nodes[0].genome = RootGenome(m);
  int nextGene = m.genes + 1;
  for (size_t n = 1; n < nodes.size(); ++n) {
    // The parent has a lower index, so its genome is final by now; the copy is then changed on its
    // own.
    nodes[n].genome = nodes[nodes[n].parent].genome;
    EvolveBranch(m, nodes[n].length, nodes[n].genome, random, nextGene);
  }
  SimulatedData data;
  std::vector<std::string> name;
  std::vector<int> order;
  // Must run before GenomeTexts, which reads the names and the order filled here.
  data.tree = TreeText(nodes, name, order);
  GenomeTexts(nodes, name, order, m.genes, data);
  return data;
}

}  // namespace ancestral::simulate
