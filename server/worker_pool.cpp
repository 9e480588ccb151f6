/*
 * Runs queued jobs on a fixed set of threads that share one mutex guarding the fair queue and the
 * stop flag. Each thread waits for a job, pops it, and runs it unlocked; the destructor empties
 * the queue and joins the threads.
 */
#include "server/worker_pool.h"

#include <optional>
#include <utility>

namespace kirune::serve {

WorkerPool::WorkerPool(int count, std::size_t capacity, int turnPages) : queue_(capacity, turnPages) {
  for (int i = 0; i < count; ++i) threads_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    // Cleared under the lock, so a waking worker finds nothing left and returns.
    queue_.clear();
  }
  queued_.notify_all();
  for (std::thread& t : threads_) t.join();
}

bool WorkerPool::trySubmit(const std::string& group, int pages, std::function<void()> job) {
  {
    const std::lock_guard lock(mutex_);
    if (!queue_.push(group, pages, std::move(job))) return false;
  }
  queued_.notify_one();
  return true;
}

void WorkerPool::work() {
  std::unique_lock lock(mutex_);
  while (true) {
    queued_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    // The wait ensures the queue is empty here only when stopping.
    std::optional<FairQueue::Job> job = queue_.pop();
    if (!job) return;  // stopping, with nothing left
    // Unlocked so that submitting and other workers are not held up while this job runs.
    lock.unlock();
    (*job)();
    job.reset();  // what the job holds goes before the lock is taken again
    lock.lock();
  }
}

}  // namespace kirune::serve
