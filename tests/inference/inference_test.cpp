#include "inference/inference.h"

#include <gtest/gtest.h>

#include <random>

#include "support.h"

namespace ancestral {
namespace {

using testing_support::MakeTree;

struct PassResult {
  std::vector<int> states;  // per node index, internal nodes only meaningful
  double s0root, s1root;
  std::vector<uint8_t> c0, c1;
};

// Runs one pass with the given leaf states (by leaf order) and weight 1.0 on every branch.
PassResult RunPass(const std::string& treeText, std::vector<int> leafStates, const TwoStateCosts& costs,
                   std::vector<double> weights = {}) {
  TreeModel tree = MakeTree(treeText);
  if (weights.empty()) weights.assign(tree.lastIndex + 1, 1.0);
  std::vector<int> stateOf(tree.lastIndex + 1, -1);
  size_t k = 0;
  for (int i = 0; i <= tree.lastIndex; ++i)
    if (tree.nodeKind[i] == kLeafNode) stateOf[i] = leafStates[k++];
  TwoStateScratch scratch = MakeTwoStateScratch(tree);
  PassResult r;
  r.states.assign(tree.lastIndex + 1, -1);
  TwoStatePass(
      tree, weights, costs, [&](int leaf) { return stateOf[leaf]; }, [&](int n, int s) { r.states[n] = s; },
      scratch);
  r.s0root = scratch.subtreeCost0[0];
  r.s1root = scratch.subtreeCost1[0];
  r.c0 = scratch.stateChoice0;
  r.c1 = scratch.stateChoice1;
  return r;
}

TEST(TwoStatePass, AdjacencyRootCases) {
  struct Case {
    std::vector<int> leaves;
    double p;
    double s0, s1;
    int root;
  };
  const Case cases[] = {
      {{1, 0}, 0.0, 2.0, 3.0, 0}, {{1, 0}, 0.5, 2.5, 3.0, 0}, {{1, 0}, 1.0, 3.0, 3.0, 0},
      {{1, 0}, 1.5, 3.5, 3.0, 1}, {{1, 1}, 0.0, 4.0, 0.0, 1}, {{1, 1}, 2.0, 6.0, 0.0, 1},
      {{0, 0}, 0.0, 0.0, 6.0, 0}, {{0, 0}, 6.0, 6.0, 6.0, 0}, {{0, 0}, 6.5, 6.5, 6.0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.leaves[0] << c.leaves[1] << " p=" << c.p);
    PassResult r = RunPass("(1,2);", c.leaves, {2.0, 3.0, c.p, 0});
    EXPECT_EQ(r.s0root, c.s0);
    EXPECT_EQ(r.s1root, c.s1);
    EXPECT_EQ(r.states[0], c.root);
  }
}

TEST(TwoStatePass, ExactTieAtAnInternalChildGivesStateZero) {
  struct Case {
    const char* name;
    std::vector<int> leaves;
    TwoStateCosts costs;
    int c0, c1;
  };
  // Node 1 has the single leaf child node 2.
  const Case cases[] = {
      // Leaf in 1: S0 = 2 + p, S1 = 0; keeping 0 against changing (2 + S1) ties at p = 0.
      {"adjacency, tie under a parent in 0", {1, 0}, {2.0, 3.0, 0.0, 0}, 0, 1},
      {"adjacency, no tie", {1, 0}, {2.0, 3.0, 0.5, 0}, 1, 1},
      // Leaf in 0: S0 = 0, S1 = 3; keeping 1 against changing (3 + S0) ties.
      {"tie under a parent in 1", {0, 1}, {3.0, 3.0, 0.0, 0}, 0, 0},
      // Gene content, leaf has the gene: S0 = 0, S1 = 4 + penalty; 4 + 0 = 4 ties at penalty 0.
      {"gene, tie under a parent that lacks it", {0, 0}, {1.0, 4.0, 0.0, 1}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PassResult r = RunPass("((1),2);", c.leaves, c.costs);
    EXPECT_EQ(r.c0[1], c.c0);
    EXPECT_EQ(r.c1[1], c.c1);
  }
}

TEST(TwoStatePass, ChildlessInternalNode) {
  PassResult zero = RunPass("((),1);", {0}, {2.0, 3.0, 0.0, 0});
  EXPECT_EQ(zero.states[1], 0);
  PassResult root = RunPass("();", {}, {2.0, 3.0, 0.5, 0});
  EXPECT_EQ(root.s0root, 0.5);
  EXPECT_EQ(root.s1root, 0.0);
  EXPECT_EQ(root.states[0], 1);
}

TEST(TwoStatePass, GeneContentRootCases) {
  struct Case {
    std::vector<int> leaves;  // 1 = absent
    double penalty;
    int root;
  };
  const Case cases[] = {
      {{0, 1}, 0.0, 0}, {{0, 1}, 3.0, 0}, {{1, 1}, 0.0, 1},
      {{1, 1}, 1.9, 1}, {{1, 1}, 2.0, 0}, {{1, 1}, 2.5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.penalty);
    EXPECT_EQ(RunPass("(1,2);", c.leaves, {1.0, 4.0, c.penalty, 1}).states[0], c.root);
  }
}

// A fixture of a whole run's tables on a small input.
struct InferenceFixture {
  TreeModel tree;
  GenomeModel genome;
  NodeTables tables;
  StructureStore structures;
  TwoStateScratch scratch;
  RunConstants constants = RunConstants{};

  InferenceFixture(const std::string& treeText, const std::vector<std::string>& lines)
      : tree(MakeTree(treeText)) {
    ParseChromosomes(lines, genome);
    tables = MakeNodeTables(tree, genome.GeneCount());
    structures = MakeStructureStore(tree.lastIndex + 1, genome.GeneCount());
    SetUpLeavesAndWeights(tree, genome, constants, tables, structures);
    scratch = MakeTwoStateScratch(tree);
  }
};

TEST(InferAdjacencies, ShortcutGivesExactlyEveryCandidatesResult) {
  std::mt19937 random(7);
  const char* trees[] = {"((1,2),3);", "(1,(2,(3,4)),5);", "((1),2,(3,4,5));", "(((1,2),(3,4)),((5,6),7));"};
  for (const char* treeText : trees) {
    for (int trial = 0; trial < 4; ++trial) {
      // Random species over 6 genes.
      std::vector<std::string> lines;
      int leaves = 0;
      for (const char* c = treeText; *c; ++c) leaves += (*c >= '1' && *c <= '9');
      for (int s = 0; s < leaves; ++s) {
        if (s > 0) lines.push_back("*");
        std::string line;
        for (int g = 1; g <= 6; ++g) {
          if (random() % 4 == 0) continue;
          line += (random() % 2 ? " +g" : " -g") + std::to_string(g);
          if (random() % 3 == 0) line += random() % 2 ? " C" : " L", lines.push_back(line), line.clear();
        }
        lines.push_back(line + " L");
      }
      InferenceFixture a(treeText, lines), b(treeText, lines);
      for (double p : {0.0, 0.7, 1.5, 3.0000000000000013}) {
        InferAdjacencies(a.tree, a.constants, p, a.tables, a.scratch);
        InferAdjacenciesEveryCandidate(b.tree, b.constants, p, b.tables, b.scratch);
        ASSERT_EQ(a.tables.adjacency, b.tables.adjacency) << treeText << " p=" << p;
      }
    }
  }
}

// A setting's start from matrices read by the leaf candidates' cells alone is the one read row by
// row, whatever the settings before it (some fill the matrices: p above the cost of a loss).
TEST(InferStartingStructures, CandidateCellsGiveTheRowByRowStart) {
  std::mt19937 random(5);
  const char* trees[] = {"((1,2),3);", "(1,(2,(3,4)),5);", "(((1,2),(3,4)),((5,6),7));"};
  for (const char* treeText : trees) {
    for (int trial = 0; trial < 6; ++trial) {
      std::vector<std::string> lines;
      int leaves = 0;
      for (const char* c = treeText; *c; ++c) leaves += (*c >= '1' && *c <= '9');
      for (int s = 0; s < leaves; ++s) {
        if (s > 0) lines.push_back("*");
        std::string line;
        for (int k = 0; k < 8; ++k) {
          if (random() % 4 == 0) continue;
          line += (random() % 2 ? " +g" : " -g") + std::to_string(1 + random() % 7);
          if (random() % 4 == 0) line += random() % 2 ? " C" : " L", lines.push_back(line), line.clear();
        }
        lines.push_back(line + " L");
      }
      InferenceFixture a(treeText, lines), b(treeText, lines);
      for (double p : {0.0, 0.7, 6.5, 1.5, 0.0, 3.0000000000000013, 9.0, 0.4}) {
        SCOPED_TRACE(std::string(treeText) + " trial " + std::to_string(trial) + " p=" + std::to_string(p));
        const SweepSetting setting{p, 0.5, 0.5 * p};
        const int totalA =
            InferStartingStructures(a.tree, a.constants, setting, a.tables, a.scratch, a.structures);
        // The same steps, every matrix read row by row.
        InferAdjacencies(b.tree, b.constants, p, b.tables, b.scratch);
        InferGeneContent(b.tree, b.constants, setting.contentPenalty, b.tables, b.structures, b.scratch);
        std::fill(b.tables.denseSlot.begin(), b.tables.denseSlot.end(), kAnyCells);
        const int totalB = RepairStructures(b.tree, p, b.tables, b.structures);
        BuildPartnerArrays(b.tree, b.tables, kInternalNode, b.structures);
        ASSERT_EQ(totalA, totalB);
        ASSERT_EQ(a.tables.adjacency, b.tables.adjacency);
        ASSERT_EQ(a.structures.partner, b.structures.partner);
        ASSERT_EQ(a.structures.absence, b.structures.absence);
      }
    }
  }
}

TEST(InferAdjacencies, CellsAreSymmetricAndAbsentWithoutGenes) {
  InferenceFixture f("(1,2);", {"+a +b C", "*", "+a +b L"});
  InferAdjacencies(f.tree, f.constants, 0.0, f.tables, f.scratch);
  EXPECT_EQ(f.tables.Cell(0, 1, -2), 1);
  EXPECT_EQ(f.tables.Cell(0, -2, 1), 1);
  EXPECT_EQ(f.tables.Cell(0, 2, -1), 0);  // one leaf only: p = 0 leaves it absent
  InferAdjacencies(f.tree, f.constants, 1.5, f.tables, f.scratch);
  EXPECT_EQ(f.tables.Cell(0, 2, -1), 1);
  EXPECT_EQ(f.tables.Cell(0, -1, 2), 1);
  // With p above 6.0 a candidate no leaf has is taken too.
  InferAdjacencies(f.tree, f.constants, 6.5, f.tables, f.scratch);
  EXPECT_EQ(f.tables.Cell(0, 1, 2), 1);
  EXPECT_EQ(f.tables.Cell(0, 1, 1), 0);
}

// Repair cases on a root with two children whose matrix and flags are set by hand.
struct RepairCase {
  const char* name;
  std::vector<std::pair<int, int>> adjacencies;  // cells set at the root before the repair
  std::vector<int> absentGenes;                  // root's absent genes before the repair
  double p;
  std::vector<std::pair<int, int>> expected;  // a < b pairs left
  std::vector<int> expectedAbsent;
};

TEST(RepairStructures, ExtremityRepairCases) {
  const RepairCase cases[] = {
      {"one partner kept", {{1, -2}}, {}, 0.0, {{-2, 1}}, {}},
      {"two partners p = 0", {{-1, 2}, {-1, 3}}, {}, 0.0, {}, {}},
      {"two partners p > 0, larger positive", {{-1, 2}, {-1, 3}}, {}, 0.5, {{-1, 3}}, {}},
      {"two partners p > 0, larger negative", {{1, -3}, {1, -2}}, {}, 0.5, {}, {}},
      {"three partners", {{-1, -3}, {-1, 2}, {-1, 3}}, {}, 0.0, {{-1, 3}}, {}},
      {"three partners p > 0", {{-1, -3}, {-1, 2}, {-1, 3}}, {}, 0.5, {{-1, 3}}, {}},
      {"absent gene with a partner, p = 0", {{-1, 2}}, {1}, 0.0, {}, {}},
      {"absent gene with a partner, p > 0", {{-1, 2}}, {1}, 0.5, {{-1, 2}}, {}},
      {"absent gene without a partner", {}, {3}, 0.5, {}, {3}},
      {"absent gene, two partners, p > 0", {{-1, -3}, {-1, 2}}, {1}, 0.5, {{-1, 2}}, {}},
  };
  for (const RepairCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Leaves lack every gene so that GeneRestore gives nothing back.
    InferenceFixture f("(1,2);", {"+a +b +c L", "*", "L", "*", "L"});
    f.tables.leafCandidates.clear();
    for (int n : {1, 2})
      for (int g = 1; g <= 3; ++g) f.structures.Absence(n)[g] = 1;
    for (auto [a, b] : c.adjacencies) {
      f.tables.SetCell(0, a, b, 1);
      f.tables.SetCell(0, b, a, 1);
    }
    for (int g : c.absentGenes) f.structures.Absence(0)[g] = 1;
    const int total = RepairStructures(f.tree, c.p, f.tables, f.structures);
    std::vector<std::pair<int, int>> left;
    for (int a = -3; a <= 3; ++a)
      for (int b = a + 1; b <= 3; ++b)
        if (f.tables.Cell(0, a, b) == 1) {
          left.emplace_back(a, b);
          EXPECT_EQ(f.tables.Cell(0, b, a), 1);
        }
    EXPECT_EQ(left, c.expected);
    std::vector<int> absent;
    for (int g = 1; g <= 3; ++g)
      if (f.structures.Absence(0)[g] == 1) absent.push_back(g);
    EXPECT_EQ(absent, c.expectedAbsent);
    EXPECT_EQ(total, 3 - static_cast<int>(absent.size()));
    EXPECT_EQ(f.structures.Absence(0)[0], total);
  }
}

TEST(RepairStructures, GeneRestoreUsesChildrenFlagsAsStageOneLeftThem) {
  // Root 0 with the internal child 1 (whose only child is leaf 2) and leaf 4.
  InferenceFixture f("((1),2);", {"+a L", "*", "+a L"});
  for (int n : {0, 1}) f.structures.Absence(n)[1] = 1;
  // Leaf 4 lacks gene a too, so the root keeps lacking it; node 1 gets it from its only child.
  f.structures.Absence(4)[1] = 1;
  int total = RepairStructures(f.tree, 0.0, f.tables, f.structures);
  EXPECT_EQ(f.structures.Absence(0)[1], 1);
  EXPECT_EQ(f.structures.Absence(1)[1], 0);
  EXPECT_EQ(total, 1);
  // Both children have it in the end, but the root was tested first.
  f.structures.Absence(4)[1] = 0;
  for (int n : {0, 1}) f.structures.Absence(n)[1] = 1;
  total = RepairStructures(f.tree, 0.0, f.tables, f.structures);
  EXPECT_EQ(f.structures.Absence(0)[1], 1);
  EXPECT_EQ(f.structures.Absence(1)[1], 0);
  EXPECT_EQ(total, 1);
}

// A filled matrix (every cell but 0's, the diagonal and some leaf candidates') is repaired from
// its candidates' cells as row by row: random absent candidates, absent genes and penalties.
TEST(RepairStructures, FilledMatricesAsRowByRow) {
  std::mt19937 random(3);
  for (int trial = 0; trial < 1000; ++trial) {
    SCOPED_TRACE(trial);
    std::vector<std::string> lines;
    for (int s = 0; s < 4; ++s) {
      if (s > 0) lines.push_back("*");
      std::string line;
      for (int k = 0; k < 5; ++k) line += (random() % 2 ? " +g" : " -g") + std::to_string(1 + random() % 3);
      lines.push_back(line + (random() % 2 ? " C" : " L"));
    }
    InferenceFixture a("((1,2),(3,4));", lines), b("((1,2),(3,4));", lines);
    const int K = a.tables.geneCount;
    const double p = random() % 2 ? 0.5 : 0.0;
    for (int n : a.tree.internalNodes) {
      for (int x = -K; x <= K; ++x)
        for (int y = -K; y <= K; ++y) a.tables.SetCell(n, x, y, x != 0 && y != 0 && x != y);
      for (const auto& [i, j] : a.tables.leafCandidates) {
        if (random() % 2 != 0) continue;
        a.tables.SetCell(n, i, j, 0);
        a.tables.SetCell(n, j, i, 0);
      }
      for (int g = 1; g <= K; ++g) a.structures.Absence(n)[g] = random() % 3 == 0;
      MatrixCellsOf(a.tables, n) = kFilledCells;
    }
    b.tables.adjacency = a.tables.adjacency;
    b.structures.absence = a.structures.absence;
    const int totalA = RepairStructures(a.tree, p, a.tables, a.structures);
    const int totalB = RepairStructures(b.tree, p, b.tables, b.structures);
    ASSERT_EQ(totalA, totalB);
    ASSERT_EQ(a.tables.adjacency, b.tables.adjacency);
    ASSERT_EQ(a.structures.absence, b.structures.absence);
  }
}

TEST(RepairStructures, ChildlessNodeGetsEveryGeneAndRecountMatchesFlags) {
  InferenceFixture f("((),1);", {"+a +b L"});
  for (int g = 1; g <= 2; ++g) f.structures.Absence(1)[g] = 1;
  f.structures.Absence(0)[2] = 1;
  const int total = RepairStructures(f.tree, 0.0, f.tables, f.structures);
  EXPECT_EQ(f.structures.Absence(1)[0], 2);
  EXPECT_EQ(f.structures.Absence(0)[0], 1);
  EXPECT_EQ(total, 3);
}

}  // namespace
}  // namespace ancestral
