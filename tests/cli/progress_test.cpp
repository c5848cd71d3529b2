#include "cli/progress.h"

#include <gtest/gtest.h>

namespace ancestral {
namespace {

TEST(ProgressText, CountsDistinctSettingsAndRepeatsApart) {
  SweepProgress p;
  p.settingsTotal = 151;
  p.settingsSkipped = 134;
  p.settingsDone = 137;
  p.iteration = 3;
  p.bestCost = 12.5;
  p.costFound = true;
  EXPECT_EQ(
      ProgressText(p, 20.0, 82.0),
      "searched 3/17 distinct settings (134 repeats), iteration 3, lowest cost 12.5, 0:20 elapsed, about "
      "1:22 left");
  p.costFound = false;
  p.iteration = 0;
  EXPECT_EQ(ProgressText(p, 3725.0, -1), "searched 3/17 distinct settings (134 repeats), 1:02:05 elapsed");
}

// On a terminal the line stays shorter than its width: whole, brief, or cut.
TEST(FitProgressText, StaysShorterThanTheTerminal) {
  SweepProgress p;
  p.settingsTotal = 151;
  p.settingsSkipped = 76;
  p.settingsDone = 83;
  p.iteration = 23;
  p.bestCost = 44849.4807048127;
  p.costFound = true;
  const std::string whole =
      "searched 7/75 distinct settings (76 repeats), iteration 23, lowest cost 44849.4807048127, 28:31 "
      "elapsed, "
      "about 3:53:44 left";
  const std::string brief = "7/75 settings, 28:31 elapsed, 3:53:44 left, iteration 23, cost 44849.4807048127";
  const struct {
    int width;
    std::string line;
  } cases[] = {
      {0, whole},  // width unknown
      {static_cast<int>(whole.size()) + 1, whole},
      {static_cast<int>(whole.size()), brief},
      {80, brief},
      {40, brief.substr(0, 39)},  // the times kept, the cost cut
      {1, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FitProgressText(p, 1711.0, 14024.0, c.width), c.line) << c.width;
}

// The time left appears once two settings (and a tenth of many) are searched, and counts down
// between settings rather than jumping.
TEST(TimeLeft, WaitsForEnoughSettingsAndMovesSmoothly) {
  ProgressLine line;
  SweepProgress p;
  p.settingsTotal = 151;
  p.settingsSkipped = 51;
  p.settingsDone = 51 + 1;
  EXPECT_LT(TimeLeft(line, p, 10.0), 0);  // one of 100
  p.settingsDone = 51 + 4;
  EXPECT_LT(TimeLeft(line, p, 40.0), 0);  // fewer than a twentieth
  p.settingsDone = 51 + 10;
  EXPECT_DOUBLE_EQ(TimeLeft(line, p, 100.0), 900.0);  // 10 s a setting, 90 to go
  EXPECT_DOUBLE_EQ(TimeLeft(line, p, 150.0), 850.0);  // counts down while none ends
  p.settingsDone = 51 + 11;
  // 11 settings in 300 s projects 2727 s in all; the end moves 0.3 of the way from 1000 s.
  EXPECT_NEAR(TimeLeft(line, p, 300.0), 1000.0 + 0.3 * (300.0 / 11 * 100 - 1000.0) - 300.0, 1e-9);
  p.settingsDone = 151;
  EXPECT_LT(TimeLeft(line, p, 900.0), 0);
}

}  // namespace
}  // namespace ancestral
