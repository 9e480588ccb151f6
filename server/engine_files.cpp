/*
 * Loads the browser build's files from a directory into memory, each with its content type and an
 * ETag computed from its bytes, and adds the engine script to the served page.
 */
#include "server/engine_files.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "problems/shown_value.h"

namespace kirune::serve {
namespace {

struct Allowed {
  std::string_view name;
  std::string_view type;
};
// Only these four names are read from the directory, each paired with its content type.
constexpr std::array<Allowed, 4> kAllowed = {{{"engine.js", "text/javascript; charset=utf-8"},
                                              {"kirune-worker.js", "text/javascript; charset=utf-8"},
                                              {"kirune-engine.js", "text/javascript; charset=utf-8"},
                                              {"kirune.wasm", "application/wasm"}}};
// Far above the engine (about 2 MB): a larger file is not the browser build's.
constexpr std::streamoff kMostBytes = 64LL * 1024 * 1024;

std::string etagOf(const std::string& bytes) {
  // FNV-1a over the bytes: changes with every build, which is all a validator needs.
  std::uint64_t h = 14695981039346656037ULL;
  for (const char c : bytes) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ULL;
  }
  char text[24];
  (void)std::snprintf(text, sizeof text, "\"%016llx\"", static_cast<unsigned long long>(h));
  return text;
}

}  // namespace

expected<std::vector<EngineFile>, std::string> readEngineFiles(const std::string& dir) {
  std::vector<EngineFile> files;
  for (const Allowed& a : kAllowed) {
    const std::string path = dir + "/" + std::string(a.name);
    // Opening at the end makes tellg the file's size, so the body can be read in one call after
    // seeking back to 0.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return unexpected("ブラウザ版のファイルがありません: " + shownValue(path));
    const std::streamoff size = in.tellg();
    // An empty file or one above kMostBytes is refused; the first missing, misfit or unreadable
    // file ends the whole read with its path.
    if (size <= 0 || size > kMostBytes)
      return unexpected("ブラウザ版のファイルの大きさが正しくありません: " + shownValue(path));
    in.seekg(0);
    std::string body(static_cast<std::size_t>(size), '\0');
    if (!in.read(body.data(), size))
      return unexpected("ブラウザ版のファイルを読めません: " + shownValue(path));
    std::string etag = etagOf(body);
    files.push_back({std::string(a.name), std::string(a.type), std::move(body), std::move(etag)});
  }
  return files;
}

std::string pageWithEngine(const std::string& html) {
  static constexpr std::string_view kPageScript = R"(<script src="kirune.js" defer></script>)";
  const std::size_t at = html.find(kPageScript);
  if (at == std::string::npos) return html;
  std::string out = html;
  // The meta tag and engine.js go just before the first kirune.js tag; both scripts are deferred,
  // so engine.js runs first. A page without that tag is returned unchanged.
  out.insert(at, "<meta name=\"kirune-serve\" content=\"1\">\n<script src=\"engine.js\" defer></script>\n");
  return out;
}

}  // namespace kirune::serve
