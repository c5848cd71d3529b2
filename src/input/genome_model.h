// The species' chromosomes: gene names numbered in order of first appearance, and per
// species block the chromosome slots as lists of signed gene numbers.
#pragma once
#include <string>
#include <vector>

namespace ancestral {

struct Chromosome {
  bool circular = false;
  std::vector<int> genes;  // +g / -g in line order; empty for a slot that got no gene
};

struct GenomeModel {
  std::vector<std::string> geneNames;           // gene g is geneNames[g - 1]
  std::vector<std::vector<Chromosome>> blocks;  // chromosome c of species block s: blocks[s - 1][c - 1]
  int speciesCount = 1;                         // 1 + the number of "*" lines

  int GeneCount() const { return static_cast<int>(geneNames.size()); }
};

// Parses the lines of "input.chrom" into the genome model.
//  - "#" lines are comments, "*" lines separate species blocks.
//  - Any other line is a chromosome: genes are "+name" or "-name", a name ends at a blank,
//    "+" or "-"; between genes other characters are skipped; "L" or "C" ends the chromosome
//    (linear or circular) and the rest of the line is ignored.
//  - A line that reaches its end without "L" or "C" is a linear chromosome if it holds a gene
//    and is ignored otherwise (so empty and blank lines are ignored).
// Returns one warning per gene written more than once in a species block (among the slots the
// leaf set-up reads: up to the first empty one after the first), naming `fileName`, the lines
// and the block. Such genes are kept as written.
// `oddities`, when given, receives a warning for what the rules above fix but a user may not
// mean: per species block, chromosomes after an empty one (left unread); once, lines with text
// but no gene.
std::vector<std::string> ParseChromosomes(const std::vector<std::string>& lines, GenomeModel& genome,
                                          const std::string& fileName = "input.chrom",
                                          std::vector<std::string>* oddities = nullptr);

// "+name" or "-name": gene |g| written with the sign of g.
std::string SignedGeneName(const GenomeModel& genome, int g);

// "#leaves L, #species S, #genes K"
std::string SummaryLine(int leafCount, const GenomeModel& genome);

}  // namespace ancestral
