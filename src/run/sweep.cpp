#include "run/sweep.h"

namespace ancestral {

void ParameterSweep(const RunConstants& constants,
                    const std::function<void(const SweepSetting&)>& runSetting) {
  double p = 0.0;
  double q = constants.contentRatioStart;
  while (p <= constants.adjacencyPenaltyLimit) {
    runSetting(SweepSetting{p, q, q * p});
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

}  // namespace ancestral
