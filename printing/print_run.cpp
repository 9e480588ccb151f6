/*
 * Builds the PrintRun outputs the front ends draw on: a printer or CUPS queue, one PDF into a
 * device or file, PNG pages in a folder, or a trace. Each factory wraps its output in one of three
 * private adapters. SinkRun pairs a DocumentSink with a QtPageCanvas. FileRun forwards to a
 * FileOutput. PrinterRun forwards to a PrintOutput and also offers that output as the run's
 * Delivery. Each adapter declares an owned device or printer before the output that writes to it,
 * so the device is built before the output and destroyed after it.
 */
#include "printing/print_run.h"

#include <QFile>
#include <QPrinter>
#include <QTimeZone>
#include <algorithm>
#include <filesystem>
#include <optional>
#include <ostream>
#include <utility>

#include "printing/document_sinks.h"
#include "printing/file_outputs.h"
#include "printing/output_file.h"
#include "printing/print_output.h"
#include "printing/qt_page_canvas.h"
#include "problems/parse_integer.h"
#include "problems/shown_value.h"
#include "render/errors.h"

namespace kirune {

namespace {

// sink_ is declared before canvas_, so the sink exists when the canvas binds to it and still
// exists when the canvas destructor abandons an unfinished document.
template <typename Sink>
class SinkRun final : public PrintRun {
 public:
  // `args` go to the Sink's constructor; `page` only sizes the canvas.
  template <typename... Args>
  explicit SinkRun(QSize page, Args&&... args)
      : sink_(std::forward<Args>(args)...), canvas_(sink_, page.width(), page.height()) {}

  PageCanvas& canvas() override { return canvas_; }
  void finish() override { canvas_.finish(); }
  // This counts documents begun, so a run that began a document and then failed is not reported as
  // empty.
  bool madeNothing() const override { return canvas_.documentCount() == 0; }

 private:
  Sink sink_;
  QtPageCanvas canvas_;
};

// A file output as the run's output. A PDF into a device keeps the device's adapter here.
class FileRun final : public PrintRun {
 public:
  explicit FileRun(std::unique_ptr<FileOutput> output) : output_(std::move(output)) {}
  // device_ is declared first, so it is already constructed when its address is dereferenced for
  // pdfOutput below.
  FileRun(QIODevice& device, const PdfPage& page, PdfDate date)
      : device_(std::make_unique<PdfDeviceOutput>(device)),
        output_(pdfOutput(*device_, page, std::move(date))) {}

  PageCanvas& canvas() override { return output_->canvas(); }
  void finish() override { output_->finish(); }
  bool madeNothing() const override { return output_->madeNothing(); }

 private:
  std::unique_ptr<PdfDeviceOutput> device_;  // before the output, which writes to it
  std::unique_ptr<FileOutput> output_;
};

// The date a PDF records: the fixed one, or the clock's when the file is finished.
PdfDate dateOf(std::optional<QDateTime> fixed) {
  // The clock is read when the returned function is called, not when dateOf runs, so an unfixed
  // PDF records the time it is finished.
  return [fixed = std::move(fixed)] { return pdfDate(fixed.value_or(QDateTime::currentDateTime())); };
}

// How a path names a file on disk: its bytes exactly as the system has them, so a name that is not
// UTF-8 is kept as it is.
std::string pathBytes(const QString& path) { return QFile::encodeName(path).toStdString(); }

class PrinterRun final : public PrintRun, private Delivery {
 public:
  // The caller keeps the printer, so own_ stays null and the printer must outlive the run.
  explicit PrinterRun(QPrinter& printer) : PrinterRun(printer, nullptr) {}

  // A printer of its own set up for `queue` (empty: the default destination), which the output hands
  // the documents to. It is bound to no queue, so that Qt asks the spooler nothing: Qt's questions have
  // no time limit, Kirune's do.
  PrinterRun(const QString& queue, QueueStatus* checked) : PrinterRun(queue, checkQueueOnce(queue)) {
    // checked_ was filled by the delegated constructor; the caller gets a copy of the one answer
    // the spooler gave.
    if (checked != nullptr) *checked = checked_;
  }

