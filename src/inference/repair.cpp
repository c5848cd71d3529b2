#include <cstdlib>

#include "inference/inference.h"

namespace ancestral {

namespace {

// Thins every extremity of every internal node to at most one adjacency, on present genes.
void ExtremityRepair(const TreeModel& tree, double adjacencyPenalty, NodeTables& tables,
                     StructureStore& structures) {
  const int K = tables.geneCount;
  for (int n : tree.internalNodes) {
    int32_t* absence = structures.Absence(n);
    const bool dense = DenseMatrix(tables, n);
    const auto unjoin = [&](int a, int b) {
      tables.SetCell(n, a, b, 0);
      tables.SetCell(n, b, a, 0);
    };
    for (int a = -K; a <= K; ++a) {
      if (a == 0) continue;
      int held = 0;  // extremities are never 0, so 0 means none
      int lastDropped = 0;
      auto meet = [&](int b) {
        if (held != 0) {
          unjoin(a, held);
          unjoin(a, b);
          held = 0;
          lastDropped = b;
        } else {
          held = b;
        }
      };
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
      if (held == 0 && lastDropped > 0 && adjacencyPenalty > 0.0) {
        tables.SetCell(n, a, lastDropped, 1);
        tables.SetCell(n, lastDropped, a, 1);
        held = lastDropped;
      }
      if (absence[std::abs(a)] == 1 && held != 0) {
        absence[std::abs(a)] = 0;
        if (!(adjacencyPenalty > 0.0)) unjoin(a, held);
      }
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
