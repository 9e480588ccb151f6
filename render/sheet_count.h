#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <span>

#include "render/page_canvas.h"

namespace kirune {

/// The documents a run of `sheets` problem sheets hands over: one a sheet, two with answers; none for 0
/// or fewer. Wide enough for any sheet count.
constexpr std::int64_t documentsOf(int sheets, bool answers) {
  return sheets <= 0 ? 0 : std::int64_t{sheets} * (answers ? 2 : 1);
}

/// documentsOf as an int counts it: a run too large for one is cut to the whole sheets that fit.
constexpr int documentTotal(int sheets, bool answers) {
  const std::int64_t documents = documentsOf(sheets, answers);
  if (documents <= INT_MAX) return static_cast<int>(documents);
  return answers ? INT_MAX - 1 : INT_MAX;
}

/// Whether the document `info` describes completes its sheet: the answer document when the run has
/// answers, otherwise the problem document itself.
constexpr bool completesSheet(const DocumentInfo& info) {
  return !info.answers || info.kind == DocumentKind::Answers;
}

/// The sheets of a run whose documents are all `done(n)` (document n, 1-based, of `kinds`, the kind of
/// each document begun in print order): the problem document, and with `answers` the answer document
/// after it.
template <typename Done>
int completeSheets(std::span<const DocumentKind> kinds, bool answers, Done done) {
  const auto kindOf = [&kinds](std::size_t n) { return n <= kinds.size() ? &kinds[n - 1] : nullptr; };
  int sheets = 0;
  for (std::size_t n = 1; n <= kinds.size(); ++n) {
    if (kinds[n - 1] != DocumentKind::Problems || !done(static_cast<int>(n))) continue;
    if (answers) {
      const DocumentKind* next = kindOf(n + 1);
      if (next == nullptr || *next != DocumentKind::Answers || !done(static_cast<int>(n + 1))) continue;
    }
    ++sheets;
  }
  return sheets;
}

}  // namespace kirune
