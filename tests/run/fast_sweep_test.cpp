#include "run/fast_sweep.h"

#include <gtest/gtest.h>

#include <tuple>

namespace ancestral {
namespace {

TEST(SplitThreads, SettingsSideBySideWhenTheyFitAndTheWorkKeepsThemBusy) {
  struct Case {
    int threads, distinct, internalNodes, genes;
    int searchers, threadsPerSearcher;
  };
  const Case cases[] = {
      {1, 100, 9, 50, 1, 1},     // one thread: one searcher
      {2, 100, 9, 50, 2, 1},     // a small input with many starts: a setting per thread
      {4, 7, 9, 50, 4, 1},       // fewer starts than twice the threads: still side by side
      {15, 7, 11, 200, 7, 2},    // fewer starts than threads: the rest share the searches' passes
      {15, 7, 9, 50, 7, 1},      // ... unless a pass is too short to share
      {15, 15, 5, 12, 1, 1},     // 6 species x 12 genes: too little work for a second thread
      {15, 25, 4, 7, 1, 1},      // the basic example
      {15, 21, 11, 12, 3, 1},    // a little more: a few searchers
      {2, 100, 19, 1600, 2, 1},  // 20 species x 1600 genes: small enough to hold twice
      {2, 100, 11, 8300, 1, 2},  // 12 species x 8300 genes: caches too large to hold twice
  };
  for (const Case& c : cases) {
    int searchers = 0, threadsPerSearcher = 0;
    SplitThreads(c.threads, c.distinct, c.internalNodes, c.genes, searchers, threadsPerSearcher);
    EXPECT_EQ(searchers, c.searchers) << c.threads << " " << c.distinct;
    EXPECT_EQ(threadsPerSearcher, c.threadsPerSearcher) << c.threads << " " << c.distinct;
  }
  // Told to use every thread: side by side with twice as many settings, else one searcher.
  for (const auto& [distinct, searchers, threadsPerSearcher] : {std::tuple{7, 1, 4}, {8, 4, 1}}) {
    int s = 0, t = 0;
    SplitThreads(4, distinct, 2, 6, s, t, true);
    EXPECT_EQ(s, searchers) << distinct;
    EXPECT_EQ(t, threadsPerSearcher) << distinct;
  }
}

}  // namespace
}  // namespace ancestral
