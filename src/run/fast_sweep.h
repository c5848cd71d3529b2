// The fast sweep in three steps, with the result of the sweep done setting by setting:
//  1. every setting's starting structures, in order; a setting whose start an earlier one had is
//     a repeat (its search would give nothing new) and is not searched;
//  2. the searches of the searched settings, handed out to whichever searcher is free, each near
//     the searcher's last start (NearestStart): several at once in this process, each with its own
//     threads, and with MPI on other processes too. A search depends only on its start, so where
//     and when it runs changes nothing;
//  3. the reduction in setting order: the lowest of the settings' own lowest scores, the earliest
//     setting on ties, with the first structures that reached it. That is what one search after
//     the other records, since a later setting replaces the best only with a strictly lower score.
#pragma once
#include <string>

#include "inference/two_state.h"
#include "run/driver.h"
#include "run/support.h"

namespace ancestral {

struct FastSweepInputs {
  const TreeModel& tree;
  const RunConstants& constants;
  const SearchContext& context;
  NodeTables& tables;
  TwoStateScratch& scratch;
};

// How many searchers run at once and how many threads each has, from the threads allowed, the
// number of searched settings and the size of the input. An input small enough to hold a
// searcher's caches once per thread searches its settings side by side, no more at once than
// there are settings and than its work keeps busy (a tiny input runs on one thread), the threads
// left over shared among them where a pass is long; a larger input has one searcher with every
// thread. With `everyThread`, every thread is used whatever the work: side by side when there are
// twice as many settings, else in one searcher.
void SplitThreads(int threads, int searchedSettings, int internalNodes, int geneCount, int& searchers,
                  int& threadsPerSearcher, bool everyThread = false);

// Runs the sweep; `state` holds the leaves' rows on entry and the best cost and structures on
// return. The tables' matrices are released once every setting's start is found. With
// `support`, counts every setting's own best structures. Returns the number of candidates
// considered by this process.
long RunFastSweep(const FastSweepInputs& in, const RunOptions& options, SearchState& state,
                  SupportTally* support);

}  // namespace ancestral
