/*
 * Checks the preset table and the runner that applies one preset to a session and prints it.
 * `expectedPresets` rebuilds every entry from the hand-written `grid()` and the caption rules, and
 * the first test compares it, entry by entry and in order, with `presets()`. The `PresetRunner`
 * fixture pairs a seeded `Session` with a `TraceCanvas` that writes to a string stream, and a
 * window callback that records each enable call, so tests can count `begin_doc` lines and check
 * the state left after a run. Later tests cover guards, tile lifetime, per-document
 * `DocumentInfo`, planned versus actual document counts, sheet counts near `INT_MAX`, and seeded
 * `runPresetOnto` runs.
 */
#include "render/presets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "problems/random.h"
#include "render/image_set.h"
#include "render/sheet_count.h"
#include "render/trace_canvas.h"

namespace kirune {
namespace {

// The preset grid written out the way a teacher reads it: one line per half row, its tile buttons and
// its count buttons, left to right. Captions and count items are derived below, not copied.
struct HalfRow {
  // 1-based grid row. Rows 1 to 4 have two halves with tile buttons; rows 5 and 10 have one half
  // only.
  int gridRow;
  // 0 for the left half and 1 for the right half of a grid row.
  int half;
  std::string title;
  // Expected `Preset::kind`, which is also the value a run leaves in `settings.shurui` (BitBtn14,
  // in row 3 half 0, gives 2).
  int kind;
  // Position matters: index 0, 1 and 2 pair with the counts 5, 10 and 18 in `tileCounts`. The list
  // is empty from row 5 on.
  std::vector<int> tileButtons;   // captions ５, １０, s18
  // Paired by position with `countsOfRow(gridRow)`; `expectedPresets` checks that both lists have
  // the same length.
  std::vector<int> countButtons;  // captions by grid row, see countCaptions()
};

// Built once as a function-local static. The order of rows, and of buttons within a row, fixes
// both the expected table order and each slot number.
const std::vector<HalfRow>& grid() {
  static const std::vector<HalfRow> rows = {
      {1, 0, "くりあがりなし", 0, {136, 135, 151}, {75, 76, 1, 77, 2, 78, 3, 79}},
      {1, 1, "くりさがりなし", 4, {147, 146, 155}, {80, 81, 4, 82, 5, 83, 6, 84}},
      {2, 0, "くりあがりなし(含10)", 1, {138, 137, 152}, {63, 46, 7, 47, 8, 48, 9, 52}},
      {2, 1, "くりさがりなし(含10)", 5, {148, 145, 156}, {64, 49, 10, 50, 11, 51, 12, 45}},
      {3, 0, "くりあがり", 2, {140, 139, 153}, {57, 53, 13, 54, 14, 55, 15, 56}},
      {3, 1, "くりさがり", 6, {149, 144, 157}, {59, 58, 16, 60, 17, 61, 18, 62}},
      {4, 0, "たしざん混合", 3, {142, 141, 154}, {65, 66, 19, 67, 20, 68, 21, 69}},
      {4, 1, "ひきざん混合", 7, {150, 143, 158}, {70, 71, 22, 72, 23, 73, 24, 74}},
      {5, 0, "たし算ひき算混合", 19, {}, {159, 160, 161, 162, 163, 164, 165, 166}},
      {6, 0, "かけ算九九(含0)", 8, {}, {118, 26, 85, 27, 86}},
      {6, 1, "かけ算九九(除0)", 9, {}, {117, 29, 87, 30, 88}},
      {7, 0, "わり算あまりなし", 10, {}, {90, 89, 31, 91, 32, 92, 33, 93}},
      {7, 1, "わり算あまりあり", 12, {}, {94, 95, 34, 96, 35, 97, 36, 98}},
      {8, 0, "わり算あまりなし（除0・1）", 11, {}, {99, 100, 37, 101, 38, 102, 39, 103}},
      {8, 1, "わり算混合", 13, {}, {104, 105, 40, 106, 41, 107, 42, 108}},
      {9, 0, "わり算難しいのだけ選んで", 14, {}, {109, 110, 111, 112, 28, 113, 43, 114}},
      {9, 1, "九九穴埋め  A×□=B･□×A=B　（除0）", 17, {}, {119, 120, 121, 122, 123, 124, 125, 126}},
      {10, 0, "１０までの分解（さくらんぼ）", 18, {}, {133, 127, 134, 131, 132}},
  };
  return rows;
}

// Full-width digits of a count; grid rows 1 to 5 write 100 in ASCII.
std::string caption(int count, int gridRow) {
  // Only 100 in rows 1 to 5 is written in ASCII. For example, `caption(100, 3)` gives "100",
  // `caption(100, 7)` gives "１００", and `caption(20, 3)` gives "２０".
  if (count == 100 && gridRow <= 5) return "100";
  static const char* const wide[] = {"０", "１", "２", "３", "４", "５", "６", "７", "８", "９"};
  std::string s;
  // Counts are never negative, so `to_string` yields only digit characters and `c - '0'` stays
  // within 0..9.
  for (char c : std::to_string(count)) s += wide[c - '0'];
  return s;
}

std::vector<int> countsOfRow(int gridRow) {
  // Row 6 and row 10 have five counts, the others eight. These lengths match the `countButtons`
  // lists in `grid()`, for example {118, 26, 85, 27, 86} for row 6.
  if (gridRow == 6) return {20, 40, 60, 80, 100};
  if (gridRow == 10) return {9, 10, 12, 15, 20};
  return {10, 12, 20, 30, 40, 60, 80, 100};
}

// Linear search for the count's index in `kMondaisuuItemCounts`; -1 means the count is absent. The
// runner tests bear out 20 → 0, 40 → 1, 100 → 3, 12 → 4, 15 → 8, 9 → 9, 5 → 10 and 18 → 11.
int itemOfCount(int count) {
  for (std::size_t i = 0; i < kMondaisuuItemCounts.size(); ++i) {
    if (kMondaisuuItemCounts[i] == count) return static_cast<int>(i);
  }
  return -1;
}

// `p` carries the numeric and enum fields to compare. The strings are kept beside it and compared
// directly with the table's `rowTitle`, `caption`, `toolTip` and `button`.
struct Expected {
  Preset p;
  std::string title, caption, tip;
  std::string button;
};

std::vector<Expected> expectedPresets() {
  std::vector<Expected> out;
  for (const HalfRow& r : grid()) {
    // Kind 17 selects FillIn and kind 18 selects Decomposition; every other kind runs on the
    // Standard engine.
    const Engine engine =
        r.kind == 17 ? Engine::FillIn : (r.kind == 18 ? Engine::Decomposition : Engine::Standard);
    // All of grid row 6 (the times tables) gets the TimesRows guard. Only kind 18 gets
    // DecomposeNumbers.
    const Guard guard =
        r.gridRow == 6 ? Guard::TimesRows : (r.kind == 18 ? Guard::DecomposeNumbers : Guard::None);
    // Slot numbers run on from the tile buttons into the count buttons of the same half row. In
    // row 1 half 0, 136/135/151 take slots 0 to 2 and BitBtn75 takes slot 3.
    int slot = 0;
    const int tileCounts[] = {5, 10, 18};
    for (std::size_t i = 0; i < r.tileButtons.size(); ++i) {
      Expected e;
      e.button = "BitBtn" + std::to_string(r.tileButtons[i]);
      const int count = tileCounts[i];
      // The 18-problem tile button has the fixed caption "s18" and its own tool tip. BitBtn137
      // alone has the kana spelling of the tile tip.
      e.caption = count == 18 ? "s18" : caption(count, r.gridRow);
      e.tip = count == 18               ? "下に余白のある18題"
              : r.tileButtons[i] == 137 ? "問題の上にタイル図がいんさつされます。"
                                        : "問題の上にタイル図が印刷されます。";
      // Tile buttons expect the tiles flag true and `problemsPerSheet` 0. Count buttons, built
      // below, expect tiles false.
      e.p = {{}, r.gridRow, r.half, slot++, {}, {}, r.kind, itemOfCount(count), engine, true, guard, 0, {}};
      e.title = r.title;
      out.push_back(e);
    }
    const std::vector<int> counts = countsOfRow(r.gridRow);
    EXPECT_EQ(counts.size(), r.countButtons.size()) << "grid row " << r.gridRow;
    for (std::size_t i = 0; i < counts.size(); ++i) {
      Expected e;
      e.button = "BitBtn" + std::to_string(r.countButtons[i]);
      e.caption = caption(counts[i], r.gridRow);
      int perSheet = 0;
      // Only the decomposition counts 9, 12 and 15 expect a per-sheet value equal to the count.
      // BitBtn133 (count 9) expects 9, while its count 10 and 20 siblings expect 0.
      if (r.kind == 18 && (counts[i] == 9 || counts[i] == 12 || counts[i] == 15)) perSheet = counts[i];
      e.p = {{},     r.gridRow, r.half, slot++,   {}, {}, r.kind, itemOfCount(counts[i]),
             engine, false,     guard,  perSheet, {}};
      e.title = r.title;
      out.push_back(e);
    }
  }
  return out;
}

// Entries are compared by index, so reordering the table fails this test even when the set of
// entries stays the same.
TEST(PresetTable, EveryRowMatchesTheGrid) {
  const std::vector<Expected> expected = expectedPresets();
  const auto table = presets();
  // 159 = 4 × 22 for rows 1 to 4 (2 halves × (3 tiles + 8 counts)), plus 8 + 10 + 3 × 16 + 5 for
  // rows 5 to 10.
  ASSERT_EQ(expected.size(), 159u);
  ASSERT_EQ(table.size(), expected.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    const Preset& got = table[i];
    const Expected& want = expected[i];
    SCOPED_TRACE(want.button);
    EXPECT_EQ(got.button, want.button);
    EXPECT_EQ(got.gridRow, want.p.gridRow);
    EXPECT_EQ(got.half, want.p.half);
    EXPECT_EQ(got.slot, want.p.slot);
    EXPECT_EQ(got.rowTitle, want.title);
    EXPECT_EQ(got.caption, want.caption);
    EXPECT_EQ(got.kind, want.p.kind);
    EXPECT_EQ(got.countItem, want.p.countItem);
    EXPECT_EQ(got.engine, want.p.engine);
    EXPECT_EQ(got.tiles, want.p.tiles);
    EXPECT_EQ(got.guard, want.p.guard);
    EXPECT_EQ(got.problemsPerSheet, want.p.problemsPerSheet);
    EXPECT_EQ(got.toolTip, want.tip);
    // The address check shows that `findPreset` returns a pointer into this same table, not to a
    // separate entry.
    EXPECT_EQ(findPreset(want.button), &got);
  }
}

// Kinds 15 and 16 and count item 12 are choices that no preset may select.
TEST(PresetTable, ButtonsAreUniqueAndUnusedChoicesNeverSelected) {
  std::set<std::string_view> buttons;
  std::map<int, int> perRow;
  for (const Preset& p : presets()) {
    EXPECT_TRUE(buttons.insert(p.button).second) << p.button;
    EXPECT_NE(p.kind, 15);
    EXPECT_NE(p.kind, 16);
    EXPECT_NE(p.countItem, 12);
    ++perRow[p.gridRow];
  }
  // 1..166 minus the non-preset buttons BitBtn25, 44, 115, 116, 128, 129, 130.
  EXPECT_EQ(buttons.size(), 159u);
  // Per-row totals as derived in the `grid()` arithmetic: 22 for each two-half row with tiles, 8
  // for row 5, 10 for row 6, 16 for rows 7 to 9, 5 for row 10.
  const std::map<int, int> wantPerRow = {{1, 22}, {2, 22}, {3, 22}, {4, 22}, {5, 8},
                                         {6, 10}, {7, 16}, {8, 16}, {9, 16}, {10, 5}};
  EXPECT_EQ(perRow, wantPerRow);
  // An existing non-preset button, an unknown name and the empty string all return `nullptr`.
  EXPECT_EQ(findPreset("BitBtn25"), nullptr);
  EXPECT_EQ(findPreset("BitBtn999"), nullptr);
  EXPECT_EQ(findPreset(""), nullptr);
}

// ---- The runner --------------------------------------------------------------------------------------

class PresetRunner : public ::testing::Test {
 protected:
  // A fixed seed so every run in a fixture draws the same problems.
  Random rng{42};
  Session session{ImageSet::builtIn(), rng};
  std::ostringstream trace;
  TraceCanvas canvas{trace, 4760, 6814};
  std::vector<bool> windowCalls;
  // The runner is expected to call this with false before its work and true after it; tests
  // compare the recorded sequence.
  std::function<void(bool)> window = [this](bool enabled) { windowCalls.push_back(enabled); };

