#include "server/http_session.h"

#include <algorithm>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http.hpp>
#include <string_view>
#include <utility>

#include "server/client_address.h"
#include "server/http_text.h"

namespace kirune::serve {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// How long a connection may wait for its next request before it is closed without an answer.
constexpr auto kIdleWait = std::chrono::seconds(5);
// How long one answer may take to be written; a client that does not read is cut off.
constexpr auto kWriteWait = std::chrono::seconds(20);
// After an answer that closes the connection, what the client still sends is read and dropped for a
// moment, so that the answer is not lost to a reset.
constexpr auto kLingerWait = std::chrono::seconds(2);
constexpr std::size_t kLingerBytes = 64 * 1024;

}  // namespace

HttpSession::HttpSession(HttpService::Impl& service, tcp::socket socket)
    : service_(service),
      id_(++service.lastSessionId),
      socket_(std::move(socket)),
      timer_(socket_.get_executor()) {
  beast::error_code ec;
  const tcp::endpoint peer = socket_.remote_endpoint(ec);
  if (!ec) {
    asio::ip::address address = peer.address();
    if (address.is_v6() && address.to_v6().is_v4_mapped())
      address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
    peer_ = address.to_string();
    client_ = peer_;
    group_ = clientGroup(peer_);
    // A trusted proxy carries many clients' connections: only the limit on all of them applies.
    const auto& proxies = service.options.trustedProxies;
    if (std::find(proxies.begin(), proxies.end(), peer_) == proxies.end()) peerGroup_ = group_;
  }
  socket_.set_option(tcp::no_delay(true), ec);
}

HttpSession::~HttpSession() {
  giveTurnBack();
  service_.limits.release(id_);
  ++service_.closedSinceTrim;
  const std::lock_guard lock(service_.sessionsMutex);
  service_.sessions.erase(id_);
}

void HttpSession::start() {
  {
    const std::lock_guard lock(service_.sessionsMutex);
    service_.sessions.emplace(id_, weak_from_this());
  }
  nextRequest();
}

void HttpSession::closeIfIdle() {
  if (phase_ == Phase::Idle || phase_ == Phase::Reading) closeNow();
}

void HttpSession::stop() {
  stopping_ = true;
  beast::error_code ec;
  // A request that has begun to arrive is under way: it is read and answered first.
  if (phase_ == Phase::Idle && socket_.available(ec) == 0) socket_.cancel(ec);
}

void HttpSession::arm(Clock::duration wait) {
  const std::uint64_t generation = ++timerGeneration_;
  timer_.expires_after(wait);
  timer_.async_wait([self = shared_from_this(), generation](beast::error_code ec) {
    if (!ec && generation == self->timerGeneration_) self->onTimer();
  });
}

void HttpSession::disarm() {
  ++timerGeneration_;
  timer_.cancel();
}

void HttpSession::onTimer() {
  beast::error_code ec;
  if (phase_ == Phase::Reading) {
    // The request is too slow: stop reading and answer 408.
    timedOut_ = true;
    socket_.cancel(ec);
  } else {
    socket_.close(ec);
  }
}

void HttpSession::nextRequest() {
  if (stopping_) return closeNow();
  if (phase_ != Phase::Idle && phase_ != Phase::Reading) service_.limits.setIdle(id_, true);
  parser_.emplace();
  limitParser(*parser_);
  res_ = {};
  note_.clear();
  closeAfter_ = false;
  timedOut_ = false;
  if (buffer_.size() > 0) return readHeader();
  phase_ = Phase::Idle;
  arm(kIdleWait);
  socket_.async_read_some(buffer_.prepare(4096),
                          [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                            self->disarm();
                            if (ec) return self->closeNow();
                            self->buffer_.commit(n);
                            self->readHeader();
                          });
}

void HttpSession::readHeader() {
  phase_ = Phase::Reading;
  started_ = Clock::now();
  method_ = "-";
  target_ = "-";
  // The whole request, headers and body, has this long from its first byte.
  arm(std::chrono::seconds(service_.options.requestTimeout));
  readHeaderPart();
}

