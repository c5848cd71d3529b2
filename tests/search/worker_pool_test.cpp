#include "search/worker_pool.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>
#include <system_error>

namespace ancestral {
namespace {

TEST(WorkerPool, EveryWorkerRunsEachJobOnce) {
  for (int size : {1, 2, 5}) {
    SCOPED_TRACE(size);
    WorkerPool pool(size);
    EXPECT_EQ(pool.Size(), size);
    for (int job = 0; job < 3; ++job) {
      std::vector<int> runs(size, 0);
      pool.Run([&](int worker) { ++runs[worker]; });
      EXPECT_EQ(runs, std::vector<int>(size, 1));
    }
  }
}

TEST(WorkerPool, AFailureOnAnyWorkerReachesTheCaller) {
  for (int failing : {0, 1}) {
    SCOPED_TRACE(failing);
    WorkerPool pool(2);
    EXPECT_THROW(pool.Run([&](int worker) {
      if (worker == failing) throw std::runtime_error("job failed");
    }),
                 std::runtime_error);
    // The pool still runs the next job.
    int runs = 0;
    pool.Run([&](int worker) {
      if (worker == 0) ++runs;
    });
    EXPECT_EQ(runs, 1);
  }
}

// Under a limit on memory, a thread may not start (it reserves its stack): the pool is not made,
// and those started are ended rather than left waiting.
TEST(WorkerPool, AThreadThatCannotStartIsThrownAndTheOthersEnd) {
#ifdef ANCESTRAL_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#endif
  const pid_t pid = fork();
  if (pid == 0) {
    const rlimit limit{200000L * 1024, 200000L * 1024};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(127);
    try {
      WorkerPool pool(400);
    } catch (const std::system_error&) {
      _exit(0);
    }
    _exit(1);
  }
  // A pool left waiting would never return: the test's time limit then fails it.
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A process pinned to one CPU (as batch schedulers hand out cores) runs one thread by default.
TEST(WorkerPool, TheDefaultIsTheCpusTheProcessMayUse) {
  const pid_t pid = fork();
  if (pid == 0) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(0, &set);
    if (sched_setaffinity(0, sizeof set, &set) != 0) _exit(127);
    _exit(AllowedCpuCount() == 1 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_GE(AllowedCpuCount(), 1);
}

}  // namespace
}  // namespace ancestral
