// The support table that 'run --support' writes: a header line, then one tab-separated row per
// item of the reported ancestors: node, kind ("adjacency" or "gene"), item, the share of the
// settings that have it (three decimals) and their count ("135/151"); after a run with the
// completion, a sixth column says where the item came from ("search" or "completion"). Written and
// read here only.
#pragma once
#include <string>
#include <vector>

namespace ancestral {

struct SupportRow {
  std::string node;    // "anc1", ...
  std::string kind;    // "adjacency" or "gene"
  std::string item;    // "+nad1 -cox1" for an adjacency, the gene's name for a gene
  int count = 0;       // settings that have it
  int total = 0;       // settings in all
  double share = 0.0;  // count / total as written, three decimals
  std::string source;  // "search" or "completion"; empty in a table without the column
};

// The table's text; with the source column when the first row has a source.
std::string SupportTableText(const std::vector<SupportRow>& rows);

// Reads a table written by SupportTableText. Returns false with the line and column at fault in
// `problem` ("line 3, column 12: ...").
bool ReadSupportTable(const std::vector<std::string>& lines, std::vector<SupportRow>& rows,
                      std::string& problem);

}  // namespace ancestral
