// How the searched settings of a sweep are shared out: among the searchers of this process and,
// in a build with MPI, among the processes of the run. Without MPI there is one process.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace ancestral {

// The search of one searched setting.
struct SettingOutcome {
  double cost = 0.0;          // the setting's own lowest score
  std::vector<int32_t> rows;  // the first structures at that score (PackInternalRows), when kept
  std::string trace;          // the loop's record, when asked for
  bool done = false;          // searched here (or received from the process that searched it)
};

struct Distribution {
  int rank = 0;   // this process
  int ranks = 1;  // processes of the run
  int searched = 0;
  std::atomic<int> next{0};            // without MPI: the next start to hand out
  std::atomic<bool> abandoned{false};  // a searcher failed: hand out nothing more
  std::mutex lock;                     // MPI calls, one at a time
  void* window = nullptr;              // with MPI: the shared counter
};

// Around the whole program: MPI's start and end (nothing without MPI).
void StartProcesses(int& argc, char**& argv);
void EndProcesses();

// A failure on one process ends every process of the run, with the message on stderr.
[[noreturn]] void FailAllProcesses(const std::string& message);

// Whether every process of the run is `ok`: a collective call, for a step that may fail on one
// process only (a path it alone writes), so that all stop together rather than wait on it.
bool AllProcessesSucceed(bool ok);

// This process's place in the run: 0 of 1 without MPI.
int ProcessRank();
int ProcessCount();

// Sets up the sharing of `searched` settings (with MPI, a collective call of every process).
void StartDistribution(int searched, Distribution& distribution);

// Among processes: the place of the next start to search in the order they are handed out (0, 1,
// ...), or -1 when none is left. Any searcher may call it. (Within one process the searchers pick
// their starts by nearness instead, see NextStart.)
int TakeNextStart(Distribution& distribution);

// After a failure: hand out nothing more here.
void AbandonDistribution(Distribution& distribution);

// Brings to process 0 every outcome's cost and the rows of the lowest one (of every outcome
// with `everything`, with its trace); the others' vectors are left as they are. Collective.
void GatherOutcomes(Distribution& distribution, std::vector<SettingOutcome>& outcomes, bool everything);

}  // namespace ancestral
