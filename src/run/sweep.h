// The parameter sweep over (adjacencyPenalty, contentRatio).
#pragma once
#include <functional>

#include "model/constants.h"
#include "search/loop.h"

namespace ancestral {

// Runs `runSetting` for every setting in order: adjacencyPenalty 0 with contentRatio 0.25,
// then for each adjacencyPenalty from 0.1 upward (adding the step while it stays <= 3.1)
// contentRatio 0.25, 0.5, 1, 2, 4. The penalty is accumulated by repeated addition, so its
// doubles are those of the sum, not of k * 0.1. 151 settings with the defaults.
void ParameterSweep(const RunConstants& constants,
                    const std::function<void(const SweepSetting&)>& runSetting);

// Adds the line that opens a setting's record ("setting p=... q=... ContentPenalty=...").
void TraceSetting(const SearchTrace& trace, const SweepSetting& setting);

}  // namespace ancestral
