#include "printing/print_output.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QRegularExpression>
#include <QStandardPaths>
#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "printing/cups_queue.h"
#include "printing/document_sinks.h"
#include "printing/print_messages.h"
#include "problems/parse_integer.h"
#include "render/page_canvas.h"
#include "render/sheet_count.h"

namespace kirune {

namespace {

bool ended(JobEnd end) { return end != JobEnd::Going && end != JobEnd::Unknown; }

// Numbers padded to the width of the run's last number, at least three digits, so names sort in print order.
QString numbered(int n, int last) {
  return QStringLiteral("%1").arg(n, std::max(3, static_cast<int>(QString::number(last).size())), 10,
                                  QLatin1Char('0'));
}

// The name the numbered files share: the file the printer was set to print to, without ".pdf".
QString fileStemOf(const QFileInfo& info) {
  return info.suffix().compare(QStringLiteral("pdf"), Qt::CaseInsensitive) == 0 ? info.completeBaseName()
                                                                                : info.fileName();
}

// The number after the highest of the files STEM-NNN.pdf a former run left in `folder`, so that nothing
// is overwritten and the files still sort in print order; 1 when there are none.
int nextFreeNumber(const QString& folder, const QString& stem) {
  const QRegularExpression taken(
      QStringLiteral("^%1-(\\d{3,})\\.pdf$").arg(QRegularExpression::escape(stem)));
  int next = 1;
  for (const QString& name : QDir(folder).entryList(QDir::Files)) {
    const QRegularExpressionMatch match = taken.match(name);
    if (!match.hasMatch()) continue;
    // A number too large to count on from is no former run's.
    const auto n = parseInteger<int>(match.captured(1).toStdString());
    if (n && *n < INT_MAX) next = std::max(next, *n + 1);
  }
  return next;
}

}  // namespace

PrintOutput::PrintOutput(const QPrinter& printer)
    : PdfInMemory(pdfPage(printer.pageLayout())), ForwardingCanvas(writer), printer_(printer) {}

PrintOutput::~PrintOutput() {
  // A run file that never got its pages (nothing handed over, or the run broke off) is not left behind.
  if (runFile_ && !runFileDone_) runFile_->remove();
}

QSize PrintOutput::pageSize() const { return printer_.pageLayout().paintRectPixels(kDotsPerInch).size(); }

QString PrintOutput::fallbackRoot() {
  QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (documents.isEmpty()) documents = QDir::homePath();
  return QDir(documents).filePath(QStringLiteral("Kirune"));
}

int PrintOutput::copyCount() const { return printer_.copyCount(); }

QString PrintOutput::runFileName(const QString& title, int sheets, const QDateTime& when) {
  QString name = title.isEmpty() ? QStringLiteral("Kirune") : title;
  name.remove(QLatin1Char(' ')).remove(QChar(0x3000)).replace(QLatin1Char('/'), QChar(0xFF0F));
  return QStringLiteral("%1_%2枚_%3.pdf")
      .arg(name)
      .arg(sheets)
      .arg(when.toString(QStringLiteral("yyyy-MM-dd_HHmm")));
}

QString PrintOutput::firstFileName(const QString& outputFile, int totalDocuments) {
  const QFileInfo info(outputFile);
  const QString stem = fileStemOf(info);
  const int first = nextFreeNumber(info.absolutePath(), stem);
  return QStringLiteral("%1-%2.pdf").arg(stem, numbered(first, first + std::max(totalDocuments, 1) - 1));
}

template <typename Work>
auto PrintOutput::callSpooler(Work work) -> decltype(work()) {
  if (!whileWaiting_) return work();
  using Result = decltype(work());
  std::optional<Result> result;
  std::exception_ptr error;
  std::mutex mutex;
  std::condition_variable doneSignal;
  bool done = false;
  std::thread worker([&] {
    try {
      result.emplace(work());
    } catch (...) {
      error = std::current_exception();
    }
    const std::lock_guard lock(mutex);
    done = true;
    doneSignal.notify_all();
  });
  std::unique_lock lock(mutex);
  while (!doneSignal.wait_for(lock, std::chrono::milliseconds(30), [&] { return done; })) {
    lock.unlock();
    if (whileWaiting_()) cancel_ = true;
    lock.lock();
  }
  lock.unlock();
  worker.join();
  if (error) std::rethrow_exception(error);
  return std::move(*result);
}

void PrintOutput::follow(int idleMs, int looks, bool honourCancel, int askMs, std::size_t goingAtMost,
                         bool lookAnyway) {
  auto going = [this] {
    std::vector<int> ids;
    for (const Job& job : jobs_) {
      if (!ended(job.end) && !job.withdrawn) ids.push_back(job.id);
    }
    return ids;
  };
  const std::size_t before = going().size();
  if (before == 0 || (before <= goingAtMost && !lookAnyway)) return;
  callSpooler([&] {
    using Clock = std::chrono::steady_clock;
    auto idleUntil = Clock::now() + std::chrono::milliseconds(idleMs);
    // A printer that is off or jammed leaves its queue going, saying why in its reasons: given a few
    // seconds to come back by itself before the run is stopped for it.
    constexpr auto kHeldUpGrace = std::chrono::seconds(5);
    Clock::time_point heldUpSince{};  // the epoch while it is not held up
    for (int look = 1;; ++look) {
      const RunLook seen = lookAtRun(queue_.toStdString(), going(), honourCancel ? &cancel_ : nullptr, askMs);
      bool moved = false;
      for (const JobState& state : seen.jobs) {
        for (Job& job : jobs_) {
          if (job.id != state.jobId) continue;
          moved = moved || (ended(state.end) && !ended(job.end));
          job.end = state.end;
          job.printing = state.printing;
        }
      }
      countPrinted();
      if (moved) idleUntil = Clock::now() + std::chrono::milliseconds(idleMs);
      const bool heldUp = seen.queue == QueueState::Ready && printerHeldUp(seen.reasons);
      if (!heldUp) heldUpSince = {};
      if (heldUp && heldUpSince == Clock::time_point{}) heldUpSince = Clock::now();
      if (seen.queue == QueueState::Stopped || (heldUp && Clock::now() - heldUpSince >= kHeldUpGrace)) {
        queueStopped_ = !going().empty();
        stoppedReasons_ = seen.reasons;
        if (queueStopped_) break;
      }
      if (going().size() <= goingAtMost || (looks > 0 && look >= looks) || Clock::now() >= idleUntil) break;
      for (int pause = 0; pause < 10 && !(honourCancel && cancel_); ++pause)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
      if (honourCancel && cancel_) break;
    }
    return 0;
  });
}

void PrintOutput::countPrinted() {
  // A sheet is printed once its problem document is, and its answer document with it.
  // Each document has its job at its own place, unless a refused one left a job of unknown end.
  sheetsPrinted_ = completeSheets(kinds_, current_.answers, [this](int document) {
    const auto at = static_cast<std::size_t>(document - 1);
    if (at < jobs_.size() && jobs_[at].document == document) return jobs_[at].end == JobEnd::Completed;
    return std::any_of(jobs_.begin(), jobs_.end(), [document](const Job& job) {
      return job.document == document && job.end == JobEnd::Completed;
    });
  });
}

void PrintOutput::checkJobEnds() {
  if (queueStopped_) failStopped();
  for (const Job& job : jobs_) {
    if (job.end == JobEnd::PrinterStopped) failStopped();
  }
  for (const Job& job : jobs_) {
    if (job.withdrawn || job.end == JobEnd::Going || job.end == JobEnd::Completed ||
        job.end == JobEnd::Unknown || job.end == JobEnd::Gone)
      continue;
    if (job.end == JobEnd::Canceled && !cancel_) {
      // Deleting a queue cancels the jobs it held: then the printer's going is what the teacher must hear.
      QueueStatus now = callSpooler([&] { return checkQueue(queue_.toStdString(), &cancel_); });
      if (now.state == QueueState::NotFound) {
        now.queue = shownQueue().toStdString();
        fail(queueProblemText(now, job.document));
      }
    }
    fail(jobEndText(job.end, job.document, shownQueue()));
  }
}

void PrintOutput::failStopped() {
  queueStopped_ = true;
  fail(stoppedQueueText(shownQueue(), stoppedReasons_));
}

QList<int> PrintOutput::printed() const {
  QList<int> documents;
  // The run's one file holds its pages only once it is written.
  if (runFile_ && !runFileDone_) return documents;
  if (route_ != Route::Spooler) {
    for (int n = 1; n <= delivered_; ++n) documents << n;
    return documents;
  }
  for (const Job& job : jobs_) {
    if (job.end == JobEnd::Completed) documents << job.document;
  }
  return documents;
}

QList<int> PrintOutput::unknown() const {
  QList<int> documents;
  for (const Job& job : jobs_) {
    if ((!ended(job.end) || job.end == JobEnd::Gone) && !job.withdrawn) documents << job.document;
  }
  return documents;
}

QList<int> PrintOutput::withdrawn() const {
  QList<int> documents;
  for (const Job& job : jobs_) {
    if (job.withdrawn && job.end != JobEnd::Completed) documents << job.document;
  }
  return documents;
}

void PrintOutput::fail(const QString& reason, bool spoolerAnswers) {
  if (route_ == Route::Spooler) {
    // The count must be what the spooler did: follow what it still holds (until the user stops it),
    // but ask a spooler that has stopped answering only once more, and a stopped queue not again.
    const SpoolerLimits limits = SpoolerLimits::current();
    if (!queueStopped_) follow(limits.followMs, spoolerAnswers ? 0 : 1, true);
    // Jobs waiting in a stopped queue would print once it starts again, and a job stopped by a failed
    // filter once someone restarts it, after the message said they had not: they go, so a reprint
    // from the named sheet gives no sheet twice.
    std::vector<int> waiting;
    for (Job& job : jobs_) {
      if (job.end == JobEnd::PrinterStopped || job.end == JobEnd::CompletedWithErrors ||
          (queueStopped_ && !ended(job.end))) {
        waiting.push_back(job.id);
        job.withdrawn = job.withdrawn || job.end != JobEnd::CompletedWithErrors;
      }
    }
    callSpooler([&] {
      cancelJobs(waiting);
      return 0;
    });
    settleWithdrawn();
  }
  QString message =
      outcomeText(reason, sheetOutcome(false), route_ == Route::Files || route_ == Route::Folder);
  if (delivered_ > 0 && !folder_.isEmpty()) message += savedWhereText(folder_);
  throw UndeliveredError(message.toStdString());
}

void PrintOutput::cancelled() {
  followAfterCancel();
  throw PrintCancelled();
}

void PrintOutput::followAfterCancel() {
  if (followedAfterCancel_) return;
  followedAfterCancel_ = true;
  // One short look tells which jobs the printer has started; a spooler that does not answer it is
  // asked nothing more but the withdrawal. The user is not kept waiting for the paper.
  constexpr int kAfterCancelMs = 2000;
  follow(0, 1, false, kAfterCancelMs);
  std::vector<int> withdraw;
  for (std::size_t i = 0; i < jobs_.size(); ++i) {
    Job& job = jobs_[i];
    // A job held in a stopped queue has not started either: it would print once the queue goes again.
    if ((ended(job.end) && job.end != JobEnd::PrinterStopped) || job.printing) continue;
    // A problem sheet the printer has started keeps its answer sheet.
    const bool partnerStarted = kinds_[static_cast<std::size_t>(job.document - 1)] == DocumentKind::Answers &&
                                i > 0 && jobs_[i - 1].document == job.document - 1 &&
                                (jobs_[i - 1].printing || jobs_[i - 1].end == JobEnd::Completed);
    if (partnerStarted) continue;
    withdraw.push_back(job.id);
    job.withdrawn = true;
  }
  callSpooler([&] {
    cancelJobs(withdraw);
    return 0;
  });
  settleWithdrawn();
}

void PrintOutput::settleWithdrawn() {
  // What the spooler made of the jobs it was told to cancel. Only a job it says it cancelled counts as
  // withdrawn: one that ended first is what it became, and one it said nothing about may still print.
  std::vector<int> ids;
  const auto unsettled = [](const Job& job) {
    return job.withdrawn && (!ended(job.end) || job.end == JobEnd::PrinterStopped);
  };
  for (const Job& job : jobs_) {
    if (unsettled(job)) ids.push_back(job.id);
  }
  const std::vector<JobState> states = callSpooler([&] { return lookAtJobs(ids, nullptr, 2000); });
  for (Job& job : jobs_) {
    if (!unsettled(job)) continue;
    const auto state =
        std::find_if(states.begin(), states.end(), [&job](const JobState& s) { return s.jobId == job.id; });
    job.end = state == states.end() ? JobEnd::Unknown : state->end;
    job.printing = state != states.end() && state->printing;
    job.withdrawn = job.end == JobEnd::Canceled;
  }
  countPrinted();
}

void PrintOutput::cancelRun() {
  cancel_ = true;
  if (route_ == Route::Spooler) {
    if (inDocument_) inDocument_ = false;  // the document in hand is not handed over
    followAfterCancel();
    return;
  }
  finish();
}

QString PrintOutput::cancelledNotice() const {
  if (route_ != Route::Spooler) return {};
  return cancelledText(shownQueue(), sheetOutcome(true));
}

SheetOutcome PrintOutput::sheetOutcome(bool afterCancel) const {
  const QList<int> printedDocuments = printed();
  const QList<int> withdrawnDocuments = withdrawn();
  // Jobs still going after a cancel are those kept for the printer to finish; otherwise the spooler
  // did not say their end in time.
  QList<int> goingDocuments;
  QList<int> unknownDocuments;
  for (const int document : unknown()) {
    const auto job =
        std::find_if(jobs_.begin(), jobs_.end(), [document](const Job& j) { return j.document == document; });
    if (afterCancel && job != jobs_.end() && job->end == JobEnd::Going)
      goingDocuments << document;
    else
      unknownDocuments << document;
  }
  SheetOutcome outcome;
  outcome.sheets = current_.sheets;
  int sheet = 0;
  for (std::size_t i = 0; i < kinds_.size(); ++i) {
    if (kinds_[i] != DocumentKind::Problems) continue;
    ++sheet;
    // The sheet's documents: its problem document, and its answer document when the run has answers.
    QList<int> documents{static_cast<int>(i) + 1};
    if (current_.answers) documents << static_cast<int>(i) + 2;
    const auto all = [&documents](const QList<int>& in) {
      return std::all_of(documents.begin(), documents.end(), [&in](int d) { return in.contains(d); });
    };
    const auto any = [&documents](const QList<int>& in) {
      return std::any_of(documents.begin(), documents.end(), [&in](int d) { return in.contains(d); });
    };
    if (all(printedDocuments)) {
      outcome.printed << sheet;
    } else if (any(goingDocuments)) {
      outcome.printing << sheet;
    } else if (any(unknownDocuments)) {
      outcome.unknown << sheet;
    } else if (withdrawnDocuments.contains(documents.first())) {
      outcome.withdrawn << sheet;
    }
  }
  return outcome;
}

void PrintOutput::decideRoute() {
  const QString outputFile = printer_.outputFileName();
  if (!outputFile.isEmpty()) {
    route_ = Route::Files;
    const QFileInfo info(outputFile);
    folder_ = info.absolutePath();
    fileStem_ = fileStemOf(info);
    firstNumber_ = nextFreeNumber(folder_, fileStem_);
    return;
  }

  const std::string wanted = queueOverride_.value_or(printer_.printerName()).toStdString();
  // A queue found ready a moment ago is not asked about again.
  const bool ready = checked_ && checked_->state == QueueState::Ready;
  const QueueStatus status = ready ? *checked_ : callSpooler([&] { return checkQueue(wanted, &cancel_); });
  if (status.state == QueueState::Cancelled) throw PrintCancelled();
  // Only a spooler that is not there at all, or has no queue, sends the sheets to files; one that is
  // slow to answer is reported, never taken for a missing printer.
  const bool noPrinterAtAll =
      status.state == QueueState::NoSpooler || status.state == QueueState::NoPrinter ||
      (status.state == QueueState::NotFound &&
       callSpooler([&] { return checkQueue({}, &cancel_); }).state == QueueState::NoPrinter);
  if (cancel_) throw PrintCancelled();
  if (status.state == QueueState::Stopped) {
    queue_ = QString::fromStdString(status.queue);
    shownQueue_ = QString::fromStdString(status.description);
    stoppedReasons_ = callSpooler([&] { return lookAtRun(status.queue, {}, &cancel_); }).reasons;
    failStopped();
  }
  if (status.state == QueueState::Ready) {
    route_ = Route::Spooler;
    queue_ = QString::fromStdString(status.queue);
    shownQueue_ = QString::fromStdString(status.description);
    return;
  }
  if (!noPrinterAtAll) fail(queueProblemText(status));

  route_ = Route::Folder;
  fallbackReason_ = queueProblemText(status);
  const QString root = fallbackRoot();
  if (!QDir().mkpath(root)) fail(folderNotMadeText(root));
  folder_ = root;
  // One file for the run, in print order; a name an earlier run took gets a number, never overwritten.
  runFileTime_ = QDateTime::currentDateTime();
  const QString name = runFileName(title_, current_.sheets, runFileTime_);
  const QString stem = name.chopped(4);
  for (int attempt = 1; attempt < 1000; ++attempt) {
    const QString path =
        QDir(root).filePath(attempt == 1 ? name : QStringLiteral("%1_%2.pdf").arg(stem).arg(attempt));
    auto file = std::make_unique<QFile>(path);
    if (file->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
      runFile_ = std::move(file);
      return;
    }
    if (!QFileInfo::exists(path)) break;
  }
  fail(runFileNotMadeText(root));
}

void PrintOutput::beginDoc(const DocumentInfo& info) {
  if (inDocument_) endDoc();
  const int number = documentCount_ + 1;
  // Known before the route is decided, so that a failure to decide names this document's kind.
  current_ = info;
  if (kinds_.empty()) title_ = QString::fromStdString(info.title);
  kinds_.push_back(info.kind);
  if (route_ == Route::Undecided) decideRoute();
  bytes.text.clear();
  writer.setInfo({documentTitle(info).toStdString(), pdfProducer(), pdfDate(QDateTime::currentDateTime())});
  ForwardingCanvas::beginDoc(info);
  documentCount_ = number;
  inDocument_ = true;
}

void PrintOutput::finish() {
  if (inDocument_) endDoc();
  if (runFile_ && !runFileDone_) {
    // The run's one file: its title is the run's, its pages all those handed over.
    writer.setInfo({(title_.isEmpty() ? QStringLiteral("Kirune") : title_).toStdString(), pdfProducer(),
                    pdfDate(QDateTime::currentDateTime())});
    writer.finishFile();
    appendToRunFile();
    runFile_->close();
    if (runFile_->error() != QFileDevice::NoError) {
      fail(fileNotWrittenText(runFile_->fileName()));
    }
    runFileDone_ = true;
    nameRunFileByWhatItHolds();
    files_ << runFile_->fileName();
    return;
  }
  if (route_ != Route::Spooler) return;
  if (cancel_) {
    followAfterCancel();
    return;
  }
  // Every job followed to its end: only then is the run printed.
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  follow(SpoolerLimits::current().followMs, 0, true);
  // Said with the time really waited: the limit counts from the last job that ended, not from here.
  const auto waitedMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  if (cancel_) cancelled();
  checkJobEnds();
  for (const Job& job : jobs_) {
    if (!ended(job.end) || job.end == JobEnd::Gone)
      fail(jobEndText(job.end, job.document, shownQueue(), static_cast<int>(waitedMs)));
  }
}

void PrintOutput::nameRunFileByWhatItHolds() {
  // A run cut short holds fewer sheets than its name said when it was reserved.
  const int sheets = completeSheets(kinds_, current_.answers, [this](int n) { return n <= delivered_; });
  if (sheets == current_.sheets || sheets == 0) return;
  const QString name = runFileName(title_, sheets, runFileTime_);
  const QString stem = name.chopped(4);
  const QDir folder = QFileInfo(runFile_->fileName()).dir();
  for (int attempt = 1; attempt < 1000; ++attempt) {
    const QString path =
        folder.filePath(attempt == 1 ? name : QStringLiteral("%1_%2.pdf").arg(stem).arg(attempt));
    // Never over another file: rename leaves the file as it was when the name is taken.
    if (runFile_->rename(path)) return;
    if (!QFileInfo::exists(path)) return;  // it cannot be renamed at all: it keeps the name it has
  }
}

void PrintOutput::appendToRunFile() {
  const std::string_view pdf = bytes.text;
  const bool written =
      runFile_->write(pdf.data(), static_cast<qint64>(pdf.size())) == static_cast<qint64>(pdf.size());
  bytes.text.clear();
  if (!written) {
    fail(fileNotWrittenText(runFile_->fileName()));
  }
}

void PrintOutput::writeFile(const QString& path, std::string_view pdf) {
  QFile file(path);
  // NewOnly: a file that appeared in the meantime is left alone rather than overwritten.
  if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
    fail(fileNotMadeText(path));
  }
  const bool written =
      file.write(pdf.data(), static_cast<qint64>(pdf.size())) == static_cast<qint64>(pdf.size()) &&
      file.flush();
  file.close();
  if (!written || file.error() != QFileDevice::NoError) {
    file.remove();  // a half-written sheet is worse than none: the message says it is missing
    fail(fileNotWrittenText(path));
  }
  files_ << path;
}

