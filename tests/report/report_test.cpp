/*
 * Checks how results are written as text: costs as numbers, gene arrangements as chromosome lines,
 * and the two joined in a report. Arrangements come from MakeStructure, whose rows P and A are
 * handed to ChromosomeLines, or from a store left at its initial zeros.
 */
#include "report/report.h"

#include <gtest/gtest.h>

#include "support.h"

namespace ancestral {
namespace {

using testing_support::MakeStructure;

TEST(FormatCost, FifteenSignificantDigits) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {100000.0, "100000"}, {0.0, "0"},
      {12.5, "12.5"},       {2131.6666666666665, "2131.66666666667"},
      {0.00005, "5E-5"},    {0.0001, "0.0001"},
      {1.25e-7, "1.25E-7"}, {3.48814210796309, "3.48814210796309"},
      {0.1 + 0.2, "0.3"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatCost(c.value), c.text) << c.text;
}

TEST(ChromosomeLines, WalksFromTheHighestGeneForward) {
  GenomeModel genome;
  genome.geneNames = {"a", "b", "c", "d"};
  struct Case {
    const char* structure;
    std::vector<std::string> lines;
  };
  // Reading a linear chromosome backwards reverses the order and flips each sign, so -3 +1 +2
  // becomes -2 -1 +3, written -b-a+c. Genes that the structure lacks are not listed, and an empty
  // structure gives no lines.
  const Case cases[] = {
      // c reversed, then a, then b: turned so that c reads forward.
      {"-3 +1 +2 L", {"-b-a+c (L)"}},
      {"+3 +1 -2 C", {"+c+a-b (C)"}},
      {"+4 L; +1 C", {"+d (L)", "+a (C)"}},
      {"-2 L", {"+b (L)"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.structure);
    auto s = MakeStructure(4, c.structure);
    EXPECT_EQ(ChromosomeLines(s.P(), s.A(), genome), c.lines);
  }
}

TEST(ChromosomeLines, RowsThatAreNotPairingsStillEnd) {
  GenomeModel genome;
  genome.geneNames = {"a", "b"};
  auto s = MakeStructure(2, "+1 +2 L");
  // P is indexed by signed gene ends, so negative indices are valid. In a proper pairing,
  // following P twice leads back to the start; these two writes break that.
  s.P()[2] = -2;  // +b -> -b while -b -> +a: not a pairing
  s.P()[-1] = 2;
  // The walks stop after 2K + 1 steps; what they write is meaningless but bounded.
  EXPECT_EQ(ChromosomeLines(s.P(), s.A(), genome),
            (std::vector<std::string>{"+b (C)", "+b+a+b+a+b+a+b+b+b+b+b (L)"}));
}

TEST(ReportLines, ZeroStoreListsEveryGeneAsItsOwnLinearChromosome) {
  TreeModel tree = testing_support::MakeTree("((1,2),3);");
  GenomeModel genome;
  genome.geneNames = {"x", "y"};
  // The store needs lastIndex + 1 entries so that node numbers can be used as indices.
  StructureStore best = MakeStructureStore(tree.lastIndex + 1, 2);
  const std::vector<std::string> expected = {"assignment cost 100000",
                                             "assignment itself:",
                                             "node 1 with the composition of 0 genes:",
                                             "+y (L)",
                                             "+x (L)",
                                             "node 2 with the composition of 0 genes:",
                                             "+y (L)",
                                             "+x (L)"};
  EXPECT_EQ(ReportLines(tree, genome, 100000.0, best), expected);
}

}  // namespace
}  // namespace ancestral