  PageCanvas& canvas() override { return output_; }
  void finish() override { output_.finish(); }
  bool madeNothing() const override { return output_.documentCount() == 0; }
  Delivery* delivery() override { return this; }

 private:
  void setWhileWaiting(const std::function<bool()>& call) override { output_.setWhileWaiting(call); }
  void cancelRun() override { output_.cancelRun(); }
  QString cancelledNotice() const override { return output_.cancelledNotice(); }
  int sheetsPrinted() const override { return output_.sheetsPrinted(); }
  QString savedNotice() const override { return output_.savedNotice(); }
  QString savedFolder() const override {
    return output_.route() == PrintOutput::Route::Spooler ? QString() : output_.folder();
  }
  QList<int> printedDocuments() const override { return output_.printed(); }
  QList<int> unknownDocuments() const override { return output_.unknown(); }
  bool savesFiles() const override { return output_.route() != PrintOutput::Route::Spooler; }
  int copies() const override {
    // On the spooler route, a copy count of 0 or less becomes 1 (0 gives 1, 3 gives 3); when
    // documents become files, each is made once.
    return output_.route() == PrintOutput::Route::Spooler ? std::max(1, output_.copyCount()) : 1;
  }
  QString queue() const override { return output_.queue(); }

 private:
  struct Checked {
    QueueStatus status;
    std::optional<QueueDefaults> defaults;
  };
  // One question for both the queue's state and its paper.
  static Checked checkQueueOnce(const QString& queue) {
    QueueDefaults defaults;
    Checked checked{checkQueue(queue.toStdString(), nullptr, &defaults), std::nullopt};
    // The queue's paper defaults are kept only for these three states; for any other answer,
    // preparePrinter receives no defaults.
    switch (checked.status.state) {
      case QueueState::Ready:
      case QueueState::NotAccepting:
      case QueueState::Stopped:
        checked.defaults = defaults;
        break;
      default:
        break;
    }
    return checked;
  }
  // checkQueueOnce runs as this constructor's argument, before any member exists, so the spooler
  // is asked exactly once per queueRun.
  PrinterRun(const QString& queue, Checked checked) : PrinterRun(ownPrinter(checked.defaults)) {
    checked_ = std::move(checked.status);
    output_.setQueue(queue);
    output_.setCheckedQueue(checked_);
  }
  // `*own` binds the reference to the heap printer before own_ takes the pointer, and moving a
  // unique_ptr does not move that printer, so the reference stays valid.
  explicit PrinterRun(std::unique_ptr<QPrinter>&& own) : PrinterRun(*own, std::move(own)) {}
  PrinterRun(QPrinter& printer, std::unique_ptr<QPrinter>&& own) : own_(std::move(own)), output_(printer) {}

  static std::unique_ptr<QPrinter> ownPrinter(const std::optional<QueueDefaults>& defaults) {
    std::unique_ptr<QPrinter> printer = unboundPrinter();
    preparePrinter(*printer, defaults);
    return printer;
  }

