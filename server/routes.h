#pragma once
// What kirune-serve answers, decided without any I/O, as the connection then writes it: a routed
// request becomes an Answer (status, body, header fields, the log line's note). Drawing and printing
// take long: the route says which, and their outcome becomes the answer.

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <string>
#include <utility>
#include <vector>

#include "render/sheet_request.h"
#include "server/engine_files.h"
#include "server/request_check.h"
#include "server/serve_options.h"

namespace kirune::serve {

class PrintDesk;
struct PrintStatus;

using Response = boost::beast::http::response<boost::beast::http::string_body>;

inline constexpr const char* kTextType = "text/plain; charset=utf-8";
inline constexpr const char* kJsonType = "application/json; charset=utf-8";
inline constexpr const char* kPdfType = "application/pdf";

/// The files of the page at `/`, as compiled into the program, and the browser build's engine where
/// one was found (then `html` loads it).
struct PageFiles {
  std::string html;
  std::string css;
  std::string js;
  std::vector<EngineFile> engine;
};

/// One answer, before it is written.
struct Answer {
  int status = 200;
  std::string body;
  std::string type;
  /// Header fields of this answer, in the order they are written, before those every answer has.
  std::vector<std::pair<std::string, std::string>> fields;
  /// What the log line adds after the answer's size and time.
  std::string note;
  /// The connection closes after it: the request could not be read as it came, so nothing after it
  /// can be taken for a next request.
  bool close = false;
};

/// Makes `answer` a refusal, keeping the fields it has: `detail` says why in the log, and to the
/// client too when `tell` (the library's own words about a malformed request are not for a teacher).
void refuse(Answer& answer, int status, const std::string& detail = {}, bool tell = true);
/// A refusal decided from the request alone (its Allow, and whether the connection closes).
void refuse(Answer& answer, const Verdict& verdict);
/// A refusal of its own.
Answer refusal(int status, const std::string& detail = {}, bool tell = true);

/// The response as it goes on the wire: the answer's fields, then those every answer has. `head`: the
/// headers of GET's answer without its body.
Response makeResponse(Answer answer, bool head, bool keepAlive);

/// Where a routed request goes next.
struct Routing {
  enum class Next { Answer, Draw, Print };
  Next next = Next::Answer;
  /// For Answer, the whole answer; for Draw and Print, its fields and note so far.
  Answer answer;
  /// For Draw, with its seed (one chosen here when the request named none); for Print, as asked.
  SheetRequest sheets;
  /// For Print, the key of the click it comes from.
  std::string printKey;
};

/// kirune-serve's routes: a complete request to an answer or to the drawing or print it asks for.
class Routes {
 public:
  /// `desk` is the print thread, null without a printer; it outlives the routes.
  Routes(const ServeOptions& options, PageFiles page, PrintDesk* desk);

  Routing route(const Request& request) const;

  /// The sheets of a Draw drawn into `pending` (a PDF, or 500 with why). Runs on a drawing thread.
  static Answer draw(const SheetRequest& request, Answer pending);
  /// A drawing that found no turn: the client has too many under way, or the server is full.
  static Answer busy(Answer pending, bool clientFull);
  /// A print's first news into `pending`: accepted or waiting (202), or why it failed.
  static Answer printed(const PrintStatus& status, Answer pending);
  /// A print that found the print queue full.
  static Answer printQueueFull(Answer pending);

  /// The printer's queue as the log names it.
  std::string printQueueName() const;

 private:
  Answer engineFile(const Request& request, const std::string& name) const;

  ServeOptions options_;
  PageFiles page_;
  std::string presetsJson_;
  std::string presetsJsonNoPrinting_;  // while the printer queue is not there
  PrintDesk* desk_;
};

}  // namespace kirune::serve
