#include "server/http_service.h"

#include <malloc.h>
#include <algorithm>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/error.hpp>
#include <thread>
#include <utility>
#include <vector>

#include "problems/shown_value.h"
#include "server/http_service_impl.h"
#include "server/http_session.h"
#include "server/http_text.h"

namespace kirune::serve {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

// The pages a client may have drawn in its turn before the next client's turn: one sheet and its answers.
constexpr int kTurnPages = 2;
constexpr int kIoThreads = 2;
// Open connections in all and from one client group (an address, an IPv6 /64): about 60 KB each at
// most while a request is read, so 1,024 stay well inside the unit's memory.
constexpr int kConnections = 1024;
constexpr int kConnectionsPerClient = 64;
// How often the memory of closed connections is handed back to the system.
constexpr auto kTrimEvery = std::chrono::seconds(1);
// Prints that may wait behind the one printing; one more is answered 503.
constexpr std::size_t kPrintQueueLength = 8;
// The longest a stop waits for requests under way before it ends them anyway.
constexpr auto kStopGrace = std::chrono::seconds(60);

std::unique_ptr<PrintDesk> makePrintDesk(HttpService::Impl& service) {
  if (!service.options.printer) return nullptr;
  return std::make_unique<PrintDesk>(
      *service.options.printer, kPrintQueueLength,
      [&service](const PrintStatus& s) {
        service.log.write(
            "- print id=" + s.id + " queue=" + service.routes.printQueueName() +
            " outcome=" + (s.state == PrintStatus::State::Printed ? "printed" : "failed") +
            " sheets=" + std::to_string(s.sheets) + " documents=" + std::to_string(s.documents) +
            " printed=" + std::to_string(s.printed) + " reason=\"" + logSafe(s.message, 300) + "\"");
      },
      [&service](const std::string& notice) { service.log.write(notice); });
}

}  // namespace

HttpService::Impl::Impl(const ServeOptions& o, PageFiles p)
    : options(o),
      hosts(HostNames::withMachineNames(o.hostNames)),
      log(20, 200),
      limits(kConnections, kConnectionsPerClient),
      io(kIoThreads),
      acceptStrand(asio::make_strand(io)),
      acceptor(acceptStrand),
      retryAccept(acceptStrand),
      trimTimer(acceptStrand),
      printDesk(makePrintDesk(*this)),
      routes(o, std::move(p), printDesk.get()),
      workers(o.workers, kQueueLength, kTurnPages) {}

HttpService::Impl::Turn HttpService::Impl::takeTurn(const std::string& client) {
  const std::lock_guard lock(busyMutex);
  // As many as can wait, plus those drawing: beyond that a request would only wait, and the memory
  // of the answers waiting to be read stays bounded (64 PDFs of the most sheets are about 100 MB).
  if (busyTotal >= static_cast<int>(kQueueLength) + options.workers) return Turn::ServerFull;
  int& n = busy[client];
  if (n >= options.perClient) return Turn::ClientFull;
  ++n;
  ++busyTotal;
  return Turn::Taken;
}

void HttpService::Impl::giveTurnBack(const std::string& client) {
  const std::lock_guard lock(busyMutex);
  --busyTotal;
  if (--busy[client] <= 0) busy.erase(client);
}

void HttpService::Impl::accept() {
  acceptor.async_accept(asio::make_strand(io), [this](beast::error_code ec, tcp::socket socket) {
    if (stopping || !acceptor.is_open()) return;
    if (ec) {
      // Out of descriptors, most likely: try again shortly instead of spinning.
      retryAccept.expires_after(std::chrono::milliseconds(100));
      retryAccept.async_wait([this](beast::error_code waitError) {
        if (!waitError && !stopping) accept();
      });
      return;
    }
    admit(std::move(socket));
    accept();
  });
}

