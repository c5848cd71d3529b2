/*
 * Tests how leaf genomes turn into the tables that inference reads: candidate joins with the
 * leaves that hold them, absence flags, node heights, branch weights and partner rows. A join is a
 * pair of signed gene ends, and it counts in both orders. Most set-up tests go through one fixture
 * that parses, sizes and fills everything from a tree text and chromosome lines. Partner rows are
 * checked twice, against rows written by hand and by building them in two ways that must agree.
 */
#include "model/node_tables.h"

#include <gtest/gtest.h>

#include <random>

#include "support.h"

namespace ancestral {
namespace {

using testing_support::MakeTree;

struct LeafFixture {
  TreeModel tree;
  GenomeModel genome;
  NodeTables tables;
  StructureStore structures;

  LeafFixture(const std::string& treeText, const std::vector<std::string>& lines) : tree(MakeTree(treeText)) {
    // Parsing comes first because the gene count it yields sizes both the tables and the
    // structures.
    ParseChromosomes(lines, genome);
    tables = MakeNodeTables(tree, genome.GeneCount());
    structures = MakeStructureStore(tree.lastIndex + 1, genome.GeneCount());
    SetUpLeavesAndWeights(tree, genome, RunConstants{}, tables, structures);
  }
  // An internal node's set cells, or a leaf's joins (both orders) from the candidates it holds.
  std::vector<std::pair<int, int>> JoinedCells(int node) {
    std::vector<std::pair<int, int>> cells;
    const int K = tables.geneCount;
    if (tree.nodeKind[node] == kLeafNode) {
      for (size_t k = 0; k < tables.leafCandidates.size(); ++k) {
        // The holders of candidate k lie from leafHolderStart[k] up to, but not including,
        // leafHolderStart[k + 1], so the start array has one entry more than there are candidates.
        for (int h = tables.leafHolderStart[k]; h < tables.leafHolderStart[k + 1]; ++h) {
          if (tables.leafHolders[h] != node) continue;
          const auto [a, b] = tables.leafCandidates[k];
          cells.emplace_back(a, b);
          cells.emplace_back(b, a);
        }
      }
      // Adding both orders of each pair breaks the order, and the expected lists are in ascending
      // order, as the matrix scan below yields them.
      std::sort(cells.begin(), cells.end());
      return cells;
    }
    for (int a = -K; a <= K; ++a)
      for (int b = -K; b <= K; ++b)
        if (tables.Cell(node, a, b) == 1) cells.emplace_back(a, b);
    return cells;
  }
};

// Neighbours x and y join as (x, -y): +a -b gives (1, 2) and -b +c gives (-2, -3). A circular
// chromosome also joins its last gene to its first, here (3, -1), so a single circular gene joins
// its own two ends.
TEST(SetUpLeavesAndWeights, AdjacencyCellsOfLinearAndCircularChromosomes) {
  struct Case {
    const char* line;
    std::vector<std::pair<int, int>> cells;
  };
  const Case cases[] = {
      {"+a -b +c L", {{-3, -2}, {-2, -3}, {1, 2}, {2, 1}}},
      {"+a -b +c C", {{-3, -2}, {-2, -3}, {-1, 3}, {1, 2}, {2, 1}, {3, -1}}},
      {"+a C", {{-1, 1}, {1, -1}}},
      {"+a L", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    LeafFixture f("(1,2);", {c.line, "*", c.line});
    EXPECT_EQ(f.JoinedCells(1), c.cells);
    EXPECT_EQ(f.JoinedCells(2), c.cells);
    // The set-up leaves the root's matrix empty; only the inference passes fill internal nodes.
    EXPECT_EQ(f.JoinedCells(0), (std::vector<std::pair<int, int>>{}));
  }
}

TEST(SetUpLeavesAndWeights, SlotsAfterAnEmptyOneAreNotReadAndMissingGenesAreAbsent) {
  LeafFixture f("(1,2,3);", {"+a +b L", "L", "+c +d L", "*", "+e L"});
  // Leaf 1 reads +a +b only; c and d are still genes, absent there.
  EXPECT_EQ(f.JoinedCells(1), (std::vector<std::pair<int, int>>{{-2, 1}, {1, -2}}));
  const int32_t* a1 = f.structures.Absence(1);
  // Entry g is 1 when gene g is absent. Entry 0 is no flag, so the copy starts one further on.
  EXPECT_EQ(std::vector<int>(a1 + 1, a1 + 6), (std::vector<int>{0, 0, 1, 1, 1}));
  const int32_t* a2 = f.structures.Absence(2);
  EXPECT_EQ(std::vector<int>(a2 + 1, a2 + 6), (std::vector<int>{1, 1, 1, 1, 0}));
  // The third leaf has no species block: it lacks every gene.
  const int32_t* a3 = f.structures.Absence(3);
  // Here entry 0 is read as well: it holds the number of genes present, 0 for this leaf.
  EXPECT_EQ(std::vector<int>(a3, a3 + 6), (std::vector<int>{0, 1, 1, 1, 1, 1}));
  EXPECT_EQ(f.tables.leafCandidates, (std::vector<std::pair<int, int>>{{-2, 1}}));
  EXPECT_EQ(f.tables.leafHolders, (std::vector<int>{1}));
}

// The candidates in (i, j) order, each with the leaves that have it, a join met twice in one leaf
// held once, and the partner rows of the leaves built from their joins.
TEST(SetUpLeavesAndWeights, CandidatesAndTheirLeaves) {
  LeafFixture f("(1,(2,3));", {"+a +b -c L", "*", "+c +a +b C", "*", "-b -a -b -a L"});
  EXPECT_EQ(f.tables.leafCandidates,
            (std::vector<std::pair<int, int>>{{-3, 2}, {-2, 1}, {-1, 2}, {-1, 3}, {2, 3}}));
  // The leaves are nodes 1, 3 and 4, as the inner bracket takes index 2. Candidate 1, (-2, 1),
  // owns holders 1 to 3, which are nodes 1, 3 and 4; node 4 has that join twice but is listed
  // once.
  EXPECT_EQ(f.tables.leafHolderStart, (std::vector<int>{0, 1, 4, 5, 6, 7}));
  EXPECT_EQ(f.tables.leafHolders, (std::vector<int>{3, 1, 3, 4, 4, 3, 1}));
  const int32_t* row = f.structures.Partner(3);
  // The row pointer aims at entry 0, so entries -3 to 3 start three places before it.
  EXPECT_EQ(std::vector<int>(row - 3, row + 4), (std::vector<int>{2, 1, 3, 0, -2, -3, -1}));
  EXPECT_EQ(LeafCandidateIndex(f.tables, -1, 2), 2);
  // A pair that no leaf has yields -1 instead of a position.
  EXPECT_EQ(LeafCandidateIndex(f.tables, -2, 2), -1);
}

// Leaves have height 0, and a branch's weight depends on the height difference it spans. Leaf 3 is
// node 5 and hangs directly from the root of height 2, so it spans two levels and weighs 8/9; the
// other branches span one and weigh 1. The root has no branch, hence 0.
TEST(SetUpLeavesAndWeights, HeightsAndBranchWeights) {
  LeafFixture f("((1,2),3);", {"+a L", "*", "+a L", "*", "+a L"});
  EXPECT_EQ(f.tables.nodeHeight[1], 1);
  EXPECT_EQ(f.tables.nodeHeight[0], 2);
  EXPECT_EQ(f.tables.branchWeight[1], 1.0);
  EXPECT_EQ(f.tables.branchWeight[5], 0.8888888888888888);
  EXPECT_EQ(f.tables.branchWeight[2], 1.0);
  EXPECT_EQ(f.tables.branchWeight[3], 1.0);
  EXPECT_EQ(f.tables.branchWeight[0], 0.0);
}

TEST(BranchWeightOf, SpanOfOneToFiveLevels) {
  // These are 8 / (7 + d), compared as exact doubles: d = 3 gives 8/10.
  const double expected[] = {1.0, 0.8888888888888888, 0.8, 0.7272727272727273, 0.6666666666666666};
  for (int d = 1; d <= 5; ++d) EXPECT_EQ(BranchWeightOf(d, 8.0), expected[d - 1]) << d;
}

TEST(BuildPartnerRow, FromMatricesAndLastWriteWins) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> cells;  // set symmetrically unless `oneSided`
    bool oneSided;
    // A 0 means no partner, as at the two ends of a linear chromosome.
    std::vector<int> expected;  // entries -3..3
  };
  const Case cases[] = {
      {"no adjacency", {}, false, {0, 0, 0, 0, 0, 0, 0}},
      // Linear +1 +2 -3.
      {"linear", {{1, -2}, {2, 3}}, false, {0, 1, 0, 0, -2, 3, 2}},
      // Circular +1 +2 over genes 1 and 2 only.
      {"circular", {{1, -2}, {2, -1}}, false, {0, 1, 2, 0, -2, -1, 0}},
      // Row -1 holds two partners: the later write (j = 2) wins for entry -1.
      {"not a pairing", {{-1, 1}, {-1, 2}}, false, {0, 0, 2, 0, -1, -1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TreeModel tree = MakeTree("(1,2);");
    NodeTables tables = MakeNodeTables(tree, 3);
    StructureStore store = MakeStructureStore(tree.lastIndex + 1, 3);
    for (auto [a, b] : c.cells) {
      tables.SetCell(0, a, b, 1);
      tables.SetCell(0, b, a, 1);
    }
    BuildPartnerRow(tables, 0, store);
    EXPECT_EQ(std::vector<int>(store.Partner(0) - 3, store.Partner(0) + 4), c.expected);
  }
}

// The partner row from a block's joined cells, without a matrix, is BuildPartnerRow's, also for
// blocks with a gene twice (the same last write wins).
TEST(PartnerRowFromCells, MatchesTheRowBuiltFromTheMatrix) {
  // The fixed seed makes each run draw the same blocks, so a reported trial number can be
  // reproduced.
  std::mt19937 random(11);
  for (int trial = 0; trial < 200; ++trial) {
    const int K = 1 + static_cast<int>(random() % 6);
    std::vector<Chromosome> block(1 + random() % 3);
    for (Chromosome& c : block) {
      c.circular = random() % 2;
      // Length 0 is allowed, and up to five draws from at most six genes make repeats common.
      const int length = static_cast<int>(random() % 6);
      for (int k = 0; k < length; ++k) {
        const int g = 1 + static_cast<int>(random() % K);
        c.genes.push_back(random() % 2 ? g : -g);
      }
    }
    TreeModel tree = MakeTree("(1,2);");
    NodeTables tables = MakeNodeTables(tree, K);
    StructureStore store = MakeStructureStore(tree.lastIndex + 1, K);
    const std::vector<std::pair<int, int>> cells = LeafAdjacencyCells(block);
    for (const auto& [a, b] : cells) tables.SetCell(0, a, b, 1);
    BuildPartnerRow(tables, 0, store);
    // With at most six genes, 7 can never be a partner, so an entry left unwritten shows up as a
    // difference, even where 0 is expected.
    std::vector<int32_t> row(2 * K + 1, 7);
    PartnerRowFromCells(cells, K, SignedRowOf(row, K).middle);
    EXPECT_EQ(row, std::vector<int32_t>(store.Partner(0) - K, store.Partner(0) + K + 1)) << "trial " << trial;
  }
}

}  // namespace
}  // namespace ancestral
