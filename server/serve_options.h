#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "problems/expected.h"

namespace kirune::serve {

/// kirune-serve's command line, checked.
struct ServeOptions {
  bool help = false;
  bool version = false;
  std::string host = "127.0.0.1";
  int port = 8080;  ///< 0: any free port, announced on standard output
  int maxSheets = 100;
  int workers = 0;          ///< sheets drawn at once; 0: one per core
  int requestTimeout = 10;  ///< seconds a client may take to send one whole request
  int perClient = 8;        ///< requests one client address may have under way at once
  /// Where POST /print sends sheets: no value, printing is off; empty, the default printer.
  std::optional<std::string> printer;
  /// Names besides IP literals, localhost and the machine's own by which browsers reach the server
  /// (a proxy's public name); a request for any other host is refused.
  std::vector<std::string> hostNames;
  /// Proxies whose X-Forwarded-For names the client, as IP addresses in their text form.
  std::vector<std::string> trustedProxies;
  /// The browser build's folder, whose engine the page then uses to draw PDFs itself: unset, the
  /// installed one where it is there; empty (--web none), never.
  std::optional<std::string> web;
};

/// The usage text of --help.
std::string_view serveUsage();

/// Checks the arguments after the program name. A command line that cannot be run is refused with what
/// is wrong, in one line.
expected<ServeOptions, std::string> parseServeArguments(const std::vector<std::string>& args);

}  // namespace kirune::serve
