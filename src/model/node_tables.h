// Per-node tables, sized once from the input.
//
// Extremities: gene g has the head +g and the tail -g. Rows indexed by extremity run over
// -K..K (K the gene count); the accessors return a pointer to entry 0 so that row[x] works
// for negative x. Entry 0 is never a partner.
#pragma once
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "input/genome_model.h"
#include "input/tree_model.h"
#include "model/constants.h"

namespace ancestral {

// Per internal node, its adjacency matrix; per node (not per closing mark), its height above the
// leaves and the weight of the branch up to its parent. A leaf's joins are few (at most one per
// extremity but for repeated genes), so they are kept as the candidates they make, not as a matrix
// of (2K + 1)^2 bits.
struct NodeTables {
  int geneCount = 0;
  int width = 1;                    // 2K + 1
  int rowWords = 1;                 // 64-bit words of one matrix row
  std::vector<int> matrixSlot;      // node index -> matrix slot of an internal node, -1 otherwise
  std::vector<uint64_t> adjacency;  // per slot, width rows of width bits (rowWords words each); 1 = joined
  std::vector<int> nodeHeight;
  std::vector<double> branchWeight;  // weight of the branch up to the parent; root 0.0
  // Pairs (i, j), i < j, that some leaf has, ascending: the only candidates whose leaf states
  // differ. The leaves that have candidate k are leafHolders[leafHolderStart[k]] up to
  // leafHolderStart[k + 1], ascending.
  std::vector<std::pair<int, int>> leafCandidates;
  std::vector<int> leafHolderStart{0};
  std::vector<int> leafHolders;
  // Per extremity a (at a + K), ascending: the b for which (a, b) or (b, a) is a leaf candidate,
  // candidatePartners[candidatePartnerStart[a + K]] up to candidatePartnerStart[a + K + 1].
  std::vector<int> candidatePartnerStart;
  std::vector<int> candidatePartners;
  // Per matrix slot, which cells may be set: kCandidateCells, kAnyCells (set by hand, or
  // repaired after a fill), or kFilledCells (every cell but 0's, the diagonal and the leaf
  // candidates inferred absent). A matrix has (2K + 1)^2 cells, of which the inference sets a few
  // per extremity unless it fills it: the first kind is inferred, repaired and read by the leaf
  // candidates' cells alone, and the last repaired from those cells and the rows' lengths, each in
  // the same order as row by row.
  std::vector<uint8_t> denseSlot;

  // The words of row a (an extremity -K..K); bit b + K of the row is the cell (a, b). Bits past
  // the width stay 0.
  uint64_t* Row(int node, int a) {
    return adjacency.data() +
           (static_cast<size_t>(matrixSlot[node]) * width + static_cast<size_t>(a + geneCount)) * rowWords;
  }
  const uint64_t* Row(int node, int a) const { return const_cast<NodeTables*>(this)->Row(node, a); }
  uint8_t Cell(int node, int a, int b) const {
    const int c = b + geneCount;
    return static_cast<uint8_t>(Row(node, a)[c >> 6] >> (c & 63) & 1);
  }
  void SetCell(int node, int a, int b, int value) {
    const int c = b + geneCount;
    const uint64_t bit = uint64_t{1} << (c & 63);
    uint64_t& word = Row(node, a)[c >> 6];
    word = value != 0 ? word | bit : word & ~bit;
  }
  // The first extremity b >= from with the cell (a, b) set, or K + 1 when there is none.
  int NextCell(int node, int a, int from) const {
    const uint64_t* row = Row(node, a);
    int c = from + geneCount;
    if (c >= width) return geneCount + 1;
    int k = c >> 6;
    uint64_t word = row[k] & (~uint64_t{0} << (c & 63));
    while (word == 0) {
      if (++k == rowWords) return geneCount + 1;
      word = row[k];
    }
    return k * 64 + __builtin_ctzll(word) - geneCount;
  }
};

enum MatrixCells : uint8_t { kCandidateCells = 0, kAnyCells = 1, kFilledCells = 2 };

inline uint8_t& MatrixCellsOf(NodeTables& tables, int node) {
  return tables.denseSlot[static_cast<size_t>(tables.matrixSlot[node])];
}

// Whether the matrix of internal node `node` may have cells set beyond the leaf candidates'.
inline bool DenseMatrix(const NodeTables& tables, int node) {
  return tables.denseSlot[static_cast<size_t>(tables.matrixSlot[node])] != kCandidateCells;
}

// The b of extremity a's leaf candidates, ascending, as [first, last).
inline std::pair<const int*, const int*> CandidatePartners(const NodeTables& tables, int a) {
  const int* base = tables.candidatePartners.data();
  const size_t at = static_cast<size_t>(a + tables.geneCount);
  return {base + tables.candidatePartnerStart[at], base + tables.candidatePartnerStart[at + 1]};
}

// The index of candidate (i, j), i < j, in leafCandidates, or -1 when no leaf has it.
int LeafCandidateIndex(const NodeTables& tables, int i, int j);

// Slot 0 of an absence row: how many genes the node has (kept for internal nodes).
constexpr int kPresentCount = 0;

// A structure for every node slot: its partner row (entries -K..K: the extremity joined to x,
// 0 = free) and its absence row (slot kPresentCount: an internal node's gene count; slots 1..K:
// 1 = absent).
struct StructureStore {
  int geneCount = 0;
  int width = 1;
  std::vector<int32_t> partner;
  std::vector<int32_t> absence;

