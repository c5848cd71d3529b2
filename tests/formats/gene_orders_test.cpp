/*
 * Tests the reading of gene orders in the GRIMM and UniMoG notations and the detection of which of
 * the two a text uses. Tables of short texts go through ParseGeneOrders, and the genomes it fills
 * in are flattened to one string, so that a mismatch shows names, signs and chromosome shapes at
 * once. Refused texts are checked for message, line and column. DetectGeneOrderFormat has its own
 * table, built around the end marks.
 */
#include "formats/gene_orders.h"

#include <gtest/gtest.h>

namespace ancestral {
namespace {

// A genome in a compact notation: "name: +a -b L; +c C".
std::string Describe(const std::vector<NamedGenome>& genomes) {
  std::string text;
  for (const NamedGenome& genome : genomes) {
    // A genome without chromosomes still gets its own line, "A:", which tells an empty genome from
    // a dropped one.
    text += genome.name + ":";
    for (const NamedChromosome& chromosome : genome.chromosomes) {
      for (const NamedGene& gene : chromosome.genes) text += (gene.reverse ? " -" : " +") + gene.name;
      text += chromosome.circular ? " C;" : " L;";
    }
    text += "\n";
  }
  return text;
}

TEST(ParseGeneOrders, BothStyles) {
  constexpr GeneOrderFormat kGrimm = GeneOrderFormat::kGrimm, kUnimog = GeneOrderFormat::kUnimog;
  struct Case {
    GeneOrderFormat format;
    const char* name;
    const char* text;
    const char* expected;
  };
  // In GRIMM $ ends a linear and @ a circular chromosome; in UniMoG | and ) do. Genes left over
  // after the last mark form a linear chromosome: "1 2 $ 3 4" gives +1 +2 L and +3 +4 L. A line
  // break alone ends nothing, but a new ">" line does.
  const Case cases[] = {
      {kGrimm, "signed names and integers, unsigned is +", ">A\n+x -y z 4 -5 $\n", "A: +x -y +z +4 -5 L;\n"},
      {kGrimm, "circular and linear", ">A\n1 2 @\n3 $\n", "A: +1 +2 C; +3 L;\n"},
      {kGrimm, "a chromosome over several lines", ">A\n1 2\n3\n-4 $\n", "A: +1 +2 +3 -4 L;\n"},
      {kGrimm, "comments anywhere, headers too", "# head\n>A # a note\n1 # one\n2 $ # end\n",
       "A: +1 +2 L;\n"},
      {kGrimm, "genes after the last end mark", ">A\n1 2 $ 3 4\n>B\n5\n", "A: +1 +2 L; +3 +4 L;\nB: +5 L;\n"},
      {kGrimm, "end marks without blanks", ">A\n1 2$3@\n", "A: +1 +2 L; +3 C;\n"},
      {kGrimm, "no end marks at all", ">A\n1 2\n>B\n2 1\n", "A: +1 +2 L;\nB: +2 +1 L;\n"},
      {kGrimm, "an empty genome", ">A\n>B\n1 $\n", "A:\nB: +1 L;\n"},
      {kGrimm, "CR LF and blanks around the name", ">  A \r\n1 2 $\r\n", "A: +1 +2 L;\n"},
      {kGrimm, "a byte-order mark", "\xEF\xBB\xBF>A\n1 $\n", "A: +1 L;\n"},
      {kUnimog, "linear and circular", ">A\na -b c |\nd e )\n", "A: +a -b +c L; +d +e C;\n"},
      {kUnimog, "a chromosome over several lines", ">A\na b\n-c |\n", "A: +a +b -c L;\n"},
      {kUnimog, "end marks without blanks", ">A\na b| c)\n", "A: +a +b L; +c C;\n"},
      {kUnimog, "genes after the last end mark", ">A\na | b\n", "A: +a L; +b L;\n"},
      {kUnimog, "# and $ are parts of names", ">A\n#x y$ |\n", "A: +#x +y$ L;\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format == kGrimm ? "GRIMM: " : "UniMoG: ") + c.name);
    std::vector<NamedGenome> genomes;
    TextProblem problem;
    ASSERT_TRUE(ParseGeneOrders(c.text, c.format, genomes, problem)) << problem.what;
    EXPECT_EQ(Describe(genomes), c.expected);
  }
}

TEST(ParseGeneOrders, ProblemsSayWhereAndWhat) {
  struct Case {
    GeneOrderFormat format;
    const char* text;
    int line, column;
    std::string what;
  };
  // Lines and columns count from 1 and point at the offending character: in "1 - 2 $" the lone
  // sign is the third character of the text's second line, hence 2, 3.
  const Case cases[] = {
      {GeneOrderFormat::kGrimm, "1 2 $\n>A\n", 1, 1, "genes before the first \">name\" line"},
      {GeneOrderFormat::kGrimm, ">A\n1 $\n>  \n", 3, 1, "a \">\" line without a genome name"},
      {GeneOrderFormat::kGrimm, ">A\n1 - 2 $\n", 2, 3, "a sign without a gene name"},
      {GeneOrderFormat::kUnimog, ">A\na + |\n", 2, 3, "a sign without a gene name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<NamedGenome> genomes;
    TextProblem problem;
    ASSERT_FALSE(ParseGeneOrders(c.text, c.format, genomes, problem));
    EXPECT_EQ(problem.what, c.what);
    EXPECT_EQ(problem.at.line, c.line);
    EXPECT_EQ(problem.at.column, c.column);
  }
}

TEST(DetectGeneOrderFormat, ByTheEndMarks) {
  struct Case {
    const char* text;
    bool ok;
    GeneOrderFormat format;
    bool marked;
  };
  const Case cases[] = {
      {">A\n1 2 $\n", true, GeneOrderFormat::kGrimm, true},
      {">A\n1 2 @\n", true, GeneOrderFormat::kGrimm, true},
      {">A\na b |\n", true, GeneOrderFormat::kUnimog, true},
      {">A\na b )\n", true, GeneOrderFormat::kUnimog, true},
      // Names and comments are skipped.
      {">A (strain |x)\n1 2 $ # not ) this\n", true, GeneOrderFormat::kGrimm, true},
      // No marks: both formats read it alike.
      {">A\n1 2\n", true, GeneOrderFormat::kGrimm, false},
      {">A\n1 2 $\n>B\na b |\n", false, GeneOrderFormat::kGrimm, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    GeneOrderFormat format = GeneOrderFormat::kGrimm;
    TextProblem problem;
    // Starts as the opposite of the expected value, so the check below passes only if the call
    // writes it.
    bool marked = !c.marked;
    EXPECT_EQ(DetectGeneOrderFormat(c.text, format, problem, &marked), c.ok);
    if (c.ok) {
      EXPECT_EQ(format, c.format);
      EXPECT_EQ(marked, c.marked);
    } else {
      EXPECT_EQ(problem.at.line, 4);
      EXPECT_EQ(problem.hint, "choose the format with --format grimm or --format unimog");
    }
  }
}

}  // namespace
}  // namespace ancestral
