/*
 * Turns the program's arguments into Options. --help, -h, --version and --list-presets are
 * answered first and alone. Otherwise each argument is looked up in kOptions or among the readable
 * settings, the next argument is taken as its value, and the value is read into a Reading; any
 * other argument is read as the preset. The first refusal ends the parse and becomes its error.
 * finished then checks what only the whole command line shows, and usage builds --help once from
 * the same table and the readable settings.
 */
#include "cli/options.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <string>
#include <utility>

#include "cli/option_table.h"
#include "problems/parse_integer.h"
#include "problems/shown_value.h"
#include "render/sheet_request.h"

namespace kirune::cli {
namespace {

// What the arguments have said so far.
struct Reading {
  Options options;
  // Empty until an output option is read, so a second one can be refused with the first one's
  // name.
  std::optional<Output> output;
  std::string presetName;
  // Kept apart from options.paper so that finished can tell a --paper the user gave from no
  // --paper at all.
  bool paperGiven = false;
};

using Read = expected<void, std::string>;

// Upper bound for each side of --page; the refusal text reports it as well.
constexpr int kMaxPageSide = 100000;

// Each output's option and what its refusal says it takes.
struct OutputOption {
  Output output;
  std::string_view option;
  std::string_view wanted;
};
// readOutput looks entries up both by option and by Output without checking for a miss, so every
// output option in kOptions and every Output it can store must have an entry here.
constexpr std::array<OutputOption, 4> kOutputs = {{{Output::Pdf, "--pdf", "ファイル名"},
                                                   {Output::Png, "--png", "フォルダ名"},
                                                   {Output::Trace, "--trace", "ファイル名"},
                                                   {Output::Printer, "--printer", "プリンタ名か default"}}};

// A check box's 0..1 reads as "0 か 1"; any other range is min..max, so range(1, 4) gives "1..4".
std::string range(int min, int max) {
  if (min == 0 && max == 1) return "0 か 1";
  return std::to_string(min) + ".." + std::to_string(max);
}

// Reads one CONTROL=VALUE.
expected<ControlValue, std::string> readSetting(std::string_view text) {
  // The control name must not be empty: "=3" and "SpinEdit1" are refused alike.
  const auto eq = text.find('=');
  if (eq == std::string_view::npos || eq == 0) {
    return unexpected("--set の形が違います: " + shownValue(text) + "（CONTROL=VALUE、例 SpinEdit1=3）");
  }
  const std::string control(text.substr(0, eq));
  const std::string_view valueText = text.substr(eq + 1);
  const Control* c = findControl(control);
  if (!c) {
    return unexpected("不明なコントロール: " + shownValue(control) +
                      "（SpinEdit1, SpinEdit4, CheckBox1..CheckBox25, z1..z4, trg）");
  }
  const auto value = parseInteger<int>(valueText);
  // Only text that is not an integer at all gets this message; a control whose min is INT_MIN
  // takes any int, so it is described as an integer, not as a range.
  if (!value && value.error() == IntegerError::Malformed) {
    return unexpected(control + " の値が整数として読めません: " + shownValue(valueText) +
                      (c->min == INT_MIN ? std::string("（整数）") : "（" + range(c->min, c->max) + "）"));
  }
  // An integer too large for int lands here together with values outside the control's range; for
  // example, CheckBox1=2 is refused with "0 か 1".
  if (!value || *value < c->min || *value > c->max) {
    return unexpected(control + " の値が範囲外です: " + shownValue(valueText) + "（" + range(c->min, c->max) +
                      "）");
  }
  return ControlValue{c, *value};
}

Read readSet(std::string_view /*option*/, const std::string& value, Reading& r) {
  auto set = readSetting(value);
  if (!set) return unexpected(std::move(set).error());
  r.options.sets.push_back(*set);
  return {};
}

// A readable name is the --set of the controls it stands for, in its place on the command line.
Read readReadable(std::string_view option, const std::string& value, Reading& r) {
  // Drops the leading "--", which parseArguments has already checked for.
  const std::string_view name = option.substr(2);
  auto read = readReadableSetting(name, value);
  if (!read) return unexpected(read.error().words(name, shownValue(value)));
  // The controls are appended where the name stands, so they mix in command-line order with --set;
  // writeFile applies them in that order.
  r.options.sets.insert(r.options.sets.end(), read->begin(), read->end());
  return {};
}

Read readSeed(std::string_view option, const std::string& value, Reading& r) {
  const auto seed = parseInteger<std::uint64_t>(value);
  // Only a number beyond uint64 gets the range message; any other failure gets the generic
  // refusal.
  if (!seed && seed.error() == IntegerError::OutOfRange) {
    return unexpected(std::string(option) + " の値が範囲外です: " + shownValue(value) + "（0.." +
                      std::to_string(UINT64_MAX) + "）");
  }
  if (!seed) return unexpected(badValue(option, value, "0 以上の整数"));
  r.options.seed = *seed;
  return {};
}

Read readPaper(std::string_view option, const std::string& value, Reading& r) {
  std::optional<std::string> known = knownPaper(value);
  if (!known) return unexpected(badValue(option, value, paperNamesText()));
  // Stores the name knownPaper returns, not the argument as given.
  r.options.paper = std::move(*known);
  r.paperGiven = true;
  return {};
}

// Reads WIDTHxHEIGHT.
Read readPage(std::string_view option, const std::string& value, Reading& r) {
  const auto refused = [&] {
    return unexpected(badValue(option, value,
                               "WIDTHxHEIGHT、1.." + std::to_string(kMaxPageSide) + " の整数、例 4958x7017"));
  };
  // The first x or X splits the value: "4958x7017" gives width 4958 and height 7017.
  const auto x = value.find_first_of("xX");
  if (x == std::string::npos) return refused();
  const auto width = parseInteger<int>(std::string_view(value).substr(0, x));
  const auto height = parseInteger<int>(std::string_view(value).substr(x + 1));
  if (!width || !height) return refused();
  // Zero is refused, and that keeps pageWidth == 0 meaning "no --page" for finished and for
  // makeOutput in main.
  if (*width < 1 || *height < 1 || *width > kMaxPageSide || *height > kMaxPageSide) return refused();
  r.options.pageWidth = *width;
  r.options.pageHeight = *height;
  return {};
}

Read readOutput(std::string_view option, const std::string& target, Reading& r) {
  const auto of = [](auto matches) { return *std::find_if(kOutputs.begin(), kOutputs.end(), matches); };
  const OutputOption next = of([&](const OutputOption& o) { return o.option == option; });
  // A second output option is refused: --pdf a --png b names --pdf and --png.
  if (r.output) {
    const OutputOption first = of([&](const OutputOption& o) { return o.output == *r.output; });
    return unexpected("出力は一つだけです: " + std::string(first.option) + " と " + std::string(option));
  }
  // "-" is standard output, and only the trace can be written there; an empty target is refused
  // for every output.
  if (target.empty() || (target == "-" && next.output != Output::Trace)) {
    return unexpected(std::string(option) + " の出力先が正しくありません: '" + shownValue(target) + "'（" +
                      std::string(next.wanted) + "）");
  }
  r.output = next.output;
  r.options.target = target;
  return {};
}

// An argument that is no option: the preset.
Read readPreset(const std::string& argument, Reading& r) {
  // An unknown option falls through to here, so anything starting with '-' (a lone "-" included)
  // is refused as an option, not as a preset.
  if (argument.starts_with("-")) return unexpected(unknownOption("不明なオプション", argument));
  if (!r.presetName.empty()) {
    return unexpected("プリセットは一つだけです: " + shownValue(r.presetName) + " と " +
                      shownValue(argument));
  }
  r.presetName = argument;
  r.options.preset = findPreset(argument);
  if (!r.options.preset)
    return unexpected("不明なプリセット: " + shownValue(argument) + "（--list-presets で一覧）");
  return {};
}

// The options in the order --help lists them, with the lines it shows between them.
constexpr OptionRow<Reading> kOptions[] = {
    {"PRESET", "", "a preset button's name, e.g. BitBtn13 (see --list-presets)", nullptr},
    {"--set", "C=V",
     "a visible setting before the click: SpinEdit1, SpinEdit4, CheckBox1..CheckBox25, z1..z4, trg; check "
     "boxes take 0/1, radio groups their item, spin boxes an integer",
     readSet},
    {"--NAME", "VALUE", "a setting by its readable name (below), the same as --set of the controls it names",
     nullptr},
    {"--seed", "N", "a fixed seed instead of the clock: same seed and settings, identical output", readSeed},
    {"--paper", "NAME",
     "the paper of --pdf, --png and --trace: A4 (default), A3, A5, B4, B5 (JIS), Letter,\n"
     "Legal; the sheet is drawn at 600 dpi inside margins of 5 mm (14.2 pt) on each side",
     readPaper},
    {"--page", "WxH", "the printable area in device pixels, drawn to its edges (not with --paper)", readPage},
    {"OUTPUT, exactly one of:", "", "", nullptr},
    {"--pdf", "FILE", "every document of the run as one page each, in order, in one PDF", readOutput},
    {"--png", "DIR", "one PNG per document, named so they sort in print order", readOutput},
    {"--trace", "FILE", "the trace ('-' for standard output)", readOutput},
    {"--printer", "NAME",
     "each document a print job of its own on the CUPS queue NAME ('default': the\n"
     "default printer), each confirmed by the spooler; a refused document stops the run\n"
     "there (exit 1, the message says which sheets went out). Without a spooler or any\n"
     "queue the run becomes one PDF file, in print order, in Kirune under the documents\n"
     "folder, and the file is named on standard error (exit 0).",
     readOutput},
};
// The column where option help starts; 444 is wider for the long readable-setting names.
constexpr std::size_t kHelpColumn = 20;
constexpr std::size_t kReadableHelpColumn = 36;

// --help, --version and --list-presets are answered alone; nothing when the command line asks none.
std::optional<expected<Options, std::string>> answeredAlone(const std::vector<std::string>& args) {
  // --help and --version win even over arguments that would otherwise be refused.
  if (std::optional<Options> answered = answeredQuestion<Options>(args)) return *std::move(answered);
  const auto list = std::find(args.begin(), args.end(), "--list-presets");
  if (list == args.end()) return std::nullopt;
  // --list-presets must stand alone. The argument quoted back is args[1] when --list-presets comes
  // first, else args[0]; for example, ["x", "--list-presets"] quotes "x".
  if (args.size() > 1) {
    return unexpected("--list-presets には他の引数を付けません: " +
                      shownValue(args[list == args.begin() ? 1 : 0]));
  }
  Options o;
  o.listPresets = true;
  return o;
}

// A run needs a preset and one output, and the page options must suit the output.
expected<Options, std::string> finished(Reading r) {
  // Checked in this order, so a command line lacking both a preset and an output is told only of
  // the preset.
  if (r.presetName.empty()) return unexpected("プリセットがありません（例 BitBtn13、--list-presets で一覧）");
  if (!r.output) {
    return unexpected("出力がありません（--pdf FILE、--png DIR、--trace FILE、--printer NAME のどれか一つ）");
  }
  // pageWidth is nonzero only after a --page was read.
  if (r.paperGiven && r.options.pageWidth != 0) return unexpected("--paper と --page は一緒に使えません");
  if (*r.output == Output::Printer && r.paperGiven) {
    return unexpected("--printer では --paper を使えません（用紙はプリンタの設定です）");
  }
  if (*r.output == Output::Printer && r.options.pageWidth != 0) {
    return unexpected("--printer では --page を使えません（ページはプリンタの印刷できる範囲です）");
  }
  r.options.output = *r.output;
  return std::move(r.options);
}

}  // namespace

std::string_view usage() {
  // Built once on the first call; the returned view points into this static string, so it stays
  // valid for the rest of the program.
  static const std::string text = [] {
    std::string t = "kirune-print PRESET [--set CONTROL=VALUE]... [--seed N] [--page WIDTHxHEIGHT] OUTPUT\n";
    t += usageRows<Reading>(kOptions, kHelpColumn);
    t += "kirune-print --list-presets   the preset table: button, row title, caption, kind, count item, "
         "engine, "
         "tiles\n";
    t += "kirune-print --help | --version\n";
    t += "readable settings (NAME, VALUE, controls, meaning):\n";
    // Each readable setting is listed under its "--NAME" with its values, the controls it sets and
    // its meaning.
    for (const ReadableSetting& s : readableSettings()) {
      t += usageRow("--" + std::string(s.name), s.values, s.controlNames() + ": " + std::string(s.meaning),
                    kReadableHelpColumn);
    }
    return t;
  }();
  return text;
}

expected<Options, std::string> parseArguments(const std::vector<std::string>& args) {
  if (auto answer = answeredAlone(args)) return std::move(*answer);
  Reading r;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // findOption skips rows with no reader, so typing "PRESET" or "--NAME" literally finds no row.
    const OptionRow<Reading>* const row = findOption<Reading>(kOptions, a);
    // An argument can name both a table row and a readable setting; the table row is read first.
    const bool readable = a.starts_with("--") && findReadableSetting(std::string_view(a).substr(2));
    Read read;
    if (row != nullptr || readable) {
      // An option given last has no value and is refused.
      if (i + 1 >= args.size()) return unexpected(missingValue(a));
      // The next argument is always taken as the value, even when it starts with '-': in "--seed
      // -1", "-1" goes to readSeed.
      const std::string& value = args[++i];
      read = row != nullptr ? row->read(a, value, r) : readReadable(a, value, r);
    } else {
      read = readPreset(a, r);
    }
    if (!read) return unexpected(std::move(read).error());
  }
  return finished(std::move(r));
}

}  // namespace kirune::cli
