/*
 * Draws a sheet request as PDF bytes on a named paper. A4 goes to sheetsPdf; any other paper is
 * drawn through a PDF run that writes into an in-memory buffer.
 */
#include "server/paper_pdf.h"

#include <QBuffer>
#include <memory>

#include "printing/paper.h"
#include "printing/print_run.h"
#include "problems/random.h"
#include "render/image_set.h"
#include "render/session.h"
#include "server/sheet_service.h"

namespace kirune::serve {
QByteArray sheetsPdfOn(const SheetRequest& request, const std::string& paper) {
  // A4 is the PDF every request had before papers could be chosen: made where it always was.
  if (paper == "A4") return sheetsPdf(request);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  const std::unique_ptr<PrintRun> run =
      pdfRun(buffer, paperLayout(paperSize(paper)),
             request.seed ? std::optional(reproducibleCreationDate()) : std::nullopt);
  std::unique_ptr<Random> rng =
      request.seed ? std::make_unique<Random>(*request.seed) : std::make_unique<Random>();
  Session session(ImageSet::builtIn(), *rng);
  session.settings = request.settings;
  run->plan(request.documents, session.settings.CheckBox15);
  runPreset(*request.preset, session, run->canvas());
  run->finish();
  buffer.close();
  return bytes;
}

}  // namespace kirune::serve
