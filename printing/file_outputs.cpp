#include "printing/file_outputs.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <utility>

#include "kirune/version.h"
#include "printing/output_file.h"
#include "problems/parse_integer.h"
#include "render/errors.h"
#include "render/sheet_pdf.h"
#include "render/trace_canvas.h"

namespace kirune {
namespace {

// Kirune's own PDF writer, its page tree planned and its title taken from the run's first document.
class PdfPages final : public FileOutput {
 public:
  PdfPages(PdfOutput& out, const PdfPage& page, PdfDate date)
      : writer_(out, page), canvas_(writer_), date_(std::move(date)) {}

  /// Gives the writer helper threads: for a program that makes one file at a time.
  void useHelpers() { writer_.setHelperThreads(pdfHelperThreads()); }

  PageCanvas& canvas() override { return canvas_; }
  void finish() override {
    made_ += writer_.pageCount();  // the writer counts the pages of the file it has not finished
    if (made_ == 0) return;
    writer_.setInfo({canvas_.fileTitle(made_), pdfProducerText(), date_()});
    writer_.finishFile();
  }
  bool madeNothing() const override { return made_ + writer_.pageCount() == 0; }

 private:
  PdfWriter writer_;
  PdfRunCanvas canvas_;
  PdfDate date_;
  int made_ = 0;
};

// Into an OutputFile, which takes the file's place only when the run finished with a document.
class PdfFileOutput final : public FileOutput {
 public:
  PdfFileOutput(const std::string& path, const PdfPage& page, PdfDate date)
      : file_(path, "PDF "),  // opened before the run starts, so a run that cannot write starts nothing
        out_(file_),
        pages_(out_, page, std::move(date)) {
    // A file is what kirune-print and the window make, one at a time: the other cores deflate.
    pages_.useHelpers();
  }

  PageCanvas& canvas() override { return pages_.canvas(); }
  void finish() override {
    if (pages_.madeNothing()) {
      file_.discard();
      return;
    }
    try {
      pages_.finish();
    } catch (const PrinterError&) {
      if (file_.failed()) file_.fail();  // says which file and why
      throw;
    }
    if (file_.failed()) file_.fail();
    file_.commit();
  }
  bool madeNothing() const override { return pages_.madeNothing(); }

 private:
  // Its writes fail only through the file, which says why.
  class Bytes final : public PdfOutput {
   public:
    explicit Bytes(OutputFile& file) : file_(file) {}
    void write(std::string_view bytes) override {
      if (!file_.write(bytes.data(), bytes.size())) file_.fail();
    }

   private:
    OutputFile& file_;
  };

  OutputFile file_;
  Bytes out_;
  PdfPages pages_;
};

class Trace final : public FileOutput {
 public:
  Trace(std::ostream& out, int width, int height, std::string outName)
      : out_(out), outName_(std::move(outName)), canvas_(out, width, height) {}

  PageCanvas& canvas() override { return canvas_; }
  void finish() override {
    out_.flush();
    if (!out_) throw PrinterError("トレースを" + outName_ + "に書けません");
  }

 private:
  std::ostream& out_;
  std::string outName_;
  TraceCanvas canvas_;
};

// Streamed into a temporary file beside the target, which takes its place when the run finishes, so a
// failed run leaves no half trace.
class TraceFile final : public FileOutput {
 public:
  TraceFile(const std::string& path, int width, int height)
      : file_(path, "トレース"), buffer_(file_), out_(&buffer_), canvas_(out_, width, height) {}

  PageCanvas& canvas() override { return canvas_; }
  void finish() override {
    out_.flush();
    if (!out_ || file_.failed()) file_.fail();
    file_.commit();
  }

 private:
  OutputFile file_;
  OutputFileBuffer buffer_;
  std::ostream out_;
  TraceCanvas canvas_;
};

}  // namespace

std::unique_ptr<FileOutput> pdfOutput(PdfOutput& out, const PdfPage& page, PdfDate date) {
  return std::make_unique<PdfPages>(out, page, std::move(date));
}

std::unique_ptr<FileOutput> pdfFileOutput(const std::string& path, const PdfPage& page, PdfDate date) {
  return std::make_unique<PdfFileOutput>(path, page, std::move(date));
}

std::unique_ptr<FileOutput> traceOutput(std::ostream& out, int width, int height,
                                        const std::string& outName) {
  return std::make_unique<Trace>(out, width, height, outName);
}

std::unique_ptr<FileOutput> traceFileOutput(const std::string& path, int width, int height) {
  return std::make_unique<TraceFile>(path, width, height);
}

int pointsCovering(int pixels) { return static_cast<int>(std::ceil(pixels * 72.0 / 600 - 0.05)); }

PdfPage fullPdfPage(int width, int height) {
  return {static_cast<double>(pointsCovering(width)),
          static_cast<double>(pointsCovering(height)),
          0,
          0,
          width,
          height};
}

std::string pdfDateNow() {
  const time_t now = ::time(nullptr);
  struct tm local {};
  ::localtime_r(&now, &local);
  char text[64];
  (void)std::snprintf(text, sizeof text, "D:%04d%02d%02d%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                      local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  std::string date = text;
  const long offset = local.tm_gmtoff;
  if (offset == 0) return date + 'Z';
  const long minutes = std::labs(offset) / 60;
  (void)std::snprintf(text, sizeof text, "%c%02ld'%02ld'", offset < 0 ? '-' : '+', minutes / 60,
                      minutes % 60);
  return date + text;
}

std::string reproduciblePdfDate() {
  const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
  return pdfDateUtc(parseInteger<std::int64_t>(epoch == nullptr ? "" : epoch).value_or(0));
}

}  // namespace kirune
