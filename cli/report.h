#pragma once

#include <exception>
#include <string>

namespace kirune::cli {

/// Exit statuses of both kirune-print programs: a command line that cannot be run, and a run whose
/// output failed.
inline constexpr int kBadArguments = 2;
inline constexpr int kWriteFailed = 1;

/// One line on standard error, after the program's name.
void say(const std::string& message);

/// Says why a run failed (a PrinterError in its own words, anything else after 「失敗しました」); the
/// exit status of such a run.
int failed(const std::exception& e);

/// Says that the run made no document, and why that can be; the exit status of such a run.
int noDocuments();

}  // namespace kirune::cli
