// Fuzz target: the GFF3 reader on any bytes, then gene orders from what it read with every
// feature its own family; every feature kept must be written once.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "formats/gff3.h"
#include "prepare/annotations.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ancestral;
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (const char* type : {"gene", "CDS"}) {
    SpeciesAnnotation species{"S", "s.gff3", {}};
    TextProblem problem;
    if (!ParseGff3(text, type, species.annotation, problem)) continue;
    Orthology orthology;
    for (size_t k = 0; k < species.annotation.features.size(); ++k) {
      const GffFeature& feature = species.annotation.features[k];
      if (feature.start < 1 || feature.end < feature.start) std::abort();
      orthology.families.push_back({"F" + std::to_string(k), {}, {{"S", {feature.id}, {}}}});
    }
    std::vector<NamedGenome> genomes;
    std::vector<AnnotationCounts> counts;
    std::vector<std::vector<GeneRow>> genes;
    std::vector<std::string> warnings;
    std::string error;
    if (!GenomesFromAnnotations({species}, orthology, "o", AnnotationOptions{}, genomes, counts, genes,
                                warnings, error))
      continue;
    size_t written = 0;
    for (const NamedChromosome& c : genomes.at(0).chromosomes) written += c.genes.size();
    // A gene row for every gene written.
    if (genes.at(0).size() != written) std::abort();
    const AnnotationCounts& c = counts.at(0);
    if (static_cast<int>(written) != c.kept || c.kept + c.multiCopy + c.inSeveral + c.withoutFamily != c.read)
      std::abort();
  }
  return 0;
}
