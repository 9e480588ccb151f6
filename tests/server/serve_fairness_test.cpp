// kirune-serve against clients that misbehave, over real sockets: busy clients, idle sockets,
// slowloris connections, floods of header lines and of byte ranges. Another device is still answered,
// the server gives back the memory a flood took, and one device cannot take every turn. Run alone
// (RUN_SERIAL): thousands of sockets at once. How quickly another device is answered is
// bench/serve_load.cpp's.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/server/http_client.h"
#include "tests/server/serve_process.h"

namespace {

using kirune::test::HttpConnection;
using kirune::test::httpGet;
using kirune::test::httpRequest;
using kirune::test::ServeProcess;

// Loopback addresses of their own, so that many clients in this one process count as many devices.
std::string deviceAddress(int i) { return "127.0.0." + std::to_string(10 + i); }

// The server's clients that misbehave: busy ones asking for PDFs as fast as they come, idle sockets,
// and slowloris connections that trickle a header line and never finish it.
class Abuse {
 public:
  explicit Abuse(int port) : port_(port) {}
  ~Abuse() { stop(); }

  void busy(int clients) {
    for (int i = 0; i < clients; ++i) {
      threads_.emplace_back([this, i] {
        const std::string from = deviceAddress(i);
        HttpConnection c(port_, from.c_str(), 60);
        while (!stopping_) {
          const auto res = c.exchange(httpRequest("GET", "/sheets.pdf?preset=BitBtn1&answers=1"));
          if (!res || res->result_int() != 200) ++busyFailures;
          if (!res) c = HttpConnection(port_, from.c_str(), 60);
        }
      });
    }
  }
  void idle(int sockets) {
    for (int i = 0; i < sockets; ++i) held_.emplace_back(port_, deviceAddress(100 + i % 100).c_str());
  }
  void slowloris(int sockets) {
    std::vector<HttpConnection> slow;
    for (int i = 0; i < sockets; ++i) {
      slow.emplace_back(port_, deviceAddress(i % 50).c_str());
      slow.back().send("GET /sheets.pdf?preset=BitBtn13 HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ");
    }
    threads_.emplace_back([this, slow = std::move(slow)]() mutable {
      while (!stopping_) {
        for (HttpConnection& c : slow) c.send("a");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
      }
    });
  }
  // Header lines of 8 KB as fast as the server reads them, on new connections once it closes them.
  void headerFlood(int sockets) {
    for (int i = 0; i < sockets; ++i) {
      threads_.emplace_back([this, i] {
        const std::string line = "X-Flood: " + std::string(8192, 'a') + "\r\n";
        while (!stopping_) {
          HttpConnection c(port_, deviceAddress(200 + i).c_str(), 5);
          c.send("GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n");
          while (!stopping_ && c.send(line)) {
          }
        }
      });
    }
  }
  // Requests for 400 ranges of a PDF at once, over and over.
  void rangeFlood(int sockets) {
    std::string ranges = "Range: bytes=0-";
    for (int i = 0; i < 399; ++i) ranges += ",0-";
    for (int i = 0; i < sockets; ++i) {
      threads_.emplace_back([this, i, ranges] {
        HttpConnection c(port_, deviceAddress(230 + i).c_str(), 60);
        while (!stopping_) {
          if (!c.exchange(
                  httpRequest("GET", "/sheets.pdf?preset=BitBtn1&sheets=5&answers=1", ranges + "\r\n")))
            c = HttpConnection(port_, deviceAddress(230 + i).c_str(), 60);
        }
      });
    }
  }
  void stop() {
    stopping_ = true;
    for (std::thread& t : threads_) t.join();
    threads_.clear();
    held_.clear();
    stopping_ = false;
  }

  std::atomic<int> busyFailures{0};