  // Declared before output_, so the printer is made before the output refers to it and destroyed
  // after it.
  std::unique_ptr<QPrinter> own_;  // before the output, which refers to it
  PrintOutput output_;
  QueueStatus checked_;
};

}  // namespace

std::unique_ptr<PrintRun> printerRun(QPrinter& printer) { return std::make_unique<PrinterRun>(printer); }

std::unique_ptr<PrintRun> queueRun(const QString& queue, QueueStatus* checked) {
  return std::make_unique<PrinterRun>(queue, checked);
}

std::unique_ptr<PrintRun> pdfRun(QIODevice& out, QSize page, std::optional<QDateTime> fixedCreationDate) {
  // The page in whole points may be a little larger; the sheet is drawn on exactly `page`.
  return std::make_unique<FileRun>(out, pdfPage(page), dateOf(std::move(fixedCreationDate)));
}

std::unique_ptr<PrintRun> pdfRun(QIODevice& out, const QPageLayout& layout,
                                 std::optional<QDateTime> fixedCreationDate) {
  return std::make_unique<FileRun>(out, pdfPage(layout), dateOf(std::move(fixedCreationDate)));
}

// No fixed date is given, so this PDF records the clock's time at finish.
std::unique_ptr<PrintRun> pdfRun(QIODevice& out) { return pdfRun(out, a4PagePixels()); }

std::unique_ptr<PrintRun> pdfFileRun(const std::string& path, QSize page,
                                     std::optional<QDateTime> fixedCreationDate) {
  return std::make_unique<FileRun>(pdfFileOutput(path, pdfPage(page), dateOf(std::move(fixedCreationDate))));
}

std::unique_ptr<PrintRun> pdfFileRun(const std::string& path, const QPageLayout& layout,
                                     std::optional<QDateTime> fixedCreationDate) {
  return std::make_unique<FileRun>(
      pdfFileOutput(path, pdfPage(layout), dateOf(std::move(fixedCreationDate))));
}

std::unique_ptr<PrintRun> pdfFileRun(const QString& path, QSize page,
                                     std::optional<QDateTime> fixedCreationDate) {
  return pdfFileRun(pathBytes(path), page, std::move(fixedCreationDate));
}

std::unique_ptr<PrintRun> pdfFileRun(const QString& path, const QPageLayout& layout,
                                     std::optional<QDateTime> fixedCreationDate) {
  return pdfFileRun(pathBytes(path), layout, std::move(fixedCreationDate));
}

QDateTime reproducibleCreationDate() {
  // If the variable is unset or does not parse as an integer, the date falls back to 0 seconds,
  // which is 1970-01-01 00:00 UTC; for example, 86400 gives 1970-01-02 00:00 UTC.
  const auto epoch = parseInteger<qint64>(qEnvironmentVariable("SOURCE_DATE_EPOCH").toStdString());
  return QDateTime::fromSecsSinceEpoch(epoch.value_or(0), QTimeZone::utc());
}

std::unique_ptr<PrintRun> pngRun(const std::string& directory, QSize page) {
  // `page` appears twice: first to size the canvas, then as the first argument of RasterSink's
  // constructor.
  return std::make_unique<SinkRun<RasterSink>>(page, page, RasterSink::pngFilesIn(directory));
}

std::unique_ptr<PrintRun> pngRun(const QString& directory, QSize page) {
  return pngRun(pathBytes(directory), page);
}

expected<void, std::string> checkPngFolder(const std::string& directory) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::file_status status = fs::status(fs::path(directory), error);
  // A path that does not exist, or whose status could not be read (the error is not reported),
  // passes; the run makes the folder when the first page comes.
  if (!fs::exists(status)) return {};
  if (!fs::is_directory(status)) return {};  // the run says so at its first page
  // Only here is a failure reported, with the system's reason, because a folder that cannot be
  // listed cannot be checked for old pages.
  fs::directory_iterator entries(fs::path(directory), error);
  if (error) {
    return unexpected("PNG の出力先のフォルダを読めません: " + shownValue(directory) + "（" +
                      reasonFor(error.value()) + "）");
  }
  for (const fs::directory_entry& entry : entries) {
    const std::string name = entry.path().filename().string();
    // The first matching name the listing yields is the one reported; the order of directory
    // entries is not defined, so which of several old pages is named can vary.
    if (name.starts_with("page-") && name.ends_with(".png")) {
      return unexpected("PNG の出力先に前のページがあります: " + shownValue(directory) + "（" + name +
                        " など。空のフォルダか新しいフォルダを指定してください）");
    }
  }
  return {};
}

// The output is written to `out` as the run goes; `outName` is only for the error message.
std::unique_ptr<PrintRun> traceRun(std::ostream& out, QSize page, const std::string& outName) {
  return std::make_unique<FileRun>(traceOutput(out, page.width(), page.height(), outName));
}

std::unique_ptr<PrintRun> traceFileRun(const std::string& path, QSize page) {
  return std::make_unique<FileRun>(traceFileOutput(path, page.width(), page.height()));
}

std::unique_ptr<PrintRun> traceFileRun(const QString& path, QSize page) {
  return traceFileRun(pathBytes(path), page);
}

}  // namespace kirune
