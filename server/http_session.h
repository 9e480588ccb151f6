#pragma once
// One connection of kirune-serve. It moves bytes and keeps deadlines; what a request is answered is
// the routes' (server/routes.h).

#include <array>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "server/http_service_impl.h"
#include "server/request_check.h"
#include "server/routes.h"

namespace kirune::serve {

/// It reads a request, answers it, and waits for the next, every step with a deadline. Its handlers
/// run one at a time on its strand; drawing runs on a worker, which hands the answer back to the strand
/// and never touches the socket.
///
/// Not beast::tcp_stream: its timeout closes the socket, and a request too slow to arrive is answered
/// 408 here. The session's own timer cancels the read instead, and the answer still goes out.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(HttpService::Impl& service, boost::asio::ip::tcp::socket socket);
  ~HttpSession();
  HttpSession(const HttpSession&) = delete;
  HttpSession& operator=(const HttpSession&) = delete;

  std::uint64_t id() const { return id_; }
  /// The group of the connection's peer, for the connection limits.
  const std::string& peerGroup() const { return peerGroup_; }

  void start();
  /// Room is needed for a new connection: this one closes if it is still waiting for a request.
  void closeIfIdle();
  /// The server stops: an idle connection closes now, the others after their answer.
  void stop();
  auto socketExecutor() { return socket_.get_executor(); }

 private:
  using Clock = std::chrono::steady_clock;
  enum class Phase { Idle, Reading, Drawing, Writing, Closing };

  void arm(Clock::duration wait);
  void disarm();
  void onTimer();
  void nextRequest();
  void readHeader();
  void readHeaderPart();
  void readFailed(boost::beast::error_code ec);
  void onHeader();
  void readBody();
  void route();
  void draw(Routing routing);
  void print(Routing routing);
  void fault(int status, const std::string& detail = {}, bool tell = true);
  void answer(Answer a);
  void logLine();
  void closeSoon();
  void drain();
  void giveTurnBack();
  void closeNow();

  HttpService::Impl& service_;
  const std::uint64_t id_;
  boost::asio::ip::tcp::socket socket_;
  boost::asio::steady_timer timer_;
  std::uint64_t timerGeneration_ = 0;
  boost::beast::flat_buffer buffer_{2 * kHeaderBytes};
  std::optional<RequestParser> parser_;
  Response res_;
  Phase phase_ = Phase::Idle;
  bool stopping_ = false;
  bool timedOut_ = false;
  bool closeAfter_ = false;
  bool holdsTurn_ = false;
  std::string peer_;
  std::string peerGroup_;
  std::string client_;
  std::string group_;
  std::string turnGroup_;
  Clock::time_point started_ = Clock::now();
  std::string method_ = "-";
  std::string target_ = "-";
  std::string note_;
  std::size_t bodyBytes_ = 0;
  std::array<char, 4096> discard_{};
  std::size_t drained_ = 0;
};

}  // namespace kirune::serve
