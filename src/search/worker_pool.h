// A fixed set of threads that run one job together and wait for the next.
#pragma once
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace ancestral {

class WorkerPool {
 public:
  // `threads` workers in all, the calling thread being worker 0; at least 1. With `poll`, an idle
  // thread polls a short while before it sleeps; without, it sleeps at once (for more threads in
  // all than CPUs, where a thread that polls takes the CPU from one that works).
  explicit WorkerPool(int threads, bool poll = true);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  int Size() const { return size_; }
  // Runs job(worker) on every worker at once and returns when all have finished. An exception
  // thrown by the job on any worker is thrown again here, once all have finished.
  void Run(const std::function<void(int)>& job);

 private:
  void Loop(int worker);
  void Stop();  // ends and joins the workers

  int size_;
  int spinRounds_;  // polls of an idle thread before it sleeps
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable start_;
  const std::function<void(int)>* job_ = nullptr;  // written before generation_ is raised
  std::atomic<long> generation_{0};
  std::atomic<int> running_{0};
  std::atomic<bool> stopping_{false};
  std::exception_ptr workerFailure_;  // guarded by mutex_
};

// The CPUs this process may run on: its affinity mask, lowered to a cgroup's CPU quota where one
// is set (as batch schedulers and containers hand out cores); at least 1. A run uses as many
// threads when not told.
int AllowedCpuCount();

}  // namespace ancestral
