#include "server/sheet_service.h"

#include "printing/document_sinks.h"
#include "printing/print_run.h"
#include "render/sheet_pdf.h"

namespace kirune::serve {

QByteArray sheetsPdf(const SheetRequest& request) {
  const std::string pdf = kirune::sheetsPdf(
      request,
      // A seed the client gave means identical bytes, date included; one chosen here does not.
      pdfDate(request.seed && !request.seedChosenHere ? reproducibleCreationDate()
                                                      : QDateTime::currentDateTime()));
  return {pdf.data(), static_cast<qsizetype>(pdf.size())};
}

}  // namespace kirune::serve
