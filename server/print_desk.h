#pragma once
// Printing for kirune-serve, apart from the drawing workers: one thread per printer queue takes the
// print requests in turn from a bounded queue of its own, so a long print never holds up a PDF, and
// two prints never interleave their sheets on the printer.

#include <atomic>
#include <chrono>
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
#include "render/sheet_request.h"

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
  /// `notice` is called on the print thread with a line for the log when the queue is found missing
  /// (at start too) or back.
  PrintDesk(std::string queue, std::size_t capacity, std::function<void(const PrintStatus&)> finished,
            std::function<void(const std::string&)> notice = {});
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

  /// Whether the queue was there when the spooler was last asked (a queue that is stopped or refuses
  /// jobs is there: a print then says why). The spooler is asked at start, every half minute while
  /// nothing prints, and soon after lookAgain().
  bool queueExists() const { return exists_; }
  /// Asks the spooler about the queue again soon (at most every two seconds), from any thread.
  void lookAgain();
  const std::string& queue() const { return queue_; }

 private:
  struct Entry;
  void work();
  void print(Entry& entry);
  void update(Entry& entry, const std::function<void(PrintStatus&)>& change);
  void forgetOld();
  void lookAtQueue();
  void noteQueue(QueueState state);

  std::string queue_;
  std::size_t capacity_;
  std::function<void(const PrintStatus&)> finished_;
  std::function<void(const std::string&)> notice_;
  std::atomic<bool> exists_{true};
  bool lookAgain_ = false;
  std::optional<std::chrono::steady_clock::time_point> lastLook_;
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
