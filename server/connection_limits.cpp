/*
 * Counts open connections in all and per group under one mutex, and when a limit is full names the
 * longest-idle connection to close. An evicted entry stays in entries_ and in its group count
 * until release. Callers must therefore release every admitted id, evicted ones included, once it
 * closes. setIdle restarts an entry's clock, so age means time spent in its current state.
 */
#include "server/connection_limits.h"

namespace kirune::serve {

ConnectionLimits::ConnectionLimits(int total, int perGroup) : total_(total), perGroup_(perGroup) {}

std::uint64_t ConnectionLimits::oldestIdle(const std::string* group) const {
  std::uint64_t oldest = 0;
  Clock::time_point since = Clock::time_point::max();
  for (const auto& [id, e] : entries_) {
    // Entries already being evicted are skipped so two admissions never name the same victim; 0
    // stays the result when nothing qualifies, which is why ids are never 0.
    if (!e.idle || e.evicting || (group && e.group != *group)) continue;
    if (e.since < since) {
      since = e.since;
      oldest = id;
    }
  }
  return oldest;
}

ConnectionLimits::Admission ConnectionLimits::admit(std::uint64_t id, const std::string& group) {
  const std::lock_guard lock(mutex_);
  Admission a;
  // Connections already named to close still count until they have: with too many of those pending,
  // refuse rather than overshoot the limits without bound.
  const bool groupFull = !group.empty() && groups_[group] >= perGroup_;
  const bool full = static_cast<int>(entries_.size()) >= total_;
  if (groupFull || full) {
    // A full group evicts only within that group; when only the total is full, any idle connection
    // may go.
    a.evict = oldestIdle(groupFull ? &group : nullptr);
    if (a.evict == 0) {
      // groups_[group] above inserts a zero count for a new group; a refusal erases it again so
      // refused clients leave no key behind.
      if (groups_[group] == 0) groups_.erase(group);
      return a;
    }
    entries_[a.evict].evicting = true;
  }
  a.admitted = true;
  entries_[id] = Entry{group, true, false, Clock::now()};
  ++groups_[group];
  return a;
}

void ConnectionLimits::setIdle(std::uint64_t id, bool idle) {
  const std::lock_guard lock(mutex_);
  const auto found = entries_.find(id);
  if (found == entries_.end()) return;
  found->second.idle = idle;
  found->second.since = Clock::now();
}

void ConnectionLimits::release(std::uint64_t id) {
  const std::lock_guard lock(mutex_);
  const auto found = entries_.find(id);
  if (found == entries_.end()) return;
  const auto g = groups_.find(found->second.group);
  // Unknown ids are ignored, so a second release of the same id changes nothing.
  if (g != groups_.end() && --g->second <= 0) groups_.erase(g);
  entries_.erase(found);
}

int ConnectionLimits::open() const {
  const std::lock_guard lock(mutex_);
  return static_cast<int>(entries_.size());
}

int ConnectionLimits::openIn(const std::string& group) const {
  const std::lock_guard lock(mutex_);
  const auto g = groups_.find(group);
  return g == groups_.end() ? 0 : g->second;
}

}  // namespace kirune::serve
