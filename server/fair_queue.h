#pragma once
// The requests waiting for a drawing worker, served by client in turn (deficit round robin) rather than
// first come first served: each client group gets pages' worth of turns in its visit, so one device
// that keeps every worker busy within its cap, or asks for a hundred sheets at a time, does not make a
// one-sheet request of another device wait behind all of it.

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace kirune::serve {

class FairQueue {
 public:
  using Job = std::function<void()>;
  /// At most `capacity` jobs wait in all; each visit gives a group `quantum` pages.
  FairQueue(std::size_t capacity, int quantum);

  /// Queues `job` for `group`, costing `cost` pages (at least 1). False when the queue is full.
  bool push(const std::string& group, int cost, Job job);
  /// The next job by turn; empty when none waits.
  std::optional<Job> pop();
  /// Drops every waiting job.
  void clear();
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  struct Waiting {
    int cost;
    Job job;
  };
  struct Group {
    std::deque<Waiting> jobs;
    long long deficit = 0;
    bool visiting = false;
  };
  std::size_t capacity_;
  int quantum_;
  std::size_t size_ = 0;
  std::map<std::string, Group> groups_;
  std::deque<std::string> turns_;  // groups with jobs, the one whose turn it is first
};

}  // namespace kirune::serve