  int32_t* Partner(int node) { return partner.data() + static_cast<size_t>(node) * width + geneCount; }
  const int32_t* Partner(int node) const {
    return partner.data() + static_cast<size_t>(node) * width + geneCount;
  }
  int32_t* Absence(int node) { return absence.data() + static_cast<size_t>(node) * (geneCount + 1); }
  const int32_t* Absence(int node) const {
    return absence.data() + static_cast<size_t>(node) * (geneCount + 1);
  }
  int32_t& PresentCount(int node) { return Absence(node)[kPresentCount]; }
  int32_t PresentCount(int node) const { return Absence(node)[kPresentCount]; }
};

// Zeroed tables for the tree's nodes and K genes.
NodeTables MakeNodeTables(const TreeModel& tree, int geneCount);
StructureStore MakeStructureStore(int nodeSlots, int geneCount);

// Rebuilds the partner row of `node` from its matrix: for i, then j, from -K to K, a cell
// equal to 1 sets row[i] = j and then row[j] = i (the last write wins for a non-pairing).
void BuildPartnerRow(const NodeTables& tables, int node, StructureStore& store);
// BuildPartnerRow for every node of the given kind (internal nodes or leaves).
void BuildPartnerArrays(const TreeModel& tree, const NodeTables& tables, int kind, StructureStore& store);

// How many chromosomes of a species block the leaf set-up reads: up to the first empty one after
// the first.
size_t ReadChromosomeCount(const std::vector<Chromosome>& block);

// The joined cells (a, b) a leaf's matrix gets from its block, both orders of every join.
std::vector<std::pair<int, int>> LeafAdjacencyCells(const std::vector<Chromosome>& block);

// The partner row that BuildPartnerRow makes of a matrix whose joined cells are `cells`: the
// same scan order, so the same last write wins where the cells are not a pairing.
void PartnerRowFromCells(std::vector<std::pair<int, int>> cells, int geneCount, int32_t* row);

// The rows of a genome given as its chromosomes: absence flags 1..K (slot 0 untouched) and the
// partner row that BuildPartnerRow makes of their joins.
void RowsOfChromosomes(const std::vector<Chromosome>& chromosomes, int geneCount, int32_t* partner,
                       int32_t* absence);

// 8 / (d + 7) for the default base: the weight of a branch spanning d levels.
double BranchWeightOf(int heightDifference, double base);

// Leaf set-up: the k-th leaf (by index) takes species block k. Fills the leaves' absence and
// partner rows (in `structures`), every nodeHeight and branchWeight, and the leaf candidates with
// the leaves that have each.
// A leaf without a block, or whose block has no chromosome, lacks every gene.
void SetUpLeavesAndWeights(const TreeModel& tree, const GenomeModel& genome, const RunConstants& constants,
                           NodeTables& tables, StructureStore& structures);

}  // namespace ancestral
