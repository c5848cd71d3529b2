// The result report: the best cost and every internal node's best structures.
#pragma once
#include <string>
#include <vector>

#include "model/node_tables.h"

namespace ancestral {

// 15 significant digits, fixed-point without trailing zeros or a bare point (100000, 12.5,
// 2131.66666666667); below 0.0001 scientific as 5E-5.
std::string FormatCost(double cost);

// A count as "output" and the support table write it: 1 to 9 decimal digits, nothing else (so
// that it fits an int). Returns false for anything else.
bool ParseCount(const std::string& text, int& value);

// The chromosomes of a node's structure in report order, each as signed genes read forward from
// the present, not yet written gene with the highest number. Walks are bounded, so rows that are
// not pairings still end.
std::vector<Chromosome> ReportChromosomes(const int32_t* partner, const int32_t* absence, int geneCount);

// One line per chromosome of ReportChromosomes: the signed gene names, then " (L)" or " (C)".
std::vector<std::string> ChromosomeLines(const int32_t* partner, const int32_t* absence,
                                         const GenomeModel& genome);

// "assignment cost ...", "assignment itself:", then every internal node's lines.
std::vector<std::string> ReportLines(const TreeModel& tree, const GenomeModel& genome, double bestCost,
                                     const StructureStore& best);

}  // namespace ancestral
