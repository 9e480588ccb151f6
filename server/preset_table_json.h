#pragma once

// The server's /api/presets is the table every front end shares (render/preset_table_json.h).
#include "render/preset_table_json.h"

namespace kirune::serve {

using kirune::presetTableJson;

}  // namespace kirune::serve