 private:
  int port_;
  std::atomic<bool> stopping_{false};
  std::vector<std::thread> threads_;
  std::vector<HttpConnection> held_;
};

// A few /healthz, each on a new connection from a device of its own: whether every one is answered.
// How quickly is measured by bench/serve_load.cpp (its abuse rows), not here.
bool healthAnswered(int port) {
  for (int i = 0; i < 5; ++i) {
    const auto res = httpGet(port, "/healthz");
    if (!res || res->result_int() != 200) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return true;
}

TEST(ServeFairness, AnotherClientsHealthCheckIsAnsweredUnderEachAbuse) {
  ServeProcess server({"--workers", "2"});
  ASSERT_GT(server.port(), 0);
  {
    Abuse abuse(server.port());
    abuse.busy(64);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_TRUE(healthAnswered(server.port())) << "64 busy kept-alive clients";
    abuse.stop();
    EXPECT_EQ(abuse.busyFailures, 0) << "64 clients from 64 devices are within every limit";
  }
  {
    Abuse abuse(server.port());
    abuse.idle(900);
    EXPECT_TRUE(healthAnswered(server.port())) << "900 idle sockets";
  }
  {
    Abuse abuse(server.port());
    abuse.slowloris(100);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(healthAnswered(server.port())) << "100 slowloris connections";
  }
}

// Each abuse at once, with floods of header lines and of byte ranges besides: the server comes through
// and still answers. Its peak memory under this load is bench/serve_load.cpp's.
TEST(ServeFairness, TheServerStillAnswersAfterEveryAbuseAtOnce) {
  ServeProcess server({"--workers", "2"});
  ASSERT_GT(server.port(), 0);
  {
    Abuse abuse(server.port());
    abuse.busy(64);
    abuse.idle(900);
    abuse.slowloris(100);
    abuse.headerFlood(3);
    abuse.rangeFlood(8);
    std::this_thread::sleep_for(std::chrono::seconds(6));
  }
  EXPECT_TRUE(httpGet(server.port(), "/healthz"));
}

// A megabyte figure of the server's /proc status ("VmRSS": its memory now).
double memoryMb(qint64 pid, const char* field) {
  QFile status(QString("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  const auto m =
      QRegularExpression(QString(field) + R"(:\s+(\d+) kB)").match(QString::fromLatin1(status.readAll()));
  return m.hasMatch() ? m.captured(1).toDouble() / 1024 : -1;
}

// A socket from `from` that has sent half a request with a large header, and then nothing.
int halfRequest(int port, const std::string& from) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  inet_pton(AF_INET, from.c_str(), &local.sin_addr);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
      connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  const std::string half =
      "GET /sheets.pdf?preset=BitBtn13 HTTP/1.1\r\nHost: 127.0.0.1\r\nX-A: " + std::string(8000, 'a');
  send(fd, half.data(), half.size(), MSG_NOSIGNAL);
  return fd;
}

// Whether the server has closed `fd` (or reset it).
bool closedByServer(int fd) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, 0) <= 0) return false;
  char byte;
  return recv(fd, &byte, 1, MSG_DONTWAIT) <= 0;
}

