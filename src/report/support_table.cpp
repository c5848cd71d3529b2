/*
 * Writes support rows as tab-separated text and parses such lines back, checking them field by
 * field. Both directions share the header constants, and the header alone tells the reader whether
 * rows have five fields or six. A reading stops at the first bad line and reports its position,
 * counted from 1 in bytes.
 */
#include "report/support_table.h"

#include <cstdio>
#include <cstdlib>

#include "report/report.h"

namespace ancestral {

namespace {

constexpr const char* kHeader = "node\tkind\titem\tsupport\tsettings";
constexpr const char* kSourceColumn = "\tsource";

// Empty fields are kept, so a trailing tab yields one more, empty field and an empty line yields a
// single one.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string::npos ? tab : tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

}  // namespace

std::string SupportTableText(const std::vector<SupportRow>& rows) {
  // The first row decides for the whole table, so rows with and without a source must not be
  // mixed.
  const bool sources = !rows.empty() && !rows.front().source.empty();
  std::string text = std::string(kHeader) + (sources ? kSourceColumn : "") + "\n";
  for (const SupportRow& row : rows) {
    char share[32];
    // The share is worked out anew from the counts, not taken from row.share: 135 of 151 gives
    // 0.894, and a total of 0 gives 0.000.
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
  const size_t width = sources ? 6u : 5u;
  for (size_t k = 1; k < lines.size(); ++k) {
    const std::vector<std::string> fields = SplitTabs(lines[k]);
    // The column where each field starts, and one past the line's end for a missing one.
    std::vector<size_t> starts{1};
    // For "anc1", "gene", "nad1" the starts are 1, 6, 11 and 16.
    for (const std::string& field : fields) starts.push_back(starts.back() + field.size() + 1);
    SupportRow row;
    // With too many fields this is width, so starts[bad] points at the first surplus field.
    size_t bad = fields.size() < width ? fields.size() : width;  // the first field at fault
    if (fields.size() == width) {
      row.node = fields[0];
      row.kind = fields[1];
      row.item = fields[2];
      char* end = nullptr;
      row.share = std::strtod(fields[3].c_str(), &end);
      const size_t slash = fields[4].find('/');
      const bool share = !fields[3].empty() && end == fields[3].c_str() + fields[3].size();
      // The slash test must come first: npos + 1 wraps to 0, so "135" alone would otherwise read
      // as 135/135. A second slash fails in ParseCount.
      const bool settings = slash != std::string::npos && ParseCount(fields[4].substr(0, slash), row.count) &&
                            ParseCount(fields[4].substr(slash + 1), row.total);
      if (sources) row.source = fields[5];
      // The leftmost fault wins, and the numbers are field indices; width means none was found.
      // Node and item may hold any text.
      bad = row.kind != "adjacency" && row.kind != "gene"                     ? 1
            : !share                                                          ? 3
            : !settings                                                       ? 4
            : sources && row.source != "search" && row.source != "completion" ? 5
                                                                              : width;
    }
    if (bad < width || fields.size() != width) {
      // A short line is reported just past its last character, where the missing field should
      // begin.
      const size_t column = fields.size() < width ? lines[k].size() + 1 : starts[bad];
      problem = "line " + std::to_string(k + 1) + ", column " + std::to_string(column) +
                ": expected node, kind (adjacency or gene), item, support and settings (such as 135/151)" +
                (sources ? std::string(", then search or completion") : std::string()) + ", tab-separated";
      // Rows read before the faulty line stay in rows.
      return false;
    }
    rows.push_back(std::move(row));
  }
  return true;
}

}  // namespace ancestral
