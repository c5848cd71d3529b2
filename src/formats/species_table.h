// "species.tsv", which prepare and simulate write beside "input.chrom": a header line, then per
// leaf its label in "input.tre", its species name and the counts of its genome, tab-separated.
// Written and read here only.
#pragma once
#include <array>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace ancestral {

struct SpeciesRow {
  std::string label;    // "1", "2", ... as in "input.tre"
  std::string species;  // a tab in the name is written as a blank
  int linear = 0;       // chromosomes
  int circular = 0;
  int genes = 0;
  // From annotations: features read, in some family, kept (single-copy), left out as
  // multi-copy, without a family. Given for every row, they add the columns genes_read,
  // genes_in_families, single_copy_kept, multi_copy_left_out and without_family.
  std::optional<std::array<int, 5>> annotation;
};

std::string SpeciesTableText(const std::vector<SpeciesRow>& rows);

// Species name per label; lines without a tab are passed over. A row whose species name is empty
// (or blank) is refused: `emptyNameLine` gets its line (from 1), 0 when there is none.
std::unordered_map<std::string, std::string> SpeciesByLabel(const std::vector<std::string>& lines,
                                                            int* emptyNameLine = nullptr);

}  // namespace ancestral
