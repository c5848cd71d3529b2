#include "run/support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "io/file_io.h"
#include "run/driver.h"
#include "support.h"

namespace ancestral {
namespace {

namespace fs = std::filesystem;

std::string SupportOf(const RunInput& input, bool straightforward, std::string* output = nullptr) {
  RunOptions options;
  options.straightforward = straightforward;
  options.threads = 2;
  options.everyThread = true;
  std::string text;
  options.support = true;
  const OutputSink append = [&](std::string_view line, std::string&) {
    text.append(line).append("\r\n");
    return true;
  };
  const RunResult run = RunOnLines(input, append, options);
  EXPECT_EQ(run.status, 0) << run.error;
  if (output != nullptr) *output = text;
  return run.supportTable;
}

// Identical species: every setting infers their structure, at distance 0, so every item of the
// ancestor is held by all 151 settings.
TEST(SupportTable, IdenticalSpeciesGiveFullSupport) {
  EXPECT_EQ(SupportOf({{"(1,2);"}, {"+a -b L", "+c C", "*", "+a -b L", "+c C"}}, false),
            "node\tkind\titem\tsupport\tsettings\n"
            "anc1\tadjacency\t+c +c\t1.000\t151/151\n"
            "anc1\tadjacency\t+b -a\t1.000\t151/151\n"
            "anc1\tgene\tc\t1.000\t151/151\n"
            "anc1\tgene\tb\t1.000\t151/151\n"
            "anc1\tgene\ta\t1.000\t151/151\n");
}

// Settings skipped as repeats count with the setting they repeat: the same table as when every
// setting is searched; and "output" is the same with and without the table.
TEST(SupportTable, RepeatsCountAsTheSettingTheyRepeat) {
  for (uint64_t seed : {3, 4}) {
    const simulate::SimulatedData simulated =
        testing_support::SimulatedInput(4, 7, 1, false, 3.0, 0.6, 0.0, seed);
    const RunInput input{SplitTextLines(simulated.tree), SplitTextLines(simulated.chrom)};
    std::string fastOutput, plainOutput;
    const std::string fast = SupportOf(input, false, &fastOutput);
    EXPECT_EQ(fast, SupportOf(input, true, &plainOutput));
    EXPECT_EQ(fastOutput, plainOutput);
    // Each reported item is held by at least the setting that reported it.
    std::istringstream rows(fast);
    std::string row;
    std::getline(rows, row);
    while (std::getline(rows, row)) {
      const std::string count = row.substr(row.rfind('\t') + 1);
      EXPECT_NE(count.substr(0, 2), "0/") << row;
      EXPECT_EQ(count.substr(count.find('/')), "/151") << row;
    }
  }
}

// After the rebuild, the joints and the genes that the search's structures lacked say so.
TEST(SupportTable, MarksWhatWasAddedAfterTheSearch) {
  TreeModel tree;
  TokenizeTree("(1,2);", tree);
  ASSERT_EQ(BuildTree(tree), "");
  GenomeModel genome;
  ParseChromosomes({"+a +b L", "*", "+a +b L"}, genome);
  const int K = 2;
  StructureStore best = MakeStructureStore(tree.lastIndex + 1, K);
  testing_support::PutStructure(best, 0, K, "+1 +2 L");
  // The one setting searched had gene b out.
  const testing_support::Structure searched = testing_support::MakeStructure(K, "+1 L");
  std::vector<int32_t> rows(searched.partner);
  rows.insert(rows.end(), searched.absence.begin(), searched.absence.end());
  SupportTally tally;
  AddSearchedSetting(rows, tally);
  const std::vector<std::vector<std::pair<int, int>>> joints{{{-2, 1}}};  // the end of a to the start of b
  const std::vector<std::vector<int>> genes{{2}};
  EXPECT_EQ(SupportTable(tree, genome, best, tally, {}, &joints, &genes),
            "node\tkind\titem\tsupport\tsettings\tsource\n"
            "anc1\tadjacency\t+a +b\t0.000\t0/1\tcompletion\n"
            "anc1\tgene\ta\t1.000\t1/1\tsearch\n"
            "anc1\tgene\tb\t0.000\t0/1\tcompletion\n");
}

}  // namespace
}  // namespace ancestral
