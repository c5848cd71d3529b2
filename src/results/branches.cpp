/*
 * Compares each node with its parent and lays the differences out as a table. BranchesOf scores
 * every branch and collects its lost and gained genes and its broken and made adjacencies.
 * TotalOf, CompletionShare and BranchTable work from those figures without scoring again. The
 * order BranchesOf gives is kept throughout, because it fixes both the rows and the floating-point
 * sum.
 */
#include "results/branches.h"

#include <algorithm>
#include <cstdlib>

#include "model/constants.h"
#include "report/report.h"
#include "results/table.h"

namespace ancestral {

namespace {

// Adjacencies of `a` that `b` lacks: extremities x < a.partner[x] of present genes.
std::vector<std::pair<int, int>> MissingAdjacencies(const int32_t* a, const int32_t* b, int K) {
  // The rows are indexed by signed extremity from -K to K, so the pointers must point at the
  // middle of their storage; index 0 is no extremity.
  std::vector<std::pair<int, int>> missing;
  for (int x = -K; x <= K; ++x) {
    const int y = a[x];
    // A pairing holds each adjacency twice, at x and at y, and x < y takes it once: a[-2] = 1 with
    // a[1] = -2 gives only (-2, 1). An extremity with no partner in b also counts as missing, so
    // adjacencies lost along with a gene are listed.
    if (x != 0 && y != 0 && x < y && b[x] != y) missing.emplace_back(x, y);
  }
  return missing;
}

}  // namespace

std::vector<BranchFigures> BranchesOf(const Reconstruction& r) {
  const int K = r.genome.GeneCount();
  const RunConstants constants;
  // Weights and workspace depend only on the number of genes, so they are made once and shared by
  // all branches.
  const SizeWeights weights = ComputeSizeWeights(K);
  DistanceWorkspace workspace = MakeDistanceWorkspace(K);
  std::vector<BranchFigures> branches;
  for (int h : r.tree.Branches()) {
    BranchFigures b;
    b.child = h;
    b.parent = r.tree.parentNode[h];
    const BranchRows node{r.structures.Partner(h), r.structures.Absence(h)};
    const BranchRows parent{r.structures.Partner(b.parent), r.structures.Absence(b.parent)};
    // The child's rows go first and the parent's second; the counters name their sides
    // accordingly. This call fills b.counters, so it must come before IndelCount and
    // RearrangementCount read them.
    b.distance =
        BranchDistance(node, parent, K, weights, constants.useSizeWeights != 0, workspace, &b.counters);
    // An absence of 0 means the gene is present. A gene present on both sides or absent from both
    // enters neither list.
    for (int g = 1; g <= K; ++g) {
      if (parent.absence[g] == 0 && node.absence[g] != 0) b.genesLost.push_back(g);
      if (parent.absence[g] != 0 && node.absence[g] == 0) b.genesGained.push_back(g);
    }
    // Broken and made are the same comparison with the sides swapped. An end that changes partner
    // from 5 to 7 therefore adds to both lists.
    b.brokenList = MissingAdjacencies(parent.partner, node.partner, K);
    b.madeList = MissingAdjacencies(node.partner, parent.partner, K);
    const DistanceCounters& c = b.counters;
    b.indels = IndelCount(c);
    b.rearrangements = RearrangementCount(c);
    branches.push_back(std::move(b));
  }
  return branches;
}

double TotalOf(const std::vector<BranchFigures>& branches) {
  // Floating-point addition depends on order, so reordering the branches could change the last
  // digits of the total.
  double total = 0.0;
  for (const BranchFigures& b : branches) total += b.distance;
  return total;
}

std::pair<int, int> CompletionShare(const BranchFigures& b, const AddedJoints& added) {
  auto count = [](const std::vector<std::pair<int, int>>& list,
                  const std::vector<std::pair<int, int>>& joints) {
    int n = 0;
    // Binary search needs the joints sorted as pairs, and each written with its smaller extremity
    // first like the lists here; a joint stored as (y, x) would not be found.
    for (const auto& joint : list) n += std::binary_search(joints.begin(), joints.end(), joint) ? 1 : 0;
    return n;
  };
  // Made adjacencies exist in the child and broken ones in the parent, so each list is looked up
  // in the joints of the node that has them. With made (-2, 1) and (3, 4) and only (-2, 1) added
  // to the child, the first figure is 1.
  return {count(b.madeList, added[b.child]), count(b.brokenList, added[b.parent])};
}

std::string BranchTable(const Reconstruction& r, const std::vector<BranchFigures>& branches, bool tsv,
                        const AddedJoints* added) {
  std::vector<std::string> header = {"parent",
                                     "child",
                                     "distance",
                                     "genes_lost",
                                     "genes_gained",
                                     "adj_broken",
                                     "adj_made",
                                     "rearrangements",
                                     "indels",
                                     "child_runs",
                                     "parent_runs",
                                     "component_distance",
                                     "unmarked_pairs",
                                     "clean_cycles",
                                     "odd_ends",
                                     "marked_path_corrections",
                                     "child_marked_components",
                                     "child_only_chromosomes"};
  // After the completion, its share of the made and broken adjacencies follows them.
  const size_t completionAt = 7;
  // Index 7 is the place just after adj_made. The header must be widened before it is copied into
  // rows, and the total line below takes its width from it.
  if (added != nullptr) {
    header.insert(header.begin() + completionAt, {"adj_made_completion", "adj_broken_completion"});
  }
  std::vector<std::vector<std::string>> rows = {header};
  for (const BranchFigures& b : branches) {
    const DistanceCounters& c = b.counters;
    rows.push_back({r.nodeName[b.parent], r.nodeName[b.child], FormatCost(b.distance),
                    std::to_string(b.genesLost.size()), std::to_string(b.genesGained.size()),
                    std::to_string(b.brokenList.size()), std::to_string(b.madeList.size()),
                    std::to_string(b.rearrangements), std::to_string(b.indels),
                    std::to_string(c.childRunCount), std::to_string(c.parentRunCount),
                    std::to_string(c.componentDistance), std::to_string(c.unmarkedPairCount),
                    std::to_string(c.cleanCycleCount), std::to_string(c.oddEndCount),
                    std::to_string(c.markedPathCorrection), std::to_string(c.childMarkedComponentCount),
                    std::to_string(c.childOnlyChromosomeCount)});
    if (added != nullptr) {
      const auto [made, broken] = CompletionShare(b, *added);
      // Inserted at the same index as the two headings and in their order, made before broken,
      // although the plain columns have broken first.
      rows.back().insert(rows.back().begin() + completionAt, {std::to_string(made), std::to_string(broken)});
    }
  }
  // Only the distance is summed; the other cells stay empty but are present, so the line is as
  // wide as the rest.
  std::vector<std::string> total(header.size(), "");
  total[0] = "total";
  total[2] = FormatCost(TotalOf(branches));
  rows.push_back(total);
  // People get the first columns; the counts the distance is made of are for the TSV.
  return FormatTable(rows, tsv, tsv ? header.size() : added != nullptr ? 11 : 9);
}

}  // namespace ancestral
