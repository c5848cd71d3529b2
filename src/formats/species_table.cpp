/*
 * Writes the species rows as tab-separated text and reads back the species name per label from
 * lines of that layout. The reader relies on the first two columns alone, so changes to the count
 * columns leave it unaffected.
 */
#include "formats/species_table.h"

#include <algorithm>

namespace ancestral {

std::string SpeciesTableText(const std::vector<SpeciesRow>& rows) {
  // One row without annotation drops the five extra columns for the whole table, so the
  // dereference below is reached only when every row has a value.
  const bool annotated = !rows.empty() && std::all_of(rows.begin(), rows.end(),
                                                      [](const SpeciesRow& r) { return r.annotation; });
  std::string text = "label\tspecies\tlinear\tcircular\tgenes";
  text += annotated
              ? "\tgenes_read\tgenes_in_families\tsingle_copy_kept\tmulti_copy_left_out\twithout_family\n"
              : "\n";
  for (const SpeciesRow& row : rows) {
    std::string species = row.species;
    for (char& c : species) {
      if (c == '\t') c = ' ';
    }
    text += row.label + "\t" + species + "\t" + std::to_string(row.linear) + "\t" +
            std::to_string(row.circular) + "\t" + std::to_string(row.genes);
    if (annotated) {
      for (int count : *row.annotation) {
        text += '\t';
        text += std::to_string(count);  // appended, not added: GCC 12 misreads the sum
      }
    }
    text += "\n";
  }
  return text;
}

std::unordered_map<std::string, std::string> SpeciesByLabel(const std::vector<std::string>& lines,
                                                            int* emptyNameLine) {
  std::unordered_map<std::string, std::string> species;
  if (emptyNameLine != nullptr) *emptyNameLine = 0;
  // Starts past the header at index 0.
  for (size_t k = 1; k < lines.size(); ++k) {
    const std::string& line = lines[k];
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    const size_t next = line.find('\t', tab + 1);
    const std::string name = line.substr(tab + 1, next == std::string::npos ? next : next - tab - 1);
    // Keeps the first such line: a blank name in lines[3] gives 4, and later ones leave it.
    if (name.find_first_not_of(' ') == std::string::npos && emptyNameLine != nullptr && *emptyNameLine == 0)
      *emptyNameLine = static_cast<int>(k) + 1;
    // A repeated label keeps its last name.
    species[line.substr(0, tab)] = name;
  }
  return species;
}

}  // namespace ancestral
