/*
 * Runs prints one after another on a thread of its own. submit gives each print a fresh id and
 * puts it in a bounded waiting queue, and also files it under its key when it has one. The thread
 * takes entries oldest first and draws each one through a counting canvas onto a run for the CUPS
 * queue. Each change of status goes through update, which changes it under the mutex and calls the
 * accepted and finished callbacks after releasing it. Between prints the thread asks the spooler
 * whether the queue exists: at start, after 30 idle seconds, or when lookAgain asks. The
 * destructor sets the stop flag, which the loop, the canvas and the delivery's wait all read.
 */
#include "server/print_desk.h"

#include <QString>
#include <cstdio>
#include <exception>
#include <random>
#include <utility>

#include "printing/print_messages.h"
#include "printing/print_output.h"
#include "printing/print_run.h"
#include "render/errors.h"
#include "render/page_canvas.h"

namespace kirune::serve {
namespace {

// Finished prints whose status can still be asked; older ones are forgotten.
constexpr std::size_t kRemembered = 256;

// Four draws from random_device, each printed as eight hex digits, give a 32-character id of
// letters and digits, which validToken in request_check.cpp accepts.
std::string newId() {
  static std::mutex mutex;
  static std::random_device device;
  const std::lock_guard lock(mutex);
  std::string id;
  for (int i = 0; i < 4; ++i) {
    char part[9];
    (void)std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(device()));
    id += part;
  }
  return id;
}

std::string jsonString(const std::string& text) {
  std::string out = "\"";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20) {
      char escaped[8];
      (void)std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

const char* stateName(PrintStatus::State state) {
  switch (state) {
    case PrintStatus::State::Waiting:
      return "waiting";
    case PrintStatus::State::Printing:
      return "printing";
    case PrintStatus::State::Printed:
      return "printed";
    case PrintStatus::State::Failed:
      return "failed";
  }
  // Reached only for a value outside the four named states, which is then reported as failed.
  return "failed";
}

// With answers the sheet count is repeated in brackets, one answer sheet per problem sheet: 3
// sheets give "3 枚（答え 3 枚つき）".
std::string sheetWords(const PrintStatus& s) {
  return std::to_string(s.sheets) + " 枚" +
         (s.answers ? "（答え " + std::to_string(s.sheets) + " 枚つき）" : "");
}

// Counts the documents the spooler took, and stops a run at its next problem sheet when asked to.
class CountingCanvas final : public ForwardingCanvas {
 public:
  CountingCanvas(PageCanvas& inner, const CancelFlag& stop, std::function<void(int ended)> ended)
      : ForwardingCanvas(inner), stop_(stop), ended_(std::move(ended)) {}
  void beginDoc(const DocumentInfo& info) override {
    // A problem sheet that went out is followed by its answers: a stop waits for the pair.
    if (info.kind == DocumentKind::Problems && stop_) throw PrintCancelled();
    ForwardingCanvas::beginDoc(info);
  }
  // The callback gets the count after this document has ended, so the first finished document
  // reports 1.
  void endDoc() override {
    ForwardingCanvas::endDoc();
    ended_(++count_);
  }
  int count() const { return count_; }

 private:
  const CancelFlag& stop_;
  std::function<void(int)> ended_;
  int count_ = 0;
};

}  // namespace

// The object is built by hand. Only id and message come from free text and go through jsonString;
// the rest are numbers, booleans and a fixed state name.
std::string printStatusJson(const PrintStatus& s) {
  return "{\"id\":" + jsonString(s.id) + ",\"state\":\"" + stateName(s.state) +
         "\",\"final\":" + (s.final() ? "true" : "false") + ",\"sheets\":" + std::to_string(s.sheets) +
         ",\"answers\":" + (s.answers ? "true" : "false") + ",\"documents\":" + std::to_string(s.documents) +
         ",\"sent\":" + std::to_string(s.sent) + ",\"printed\":" + std::to_string(s.printed) +
         ",\"message\":" + jsonString(s.message) + "}";
}

// One print: the request to draw, its status as reported, and the accepted callback, which is
// emptied once it has been called.
struct PrintDesk::Entry {
  SheetRequest request;
  PrintStatus status;
  Accepted accepted;
};

PrintDesk::PrintDesk(std::string queue, std::size_t capacity,
                     std::function<void(const PrintStatus&)> finished,
                     std::function<void(const std::string&)> notice)
    : queue_(std::move(queue)),
      capacity_(capacity),
      finished_(std::move(finished)),
      notice_(std::move(notice)),
      thread_([this] { work(); }) {}

// Throttled: nothing happens while a look is already pending or the last look was under two
// seconds ago. The flag is set under the lock, and the thread is woken after the lock is released.
void PrintDesk::lookAgain() {
  {
    const std::lock_guard lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    if (lookAgain_ || (lastLook_ && now - *lastLook_ < std::chrono::seconds(2))) return;
    lookAgain_ = true;
  }
  queued_.notify_one();
}

// A queue that is not there at all: the page does not offer printing until it is. Under the lock.
void PrintDesk::noteQueue(QueueState state) {
  // NotFound and NoPrinter count as missing; any other state, a stopped queue too, counts as
  // there. The log gets a line only on the first look or when existence changes: a warning when
  // missing, the queue's name when found at first, and a line saying printing works again when it
  // comes back.
  const bool exists = state != QueueState::NotFound && state != QueueState::NoPrinter;
  const bool was = exists_.exchange(exists);
  const bool first = !lastLook_.has_value();
  lastLook_ = std::chrono::steady_clock::now();
  if (!notice_ || (exists == was && !first)) return;
  const std::string name = queue_.empty() ? std::string("(既定)") : queue_;
  if (!exists) {
    notice_("kirune-serve: 警告: プリンタ " + name +
            " が見つかりません。作られるまで、ページからは印刷できません");
  } else if (first) {
    notice_("kirune-serve: プリンタ " + name + " で印刷します");
  } else {
    notice_("kirune-serve: プリンタ " + name + " が見つかりました。ページから印刷できます");
  }
}

void PrintDesk::lookAtQueue() {
  // The spooler is asked without the mutex held, so submit and status are not held up meanwhile;
  // it is handed the stop flag as well.
  const QueueStatus status = kirune::checkQueue(queue_, &stopping_);
  const std::lock_guard lock(mutex_);
  lookAgain_ = false;
  noteQueue(status.state);
}

// Waiting prints are dropped under the lock before the thread is woken, so it finds stopping_ set
// and returns. join then waits for a print under way, which ends at its next problem sheet.
PrintDesk::~PrintDesk() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    waiting_.clear();
  }
  queued_.notify_all();
  thread_.join();
}

