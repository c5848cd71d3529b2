// Named genomes in the two common gene-order formats.
//
// GRIMM style: a ">name" line starts a genome; "#" starts a comment to the end of the line;
// genes are signed names or integers ("+" when no sign is written); "$" ends a linear
// chromosome and "@" a circular one; a chromosome may span lines.
// UniMoG style: ">name"; genes separated by blanks; "|" ends a linear chromosome and ")" a
// circular one.
// In both, genes after a genome's last end mark make one more linear chromosome.
#pragma once
#include <string>
#include <vector>

#include "formats/text_position.h"

namespace ancestral {

enum class GeneOrderFormat { kGrimm, kUnimog };

struct NamedGene {
  std::string name;
  bool reverse = false;  // written with "-"
  TextPosition at;
};

struct NamedChromosome {
  bool circular = false;
  std::vector<NamedGene> genes;
  TextPosition end;  // of its end mark; {0, 0} for genes ended by the genome's end
};

struct NamedGenome {
  std::string name;
  TextPosition at;  // of the ">" line
  std::vector<NamedChromosome> chromosomes;
};

// The format the text's end marks show: "$"/"@" for GRIMM, "|"/")" for UniMoG. Returns false
// with a problem when it shows both; with neither, GRIMM (both read such a text alike), and
// `marked`, when given, is set to false.
bool DetectGeneOrderFormat(const std::string& text, GeneOrderFormat& format, TextProblem& problem,
                           bool* marked = nullptr);

// Reads every genome. Returns false with the first problem: genes before any ">name" line, a
// ">" line without a name, or a gene that is only a sign.
bool ParseGeneOrders(const std::string& text, GeneOrderFormat format, std::vector<NamedGenome>& genomes,
                     TextProblem& problem);

}  // namespace ancestral
