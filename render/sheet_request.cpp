/*
 * Turns query or form parameters into a checked SheetRequest, refusing with a 400 Refusal at the
 * first bad parameter. Paper names are matched case-insensitively against one list, which also
 * supplies the refusal text. Preset, seed and paper are read directly; every other name goes
 * through readReadableSetting. The preset's presence, the sheet limit and the document count are
 * checked only after all parameters are read.
 */
#include "render/sheet_request.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <set>

#include "problems/parse_integer.h"
#include "problems/shown_value.h"

namespace kirune {

namespace {

constexpr std::array<std::string_view, 7> kPapers = {"A4", "A3", "A5", "B4", "B5", "Letter", "Legal"};

}  // namespace

std::string paperNamesText() {
  std::string text;
  // Names are joined in list order with ", ", so the text follows kPapers exactly.
  for (std::string_view name : kPapers) text += (text.empty() ? "" : ", ") + std::string(name);
  return text;
}

std::optional<std::string> knownPaper(std::string_view name) {
  const auto* const known = std::find_if(kPapers.begin(), kPapers.end(), [&](std::string_view p) {
    // The four-iterator std::equal also requires equal lengths, so "a4" matches A4 while "A" or
    // "A44" match nothing; the list's own spelling is what is returned.
    return std::equal(p.begin(), p.end(), name.begin(), name.end(), [](char x, char y) {
      return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
  });
  if (known == kPapers.end()) return std::nullopt;
  return std::string(*known);
}

expected<SheetRequest, Refusal> readSheetRequest(
    const std::vector<std::pair<std::string, std::string>>& params, int maxSheets) {
  // Every refusal here is the client's mistake. What it quotes back is cut as every front end cuts it.
  const auto refuse = [](std::string message) { return unexpected(Refusal{400, std::move(message)}); };
  SheetRequest r;
  std::set<std::string> seen;
  for (const auto& [name, value] : params) {
    // Repeats are refused by name before their value is looked at, setting names included.
    if (!seen.insert(name).second) return refuse("同じ設定が二度あります: " + shownValue(name));
    if (name == "preset") {
      r.preset = findPreset(value);
      if (!r.preset) return refuse("不明なプリセット: " + shownValue(value));
    } else if (name == "seed") {
      const auto seed = parseInteger<std::uint64_t>(value);
      if (!seed) return refuse("seed の値が正しくありません: " + shownValue(value) + "（0 以上の整数）");
      r.seed = *seed;
    } else if (name == "paper") {
      r.paper = knownPaper(value);
      if (!r.paper) return refuse("paper の値が正しくありません（" + paperNamesText() + "）");
    } else {
      auto read = readReadableSetting(name, value);
      if (!read) return refuse(read.error().words(shownValue(name), shownValue(value)));
      // One readable setting can yield several control values, each applied in order onto the
      // defaults.
      for (const ControlValue& c : *read) c.applyTo(r.settings);
    }
  }
  if (!r.preset) return refuse("preset がありません（例 preset=BitBtn13）");
  if (r.settings.SpinEdit1 > maxSheets) {
    return refuse("枚数が多すぎます: " + std::to_string(r.settings.SpinEdit1) + "（1.." +
                  std::to_string(maxSheets) + " 枚）");
  }
  const std::int64_t documents = plannedDocuments(*r.preset, r.settings);
  // Zero covers a sheet count of 0 or less as well as settings that select nothing to print.
  if (documents == 0) {
    return refuse(
        "シートが一つもできません（sheets が 0 以下、print が "
        "0、または段・分解する数が一つも選ばれていません）");
  }
  r.documents = static_cast<int>(documents);
  return r;
}

}  // namespace kirune
