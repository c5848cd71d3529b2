#include "search/worker_pool.h"

#include <gtest/gtest.h>

#include <stdexcept>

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

}  // namespace
}  // namespace ancestral