  bool click(std::string_view button) {
    const Preset* p = findPreset(button);
    EXPECT_NE(p, nullptr) << button;
    // Returns false when the button is unknown (the `EXPECT` above has already failed) or when
    // `runPreset` refuses, for example because of a guard.
    return p && runPreset(*p, session, canvas, window);
  }
  int documents() const {
    std::istringstream in(trace.str());
    int n = 0;
    // Counts lines that are exactly "begin_doc"; the bool comparison adds 0 or 1 per line.
    for (std::string line; std::getline(in, line);) n += line == "begin_doc";
    return n;
  }
};

// The session is shared across cases, so each case must set kind, item and per-sheet count itself.
// A tile preset (136, 151) uses its tile count per sheet, and both leave `withTiles` back at 0.
TEST_F(PresetRunner, SetsKindCountAndProblemsPerSheet) {
  struct Case {
    std::string_view button;
    int kind, item, perSheet;
  };
  const Case cases[] = {
      {"BitBtn14", 2, 1, 40},   {"BitBtn136", 0, 10, 5},  {"BitBtn86", 8, 3, 100},  {"BitBtn133", 18, 9, 9},
      {"BitBtn134", 18, 4, 12}, {"BitBtn121", 17, 0, 20}, {"BitBtn151", 0, 11, 18}, {"BitBtn93", 10, 3, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    // Cleared per case, so each run has to show its own false-then-true window sequence.
    windowCalls.clear();
    EXPECT_TRUE(click(c.button));
    EXPECT_EQ(session.settings.shurui, c.kind);
    EXPECT_EQ(session.settings.mondaisuu(), c.item);
    EXPECT_EQ(session.settings.SpinEdit3(), c.perSheet);
    EXPECT_EQ(windowCalls, (std::vector<bool>{false, true}));
    EXPECT_FALSE(session.settings.Label7);
    EXPECT_EQ(session.settings.withTiles, 0);
  }
}

// BitBtn131 (15 per sheet) then BitBtn132 (20) shows that a preset whose table `problemsPerSheet`
// is 0 does not keep the previous preset's 15.
TEST_F(PresetRunner, DecompositionFifteenThenTwentyLeavesTwenty) {
  click("BitBtn131");
  EXPECT_EQ(session.settings.mondaisuu(), 8);
  EXPECT_EQ(session.settings.SpinEdit3(), 15);
  click("BitBtn132");
  EXPECT_EQ(session.settings.mondaisuu(), 0);
  EXPECT_EQ(session.settings.SpinEdit3(), 20);
}

// Two passes: the times-table guard (row 6 buttons) and the decomposition guard (row 10 buttons).
// Each clears its own group of boxes so the guard trips.
TEST_F(PresetRunner, GuardStopsPresetWithoutChangingAnything) {
  for (bool decompose : {false, true}) {
    SCOPED_TRACE(decompose ? "decomposition" : "times table");
    Settings& s = session.settings;
    // A state unlike the one the preset would leave.
    s.shurui = 5;
    // Item 1 corresponds to 40 problems, which is why `SpinEdit3()` is expected to read 40 after
    // the blocked clicks.
    s.setMondaisuu(1);
    s.Label7 = false;
    s.Label6 = true;
    if (decompose) {
      // `decomposeBoxes` and `timesRowBoxes` are arrays of pointers to bool members of `Settings`,
      // applied to `s` with `.*`.
      for (auto box : Settings::decomposeBoxes) s.*box = false;
    } else {
      for (auto box : Settings::timesRowBoxes) s.*box = false;
    }
    windowCalls.clear();
    // Two buttons per guard, so more than one count in the guarded row is checked to be refused.
    for (std::string_view button : decompose ? std::vector<std::string_view>{"BitBtn131", "BitBtn133"}
                                             : std::vector<std::string_view>{"BitBtn118", "BitBtn88"}) {
      EXPECT_FALSE(click(button)) << button;
    }
    EXPECT_EQ(s.shurui, 5);
    EXPECT_EQ(s.mondaisuu(), 1);
    EXPECT_EQ(s.SpinEdit3(), 40);
    EXPECT_FALSE(s.Label7);
    EXPECT_TRUE(s.Label6);
    // A refused preset must touch neither the window nor the canvas: no callback calls and not
    // even a "page" line in the trace.
    EXPECT_TRUE(windowCalls.empty());
    EXPECT_EQ(trace.str(), "");
    // One ticked box is enough.
    s.*(decompose ? Settings::decomposeBoxes[8] : Settings::timesRowBoxes[9]) = true;
    EXPECT_TRUE(click(decompose ? "BitBtn133" : "BitBtn118"));
    // With one box ticked the same guard passes, and one document is printed.
    EXPECT_EQ(documents(), 1);
    // The trace is emptied so the next pass's "nothing printed" check sees only its own output.
    trace.str("");
    // Both groups go back to all ticked, so the next pass starts with only the group it clears
    // itself unticked.
    for (auto box : Settings::decomposeBoxes) s.*box = true;
    for (auto box : Settings::timesRowBoxes) s.*box = true;
  }
}

// Records what the engine saw while it drew, and can fail the way a printer does.
class WatchingCanvas : public TraceCanvas {
 public:
  // Same 4760 × 6814 page as the fixture's canvas. `watched` is kept by reference and must outlive
  // the canvas.
  WatchingCanvas(std::ostream& out, const Settings& watched, bool failing)
      : TraceCanvas(out, 4760, 6814), settings(watched), fail(failing) {}
  // `withTiles` and the info are recorded before the optional throw, so a failing run still
  // reports the first document it tried to open; the base `beginDoc` is never reached for it.
  void beginDoc(const DocumentInfo& info) override {
    tilesSeen.push_back(settings.withTiles);
    infos.push_back(info);
    if (fail) throw PrinterError("printer gone");
    TraceCanvas::beginDoc(info);
  }
  const Settings& settings;
  bool fail;
  std::vector<int> tilesSeen;
  std::vector<DocumentInfo> infos;
};

// Whether the printer works or throws, the run sees `withTiles` 1 for its single document.
// Afterwards `withTiles` is 0, `Label7` is false and the window is enabled again.
TEST_F(PresetRunner, TilesOnlyDuringTheRunAndStateRestoredAfterAFailure) {
  for (bool fail : {false, true}) {
    SCOPED_TRACE(fail ? "failing printer" : "working printer");
    WatchingCanvas watching(trace, session.settings, fail);
    windowCalls.clear();
    session.settings.Label7 = false;
    // BitBtn147 is the 5-problem tile button of row 1 half 1 (kind 4).
    const Preset& tile = *findPreset("BitBtn147");
    if (fail) {
      EXPECT_THROW(runPreset(tile, session, watching, window), PrinterError);
    } else {
      EXPECT_TRUE(runPreset(tile, session, watching, window));
    }
    EXPECT_EQ(watching.tilesSeen, std::vector<int>{1});
    EXPECT_EQ(session.settings.withTiles, 0);
    EXPECT_FALSE(session.settings.Label7);
    EXPECT_EQ(windowCalls, (std::vector<bool>{false, true}));
    // The next preset without tiles draws none.
    WatchingCanvas after(trace, session.settings, false);
    // BitBtn4 is a count button with no tiles; its canvas must see 0, which shows the earlier tile
    // run left nothing behind, even after the throw.
    EXPECT_TRUE(runPreset(*findPreset("BitBtn4"), session, after, window));
    EXPECT_EQ(after.tilesSeen, std::vector<int>{0});
  }
}

// Each document says what it is: its sheet, problems or answers, and what the run prints.
TEST_F(PresetRunner, ThreeSheetsWithAnswersAreSixDocumentsThatKnowWhatTheyAreOnEveryEngine) {
  // 3 sheets with answers, so each run makes 6 documents, in the order problems then answers for
  // each sheet.
  session.settings.SpinEdit1 = 3;
  session.settings.CheckBox15 = true;
  for (std::string_view button : {"BitBtn1", "BitBtn121", "BitBtn132"}) {
    SCOPED_TRACE(button);
    WatchingCanvas watching(trace, session.settings, false);
    EXPECT_TRUE(runPreset(*findPreset(button), session, watching, window));
    const std::string title = runTitle(*findPreset(button));
    std::vector<DocumentInfo> expected;
    for (int sheet = 1; sheet <= 3; ++sheet) {
      // Fields in order: kind, 1-based sheet, sheet total 3, run title, document total 6, answers
      // flag.
      expected.push_back({DocumentKind::Problems, sheet, 3, title, 6, true});
      expected.push_back({DocumentKind::Answers, sheet, 3, title, 6, true});
    }
    EXPECT_EQ(watching.infos, expected);
  }
  // The run title is the row title, a space and the caption: BitBtn13 is the 20-problem button of
  // "くりあがり".
  EXPECT_EQ(runTitle(*findPreset("BitBtn13")), "くりあがり ２０");
}

TEST_F(PresetRunner, PlannedDocumentsAreTheDocumentsTheRunMakes) {
  struct Case {
    std::string_view button;
    int sheets;
    bool print, answers, timesRows, decomposeNumbers;
  };
  // Covers no sheets, negative sheets, the print switch off, answers off, and presets whose guard
  // box groups are cleared except for `CheckBox9` and `CheckBox20`. The planned count must follow
  // each of these as the run does.
  const Case cases[] = {
      {"BitBtn1", 3, true, true, true, true},    {"BitBtn1", 2, true, false, true, true},
      {"BitBtn1", 0, true, true, true, true},    {"BitBtn1", -4, true, true, true, true},
      {"BitBtn1", 2, false, true, true, true},   {"BitBtn121", 2, true, true, false, false},
      {"BitBtn132", 2, true, true, true, false}, {"BitBtn132", 1, true, true, false, true},
      {"BitBtn14", 2, true, false, false, true}, {"BitBtn14", 2, true, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.button) + " sheets " + std::to_string(c.sheets));
    Settings& s = session.settings;
    s.SpinEdit1 = c.sheets;
    s.CheckBox3 = c.print;
    s.CheckBox15 = c.answers;
    for (auto field : Settings::timesRowBoxes) s.*field = false;
    for (auto field : Settings::decomposeBoxes) s.*field = false;
    s.CheckBox9 = c.timesRows;
    s.CheckBox20 = c.decomposeNumbers;
    const Preset& preset = *findPreset(c.button);
    const std::int64_t planned = plannedDocuments(preset, s);
    // The plan is computed from the same settings before the run; the trace is emptied so
    // `documents()` counts only this run.
    trace.str("");
    runPreset(preset, session, canvas, window);
    EXPECT_EQ(planned, documents());
  }
}

TEST(PlannedDocuments, LargestSheetCountWithAnswersDoesNotOverflow) {
  Settings s;
  s.SpinEdit1 = std::numeric_limits<int>::max();
  s.CheckBox15 = true;
  // `INT_MAX` sheets with answers makes 4294967294 documents, which fits only because the result
  // is 64-bit.
  EXPECT_EQ(plannedDocuments(*findPreset("BitBtn1"), s), 2 * std::int64_t{std::numeric_limits<int>::max()});
}

// A run too large for an int to count its documents tells them the whole sheets that fit, never a
// wrapped total; the sheets stay as 作成枚数 says.
TEST_F(PresetRunner, TheLargestRunTellsItsDocumentsATotalInWholePairs) {
  for (const bool answers : {true, false}) {
    SCOPED_TRACE(answers ? "answers" : "no answers");
    session.settings.SpinEdit1 = std::numeric_limits<int>::max();
    session.settings.CheckBox15 = answers;
    WatchingCanvas failing(trace, session.settings, true);
    // The failing canvas throws at the first `beginDoc`, so the run stops after one document
    // instead of trying to print about two billion.
    EXPECT_THROW(runPreset(*findPreset("BitBtn1"), session, failing, window), PrinterError);
    ASSERT_EQ(failing.infos.size(), 1U);
    EXPECT_EQ(failing.infos[0].sheets, std::numeric_limits<int>::max());
    // With answers, `INT_MAX` (odd) drops to 2147483646, the largest even total, which is
    // 1073741823 whole problem/answer pairs.
    EXPECT_EQ(failing.infos[0].documents, std::numeric_limits<int>::max() - (answers ? 1 : 0));
    EXPECT_EQ(failing.infos[0].answers, answers);
  }
}

// `documentsOf` is sheets × 2 with answers, or × 1 without, as a 64-bit value, and 0 for any count
// below 1. `documentTotal` is that value clamped to an `int` in whole pairs. For example,
// 1073741824 sheets with answers give 2147483648 documents but a total of 2147483646.
TEST(SheetCount, DocumentsOfSheetsAndTheSheetsTheyComplete) {
  constexpr int kMax = std::numeric_limits<int>::max();
  struct Total {
    int sheets;
    bool answers;
    std::int64_t documents;
    int total;
  };
  for (const Total& t :
       {Total{3, true, 6, 6}, Total{3, false, 3, 3}, Total{0, true, 0, 0}, Total{-4, false, 0, 0},
        Total{kMax, false, kMax, kMax}, Total{kMax, true, 2 * std::int64_t{kMax}, kMax - 1},
        Total{kMax / 2 + 1, true, kMax + std::int64_t{1}, kMax - 1}}) {
    SCOPED_TRACE(std::to_string(t.sheets) + (t.answers ? " with answers" : ""));
    EXPECT_EQ(documentsOf(t.sheets, t.answers), t.documents);
    EXPECT_EQ(documentTotal(t.sheets, t.answers), t.total);
  }

  using K = DocumentKind;
  // Five documents in run order; the fifth is a problem document with no answer document after it.
  const std::vector<K> pairs = {K::Problems, K::Answers, K::Problems, K::Answers, K::Problems};
  // Builds a predicate over 1-based document numbers that answers whether that document is done.
  const auto in = [](std::vector<int> done) {
    return [done](int n) { return std::find(done.begin(), done.end(), n) != done.end(); };
  };
  // A sheet counts once all its documents are done: a lone problem document, or one whose answers are
  // not done (or not begun), does not.
  EXPECT_EQ(completeSheets(pairs, true, in({1, 2, 3, 4, 5})), 2);
  // Documents 1 and 3 are done but 2 is not, so only sheet 2 (documents 3 and 4) counts.
  EXPECT_EQ(completeSheets(pairs, true, in({1, 3, 4})), 1);
  EXPECT_EQ(completeSheets(pairs, true, in({2, 4})), 0);
  const std::vector<K> single = {K::Problems, K::Problems, K::Problems};
  // Without answers every done problem document is a sheet of its own: {1, 3} gives 2.
  EXPECT_EQ(completeSheets(single, false, in({1, 3})), 2);
  EXPECT_EQ(completeSheets(std::vector<K>{}, false, in({1})), 0);

  // With answers, a default-kind info does not complete a sheet and an `Answers` info does; a
  // fully default info, with answers off, does.
  DocumentInfo info;
  info.answers = true;
  EXPECT_FALSE(completesSheet(info));
  info.kind = K::Answers;
  EXPECT_TRUE(completesSheet(info));
  info = {};
  EXPECT_TRUE(completesSheet(info));
}

// kirune-print's and kirune-serve's run: a session of its own, the same sheets for the same seed as a
// session on a generator of that seed, and the caller's settings left as they were.
TEST(RunPresetOnto, ASeededRunDrawsWhatASessionOfThatSeedDraws) {
  // One settings object serves all three seeded runs. The check on `shurui` after the loop shows
  // it still holds 0 after presets of kinds 2, 17 and 18.
  Settings settings;
  settings.SpinEdit1 = 2;
  settings.CheckBox15 = true;
  for (std::string_view button : {"BitBtn13", "BitBtn126", "BitBtn132"}) {
    SCOPED_TRACE(button);
    const Preset& preset = *findPreset(button);
    std::ostringstream direct;
    {
      // The same seed, 31, as the `runPresetOnto` call below, so both traces must match byte for
      // byte.
      Random rng(31);
      Session session(ImageSet::builtIn(), rng);
      session.settings = settings;
      TraceCanvas canvas(direct, 4724, 6783);
      EXPECT_TRUE(runPreset(preset, session, canvas));
    }
    std::ostringstream onto;
    TraceCanvas canvas(onto, 4724, 6783);
    EXPECT_TRUE(runPresetOnto(preset, settings, 31, canvas));
    EXPECT_EQ(onto.str(), direct.str());
    EXPECT_NE(direct.str().find("begin_doc"), std::string::npos);
    std::ostringstream other;
    TraceCanvas otherCanvas(other, 4724, 6783);
    // A different seed must produce a different trace.
    runPresetOnto(preset, settings, 32, otherCanvas);
    EXPECT_NE(other.str(), direct.str());
  }
  EXPECT_EQ(settings.shurui, 0);
  Settings noRows;
  for (auto field : Settings::timesRowBoxes) noRows.*field = false;
  std::ostringstream none;
  TraceCanvas canvas(none, 4724, 6783);
  // A times-table preset with no row ticked is refused by `runPresetOnto` as well.
  EXPECT_FALSE(runPresetOnto(*findPreset("BitBtn118"), noRows, 1, canvas));
}

// With the print switch off, the preset still sets kind 0 and item 10 (5 problems) and restores
// the window, but it opens no document.
TEST_F(PresetRunner, PrintSwitchOffStillRestoresTheWindow) {
  session.settings.CheckBox3 = false;
  EXPECT_TRUE(click("BitBtn136"));
  EXPECT_EQ(documents(), 0);
  EXPECT_EQ(session.settings.shurui, 0);
  EXPECT_EQ(session.settings.mondaisuu(), 10);
  EXPECT_EQ(windowCalls, (std::vector<bool>{false, true}));
  EXPECT_EQ(session.settings.withTiles, 0);
}

}  // namespace
}  // namespace kirune
