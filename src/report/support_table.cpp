/*
 * Writes support rows as tab-separated text and reads such text back. The header decides the shape
 * for the whole table: SupportTableText picks it from the first row, and ReadSupportTable derives
 * from it how many fields a row must have. Reading stops at the first bad line, with the rows
 * before it still in the output vector.
 */
#include "report/support_table.h"

#include <cstdio>
#include <cstdlib>

namespace ancestral {

namespace {

constexpr const char* kHeader = "node\tkind\titem\tsupport\tsettings";
constexpr const char* kSourceColumn = "\tsource";

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  // Empty fields are kept, so "a\t\tb" gives three fields and an empty line gives one; the
  // caller's count of fields relies on this.
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string::npos ? tab : tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

bool ParseCount(const std::string& text, int& value) {
  // Nine digits at most, since 999999999 still fits a 32-bit int and the multiplication below
  // cannot overflow. Signs and blanks are refused as well.
  if (text.empty() || text.size() > 9) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

}  // namespace

std::string SupportTableText(const std::vector<SupportRow>& rows) {
  const bool sources = !rows.empty() && !rows.front().source.empty();
  std::string text = std::string(kHeader) + (sources ? kSourceColumn : "") + "\n";
  for (const SupportRow& row : rows) {
    char share[32];
    // A total of 0 is written as 0.000 instead of dividing by it; 135 of 151 gives 0.894.
    std::snprintf(share, sizeof share, "%.3f",
                  row.total > 0 ? static_cast<double>(row.count) / row.total : 0.0);
    text += row.node + "\t" + row.kind + "\t" + row.item + "\t" + share + "\t" + std::to_string(row.count) +
            "/" + std::to_string(row.total);
    if (sources) text += "\t" + row.source;
    text += "\n";
  }
  return text;
}

bool ReadSupportTable(const std::vector<std::string>& lines, std::vector<SupportRow>& rows,
                      std::string& problem) {
  rows.clear();
  const bool sources = !lines.empty() && lines[0] == std::string(kHeader) + kSourceColumn;
  if (lines.empty() || (lines[0] != kHeader && !sources)) {
    problem =
        "line 1: expected the header \"node, kind, item, support, settings\" (and \"source\"), tab-separated";
    return false;
  }
  for (size_t k = 1; k < lines.size(); ++k) {
    const std::vector<std::string> fields = SplitTabs(lines[k]);
    SupportRow row;
    char* end = nullptr;
    // An empty share must be refused here: strtod would consume nothing, and the end check below
    // would then pass it as 0.
    bool good = fields.size() == (sources ? 6u : 5u) && !fields[3].empty();
    if (good) {
      row.node = fields[0];
      row.kind = fields[1];
      row.item = fields[2];
      row.share = std::strtod(fields[3].c_str(), &end);
      const size_t slash = fields[4].find('/');
      // The number has to fill its whole field, so "0.894x" fails. The split is at the first
      // slash, so "1/2/3" fails too, because "2/3" is not a count.
      good = end == fields[3].c_str() + fields[3].size() && slash != std::string::npos &&
             ParseCount(fields[4].substr(0, slash), row.count) &&
             ParseCount(fields[4].substr(slash + 1), row.total);
      if (sources) {
        row.source = fields[5];
        good = good && (row.source == "search" || row.source == "completion");
      }
    }
    if (!good) {
      problem = "line " + std::to_string(k + 1) +
                ": expected node, kind, item, support and settings (such as 135/151)" +
                (sources ? std::string(", then search or completion") : std::string()) + ", tab-separated";
      return false;
    }
    rows.push_back(std::move(row));
  }
  return true;
}

}  // namespace ancestral
