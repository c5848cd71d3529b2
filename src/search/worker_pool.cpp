#include "search/worker_pool.h"

#include <algorithm>

namespace ancestral {

namespace {

// How long an idle worker keeps polling for the next job before it sleeps: passes of the
// search follow each other within microseconds, and a wake-up from sleep costs more than that.
constexpr int kSpinRounds = 20000;

inline void Relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

}  // namespace

int DefaultThreadCount() {
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

WorkerPool::WorkerPool(int threads) : size_(std::max(1, threads)) {
  try {
    for (int w = 1; w < size_; ++w) threads_.emplace_back([this, w] { Loop(w); });
  } catch (...) {
    // A thread that cannot start (its stack not reserved): those started wait on start_.
    Stop();
    throw;
  }
}

WorkerPool::~WorkerPool() {
  Stop();
}

void WorkerPool::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_.store(true);
    generation_.fetch_add(1);
  }
  start_.notify_all();
  for (std::thread& t : threads_) t.join();
  threads_.clear();
}

void WorkerPool::Run(const std::function<void(int)>& job) {
  job_ = &job;
  running_.store(size_ - 1);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    generation_.fetch_add(1);
  }
  start_.notify_all();
  std::exception_ptr failure;
  try {
    job(0);
  } catch (...) {
    failure = std::current_exception();
  }
  for (int round = 0; running_.load() != 0; ++round) {
    if (round < kSpinRounds) {
      Relax();
    } else {
      std::this_thread::yield();
    }
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!failure) failure = workerFailure_;
    workerFailure_ = nullptr;
  }
  if (failure) std::rethrow_exception(failure);
}

void WorkerPool::Loop(int worker) {
  long seen = 0;
  for (;;) {
    int round = 0;
    while (generation_.load() == seen && round < kSpinRounds) {
      Relax();
      ++round;
    }
    if (generation_.load() == seen) {
      std::unique_lock<std::mutex> lock(mutex_);
      start_.wait(lock, [&] { return generation_.load() != seen; });
    }
    seen = generation_.load();
    if (stopping_.load()) return;
    try {
      (*job_)(worker);
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!workerFailure_) workerFailure_ = std::current_exception();
    }
    running_.fetch_sub(1);
  }
}

}  // namespace ancestral
