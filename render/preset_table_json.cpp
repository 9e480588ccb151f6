/*
 * Builds the preset table sent to the window as one JSON text: the server's limits, one object per
 * preset from presets(), one per readable setting, the version line and the window's colours.
 * guardName and captionColour turn enum values into the strings the table carries. writeString
 * escapes text, and writeObject writes a flat object with its members sorted by name.
 * presetTableJson writes the outer object by hand, uses writeObject for every inner row, and
 * appends everything to one string in a single front-to-back pass.
 */
#include "render/preset_table_json.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "kirune/version.h"
#include "problems/controls.h"
#include "render/presets.h"

namespace kirune {
namespace {

// The window's colours: blue background, white text, yellow row titles, green preset captions, blue
// for the tile presets and red for the "s18" presets.
constexpr std::string_view kBackground = "#225588";
constexpr std::string_view kText = "#ffffff";
constexpr std::string_view kTitle = "#ffff00";
constexpr std::string_view kCaption = "#008000";
constexpr std::string_view kTileCaption = "#0000ff";
constexpr std::string_view kShortTileCaption = "#ff0000";

// Maps a guard to the short name the table carries. A value outside the three enumerators falls
// out of the switch to the trailing return.
std::string_view guardName(Guard g) {
  switch (g) {
    case Guard::None:
      return "none";
    case Guard::TimesRows:
      return "rows";
    case Guard::DecomposeNumbers:
      return "numbers";
  }
  return {};
}

// Every "s18" button also has tiles set, so captionStyle tells those buttons apart first. A Plain
// caption breaks out to the default kCaption.
std::string_view captionColour(const Preset& p) {
  switch (captionStyle(p)) {
    case CaptionStyle::ShortTiles:
      return kShortTileCaption;
    case CaptionStyle::Tiles:
      return kTileCaption;
    case CaptionStyle::Plain:
      break;
  }
  return kCaption;
}

// The table is written as Qt's compact JSON wrote it when the server made it, so its bytes did not
// change with the move: object members in the order of their names, strings as UTF-8 with only
// quotes, backslashes and control characters escaped.
void writeString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out += "\\u00";
          out += kHex[(c >> 4) & 15];
          out += kHex[c & 15];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

// One name and value of a flat JSON object. The name and any text value are views, so whatever
// they point at must live until writeObject returns.
struct Member {
  std::string_view name;
  std::variant<std::string_view, int, bool> value;
};

void writeObject(std::string& out, std::initializer_list<Member> members) {
  std::vector<const Member*> sorted;
  for (const Member& m : members) sorted.push_back(&m);
  // Sorting pointers leaves the caller's list as given. Names compare bytewise, so "caption" sorts
  // before "captionColour" and "tiles" before "toolTip".
  std::sort(sorted.begin(), sorted.end(), [](const Member* a, const Member* b) { return a->name < b->name; });
  out += '{';
  for (const Member* m : sorted) {
    if (m != sorted.front()) out += ',';
    writeString(out, m->name);
    out += ':';
    if (const auto* text = std::get_if<std::string_view>(&m->value)) {
      writeString(out, *text);
    } else if (const auto* number = std::get_if<int>(&m->value)) {
      out += std::to_string(*number);
    } else {
      out += std::get<bool>(m->value) ? "true" : "false";
    }
  }
  out += '}';
}

}  // namespace

std::string presetTableJson(int maxSheets, bool printing) {
  std::string out;
  const auto row = [&out](std::initializer_list<Member> members) { writeObject(out, members); };
  // The top-level keys (limits, presets, settings, version, window) and the two limits members are
  // written by hand, already in name order. This matches what writeObject does for the inner
  // objects.
  out += "{\"limits\":{\"maxSheets\":" + std::to_string(maxSheets) +
         ",\"printing\":" + (printing ? "true" : "false") + "},\"presets\":[";
  bool first = true;
  for (const Preset& p : presets()) {
    if (!first) out += ',';
    first = false;
    row({{"button", p.button},
         {"gridRow", p.gridRow},
         {"half", p.half},
         {"slot", p.slot},
         {"rowTitle", p.rowTitle},
         {"caption", p.caption},
         {"kind", p.kind},
         {"countItem", p.countItem},
         {"engine", engineName(p.engine)},
         {"tiles", p.tiles},
         {"guard", guardName(p.guard)},
         {"toolTip", p.toolTip},
         {"captionColour", captionColour(p)}});
  }
  out += "],\"settings\":[";
  first = true;
  for (const ReadableSetting& s : readableSettings()) {
    if (!first) out += ',';
    first = false;
    // controlNames() returns a new string. Holding it in this local keeps the view passed to the
    // row alive until the row has been written.
    const std::string controls = s.controlNames();
    row({{"name", s.name},
         {"controls", std::string_view(controls)},
         {"caption", s.caption},
         {"values", s.values},
         {"meaning", s.meaning}});
  }
  out += "],\"version\":";
  writeString(out, kVersionLine);
  out += ",\"window\":";
  row({{"background", kBackground}, {"text", kText}, {"rowTitle", kTitle}});
  out += "}\n";
  return out;
}

}  // namespace kirune
