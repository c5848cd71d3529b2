// What happened on every branch of a reconstruction, scored with the search's own distance.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "distance/distance.h"
#include "results/reconstruction.h"

namespace ancestral {

struct BranchFigures {
  int parent = 0;  // node indices
  int child = 0;
  double distance = 0.0;         // the branch's term of the total, as the total adds it
  std::vector<int> genesLost;    // the parent has them, the child lacks them
  std::vector<int> genesGained;  // the child has them, the parent lacks them
  // The parent's adjacencies the child lacks (broken) and the child's the parent lacks (made), as
  // extremity pairs (x, y), x < y, partner[x] == y, in extremity order.
  std::vector<std::pair<int, int>> brokenList, madeList;
  int rearrangements = 0;  // operations on the shared genes, as the distance counts them
  int indels = 0;          // runs of genes only one side has
  DistanceCounters counters;
};

// Every branch in the order the total adds them (by child index).
std::vector<BranchFigures> BranchesOf(const Reconstruction& reconstruction);

// Their terms added in that order: the reported assignment cost, to the last bit.
double TotalOf(const std::vector<BranchFigures>& branches);

// How many of a branch's made adjacencies the completion added to the child, and how many of its
// broken ones it added to the parent: the events that rest on the completion's joints.
std::pair<int, int> CompletionShare(const BranchFigures& branch, const AddedJoints& added);

// A table for people (aligned columns) or, with `tsv`, tab-separated with a header line; a last
// line gives the total. With `added` (after run --complete), two more columns: adj_made_completion
// and adj_broken_completion (see CompletionShare).
std::string BranchTable(const Reconstruction& reconstruction, const std::vector<BranchFigures>& branches,
                        bool tsv, const AddedJoints* added = nullptr);

}  // namespace ancestral
