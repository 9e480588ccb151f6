/*
 * Turns a complete request into an Answer without any I/O. route runs routeRequest and either
 * fills the whole answer (page files, health, presets, a print's status, engine files) or returns
 * a Routing that says Draw or Print, carrying the fields and note so far. The static draw, busy,
 * printed and printQueueFull then finish that pending answer once the drawing or print has an
 * outcome, and makeResponse puts any answer on the wire with the headers every answer has. Every
 * refusal goes through refuse, which picks the words the client sees and the quoted reason for the
 * log.
 */
#include "server/routes.h"

#include <QByteArray>
#include <algorithm>
#include <boost/beast/http/field.hpp>
#include <cstdint>
#include <exception>
#include <mutex>
#include <random>

#include "render/preset_table_json.h"
#include "server/http_text.h"
#include "server/print_desk.h"
#include "server/sheet_service.h"

namespace kirune::serve {
namespace {

namespace http = boost::beast::http;

// The client's words for a refusal with no detail, or whose detail is not to be told; an unlisted
// status gets a generic server failure from 500 up and a generic refusal below.
std::string statusMessage(int status) {
  switch (status) {
    case 400:
      return "リクエストが正しくありません";
    case 404:
      return "そのページはありません";
    case 405:
      return "その方法では使えません";
    case 408:
      return "リクエストが遅すぎます";
    case 411:
      return "長さ（Content-Length）のない POST です";
    case 413:
      return "リクエストが大きすぎます";
    case 414:
      return "アドレスが長すぎます";
    case 421:
      return "このサーバーの名前ではありません";
    case 429:
      return "この端末からの依頼が多すぎます。少し待ってからもう一度どうぞ";
    case 431:
      return "ヘッダーが大きすぎます";
    case 503:
      return "混み合っています。少し待ってからもう一度どうぞ";
    default:
      return status >= 500 ? "サーバーの中で失敗しました" : "リクエストを受け付けられません";
  }
}

// The seed of a request that names none: short enough to read out or copy by hand.
std::uint64_t freshSeed() {
  // Both statics are shared by every routing thread: the engine is seeded once, and the mutex
  // serialises draws from it.
  static std::mutex mutex;
  static std::mt19937_64 engine{std::random_device{}()};
  const std::lock_guard lock(mutex);
  // The range starts at 1, so a chosen seed is never 0, and has at most nine digits.
  return std::uniform_int_distribution<std::uint64_t>(1, 999'999'999)(engine);
}

// "くりあがり_２０.pdf": the row and the button, as the teacher chose them.
std::string pdfName(const Preset& preset) {
  // Slashes of either kind become underscores, so the suggested file name cannot name a folder;
  // other characters stay and are escaped by extValue.
  std::string name = std::string(preset.rowTitle) + "_" + std::string(preset.caption) + ".pdf";
  std::replace_if(
      name.begin(), name.end(), [](char c) { return c == '/' || c == '\\'; }, '_');
  return name;
}

Answer answer(int status, std::string body, std::string type) {
  Answer a;
  a.status = status;
  a.body = std::move(body);
  a.type = std::move(type);
  return a;
}

}  // namespace

void refuse(Answer& answer, int status, const std::string& detail, bool tell) {
  // The detail reaches the client only when it is non-empty and `tell`, but the log keeps it
  // either way: refuse(a, 503, "待ちの列がいっぱいです", false) sends the generic 503 words and logs the
  // queue reason.
  const std::string message = detail.empty() || !tell ? statusMessage(status) : detail;
  answer.note = "reason=\"" + logSafe(detail.empty() ? message : detail, 200) + "\"";
  answer.status = status;
  answer.body = message + "\n";
  answer.type = kTextType;
}

void refuse(Answer& answer, const Verdict& verdict) {
  // Allow and close are set before the refusal itself, because refuse keeps the fields already
  // there and only replaces status, body and type.
  if (!verdict.allow.empty()) answer.fields.emplace_back("Allow", verdict.allow);
  if (verdict.close) answer.close = true;
  refuse(answer, verdict.status, verdict.detail, verdict.tell);
}

Answer refusal(int status, const std::string& detail, bool tell) {
  Answer a;
  refuse(a, status, detail, tell);
  return a;
}

Response makeResponse(Answer answer, bool head, bool keepAlive) {
  Response res;
  // The answer's own fields come first, so a Cache-Control it set (an engine file's no-cache) is
  // kept by the default below.
  for (const auto& [name, value] : answer.fields) res.set(name, value);
  res.version(11);
  res.result(static_cast<unsigned>(answer.status));
  res.set(http::field::content_type, answer.type);
  // The page uses nothing from elsewhere, and says so to the browser.
  // The engine's worker compiles kirune.wasm, which a policy must allow by name, and the PDFs it
  // makes are blobs of the page's own, which its viewer shows.
  res.set("Content-Security-Policy",
          "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; connect-src 'self' blob:; "
          "object-src 'self' blob:; frame-ancestors 'self'");
  res.set("X-Content-Type-Options", "nosniff");
  if (res.find(http::field::cache_control) == res.end()) res.set(http::field::cache_control, "no-store");
  res.set(http::field::accept_ranges, "none");
  res.keep_alive(keepAlive);
  // HEAD of a PDF says no length: the PDF is not drawn to know it.
  const bool pdfHead = head && answer.body.empty() && answer.type == kPdfType;
  res.body() = std::move(answer.body);
  if (!pdfHead) res.prepare_payload();
  // The headers of GET's answer, no body.
  if (head) res.body().clear();
  return res;
}

// Both preset tables are built once; the one without printing is served while the desk finds no
// queue.
Routes::Routes(const ServeOptions& options, PageFiles page, PrintDesk* desk)
    : options_(options),
      page_(std::move(page)),
      presetsJson_(presetTableJson(options.maxSheets, options.printer.has_value())),
      presetsJsonNoPrinting_(presetTableJson(options.maxSheets, false)),
      desk_(desk) {}

std::string Routes::printQueueName() const {
  if (!options_.printer) return {};
  // An empty printer name means the default printer, logged as "(default)"; any other name is cut
  // by logSafe.
  return options_.printer->empty() ? std::string("(default)") : logSafe(*options_.printer, 100);
}

Routing Routes::route(const Request& request) const {
  Routing r;
  const auto routed = routeRequest(request, options_);
  if (!routed) {
    // The Verdict carries the Allow of a 405 and whether the connection closes.
    refuse(r.answer, routed.error());
    return r;
  }
  const Routed& to = *routed;
  switch (to.page) {
    case Page::Html:
      r.answer = answer(200, page_.html, "text/html; charset=utf-8");
      return r;
    case Page::Css:
      r.answer = answer(200, page_.css, "text/css; charset=utf-8");
      return r;
    case Page::Js:
      r.answer = answer(200, page_.js, "text/javascript; charset=utf-8");
      return r;
    case Page::Health:
      r.answer = answer(200, "ok\n", kTextType);
      return r;
    case Page::Engine:
      r.answer = engineFile(request, to.id);
      return r;
    case Page::Presets:
      // Without a desk no printer was configured, and presetsJson_ was already built without
      // printing.
      if (desk_) {
        // A page loaded now finds printing once an administrator has made the queue.
        desk_->lookAgain();
        if (!desk_->queueExists()) {
          r.answer = answer(200, presetsJsonNoPrinting_, kJsonType);
          return r;
        }
      }
      r.answer = answer(200, presetsJson_, kJsonType);
      return r;
    case Page::PrintStatus: {
      const auto status = desk_->status(to.id);
      // An id the desk does not know, or has forgotten, is a 404.
      if (!status) {
        refuse(r.answer, 404, "その印刷は見つかりません（古い印刷は忘れられます）");
      } else {
        r.answer = answer(200, printStatusJson(*status), kJsonType);
      }
      return r;
    }
    case Page::Print:
      // Nothing is printed here: the caller hands the sheets and click key to the desk and
      // finishes the answer with printed or printQueueFull.
      r.next = Routing::Next::Print;
      r.sheets = *to.sheets;
      r.printKey = to.id;
      r.answer.note = "preset=" + std::string(r.sheets.preset->button) +
                      " sheets=" + std::to_string(r.sheets.settings.SpinEdit1) + " queue=" + printQueueName();
      return r;
    case Page::Sheets:
      break;
  }
  r.sheets = *to.sheets;
  // Set before the HEAD check, so HEAD shows the same Content-Disposition as GET.
  r.answer.fields.emplace_back("Content-Disposition", "inline; filename=\"kirune.pdf\"; filename*=" +
                                                          extValue(pdfName(*r.sheets.preset)));
  // HEAD says what GET would send, without drawing it.
  if (request.method() == http::verb::head) {
    r.answer.type = kPdfType;
    return r;
  }
  if (!r.sheets.seed) {
    // seedChosenHere marks a seed chosen here; draw adds the seed to the log note and to
    // X-Kirune-Seed.
    r.sheets.seed = freshSeed();
    r.sheets.seedChosenHere = true;
  }
  r.next = Routing::Next::Draw;
  r.answer.note = "preset=" + std::string(r.sheets.preset->button) +
                  " sheets=" + std::to_string(r.sheets.settings.SpinEdit1) +
                  (r.sheets.paper ? " paper=" + *r.sheets.paper : "");
  return r;
}

// The engine's files change only with the program's package: a browser keeps them and asks whether
// they are still the same (304) before using them.
Answer Routes::engineFile(const Request& request, const std::string& name) const {
  const auto& files = page_.engine;
  const auto file =
      std::find_if(files.begin(), files.end(), [&](const EngineFile& f) { return f.name == name; });
  if (file == files.end()) return refusal(404);
  // It starts as a 304 with no body and becomes a 200 with the file only when If-None-Match
  // differs from the ETag as a whole string; a request with no If-None-Match compares empty and so
  // gets the file.
  Answer a = answer(304, {}, file->type);
  a.fields.emplace_back("Cache-Control", "no-cache");
  a.fields.emplace_back("ETag", file->etag);
  if (request[http::field::if_none_match] != file->etag) {
    a.status = 200;
    a.body = file->body;
  }
  return a;
}

Answer Routes::draw(const SheetRequest& request, Answer pending) {
  try {
    // Any std::exception from drawing becomes a 500 whose body shows its message; route has set
    // the seed before every Draw, so *request.seed is set.
    const QByteArray pdf = sheetsPdf(request);
    pending.status = 200;
    pending.body.assign(pdf.constData(), static_cast<std::size_t>(pdf.size()));
    pending.type = kPdfType;
    pending.note += " seed=" + std::to_string(*request.seed);
    pending.fields.emplace_back("X-Kirune-Seed", std::to_string(*request.seed));
  } catch (const std::exception& e) {
    pending.status = 500;
    pending.body = "作れませんでした: " + std::string(e.what()) + "\n";
    pending.type = kTextType;
    pending.note += " outcome=failed";
  }
  return pending;
}

Answer Routes::busy(Answer pending, bool clientFull) {
  // Retry-After survives, since refuse keeps fields; a 503 shows the generic words and logs only
  // the queue reason.
  pending.fields.emplace_back("Retry-After", "5");
  if (clientFull) {
    refuse(pending, 429);
  } else {
    refuse(pending, 503, "待ちの列がいっぱいです", false);
  }
  return pending;
}

Answer Routes::printed(const PrintStatus& s, Answer pending) {
  // Any state but Failed is 202; Failed is 503 when the print found no printer, 502 otherwise, so
  // Waiting gives 202 and outcome=waiting.
  const int status = s.state != PrintStatus::State::Failed ? 202 : s.noPrinter ? 503 : 502;
  pending.note +=
      " id=" + s.id + " outcome=" +
      (status == 202   ? std::string(s.state == PrintStatus::State::Waiting ? "waiting" : "accepted")
       : status == 503 ? "unavailable"
                       : "failed");
  // Only a refused print logs its reason.
  if (status != 202) pending.note += " reason=\"" + logSafe(s.message, 200) + "\"";
  // Location is sent even when the print failed.
  pending.fields.emplace_back("Location", "/print/status?id=" + s.id);
  pending.status = status;
  pending.body = printStatusJson(s);
  pending.type = kJsonType;
  return pending;
}

Answer Routes::printQueueFull(Answer pending) {
  pending.fields.emplace_back("Retry-After", "30");
  refuse(pending, 503, "印刷の待ちがいっぱいです。前の印刷が終わってからもう一度どうぞ");
  return pending;
}

}  // namespace kirune::serve
