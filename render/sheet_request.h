#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "problems/controls.h"
#include "problems/expected.h"
#include "render/presets.h"

namespace kirune {

/// A checked request for sheets: the preset, the settings it runs with and what it will make.
struct SheetRequest {
  const Preset* preset = nullptr;
  Settings settings;  ///< the window's defaults with the request's settings applied
  std::optional<std::uint64_t> seed;
  bool seedChosenHere = false;  ///< the server chose `seed`: the PDF carries the real date, not the fixed one
  int documents = 0;            ///< what the run hands over: sheets, twice that with answers
  /// The paper of the PDF as kirune-print names it with --paper; empty when the request names none,
  /// which is A4.
  std::optional<std::string> paper;
};

/// The paper's name as kirune-print spells it ("A4", "B4", "Letter" ...: those of its --paper), from
/// `name` in any case; empty for a paper it does not offer.
std::optional<std::string> knownPaper(std::string_view name);

/// Every paper knownPaper knows, as refusals list them: "A4, A3, A5, B4, B5, Letter, Legal".
std::string paperNamesText();

/// A request that is refused before any work: the HTTP status and a short message in Japanese.
struct Refusal {
  int status;
  std::string message;
};

/// Reads the parameters of GET /sheets.pdf or POST /print: `preset`, `seed`, `paper` and the readable
/// settings.
/// Refuses unknown or repeated names, malformed or out-of-range values, more sheets than `maxSheets`
/// and a request that would make no document at all.
expected<SheetRequest, Refusal> readSheetRequest(
    const std::vector<std::pair<std::string, std::string>>& params, int maxSheets);

}  // namespace kirune
