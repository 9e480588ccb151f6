#pragma once
// The browser build's sheet engine, served beside the page so that the page draws PDFs in the browser
// and asks this server only to print.

#include <string>
#include <string_view>
#include <vector>

#include "problems/expected.h"

namespace kirune::serve {

/// Where the .deb installs the browser build; used when it is there and no --web is given.
inline constexpr std::string_view kInstalledWebDir = "/usr/share/kirune/web";

/// One file of the engine, read once at start.
struct EngineFile {
  std::string name;  ///< as asked for after "/": "kirune.wasm"
  std::string type;  ///< its Content-Type
  std::string body;
  std::string etag;  ///< a strong validator of its bytes, quoted
};

/// The engine's files from the browser build's folder `dir`: only the worker, the engine's script and
/// its wasm, and the script that starts them, by those names and no others. Refused with why, in one
/// line, when any of them cannot be read.
expected<std::vector<EngineFile>, std::string> readEngineFiles(const std::string& dir);

/// The page's HTML with the engine's script before the page's own, and a mark that tells the page it is
/// this server's (its preset table and printing come from here). `html` unchanged when it lacks the
/// page's script tag.
std::string pageWithEngine(const std::string& html);

}  // namespace kirune::serve