// Thousands of half-sent requests: one device keeps at most 64 connections, the oldest idle ones giving
// way; the server keeps at most 1,024 in all, still answers another device, and gives the memory back
// once the flood has gone. Its peak memory during the flood is bench/serve_load.cpp's.
TEST(ServeFairness, ConnectionsAreCappedTheOldestIdleGivesWayAndTheMemoryGoesBack) {
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);
  ASSERT_GE(files.rlim_cur, 12000U) << "too few descriptors for the flood";
  ServeProcess server({"--workers", "2"});
  ASSERT_GT(server.port(), 0);
  ASSERT_TRUE(httpGet(server.port(), "/sheets.pdf?preset=BitBtn1"));
  const double startMb = memoryMb(server.pid(), "VmRSS");

  std::vector<int> one;
  for (int i = 0; i < 100; ++i) {
    one.push_back(halfRequest(server.port(), "127.0.0.5"));
    ASSERT_GE(one.back(), 0);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  for (int i = 0; i < 100; ++i)
    EXPECT_EQ(closedByServer(one[static_cast<std::size_t>(i)]), i < 36) << "connection " << i;
  for (const int fd : one) close(fd);

  std::vector<int> flood;
  for (int i = 0; i < 9800; ++i) {
    flood.push_back(halfRequest(
        server.port(), "127.0." + std::to_string(1 + i / 250 % 8) + "." + std::to_string(1 + i % 250)));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const auto open =
      std::count_if(flood.begin(), flood.end(), [](int fd) { return fd >= 0 && !closedByServer(fd); });
  EXPECT_LE(open, 1024);
  EXPECT_GE(open, 1000);
  const auto res = httpGet(server.port(), "/sheets.pdf?preset=BitBtn1&seed=2");
  ASSERT_TRUE(res) << "another device was not answered during the flood";
  EXPECT_EQ(res->result_int(), 200U);
  for (const int fd : flood) {
    if (fd >= 0) close(fd);
  }
  std::this_thread::sleep_for(std::chrono::seconds(10));
  const double afterMb = memoryMb(server.pid(), "VmRSS");
  EXPECT_LE(afterMb, startMb + 30) << "started at " << startMb << " MB, " << afterMb
                                   << " MB 10 s after the flood";
}

// With one worker, one device keeps it busy within its cap, while another asks: the other's requests go
// in turns between the first device's, and a request's turn weighs its pages, so small requests of the
// other device are not held behind large ones of the first.
TEST(ServeFairness, DevicesTakeTurnsWeighedByPages) {
  ServeProcess server({"--workers", "1"});
  ASSERT_GT(server.port(), 0);
  ASSERT_TRUE(httpGet(server.port(), "/sheets.pdf?preset=BitBtn1"));
  // Device A: eight requests of 100 sheets with answers (200 pages) each, its whole cap.
  std::vector<HttpConnection> a;
  for (int i = 0; i < 8; ++i) {
    a.emplace_back(server.port(), "127.0.0.41", 300);
    ASSERT_TRUE(a.back().send(httpRequest("GET", "/sheets.pdf?preset=BitBtn13&sheets=100&answers=1")));
  }
  // Device B, right after: four one-sheet requests, which first come first served would put behind
  // all of A's.
  std::vector<HttpConnection> b;
  for (int i = 0; i < 4; ++i) {
    b.emplace_back(server.port(), "127.0.0.42", 300);
    ASSERT_TRUE(b.back().send(httpRequest("GET", "/sheets.pdf?preset=BitBtn1")));
  }
  for (HttpConnection& c : b) {
    const auto res = c.read();
    ASSERT_TRUE(res);
    EXPECT_EQ(res->result_int(), 200U);
  }
  // By the time B has all four, A has had at most the request that was drawing and one more.
  int aDone = 0;
  for (HttpConnection& c : a) aDone += c.readable() ? 1 : 0;
  EXPECT_LE(aDone, 2) << "B's one-sheet requests waited behind A's";
  for (HttpConnection& c : a) {
    const auto res = c.read();
    ASSERT_TRUE(res);
    EXPECT_EQ(res->result_int(), 200U);
  }
}

// One device cannot fill the queue for the others, and a full queue says when to come back.
TEST(ServeFairness, ADeviceOverItsCapGetsFourTwentyNineAndAFullQueueFiveOhThree) {
  ServeProcess server({"--workers", "1", "--per-client", "2"});
  ASSERT_GT(server.port(), 0);
  const std::string big = httpRequest("GET", "/sheets.pdf?preset=BitBtn1&sheets=100&answers=1");
  {
    std::vector<HttpConnection> same;
    for (int i = 0; i < 3; ++i) {
      same.emplace_back(server.port(), "127.0.0.77", 120);
      ASSERT_TRUE(same.back().send(big));
    }
    std::vector<unsigned> statuses;
    for (HttpConnection& c : same) {
      const auto res = c.read();
      ASSERT_TRUE(res);
      statuses.push_back(res->result_int());
      if (res->result_int() == 429) {
        EXPECT_EQ(res->body().rfind("この端末からの依頼が多すぎます", 0), 0U) << res->body();
        EXPECT_FALSE((*res)["Retry-After"].empty());
      }
    }
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 200U), 2);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 429U), 1);
  }
  // 35 devices with two requests each: 64 wait (and one more is drawn once the worker has taken it from
  // the queue, which a busy machine may not have done yet), the rest are told to come back.
  const std::string small = httpRequest("GET", "/sheets.pdf?preset=BitBtn1&sheets=50");
  std::vector<HttpConnection> many;
  for (int i = 0; i < 70; ++i) {
    many.emplace_back(server.port(), deviceAddress(i / 2).c_str(), 120);
    ASSERT_TRUE(many.back().send(small));
  }
  int ok = 0;
  int later = 0;
  for (HttpConnection& c : many) {
    const auto res = c.read();
    ASSERT_TRUE(res);
    if (res->result_int() == 200) ++ok;
    if (res->result_int() == 503) {
      ++later;
      EXPECT_FALSE((*res)["Retry-After"].empty());
      EXPECT_EQ(res->body().rfind("混み合っています", 0), 0U) << res->body();
    }
  }
  EXPECT_EQ(ok + later, 70);
  EXPECT_GE(later, 1);
  EXPECT_GE(ok, 64);
  // /healthz never waited behind any of it.
  EXPECT_TRUE(httpGet(server.port(), "/healthz"));
}

}  // namespace
