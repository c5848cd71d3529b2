// Completion: after the search, joins the free ends of every ancestor into longer chromosomes
// where the species below and around it agree on the join.
//
// The search leaves an end free wherever joining it would not lower the cost, often because two
// neighbours disagree and the join costs on one branch what it saves on the other. The species
// settle such a tie: seen from an ancestor, the leaves fall into directions (the subtree of each
// child, and the rest of the tree), and two free ends that are neighbours, once the ancestor's
// absent genes are skipped, in the leaves of two directions or more were most likely neighbours
// in the ancestor too (as parsimony reads a character shared across its root). A join held in one
// direction only is taken when it leaves the cost as it is (a tie the search did not break).
// Joins are taken greedily: most directions first, then the smallest change of the cost, then the
// most leaves, then extremity order. Measured on simulations (bench/complete_study.py), joins held
// in two directions are right 85 to 100% of the time, ties held in one direction 50 to 65%, and
// one-direction joins that raise the cost 10 to 20% (left out).
#pragma once
#include <utility>
#include <vector>

#include "distance/distance.h"
#include "input/tree_model.h"
#include "model/node_tables.h"

namespace ancestral {

struct CompletionOptions {
  SizeWeights weights;  // the distance of the reported cost
  bool useSizeWeights = true;
};

// The joints added, per node index (each as x < y, partner[x] == y after the completion).
struct Completion {
  std::vector<std::vector<std::pair<int, int>>> joints;
  long added = 0;
};

// Which direction from `node` each leaf lies in, per node index: the index of the child whose
// subtree holds it, or the child count for the rest of the tree (-1 for nodes that are no leaf).
std::vector<int> LeafDirections(const TreeModel& tree, int node);

// Per gene 1..K of `held` (resized): 1 when the leaves of `store` hold the gene in two directions
// from `node` or more, as a gene gained once is held around every node it is in.
void HeldInTwoDirections(const TreeModel& tree, int geneCount, const StructureStore& store, int node,
                         std::vector<uint8_t>& held);

// Joins free extremities of every internal node of `store`, whose leaves' rows are the species;
// the internal rows are changed in place, the leaves are read only. Never breaks a joint or
// changes gene content; a joint closes a chromosome into a circle only when every species'
// chromosomes are all circular. The completion goes in rounds until one adds nothing; within a
// round every node is completed from the rows as they were at its start, so the order of the
// nodes changes nothing.
Completion CompleteAncestors(const TreeModel& tree, int geneCount, const CompletionOptions& options,
                             StructureStore& store);

// Gene content as if every gene were gained once: an ancestor keeps a gene only when leaves of
// two directions from it hold the gene (a gene of one child's subtree alone arose below it). A
// gene taken out is cut from its chromosome and its two neighbours joined, as the search's
// removals do; those joints are listed in the result like the completion's, so a reader can tell
// them from the search's. Returns how many genes were taken out.
long RemoveSingleGains(const TreeModel& tree, int geneCount, StructureStore& store, Completion& joints);

}  // namespace ancestral
