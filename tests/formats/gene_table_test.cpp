/*
 * Checks the genes table in both directions and the choice of a family's name. Rows are turned
 * into text and read back, and malformed texts go to the same reader to see which line, column and
 * message it reports. FamilyNames runs on rows built in memory, with no table text involved.
 */
#include "formats/gene_table.h"

#include <gtest/gtest.h>

namespace ancestral {
namespace {

const char* kHeader = "family\tspecies\tid\tname\tseqid\tstart\tend\tstrand\n";

TEST(GeneTable, ReadsBackWhatItWrites) {
  const std::vector<GeneRow> rows{{"nad1", "Homo sapiens", "gene:1", "ND1", "chrM", 3307, 4262, '+'},
                                  {"cox1", "Homo sapiens", "gene:2", "", "chrM", 5904, 7445, '-'},
                                  {"odd", "B", "a\tb", "x\ny", "c1", 1, 1, '?'}};
  const std::string text = GeneTableText(rows);
  // Were there no newline, npos + 1 would wrap to 0 and the empty prefix would fail the
  // comparison.
  EXPECT_EQ(text.substr(0, text.find('\n') + 1), kHeader);
  std::vector<GeneRow> read;
  TextProblem problem;
  ASSERT_TRUE(ReadGeneTable(text, read, problem)) << problem.what;
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[1].name, "");
  EXPECT_EQ(read[1].strand, '-');
  EXPECT_EQ(read[1].end, 7445);
  EXPECT_EQ(read[2].id, "a b");  // a tab inside a value becomes a space
  EXPECT_EQ(read[2].name, "x y");
}

TEST(GeneTable, ProblemsNameTheLineAndColumn) {
  struct Case {
    std::string text;
    int line, column;
    const char* what;
  };
  const std::string h = kHeader;
  // Columns count characters from 1, a tab as one: in "a, B, id, n, c" the start field begins at
  // 12, and after a two-digit start the end begins at 15 and the strand at 18. A wrong field count
  // is reported at column 1.
  const Case cases[] = {
      {"family\tspecies\n", 1, 1, "the first line is not the header of a genes table"},
      {h + "a\tB\tid\tn\tc\t10\t20\n", 2, 1, "a row of the genes table has not eight tab-separated fields"},
      {h + "a\tB\tid\tn\tc\t10\t20\t+\textra\n", 2, 1,
       "a row of the genes table has not eight tab-separated fields"},
      {h + "a\tB\tid\tn\tc\tten\t20\t+\n", 2, 12, "\"ten\" is not a position from 1"},
      {h + "a\tB\tid\tn\tc\t30\t20\t+\n", 2, 15, "the end is before the start"},
      {h + "a\tB\tid\tn\tc\t10\t20\tx\n", 2, 18, "the strand \"x\" is not + - . or ?"},
  };
  for (const Case& c : cases) {
    std::vector<GeneRow> rows;
    TextProblem problem;
    EXPECT_FALSE(ReadGeneTable(c.text, rows, problem)) << c.text;
    EXPECT_EQ(problem.what, c.what) << c.text;
    EXPECT_EQ(problem.at.line, c.line) << c.text;
    EXPECT_EQ(problem.at.column, c.column) << c.text;
  }
}

TEST(FamilyNames, TheNameMostMembersShare) {
  auto row = [](const char* family, const char* name) {
    return GeneRow{family, "s", "id", name, "1", 1, 2, '+'};
  };
  // Counting is case-sensitive, so KRT8 wins 2 to 1 over krt8. In OG2 "a" wins although "b" comes
  // earlier: the tie goes by sort order, not row order. An empty name takes no part, or it would
  // tie with TP53 in OG4.
  const std::vector<GeneRow> rows = {row("OG1", "KRT8"), row("OG1", "krt8"), row("OG1", "KRT8"),
                                     row("OG2", "b"),    row("OG2", "a"),    row("OG3", ""),
                                     row("OG4", ""),     row("OG4", "TP53")};
  const std::map<std::string, std::string> expected = {{"OG1", "KRT8"}, {"OG2", "a"}, {"OG4", "TP53"}};
  EXPECT_EQ(FamilyNames(rows), expected);  // a tie to the first name; a family without one left out
}

}  // namespace
}  // namespace ancestral
