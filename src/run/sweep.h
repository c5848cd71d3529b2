// The parameter sweep over (AdjacencyPenalty, ContentRatio).
#pragma once
#include <functional>

#include "run/constants.h"

namespace ancestral {

struct SweepSetting {
  double adjacencyPenalty = 0.0;  // p, accumulated by repeated addition of the step
  double contentRatio = 0.0;      // q
  double contentPenalty = 0.0;    // q * p
};

// Runs `runSetting` for every setting in order: p = 0.0 with q = 0.25, then for each p from
// 0.1 upward (p += 0.1 while p <= 3.1) q = 0.25, 0.5, 1, 2, 4. 151 settings with the defaults.
void ParameterSweep(const RunConstants& constants, const std::function<void(const SweepSetting&)>& runSetting);

}  // namespace ancestral