// The header is read a piece at a time rather than with one async_read_header: the timer's cancel
// reaches only a read that is pending, and a piece that has just arrived would otherwise start the
// next read unseen, so a client trickling bytes could outlive the limit. Each piece looks first.
void HttpSession::readHeaderPart() {
  if (timedOut_) return readFailed(asio::error::operation_aborted);
  if (parser_->is_header_done()) return onHeader();
  http::async_read_some(socket_, buffer_, *parser_,
                        [self = shared_from_this()](beast::error_code ec, std::size_t) {
                          if (ec) return self->readFailed(ec);
                          self->readHeaderPart();
                        });
}

void HttpSession::readFailed(beast::error_code ec) {
  disarm();
  if (timedOut_) return fault(408, "リクエストを送り終えるのが遅すぎます", false);
  if (ec == http::error::header_limit) return fault(431);
  // More than the buffer holds: of the headers before the body, of a chunk's extensions after.
  if (ec == http::error::buffer_overflow) return fault(parser_->is_header_done() ? 413 : 431);
  if (ec == http::error::body_limit) return fault(413);
  // The client went away before its request was complete: nobody to answer.
  if (ec == http::error::end_of_stream || ec == http::error::partial_message || ec == asio::error::eof ||
      ec == asio::error::connection_reset || ec == asio::error::operation_aborted || !socket_.is_open())
    return closeNow();
  fault(400, ec.message(), false);
}

void HttpSession::onHeader() {
  const auto& req = parser_->get();
  method_ = std::string(req.method_string());
  target_ = std::string(req.target());
  // Behind a trusted proxy, the client the proxy names: for the per-client limit and the log.
  // The proxy appends its hop to the last X-Forwarded-For line.
  std::string_view forwarded;
  for (const auto& f : req) {
    if (beast::iequals(f.name_string(), "X-Forwarded-For")) forwarded = f.value();
  }
  client_ = requestClient(peer_, forwarded, service_.options.trustedProxies);
  group_ = clientGroup(client_);
  Answer refused;
  if (const auto no = checkHeader(*parser_)) {
    refuse(refused, *no);
    return answer(std::move(refused));
  }
  if (const auto no = checkHost(req, service_.hosts)) {
    refuse(refused, *no);
    return answer(std::move(refused));
  }
  if (parser_->is_done()) return route();
  if (beast::iequals(req[http::field::expect], "100-continue")) {
    static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
    asio::async_write(socket_, asio::buffer(kContinue.data(), kContinue.size()),
                      [self = shared_from_this()](beast::error_code ec, std::size_t) {
                        if (ec) return self->readFailed(ec);
                        self->readBody();
                      });
    return;
  }
  readBody();
}

// The body a piece at a time too, for the same reason as the header.
void HttpSession::readBody() {
  if (timedOut_) return readFailed(asio::error::operation_aborted);
  if (parser_->is_done()) {
    if (const auto no = checkTrailer(parser_->get())) {
      Answer refused;
      refuse(refused, *no);
      return answer(std::move(refused));
    }
    return route();
  }
  http::async_read_some(socket_, buffer_, *parser_,
                        [self = shared_from_this()](beast::error_code ec, std::size_t) {
                          if (ec) return self->readFailed(ec);
                          self->readBody();
                        });
}

void HttpSession::route() {
  disarm();
  phase_ = Phase::Drawing;
  service_.limits.setIdle(id_, false);
  Routing routing = service_.routes.route(parser_->get());
  switch (routing.next) {
    case Routing::Next::Answer:
      return answer(std::move(routing.answer));
    case Routing::Next::Draw:
      return draw(std::move(routing));
    case Routing::Next::Print:
      return print(std::move(routing));
  }
}