std::optional<std::string> PrintDesk::submit(const SheetRequest& request, const std::string& key,
                                             Accepted accepted) {
  std::unique_lock lock(mutex_);
  // A key already seen is answered at once with the first print's current status and id. This
  // check comes before the capacity check, so a repeat is answered even when the queue is full; a
  // key whose id is no longer remembered is queued as new.
  if (!key.empty()) {
    const auto known = byKey_.find(key);
    if (known != byKey_.end()) {
      const auto entry = byId_.find(known->second);
      if (entry != byId_.end()) {
        const PrintStatus status = entry->second->status;
        // Still to be answered for the first request: the repeat is answered with what is known now.
        lock.unlock();
        accepted(status);
        return status.id;
      }
    }
  }
  // When full, no entry is made and accepted is dropped uncalled; the caller sees nullopt.
  if (waiting_.size() >= capacity_) return std::nullopt;
  auto entry = std::make_shared<Entry>();
  entry->request = request;
  PrintStatus& s = entry->status;
  s.id = newId();
  s.sheets = request.settings.sheets();
  s.answers = request.settings.answers();
  s.documents = request.documents;
  // behind is true while the thread is printing or others are waiting. Then the caller is answered
  // here with the waiting status; otherwise accepted stays in the entry, and update calls it when
  // the spooler takes the first job or the print ends.
  const bool behind = busy_ || !waiting_.empty();
  s.message = behind ? "前の印刷が終わるのを待っています" : "印刷の準備をしています";
  // Behind another print: the answer says so now rather than after that print, which may be long.
  Accepted answerNow;
  (behind ? answerNow : entry->accepted) = std::move(accepted);
  waiting_.push_back(entry);
  byId_[s.id] = entry;
  if (!key.empty()) byKey_[key] = s.id;
  order_.push_back(s.id);
  forgetOld();
  // The status is copied under the lock and the callback runs after unlock, so it may call
  // status() without blocking on the non-recursive mutex.
  const PrintStatus now = s;
  lock.unlock();
  queued_.notify_one();
  if (answerNow) answerNow(now);
  return now.id;
}

std::optional<PrintStatus> PrintDesk::status(const std::string& id) const {
  const std::lock_guard lock(mutex_);
  const auto found = byId_.find(id);
  if (found == byId_.end()) return std::nullopt;
  return found->second->status;
}

// Trims from the oldest id while more than 256 are remembered, and stops at the first print that
// is not final. With 257 remembered and the oldest still waiting, nothing is forgotten. byKey_ is
// scanned whole for keys naming the id that goes.
void PrintDesk::forgetOld() {
  while (order_.size() > kRemembered) {
    const auto found = byId_.find(order_.front());
    // A print not yet final is never forgotten; at most the queue's capacity and one are.
    if (found != byId_.end() && !found->second->status.final()) break;
    std::erase_if(byKey_, [&](const auto& k) { return k.second == order_.front(); });
    byId_.erase(order_.front());
    order_.pop_front();
  }
}

// change runs under the mutex, and the copy it leaves is what both callbacks see after the lock is
// released. accepted is moved out and cleared, so it is called at most once.
void PrintDesk::update(Entry& entry, const std::function<void(PrintStatus&)>& change) {
  Accepted accepted;
  PrintStatus now;
  {
    const std::lock_guard lock(mutex_);
    change(entry.status);
    now = entry.status;
    // A print asked for once this one is final does not wait behind it.
    if (now.final()) busy_ = false;
    // Answered once the spooler holds the first job, or once the run has ended without one.
    if (entry.accepted && (now.sent > 0 || now.final())) {
      accepted = std::move(entry.accepted);
      entry.accepted = nullptr;
    }
  }
  if (accepted) accepted(now);
  if (now.final() && finished_) finished_(now);
}

