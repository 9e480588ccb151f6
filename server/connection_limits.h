#pragma once
// How many connections kirune-serve keeps open: in all, and from one client group (an IPv4 address, an
// IPv6 /64). A connection beyond a limit takes the place of the oldest idle one (waiting for a request,
// or for the rest of one), in its group when the group is full; when none is idle, it is refused. So a
// flood of half-sent requests costs bounded memory, and a busy connection is never cut for it.

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

namespace kirune::serve {

class ConnectionLimits {
 public:
  using Clock = std::chrono::steady_clock;
  ConnectionLimits(int total, int perGroup);

  struct Admission {
    bool admitted = false;
    std::uint64_t evict = 0;  ///< a connection to close now to make room: 0 for none
  };
  /// A new connection `id` (never 0) from `group` (empty: counted only in all, as a trusted proxy's).
  /// It starts idle.
  Admission admit(std::uint64_t id, const std::string& group);
  /// The connection is working on a request (false) or waiting for one (true), from now.
  void setIdle(std::uint64_t id, bool idle);
  /// The connection is closed.
  void release(std::uint64_t id);

  int open() const;
  int openIn(const std::string& group) const;

 private:
  struct Entry {
    std::string group;
    bool idle = true;
    bool evicting = false;  // named to be closed already
    Clock::time_point since;
  };
  // The oldest idle connection, of `group` or of all when empty; 0 when none.
  std::uint64_t oldestIdle(const std::string* group) const;

  int total_;
  int perGroup_;
  mutable std::mutex mutex_;
  std::unordered_map<std::uint64_t, Entry> entries_;
  std::map<std::string, int> groups_;
};

}  // namespace kirune::serve
