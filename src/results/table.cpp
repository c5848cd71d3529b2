/*
 * Lays out rows of cells as text in two passes, first measuring each shown column and then writing
 * lines, padded or tab-separated.
 */
#include "results/table.h"

#include <algorithm>

namespace ancestral {

std::string FormatTable(const std::vector<std::vector<std::string>>& rows, bool tsv, size_t columns) {
  // Starting from `columns` it shrinks to the shortest row: rows of 4 and 2 cells with `columns` 3
  // show 2. Starting from 0 it grows to the longest.
  size_t shown = columns;
  for (const auto& row : rows)
    shown = columns > 0 ? std::min(shown, row.size()) : std::max(shown, row.size());
  std::vector<size_t> width(shown, 0);
  for (const auto& row : rows) {
    for (size_t k = 0; k < shown && k < row.size(); ++k) width[k] = std::max(width[k], row[k].size());
  }
  std::string text;
  for (const auto& row : rows) {
    for (size_t k = 0; k < shown && k < row.size(); ++k) {
      if (tsv) {
        text += (k > 0 ? "\t" : "") + row[k];
      } else {
        std::string cell = row[k];
        // The last shown column is not padded.
        if (k + 1 < shown) cell.resize(width[k] + 2, ' ');
        text += cell;
      }
    }
    while (!tsv && !text.empty() && text.back() == ' ') text.pop_back();
    text += "\n";
  }
  return text;
}

}  // namespace ancestral