// The drawing takes a turn of the client's, and a worker; the worker hands the answer back here.
void HttpSession::draw(Routing routing) {
  const auto turn = service_.takeTurn(group_);
  if (turn != HttpService::Impl::Turn::Taken) {
    return answer(Routes::busy(std::move(routing.answer), turn == HttpService::Impl::Turn::ClientFull));
  }
  holdsTurn_ = true;
  turnGroup_ = group_;
  const int pages = routing.sheets.documents;
  Answer pending = routing.answer;
  auto job = [self = shared_from_this(), request = std::move(routing.sheets), pending = std::move(pending),
              guard = asio::make_work_guard(socket_.get_executor())]() mutable {
    Answer drawn = Routes::draw(request, std::move(pending));
    asio::post(self->socket_.get_executor(),
               [self, drawn = std::move(drawn)]() mutable { self->answer(std::move(drawn)); });
    guard.reset();
  };
  if (!service_.workers.trySubmit(group_, pages, std::move(job))) {
    giveTurnBack();
    return answer(Routes::busy(std::move(routing.answer), false));
  }
}

// Printing goes to the print thread; the answer comes once the spooler holds the first job (202 with
// the print's id, whose status the page then follows), or at once when the print has to wait.
void HttpSession::print(Routing routing) {
  auto accepted = [self = shared_from_this(), pending = routing.answer,
                   guard = asio::make_work_guard(socket_.get_executor())](const PrintStatus& s) mutable {
    asio::post(self->socket_.get_executor(),
               [self, ready = Routes::printed(s, pending)]() mutable { self->answer(std::move(ready)); });
    guard.reset();
  };
  if (!service_.printDesk->submit(routing.sheets, routing.printKey, std::move(accepted))) {
    return answer(Routes::printQueueFull(std::move(routing.answer)));
  }
}

/// A request that cannot be read as it came: answered, and the connection closed.
void HttpSession::fault(int status, const std::string& detail, bool tell) {
  Answer a = refusal(status, detail, tell);
  a.close = true;
  answer(std::move(a));
}

void HttpSession::answer(Answer a) {
  disarm();
  const bool head = parser_ && parser_->is_header_done() && parser_->get().method() == http::verb::head;
  const bool keepAlive =
      !a.close && !stopping_ && parser_ && parser_->is_header_done() && parser_->get().keep_alive();
  closeAfter_ = !keepAlive;
  note_ = std::move(a.note);
  res_ = makeResponse(std::move(a), head, keepAlive);
  bodyBytes_ = res_.body().size();
  phase_ = Phase::Writing;
  arm(kWriteWait);
  http::async_write(socket_, res_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
    self->disarm();
    self->giveTurnBack();
    self->logLine();
    if (ec) return self->closeNow();
    if (self->closeAfter_) return self->closeSoon();
    self->nextRequest();
  });
}

void HttpSession::logLine() {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started_).count();
  std::string line = (client_.empty() ? "-" : client_) + " " + logSafe(method_, 20) + " " +
                     logSafe(target_, 300) + " " + std::to_string(res_.result_int()) + " " +
                     std::to_string(bodyBytes_) + " B " + std::to_string(ms) + " ms";
  if (!note_.empty()) line += " " + note_;
  service_.log.write(line);
}

// Closes after the client has had time to read the answer: our side is shut, and whatever it still
// sends is read and dropped for a moment, so that closing with unread bytes does not reset the
// connection before the answer arrives.
void HttpSession::closeSoon() {
  phase_ = Phase::Closing;
  beast::error_code ec;
  socket_.shutdown(tcp::socket::shutdown_send, ec);
  if (ec) return closeNow();
  arm(kLingerWait);
  drain();
}

void HttpSession::drain() {
  socket_.async_read_some(asio::buffer(discard_),
                          [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                            self->drained_ += n;
                            if (ec || self->drained_ > kLingerBytes) return self->closeNow();
                            self->drain();
                          });
}

void HttpSession::giveTurnBack() {
  if (holdsTurn_) service_.giveTurnBack(turnGroup_);
  holdsTurn_ = false;
}

void HttpSession::closeNow() {
  disarm();
  phase_ = Phase::Closing;
  beast::error_code ec;
  socket_.close(ec);
}

}  // namespace kirune::serve
