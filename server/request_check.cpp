/*
 * Decides whether a request is refused, and with which status, first from its header alone and
 * then from the whole request. checkHeader and checkHost judge the header as the parser sees it,
 * and checkTrailer judges the trailer lines. routeRequest maps the target through a fixed table to
 * a page, then checks the method, the origin of a print and the form that sheets or prints need.
 * fault and refusal build the Verdict each check returns. A Routed carries the page, the sheet
 * request when there is one, and the print key, status id or engine file name.
 */
#include "server/request_check.h"

#include <boost/beast/http/field.hpp>
#include <boost/beast/http/verb.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <iterator>
#include <string_view>

#include "server/http_text.h"

namespace kirune::serve {
namespace {

namespace http = boost::beast::http;

std::string authorityOf(std::string_view origin) {
  for (const std::string_view scheme : {"http://", "https://"}) {
    if (origin.substr(0, scheme.size()) == scheme) return std::string(origin.substr(scheme.size()));
  }
  return {};
}

struct Route {
  std::string_view path;
  std::string_view allow;
  Page page;
};
// Paths match exactly, so "/print/" or "/index.html" gets 404. allow goes into the verdict of a
// 405. Four engine names share Page::Engine and are told apart by their path.
constexpr std::array<Route, 12> kRoutes = {{{"/", "GET, HEAD", Page::Html},
                                            {"/kirune.css", "GET, HEAD", Page::Css},
                                            {"/kirune.js", "GET, HEAD", Page::Js},
                                            {"/healthz", "GET, HEAD", Page::Health},
                                            {"/api/presets", "GET, HEAD", Page::Presets},
                                            {"/sheets.pdf", "GET, HEAD", Page::Sheets},
                                            {"/print", "POST", Page::Print},
                                            {"/print/status", "GET, HEAD", Page::PrintStatus},
                                            {"/engine.js", "GET, HEAD", Page::Engine},
                                            {"/kirune-worker.js", "GET, HEAD", Page::Engine},
                                            {"/kirune-engine.js", "GET, HEAD", Page::Engine},
                                            {"/kirune.wasm", "GET, HEAD", Page::Engine}}};

// A print's id or a click's key: letters, digits and '-', as the server and the page make them.
bool validToken(std::string_view token) {
  // One to 64 characters. isalnum gets the byte as unsigned char, which keeps bytes from 0x80 up
  // in its range.
  return !token.empty() && token.size() <= 64 && std::all_of(token.begin(), token.end(), [](unsigned char c) {
    return std::isalnum(c) != 0 || c == '-';
  });
}

// fault and refusal differ in their fourth field, which is true for a fault; only a fault can also
// be made with tell false.
Verdict fault(int status, std::string detail = {}, bool tell = true) {
  return {status, std::move(detail), tell, true, {}};
}

Verdict refusal(int status, std::string detail = {}) { return {status, std::move(detail), true, false, {}}; }

// "http://" or "https://" at the start of a target, without regard to case: its length, else 0.
std::size_t schemeLength(std::string_view target) {
  for (const std::string_view scheme : {"http://", "https://"}) {
    if (target.size() >= scheme.size() &&
        std::equal(scheme.begin(), scheme.end(), target.begin(),
                   [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); }))
      return scheme.size();
  }
  return 0;
}

// The request line counts as one line beside the fields, so a request with kHeaderLines fields is
// already one too many.
bool tooManyLines(const Request& request) {
  return std::distance(request.begin(), request.end()) + 1 > kHeaderLines;
}

}  // namespace

void limitParser(RequestParser& parser) {
  parser.header_limit(kHeaderBytes);
  parser.body_limit(kBodyBytes);
}

std::optional<Verdict> checkHeader(const RequestParser& parser) {
  const Request& req = parser.get();
  if (tooManyLines(req)) return fault(431, "ヘッダーの行が多すぎます");
  // HTTP/1.0 may leave Host out. From 1.1 on exactly one is needed, so two Host lines are refused
  // too.
  if (req.version() >= 11 && req.count(http::field::host) != 1) return fault(400, "Host がありません");
  const bool hasLength = req.count(http::field::content_length) > 0;
  const bool hasEncoding = req.count(http::field::transfer_encoding) > 0;
  // Two Content-Length lines, or one beside Transfer-Encoding, are refused, so the body's end is
  // decided one way only.
  if (req.count(http::field::content_length) > 1) return fault(400, "Content-Length が二つあります");
  if (hasLength && hasEncoding) return fault(400, "Content-Length と Transfer-Encoding の両方があります");
  if (hasEncoding && !parser.chunked()) return fault(400, "Transfer-Encoding が chunked ではありません");
  // Content-Length: 0 counts as no body, so a GET carrying it passes; any chunked body counts,
  // even an empty one.
  const bool body = parser.chunked() || parser.content_length().value_or(0) > 0;
  if ((req.method() == http::verb::get || req.method() == http::verb::head) && body)
    return fault(400, "GET や HEAD に本文があります");
  // A POST must state its body's length one way or the other; 411 is sent without detail.
  if (req.method() == http::verb::post && !hasLength && !hasEncoding) return fault(411);
  return std::nullopt;
}

std::string_view originForm(std::string_view target) {
  const std::size_t scheme = schemeLength(target);
  if (scheme == 0) return target.empty() || target.front() != '/' ? std::string_view() : target;
  const std::size_t slash = target.find_first_of("/?", scheme);
  if (slash == std::string_view::npos) return "/";
  // "http://host?x" has an empty path, which is "/".
  if (target[slash] == '?') return {};
  return target.substr(slash);
}

