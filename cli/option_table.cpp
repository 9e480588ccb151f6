/*
 * Builds the pieces of a command line's --help text and its one-line refusals, and finds the
 * --help, -h or --version that questionOf says is answered alone. The header's table templates
 * call usageRow for each row.
 */
#include "cli/option_table.h"

#include <algorithm>

#include "problems/shown_value.h"

namespace kirune {

std::string usageRow(std::string_view name, std::string_view valueName, std::string_view help,
                     std::size_t column) {
  std::string row(2, ' ');
  row += name;
  if (!valueName.empty()) {
    row += ' ';
    row += valueName;
  }
  if (help.empty()) {
    row += '\n';
    return row;
  }
  // Pads to `column` but always leaves at least one space. A 30-character name makes the row 32
  // characters, so the help starts at 33 instead of at 20.
  row.resize(std::max(row.size() + 1, column), ' ');
  for (std::size_t start = 0;;) {
    const std::size_t end = help.find('\n', start);
    // On the last line `end` is npos, and substr clamps the length, so it takes the rest of the
    // help.
    row += help.substr(start, end - start);
    row += '\n';
    if (end == std::string_view::npos) return row;
    start = end + 1;
    row.append(column, ' ');
  }
}

Question questionOf(const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") return Question::Help;
    if (a == "--version") return Question::Version;
  }
  return Question::None;
}

std::string unknownOption(std::string_view called, std::string_view argument) {
  return std::string(called) + ": " + shownValue(argument) + "（--help で使い方）";
}

std::string missingValue(std::string_view option) {
  return std::string(option) + " の後に値がありません（--help で使い方）";
}

std::string badValue(std::string_view option, std::string_view value, std::string_view wanted) {
  return std::string(option) + " の値が正しくありません: " + shownValue(value) + "（" + std::string(wanted) +
         "）";
}

}  // namespace kirune
