#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "inference/inference.h"

namespace ancestral {

namespace {

// One row a's scan in the repair: its cells, met in order, are held one at a time and dropped in
// pairs; at the end a row that dropped its last cell joins it again (for p > 0, a positive one),
// and an absent gene that keeps a cell is given back (its cell dropped for p = 0).
struct RowScan {
  int a = 0;
  int held = 0;  // extremities are never 0, so 0 means none
  int lastDropped = 0;
};

template <class Unjoin>
void MeetCell(RowScan& scan, int b, Unjoin&& unjoin) {
  if (scan.held != 0) {
    unjoin(scan.a, scan.held);
    unjoin(scan.a, b);
    scan.held = 0;
    scan.lastDropped = b;
  } else {
    scan.held = b;
  }
}

template <class Join, class Unjoin>
void EndRow(RowScan& scan, double adjacencyPenalty, int32_t* absence, Join&& join, Unjoin&& unjoin) {
  if (scan.held == 0 && scan.lastDropped > 0 && adjacencyPenalty > 0.0) {
    join(scan.a, scan.lastDropped);
    scan.held = scan.lastDropped;
  }
  if (absence[std::abs(scan.a)] == 1 && scan.held != 0) {
    absence[std::abs(scan.a)] = 0;
    if (!(adjacencyPenalty > 0.0)) unjoin(scan.a, scan.held);
  }
}

// ExtremityRepair of a filled matrix, without reading its rows. At row a's turn, its cells are
// those to the rows before it that the repair left set (each row keeps one at most, but for a
// join made again by a later row), then every cell to a later row but the leaf candidates
// inferred absent. The scan drops cells in pairs, so of the latter only how many there are, the
// first and the last matter. `kept` holds the cells left set, both ways (per extremity, at e + K);
// they are written into the matrix at the end.
void RepairFilled(int n, double adjacencyPenalty, NodeTables& tables, int32_t* absence,
                  std::vector<std::vector<int>>& kept) {
  const int K = tables.geneCount;
  kept.resize(static_cast<size_t>(tables.width));
  for (std::vector<int>& k : kept) k.clear();
  auto row = [&](int e) -> std::vector<int>& { return kept[static_cast<size_t>(e + K)]; };
  auto join = [&](int a, int b) {
    row(a).push_back(b);
    row(b).push_back(a);
  };
  auto unjoin = [&](int a, int b) {
    for (auto [from, to] : {std::pair{a, b}, std::pair{b, a}}) {
      std::vector<int>& r = row(from);
      r.erase(std::find(r.begin(), r.end(), to));
    }
  };
  std::vector<int> before;
  for (int a = -K; a <= K; ++a) {
    if (a == 0) continue;
    RowScan scan{a};
    before = row(a);  // ascending: the rows before are met in order
    for (int b : before) MeetCell(scan, b, unjoin);
    // The cells to later rows (untouched so far): every b in (a, K] but 0 and those inferred absent.
    long later = K - a - (a < 0 ? 1 : 0);
    const auto [first, last] = CandidatePartners(tables, a);
    for (const int* b = first; b != last; ++b) later -= *b > a && tables.Cell(n, a, *b) == 0;
    if (later > 0) {
      if (scan.held != 0) {  // it pairs with the first of them, which holds no kept cell
        int lowest = a + 1;
        while (lowest == 0 || tables.Cell(n, a, lowest) == 0) ++lowest;
        unjoin(a, scan.held);
        scan.held = 0;
        scan.lastDropped = lowest;
        --later;
      }
      int highest = K;
      while (highest == 0 || tables.Cell(n, a, highest) == 0) --highest;
      if (later % 2 == 1) {
        scan.held = highest;
        join(a, highest);
      } else if (later > 0) {
        scan.lastDropped = highest;
      }
    }
    EndRow(scan, adjacencyPenalty, absence, join, unjoin);
  }
  const int words = tables.rowWords;
  for (int a = -K; a <= K; ++a) {
    uint64_t* cells = tables.Row(n, a);
    std::fill(cells, cells + words, 0);
  }
  for (int a = -K; a <= K; ++a) {
    for (int b : row(a)) tables.SetCell(n, a, b, 1);
  }
  MatrixCellsOf(tables, n) = kAnyCells;
}

// Thins every extremity of every internal node to at most one adjacency, on present genes.
void ExtremityRepair(const TreeModel& tree, double adjacencyPenalty, NodeTables& tables,
                     StructureStore& structures) {
  const int K = tables.geneCount;
  std::vector<std::vector<int>> kept;
  for (int n : tree.internalNodes) {
    int32_t* absence = structures.Absence(n);
    if (MatrixCellsOf(tables, n) == kFilledCells) {
      RepairFilled(n, adjacencyPenalty, tables, absence, kept);
      continue;
    }
    const bool dense = DenseMatrix(tables, n);
    const auto join = [&](int a, int b) {
      tables.SetCell(n, a, b, 1);
      tables.SetCell(n, b, a, 1);
    };
    const auto unjoin = [&](int a, int b) {
      tables.SetCell(n, a, b, 0);
      tables.SetCell(n, b, a, 0);
    };
    for (int a = -K; a <= K; ++a) {
      if (a == 0) continue;
      RowScan scan{a};
      auto meet = [&](int b) { MeetCell(scan, b, unjoin); };
      // The row is read afresh at each step: dropping changes it behind the scan only. Where only
      // the leaf candidates' cells can be set, those are the row's cells to read, in order.
      if (dense) {
        for (int b = tables.NextCell(n, a, -K); b <= K; b = tables.NextCell(n, a, b + 1)) meet(b);
      } else {
        const auto [first, last] = CandidatePartners(tables, a);
        for (const int* b = first; b != last; ++b) {
          if (tables.Cell(n, a, *b) == 1) meet(*b);
        }
      }
      EndRow(scan, adjacencyPenalty, absence, join, unjoin);
    }
  }
}

// Gives a node every gene that all of its children have (one pass, parents first).
void GeneRestore(const TreeModel& tree, StructureStore& structures) {
  const int K = structures.geneCount;
  for (int n : tree.internalNodes) {
    int32_t* absence = structures.Absence(n);
    for (int g = 1; g <= K; ++g) {
      if (absence[g] != 1) continue;
      bool everyChildHasIt = true;
      for (int c : tree.childList[n]) {
        if (structures.Absence(c)[g] != 0) {
          everyChildHasIt = false;
          break;
        }
      }
      if (everyChildHasIt) absence[g] = 0;
    }
  }
}

// Every internal node's gene count into slot 0; returns their sum.
int RecountGenes(const TreeModel& tree, StructureStore& structures) {
  const int K = structures.geneCount;
  int total = 0;
  for (int n : tree.internalNodes) structures.PresentCount(n) = 0;
  for (int g = 1; g <= K; ++g) {
    for (int n : tree.internalNodes) {
      int32_t* absence = structures.Absence(n);
      if (absence[g] == 0) {
        ++absence[kPresentCount];
        ++total;
      }
    }
  }
  return total;
}

}  // namespace

int RepairStructures(const TreeModel& tree, double adjacencyPenalty, NodeTables& tables,
                     StructureStore& structures) {
  ExtremityRepair(tree, adjacencyPenalty, tables, structures);
  GeneRestore(tree, structures);
  return RecountGenes(tree, structures);
}

int InferStartingStructures(const TreeModel& tree, const RunConstants& constants, const SweepSetting& setting,
                            NodeTables& tables, TwoStateScratch& scratch, StructureStore& structures) {
  InferAdjacencies(tree, constants, setting.adjacencyPenalty, tables, scratch);
  InferGeneContent(tree, constants, setting.contentPenalty, tables, structures, scratch);
  const int totalGeneCount = RepairStructures(tree, setting.adjacencyPenalty, tables, structures);
  BuildPartnerArrays(tree, tables, kInternalNode, structures);
  return totalGeneCount;
}

}  // namespace ancestral
