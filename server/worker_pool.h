#pragma once
// The threads that draw. Jobs are taken by client in turn, weighed by their pages (FairQueue), by the
// first free worker. The queue is bounded: a job beyond it is refused at once instead of waiting
// without end.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/fair_queue.h"

namespace kirune::serve {

class WorkerPool {
 public:
  /// `count` threads; at most `capacity` jobs wait, and each client group's turn is `turnPages` pages.
  WorkerPool(int count, std::size_t capacity, int turnPages);
  /// What is still queued is dropped, and what is being run is finished.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  /// Queues `job` of `group`, which draws `pages` pages; false when the queue is full.
  bool trySubmit(const std::string& group, int pages, std::function<void()> job);

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable queued_;
  FairQueue queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace kirune::serve
