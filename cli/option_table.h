#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "problems/expected.h"

namespace kirune {

/// One row of a command line's option table: what --help says of it and how its value is read. The
/// usage text and the refusals of an unknown option or a missing value are all made from the table,
/// so they cannot drift apart from what the program reads. `Into` is what the options are read into.
template <typename Into>
struct OptionRow {
  std::string_view name;       ///< "--seed"; for a row --help only shows, what it shows ("PRESET")
  std::string_view valueName;  ///< what --help calls the value: "N", "FILE"
  std::string_view help;       ///< what --help says of it; each '\n' starts a line under the first
  /// Reads the value given after `option` (the row's name) into `into`; a refusal says what is wrong,
  /// in one line. Null for a row --help only shows: an argument that is not an option, or a heading.
  expected<void, std::string> (*read)(std::string_view option, const std::string& value, Into& into);
};

/// One row of --help: "  NAME VALUE" filled with spaces to `column` (at least one), then the help, its
/// further lines indented to `column`. A row without help is its name alone.
std::string usageRow(std::string_view name, std::string_view valueName, std::string_view help,
                     std::size_t column);

/// Every row of `table`, in order, as usageRow makes them.
template <typename Into>
std::string usageRows(std::span<const OptionRow<Into>> table, std::size_t column) {
  std::string text;
  for (const OptionRow<Into>& row : table) text += usageRow(row.name, row.valueName, row.help, column);
  return text;
}

/// The option `argument` names in `table`, or null (rows --help only shows are never found).
template <typename Into>
const OptionRow<Into>* findOption(std::span<const OptionRow<Into>> table, std::string_view argument) {
  for (const OptionRow<Into>& row : table) {
    if (row.read != nullptr && row.name == argument) return &row;
  }
  return nullptr;
}

/// What a command line asks before anything else: --help (or -h) and --version are answered alone,
/// whatever else it holds; the first of them counts.
enum class Question { None, Help, Version };
Question questionOf(const std::vector<std::string>& args);

/// The options of a command line that asks --help or --version (see questionOf): `Options` with its
/// `help` or `version` set; nothing when it asks neither.
template <typename Options>
std::optional<Options> answeredQuestion(const std::vector<std::string>& args) {
  Options o;
  switch (questionOf(args)) {
    case Question::Help:
      o.help = true;
      return o;
    case Question::Version:
      o.version = true;
      return o;
    case Question::None:
      break;
  }
  return std::nullopt;
}

/// The refusal of an argument the program does not know: `called` ("不明なオプション") and the
/// argument, quoted back as shownValue cuts it.
std::string unknownOption(std::string_view called, std::string_view argument);

/// The refusal of an option given last, without its value.
std::string missingValue(std::string_view option);

/// The refusal of a value `option` cannot take: the value quoted back, then what it takes.
std::string badValue(std::string_view option, std::string_view value, std::string_view wanted);

}  // namespace kirune
