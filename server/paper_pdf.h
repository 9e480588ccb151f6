#pragma once
// The papers a PDF of kirune-serve may be drawn on: those kirune-print offers with --paper.

#include <QByteArray>
#include <optional>
#include <string>
#include <string_view>

#include "server/sheet_request.h"

namespace kirune::serve {

/// As sheetsPdf, on `paper` (a name knownPaper of request_check.h gave) in portrait with the margins of a
/// file made without a printer; byte for byte what kirune-print --paper PAPER --seed makes. Throws
/// kirune::Error.
QByteArray sheetsPdfOn(const SheetRequest& request, const std::string& paper);

}  // namespace kirune::serve