// busy_ is cleared at each turn of the loop and set again only when an entry is taken. A wake-up
// with nothing waiting, after 30 seconds or from lookAgain, leads to a look at the queue.
void PrintDesk::work() {
  lookAtQueue();
  while (true) {
    std::shared_ptr<Entry> entry;
    {
      std::unique_lock lock(mutex_);
      busy_ = false;
      const bool woken = queued_.wait_for(lock, std::chrono::seconds(30),
                                          [&] { return stopping_ || lookAgain_ || !waiting_.empty(); });
      // Stop wins over any waiting entries, which the destructor has already cleared.
      if (stopping_) return;
      if (waiting_.empty()) {
        // Asked to look, or half a minute without a print: is the queue (still) there?
        (void)woken;
        lock.unlock();
        lookAtQueue();
        continue;
      }
      entry = waiting_.front();
      waiting_.pop_front();
      busy_ = true;
    }
    print(*entry);
  }
}

// Steps of a print: the status becomes printing, a run is opened on the queue, the spooler's
// answer is noted, anything but Ready fails, then the preset is drawn through CountingCanvas and
// the run finished. Each exit shown ends in a final status through update.
void PrintDesk::print(Entry& entry) {
  update(entry, [](PrintStatus& s) {
    s.state = PrintStatus::State::Printing;
    s.message = "印刷の準備をしています";
  });
  const SheetRequest& request = entry.request;
  const std::string title =
      std::string(request.preset->rowTitle) + " " + std::string(request.preset->caption);
  auto fail = [&](const std::string& message, bool noPrinter, int printed) {
    update(entry, [&](PrintStatus& s) {
      s.state = PrintStatus::State::Failed;
      s.noPrinter = noPrinter;
      s.printed = printed;
      s.message = message;
    });
  };
  QueueStatus checked;
  std::unique_ptr<PrintRun> run;
  try {
    // queueRun reports the queue's state in checked. A throw here leaves no run at all and is
    // reported as noPrinter, with nothing printed.
    run = queueRun(QString::fromStdString(queue_), &checked);
  } catch (const std::exception& e) {
    return fail(std::string("印刷できませんでした: ") + e.what(), true, 0);
  }
  {
    // Opening a run also counts as a look at the queue, so a queue that has gone or come back is
    // logged here too.
    const std::lock_guard lock(mutex_);
    noteQueue(checked.state);
  }
  if (checked.state != QueueState::Ready) {
    // Why, as the window says it: the spooler's own words are English and mean little to a teacher.
    return fail("プリンタ " + (queue_.empty() ? std::string("(既定)") : queue_) +
                    " は使えません: " + queueProblemText(checked).toStdString(),
                true, 0);
  }
  const std::string queueName = checked.queue.empty() ? queue_ : checked.queue;
  // After each document the status gets sent and a progress line. With 4 documents, ending the
  // second gives "2 / 4" while sending, and ending the fourth switches to the line saying 4 pages
  // went to the printer.
  CountingCanvas canvas(run->canvas(), stopping_, [&](int ended) {
    update(entry, [&](PrintStatus& s) {
      s.sent = ended;
      s.message = ended < s.documents
                      ? "プリンタ " + queueName + " に送っています: " + std::to_string(ended) + " / " +
                            std::to_string(s.documents) + " ページ（" + title + "）"
                      : "プリンタ " + queueName + " が印刷しています: " + std::to_string(s.documents) +
                            " ページ送りました（" + title + "）";
    });
  });
  Delivery& delivery = *run->delivery();  // a printer's run always has one
  // The delivery is given the stop flag to consult while it waits on the printer.
  delivery.setWhileWaiting([this] { return stopping_.load(); });
  auto printedCount = [&] { return static_cast<int>(delivery.printedDocuments().size()); };
  try {
    runPresetOnto(*request.preset, request.settings, request.seed, canvas);
    // finish is called only if at least one document ended; a run with none is still reported as
    // printed, with the count the delivery gives.
    if (canvas.count() > 0) run->finish();
  } catch (const PrintCancelled&) {
    // printedCount asks the delivery how many documents the printer completed, so a stopped print
    // reports something like 2 / 6.
    return fail("サーバーが止まるため、印刷を途中でやめました（" + std::to_string(printedCount()) + " / " +
                    std::to_string(request.documents) + " ページ印刷済み）",
                false, printedCount());
  } catch (const PrinterError& e) {
    return fail(e.what(), false, printedCount());
  } catch (const std::exception& e) {
    return fail(std::string("印刷できませんでした: ") + e.what(), false, printedCount());
  }
  const int printed = printedCount();
  update(entry, [&](PrintStatus& s) {
    s.state = PrintStatus::State::Printed;
    s.printed = printed;
    s.message = "プリンタ " + queueName + " で " + sheetWords(s) + "を印刷しました（" + title + "）";
  });
}

}  // namespace kirune::serve
