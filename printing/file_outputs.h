#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "render/page_canvas.h"
#include "render/pdf_writer.h"

namespace kirune {

/// An output of a run into a file or a stream, made without Qt: kirune-print's --pdf and --trace run
/// on these alone, and the PDF and trace outputs of print_run.h are these.
class FileOutput {
 public:
  virtual ~FileOutput() = default;
  virtual PageCanvas& canvas() = 0;
  /// After the last document: writes out what the output still holds; throws PrinterError.
  virtual void finish() = 0;
  /// After finish(): true when no document was made (a PDF file is then not written at all). A trace
  /// is never empty in this sense: a run without documents is recorded too.
  virtual bool madeNothing() const { return false; }
};

/// The creation date a PDF records, asked for when the file is finished: a PDF date.
using PdfDate = std::function<std::string()>;

/// All documents as the pages of one PDF, written to `out` as they are drawn; a file of one sheet is
/// titled as that sheet's print job, one of several by what the run prints.
std::unique_ptr<FileOutput> pdfOutput(PdfOutput& out, const PdfPage& page, PdfDate date);

/// As pdfOutput, into the file `path` (named by its bytes exactly as the system has them), which is
/// replaced only when the run finishes with at least one document; a run that fails or makes nothing
/// leaves any former file as it was (see OutputFile). Throws PrinterError when the file cannot be opened.
std::unique_ptr<FileOutput> pdfFileOutput(const std::string& path, const PdfPage& page, PdfDate date);

/// The trace of the run (see TraceCanvas) on `out`, on a page of `width` x `height` pixels; finish()
/// throws PrinterError when `out` failed, naming it as `outName` ("標準出力").
std::unique_ptr<FileOutput> traceOutput(std::ostream& out, int width, int height, const std::string& outName);

/// The trace of the run into the file `path`, streamed as it is made into a temporary file that takes
/// the file's place when the run finishes.
std::unique_ptr<FileOutput> traceFileOutput(const std::string& path, int width, int height);

/// Whole points covering `pixels` at 600 dpi; a tolerance of a twentieth of a point keeps A4 (595 x
/// 842 pt, 4958 x 7017 px) at A4.
int pointsCovering(int pixels);

/// A PDF page of exactly `width` x `height` pixels at 600 dpi (whole points), drawn to its edges.
PdfPage fullPdfPage(int width, int height);

/// The present moment in local time, with its offset from UTC, as a PDF date.
std::string pdfDateNow();

/// The creation date of a reproducible PDF: SOURCE_DATE_EPOCH when set, as reproducible builds do,
/// otherwise the epoch itself, in UTC.
std::string reproduciblePdfDate();

}  // namespace kirune
