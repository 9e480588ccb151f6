#pragma once

#include <memory>
#include <string>

#include "problems/expected.h"
#include "server/routes.h"
#include "server/serve_options.h"

namespace kirune::serve {

/// kirune-serve over Boost.Beast: connections are served asynchronously by two I/O threads, so idle
/// or slow clients cost a socket and a few kilobytes, and every read and write has a deadline
/// (HttpSession). Drawing runs on `workers` threads of its own (WorkerPool), behind a bounded queue
/// and a cap per client address; a request is checked completely before it is queued, so bad input
/// costs no drawing. What each request is answered is the Routes'.
class HttpService {
 public:
  HttpService(const ServeOptions& options, PageFiles page);
  ~HttpService();
  HttpService(const HttpService&) = delete;
  HttpService& operator=(const HttpService&) = delete;

  /// Binds the listening socket: the port (the one picked for port 0), or why it could not.
  expected<int, std::string> bind();
  /// Answers requests until stop().
  void run();
  /// Stops run() from any thread: no new connection is taken, the requests under way are answered,
  /// and run() returns. Returns when it has.
  void stop();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace kirune::serve
