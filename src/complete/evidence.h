// The reconstruction from the species' evidence: every ancestor rebuilt as whole, linear
// chromosomes from what the leaves around it hold, after the search.
//
// Gene content: a gene is in an ancestor when leaves of two directions from it hold the gene (as
// if every gene were gained once). Joints: each extremity's neighbour is a character of the tree
// (the partner extremity, or a chromosome end), and its states at the ancestor are weighed by
// their likelihood under a model where a neighbour, along a branch of length t, stays with
// probability exp(-r t) and otherwise becomes any other extremity alike; r is estimated from the
// leaves' pairwise breakpoints and the tree's branch lengths. A joint x-y weighs the mean of x's
// state y and y's state x. Each ancestor's chromosomes are then a greedy maximum-weight set of
// paths over the joints of weight at least kLeastJointWeight (a cycle only when every species is
// circular). Measured on simulations (bench/ancestors_study.py), this beats the search followed
// by the completion on every shape: the search's joints are precise, but it leaves the ties open
// that these weights settle, and its gene content is the union.
#pragma once
#include <utility>
#include <vector>

#include "input/tree_model.h"
#include "model/node_tables.h"

namespace ancestral {

// Joints weighing less are left open: so weak a state is about as often wrong as right.
constexpr double kLeastJointWeight = 0.01;

struct EvidenceRebuild {
  // Per node index: the joints that the search's rows did not hold (each as x < y).
  std::vector<std::vector<std::pair<int, int>>> added;
  long jointsAdded = 0;
  long jointsKept = 0;                         // joints of the search's rows kept
  long genesOut = 0;                           // genes of the search's rows that the rule takes out
  long genesIn = 0;                            // genes the rule puts in that the search's rows lacked
  std::vector<std::vector<int>> genesPutBack;  // those genes, per node index, ascending
  double rate = 0.0;                           // the estimated rate r, per unit of branch length
};

// Rewrites every internal row of `store` from its leaves' rows, which are read only; the
// internal rows on entry (the search's) are only compared with. The same store gives the same
// rows on every machine.
EvidenceRebuild RebuildFromEvidence(const TreeModel& tree, int geneCount, StructureStore& store);

// The branch lengths the rebuild uses, per node index: the tree's where they are finite and not
// negative, their mean where a node has none (1 when none is positive), and never less than a
// thousandth of that mean (a branch of length 0 may still change a little).
std::vector<double> UsableBranchLengths(const TreeModel& tree);

// The rate r from the leaves' rows: the sum over pairs of leaves of -log(1 - d), d the share of
// the first's joints (over the genes both hold, at most 0.95) that the second lacks, over the sum
// of their path lengths.
double EstimateJointRate(const TreeModel& tree, int geneCount, const StructureStore& store,
                         const std::vector<double>& lengths);

}  // namespace ancestral
