#include "run/fast_sweep.h"

#include <gtest/gtest.h>

namespace ancestral {
namespace {

TEST(SplitThreads, SettingsInParallelOnlyWhenThereAreEnoughAndTheyFit) {
  struct Case {
    int threads, distinct, internalNodes, genes;
    int searchers, threadsPerSearcher;
  };
  const Case cases[] = {
      {1, 100, 9, 50, 1, 1},     // one thread: one searcher
      {2, 100, 9, 50, 2, 1},     // a small input with many starts: a setting per thread
      {4, 7, 9, 50, 1, 4},       // too few starts to keep four searchers busy
      {2, 4, 9, 50, 2, 1},       // just enough
      {2, 100, 19, 1600, 2, 1},  // 20 species x 1600 genes: small enough to hold twice
      {2, 100, 11, 8300, 1, 2},  // 12 species x 8300 genes: caches too large to hold twice
  };
  for (const Case& c : cases) {
    int searchers = 0, threadsPerSearcher = 0;
    SplitThreads(c.threads, c.distinct, c.internalNodes, c.genes, searchers, threadsPerSearcher);
    EXPECT_EQ(searchers, c.searchers) << c.threads << " " << c.distinct;
    EXPECT_EQ(threadsPerSearcher, c.threadsPerSearcher) << c.threads << " " << c.distinct;
  }
}

}  // namespace
}  // namespace ancestral
