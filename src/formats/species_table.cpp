#include "formats/species_table.h"

namespace ancestral {

std::string SpeciesTableText(const std::vector<SpeciesRow>& rows) {
  std::string text = "label\tspecies\tlinear\tcircular\tgenes\n";
  for (const SpeciesRow& row : rows) {
    std::string species = row.species;
    for (char& c : species) {
      if (c == '\t') c = ' ';
    }
    text += row.label + "\t" + species + "\t" + std::to_string(row.linear) + "\t" +
            std::to_string(row.circular) + "\t" + std::to_string(row.genes) + "\n";
  }
  return text;
}

std::unordered_map<std::string, std::string> SpeciesByLabel(const std::vector<std::string>& lines) {
  std::unordered_map<std::string, std::string> species;
  for (size_t k = 1; k < lines.size(); ++k) {
    const std::string& line = lines[k];
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    const size_t next = line.find('\t', tab + 1);
    species[line.substr(0, tab)] = line.substr(tab + 1, next == std::string::npos ? next : next - tab - 1);
  }
  return species;
}

}  // namespace ancestral
