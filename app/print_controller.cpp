#include "app/print_controller.h"

#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/recorded_run.h"
#include "printing/print_output.h"
#include "render/sheet_count.h"

namespace kirune {

namespace {

// Passes every operation through to the output's canvas, counting documents for the report and
// giving `progress` its say at each document boundary.
class WatchedCanvas final : public ForwardingCanvas {
 public:
  WatchedCanvas(PageCanvas& inner, PrintProgress& progress, int expected, int sheets,
                const Delivery* delivery)
      : ForwardingCanvas(inner),
        progress_(progress),
        expected_(expected),
        sheets_(sheets),
        delivery_(delivery) {}

  int begun() const { return static_cast<int>(kinds_.size()); }
  int ended() const { return ended_; }
  /// Problem sheets handed over complete, with their answer sheets when there are answers.
  int sheetsEnded() const { return sheetsEnded_; }
  int sheetsExpected() const { return sheets_; }
  /// What the progress shows as done: the sheets the printer has finished, or for files those handed over.
  int sheetsShown() const {
    const int printed = delivery_ ? delivery_->sheetsPrinted() : -1;
    return printed >= 0 ? printed : sheetsEnded_;
  }
  /// The kind of each document begun, in print order.
  const std::vector<DocumentKind>& kinds() const { return kinds_; }

  void beginDoc(const DocumentInfo& info) override {
    // A problem sheet that went out is always followed by its answer sheet: a stop waits for the pair.
    if (info.kind == DocumentKind::Problems && progress_.cancelRequested()) throw PrintCancelled();
    // Counted before the output starts it, so a failure to start names this sheet.
    kinds_.push_back(info.kind);
    current_ = info;
    progress_.documentBegun(begun(), expected_);
    ForwardingCanvas::beginDoc(info);
    // The output chooses printer or files as its first document begins.
    if (begun() == 1) {
      progress_.outputDecided(delivery_ ? delivery_->savesFiles() : true,
                              delivery_ ? delivery_->copies() : 1);
    }
  }
  void endDoc() override {
    ForwardingCanvas::endDoc();
    ++ended_;
    if (completesSheet(current_)) ++sheetsEnded_;
    progress_.documentEnded(ended_, sheetsShown(), sheetsExpected());
  }

 private:
  PrintProgress& progress_;
  int expected_;
  int sheets_;
  const Delivery* delivery_;
  DocumentInfo current_;
  std::vector<DocumentKind> kinds_;
  int ended_ = 0;
  int sheetsEnded_ = 0;
};

// Between the drawing of a run into memory and what is drawn: the progress of that drawing, and a
// stop at the start of a problem sheet.
class PreparingCanvas final : public ForwardingCanvas {
 public:
  PreparingCanvas(PageCanvas& inner, PrintProgress& progress, int sheets)
      : ForwardingCanvas(inner), progress_(progress), sheets_(sheets) {}

  void beginDoc(const DocumentInfo& info) override {
    if (info.kind == DocumentKind::Problems && progress_.cancelRequested()) throw PrintCancelled();
    current_ = info;
    ForwardingCanvas::beginDoc(info);
  }
  void endDoc() override {
    ForwardingCanvas::endDoc();
    if (completesSheet(current_)) ++done_;
    if (progress_.preparing(done_, sheets_)) throw PrintCancelled();
  }

