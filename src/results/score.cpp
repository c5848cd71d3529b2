/*
 * Scores reconstructed ancestors against the true genomes of a simulation. ScoreAncestors brings
 * both sides into one form keyed by gene name, since their numberings need not agree, and compares
 * them as sets of adjacencies and of genes. For the distance it then gives the two genomes a
 * common numbering. Counts travel in triples of reconstructed, true and shared, from which
 * Precision, Recall and F1 are worked out only when ScoreTable writes the rows.
 */
#include "results/score.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <unordered_map>

#include "distance/distance.h"
#include "results/export.h"
#include "results/table.h"

namespace ancestral {

namespace {

// A genome as chromosomes of signed names.
struct Named {
  std::vector<std::pair<bool, std::vector<std::pair<std::string, bool>>>>
      chromosomes;  // circular, (name, reverse)
};

Named FromReconstruction(const Reconstruction& r, int node) {
  Named named;
  for (const Chromosome& c : r.Chromosomes(node)) {
    std::vector<std::pair<std::string, bool>> genes;
    // The sign becomes the reverse flag, as a name cannot carry it.
    for (int g : c.genes) genes.emplace_back(r.genome.geneNames[std::abs(g) - 1], g < 0);
    named.chromosomes.emplace_back(c.circular, std::move(genes));
  }
  return named;
}

Named FromTruth(const NamedGenome& genome) {
  Named named;
  for (const NamedChromosome& c : genome.chromosomes) {
    std::vector<std::pair<std::string, bool>> genes;
    for (const NamedGene& g : c.genes) genes.emplace_back(g.name, g.reverse);
    named.chromosomes.emplace_back(c.circular, std::move(genes));
  }
  return named;
}

using Extremity = std::pair<std::string, bool>;  // gene, head (true) or tail

std::set<std::pair<Extremity, Extremity>> Adjacencies(const Named& g) {
  std::set<std::pair<Extremity, Extremity>> set;
  for (const auto& [circular, genes] : g.chromosomes) {
    // A circle of n genes has n joins, a linear chromosome n - 1. The test for no genes keeps the
    // unsigned subtraction from wrapping.
    const size_t joins = genes.empty() ? 0 : genes.size() - (circular ? 0 : 1);
    for (size_t k = 0; k < joins; ++k) {
      const auto& [a, aReverse] = genes[k];
      // The modulo closes a circle: its last gene joins the first, and a single circular gene
      // joins itself.
      const auto& [b, bReverse] = genes[(k + 1) % genes.size()];
      Extremity right{a, !aReverse};  // read forward, a gene ends at its head
      // A gene read forward is entered at its tail, a reversed one at its head. So +a -b joins the
      // head of a to the head of b.
      Extremity left{b, bReverse};
      // A joint has no direction, so the smaller extremity goes first. +a -b and its other
      // reading, +b -a, then give the same pair.
      if (left < right) std::swap(left, right);
      set.emplace(right, left);
    }
  }
  return set;
}

std::set<std::string> Genes(const Named& g) {
  std::set<std::string> set;
  for (const auto& chromosome : g.chromosomes) {
    for (const auto& gene : chromosome.second) set.insert(gene.first);
  }
  return set;
}

// Fills the triple in the order that Precision and Recall rely on: reconstructed, true, shared.
template <class Set>
void Count(const Set& reconstructed, const Set& truth, int counts[3]) {
  counts[0] = static_cast<int>(reconstructed.size());
  counts[1] = static_cast<int>(truth.size());
  counts[2] = 0;
  for (const auto& item : reconstructed) counts[2] += truth.count(item) ? 1 : 0;
}

// Partner and absence rows of a named genome over the numbering `numberOf` (K genes).
void Rows(const Named& g, const std::unordered_map<std::string, int>& numberOf, int K,
          std::vector<int32_t>& partner, std::vector<int32_t>& absence) {
  std::vector<Chromosome> chromosomes;
  for (const auto& [circular, genes] : g.chromosomes) {
    Chromosome& c = chromosomes.emplace_back(Chromosome{circular, {}});
    // at() throws for a name without a number, so numberOf must hold the genes of this genome.
    for (const auto& [name, reverse] : genes)
      c.genes.push_back(reverse ? -numberOf.at(name) : numberOf.at(name));
  }
  // Partner entries are reached by signed number from -K to K, hence 2K + 1 slots with the pointer
  // set to the middle; absence runs from 0 to K.
  partner.assign(2 * K + 1, 0);
  absence.assign(K + 1, 0);
  RowsOfChromosomes(chromosomes, K, SignedRowOf(partner, K).middle, absence.data());
}

std::string Share(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", value);
  return text;
}

}  // namespace

double Precision(const int c[3]) {
  // With nothing reconstructed nothing is wrong, so the value is 1 and there is no division by
  // zero. Recall treats an empty truth alike.
  return c[0] == 0 ? 1.0 : static_cast<double>(c[2]) / c[0];
}
double Recall(const int c[3]) {
  return c[1] == 0 ? 1.0 : static_cast<double>(c[2]) / c[1];
}
double F1(const int c[3]) {
  const double p = Precision(c), r = Recall(c);
  // The harmonic mean, with 0 where both parts are 0. Counts of 4 reconstructed, 5 true and 3
  // shared give 0.75 and 0.6, and so 0.9 / 1.35, about 0.667.
  return p + r == 0.0 ? 0.0 : 2.0 * p * r / (p + r);
}

bool ScoreAncestors(const Reconstruction& r, const std::vector<NamedGenome>& truth,
                    std::vector<AncestorScore>& scores, std::string& error, const AddedJoints* added) {
  std::map<std::string, const NamedGenome*> trueOf;
  // Of two true genomes with one name the later counts. The map points into truth, which stays in
  // place during the call.
  for (const NamedGenome& g : truth) trueOf[g.name] = &g;
  scores.clear();
  size_t genesSeen = 0, genesShared = 0;
  for (int n : r.tree.internalNodes) {
    auto found = trueOf.find(r.nodeName[n]);
    // A truth written with the numbered names still matches after the ancestors were given names
    // of their own.
    if (found == trueOf.end()) found = trueOf.find("anc" + std::to_string(r.ancestorNumber[n]));
    if (found == trueOf.end()) {
      error = "error: the true genomes have no genome \"" + r.nodeName[n] +
              "\"\nhint: give the truth.grimm that 'ancestral simulate' wrote with these inputs";
      return false;
    }
    const Named reconstructed = FromReconstruction(r, n);
    const Named actual = FromTruth(*found->second);
    AncestorScore score;
    score.name = r.nodeName[n];
    const auto trueAdjacencies = Adjacencies(actual);
    const auto reconstructedAdjacencies = Adjacencies(reconstructed);
    Count(reconstructedAdjacencies, trueAdjacencies, score.adjacencies);
    // The conditional yields a temporary list, empty without completion data, which the loop keeps
    // alive until it ends.
    for (const auto& [x, y] : added != nullptr ? (*added)[n] : std::vector<std::pair<int, int>>{}) {
      // Extremity e of gene |e| is its head when e > 0.
      Extremity right{r.genome.geneNames[std::abs(x) - 1], x > 0};
      Extremity left{r.genome.geneNames[std::abs(y) - 1], y > 0};
      // Must order the pair as Adjacencies does, or the lookups below would miss it.
      if (left < right) std::swap(left, right);
      // Each added joint has to occur in the ancestor; one that does not shows that the table and
      // "output" belong to different runs.
      if (!reconstructedAdjacencies.count({right, left})) {
        error = "error: the support table's joint \"" + AdjacencyText(r.genome, {x, y}) + "\" of " +
                r.nodeName[n] +
                " is not in \"output\"\nhint: give the support table written by the run of \"output\"";
        return false;
      }
      // The first figure counts the added joints, the second those that are also in the truth.
      ++score.completion[0];
      score.completion[1] += trueAdjacencies.count({right, left}) ? 1 : 0;
    }
    const std::set<std::string> genes = Genes(reconstructed), trueGenes = Genes(actual);
    Count(genes, trueGenes, score.genes);
    score.chromosomes[0] = static_cast<int>(reconstructed.chromosomes.size());
    score.chromosomes[1] = static_cast<int>(actual.chromosomes.size());
    genesSeen += genes.size() + trueGenes.size();
    for (const std::string& name : genes) genesShared += trueGenes.count(name);
    // One numbering for the genes of both genomes.
    std::unordered_map<std::string, int> numberOf;
    // The size is taken before the insertion, so numbers run from 1 without gaps, and a name
    // already present changes nothing. Genes {a, b} and true genes {b, c} give a = 1, b = 2, c = 3
    // and K = 3.
    for (const std::string& name : genes) numberOf.emplace(name, static_cast<int>(numberOf.size()) + 1);
    for (const std::string& name : trueGenes) numberOf.emplace(name, static_cast<int>(numberOf.size()) + 1);
    const int K = static_cast<int>(numberOf.size());
    // BranchDistance is given pointers into these four rows, so they must stay alive and unresized
    // until it returns.
    std::vector<int32_t> p0, a0, p1, a1;
    Rows(reconstructed, numberOf, K, p0, a0);
    Rows(actual, numberOf, K, p1, a1);
    DistanceWorkspace workspace = MakeDistanceWorkspace(K);
    score.distance =
        BranchDistance({SignedRowOf(p0, K).middle, a0.data()}, {SignedRowOf(p1, K).middle, a1.data()}, K,
                       ComputeSizeWeights(K), true, workspace);
    scores.push_back(score);
  }
  // Tested over all ancestors together: one that shares no gene is a poor score, but none sharing
  // any points to names written differently. Empty genomes on both sides do not count as a
  // mismatch.
  if (genesSeen > 0 && genesShared == 0) {
    error =
        "error: the true genomes share no gene with the reconstructed ancestors, so every score would be 0"
        "\nhint: give the truth of these inputs; gene names must be written alike in both";
    return false;
  }
  return true;
}

std::string ScoreTable(const std::vector<AncestorScore>& scores, bool tsv, bool completion) {
  std::vector<std::vector<std::string>> rows = {
      {"node", "adj_precision", "adj_recall", "adj_f1", "gene_precision", "gene_recall", "distance",
       "adj_reconstructed", "adj_true", "adj_shared", "chr_reconstructed", "chr_true"}};
  // These columns must be added under the same condition and in the same order as the row's own
  // below.
  if (completion) {
    rows[0].push_back("adj_completion");
    rows[0].push_back("adj_completion_true");
  }
  // Collects sums of counts, so the ratios of the last row are pooled and not averaged. Ancestors
  // with 1 of 1 and 0 of 9 adjacencies right give a precision of 0.1, not 0.5.
  AncestorScore all;
  all.name = "all";
  auto row = [&](const AncestorScore& s) {
    char distance[32];
    std::snprintf(distance, sizeof distance, "%.4f", s.distance);
    rows.push_back({s.name, Share(Precision(s.adjacencies)), Share(Recall(s.adjacencies)),
                    Share(F1(s.adjacencies)), Share(Precision(s.genes)), Share(Recall(s.genes)), distance,
                    std::to_string(s.adjacencies[0]), std::to_string(s.adjacencies[1]),
                    std::to_string(s.adjacencies[2]), std::to_string(s.chromosomes[0]),
                    std::to_string(s.chromosomes[1])});
    if (completion) {
      rows.back().push_back(std::to_string(s.completion[0]));
      rows.back().push_back(std::to_string(s.completion[1]));
    }
  };
  for (const AncestorScore& s : scores) {
    row(s);
    for (int k = 0; k < 3; ++k) {
      all.adjacencies[k] += s.adjacencies[k];
      all.genes[k] += s.genes[k];
    }
    // The distance of the last row is the sum over the ancestors, not their mean.
    all.distance += s.distance;
    all.chromosomes[0] += s.chromosomes[0];
    all.chromosomes[1] += s.chromosomes[1];
    all.completion[0] += s.completion[0];
    all.completion[1] += s.completion[1];
  }
  // Written after the loop, when the sums are complete.
  row(all);
  return FormatTable(rows, tsv);
}

}  // namespace ancestral
