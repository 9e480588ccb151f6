/*
 * Reads kirune-serve's command line into ServeOptions. Each argument must be an option from
 * kOptions followed by its value, and that row's reader checks the value and stores it, so a
 * single-value option given twice keeps its last value while --host-name and --trusted-proxy
 * append. The first unknown option, missing value or bad value ends the reading with a message.
 * The same table also makes the option rows of serveUsage's help text.
 */
#include "server/serve_options.h"

#include <algorithm>
#include <thread>

#include <boost/asio/ip/address.hpp>

#include "cli/option_table.h"
#include "problems/parse_integer.h"
#include "server/host_names.h"

namespace kirune::serve {
namespace {

using Read = expected<void, std::string>;

// A count or a port: digits only, no sign, within least..most.
bool readCount(std::string_view text, int least, int most, int& value) {
  const auto n = parseInteger<unsigned>(text);
  // The bounds are compared as unsigned, which holds here because every caller passes non-negative
  // ones; "65536" for a port fails the upper bound.
  if (!n || *n < static_cast<unsigned>(least) || *n > static_cast<unsigned>(most)) return false;
  value = static_cast<int>(*n);
  return true;
}

// A count option's value into `value`; its refusal names the range, with `unit` after it.
Read readCountOption(std::string_view option, std::string_view text, int least, int most, int& value,
                     std::string_view unit = {}) {
  if (readCount(text, least, most, value)) return {};
  // The refusal shows the allowed range with its unit, for instance "1..300 秒".
  return unexpected(
      badValue(option, text, std::to_string(least) + ".." + std::to_string(most) + std::string(unit)));
}

Read readListen(std::string_view option, const std::string& v, ServeOptions& o) {
  // The last colon splits, so "[::1]:8080" keeps every colon of the address; a colon at 0 means no
  // address and is refused, and port 0 passes the range.
  const auto colon = v.rfind(':');
  if (colon == std::string::npos || colon == 0 ||
      !readCount(std::string_view(v).substr(colon + 1), 0, 65535, o.port)) {
    return unexpected(badValue(option, v, "ADDR:PORT、例 0.0.0.0:8080"));
  }
  o.host = v.substr(0, colon);
  // [::1]:8080 names an IPv6 address in brackets.
  if (o.host.size() > 2 && o.host.front() == '[' && o.host.back() == ']')
    o.host = o.host.substr(1, o.host.size() - 2);
  return {};
}

Read readMaxSheets(std::string_view option, const std::string& v, ServeOptions& o) {
  return readCountOption(option, v, 1, 10000, o.maxSheets);
}

Read readWorkers(std::string_view option, const std::string& v, ServeOptions& o) {
  // More threads than this only share the same cores.
  const int most = 4 * static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
  return readCountOption(option, v, 1, most, o.workers);
}

Read readPerClient(std::string_view option, const std::string& v, ServeOptions& o) {
  return readCountOption(option, v, 1, 1000, o.perClient);
}

Read readRequestTimeout(std::string_view option, const std::string& v, ServeOptions& o) {
  return readCountOption(option, v, 1, 300, o.requestTimeout, " 秒");
}

Read readHostName(std::string_view option, const std::string& v, ServeOptions& o) {
  if (!validHostName(v)) return unexpected(badValue(option, v, "例 kirune.school.example"));
  // Appended, so the option can be given more than once.
  o.hostNames.push_back(v);
  return {};
}

Read readTrustedProxy(std::string_view option, const std::string& v, ServeOptions& o) {
  boost::system::error_code ec;
  const auto address = boost::asio::ip::make_address(v, ec);
  if (ec) return unexpected(badValue(option, v, "IP アドレス、例 10.0.0.5"));
  // Stored as the library writes the address, so two spellings of the same address are stored
  // alike.
  o.trustedProxies.push_back(address.to_string());
  return {};
}

Read readWeb(std::string_view /*option*/, const std::string& v, ServeOptions& o) {
  if (v.empty()) return unexpected(std::string("--web の値が空です（フォルダ、none）"));
  // The empty value is refused above, so an empty `web` comes only from "none".
  o.web = v == "none" ? std::string() : v;
  return {};
}

Read readPrinter(std::string_view /*option*/, const std::string& v, ServeOptions& o) {
  if (v.empty()) return unexpected(std::string("--printer の値が空です（プリンタ名、default、none）"));
  if (v == "none") {
    o.printer.reset();
  } else {
    // A printer is absent for "none", an empty name for "default", and otherwise the queue's name,
    // which is never empty.
    o.printer = v == "default" ? std::string() : v;
  }
  return {};
}

// The options in the order --help lists them.
constexpr OptionRow<ServeOptions> kOptions[] = {
    {"--listen", "ADDR:PORT",
     "where to answer (default 127.0.0.1:8080; 0.0.0.0:8080 for every device of the\n"
     "network; port 0 picks a free port and prints it)",
     readListen},
    {"--max-sheets", "N", "most sheets one request may ask for (default 100)", readMaxSheets},
    {"--workers", "N",
     "sheets drawn at the same time (default: the number of cores; at most four\n"
     "times the number of cores)",
     readWorkers},
    {"--printer", "NAME",
     "whether the page may print on this machine's CUPS printer: a queue's name,\n"
     "'default' for the default printer, 'none' (default) for no printing",
     readPrinter},
    {"--request-timeout", "S",
     "seconds a client may take to send one whole request (default 10); a slower\n"
     "one is answered 408 and its connection closed",
     readRequestTimeout},
    {"--per-client", "N",
     "requests one client address may have under way at once (default 8);\n"
     "one more is answered 429",
     readPerClient},
    {"--host-name", "NAME",
     "a name browsers use for this server besides its addresses, localhost and\n"
     "the machine's own names (for example the name nginx answers to); repeatable.\n"
     "A request for any other name is answered 421",
     readHostName},
    {"--trusted-proxy", "ADDR",
     "a proxy (IP address) whose X-Forwarded-For header names the client, for the\n"
     "per-client limits and the log; repeatable",
     readTrustedProxy},
    {"--web", "DIR",
     "the browser build's folder (default /usr/share/kirune/web where it is\n"
     "installed): the page then draws PDFs in the browser and asks this server\n"
     "only to print; 'none' for PDFs drawn here",
     readWeb},
};
// The column where each option's description starts in the help text.
constexpr std::size_t kHelpColumn = 23;

}  // namespace

std::string_view serveUsage() {
  // Built once on first use and kept for the program's life.
  static const std::string text =
      "kirune-serve [--listen ADDR:PORT] [--max-sheets N] [--workers N] [--printer NAME|default|none]\n"
      "             [--request-timeout SECONDS] [--per-client N] [--host-name NAME]...\n"
      "             [--trusted-proxy ADDRESS]... [--web DIR|none]\n" +
      usageRows<ServeOptions>(kOptions, kHelpColumn) +
      "kirune-serve --help | --version\n"
      "Routes: GET / (the page), GET /api/presets, GET /sheets.pdf?preset=BitBtn13&sheets=2&answers=1&...,\n"
      "POST /print (same parameters, form-encoded, with the header X-Kirune-Page: 1), GET /healthz\n";
  return text;
}

expected<ServeOptions, std::string> parseServeArguments(const std::vector<std::string>& args) {
  // When answeredQuestion returns options, they are returned without reading any argument.
  if (std::optional<ServeOptions> answered = answeredQuestion<ServeOptions>(args))
    return *std::move(answered);
  ServeOptions o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const OptionRow<ServeOptions>* const row = findOption<ServeOptions>(kOptions, a);
    if (row == nullptr) return unexpected(unknownOption("不明な引数", a));
    // An option given as the last argument has no value; otherwise the next argument is taken as
    // its value even when it starts with "--".
    if (i + 1 >= args.size()) return unexpected(missingValue(a));
    if (Read read = row->read(a, args[++i], o); !read) return unexpected(std::move(read).error());
  }
  return o;
}

}  // namespace kirune::serve