 private:
  PrintProgress& progress_;
  int sheets_;
  DocumentInfo current_;
  int done_ = 0;
};

// The documents and sheets known to be printed: for files every document handed over; for a printer
// those its spooler completed.
void countPrinted(PrintReport& report, const WatchedCanvas& canvas, const Delivery* delivery, bool answers) {
  report.documentsEnded = canvas.ended();
  report.sheetsEnded = canvas.sheetsEnded();
  if (report.status == PrintReport::Status::Failed) report.failedSheet = canvas.begun();
  QList<int> printed;
  if (delivery) {
    printed = delivery->printedDocuments();
    report.documentsUnknown = static_cast<int>(delivery->unknownDocuments().size());
  } else {
    for (int n = 1; n <= report.documentsEnded; ++n) printed << n;
  }
  report.documentsPrinted = static_cast<int>(printed.size());
  report.sheetsPrinted =
      completeSheets(canvas.kinds(), answers, [&printed](int n) { return printed.contains(n); });
}

// What the printer's output says of the run: files made instead of paper, the queue and its copies,
// and after a stop what printed and what was withdrawn.
void noteDelivery(PrintReport& report, const Delivery& delivery, bool cancelled) {
  report.savedNotice = delivery.savedNotice();
  report.savedFolder = delivery.savedFolder();
  report.queue = delivery.queue();
  report.copies = delivery.copies();
  if (cancelled) report.cancelledNotice = delivery.cancelledNotice();
}

}  // namespace

PrintController::PrintController(Session& session, PrintRunFactory makeRun)
    : session_(session), makeRun_(std::move(makeRun)) {}

PrintReport PrintController::run(const Preset& preset, PrintProgress& progress,
                                 const std::function<void(bool enabled)>& setWindowEnabled,
                                 const PreviewConfirm& confirm) {
  PrintReport report;
  // The user interface gets turns between documents; a second click must not start a run inside the first.
  if (running_) {
    report.status = PrintReport::Status::Refused;
    return report;
  }
  running_ = true;
  struct Done {
    bool& running;
    ~Done() { running = false; }
  } done{running_};

  const Settings& s = session_.settings;
  report.idle = idleCause(preset, s);
  const bool prints = report.idle == IdleCause::None;
  const bool answers = s.answers();
  // As the run's documents will count themselves (DocumentInfo::documents).
  report.documentsExpected = prints ? documentTotal(s.sheets(), answers) : 0;
  report.sheetsExpected = prints ? s.sheets() : 0;

  auto fail = [&report](PrintReport::Fault fault, const char* what) {
    report.status = PrintReport::Status::Failed;
    report.fault = fault;
    report.message = QString::fromStdString(what);
  };
  // Declared in this order so that the watching canvas goes before the output it draws on.
  std::unique_ptr<PrintRun> output;
  std::optional<WatchedCanvas> canvas;
  try {
    output = makeRun_();
    Delivery* const delivery = output->delivery();
    canvas.emplace(output->canvas(), progress, report.documentsExpected, report.sheetsExpected, delivery);
    if (delivery) {
      delivery->setWhileWaiting([&progress, &canvas] {
        return progress.waitingForPrinter(canvas->begun(), canvas->sheetsShown(), canvas->sheetsExpected());
      });
    }
    bool cancelled = false;
    bool declined = false;
    try {
      declined = !draw(preset, *canvas, progress, report.sheetsExpected, setWindowEnabled, confirm);
    } catch (const PrintCancelled&) {
      cancelled = true;
    }
    // An output that was handed nothing has nothing to complete: no empty file, no empty job. A stopped
    // run takes back from the printer what has not started, rather than waiting for it all to print.
    if (canvas->ended() > 0) {
      if (cancelled && delivery)
        delivery->cancelRun();
      else
        output->finish();
    }
    report.status = cancelled             ? PrintReport::Status::Cancelled
                    : declined            ? PrintReport::Status::Declined
                    : canvas->ended() > 0 ? PrintReport::Status::Delivered
                                          : PrintReport::Status::NothingPrinted;
    if (delivery) noteDelivery(report, *delivery, cancelled);
  } catch (const PrintCancelled&) {
    // Stopped while the output followed the jobs after the last document.
    report.status = PrintReport::Status::Cancelled;
    if (output && output->delivery()) report.cancelledNotice = output->delivery()->cancelledNotice();
  } catch (const UndeliveredError& e) {
    fail(PrintReport::Fault::Undelivered, e.what());
  } catch (const PrinterError& e) {
    fail(PrintReport::Fault::Printer, e.what());
  } catch (const std::exception& e) {
    fail(PrintReport::Fault::Unexpected, e.what());
  }
  if (canvas) countPrinted(report, *canvas, output->delivery(), answers);
  return report;
}

bool PrintController::draw(const Preset& preset, PageCanvas& canvas, PrintProgress& progress, int sheets,
                           const std::function<void(bool enabled)>& setWindowEnabled,
                           const PreviewConfirm& confirm) {
  if (!confirm) {
    runPreset(preset, session_, canvas, setWindowEnabled);
    return true;
  }
  // The run is drawn once into memory, shown, and the very same drawing printed.
  RecordedRun recorded(canvas.pageWidth(), canvas.pageHeight());
  PreparingCanvas preparing(recorded, progress, sheets);
  runPreset(preset, session_, preparing, setWindowEnabled);
  progress.prepared();
  if (recorded.documents() > 0 && !confirm(recorded)) return false;
  if (recorded.documents() > 0) {
    if (setWindowEnabled) setWindowEnabled(false);
    struct Enable {
      const std::function<void(bool)>& set;
      ~Enable() {
        if (set) set(true);
      }
    } enable{setWindowEnabled};
    recorded.replay(canvas);
  }
  return true;
}

}  // namespace kirune
