/*
 * Checks the tab-separated table of support values in both directions: SupportTableText writes
 * rows, and ReadSupportTable parses the lines back or tells where they go wrong. The first two
 * tests write rows, compare the exact text and read it again, without and with the source column.
 * The last one feeds broken tables to the reader and checks the position it reports.
 */
#include "report/support_table.h"

#include <gtest/gtest.h>

#include "io/file_io.h"

namespace ancestral {
namespace {

TEST(SupportTable, ReadsBackWhatItWrites) {
  // The share is given as 0.0 on purpose or not, it does not reach the text: the support column is
  // worked out from the two counts, 150/151 = 0.9934, written as 0.993. With an empty source in
  // the rows, the sixth column is left out.
  const std::vector<SupportRow> rows = {{"anc1", "adjacency", "+cob +rrnS", 150, 151, 0.0, ""},
                                        {"anc2", "gene", "rrnL", 1, 151, 0.0, ""}};
  const std::string text = SupportTableText(rows);
  EXPECT_EQ(text,
            "node\tkind\titem\tsupport\tsettings\n"
            "anc1\tadjacency\t+cob +rrnS\t0.993\t150/151\n"
            "anc2\tgene\trrnL\t0.007\t1/151\n");
  std::vector<SupportRow> read;
  std::string problem;
  ASSERT_TRUE(ReadSupportTable(SplitTextLines(text), read, problem)) << problem;
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].item, "+cob +rrnS");
  EXPECT_EQ(read[0].count, 150);
  EXPECT_EQ(read[1].total, 151);
  // The share comes back from the printed column, so it is the rounded 0.007 and not 1/151 =
  // 0.00662. The exact value has to be taken from count and total.
  EXPECT_DOUBLE_EQ(read[1].share, 0.007);
}

// After a run with the completion, each row says where it came from.
TEST(SupportTable, ReadsBackTheSourceColumn) {
  // A source in the rows adds the sixth column to the header and to the lines.
  const std::vector<SupportRow> rows = {{"anc1", "adjacency", "+cob +rrnS", 3, 151, 0.0, "completion"},
                                        {"anc1", "gene", "rrnL", 151, 151, 0.0, "search"}};
  const std::string text = SupportTableText(rows);
  EXPECT_EQ(text,
            "node\tkind\titem\tsupport\tsettings\tsource\n"
            "anc1\tadjacency\t+cob +rrnS\t0.020\t3/151\tcompletion\n"
            "anc1\tgene\trrnL\t1.000\t151/151\tsearch\n");
  std::vector<SupportRow> read;
  std::string problem;
  ASSERT_TRUE(ReadSupportTable(SplitTextLines(text), read, problem)) << problem;
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].source, "completion");
  EXPECT_EQ(read[1].source, "search");
}

// The position is that of the field at fault, with a tab counted as one column. In "anc1, gene, a,
// 1.000" the last field fills columns 13 to 17, so the missing settings are reported at column 18,
// just past the end. The header decides the number of fields: a sixth one is an error without
// "source" in the header, and its absence is an error with it.
TEST(SupportTable, NamesTheLineAtFault) {
  const std::string header = "node\tkind\titem\tsupport\tsettings\n";
  const struct {
    std::string text;
    std::string problem;
  } cases[] = {
      {"", "line 1: expected the header"},
      {"node kind item\n", "line 1: expected the header"},
      {header + "anc1\tgene\ta\t1.000\n", "line 2, column 18: expected node, kind (adjacency or gene), item"},
      {header + "anc1\tgene\ta\t1.000\t151/151\nanc1\tgene\tb\thigh\t1/151\n", "line 3, column 13: expected"},
      {header + "anc1\tgene\ta\t1.000\t151\n", "line 2, column 19: expected"},
      {header + "anc1\tgene\ta\t1.000\tx/151\n", "line 2, column 19: expected"},
      {header + "anc1\tgenes\ta\t1.000\t1/151\n", "line 2, column 6: expected"},
      {header + "anc1\tgene\ta\t1.000\t151/151\tsearch\n", "line 2, column 27: expected"},
      {"node\tkind\titem\tsupport\tsettings\tsource\nanc1\tgene\ta\t1.000\t151/151\n",
       "line 2, column 26: expected"},
      {"node\tkind\titem\tsupport\tsettings\tsource\nanc1\tgene\ta\t1.000\t151/151\tguess\n",
       "line 2, column 27: expected node, kind (adjacency or gene), item, support and settings (such as "
       "135/151), then "
       "search or completion"},
  };
  for (const auto& c : cases) {
    std::vector<SupportRow> rows;
    std::string problem;
    EXPECT_FALSE(ReadSupportTable(SplitTextLines(c.text), rows, problem)) << c.text;
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    // Most cases can then give just the position and the first words.
    EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << problem;
  }
}

}  // namespace
}  // namespace ancestral
