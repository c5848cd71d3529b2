// The tables that people read on a terminal (branches, score): columns aligned with two blanks
// between them and no blanks at the ends of lines, or tab-separated for programs.
#pragma once
#include <string>
#include <vector>

namespace ancestral {

// The first `columns` cells of every row (all of them when `columns` is 0).
std::string FormatTable(const std::vector<std::vector<std::string>>& rows, bool tsv, size_t columns = 0);

}  // namespace ancestral
