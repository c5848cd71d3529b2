#include "run/fast_sweep.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <latch>
#include <memory>
#include <mutex>
#include <thread>

#include "inference/inference.h"
#include "run/distribution.h"
#include "run/sweep.h"
#include "search/fast_pass.h"
#include "search/setting_memo.h"

namespace ancestral {

namespace {

// Step 1: the starts of every setting, in order.
struct SweepStarts {
  std::vector<SweepSetting> settings;
  std::vector<int> entryOf;     // per setting: the searched setting it is or repeats (its memo entry)
  std::vector<uint8_t> repeat;  // per setting: 1 when an earlier setting had its start
  SettingMemo memo;             // one entry per searched setting, in setting order
  std::vector<int> order;       // among processes: the entries in the order handed out (SearchOrder)
};

void FindStarts(const FastSweepInputs& in, SearchState& state, SweepStarts& starts) {
  ParameterSweep(in.constants, [&](const SweepSetting& setting) {
    starts.settings.push_back(setting);
    state.totalGeneCount =
        InferStartingStructures(in.tree, in.constants, setting, in.tables, in.scratch, state.current);
    if (const SettingMemo::Entry* seen = FindSettingStart(in.tree, state, starts.memo)) {
      starts.entryOf.push_back(static_cast<int>(seen - starts.memo.entries.data()));
      starts.repeat.push_back(1);
      return;
    }
    RememberSettingStart(state.totalGeneCount, starts.memo);
    starts.entryOf.push_back(static_cast<int>(starts.memo.entries.size()) - 1);
    starts.repeat.push_back(0);
  });
}

// One searcher: its own structures, caches and threads.
struct Searcher {
  SearchState state;
  FastPassState fast;
  DistanceWorkspace workspace;
  std::unique_ptr<WorkerPool> pool;
};

// What the run shares among its searchers while step 2 goes on.
struct SearchShared {
  SearchShared(const FastSweepInputs& inputs, const RunOptions& runOptions, const SweepStarts& sweepStarts,
               std::vector<SettingOutcome>& settingOutcomes, Distribution& shares)
      : in(inputs),
        options(runOptions),
        starts(sweepStarts),
        outcomes(settingOutcomes),
        distribution(shares) {}
  const FastSweepInputs& in;
  const RunOptions& options;
  const SweepStarts& starts;
  std::vector<SettingOutcome>& outcomes;
  Distribution& distribution;
  bool keepAllRows = false;
  std::mutex progressLock;
  SweepProgress progress;
  std::mutex rowsLock;
  double lowestCost = 0.0;
  std::mutex startLock;
  std::vector<uint8_t> taken;  // per entry, in one process: handed to a searcher
};

// The entry this searcher searches next, after `last` (-1 for its first), or -1 when none is
// left: among processes, the next in the order they are handed out; in one process, the one left
// nearest to the searcher's own last start (the earliest left for its first), so that with several
// searchers each still goes from a start to a near one.
int NextStart(SearchShared& shared, int last) {
  Distribution& d = shared.distribution;
  if (d.ranks > 1) {
    const int next = TakeNextStart(d);
    return next < 0 ? -1 : shared.starts.order[static_cast<size_t>(next)];
  }
  if (d.abandoned.load()) return -1;
  std::lock_guard<std::mutex> lock(shared.startLock);
  int entry = -1;
  if (last >= 0) {
    entry = NearestStart(shared.starts.memo, shared.taken, last);
  } else {
    const auto first = std::find(shared.taken.begin(), shared.taken.end(), 0);
    if (first != shared.taken.end()) entry = static_cast<int>(first - shared.taken.begin());
  }
  if (entry >= 0) shared.taken[static_cast<size_t>(entry)] = 1;
  return entry;
}

void ReportProgress(SearchShared& shared, int iteration, double settingCost, bool settingDone,
                    bool capped = false) {
  if (!shared.options.progress) return;
  std::lock_guard<std::mutex> lock(shared.progressLock);
  SweepProgress& p = shared.progress;
  if (settingDone) ++p.settingsDone;
  if (capped) ++p.settingsCapped;
  p.iteration = settingDone ? 0 : iteration;
  if (settingCost < p.bestCost) {
    p.bestCost = settingCost;
    p.costFound = true;
  }
  shared.options.progress(p);
}

// Keeps the rows of a finished search when they may still be needed: for every search when all
// are, otherwise only while its score is the lowest so far (only the lowest can be reported).
void KeepRows(SearchShared& shared, int entry, double cost, const StructureStore& best) {
  std::vector<int32_t> rows = PackInternalRows(*shared.in.context.tree, best);
  std::lock_guard<std::mutex> lock(shared.rowsLock);
  shared.outcomes[entry].cost = cost;
  if (!shared.keepAllRows) {
    if (cost > shared.lowestCost) return;
    shared.lowestCost = cost;
    for (SettingOutcome& other : shared.outcomes) {
      if (other.cost > cost) other.rows = {};
    }
  }
  shared.outcomes[entry].rows = std::move(rows);
}

// Searches the searched settings handed to this searcher until none is left.
void SearchStarts(SearchShared& shared, Searcher& searcher) {
  const SearchContext& context = shared.in.context;
  int iteration = 0;
  const MovePassFunction movePass = [&](SearchState& s) {
    ReportProgress(shared, ++iteration, searcher.state.bestCost, false);
    FastMovePass(context, s, searcher.fast, *searcher.pool);
  };
  for (int entry = -1; (entry = NextStart(shared, entry)) >= 0;) {
    const SettingMemo::Entry& start = shared.starts.memo.entries[entry];
    UnpackInternalRows(*context.tree, start.rows, searcher.state.current);
    searcher.state.totalGeneCount = start.totalGeneCount;
    // From the ceiling for every start, so the state's best is this setting's own.
    searcher.state.bestCost = context.costCeiling;
    iteration = 0;
    SettingOutcome& outcome = shared.outcomes[entry];
    ImprovementLoop(context, searcher.state, searcher.workspace, movePass,
                    {shared.options.trace.lines != nullptr ? &outcome.trace : nullptr});
    KeepRows(shared, entry, searcher.state.bestCost, searcher.state.best);
    outcome.done = true;
    // The loop ran every move pass it may: it stopped at the cap, not at a repeat.
    ReportProgress(shared, 0, searcher.state.bestCost, true, iteration == context.maxIterations);
  }
}

}  // namespace

void SplitThreads(int threads, int searchedSettings, int internalNodes, int geneCount, int& searchers,
                  int& threadsPerSearcher, bool everyThread) {
  // A pass's candidates, and a searcher's kept columns, grow as internal nodes × genes². Up to
  // kSmallPass of those cells, as many searchers as threads fit in memory side by side (the
  // columns hold 2 bytes per run of candidates that change a branch alike, a run a few to 190
  // candidates on the inputs measured); above, one search takes every thread.
  constexpr double kSmallPass = 4.0e8;
  const double passWork = static_cast<double>(internalNodes) * geneCount * geneCount;
  const bool small = passWork <= kSmallPass;
  threads = std::max(1, threads);
  if (everyThread && small && searchedSettings >= 2 * threads) {
    searchers = threads;
    threadsPerSearcher = 1;
    return;
  }
  if (!small || everyThread) {
    searchers = 1;
    threadsPerSearcher = threads;
    return;
  }
  // Searches side by side never wait for each other, where threads of one search meet at the end
  // of every pass; but a thread costs more to start than a search of a few thousand candidates.
  constexpr double kWorkPerSearcher = 1.0e4;
  const double work = passWork * std::max(1, searchedSettings);
  searchers = static_cast<int>(
      std::min<double>({static_cast<double>(threads), static_cast<double>(std::max(1, searchedSettings)),
                        std::max(1.0, std::floor(work / kWorkPerSearcher))}));
  // Threads left over help each search where a pass is long enough to share: one more for every
  // 1e5 candidates.
  constexpr double kPassWorkToShare = 1.0e5;
  threadsPerSearcher = std::max(
      1, std::min(threads / searchers, static_cast<int>(std::min(passWork / kPassWorkToShare, 1.0e6))));
}

namespace {

std::vector<Searcher> MakeTeam(const SearchContext& context, const SearchState& state, int searchers,
                               int threadsPerSearcher, bool poll) {
  std::vector<Searcher> team(searchers);
  for (Searcher& s : team) {
    s.state = state;
    s.workspace = MakeDistanceWorkspace(context.geneCount);
    s.pool = std::make_unique<WorkerPool>(threadsPerSearcher, poll);
    InitFastPass(context, threadsPerSearcher, s.fast);
  }
  return team;
}

// Runs every searcher, the first on this thread; a failure stops the handing out of starts and is
// thrown again once all have stopped. Among several processes it ends them all: the others would
// wait for this one.
void RunTeam(SearchShared& shared, std::vector<Searcher>& team) {
  std::exception_ptr failure;
  std::mutex failureLock;
  auto search = [&](Searcher& searcher) {
    try {
      SearchStarts(shared, searcher);
    } catch (...) {
      std::lock_guard<std::mutex> lock(failureLock);
      if (!failure) failure = std::current_exception();
      AbandonDistribution(shared.distribution);
    }
  };
  // No searcher starts before all have their threads, so a thread that cannot start is found
  // before the searches take memory, whatever the timing.
  std::latch started(1);
  std::vector<std::thread> others;
  try {
    others.reserve(team.size());
    for (size_t k = 1; k < team.size(); ++k)
      others.emplace_back([&, k] {
        started.wait();
        search(team[k]);
      });
  } catch (...) {
    // A thread that cannot start: the searchers started stop, and it is thrown again below.
    std::lock_guard<std::mutex> lock(failureLock);
    if (!failure) failure = std::current_exception();
    AbandonDistribution(shared.distribution);
  }
  started.count_down();
  search(team[0]);
  for (std::thread& t : others) t.join();
  if (!failure) return;
  const Distribution& d = shared.distribution;
  if (d.ranks > 1) {
    std::string what = "unknown failure";
    try {
      std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
      what = "out of memory while searching, for " + std::to_string(shared.in.context.geneCount) + " genes";
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
    FailAllProcesses("error: process " + std::to_string(d.rank) + " of " + std::to_string(d.ranks) +
                     " failed: " + what);
  }
  std::rethrow_exception(failure);
}

// Step 3: the best in setting order, and the record and support of every setting in order.
void Reduce(const FastSweepInputs& in, const RunOptions& options, const SweepStarts& starts,
            const std::vector<SettingOutcome>& outcomes, SearchState& state, SupportTally* support) {
  state.bestCost = in.context.costCeiling;
  int bestEntry = -1;
  for (int e = 0; e < static_cast<int>(outcomes.size()); ++e) {
    if (outcomes[e].cost < state.bestCost) {
      state.bestCost = outcomes[e].cost;
      bestEntry = e;
    }
  }
  if (bestEntry >= 0) UnpackInternalRows(in.tree, outcomes[bestEntry].rows, state.best);
  for (size_t s = 0; s < starts.settings.size(); ++s) {
    const int entry = starts.entryOf[s];
    if (options.trace.lines != nullptr) {
      TraceSetting(options.trace, starts.settings[s]);
      *options.trace.lines += outcomes[entry].trace;
    }
    if (support == nullptr) continue;
    if (starts.repeat[s]) {
      AddRepeatedSetting(entry, *support);
    } else {
      AddSearchedSetting(outcomes[entry].rows, *support);
    }
  }
}

}  // namespace

long RunFastSweep(const FastSweepInputs& in, const RunOptions& options, SearchState& state,
                  SupportTally* support) {
  const SearchContext& context = in.context;
  SweepStarts starts;
  FindStarts(in, state, starts);
  // The searches start from the starts found and never read the matrices, which grow with the
  // square of the genes: they are given back before the searches' own tables are made.
  std::vector<uint64_t>().swap(in.tables.adjacency);
  const int searched = static_cast<int>(starts.memo.entries.size());
  Distribution distribution;
  StartDistribution(searched, distribution);
  if (distribution.ranks > 1) starts.order = SearchOrder(starts.memo);
  int internalNodes = 0;
  internalNodes += static_cast<int>(in.tree.internalNodes.size());
  int searchers = 1, threadsPerSearcher = 1;
  const int cpus = AllowedCpuCount();
  const int threads = options.threads > 0 ? options.threads : cpus;
  SplitThreads(threads, searched / std::max(1, distribution.ranks), internalNodes, context.geneCount,
               searchers, threadsPerSearcher, options.everyThread);

  std::vector<SettingOutcome> outcomes(searched);
  SearchShared shared{in, options, starts, outcomes, distribution};
  shared.keepAllRows = support != nullptr;
  shared.taken.assign(static_cast<size_t>(searched), 0);
  shared.lowestCost = context.costCeiling;
  shared.progress.settingsTotal = static_cast<int>(starts.settings.size());
  for (uint8_t r : starts.repeat) shared.progress.settingsSkipped += r;
  shared.progress.settingsDone = shared.progress.settingsSkipped;
  shared.progress.bestCost = context.costCeiling;
  shared.progress.iterationCap = context.maxIterations;
  // More threads than CPUs take turns: none of them polls for work.
  std::vector<Searcher> team =
      MakeTeam(context, state, searchers, threadsPerSearcher, searchers * threadsPerSearcher <= cpus);
  RunTeam(shared, team);

  GatherOutcomes(distribution, outcomes, support != nullptr || options.trace.lines != nullptr);
  if (distribution.rank != 0) return 0;
  Reduce(in, options, starts, outcomes, state, support);
  long candidates = 0;
  for (const Searcher& s : team) candidates += FastPassCandidates(s.fast);
  return candidates;
}

}  // namespace ancestral
