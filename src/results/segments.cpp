/*
 * Cuts each leaf's chromosomes into stretches that follow one ancestral chromosome without a
 * break, and prints them as tab-separated text. SegmentsOf gathers what is the same for all
 * ancestors, then for each ancestor and leaf ranks the shared genes along the ancestor and walks
 * the leaf's gene order once, extending or closing the open stretch. The two text functions print
 * segments in the order given. Genes are signed numbers from 1, so arrays indexed by gene have K +
 * 1 entries.
 */
#include "results/segments.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <utility>

namespace ancestral {

namespace {

// Blanks would split syntenyPlotteR's columns.
std::string NoBlanks(std::string name) {
  for (char& c : name) {
    if (c == ' ' || c == '\t') c = '_';
  }
  return name;
}

// Gene g has its name at index |g| - 1, so gene -3 reads entry 2. A gene past the end of the list
// gives an empty name.
std::string FamilyNameOf(const Reconstruction& r, int g) {
  const size_t k = static_cast<size_t>(std::abs(g)) - 1;
  return k < r.familyName.size() ? r.familyName[k] : "";
}

}  // namespace

std::vector<Segment> SegmentsOf(const Reconstruction& r, const std::vector<GeneRow>* genes, int ancestor) {
  const int K = r.genome.GeneCount();
  // Per leaf, its chromosomes and, per gene, its row of the genes table (if any): the same for
  // every ancestor.
  std::vector<std::vector<Chromosome>> species(r.tree.lastIndex + 1);
  std::vector<std::vector<const GeneRow*>> rowOf(r.tree.lastIndex + 1);
  std::map<std::pair<std::string, std::string>, const GeneRow*> byName;  // (species, family)
  if (genes != nullptr) {
    // emplace keeps the first row when a species and family occur twice. The map and rowOf point
    // into `genes`, which must not change during the call.
    for (const GeneRow& row : *genes) byName.emplace(std::make_pair(row.species, row.family), &row);
  }
  for (int s : r.tree.leaves) {
    species[s] = r.Chromosomes(s);
    rowOf[s].assign(K + 1, nullptr);
    if (byName.empty()) continue;
    for (const Chromosome& c : species[s]) {
      for (int g : c.genes) {
        const auto row = byName.find({r.nodeName[s], r.genome.geneNames[std::abs(g) - 1]});
        if (row != byName.end()) rowOf[s][std::abs(g)] = row->second;
      }
    }
  }
  std::vector<Segment> segments;
  std::vector<int> chromosomeOf(K + 1), positionOf(K + 1), signOf(K + 1), rank(K + 1);
  std::vector<uint8_t> held(K + 1);
  for (int a : r.tree.internalNodes) {
    if (ancestor >= 0 && a != ancestor) continue;
    const std::vector<Chromosome> ancestral = r.Chromosomes(a);
    // Only chromosomeOf is cleared: 0 marks a gene this ancestor lacks, and what an earlier
    // ancestor left in positionOf, signOf and rank is not read for such a gene.
    std::fill(chromosomeOf.begin(), chromosomeOf.end(), 0);
    for (size_t c = 0; c < ancestral.size(); ++c) {
      for (size_t k = 0; k < ancestral[c].genes.size(); ++k) {
        const int g = ancestral[c].genes[k];
        chromosomeOf[std::abs(g)] = static_cast<int>(c) + 1;
        positionOf[std::abs(g)] = static_cast<int>(k) + 1;
        signOf[std::abs(g)] = g > 0 ? 1 : -1;
      }
    }
    for (int s : r.tree.leaves) {
      std::fill(held.begin(), held.end(), 0);
      for (const Chromosome& c : species[s]) {
        for (int g : c.genes) held[std::abs(g)] = 1;
      }
      // Each shared gene's rank along its ancestral chromosome, counting shared genes only.
      for (const Chromosome& c : ancestral) {
        int k = 0;
        for (int g : c.genes) {
          // With the ancestor 1 2 3 and a leaf without gene 2, genes 1 and 3 get ranks 0 and 1 and
          // so count as neighbours.
          if (held[std::abs(g)]) rank[std::abs(g)] = k++;
        }
      }
      for (size_t c = 0; c < species[s].size(); ++c) {
        const std::vector<int>& order = species[s][c].genes;
        Segment open;
        int direction = 0;  // +1: the same way as the ancestor, -1: the other way; 0: none open
        int previous = 0;
        auto close = [&] {
          if (direction != 0) segments.push_back(open);
          direction = 0;
        };
        for (size_t k = 0; k < order.size(); ++k) {
          const int g = order[k], gene = std::abs(g);
          // Passed over without touching `previous`, so the next shared gene is compared with the
          // last shared one.
          if (chromosomeOf[gene] == 0) continue;
          const int relative = (g > 0 ? 1 : -1) * signOf[gene];
          // The stretch goes on when relative strand and chromosome are unchanged and the rank
          // moves one step in the direction. With the ancestor 1 2 3 4 and the leaf 1 -3 -2 4,
          // gene 3 opens a stretch with direction -1 at rank 2, gene 2 continues it at rank 1, and
          // gene 4, with direction +1, opens another.
          const bool continues = direction != 0 && relative == direction &&
                                 chromosomeOf[gene] == chromosomeOf[std::abs(previous)] &&
                                 rank[gene] == rank[std::abs(previous)] + direction;
          const GeneRow* row = rowOf[s][gene];
          const long long start = row != nullptr ? row->start : static_cast<long long>(k) + 1;
          const long long end = row != nullptr ? row->end : static_cast<long long>(k) + 1;
          if (!continues) {
            close();
            open = Segment{a,
                           chromosomeOf[gene],
                           positionOf[gene],
                           positionOf[gene],
                           s,
                           row != nullptr ? row->seqid : std::to_string(c + 1),
                           start,
                           end,
                           g,
                           g,
                           0,
                           relative < 0};
            direction = relative;
          }
          // A reversed stretch meets ancestral positions from high to low, so both bounds are
          // widened gene by gene: -3 -2 above gives 2 to 3, while firstGene and lastGene stay -3
          // and -2.
          open.ancestralFirst = std::min<long long>(open.ancestralFirst, positionOf[gene]);
          open.ancestralLast = std::max<long long>(open.ancestralLast, positionOf[gene]);
          open.start = std::min(open.start, start);
          open.end = std::max(open.end, end);
          open.lastGene = g;
          ++open.genes;
          previous = g;
        }
        // The last stretch has no later gene to close it, and none may run on into the next
        // chromosome.
        close();
      }
    }
  }
  return segments;
}

std::vector<SpeciesChromosome> SpeciesChromosomesOf(const Reconstruction& r, int leaf,
                                                    const std::vector<GeneRow>* genes) {
  std::map<std::string, const GeneRow*> rowOf;  // by family, this species' rows only
  if (genes != nullptr) {
    for (const GeneRow& row : *genes) {
      if (row.species == r.nodeName[leaf]) rowOf.emplace(row.family, &row);
    }
  }
  std::vector<SpeciesChromosome> chromosomes;
  for (const Chromosome& c : r.Chromosomes(leaf)) {
    SpeciesChromosome out{std::to_string(chromosomes.size() + 1), static_cast<long long>(c.genes.size()),
                          false};
    for (int g : c.genes) {
      const auto row = rowOf.find(r.genome.geneNames[std::abs(g) - 1]);
      if (row == rowOf.end()) continue;
      // The first gene with a row replaces the number and gene count by the seqid and a length of
      // 0, so that a gene count is not compared with base pairs. Genes ending at 500 and 1200 then
      // give 1200.
      if (!out.basePairs) out = {row->second->seqid, 0, true};
      out.length = std::max(out.length, row->second->end);
    }
    chromosomes.push_back(out);
  }
  return chromosomes;
}

std::string SegmentsText(const Reconstruction& r, const std::vector<Segment>& segments) {
  std::string out =
      "ancestor\tancestral_chromosome\tancestral_start\tancestral_end\tspecies\tseqid\tstart\tend\t"
      "orientation\tfirst_gene\tlast_gene\tgenes\tfirst_gene_name\tlast_gene_name\n";
  for (const Segment& s : segments) {
    out += r.nodeName[s.ancestor] + '\t' + std::to_string(s.ancestralChromosome) + '\t' +
           std::to_string(s.ancestralFirst) + '\t' + std::to_string(s.ancestralLast) + '\t' +
           r.nodeName[s.leaf] + '\t' + s.seqid + '\t' + std::to_string(s.start) + '\t' +
           std::to_string(s.end) + '\t' + (s.reversed ? '-' : '+') + '\t' +
           SignedGeneName(r.genome, s.firstGene) + '\t' + SignedGeneName(r.genome, s.lastGene) + '\t' +
           std::to_string(s.genes) + '\t' + FamilyNameOf(r, s.firstGene) + '\t' +
           FamilyNameOf(r, s.lastGene) + '\n';
  }
  return out;
}

std::string SyntenyPlotterText(const Reconstruction& r, const std::vector<Segment>& segments) {
  std::string out;
  for (const Segment& s : segments) {
    out += std::to_string(s.ancestralChromosome) + '\t' + std::to_string(s.ancestralFirst) + '\t' +
           std::to_string(s.ancestralLast) + '\t' + NoBlanks(s.seqid) + '\t' + std::to_string(s.start) +
           '\t' + std::to_string(s.end) + '\t' + (s.reversed ? '-' : '+') + '\t' +
           NoBlanks(r.nodeName[s.ancestor]) + '\t' + NoBlanks(r.nodeName[s.leaf]) + '\n';
  }
  return out;
}

}  // namespace ancestral
