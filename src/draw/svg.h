// The whole reconstruction in one self-contained SVG (no scripts, no external fonts or files):
// the tree drawn rectangular with every node named, beside every node its chromosomes as rows
// of gene arrows coloured along the root's gene order, the figures of every branch,
// and, with support, the weakly supported adjacencies of the ancestors and those the completion
// added.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "formats/gene_table.h"
#include "report/support_table.h"
#include "results/branches.h"
#include "results/reconstruction.h"

namespace ancestral {

// Support of the ancestors' adjacencies, keyed by ancestor name and item ("+nad1 -cox1"): the
// share of the settings, and whether the completion added the joint.
struct JointSupport {
  double share = 0.0;
  bool added = false;
};
using AdjacencySupport = std::map<std::pair<std::string, std::string>, JointSupport>;

// The adjacency rows of a support table.
AdjacencySupport AdjacencySupportOf(const std::vector<SupportRow>& rows);

struct DrawOptions {
  const AdjacencySupport* support = nullptr;  // weak and added joints drawn when given
  int mergeAbove = 60;  // more genes in a genome than this: runs the root holds together drawn as one arrow
  const std::vector<GeneRow>* genes = nullptr;  // genes.tsv: the leaves' rows named by their seqids
};

std::string DrawSvg(const Reconstruction& reconstruction, const std::vector<BranchFigures>& branches,
                    const DrawOptions& options);

// Per gene (1..K) its position along the root's chromosomes as "output" lists them, or -1 for a
// gene the root lacks.
std::vector<int> RootPositions(const Reconstruction& reconstruction);

}  // namespace ancestral
