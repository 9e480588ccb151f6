// kirune-serve's routes in process, without a socket: what each request is answered (status, type,
// fields, the log's note), what goes on to be drawn, and the response as it goes on the wire.

#include <gtest/gtest.h>

#include <boost/beast/http.hpp>
#include <optional>
#include <string>
#include <vector>

#include "server/routes.h"

namespace {

namespace http = boost::beast::http;
using kirune::serve::Answer;
using kirune::serve::PageFiles;
using kirune::serve::Request;
using kirune::serve::Routes;
using kirune::serve::Routing;
using kirune::serve::ServeOptions;

// Builds an HTTP/1.1 request as the routes receive it, with a Host field always set;
// prepare_payload runs last so that the framing fields agree with whatever body the case gave.
Request request(http::verb method, std::string_view target,
                std::vector<std::pair<std::string, std::string>> fields = {}, std::string body = {}) {
  // Beast writes the version as major times ten plus minor, so 11 is HTTP/1.1.
  Request req{method, target, 11};
  req.set(http::field::host, "127.0.0.1:8080");
  // set replaces a field of the same name, so a case that names Host overrides the one above.
  for (const auto& [name, value] : fields) req.set(name, value);
  req.body() = std::move(body);
  req.prepare_payload();
  return req;
}

// Returns the first of the answer's fields whose name matches exactly, case included; a missing
// field gives nullopt, so comparing it with an expected string fails instead of matching an empty
// value.
std::optional<std::string> field(const Answer& a, std::string_view name) {
  for (const auto& [n, v] : a.fields) {
    if (n == name) return v;
  }
  return std::nullopt;
}

// The engine list starts empty and gets only kirune.wasm, with the ETag "abc" that the wasm cases
// check; the cases expect /engine.js to be 404.
PageFiles page() {
  PageFiles files{"<html>page</html>", "body{}", "go();", {}};
  files.engine.push_back({"kirune.wasm", "application/wasm", "wasm bytes", "\"abc\""});
  return files;
}

// Draw: sent on to be drawn, with its fields and note so far; otherwise answered at once.
struct RouteCase {
  http::verb method = http::verb::get;
  std::string target{};
  std::vector<std::pair<std::string, std::string>> headers{};
  std::string body{};
  // Checked only when draw is false, since a drawn answer's status is not settled until it is
  // drawn.
  int status = 200;
  bool draw = false;
  std::string type = "text/plain; charset=utf-8";
  // Compared as a prefix, so the empty default matches any body.
  std::string bodyStart{};  // of the answer
  // Also a prefix; empty matches any note.
  std::string noteStart{};
  // Split at the first ": ", so "Allow: GET, HEAD" gives the name Allow and the value "GET, HEAD".
  std::string field{};  // "Name: value" among the answer's fields
  bool close = false;
};

// Each kind of request the routes tell apart, with maxSheets 20 and no printer.
std::vector<RouteCase> routeCases() {
  const std::string html = "text/html; charset=utf-8";
  const std::string json = "application/json; charset=utf-8";
  // Designated initializers must follow the members' declared order, which each case keeps;
  // members a case leaves out take the defaults above.
  return {
      {.target = "/", .type = html, .bodyStart = "<html>page"},
      {.method = http::verb::head, .target = "/healthz", .bodyStart = "ok\n"},
      {.target = "/api/presets", .type = json, .bodyStart = "{"},
      {.target = "/nope",
       .status = 404,
       .bodyStart = "そのページはありません\n",
       .noteStart = "reason=\"そのページ"},
      {.method = http::verb::delete_,
       .target = "/api/presets",
       .status = 405,
       .bodyStart = "その方法では使えません\n",
       .noteStart = "reason=",
       .field = "Allow: GET, HEAD"},
      // Nothing after a request that cannot be read as it came is trusted.
      {.target = "nope",
       .status = 400,
       .bodyStart = "アドレスが / で始まりません\n",
       .noteStart = "reason=",
       .close = true},
      {.target = "/sheets.pdf?preset=NoSuch", .status = 400, .noteStart = "reason="},
      {.target = "/sheets.pdf?preset=BitBtn1&sheets=21", .status = 400, .noteStart = "reason="},
      // Without a printer: no print, and no print's status.
      {.method = http::verb::post,
       .target = "/print",
       .headers = {{"X-Kirune-Page", "1"}},
       .body = "preset=BitBtn1",
       .status = 403,
       .bodyStart = "このサーバーでは印刷できません",
       .noteStart = "reason="},
      {.target = "/print/status?id=abc", .status = 404, .noteStart = "reason="},
      // HEAD of sheets says what GET would send, and draws nothing.
      {.method = http::verb::head,
       .target = "/sheets.pdf?preset=BitBtn13&seed=1",
       .type = "application/pdf",
       .field = "Content-Disposition: inline; filename=\"kirune.pdf\"; "
                "filename*=UTF-8''%E3%81%8F%E3%82%8A%E3%81%82%E3%81%8C%E3%82%8A_%EF%BC%92%EF%BC%90.pdf"},
      {.target = "/sheets.pdf?preset=BitBtn13&seed=1&sheets=3&paper=b4",
       .draw = true,
       .noteStart = "preset=BitBtn13 sheets=3 paper=B4"},
      {.target = "/kirune.wasm",
       .type = "application/wasm",
       .bodyStart = "wasm bytes",
       .field = "ETag: \"abc\""},
      {.target = "/kirune.wasm",
       .headers = {{"If-None-Match", "\"abc\""}},
       .status = 304,
       .type = "application/wasm",
       .field = "Cache-Control: no-cache"},
      {.target = "/engine.js", .status = 404, .noteStart = "reason="},
  };
}

// Routes are built with a null printer, which the /print and /print/status cases expect to give
// 403 and 404.
TEST(Routes, EachRequestIsAnsweredOrSentOnWithoutAnyIo) {
  ServeOptions options;
  options.maxSheets = 20;
  const Routes routes(options, page(), nullptr);
  for (const RouteCase& c : routeCases()) {
    SCOPED_TRACE(std::string(http::to_string(c.method)) + " " + c.target);
    const Routing r = routes.route(request(c.method, c.target, c.headers, c.body));
    EXPECT_EQ(r.next, c.draw ? Routing::Next::Draw : Routing::Next::Answer);
    // substr(0, n) takes the first n characters, so a note shorter than the expected start fails
    // instead of throwing.
    EXPECT_EQ(r.answer.note.substr(0, c.noteStart.size()), c.noteStart);
    EXPECT_EQ(r.answer.close, c.close);
    if (!c.field.empty()) {
      const std::size_t colon = c.field.find(": ");
      // An absent field yields nullopt, which never equals the expected value.
      EXPECT_EQ(field(r.answer, c.field.substr(0, colon)), c.field.substr(colon + 2));
    }
    // A case sent on to be drawn has its fields and note checked above, but no status, type or
    // body.
    if (c.draw) continue;
    EXPECT_EQ(r.answer.status, c.status);
    EXPECT_EQ(r.answer.type, c.type);
    EXPECT_EQ(r.answer.body.substr(0, c.bodyStart.size()), c.bodyStart);
  }
}

// With default options, so the sheet limit is not the 20 used above.
TEST(Routes, SheetsAreDrawnWithTheSeedGivenOrOneChosenForThem) {
  const Routes routes(ServeOptions{}, page(), nullptr);
  const Routing given = routes.route(request(http::verb::get, "/sheets.pdf?preset=BitBtn13&seed=1"));
  ASSERT_EQ(given.next, Routing::Next::Draw);
  // seed is optional; this compares its held value, and fails if route left it empty.
  EXPECT_EQ(given.sheets.seed, 1U);
  EXPECT_FALSE(given.sheets.seedChosenHere);

  // draw is static and works only from the routed sheets and the answer so far, which is why the
  // route runs first.
  const Answer drawn = Routes::draw(given.sheets, given.answer);
  EXPECT_EQ(drawn.status, 200);
  EXPECT_EQ(drawn.type, "application/pdf");
  EXPECT_EQ(drawn.body.substr(0, 5), "%PDF-");
  // With no sheets= in the target, the note reads sheets=1.
  EXPECT_EQ(drawn.note, "preset=BitBtn13 sheets=1 seed=1");
  // The file's name first, then the seed that remakes it.
  ASSERT_EQ(drawn.fields.size(), 2U);
  EXPECT_EQ(drawn.fields[0].first, "Content-Disposition");
  EXPECT_EQ(drawn.fields[1], (std::pair<std::string, std::string>{"X-Kirune-Seed", "1"}));
  // A seed given means the same bytes every time.
  EXPECT_EQ(Routes::draw(given.sheets, given.answer).body, drawn.body);

  // Without seed=, route picks one itself and sets seedChosenHere; the test bounds it to 1 through
  // 999,999,999.
  const Routing chosen = routes.route(request(http::verb::get, "/sheets.pdf?preset=BitBtn13"));
  ASSERT_EQ(chosen.next, Routing::Next::Draw);
  ASSERT_TRUE(chosen.sheets.seed.has_value());
  EXPECT_TRUE(chosen.sheets.seedChosenHere);
  EXPECT_GE(*chosen.sheets.seed, 1U);
  EXPECT_LE(*chosen.sheets.seed, 999'999'999U);
}

TEST(Routes, ABusyServerRefusesWithRetryAfterAndKeepsWhatTheRouteSet) {
  const Routes routes(ServeOptions{}, page(), nullptr);
  const Routing r = routes.route(request(http::verb::get, "/sheets.pdf?preset=BitBtn13&seed=1"));
  // true means this one client asked too much (429); false below means the server's queue is full
  // (503).
  const Answer client = Routes::busy(r.answer, true);
  EXPECT_EQ(client.status, 429);
  EXPECT_EQ(client.note, "reason=\"この端末からの依頼が多すぎます。少し待ってからもう一度どうぞ\"");
  const Answer server = Routes::busy(r.answer, false);
  EXPECT_EQ(server.status, 503);
  // What the log says is not what the client is told.
  EXPECT_EQ(server.body, "混み合っています。少し待ってからもう一度どうぞ\n");
  EXPECT_EQ(server.note, "reason=\"待ちの列がいっぱいです\"");
  // Both keep the route's Content-Disposition first and add Retry-After 5 after it.
  for (const Answer& a : {client, server}) {
    ASSERT_EQ(a.fields.size(), 2U);
    EXPECT_EQ(a.fields[0].first, "Content-Disposition");
    EXPECT_EQ(a.fields[1], (std::pair<std::string, std::string>{"Retry-After", "5"}));
  }
}

TEST(Routes, TheResponseCarriesTheRoutesFieldsFirstAndHeadKeepsOnlyTheHeaders) {
  Answer a;
  a.status = 200;
  a.body = "ok\n";
  a.type = "text/plain; charset=utf-8";
  a.fields = {{"Cache-Control", "no-cache"}, {"ETag", "\"x\""}};
  // Lists the fields in the order the response holds them, one "name: value" line each, so the
  // expected string checks order as well as values.
  const auto wire = [](const kirune::serve::Response& res) {
    std::string headers;
    for (const auto& f : res) headers += std::string(f.name_string()) + ": " + std::string(f.value()) + "\n";
    return headers;
  };
  // Passing true as the last argument leaves Connection out; the HEAD below passes false and gets
  // Connection: close.
  const kirune::serve::Response get = kirune::serve::makeResponse(a, false, true);
  // The answer's own fields come first, then Content-Type, the security fields, Accept-Ranges and
  // a Content-Length of 3 for "ok\n".
  EXPECT_EQ(wire(get),
            "Cache-Control: no-cache\nETag: \"x\"\nContent-Type: text/plain; charset=utf-8\n"
            "Content-Security-Policy: default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; connect-src "
            "'self' blob:; object-src 'self' blob:; frame-ancestors 'self'\n"
            "X-Content-Type-Options: nosniff\nAccept-Ranges: none\nContent-Length: 3\n");
  EXPECT_EQ(get.body(), "ok\n");

  const kirune::serve::Response head = kirune::serve::makeResponse(a, true, false);
  // HEAD keeps the length the GET body would have, 3, but sends an empty body.
  EXPECT_EQ(head[http::field::content_length], "3");
  EXPECT_EQ(head[http::field::connection], "close");
  EXPECT_EQ(head.body(), "");

  // A PDF's HEAD is not drawn, so it has no length to give; an answer without Cache-Control is not kept.
  Answer pdf;
  pdf.type = "application/pdf";
  const kirune::serve::Response pdfHead = kirune::serve::makeResponse(pdf, true, true);
  // The PDF answer has an empty body because it was never drawn, so no length is given rather than
  // a length of zero.
  EXPECT_EQ(pdfHead.find(http::field::content_length), pdfHead.end());
  // Having no Cache-Control of its own, the answer gets no-store.
  EXPECT_EQ(pdfHead[http::field::cache_control], "no-store");
}

}  // namespace
