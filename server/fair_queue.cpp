#include "server/fair_queue.h"

#include <algorithm>
#include <utility>

namespace kirune::serve {

FairQueue::FairQueue(std::size_t capacity, int quantum)
    : capacity_(capacity), quantum_(std::max(1, quantum)) {}

bool FairQueue::push(const std::string& group, int cost, Job job) {
  if (size_ >= capacity_) return false;
  Group& g = groups_[group];
  if (g.jobs.empty()) turns_.push_back(group);
  g.jobs.push_back({std::max(1, cost), std::move(job)});
  ++size_;
  return true;
}

std::optional<FairQueue::Job> FairQueue::pop() {
  // Each pass round the groups adds a quantum to every one of them, so a job is found within
  // cost / quantum passes.
  while (!turns_.empty()) {
    const std::string name = turns_.front();
    Group& g = groups_[name];
    if (!g.visiting) {
      g.deficit += quantum_;
      g.visiting = true;
    }
    if (g.deficit >= g.jobs.front().cost) {
      Waiting w = std::move(g.jobs.front());
      g.jobs.pop_front();
      g.deficit -= w.cost;
      --size_;
      if (g.jobs.empty()) {
        // A group that has nothing waiting keeps no credit for later.
        groups_.erase(name);
        turns_.pop_front();
      }
      return std::move(w.job);
    }
    g.visiting = false;
    turns_.pop_front();
    turns_.push_back(name);
  }
  return std::nullopt;
}

void FairQueue::clear() {
  groups_.clear();
  turns_.clear();
  size_ = 0;
}

}  // namespace kirune::serve
