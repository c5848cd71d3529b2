// Genome annotations in GFF3: nine tab-separated columns (seqid, source, type, start, end,
// score, strand, phase, attributes), "#" comments, "###" marks, and a "##FASTA" section that
// ends the annotations.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "formats/text_position.h"

namespace ancestral {

// One feature of the chosen type. Lines that share an ID (a feature written in parts), or, for
// lines without an ID, a Parent (the CDS of one mRNA, say), make one feature spanning them all.
struct GffFeature {
  std::string seqid;
  long long start = 0;
  long long end = 0;
  char strand = '+';  // '+', '-', '.' or '?'
  std::string id;     // the ID, or the Parent of parts without one; may be empty
  // Further names a gene is known by, in this order: Name, gene_id, locus_tag, protein_id.
  std::vector<std::string> aliases;
  // The name a reader knows it by: Name, else gene, gene_name or locus_tag; may be empty.
  std::string name;
  TextPosition at;  // of its first line
};

struct GffAnnotation {
  std::vector<GffFeature> features;      // in the order of their first line
  std::vector<std::string> seqids;       // in the order of their first line of any type
  std::vector<std::string> circularIds;  // seqids of "region" lines with Is_circular=true
};

// Reads the features of type `featureType`. Returns false with the first problem: a line
// without nine columns, a start or end that is not a whole number from 1 with start <= end, a
// strand other than + - . ?, an attribute without "=", or parts of one feature on different
// seqids or strands.
bool ParseGff3(const std::string& text, const std::string& featureType, GffAnnotation& annotation,
               TextProblem& problem);

}  // namespace ancestral
