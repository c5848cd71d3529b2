// Pictures of an ancestor against the species, in the species' own coordinates: karyotype
// paintings (every species' chromosomes as bars, each stretch coloured by the ancestral
// chromosome it comes from) and dot plots (an Oxford grid of one ancestor against one species).
#pragma once
#include <string>
#include <vector>

#include "formats/gene_table.h"
#include "results/reconstruction.h"

namespace ancestral {

// The colour of ancestral chromosome `number` (from 1): twenty colours far apart, then the same
// twenty striped, then again from the first.
std::string ChromosomeColour(int number);

// The chromosomes of `species` (leaf node indices, drawn in that order) painted by those of
// `ancestor`. With `genes` (the folder's genes.tsv) bars are drawn to base pairs, otherwise every
// gene takes the same length.
std::string PaintSvg(const Reconstruction& reconstruction, int ancestor, const std::vector<int>& species,
                     const std::vector<GeneRow>* genes);

// The genes `ancestor` and `species` share, each a dot at its rank along its species chromosome
// (across) and along its ancestral chromosome (down), one cell per pair of chromosomes; a dot is
// blue where the gene reads the same way in both and red where it reads the other way, so that
// an inversion shows as a red anti-diagonal.
std::string DotplotSvg(const Reconstruction& reconstruction, int ancestor, int species,
                       const std::vector<GeneRow>* genes);

}  // namespace ancestral
