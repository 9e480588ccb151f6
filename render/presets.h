#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "render/page_canvas.h"
#include "render/session.h"

namespace kirune {

enum class Engine { Standard, FillIn, Decomposition };

/// What must be ticked for a preset to start at all.
enum class Guard {
  None,
  TimesRows,         ///< at least one of CheckBox5..CheckBox14 (multiplication presets)
  DecomposeNumbers,  ///< at least one of CheckBox17..CheckBox25 (decomposition presets)
};

/// One preset button: its constants and its place in the grid.
struct Preset {
  std::string_view button;    ///< "BitBtn13"
  int gridRow;                ///< 1..10
  int half;                   ///< 0 left half of the grid row, 1 right half (rows 5 and 10: always 0)
  int slot;                   ///< 0-based position within its half, tile presets first
  std::string_view rowTitle;  ///< "くりあがり"
  std::string_view caption;   ///< "２０", "100", "s18" ...
  int kind;                   ///< item of shurui
  int countItem;              ///< item of mondaisuu
  Engine engine;
  bool tiles;  ///< sets withTiles for the run
  Guard guard;
  int problemsPerSheet;      ///< written to SpinEdit3 after the count item; 0 = not written
  std::string_view toolTip;  ///< empty: none
};

/// The name of the engine's function: "print00Click", "print00aClick" or "print00bClick".
std::string_view engineName(Engine engine);

/// How a preset's caption is coloured: the "s18" buttons stand out from the other tile buttons, which
/// stand out from the plain ones.
enum class CaptionStyle { Plain, Tiles, ShortTiles };
CaptionStyle captionStyle(const Preset& preset);

/// All 159 presets, grid row by grid row, each half left to right.
std::span<const Preset> presets();

/// The preset of a button name, or nullptr.
const Preset* findPreset(std::string_view button);

/// What a run of `preset` prints, as its button reads: row title and caption, "くりあがり ２０".
std::string runTitle(const Preset& preset);

/// Why a click on a preset would print nothing, checked in the order the preset checks.
enum class IdleCause {
  None,               ///< it prints
  NoTimesRow,         ///< a multiplication preset with no row of 段の設定 ticked
  NoDecomposeNumber,  ///< a decomposition preset with no number of 分解する数の設定 ticked
  PrintSwitchOff,     ///< CheckBox3 (カット) off
  NoSheets,           ///< SpinEdit1 (作成枚数) 0 or less
};

/// Why a click on `preset` with `settings` would hand over no document; IdleCause::None when it prints.
IdleCause idleCause(const Preset& preset, const Settings& settings);

/// How many documents a click on `preset` hands over with `settings`: none for any idleCause;
/// otherwise documentsOf (render/sheet_count.h) its sheets. Wide enough for any `SpinEdit1`, so callers
/// refuse rather than overflow; the run itself tells each document the total (DocumentInfo::documents).
std::int64_t plannedDocuments(const Preset& preset, const Settings& settings);

/// Runs a preset as its button does: guard, withTiles, the session's title, Label7 shown, window disabled,
/// kind, count, SpinEdit3, the engine on `canvas`; then window enabled, Label7 hidden and withTiles 0 on
/// every way out, an exception included (the exception then propagates). `setWindowEnabled` may be empty.
/// Returns false when the guard stopped the preset; nothing has changed then.
bool runPreset(const Preset& preset, Session& session, PageCanvas& canvas,
               const std::function<void(bool enabled)>& setWindowEnabled = {});

/// One run of `preset` with `settings` onto `output`, as kirune-print and kirune-serve make each: a
/// session of its own over the built-in pictures, with a generator seeded by `seed` when given (else by
/// the clock). Every document tells `output` what it is and how many the run makes (DocumentInfo), so
/// nothing needs to be said to an output beforehand. Returns false when the preset's guard stopped it.
bool runPresetOnto(const Preset& preset, const Settings& settings, std::optional<std::uint64_t> seed,
                   PageCanvas& output);

}  // namespace kirune
