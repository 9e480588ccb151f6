#pragma once

#include <QByteArray>
#include <string>

#include "render/sheet_request.h"

namespace kirune::serve {

/// The documents of a checked request as one PDF in memory on its paper, in print order (sheetsPdf of
/// render/sheet_pdf.h, dated now or, with a seed, as every reproducible file is); with a seed, byte for
/// byte what kirune-print --paper --seed makes.
/// Each call has its own generator, session and canvas, so calls may run in parallel threads once the
/// Qt application exists. Throws kirune::Error.
QByteArray sheetsPdf(const SheetRequest& request);

}  // namespace kirune::serve
