#pragma once
// What the server's connections share: its routes, limits, drawing workers, print desk and log. Only
// http_service.cpp and http_session.cpp see it.

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "server/connection_limits.h"
#include "server/host_names.h"
#include "server/http_service.h"
#include "server/print_desk.h"
#include "server/request_log.h"
#include "server/routes.h"
#include "server/serve_options.h"
#include "server/worker_pool.h"

namespace kirune::serve {

class HttpSession;

// Requests waiting for a drawing worker; one more is answered 503.
inline constexpr std::size_t kQueueLength = 64;

struct HttpService::Impl {
  Impl(const ServeOptions& o, PageFiles p);

  ServeOptions options;
  HostNames hosts;
  RequestLog log;

  // Requests that hold a turn, from their check until their answer has been written (a drawn PDF is
  // memory until then), by client address and in all.
  std::mutex busyMutex;
  std::map<std::string, int> busy;
  int busyTotal = 0;

  // Open connections, so a stop can close the idle ones and let the others finish. Before the I/O
  // context: sessions its handlers still hold when it goes take themselves out of this list.
  std::mutex sessionsMutex;
  std::unordered_map<std::uint64_t, std::weak_ptr<HttpSession>> sessions;
  std::atomic<std::uint64_t> lastSessionId{0};
  ConnectionLimits limits;
  std::atomic<int> closedSinceTrim{0};

  boost::asio::io_context io;
  boost::asio::strand<boost::asio::io_context::executor_type> acceptStrand;
  boost::asio::ip::tcp::acceptor acceptor;
  boost::asio::steady_timer retryAccept;
  boost::asio::steady_timer trimTimer;
  bool stopping = false;  // on the acceptor's strand

  std::mutex runMutex;
  std::condition_variable runChanged;
  bool runExited = false;

  // After the I/O context: a print that ends during a stop still finds it to post its answer to.
  std::unique_ptr<PrintDesk> printDesk;
  Routes routes;

  // Last: its threads are joined first, before anything a job uses is gone.
  WorkerPool workers;

  enum class Turn { Taken, ClientFull, ServerFull };
  Turn takeTurn(const std::string& client);
  void giveTurnBack(const std::string& client);

  void accept();
  void admit(boost::asio::ip::tcp::socket socket);
  void trimLater();
  void shutDown();
};

}  // namespace kirune::serve
