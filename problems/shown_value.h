#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kirune {

/// How many characters of a value a message quotes back before it cuts the rest.
inline constexpr std::size_t kShownCharacters = 80;

/// `text` as a message quotes it back (an argument, a request's value, a path): read as UTF-8, each
/// byte that is not part of a well-formed character shown as U+FFFD, and cut after kShownCharacters
/// characters with "…" in place of the rest. A character is never cut in two, and the result is always
/// well-formed UTF-8. kirune-print, kirune-print-qt and kirune-serve, its HTTP refusals included, all
/// quote through here, so a long value reads the same from each.
std::string shownValue(std::string_view text);

}  // namespace kirune
