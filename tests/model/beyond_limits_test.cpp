// Inputs larger than the usual sizes (a thousand genes, sixty children of one node): every
// table is sized from the input, so they work as far as memory allows.
#include <gtest/gtest.h>

#include "inference/inference.h"
#include "io/file_io.h"
#include "search/loop.h"

namespace ancestral {
namespace {

TEST(BeyondLimits, AThousandGenesInTwoSpeciesGoThroughOneSetting) {
  std::string first, second;
  for (int g = 1; g <= 1000; ++g) {
    first += " +g" + std::to_string(g);
    second += g % 7 == 0 ? " -g" : " +g";
    second += std::to_string(g);
  }
  GenomeModel genome;
  ParseChromosomes({first + " L", "*", second + " C"}, genome);
  ASSERT_EQ(genome.GeneCount(), 1000);
  TreeModel tree;
  TokenizeTree("(1,2);", tree);
  ASSERT_EQ(BuildTree(tree), "");
  const RunConstants constants = RunConstants{};
  NodeTables tables = MakeNodeTables(tree, 1000);
  SearchState state = MakeSearchState(tree.lastIndex + 1, 1000);
  SetUpLeavesAndWeights(tree, genome, constants, tables, state.current);
  TwoStateScratch scratch = MakeTwoStateScratch(tree);
  state.totalGeneCount =
      InferStartingStructures(tree, constants, {1.5, 1.0, 1.5}, tables, scratch, state.current);
  EXPECT_EQ(state.totalGeneCount, 1000);
  const SearchContext context = MakeSearchContext(tree, 1000, constants);
  DistanceWorkspace workspace = MakeDistanceWorkspace(1000);
  const double cost = TreeCost(context, state.current, workspace);
  // The exact double (17 significant digits round-trip), so that any change in the scores shows.
  EXPECT_EQ(cost, 429.26102852702036);
}

TEST(BeyondLimits, SixtyChildrenUnderOneNode) {
  std::string text = "(";
  std::vector<std::string> lines;
  for (int leaf = 1; leaf <= 60; ++leaf) {
    if (leaf > 1) text += ",";
    text += std::to_string(leaf);
    if (leaf > 1) lines.push_back("*");
    lines.push_back(leaf % 2 ? "+a +b L" : "+b +a L");
  }
  TreeModel tree;
  TokenizeTree(text + ");", tree);
  ASSERT_EQ(BuildTree(tree), "");
  EXPECT_EQ(tree.ChildCount(0), 60);
  GenomeModel genome;
  ParseChromosomes(lines, genome);
  const RunConstants constants = RunConstants{};
  NodeTables tables = MakeNodeTables(tree, 2);
  StructureStore structures = MakeStructureStore(tree.lastIndex + 1, 2);
  SetUpLeavesAndWeights(tree, genome, constants, tables, structures);
  TwoStateScratch scratch = MakeTwoStateScratch(tree);
  InferAdjacencies(tree, constants, 0.0, tables, scratch);
  // 30 leaves join +a to -b and 30 join +b to -a: each pays 3.0 x 30 when kept, 2.0 x 30 when
  // not, so neither is kept at p = 0.
  EXPECT_EQ(tables.Cell(0, 1, -2), 0);
  EXPECT_EQ(tables.Cell(0, 2, -1), 0);
}

}  // namespace
}  // namespace ancestral
