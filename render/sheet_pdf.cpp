#include "render/sheet_pdf.h"

#include <cstdio>
#include <utility>

#include "kirune/version.h"
#include "render/presets.h"

namespace kirune {

PdfPage paperPdfPage(std::string_view name) {
  // The paper in whole points and the drawing area in 600 dpi pixels, as Qt lays out a page of that
  // paper with 5 mm margins (printing/ checks the two agree).
  struct Paper {
    std::string_view name;
    double width, height;
    int areaWidth, areaHeight;
  };
  static constexpr Paper kPapers[] = {{"A4", 595, 842, 4724, 6783},    {"A3", 842, 1191, 6783, 9691},
                                      {"A5", 420, 595, 3266, 4724},    {"B4", 729, 1032, 5841, 8366},
                                      {"B5", 516, 729, 4066, 5841},    {"Letter", 612, 792, 4866, 6366},
                                      {"Legal", 612, 1008, 4866, 8166}};
  const Paper* paper = &kPapers[0];
  for (const Paper& p : kPapers) {
    if (p.name == name) paper = &p;
  }
  const double margin = 5 * (72 / 25.4);
  return {paper->width, paper->height, margin, margin, paper->areaWidth, paper->areaHeight};
}

std::string documentTitleText(const DocumentInfo& info) {
  std::string text = info.title.empty() ? std::string("Kirune") : info.title;
  text += ' ' + std::to_string(info.sheet);
  if (info.sheets > 0) text += '/' + std::to_string(info.sheets);
  return text + ' ' + (info.kind == DocumentKind::Answers ? "こたえ" : "もんだい");
}

std::string pdfProducerText() { return std::string(kApplicationName) + " " + std::string(kVersion); }

std::string pdfDateUtc(std::int64_t seconds) {
  // Days to a civil date in the proleptic Gregorian calendar (H. Hinnant's algorithm).
  std::int64_t days = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  char text[128];  // wide enough for any 64-bit fields, which the compiler checks, not only dates
  (void)std::snprintf(text, sizeof text, "D:%04lld%02lld%02lld%02lld%02lld%02lldZ",
                      static_cast<long long>(year), static_cast<long long>(month),
                      static_cast<long long>(day), static_cast<long long>(rest / 3600),
                      static_cast<long long>(rest / 60 % 60), static_cast<long long>(rest % 60));
  return text;
}

PdfRunCanvas::PdfRunCanvas(PdfWriter& writer, std::function<void(int)> documentDone)
    : ForwardingCanvas(writer), writer_(writer), documentDone_(std::move(documentDone)) {}

void PdfRunCanvas::beginDoc(const DocumentInfo& info) {
  if (!begun_) {
    first_ = info;
    // The file's page tree goes at its start, where a reader of a file cut short finds it.
    writer_.planPages(info.documents);
  }
  begun_ = true;
  ForwardingCanvas::beginDoc(info);
}

void PdfRunCanvas::endDoc() {
  ForwardingCanvas::endDoc();
  ++ended_;
  if (documentDone_) documentDone_(ended_);
}

std::string PdfRunCanvas::fileTitle(int pages) const {
  if (pages == 1) return documentTitleText(first_);
  return first_.title.empty() ? std::string(kApplicationName) : first_.title;
}

std::string sheetsPdf(const SheetRequest& request, const std::string& creationDate,
                      const std::function<void(int documents)>& documentDone) {
  PdfString out;
  PdfWriter writer(out, paperPdfPage(request.paper.value_or("A4")));
  PdfRunCanvas canvas(writer, documentDone);
  runPresetOnto(*request.preset, request.settings, request.seed, canvas);
  const int made = writer.pageCount();
  if (made == 0) return {};
  writer.setInfo({canvas.fileTitle(made), pdfProducerText(), creationDate});
  writer.finishFile();
  return std::move(out.text);
}

}  // namespace kirune