void PrintOutput::endDoc() {
  if (!inDocument_) return;
  inDocument_ = false;
  ForwardingCanvas::endDoc();
  if (runFile_) {
    // One file for the run: the page goes in as it ends; the file is finished after the last.
    appendToRunFile();
    ++delivered_;
    return;
  }
  writer.finishFile();
  if (bytes.text.empty()) fail(pageNotFinishedText());
  const int document = delivered_ + 1;

  switch (route_) {
    case Route::Spooler:
      submit(document);
      break;
    case Route::Files:
      writeFile(QDir(folder_).filePath(QStringLiteral("%1-%2.pdf")
                                           .arg(fileStem_, numbered(firstNumber_ + document - 1,
                                                                    firstNumber_ + current_.documents - 1))),
                bytes.text);
      break;
    case Route::Folder:  // written into the run's one file above
    case Route::Undecided:
      break;
  }
  ++delivered_;
  bytes.text.clear();
}

void PrintOutput::submit(int document) {
  JobOptions options;
  const QPageSize size = printer_.pageLayout().pageSize();
  if (size.id() != QPageSize::Custom) options.emplace_back("media", size.key().toStdString());
  if (printer_.copyCount() > 1) options.emplace_back("copies", std::to_string(printer_.copyCount()));
  const std::string queue = queue_.toStdString();
  const std::string title = documentTitle(current_).toStdString();
  const std::string_view pdf = bytes.text;
  // The queue was found ready as the route was decided: the first job goes straight in.
  const bool checked = document == 1;
  const QueueStatus status =
      callSpooler([&] { return submitPdf(queue, pdf, options, title, &cancel_, checked); });
  if (status.state != QueueState::Ready) {
    if (status.maybeHeld) jobs_.push_back({document, status.jobId, JobEnd::Unknown});
    if (status.state == QueueState::Cancelled) cancelled();
    if (status.state == QueueState::Stopped) {
      // Stopped since the last look: said with its reasons, as a look would have found it.
      const RunLook seen = callSpooler([&] { return lookAtRun(queue, {}, &cancel_); });
      stoppedReasons_ = seen.reasons;
      failStopped();
    }
    const bool answers = status.state != QueueState::Stalled && status.state != QueueState::NoSpooler &&
                         status.state != QueueState::Lost;
    QueueStatus named = status;
    if (!shownQueue_.isEmpty()) named.queue = shownQueue_.toStdString();
    fail(queueProblemText(named, document), answers);
  }
  jobIds_ << status.jobId;
  jobs_.push_back({document, status.jobId, JobEnd::Going, false, false});
  // A look at the run after each hand-over: a job that went wrong, or a queue that stopped, stops the
  // run here, not after the last sheet. The job just handed over was found going a moment ago; when it
  // is the only one, asking again tells nothing new and waits on a spooler busy starting that very job.
  // With kJobWindow jobs ahead of the printer, the run waits here, looking, until one has ended.
  const bool onlyThisOne = std::count_if(jobs_.begin(), jobs_.end(), [](const Job& job) {
                             return !ended(job.end) && !job.withdrawn;
                           }) == 1;
  const int followMs = SpoolerLimits::current().followMs;
  follow(followMs, 0, true, 0, kJobWindow - 1, !onlyThisOne);
  if (cancel_) cancelled();
  checkJobEnds();
  std::size_t going = 0;
  for (const Job& job : jobs_) {
    if (!ended(job.end) && !job.withdrawn) ++going;
  }
  if (going >= kJobWindow) {
    // Not one of the jobs ahead of the printer ended within the follow limit.
    for (const Job& job : jobs_) {
      if (!ended(job.end)) fail(jobEndText(job.end, job.document, shownQueue()));
    }
  }
}

QString PrintOutput::savedNotice() const {
  if (delivered_ == 0 || (route_ != Route::Folder && route_ != Route::Files)) return {};
  // A sheet counts once its last document is out: its answers when the run has them.
  const int sheets = completeSheets(kinds_, current_.answers, [this](int n) { return n <= delivered_; });
  if (route_ == Route::Folder) {
    return savedNoticeText(sheets, delivered_, current_.answers, printer_.copyCount(),
                           files_.isEmpty() ? folder_ : files_.first(), true);
  }
  // The files by name, as the folder may hold those of other runs.
  QString text = savedNoticeText(sheets, delivered_, current_.answers, printer_.copyCount(), folder_, false);
  if (!files_.isEmpty()) {
    const QString first = QFileInfo(files_.first()).fileName();
    const QString last = QFileInfo(files_.last()).fileName();
    text += files_.size() == 1 ? QStringLiteral("\nファイル: %1").arg(first)
                               : QStringLiteral("\nファイル: %1 〜 %2").arg(first, last);
  }
  return text;
}

}  // namespace kirune
