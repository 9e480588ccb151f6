#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "render/page_canvas.h"
#include "render/pdf_writer.h"
#include "render/sheet_request.h"

namespace kirune {

/// The PDF page of the paper named `name` ("A4", "A3", "A5", "B4", "B5" (JIS), "Letter", "Legal"; A4 for
/// any other name) as a file made without a printer has it: portrait, 5 mm margins on each side, the
/// sheet drawn at 600 dpi inside them.
PdfPage paperPdfPage(std::string_view name);

/// The title of a document, in the PDF and as its print job's name: "くりあがり ２０ 1/3 もんだい".
std::string documentTitleText(const DocumentInfo& info);

/// The producer every PDF names: Kirune with its version.
std::string pdfProducerText();

/// `seconds` since 1970 in UTC as a PDF date: "D:19700101000000Z".
std::string pdfDateUtc(std::int64_t seconds);

/// What every run into one PDF draws through: it lays out the writer's page tree when the first
/// document says how many the run makes, keeps what that first document is, and tells `documentDone`,
/// when given, how many documents have ended after each one.
class PdfRunCanvas final : public ForwardingCanvas {
 public:
  explicit PdfRunCanvas(PdfWriter& writer, std::function<void(int documents)> documentDone = {});
  void beginDoc(const DocumentInfo& info) override;
  void endDoc() override;

  /// The file's title once the run made `pages` pages: a file of one sheet is titled as that sheet's
  /// print job, one of several by what the run prints.
  std::string fileTitle(int pages) const;

 private:
  PdfWriter& writer_;
  std::function<void(int)> documentDone_;
  bool begun_ = false;
  DocumentInfo first_;
  int ended_ = 0;
};

/// The documents of a checked request as the pages of one PDF on the request's paper (paperPdfPage;
/// A4 when it names none), in print order, made by the preset runner with a generator of its own
/// (seeded by the request's seed when it has one) and Kirune's PDF writer: what kirune-serve's
/// /sheets.pdf answers and the browser build makes, byte for byte what kirune-print --paper --seed --pdf
/// makes. `creationDate` is a PDF date; `documentDone`, when given,
/// is told the number of documents finished so far after each one. Throws kirune::Error.
std::string sheetsPdf(const SheetRequest& request, const std::string& creationDate,
                      const std::function<void(int documents)>& documentDone = {});

}  // namespace kirune
