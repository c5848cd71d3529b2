/*
 * Collects the settings that ParameterSweep hands to its callback and checks their number, order
 * and exact values. The sequence is one setting with no penalty, then 30 adjacency penalties, each
 * paired with five content ratios before the next penalty begins.
 */
#include "run/sweep.h"

#include <gtest/gtest.h>

namespace ancestral {
namespace {

TEST(ParameterSweep, RunsThe151SettingsInOrder) {
  std::vector<SweepSetting> settings;
  ParameterSweep(RunConstants{}, [&](const SweepSetting& s) { settings.push_back(s); });
  ASSERT_EQ(settings.size(), 151u);
  EXPECT_EQ(settings[0].adjacencyPenalty, 0.0);
  EXPECT_EQ(settings[0].contentRatio, 0.25);
  EXPECT_EQ(settings[0].contentPenalty, 0.0);
  EXPECT_EQ(settings[1].adjacencyPenalty, 0.1);
  EXPECT_EQ(settings[1].contentRatio, 0.25);
  // These are the doubles that adding 0.1 again and again produces, rounding included, and
  // EXPECT_EQ compares them exactly. Computing the eighth as 8 * 0.1 would give 0.8 instead of
  // 0.7999999999999999 and fail.
  const double ps[] = {0.1,
                       0.2,
                       0.30000000000000004,
                       0.4,
                       0.5,
                       0.6,
                       0.7,
                       0.7999999999999999,
                       0.8999999999999999,
                       0.9999999999999999,
                       1.0999999999999999,
                       1.2,
                       1.3,
                       1.4000000000000001,
                       1.5000000000000002,
                       1.6000000000000003,
                       1.7000000000000004,
                       1.8000000000000005,
                       1.9000000000000006,
                       2.0000000000000004,
                       2.1000000000000005,
                       2.2000000000000006,
                       2.3000000000000007,
                       2.400000000000001,
                       2.500000000000001,
                       2.600000000000001,
                       2.700000000000001,
                       2.800000000000001,
                       2.9000000000000012,
                       3.0000000000000013};
  const double qs[] = {0.25, 0.5, 1.0, 2.0, 4.0};
  for (int k = 0; k < 30; ++k) {
    for (int r = 0; r < 5; ++r) {
      // The 1 skips the zero-penalty setting. For k = 2 and r = 0 the index is 11, the third
      // penalty with ratio 0.25; the last, k = 29 and r = 4, is 150.
      const SweepSetting& s = settings[1 + 5 * k + r];
      EXPECT_EQ(s.adjacencyPenalty, ps[k]) << k;
      EXPECT_EQ(s.contentRatio, qs[r]);
      EXPECT_EQ(s.contentPenalty, qs[r] * ps[k]);
    }
  }
  EXPECT_EQ(settings[3].contentPenalty, 1.0 * 0.1);
  EXPECT_EQ(settings[11].contentPenalty, 0.25 * 0.30000000000000004);
}

}  // namespace
}  // namespace ancestral
