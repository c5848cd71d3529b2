// "genes.tsv": the species' own genes behind the families of a prepared folder, one row per gene
// kept, in the order of "input.chrom" (species in leaf order, genes along each chromosome).
#pragma once
#include <map>
#include <string>
#include <vector>

#include "formats/text_position.h"

namespace ancestral {

struct GeneRow {
  std::string family;   // the gene's name in "input.chrom"
  std::string species;  // as in "species.tsv"
  std::string id;       // the annotation's ID
  std::string name;     // its readable name (GFF Name, gene, gene_name or locus_tag); may be empty
  std::string seqid;
  long long start = 0;  // 1-based, inclusive, as in the annotation
  long long end = 0;
  char strand = '+';  // '+', '-', '.' or '?'
};

// The table: a header line, then a row per gene; a tab or line break inside a field (a GFF
// value may hold an escaped one) is written as a space.
std::string GeneTableText(const std::vector<GeneRow>& rows);

// Reads the table back: the header, then rows of eight tab-separated fields whose start and end
// are whole numbers from 1 with start <= end and whose strand is + - . or ?. Returns false with the
// first problem (line and column).
bool ReadGeneTable(const std::string& text, std::vector<GeneRow>& rows, TextProblem& problem);

// Each family's readable name: the name most of its members carry (on a tie, the first in byte
// order), or none where no member has one. Ordered by family.
std::map<std::string, std::string> FamilyNames(const std::vector<GeneRow>& rows);

}  // namespace ancestral
