// The browser build's entry: the sheet engine behind a small C interface that the page's worker calls.
// Requests come as the query string of kirune-serve's /sheets.pdf and are read and drawn by the same
// code as there, so the same query gives the same bytes and the same refusals.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <ctime>
#include <exception>
#include <random>
#include <string>

#include "render/preset_table_json.h"
#include "render/sheet_pdf.h"
#include "render/sheet_request.h"
#include "server/http_text.h"

namespace {

// The last answer: a PDF, or the message of a refusal or a failure. Kept until the next call, so the
// worker can copy it out of the module's memory.
std::string result;
int resultStatus = 0;

// Tells the worker how far a run has come: documents finished of those planned.
EM_JS(void, kirune_progress, (int done, int total), {
  if (Module["onDocument"]) Module["onDocument"](done, total);
});

// The seed of a request that names none, chosen as kirune-serve chooses it. Such a PDF carries the real
// date, as the server's does; one asked for with a seed the fixed date, so the bytes match there.
std::uint64_t freshSeed() {
  static std::mt19937_64 engine{std::random_device{}()};
  return std::uniform_int_distribution<std::uint64_t>(1, 999'999'999)(engine);
}

}  // namespace

extern "C" {

/// The preset table as kirune-serve's /api/presets gives it, with the page's own limits.
EMSCRIPTEN_KEEPALIVE const char* kirune_presets_json(int maxSheets) {
  result = kirune::presetTableJson(maxSheets, false);
  resultStatus = 200;
  return result.c_str();
}

/// Makes the PDF of `query` (UTF-8, as after "/sheets.pdf?"): the HTTP status kirune-serve would answer
/// with, 200 with the PDF's bytes in the result, else with its message (no line end).
EMSCRIPTEN_KEEPALIVE int kirune_sheets_pdf(const char* query, int maxSheets) {
  resultStatus = 400;
  const auto form = kirune::serve::parseForm(query);
  if (!form) {
    result = form.error();
    return resultStatus;
  }
  auto request = kirune::readSheetRequest(*form, maxSheets);
  if (!request) {
    resultStatus = request.error().status;
    result = request.error().message;
    return resultStatus;
  }
  if (!request->seed) {
    request->seed = freshSeed();
    request->seedChosenHere = true;
  }
  try {
    const int documents = request->documents;
    result = kirune::sheetsPdf(request.value(),
                               kirune::pdfDateUtc(request->seedChosenHere ? std::time(nullptr) : 0),
                               [documents](int done) { kirune_progress(done, documents); });
    resultStatus = 200;
  } catch (const std::exception& e) {
    resultStatus = 500;
    result = std::string("作れませんでした: ") + e.what();
  }
  return resultStatus;
}

EMSCRIPTEN_KEEPALIVE const char* kirune_result_data() { return result.data(); }
EMSCRIPTEN_KEEPALIVE int kirune_result_size() { return static_cast<int>(result.size()); }

}  // extern "C"
