#include "server/sheet_service.h"

#include "printing/document_sinks.h"
#include "printing/print_run.h"
#include "render/sheet_pdf.h"

namespace kirune::serve {

QByteArray sheetsPdf(const SheetRequest& request) {
  const std::string pdf = kirune::sheetsPdf(
      request, pdfDate(request.seed ? reproducibleCreationDate() : QDateTime::currentDateTime()));
  return QByteArray(pdf.data(), static_cast<qsizetype>(pdf.size()));
}

}  // namespace kirune::serve
