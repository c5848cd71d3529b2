/*
 * Walks the grid of penalty and ratio settings, handing each to a callback, and writes a setting's
 * trace line.
 */
#include "run/sweep.h"

#include <cstdio>

namespace ancestral {

void ParameterSweep(const RunConstants& constants,
                    const std::function<void(const SweepSetting&)>& runSetting) {
  double p = 0.0;
  double q = constants.contentRatioStart;
  while (p <= constants.adjacencyPenaltyLimit) {
    runSetting(SweepSetting{p, q, q * p});
    // With p = 0 the content penalty q * p is 0 for any ratio, so one setting is enough there; q
    // stays at its start value for the first positive p.
    if (p > 0.0) {
      if (q < constants.contentRatioLimit) {
        q = 2.0 * q;
      } else {
        q = constants.contentRatioStart;
        p = p + constants.adjacencyPenaltyStep;
      }
    } else {
      p = constants.adjacencyPenaltyStep;
    }
  }
}

void TraceSetting(const SearchTrace& trace, const SweepSetting& setting) {
  if (trace.lines == nullptr) return;
  char line[160];
  std::snprintf(line, sizeof line, "setting p=%.17g q=%.17g ContentPenalty=%.17g\n", setting.adjacencyPenalty,
                setting.contentRatio, setting.contentPenalty);
  *trace.lines += line;
}

}  // namespace ancestral
