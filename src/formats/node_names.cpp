/*
 * Writes the ancestors' names as a numbered two-column table and reads them back, with a default
 * for each name the table lacks.
 */
#include "formats/node_names.h"

#include <charconv>

namespace ancestral {

std::string NodeNamesText(const std::vector<std::string>& names) {
  std::string text = "node\tname\n";
  for (size_t k = 0; k < names.size(); ++k) text += std::to_string(k + 1) + "\t" + names[k] + "\n";
  return text;
}

std::vector<std::string> ReadNodeNames(const std::vector<std::string>& lines, int count) {
  std::vector<std::string> names;
  // Defaults come first and lines overwrite them, so a malformed line, a number outside 1..count
  // or an empty name leaves "ancN" standing.
  for (int k = 1; k <= count; ++k) names.push_back("anc" + std::to_string(k));
  for (size_t k = 1; k < lines.size(); ++k) {
    const std::string& line = lines[k];
    const size_t tab = line.find('\t');
    int number = 0;
    const auto [end, failure] =
        std::from_chars(line.data(), line.data() + (tab == std::string::npos ? 0 : tab), number);
    // Without a tab the range given to from_chars is empty.
    if (tab == std::string::npos || failure != std::errc() || end != line.data() + tab) continue;
    if (number >= 1 && number <= count && tab + 1 < line.size()) names[number - 1] = line.substr(tab + 1);
  }
  return names;
}

}  // namespace ancestral
