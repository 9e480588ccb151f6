#pragma once

// The server reads sheet requests with the reader every front end shares (render/sheet_request.h).
#include "render/sheet_request.h"

namespace kirune::serve {

using kirune::readSheetRequest;
using kirune::Refusal;
using kirune::SheetRequest;

}  // namespace kirune::serve
