#pragma once
// Printing for kirune-serve, apart from the drawing workers: one thread per printer queue takes the
// print requests in turn from a bounded queue of its own, so a long print never holds up a PDF, and
// two prints never interleave their sheets on the printer.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "printing/cups_queue.h"
#include "server/sheet_request.h"

namespace kirune::serve {

/// What has become of one print, as GET /print/status tells it.
struct PrintStatus {
  enum class State { Waiting, Printing, Printed, Failed };
  std::string id;
  State state = State::Waiting;
  int sheets = 0;  ///< problem sheets asked for
  bool answers = false;
  int documents = 0;       ///< documents the run hands over: sheets, twice that with answers
  int sent = 0;            ///< documents the spooler has taken so far
  int printed = 0;         ///< when final: documents the printer completed
  bool noPrinter = false;  ///< failed because the queue is not there or not ready; nothing was done
  std::string message;     ///< in Japanese, for the page and the log
  bool final() const { return state == State::Printed || state == State::Failed; }
};

/// The status as the JSON object the page reads.
std::string printStatusJson(const PrintStatus& status);

class PrintDesk {
 public:
  /// `queue`: the CUPS queue, empty for the default destination. `capacity`: prints that may wait.
  /// `finished` is called on the print thread with each print's final status, for the log.
  PrintDesk(std::string queue, std::size_t capacity, std::function<void(const PrintStatus&)> finished);
  /// A print under way stops at its next problem sheet (what went to the spooler stays there); those
  /// waiting are dropped.
  ~PrintDesk();
  PrintDesk(const PrintDesk&) = delete;
  PrintDesk& operator=(const PrintDesk&) = delete;

  /// Called once per print, on the print thread or at once: when the spooler has taken the run's first
  /// job, when the run failed before that, or when the print has to wait behind another one.
  using Accepted = std::function<void(const PrintStatus&)>;

  /// Queues a print. `key`, when not empty, names the click it comes from: a request with a key
  /// already seen is the same print, answered with its status and not printed again. Empty when the
  /// queue is full.
  std::optional<std::string> submit(const SheetRequest& request, const std::string& key, Accepted accepted);

  std::optional<PrintStatus> status(const std::string& id) const;
  const std::string& queue() const { return queue_; }

 private:
  struct Entry;
  void work();
  void print(Entry& entry);
  void update(Entry& entry, const std::function<void(PrintStatus&)>& change);
  void forgetOld();

  std::string queue_;
  std::size_t capacity_;
  std::function<void(const PrintStatus&)> finished_;
  mutable std::mutex mutex_;
  std::condition_variable queued_;
  std::deque<std::shared_ptr<Entry>> waiting_;
  std::map<std::string, std::shared_ptr<Entry>> byId_;
  std::map<std::string, std::string> byKey_;
  std::deque<std::string> order_;  // ids, oldest first, to forget the oldest finished ones
  CancelFlag stopping_{false};
  bool busy_ = false;
  std::thread thread_;
};

}  // namespace kirune::serve
