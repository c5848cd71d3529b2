// Sharing among the processes of an MPI run: a counter on process 0 that every searcher of every
// process takes the place of its next start from (in the order the starts are handed out), and a
// gathering of the outcomes to process 0, which alone writes "output".
#include <mpi.h>

#include <cstdio>
#include <cstdlib>
#include <limits>

#include "run/distribution.h"

namespace ancestral {

namespace {

// MPI allows ordinary calls only between its start and its end, so the helpers below ask here
// first and fall back to the answer of a single process.
bool Running() {
  int initialized = 0, finalized = 0;
  MPI_Initialized(&initialized);
  MPI_Finalized(&finalized);
  return initialized != 0 && finalized == 0;
}

MPI_Win& Window(Distribution& d) {
  return *static_cast<MPI_Win*>(d.window);
}

// Three messages under one tag: the sizes, the rows, the trace. MPI keeps messages of one sender
// and tag in order, so ReceiveOutcome must take them in this same order.
void SendOutcome(const SettingOutcome& outcome, int tag) {
  const long sizes[2] = {static_cast<long>(outcome.rows.size()), static_cast<long>(outcome.trace.size())};
  MPI_Send(sizes, 2, MPI_LONG, 0, tag, MPI_COMM_WORLD);
  MPI_Send(outcome.rows.data(), static_cast<int>(sizes[0]), MPI_INT32_T, 0, tag, MPI_COMM_WORLD);
  MPI_Send(outcome.trace.data(), static_cast<int>(sizes[1]), MPI_CHAR, 0, tag, MPI_COMM_WORLD);
}

void ReceiveOutcome(SettingOutcome& outcome, int from, int tag) {
  long sizes[2] = {0, 0};
  MPI_Recv(sizes, 2, MPI_LONG, from, tag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
  // The buffers must have their full size before the next two receives write into them, which is
  // why the sizes travel first.
  outcome.rows.resize(static_cast<size_t>(sizes[0]));
  outcome.trace.resize(static_cast<size_t>(sizes[1]));
  MPI_Recv(outcome.rows.data(), static_cast<int>(sizes[0]), MPI_INT32_T, from, tag, MPI_COMM_WORLD,
           MPI_STATUS_IGNORE);
  MPI_Recv(outcome.trace.data(), static_cast<int>(sizes[1]), MPI_CHAR, from, tag, MPI_COMM_WORLD,
           MPI_STATUS_IGNORE);
}

}  // namespace

void StartProcesses(int& argc, char**& argv) {
  int provided = 0;
  MPI_Init_thread(&argc, &argv, MPI_THREAD_SERIALIZED, &provided);
  // The searchers of a process call MPI one at a time, under the distribution's lock.
  if (provided < MPI_THREAD_SERIALIZED) {
    int rank = 0;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    // One process speaks for all, so the message appears once.
    if (rank == 0) {
      std::fprintf(
          stderr,
          "error: this MPI library gives only thread level %d, and the run needs MPI_THREAD_SERIALIZED "
          "(%d)\nhint: use an MPI built with thread support, such as Debian's OpenMPI\n",
          provided, MPI_THREAD_SERIALIZED);
    }
    MPI_Finalize();
    std::exit(1);
  }
}

bool AllProcessesSucceed(bool ok) {
  if (!Running()) return ok;
  int all = ok ? 1 : 0;
  // A logical AND over all processes: with 1, 0, 1 each of them gets 0 and returns false.
  MPI_Allreduce(MPI_IN_PLACE, &all, 1, MPI_INT, MPI_LAND, MPI_COMM_WORLD);
  return all != 0;
}

void EndProcesses() {
  if (Running()) MPI_Finalize();
}

void FailAllProcesses(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  MPI_Abort(MPI_COMM_WORLD, 1);
  std::abort();  // MPI_Abort does not return; the compiler cannot know
}

int ProcessRank() {
  int rank = 0;
  if (Running()) MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  return rank;
}

int ProcessCount() {
  int size = 1;
  if (Running()) MPI_Comm_size(MPI_COMM_WORLD, &size);
  return size;
}

void StartDistribution(int searched, Distribution& d) {
  d.searched = searched;
  d.rank = ProcessRank();
  d.ranks = ProcessCount();
  d.next.store(0);
  d.abandoned.store(false);
  // A single process counts with `next` and needs no window; TakeNextStart and GatherOutcomes test
  // `ranks` in the same way.
  if (d.ranks == 1) return;
  d.window = new MPI_Win;
  int* counter = nullptr;
  // Only process 0 gives memory to the window, one int; the others join with 0 bytes because the
  // allocation is collective.
  MPI_Win_allocate(d.rank == 0 ? sizeof(int) : 0, sizeof(int), MPI_INFO_NULL, MPI_COMM_WORLD, &counter,
                   &Window(d));
  if (d.rank == 0) *counter = 0;
  // No process may fetch from the counter before process 0 has set it to 0.
  MPI_Barrier(MPI_COMM_WORLD);
  // Opens the access that TakeNextStart's fetches need and keeps it open for the whole search;
  // GatherOutcomes closes it.
  MPI_Win_lock_all(0, Window(d));
}

int TakeNextStart(Distribution& d) {
  if (d.abandoned.load()) return -1;
  if (d.ranks == 1) {
    const int next = d.next.fetch_add(1);
    return next < d.searched ? next : -1;
  }
  // Searchers are threads of one process, and MPI was started on the promise that they call it one
  // at a time.
  std::lock_guard<std::mutex> lock(d.lock);
  const int one = 1;
  int next = 0;
  // Reads the counter on process 0 and adds 1 in one atomic step, so no two searchers of the run
  // get the same place.
  MPI_Fetch_and_op(&one, &next, MPI_INT, 0, 0, MPI_SUM, Window(d));
  // `next` holds the fetched value only once the flush has completed the operation.
  MPI_Win_flush(0, Window(d));
  return next < d.searched ? next : -1;
}

void AbandonDistribution(Distribution& d) {
  d.abandoned.store(true);
}

void GatherOutcomes(Distribution& d, std::vector<SettingOutcome>& outcomes, bool everything) {
  if (d.ranks == 1) return;
  // The access opened in StartDistribution must end before the window is freed, and freeing is
  // collective, so every process has to come here after its last TakeNextStart.
  MPI_Win_unlock_all(Window(d));
  MPI_Win_free(&Window(d));
  delete static_cast<MPI_Win*>(d.window);
  d.window = nullptr;
  // Every cost, and who searched it, to every process.
  const int n = static_cast<int>(outcomes.size());
  // Infinity and -1 are neutral for the minimum and maximum below, so an entry searched on one
  // process alone takes that process's cost and rank.
  std::vector<double> cost(n, std::numeric_limits<double>::infinity());
  std::vector<int> owner(n, -1);
  for (int e = 0; e < n; ++e) {
    if (!outcomes[e].done) continue;
    cost[e] = outcomes[e].cost;
    owner[e] = d.rank;
  }
  MPI_Allreduce(MPI_IN_PLACE, cost.data(), n, MPI_DOUBLE, MPI_MIN, MPI_COMM_WORLD);
  MPI_Allreduce(MPI_IN_PLACE, owner.data(), n, MPI_INT, MPI_MAX, MPI_COMM_WORLD);
  int winner = -1;
  // The strict comparison keeps the earliest of equal costs: 5, 3, 3 gives entry 1. Every process
  // has the same costs by now and so finds the same winner.
  for (int e = 0; e < n; ++e) {
    if (winner < 0 || cost[e] < cost[winner]) winner = e;
  }
  for (int e = 0; e < n; ++e) {
    if (!everything && e != winner) continue;
    // Process 0 already holds what it searched itself.
    if (owner[e] == 0) continue;
    // All processes walk the entries in the same ascending order, so each blocking send meets its
    // receive; the entry number is the tag.
    if (d.rank == owner[e]) SendOutcome(outcomes[e], e);
    if (d.rank == 0) ReceiveOutcome(outcomes[e], owner[e], e);
  }
  // Costs are now known everywhere, but rows and traces from other processes have reached process
  // 0 only.
  for (int e = 0; e < n; ++e) {
    outcomes[e].cost = cost[e];
    outcomes[e].done = true;
  }
}

}  // namespace ancestral