std::optional<Verdict> checkHost(const Request& req, const HostNames& hosts) {
  static const std::string kNotHere = "このサーバーの名前ではありません（--host-name で加えられます）";
  const std::string_view target = req.target();
  if (const std::size_t scheme = schemeLength(target)) {
    // The target's authority replaces Host, which must still be there in HTTP/1.1.
    const std::size_t end = target.find_first_of("/?", scheme);
    const std::string_view authority =
        target.substr(scheme, end == std::string_view::npos ? end : end - scheme);
    if (!hosts.allows(authority)) return fault(421, kNotHere);
  } else if (req.count(http::field::host) > 0 && !hosts.allows(req[http::field::host])) {
    return fault(421, kNotHere);
  }
  // X-Forwarded-Host, when present, is judged by the same names as Host.
  const auto forwarded = req["X-Forwarded-Host"];
  if (!forwarded.empty() && !hosts.allows(forwarded)) return fault(421, kNotHere);
  return std::nullopt;
}

// The parser adds trailer fields to the header's, so the line count is checked again after a
// chunked body.
std::optional<Verdict> checkTrailer(const Request& request) {
  if (tooManyLines(request)) return fault(431, "ヘッダーの行が多すぎます");
  return std::nullopt;
}

// Origin, when present, must name the Host or X-Forwarded-Host, and Sec-Fetch-Site, when present,
// must be same-origin or none. X-Kirune-Page must be "1" in every case.
bool fromOwnPage(const Request& req) {
  const auto origin = req[http::field::origin];
  if (!origin.empty()) {
    const std::string authority = authorityOf(origin);
    // Behind a proxy the browser's host may come as X-Forwarded-Host.
    if (authority.empty() || (authority != req[http::field::host] && authority != req["X-Forwarded-Host"]))
      return false;
  }
  const auto site = req["Sec-Fetch-Site"];
  if (!site.empty() && site != "same-origin" && site != "none") return false;
  return req["X-Kirune-Page"] == "1";
}

expected<Routed, Verdict> routeRequest(const Request& req, const ServeOptions& options) {
  // The raw target's length is checked before anything else, and the refusal carries no detail.
  if (req.target().size() > kTargetBytes) return unexpected(refusal(414));
  const std::string_view target = originForm(req.target());
  if (target.empty()) return unexpected(fault(400, "アドレスが / で始まりません"));
  // The path stops at the first '?' and the query is what follows it; "/sheets.pdf" alone gives an
  // empty query.
  const std::size_t question = target.find('?');
  const std::string_view path = target.substr(0, question);
  const std::string_view query = question == std::string_view::npos ? "" : target.substr(question + 1);
  const auto* const found =
      std::find_if(kRoutes.begin(), kRoutes.end(), [&](const Route& r) { return r.path == path; });
  if (found == kRoutes.end()) return unexpected(refusal(404));
  const bool get = req.method() == http::verb::get || req.method() == http::verb::head;
  // Print takes POST only, and every other route takes GET or HEAD; the route's allow string goes
  // with the 405.
  if (found->page == Page::Print ? req.method() != http::verb::post : !get) {
    Verdict verdict = refusal(405);
    verdict.allow = found->allow;
    return unexpected(std::move(verdict));
  }
  if (found->page == Page::PrintStatus) {
    // Without a printer the status route answers 404, as an unknown path does.
    if (!options.printer) return unexpected(refusal(404));
    const auto form = parseForm(query);
    if (!form) return unexpected(refusal(400, form.error()));
    // The query must be exactly one pair, id=TOKEN; "id=a&x=1", or an id containing '_', gets 400.
    if (form->size() != 1 || form->front().first != "id" || !validToken(form->front().second))
      return unexpected(refusal(400, "id が正しくありません"));
    return Routed{found->page, std::nullopt, form->front().second};
  }
  // An engine file by its name, which the route table has already checked.
  if (found->page == Page::Engine) return Routed{found->page, std::nullopt, std::string(path.substr(1))};
  // The other pages carry neither a sheet request nor a string.
  if (found->page != Page::Sheets && found->page != Page::Print) return Routed{found->page, std::nullopt, {}};

  const bool print = found->page == Page::Print;
  std::string key;
  if (print) {
    // The origin is checked before whether printing is enabled, so a foreign page gets 403 either
    // way. The key is optional, but a key that is present must be a token.
    if (!fromOwnPage(req)) return unexpected(refusal(403, "ほかのサイトからは印刷できません"));
    if (!options.printer) return unexpected(refusal(403, "このサーバーでは印刷できません（--printer none）"));
    key = std::string(req["X-Kirune-Print-Key"]);
    if (!key.empty() && !validToken(key))
      return unexpected(refusal(400, "X-Kirune-Print-Key が正しくありません"));
  }
  // A print reads its form from the body, a PDF from the query.
  auto form = parseForm(print ? std::string_view(req.body()) : query);
  if (!form) return unexpected(refusal(400, form.error()));
  // options.maxSheets bounds the sheets, and readSheetRequest's own status and message are passed
  // on.
  auto read = readSheetRequest(*form, options.maxSheets);
  if (!read) return unexpected(refusal(read.error().status, read.error().message));
  // The paper of a print is the one loaded in the printer.
  if (print && read->paper)
    return unexpected(refusal(400, "印刷では paper を使えません（用紙はプリンタの設定です）"));
  return Routed{found->page, std::move(read).value(), std::move(key)};
}

}  // namespace kirune::serve