void HttpService::Impl::admit(tcp::socket socket) {
  auto session = std::make_shared<HttpSession>(*this, std::move(socket));
  const ConnectionLimits::Admission a = limits.admit(session->id(), session->peerGroup());
  // Nowhere to put it: every connection of its group, or of all, is busy. Closed unanswered.
  if (!a.admitted) return;
  if (a.evict != 0) {
    std::shared_ptr<HttpSession> idle;
    {
      const std::lock_guard lock(sessionsMutex);
      const auto found = sessions.find(a.evict);
      if (found != sessions.end()) idle = found->second.lock();
    }
    if (idle) asio::post(idle->socketExecutor(), [idle] { idle->closeIfIdle(); });
  }
  session->start();
}

// Closed connections leave their buffers free inside the allocator's arenas; hand them back to the
// system, so the server's memory falls again after a flood.
void HttpService::Impl::trimLater() {
  trimTimer.expires_after(kTrimEvery);
  trimTimer.async_wait([this](beast::error_code ec) {
    if (ec || stopping) return;
    if (closedSinceTrim.exchange(0) > 0) malloc_trim(0);
    trimLater();
  });
}

void HttpService::Impl::shutDown() {
  if (stopping) return;
  stopping = true;
  beast::error_code ec;
  acceptor.close(ec);
  retryAccept.cancel();
  trimTimer.cancel();
  std::vector<std::shared_ptr<HttpSession>> open;
  {
    const std::lock_guard lock(sessionsMutex);
    for (auto& [id, weak] : sessions) {
      if (auto s = weak.lock()) open.push_back(std::move(s));
    }
  }
  for (auto& s : open) {
    asio::post(s->socketExecutor(), [s] { s->stop(); });
  }
}

HttpService::HttpService(const ServeOptions& options, PageFiles page) {
  ServeOptions o = options;
  if (o.workers <= 0) o.workers = static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
  impl_ = std::make_unique<Impl>(o, std::move(page));
}

HttpService::~HttpService() = default;

expected<int, std::string> HttpService::bind() {
  const ServeOptions& o = impl_->options;
  beast::error_code ec;
  tcp::resolver resolver(impl_->io);
  const auto found = resolver.resolve(o.host, std::to_string(o.port),
                                      tcp::resolver::passive | tcp::resolver::numeric_service, ec);
  if (ec || found.empty()) {
    return unexpected(shownValue(o.host) + " というアドレスがわかりません");
  }
  const tcp::endpoint endpoint = found.begin()->endpoint();
  tcp::acceptor& a = impl_->acceptor;
  a.open(endpoint.protocol(), ec);
  // A restarted server gets its port back at once; a second server on a port in use still fails.
  if (!ec) a.set_option(asio::socket_base::reuse_address(true), ec);
  // [::] takes IPv4 clients too.
  if (!ec && endpoint.address().is_v6() && endpoint.address().is_unspecified())
    a.set_option(asio::ip::v6_only(false), ec);
  if (!ec) a.bind(endpoint, ec);
  if (ec == asio::error::address_in_use) {
    return unexpected("ポート " + std::to_string(o.port) + " はほかのプログラムが使っています");
  }
  if (!ec) a.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    return unexpected(shownValue(o.host) + ":" + std::to_string(o.port) +
                      " で待ち受けられません（アドレスか番号を確かめてください）");
  }
  return a.local_endpoint().port();
}

void HttpService::run() {
  impl_->accept();
  asio::post(impl_->acceptStrand, [impl = impl_.get()] { impl->trimLater(); });
  std::vector<std::thread> threads;
  for (int i = 1; i < kIoThreads; ++i) threads.emplace_back([this] { impl_->io.run(); });
  impl_->io.run();
  for (std::thread& t : threads) t.join();
  {
    const std::lock_guard lock(impl_->runMutex);
    impl_->runExited = true;
  }
  impl_->runChanged.notify_all();
}

void HttpService::stop() {
  asio::post(impl_->acceptStrand, [impl = impl_.get()] { impl->shutDown(); });
  // Requests under way finish, each within its own deadlines; past the grace, the rest are cut.
  std::unique_lock lock(impl_->runMutex);
  if (!impl_->runChanged.wait_for(lock, kStopGrace, [&] { return impl_->runExited; })) impl_->io.stop();
}

}  // namespace kirune::serve
