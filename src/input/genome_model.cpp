#include "input/genome_model.h"

#include <unordered_map>

namespace ancestral {

void ParseChromosomes(const std::vector<std::string>& lines, GenomeModel& genome) {
  genome = GenomeModel{};
  genome.blocks.emplace_back();
  std::unordered_map<std::string, int> numberOf;
  for (const std::string& line : lines) {
    if (!line.empty() && line[0] == '#') continue;
    if (!line.empty() && line[0] == '*') {
      ++genome.speciesCount;
      genome.blocks.emplace_back();
      continue;
    }
    Chromosome chromosome;
    bool ended = false;
    size_t j = 0;
    while (j < line.size()) {
      const char c = line[j];
      if (c == 'L' || c == 'C') {
        chromosome.circular = c == 'C';
        ended = true;
        break;
      }
      if (c == '+' || c == '-') {
        const int sign = c == '-' ? -1 : 1;
        const size_t start = ++j;
        while (j < line.size() && line[j] != '+' && line[j] != '-' && line[j] != ' ') ++j;
        std::string name = line.substr(start, j - start);
        auto [it, inserted] = numberOf.try_emplace(name, genome.GeneCount() + 1);
        if (inserted) genome.geneNames.push_back(std::move(name));
        chromosome.genes.push_back(sign * it->second);
        continue;
      }
      ++j;
    }
    if (!ended && chromosome.genes.empty()) continue;
    if (chromosome.genes.empty()) chromosome.circular = false;
    genome.blocks.back().push_back(std::move(chromosome));
  }
}

std::string SummaryLine(int leafCount, const GenomeModel& genome) {
  return "#leaves " + std::to_string(leafCount) + ", #species " + std::to_string(genome.speciesCount) +
         ", #genes " + std::to_string(genome.GeneCount());
}

}  // namespace ancestral
