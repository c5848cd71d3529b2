#include "search/worker_pool.h"

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>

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

// The CPUs that a cgroup's quota of `quota` microseconds in every `period` grants; 0 for none.
int QuotaCpus(double quota, double period) {
  if (!(quota > 0.0) || !(period > 0.0)) return 0;
  return std::max(1, static_cast<int>(std::ceil(quota / period)));
}

// The lowest quota on the way from this process's cgroup up to the root, 0 for none.
int CgroupCpuLimit() {
  int limit = 0;
  auto take = [&](int cpus) {
    if (cpus > 0 && (limit == 0 || cpus < limit)) limit = cpus;
  };
  std::ifstream membership("/proc/self/cgroup");
  std::string line;
  while (std::getline(membership, line)) {
    if (line.rfind("0::", 0) == 0) {
      std::string path = line.substr(3);
      for (;;) {
        std::ifstream max("/sys/fs/cgroup" + path + "/cpu.max");
        std::string quota;
        double period = 0.0;
        if (max >> quota >> period && quota != "max") take(QuotaCpus(std::atof(quota.c_str()), period));
        if (path.empty() || path == "/") break;
        path = path.substr(0, path.rfind('/'));
      }
    }
  }
  std::ifstream quotaFile("/sys/fs/cgroup/cpu/cpu.cfs_quota_us"),
      periodFile("/sys/fs/cgroup/cpu/cpu.cfs_period_us");
  double quota = 0.0, period = 0.0;
  if (quotaFile >> quota && periodFile >> period) take(QuotaCpus(quota, period));
  return limit;
}

}  // namespace

int AllowedCpuCount() {
  int count = static_cast<int>(std::thread::hardware_concurrency());
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) count = CPU_COUNT(&set);
  const int quota = CgroupCpuLimit();
  if (quota > 0 && quota < count) count = quota;
  return std::max(1, count);
}

WorkerPool::WorkerPool(int threads, bool poll)
    : size_(std::max(1, threads)), spinRounds_(poll ? kSpinRounds : 0) {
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
  // Polls for the others a short while, then sleeps until the last one wakes it.
  for (int round = 0; running_.load() != 0 && round < spinRounds_; ++round) Relax();
  for (int left = running_.load(); left != 0; left = running_.load()) running_.wait(left);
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
    while (generation_.load() == seen && round < spinRounds_) {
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
    if (running_.fetch_sub(1) == 1) running_.notify_one();
  }
}

}  // namespace ancestral
