/*
 * Turns a node's partner and absence rows into chromosomes and these into text. ReportLines goes
 * through the internal nodes and calls ChromosomeLines, which gets its walks from
 * ReportChromosomes; FormatCost supplies the first line's figure. ParseCount works apart from
 * these and reads counts back from text.
 */
#include "report/report.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace ancestral {

// Nine digits reach at most 999999999, so the length test rules out overflow. After a refusal
// value may hold the digits read so far, as 12 for "12x".
bool ParseCount(const std::string& text, int& value) {
  if (text.empty() || text.size() > 9) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

std::string FormatCost(double cost) {
  char buffer[64];
  // %g takes an exponent from 1e15 upwards too, so "1e+15" comes out as "1E15".
  std::snprintf(buffer, sizeof buffer, "%.15g", cost);
  std::string text(buffer);
  const size_t e = text.find('e');
  if (e == std::string::npos) return text;
  // "5e-05" -> "5E-5": no plus sign, no leading zeros in the exponent.
  std::string mantissa = text.substr(0, e);
  size_t i = e + 1;
  std::string sign;
  if (text[i] == '-' || text[i] == '+') {
    if (text[i] == '-') sign = "-";
    ++i;
  }
  while (i + 1 < text.size() && text[i] == '0') ++i;
  return mantissa + "E" + sign + text.substr(i);
}

std::vector<Chromosome> ReportChromosomes(const int32_t* partner, const int32_t* absence, int geneCount) {
  const int K = geneCount;
  std::vector<Chromosome> chromosomes;
  std::vector<uint8_t> written(K + 1, 0);
  const int bound = 2 * K + 1;
  for (int start = K; start >= 1; --start) {
    if (absence[start] != 0 || written[start]) continue;
    written[start] = 1;
    Chromosome chromosome;
    std::vector<int> forward = {start};
    int x = start;
    for (int step = 0; step < bound; ++step) {
      // x is the end by which the walk leaves a gene and y the end it meets, so the next gene
      // reads as -y: partner[5] == -3 puts +3 after +5. Meeting -start closes the circle.
      const int y = partner[x];
      if (y == 0) break;
      if (y == -start) {
        chromosome.circular = true;
        break;
      }
      written[std::abs(y)] = 1;
      forward.push_back(-y);
      x = -y;
    }
    if (!chromosome.circular) {
      // Genes before start are met at their right ends, so here y itself is the signed gene:
      // partner[-5] == 2 puts +2 before +5. They are collected nearest first, hence the reversal.
      x = -start;
      for (int step = 0; step < bound; ++step) {
        const int y = partner[x];
        if (y == 0) break;
        written[std::abs(y)] = 1;
        chromosome.genes.push_back(y);
        x = -y;
      }
      std::reverse(chromosome.genes.begin(), chromosome.genes.end());
    }
    chromosome.genes.insert(chromosome.genes.end(), forward.begin(), forward.end());
    chromosomes.push_back(std::move(chromosome));
  }
  return chromosomes;
}

std::vector<std::string> ChromosomeLines(const int32_t* partner, const int32_t* absence,
                                         const GenomeModel& genome) {
  std::vector<std::string> lines;
  for (const Chromosome& c : ReportChromosomes(partner, absence, genome.GeneCount())) {
    std::string line;
    for (int g : c.genes) line += SignedGeneName(genome, g);
    lines.push_back(line + (c.circular ? " (C)" : " (L)"));
  }
  return lines;
}

std::vector<std::string> ReportLines(const TreeModel& tree, const GenomeModel& genome, double bestCost,
                                     const StructureStore& best) {
  std::vector<std::string> lines;
  lines.push_back("assignment cost " + FormatCost(bestCost));
  lines.push_back("assignment itself:");
  int reportNodeNumber = 1;
  // Nodes are numbered from 1 by their place in internalNodes, not by their index n.
  for (int n : tree.internalNodes) {
    lines.push_back("node " + std::to_string(reportNodeNumber++) + " with the composition of " +
                    std::to_string(best.PresentCount(n)) + " genes:");
    for (std::string& line : ChromosomeLines(best.Partner(n), best.Absence(n), genome)) {
      lines.push_back(std::move(line));
    }
  }
  return lines;
}

}  // namespace ancestral
