// Every weight, limit and switch of the computation, and one setting of the sweep.
#pragma once
#include <cstdint>

namespace ancestral {

struct RunConstants {
  double adjacencyGainCost = 2.0;  // child has the adjacency, parent lacks it
  double adjacencyLossCost = 3.0;  // parent has it, child lacks it
  double geneLossCost = 1.0;       // parent has the gene, child lacks it
  double geneGainCost = 4.0;       // child has the gene, parent lacks it
  double branchWeightBase = 8.0;   // x of the branch weight x / (x + d - 1)
  int32_t maxImprovementIterations = 100;
  int32_t costCeiling = 100000;
  int32_t moveLevel = 3;  // > 1 enables re-attaches, > 2 exchanges
  uint8_t useSizeWeights = 1;
  double adjacencyPenaltyStep = 0.1;
  double adjacencyPenaltyLimit = 3.1;
  double contentRatioStart = 0.25;
  double contentRatioLimit = 4.0;
};

// One setting of the sweep over the two inference weights.
struct SweepSetting {
  double adjacencyPenalty = 0.0;  // paid by an internal node for every adjacency it lacks
  double contentRatio = 0.0;      // the gene-absence penalty as a multiple of adjacencyPenalty
  double contentPenalty = 0.0;    // contentRatio * adjacencyPenalty
};

}  // namespace ancestral
