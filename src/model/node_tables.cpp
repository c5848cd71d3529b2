#include "model/node_tables.h"

#include <algorithm>

namespace ancestral {

NodeTables MakeNodeTables(const TreeModel& tree, int geneCount) {
  NodeTables t;
  t.geneCount = geneCount;
  t.width = 2 * geneCount + 1;
  const int slots = tree.lastNode + 1;
  t.matrixSlot.assign(slots, -1);
  int used = 0;
  for (int i = 0; i < slots; ++i) {
    if (tree.IsNode(i)) t.matrixSlot[i] = used++;
  }
  t.adjacency.assign(static_cast<size_t>(used) * t.width * t.width, 0);
  t.nodeHeight.assign(slots, 0);
  t.branchWeight.assign(slots, 0.0);
  return t;
}

StructureStore MakeStructureStore(int nodeSlots, int geneCount) {
  StructureStore s;
  s.geneCount = geneCount;
  s.width = 2 * geneCount + 1;
  s.partner.assign(static_cast<size_t>(nodeSlots) * s.width, 0);
  s.absence.assign(static_cast<size_t>(nodeSlots) * (geneCount + 1), 0);
  return s;
}

void BuildPartnerRow(const NodeTables& tables, int node, StructureStore& store) {
  const int K = tables.geneCount;
  int32_t* row = store.Partner(node);
  std::fill(row - K, row + K + 1, 0);
  const uint8_t* m = tables.Matrix(node);
  for (int i = -K; i <= K; ++i) {
    if (i == 0) continue;
    const uint8_t* cells = m + static_cast<ptrdiff_t>(i) * tables.width;
    for (int j = -K; j <= K; ++j) {
      if (j != 0 && cells[j] == 1) {
        row[i] = j;
        row[j] = i;
      }
    }
  }
}

void BuildPartnerArrays(const TreeModel& tree, const NodeTables& tables, int kind, StructureStore& store) {
  for (int n = 0; n <= tree.lastNode; ++n) {
    if (tree.nodeKind[n] == kind) BuildPartnerRow(tables, n, store);
  }
}

double BranchWeightOf(int heightDifference, double base) {
  return base / (heightDifference + base - 1.0);
}

namespace {

void JoinLeafChromosome(const Chromosome& chromosome, NodeTables& tables, int leaf,
                        std::vector<uint8_t>& seen) {
  const std::vector<int>& x = chromosome.genes;
  if (x.empty()) return;
  for (size_t k = 0; k < x.size(); ++k) {
    if (k > 0) {
      tables.Cell(leaf, x[k - 1], -x[k]) = 1;
      tables.Cell(leaf, -x[k], x[k - 1]) = 1;
    }
    seen[std::abs(x[k])] = 1;
  }
  if (chromosome.circular) {
    tables.Cell(leaf, x.back(), -x.front()) = 1;
    tables.Cell(leaf, -x.front(), x.back()) = 1;
  }
}

}  // namespace

void SetUpLeaves(const TreeModel& tree, const GenomeModel& genome, const RunConstants& constants,
                 NodeTables& tables, StructureStore& structures) {
  const int K = tables.geneCount;
  std::vector<uint8_t> seen(K + 1);
  size_t species = 0;
  std::vector<int> leaves;
  for (int i = 0; i <= tree.lastNode; ++i) {
    const int kind = tree.nodeKind[i];
    if (kind == kLeafNode) {
      leaves.push_back(i);
      std::fill(seen.begin(), seen.end(), 0);
      if (species < genome.blocks.size()) {
        const std::vector<Chromosome>& block = genome.blocks[species];
        // Slots are read up to the first empty one after slot 1.
        for (size_t c = 0; c < block.size(); ++c) {
          if (c > 0 && block[c].genes.empty()) break;
          JoinLeafChromosome(block[c], tables, i, seen);
        }
      }
      int32_t* absence = structures.Absence(i);
      for (int g = 1; g <= K; ++g) {
        if (!seen[g]) absence[g] = 1;
      }
      ++species;
    } else if (kind == kClosingMark) {
      const int o = tree.closedNode[i];
      int highest = 0;
      for (int c : tree.childList[o]) highest = std::max(highest, tables.nodeHeight[c]);
      tables.nodeHeight[o] = 1 + highest;
      for (int c : tree.childList[o]) {
        tables.branchWeight[c] =
            BranchWeightOf(tables.nodeHeight[o] - tables.nodeHeight[c], constants.branchWeightBase);
      }
    }
  }
  BuildPartnerArrays(tree, tables, kLeafNode, structures);
  tables.leafCandidates.clear();
  for (int i = -K; i <= K; ++i) {
    for (int j = i + 1; j <= K; ++j) {
      if (i == 0 || j == 0) continue;
      for (int leaf : leaves) {
        if (tables.Cell(leaf, i, j) == 1) {
          tables.leafCandidates.emplace_back(i, j);
          break;
        }
      }
    }
  }
}

}  // namespace ancestral
