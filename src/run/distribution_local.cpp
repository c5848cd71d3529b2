// The single-process sharing: an atomic counter among this process's searchers.
#include <cstdio>
#include <cstdlib>

#include "run/distribution.h"

namespace ancestral {

void StartProcesses(int&, char**&) {}
void EndProcesses() {}

void FailAllProcesses(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  // Ends the process here, since a [[noreturn]] function must not come back.
  std::exit(1);
}

bool AllProcessesSucceed(bool ok) {
  return ok;
}

int ProcessRank() {
  return 0;
}
int ProcessCount() {
  return 1;
}

void StartDistribution(int searched, Distribution& d) {
  d.searched = searched;
  d.next.store(0);
  d.abandoned.store(false);
}

int TakeNextStart(Distribution& d) {
  if (d.abandoned.load()) return -1;
  // The counter runs on past `searched`: with 2 settings the calls get 0, 1, then -1, and no two
  // callers share a place.
  const int next = d.next.fetch_add(1);
  return next < d.searched ? next : -1;
}

void AbandonDistribution(Distribution& d) {
  d.abandoned.store(true);
}

// One process already holds every outcome, so nothing has to move.
void GatherOutcomes(Distribution&, std::vector<SettingOutcome>&, bool) {}

}  // namespace ancestral
