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
  std::string table, text, error;
  options.supportTable = &table;
  const OutputSink append = [&](std::string_view line, std::string&) {
    text.append(line).append("\r\n");
    return true;
  };
  EXPECT_EQ(RunOnLines(input, append, options, error), 0) << error;
  if (output != nullptr) *output = text;
  return table;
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

}  // namespace
}  // namespace ancestral
