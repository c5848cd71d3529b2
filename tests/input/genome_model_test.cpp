/*
 * Runs chromosome lines through the parser and compares the resulting gene names, species blocks
 * and circular flags with tables written by hand. Each case fills a fresh model, because a gene's
 * number is the order in which its name first appears and would shift if names carried over. The
 * one-line summary is checked on a model filled the same way.
 */
#include "input/genome_model.h"

#include <gtest/gtest.h>

namespace ancestral {
namespace {

TEST(ParseChromosomes, LinesGenesAndSlots) {
  struct Chrom {
    bool circular;
    std::vector<int> genes;
  };
  // Genes are 1-based positions in `names`, negated for a minus sign: "-b +a L" names b first, so
  // it reads as -1, 2.
  struct Case {
    std::vector<std::string> lines;
    std::vector<std::string> names;
    std::vector<std::vector<Chrom>> blocks;
    int speciesCount;
  };
  const Case cases[] = {
      {{"+a -b +c C"}, {"a", "b", "c"}, {{{true, {1, -2, 3}}}}, 1},
      {{"-x +y L"}, {"x", "y"}, {{{false, {-1, 2}}}}, 1},
      {{"+a x +b L"}, {"a", "b"}, {{{false, {1, 2}}}}, 1},
      {{"+a C +b L"}, {"a"}, {{{true, {1}}}}, 1},
      {{"+a-b L"}, {"a", "b"}, {{{false, {1, -2}}}}, 1},
      {{"+aL L"}, {"aL"}, {{{false, {1}}}}, 1},
      {{"+a\t +a L"}, {"a\t", "a"}, {{{false, {1, 2}}}}, 1},
      {{"+A +a L"}, {"A", "a"}, {{{false, {1, 2}}}}, 1},
      {{"-b +a L", "+b L"}, {"b", "a"}, {{{false, {-1, 2}}, {false, {1}}}}, 1},
      // A line that is L or C at once takes a slot and leaves it empty.
      {{"+a L", "L", "Chr1 +b L"}, {"a"}, {{{false, {1}}, {false, {}}, {false, {}}}}, 1},
      {{"# c", "+a L", "* sp 2", "# c", "+b C", "*"}, {"a", "b"}, {{{false, {1}}}, {{true, {2}}}, {}}, 3},
      // No L or C: a line with genes is linear, one without is ignored.
      {{"+a +b", "", "   ", "+c L"}, {"a", "b", "c"}, {{{false, {1, 2}}, {false, {3}}}}, 1},
      {{"+ - L"}, {""}, {{{false, {1, -1}}}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines[0]);
    GenomeModel genome;
    ParseChromosomes(c.lines, genome);
    EXPECT_EQ(genome.geneNames, c.names);
    EXPECT_EQ(genome.speciesCount, c.speciesCount);
    // The loops below index both sides by the expected sizes, so a difference in size has to stop
    // the test here.
    ASSERT_EQ(genome.blocks.size(), c.blocks.size());
    for (size_t s = 0; s < c.blocks.size(); ++s) {
      ASSERT_EQ(genome.blocks[s].size(), c.blocks[s].size()) << "block " << s;
      for (size_t k = 0; k < c.blocks[s].size(); ++k) {
        EXPECT_EQ(genome.blocks[s][k].genes, c.blocks[s][k].genes);
        EXPECT_EQ(genome.blocks[s][k].circular, c.blocks[s][k].circular);
      }
    }
  }
}

// The last "*" opens a fourth species with no chromosomes, which still counts. The leaf count is
// simply the argument.
TEST(SummaryLine, CountsLeavesSpeciesAndGenes) {
  GenomeModel genome;
  ParseChromosomes({"+a +b L", "*", "+c C", "*", "+d L", "*"}, genome);
  EXPECT_EQ(SummaryLine(4, genome), "#leaves 4, #species 4, #genes 4");
}

}  // namespace
}  // namespace ancestral
