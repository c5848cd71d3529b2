#include "cli/progress.h"

#include <gtest/gtest.h>

namespace ancestral {
namespace {

TEST(ProgressText, EstimatesTheTimeLeftFromTheSearchedSettings) {
  struct Case {
    SweepProgress progress;
    double elapsed;
    std::string text;
  };
  const Case cases[] = {
      // 100 repeats known at once, 10 of the other 51 searched in 20 s: 41 more take about 82 s.
      {{110, 151, 100, 3, 12.5, true},
       20.0,
       "settings 110/151, iteration 3, lowest cost 12.5, 0:20 elapsed, about 1:22 left"},
      // No search finished yet: no estimate, and no cost before the first.
      {{100, 151, 100, 1, 100000.0, false}, 5.0, "settings 100/151, iteration 1, 0:05 elapsed"},
      {{151, 151, 100, 0, 2.0, true}, 3725.0, "settings 151/151, lowest cost 2, 1:02:05 elapsed"},
  };
  for (const Case& c : cases) EXPECT_EQ(ProgressText(c.progress, c.elapsed), c.text);
}

}  // namespace
}  // namespace ancestral
