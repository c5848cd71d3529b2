// Gene orders from genome annotations and an orthology: each species' features of one type,
// matched to the families of the orthology, become genes named after their family, ordered
// along each seqid by position and signed by strand.
#pragma once
#include <string>
#include <vector>

#include "formats/gene_orders.h"
#include "formats/gene_table.h"
#include "formats/gff3.h"
#include "formats/orthology.h"

namespace ancestral {

// What happens to a family with several members in one species: the program keeps each gene
// once per species.
enum class MultiCopy {
  kLeaveOutOfSpecies,  // the family is left out of that species only
  kDropFamily,         // the family is left out of every species
};

struct AnnotationOptions {
  std::string featureType = "gene";
  std::vector<std::string> circularSeqids;  // circular whatever the region lines say
  bool allCircular = false;
  MultiCopy multiCopy = MultiCopy::kLeaveOutOfSpecies;
};

struct SpeciesAnnotation {
  std::string species;  // the file's stem
  std::string file;     // for messages
  GffAnnotation annotation;
};

// Per species, how its features fared.
struct AnnotationCounts {
  int read = 0;              // features of the chosen type
  int inFamilies = 0;        // matched by a member of some family
  int kept = 0;              // single-copy genes written
  int multiCopy = 0;         // members of a family with several in this species, left out
  int withoutFamily = 0;     // matched by no family
  int inSeveral = 0;         // matched by members of two families, left out
  int unstranded = 0;        // kept genes with strand "." or "?", read as "+"
  int orthologyGenes = 0;    // members the orthology gives this species (0 when it names no species)
  int orthologyMatched = 0;  // of those, matched to a feature
};

// Builds one genome per annotated species, in the order given. Fills `counts` (one per
// species) and `genes` (per genome, a row per gene in the order of its chromosomes, species left
// empty), adds warnings for what is left out, and returns false with `error` when a family name
// cannot be a gene name.
bool GenomesFromAnnotations(const std::vector<SpeciesAnnotation>& species, const Orthology& orthology,
                            const std::string& orthologyFile, const AnnotationOptions& options,
                            std::vector<NamedGenome>& genomes, std::vector<AnnotationCounts>& counts,
                            std::vector<std::vector<GeneRow>>& genes, std::vector<std::string>& warnings,
                            std::string& error);

// The keys an ID is looked up by, the most exact first: as written, without a "gene:"-style
// prefix, without a ".N" version suffix, without both.
std::vector<std::string> IdVariants(const std::string& id);

}  // namespace ancestral
