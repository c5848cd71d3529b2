/*
 * Turns chromosome text into a GenomeModel in one forward pass: a "*" line opens the next species
 * block, and each other line that is not a comment is scanned character by character into signed
 * gene numbers. One name map serves all blocks, so a gene has the same number in each species.
 * RepeatWatch and a few per-block flags collect warnings alongside and do not alter what is
 * stored. The two small functions at the end turn model data back into text.
 */
#include "input/genome_model.h"

#include <unordered_map>

namespace ancestral {

namespace {

// Genes written more than once in one species block, among the slots the leaf set-up reads.
struct RepeatWatch {
  // Entry 0 is a dummy, so that gene numbers, which start at 1, index directly. A value of 0 means
  // not met in this block, which works because line numbers start at 1 too.
  std::vector<int> firstLine = {0};     // per gene, in the current block: the line it was first on
  std::vector<uint8_t> reported = {0};  // per gene: its repeat was reported in this block
  std::vector<int> blockGenes;          // genes met in the current block, to forget at its end
  bool reading = true;                  // false after an empty slot: the set-up reads no further
  std::vector<std::string> warnings;

  // Must run for each new gene number before Met sees it, or Met would index past the end.
  void NewGene() {
    firstLine.push_back(0);
    reported.push_back(0);
  }
  void NewBlock() {
    // Resets just the genes met, so a block boundary costs no more than the block itself.
    for (int g : blockGenes) firstLine[g] = reported[g] = 0;
    blockGenes.clear();
    reading = true;
  }
  void Met(int g, const std::string& name, int line, size_t block, const std::string& fileName) {
    if (!reading) return;
    if (firstLine[g] == 0) {
      firstLine[g] = line;
      blockGenes.push_back(g);
    } else if (!reported[g]) {
      reported[g] = 1;
      warnings.push_back(
          "warning: '" + fileName + "' line " + std::to_string(line) + ": gene '" + name +
          "' appears again in species block " + std::to_string(block) + " (first on line " +
          std::to_string(firstLine[g]) +
          "); the model assumes each gene once per species, so results for this species may be "
          "meaningless");
    }
  }
};

}  // namespace

std::vector<std::string> ParseChromosomes(const std::vector<std::string>& lines, GenomeModel& genome,
                                          const std::string& fileName, std::vector<std::string>* oddities) {
  genome = GenomeModel{};
  // Block 1 exists before any "*" line, in step with speciesCount starting at 1, so blocks.back()
  // is valid throughout.
  genome.blocks.emplace_back();
  std::unordered_map<std::string, int> numberOf;
  RepeatWatch repeats;
  int unreadFrom = 0;         // in the current block: the line of the empty slot that ends reading
  bool unreadWarned = false;  // in the current block
  int textOnlyLines = 0, firstTextOnlyLine = 0;
  for (size_t index = 0; index < lines.size(); ++index) {
    const std::string& line = lines[index];
    const int lineNumber = static_cast<int>(index) + 1;
    if (!line.empty() && line[0] == '#') continue;
    if (!line.empty() && line[0] == '*') {
      ++genome.speciesCount;
      genome.blocks.emplace_back();
      repeats.NewBlock();
      unreadFrom = 0;
      unreadWarned = false;
      continue;
    }
    Chromosome chromosome;
    bool ended = false;
    bool text = false;  // anything but blanks before the end mark
    size_t j = 0;
    while (j < line.size()) {
      const char c = line[j];
      // Reached only outside a gene name, since the name loop below consumes letters: "+a +bL"
      // holds the gene "bL", while "+a +b L" ends the chromosome.
      if (c == 'L' || c == 'C') {
        chromosome.circular = c == 'C';
        ended = true;
        break;
      }
      if (c != ' ' && c != '\t') text = true;
      if (c == '+' || c == '-') {
        const int sign = c == '-' ? -1 : 1;
        const size_t start = ++j;
        while (j < line.size() && line[j] != '+' && line[j] != '-' && line[j] != ' ') ++j;
        std::string name = line.substr(start, j - start);
        // Names a, b, a get the numbers 1, 2, 1; a new gene's number is taken before its name is
        // pushed, which keeps gene g at geneNames[g - 1].
        auto [it, inserted] = numberOf.try_emplace(name, genome.GeneCount() + 1);
        if (inserted) {
          genome.geneNames.push_back(std::move(name));
          repeats.NewGene();
        }
        chromosome.genes.push_back(sign * it->second);
        repeats.Met(it->second, it->first, static_cast<int>(index) + 1, genome.blocks.size(), fileName);
        // j already stands on the character that ended the name, perhaps the next gene's sign, so
        // it must not advance again.
        continue;
      }
      ++j;
    }
    if (text && chromosome.genes.empty() && textOnlyLines++ == 0) firstTextOnlyLine = lineNumber;
    if (!ended && chromosome.genes.empty()) continue;
    if (chromosome.genes.empty()) {
      chromosome.circular = false;
      // An empty slot in first place does not end reading, in agreement with ReadChromosomeCount.
      if (!genome.blocks.back().empty()) {
        repeats.reading = false;
        if (unreadFrom == 0) unreadFrom = lineNumber;
      }
    } else if (unreadFrom != 0 && !unreadWarned && oddities != nullptr) {
      // Waits for a chromosome with genes after the empty slot, because an empty slot at the end
      // of a block hides nothing.
      unreadWarned = true;
      oddities->push_back("warning: '" + fileName + "' line " + std::to_string(unreadFrom) +
                          ": an empty chromosome in species block " + std::to_string(genome.blocks.size()) +
                          "; a species is read only up to its first empty chromosome, so the chromosomes "
                          "after it (from line " +
                          std::to_string(lineNumber) + ") count as absent");
    }
    // Chromosomes after an empty slot are stored as well; readers of the block have to stop by
    // themselves.
    genome.blocks.back().push_back(std::move(chromosome));
  }
  if (textOnlyLines > 0 && oddities != nullptr) {
    oddities->push_back("warning: '" + fileName + "' line " + std::to_string(firstTextOnlyLine) + ": " +
                        (textOnlyLines == 1 ? std::string("a chromosome line holds")
                                            : std::to_string(textOnlyLines) + " chromosome lines hold") +
                        " text but no gene (a gene starts with \"+\" or \"-\"); such a line ending in L or C "
                        "is an empty chromosome, any other is ignored");
  }
  return repeats.warnings;
}

std::string SignedGeneName(const GenomeModel& genome, int g) {
  std::string name(1, g < 0 ? '-' : '+');
  // g must not be 0; gene -3 gives "-" followed by geneNames[2].
  name += genome.geneNames[static_cast<size_t>(g < 0 ? -g : g) - 1];
  return name;
}

std::string SummaryLine(int leafCount, const GenomeModel& genome) {
  return "#leaves " + std::to_string(leafCount) + ", #species " + std::to_string(genome.speciesCount) +
         ", #genes " + std::to_string(genome.GeneCount());
}

}  // namespace ancestral
