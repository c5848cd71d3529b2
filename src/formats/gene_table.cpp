#include "formats/gene_table.h"

namespace ancestral {

namespace {

void Field(const std::string& text, std::string& out) {
  for (char c : text) out += c == '\t' || c == '\n' || c == '\r' ? ' ' : c;
}

}  // namespace

std::string GeneTableText(const std::vector<GeneRow>& rows) {
  std::string out = "family\tspecies\tid\tname\tseqid\tstart\tend\tstrand\n";
  for (const GeneRow& row : rows) {
    for (const std::string* field : {&row.family, &row.species, &row.id, &row.name, &row.seqid}) {
      Field(*field, out);
      out += '\t';
    }
    out += std::to_string(row.start) + '\t' + std::to_string(row.end) + '\t' + row.strand + '\n';
  }
  return out;
}

}  // namespace ancestral
