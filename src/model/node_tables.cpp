/*
 * Builds the per-node tables of the tree and turns chromosomes into partner rows, where row[i] is
 * the gene end joined to i, or 0. Gene ends are signed numbers from -K to K, so row pointers point
 * at the middle of their row and take negative indexes. MakeNodeTables and MakeStructureStore size
 * and zero the storage; SetUpLeavesAndWeights relies on that and then fills leaf rows, heights,
 * branch weights and the sorted candidate joins. BuildPartnerRow reads rows back out of the
 * matrices, by way of those candidates unless a node is dense.
 */
#include "model/node_tables.h"

#include <algorithm>
#include <array>

namespace ancestral {

NodeTables MakeNodeTables(const TreeModel& tree, int geneCount) {
  NodeTables t;
  t.geneCount = geneCount;
  // One column for each number from -K to K. With 40 genes the width is 81, and a row of bits
  // takes (81 + 63) / 64 = 2 words.
  t.width = 2 * geneCount + 1;
  const int slots = tree.lastIndex + 1;
  t.matrixSlot.assign(slots, -1);
  int used = 0;
  for (int i = 0; i < slots; ++i) {
    // Only internal nodes get a matrix, numbered in index order; the others keep -1.
    if (tree.nodeKind[i] == kInternalNode) t.matrixSlot[i] = used++;
  }
  t.rowWords = (t.width + 63) / 64;
  t.adjacency.assign(static_cast<size_t>(used) * t.width * t.rowWords, 0);
  t.denseSlot.assign(static_cast<size_t>(used), kAnyCells);
  t.candidatePartnerStart.assign(static_cast<size_t>(t.width) + 1, 0);
  t.nodeHeight.assign(slots, 0);
  t.branchWeight.assign(slots, 0.0);
  return t;
}

StructureStore MakeStructureStore(int nodeSlots, int geneCount) {
  StructureStore s;
  s.geneCount = geneCount;
  s.width = 2 * geneCount + 1;
  s.partner.assign(static_cast<size_t>(nodeSlots) * s.width, 0);
  // One entry more than there are genes, so that gene g sits at index g; entry 0 is unused.
  s.absence.assign(static_cast<size_t>(nodeSlots) * (geneCount + 1), 0);
  return s;
}

void BuildPartnerRow(const NodeTables& tables, int node, StructureStore& store) {
  const int K = tables.geneCount;
  int32_t* row = store.Partner(node);
  std::fill(row - K, row + K + 1, 0);
  // Without a dense matrix only the candidate joins are looked up, which requires the candidate
  // lists to be built already.
  if (!DenseMatrix(tables, node)) {
    for (int i = -K; i <= K; ++i) {
      const auto [first, last] = CandidatePartners(tables, i);
      for (const int* j = first; j != last; ++j) {
        if (tables.Cell(node, i, *j) == 1) {
          row[i] = *j;
          row[*j] = i;
        }
      }
    }
    return;
  }
  for (int i = -K; i <= K; ++i) {
    if (i == 0) continue;
    // The search resumes at j + 1, so NextCell is asked for K + 1 when column K is set. If a row
    // has several cells set, later writes win.
    for (int j = tables.NextCell(node, i, -K); j <= K; j = tables.NextCell(node, i, j + 1)) {
      if (j != 0) {
        row[i] = j;
        row[j] = i;
      }
    }
  }
}

void BuildPartnerArrays(const TreeModel& tree, const NodeTables& tables, int kind, StructureStore& store) {
  for (int n : kind == kInternalNode ? tree.internalNodes : tree.leaves) BuildPartnerRow(tables, n, store);
}

double BranchWeightOf(int heightDifference, double base) {
  // With base 8, a height difference of 1 gives 8 / 8 = 1 and a difference of 3 gives 8 / 10 =
  // 0.8.
  return base / (heightDifference + base - 1.0);
}

// Counts up to the first empty chromosome, except that an empty one in first place is counted.
// Gene counts 0, 3, 0, 5 give 2, so the last is not read.
size_t ReadChromosomeCount(const std::vector<Chromosome>& block) {
  size_t count = 0;
  while (count < block.size() && !(count > 0 && block[count].genes.empty())) ++count;
  return count;
}

namespace {

// The joins of one chromosome, both orders of each: (x[k-1], -x[k]) and (-x[k], x[k-1]), then
// the closing join of a circular one.
void JoinLeafChromosome(const Chromosome& chromosome, std::vector<std::pair<int, int>>& cells) {
  // Genes 1 2 -3 give (1, -2) and (2, 3) with their reverses; a circular one adds (-3, -1) and its
  // reverse.
  const std::vector<int>& x = chromosome.genes;
  if (x.empty()) return;
  for (size_t k = 1; k < x.size(); ++k) {
    cells.emplace_back(x[k - 1], -x[k]);
    cells.emplace_back(-x[k], x[k - 1]);
  }
  if (chromosome.circular) {
    cells.emplace_back(x.back(), -x.front());
    cells.emplace_back(-x.front(), x.back());
  }
}

}  // namespace

std::vector<std::pair<int, int>> LeafAdjacencyCells(const std::vector<Chromosome>& block) {
  std::vector<std::pair<int, int>> cells;
  for (size_t c = 0; c < ReadChromosomeCount(block); ++c) JoinLeafChromosome(block[c], cells);
  return cells;
}

void PartnerRowFromCells(std::vector<std::pair<int, int>> cells, int geneCount, int32_t* row) {
  // Sorting makes the result independent of the order of the cells. When an end has several
  // partners the last write stays: 1 joined to 2 and to 3 ends with row[1] = 3, while row[2] is
  // still 1.
  std::sort(cells.begin(), cells.end());
  cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
  std::fill(row - geneCount, row + geneCount + 1, 0);
  for (const auto& [i, j] : cells) {
    row[i] = j;
    row[j] = i;
  }
}

// Uses the whole list, without the cut of ReadChromosomeCount. Gene numbers must lie within 1 to
// geneCount, as they index `absence` directly.
void RowsOfChromosomes(const std::vector<Chromosome>& chromosomes, int geneCount, int32_t* partner,
                       int32_t* absence) {
  std::fill(absence + 1, absence + geneCount + 1, 1);
  std::vector<std::pair<int, int>> cells;
  for (const Chromosome& c : chromosomes) {
    for (int g : c.genes) absence[std::abs(g)] = 0;
    JoinLeafChromosome(c, cells);
  }
  PartnerRowFromCells(std::move(cells), geneCount, partner);
}

// A binary search, so leafCandidates must be sorted. They are stored with i < j; a pair given the
// other way round yields -1.
int LeafCandidateIndex(const NodeTables& tables, int i, int j) {
  const auto& c = tables.leafCandidates;
  const auto at = std::lower_bound(c.begin(), c.end(), std::pair<int, int>{i, j});
  return at != c.end() && *at == std::pair<int, int>{i, j} ? static_cast<int>(at - c.begin()) : -1;
}

void SetUpLeavesAndWeights(const TreeModel& tree, const GenomeModel& genome, const RunConstants& constants,
                           NodeTables& tables, StructureStore& structures) {
  const int K = tables.geneCount;
  std::vector<uint8_t> seen(K + 1);
  size_t species = 0;
  // Every leaf's joins (i, j), i < j, with the leaf: sorted, they are the candidates in order.
  std::vector<std::array<int, 3>> held;
  // One walk in index order: the leaves met take the genome blocks in turn, and a closing mark
  // computes its node from the heights of the children, which must be set by then.
  for (int i = 0; i <= tree.lastIndex; ++i) {
    const int kind = tree.nodeKind[i];
    if (kind == kLeafNode) {
      std::fill(seen.begin(), seen.end(), 0);
      std::vector<std::pair<int, int>> cells;
      // A leaf without a block gets no joins, and its genes are all marked absent.
      if (species < genome.blocks.size()) {
        const std::vector<Chromosome>& block = genome.blocks[species];
        for (size_t c = 0; c < ReadChromosomeCount(block); ++c) {
          for (int g : block[c].genes) seen[std::abs(g)] = 1;
        }
        cells = LeafAdjacencyCells(block);
        for (const auto& [a, b] : cells) {
          // Both orders are in `cells`, so one is kept. A join of an end with itself, as from 1
          // followed by -1, is no candidate.
          if (a < b) held.push_back({a, b, i});
        }
      }
      PartnerRowFromCells(std::move(cells), K, structures.Partner(i));
      int32_t* absence = structures.Absence(i);
      for (int g = 1; g <= K; ++g) {
        if (!seen[g]) absence[g] = 1;
      }
      ++species;
    } else if (kind == kClosingMark) {
      const int o = tree.closedNode[i];
      int highest = 0;
      for (int c : tree.childList[o]) highest = std::max(highest, tables.nodeHeight[c]);
      // Children of heights 0 and 2 give height 3, hence differences 3 and 1 for their branch
      // weights.
      tables.nodeHeight[o] = 1 + highest;
      for (int c : tree.childList[o]) {
        tables.branchWeight[c] =
            BranchWeightOf(tables.nodeHeight[o] - tables.nodeHeight[c], constants.branchWeightBase);
      }
    }
  }
  std::sort(held.begin(), held.end());
  held.erase(std::unique(held.begin(), held.end()), held.end());
  tables.leafCandidates.clear();
  // Holders of candidate k lie from leafHolderStart[k] up to leafHolderStart[k + 1]. Joins (1, 2)
  // in leaves 4 and 7 and (1, 3) in leaf 4 give holders 4 7 4 and starts 0 2 3.
  tables.leafHolderStart.assign(1, 0);
  tables.leafHolders.clear();
  for (size_t k = 0; k < held.size(); ++k) {
    const auto [a, b, leaf] = held[k];
    if (k == 0 || a != held[k - 1][0] || b != held[k - 1][1]) {
      if (k > 0) tables.leafHolderStart.push_back(static_cast<int>(tables.leafHolders.size()));
      tables.leafCandidates.emplace_back(a, b);
    }
    tables.leafHolders.push_back(leaf);
  }
  if (!held.empty()) tables.leafHolderStart.push_back(static_cast<int>(tables.leafHolders.size()));
  std::vector<std::pair<int, int>> partners;  // (a, b), both orders of every candidate
  for (const auto& [a, b] : tables.leafCandidates) {
    partners.emplace_back(a, b);
    partners.emplace_back(b, a);
  }
  std::sort(partners.begin(), partners.end());
  tables.candidatePartnerStart.assign(static_cast<size_t>(tables.width) + 1, 0);
  tables.candidatePartners.clear();
  for (const auto& [a, b] : partners) {
    // Counted one place ahead, so the running sum below turns counts into starts. With K = 2 and
    // the candidate (-1, 2), the counts 0 0 1 0 0 1 become 0 0 1 1 1 2.
    ++tables.candidatePartnerStart[static_cast<size_t>(a + K) + 1];
    tables.candidatePartners.push_back(b);
  }
  for (size_t e = 1; e < tables.candidatePartnerStart.size(); ++e) {
    tables.candidatePartnerStart[e] += tables.candidatePartnerStart[e - 1];
  }
}

}  // namespace ancestral
