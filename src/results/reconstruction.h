// A finished run read back: the tree, the leaves' genomes from "input.chrom", the ancestors from
// "output", the species names from "species.tsv" when there is one, and every node's structure
// as the search scored it.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "formats/gene_table.h"
#include "formats/text_position.h"
#include "input/genome_model.h"
#include "input/tree_model.h"
#include "model/node_tables.h"
#include "report/support_table.h"

namespace ancestral {

// An ancestor as "output" lists it.
struct ReportedNode {
  int geneCount = 0;                    // as its heading says
  std::vector<Chromosome> chromosomes;  // in the order and orientation written
  int line = 0;                         // of its heading
};

struct ReportedResult {
  std::string costText;  // as written
  double cost = 0.0;
  std::vector<ReportedNode> nodes;  // ancestor k of "output" is nodes[k - 1]
};

// Reads "output" strictly: label error lines, the summary (whose counts must be those of the
// inputs), the cost, then exactly `ancestorCount` ancestors, each with as many genes as its
// heading says, each gene known and at most once. Returns false with the line at fault.
bool ReadReport(const std::vector<std::string>& lines, const GenomeModel& genome, int leafCount,
                int ancestorCount, ReportedResult& result, TextProblem& problem);

struct Reconstruction {
  TreeModel tree;
  std::string treeText;  // the line the tree was read from
  GenomeModel genome;
  ReportedResult report;
  std::vector<std::string> nodeName;    // per node index: "anc1", ... or the species name
  std::vector<int> ancestorNumber;      // per node index: k of "node k" in "output", 0 for leaves
  StructureStore structures;            // leaves from "input.chrom", ancestors from "output"
  std::vector<std::string> familyName;  // per gene g at g - 1: its readable name, or "" (see NameFamilies)

  bool IsAncestor(int node) const { return tree.nodeKind[node] == kInternalNode; }
  // The chromosomes of any node: an ancestor's from "output", a leaf's as the set-up reads them.
  std::vector<Chromosome> Chromosomes(int node) const;
};

// A signed gene as people read it: its name in "input.chrom", then its family's readable name in
// brackets where it has one ("+OG0000959 (KRT8)").
std::string GeneLabel(const Reconstruction& reconstruction, int g);

// Gives every gene its family's readable name from the rows of genes.tsv (FamilyNames).
void NameFamilies(Reconstruction& reconstruction, const std::vector<GeneRow>& genes);

// Loads `directory`'s "input.tre", "input.chrom", "output" and, if present, "species.tsv".
// Returns false with a message naming the file (and line) on any problem.
bool LoadReconstruction(const std::string& directory, Reconstruction& reconstruction, std::string& error);

// The same from texts already read (the species table may be empty).
bool BuildReconstruction(const std::vector<std::string>& treeLines,
                         const std::vector<std::string>& chromLines,
                         const std::vector<std::string>& outputLines,
                         const std::vector<std::string>& speciesLines, const std::string& directory,
                         Reconstruction& reconstruction, std::string& error);

// Whether the rows of a support table are exactly the adjacencies (read either way) and the genes
// of the reconstructed ancestors, as they are for the table that the run of "output" wrote. Fills
// `problem` with the first row (or ancestor) that differs.
bool SupportMatches(const Reconstruction& reconstruction, const std::vector<SupportRow>& rows,
                    std::string& problem);

// The joints the completion added, per node index, as extremity pairs (x, y), x < y, sorted: the
// adjacency rows of a support table whose source is "completion" (none for a table without the
// source column). The table must have passed SupportMatches.
using AddedJoints = std::vector<std::vector<std::pair<int, int>>>;
AddedJoints AddedJointsOf(const Reconstruction& reconstruction, const std::vector<SupportRow>& rows);

}  // namespace ancestral
