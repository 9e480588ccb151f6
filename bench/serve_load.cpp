// Load on kirune-serve: CLIENTS clients at once, each asking again as soon as its PDF has come, for a
// fixed time. Every request is a sheet of 20 problems with its answer sheet (two pages). Prints one
// markdown table row per client count: PDFs a second, median and 99th-percentile latency, and the
// server's peak memory (VmHWM) over that run. Then one row per abuse a hostile client can try, each
// against a fresh server with 8 busy clients besides: the slowest of another client's /healthz during
// it, and the server's peak memory. Then the server's peak memory under every abuse at once and under a
// flood of half-sent requests, against its goal (150 MB). Last, how long after its first byte a
// trickling client is answered 408. The server runs on a loopback port; each client connects from a
// loopback address of its own (127.0.0.N), as the devices of a school network would.
//   kirune_bench_serve KIRUNE_SERVE [SECONDS] [CLIENTS...]     (default: 10 s, 8 and 64 clients)

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "problems/parse_integer.h"
#include "tests/server/http_client.h"

namespace {

using Clock = std::chrono::steady_clock;
using kirune::test::HttpConnection;
using kirune::test::httpRequest;

struct Server {
  pid_t pid = -1;
  int port = 0;
};

Server startServer(const std::string& binary, const std::vector<std::string>& extra = {}) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  // The request log is not part of what is measured here.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> args = {binary, "--listen", "127.0.0.1:0", "--max-sheets", "100"};
  args.insert(args.end(), extra.begin(), extra.end());
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  Server s;
  if (posix_spawn(&s.pid, binary.c_str(), &actions, nullptr, argv.data(), environ) != 0) return {};
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string line;
  char c = 0;
  while (read(fds[0], &c, 1) == 1 && c != '\n') line += c;
  close(fds[0]);
  const auto colon = line.rfind(':');
  if (colon != std::string::npos) {  // "kirune-serve: http://127.0.0.1:PORT/"
    const std::size_t digitsEnd = line.find_first_not_of("0123456789", colon + 1);
    s.port = kirune::parseInteger<int>(line.substr(colon + 1, digitsEnd - colon - 1)).value_or(0);
  }
  if (s.port == 0) {
    std::cerr << "kirune-serve did not start\n";
    std::exit(1);  // NOLINT(concurrency-mt-unsafe): rows start their server before any thread of theirs
  }
  return s;
}

double peakMegabytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  while (status >> key) {
    if (key == "VmHWM:") {
      double kb = 0;
      status >> kb;
      return kb / 1024.0;
    }
    status.ignore(1 << 12, '\n');
  }
  return 0;
}

void stopServer(const Server& s) {
  kill(s.pid, SIGTERM);
  int status = 0;
  waitpid(s.pid, &status, 0);
}

double percentile(std::vector<double>& sorted, double p) {
  if (sorted.empty()) return 0;
  const auto i = static_cast<std::size_t>(std::lround(p * static_cast<double>(sorted.size() - 1)));
  return sorted[std::min(i, sorted.size() - 1)];
}

std::string device(int i) {
  return "127.0." + std::to_string(1 + i / 250) + "." + std::to_string(2 + i % 250);
}

const std::string kPdf = httpRequest("GET", "/sheets.pdf?preset=BitBtn1&answers=1");

// Clients asking for PDFs back to back until `end`; their latencies in milliseconds.
struct Busy {
  std::string request = kPdf;
  std::mutex lock;
  std::vector<double> latencies;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;

  /// `oneDevice`: every client from the same address, as a single device with many tabs.
  void start(int port, int clients, Clock::time_point end, bool oneDevice = false) {
    for (int i = 0; i < clients; ++i) {
      threads.emplace_back([this, port, i, end, oneDevice] {
        const std::string from = device(oneDevice ? 0 : i);
        HttpConnection c(port, from.c_str(), 60);
        std::vector<double> own;
        while (Clock::now() < end) {
          const auto t0 = Clock::now();
          const auto res = c.exchange(request);
          const auto t1 = Clock::now();
          if (!res || res->result_int() != 200 || res->body().size() < 1000) {
            ++failures;
            if (!res) c = HttpConnection(port, from.c_str(), 60);
            continue;
          }
          own.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        }
        const std::lock_guard guard(lock);
        latencies.insert(latencies.end(), own.begin(), own.end());
      });
    }
  }
  void join() {
    for (std::thread& t : threads) t.join();
    threads.clear();
  }
};

void measure(const std::string& binary, int clients, double seconds) {
  const Server server = startServer(binary);
  {
    // One request first, so that start-up work is not in the figures.
    HttpConnection warm(server.port);
    warm.exchange(kPdf);
  }
  Busy busy;
  const auto start = Clock::now();
  busy.start(server.port, clients,
             start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)));
  busy.join();
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  const double peak = peakMegabytes(server.pid);
  stopServer(server);
  std::sort(busy.latencies.begin(), busy.latencies.end());
  std::printf("| %d | %zu | %.0f | %.1f | %.1f | %.1f | %d |\n", clients, busy.latencies.size(),
              static_cast<double>(busy.latencies.size()) / elapsed, percentile(busy.latencies, 0.5),
              percentile(busy.latencies, 0.99), peak, busy.failures.load());
  (void)std::fflush(stdout);
}

// Debian's nginx serving one file, the yardstick for the PDF rows: what the machine's loopback and a
// static web server do with the same bytes and the same clients.
struct StaticServer {
  pid_t pid = -1;
  int port = 0;
  std::string dir;
};

int freePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof addr;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size) == 0)
    port = ntohs(addr.sin_port);
  close(fd);
  return port;
}

StaticServer startNginx(const std::string& nginx, const std::string& pdf) {
  StaticServer s;
  char dir[] = "/tmp/kirune-bench-nginx-XXXXXX";
  if (!mkdtemp(dir)) return s;
  s.dir = dir;
  chmod(dir, 0755);  // nginx's workers run as nobody when the bench runs as root
  std::ofstream(s.dir + "/sheet.pdf", std::ios::binary) << pdf;
  s.port = freePort();
  std::ofstream(s.dir + "/nginx.conf")
      << "daemon off;\nworker_processes auto;\npid " << s.dir << "/nginx.pid;\nerror_log " << s.dir
      << "/error.log;\nevents { worker_connections 1024; }\nhttp {\n  access_log off;\n"
      << "  keepalive_requests 100000000;\n"
      << "  client_body_temp_path " << s.dir << "/body;\n  proxy_temp_path " << s.dir << "/proxy;\n"
      << "  fastcgi_temp_path " << s.dir << "/fastcgi;\n  uwsgi_temp_path " << s.dir << "/uwsgi;\n"
      << "  scgi_temp_path " << s.dir << "/scgi;\n  types { application/pdf pdf; }\n"
      << "  server { listen 127.0.0.1:" << s.port << "; root " << s.dir << "; }\n}\n";
  std::vector<std::string> args = {
      nginx, "-p", s.dir, "-e", s.dir + "/error.log", "-c", s.dir + "/nginx.conf"};
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  if (posix_spawn(&s.pid, nginx.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    s.pid = -1;
    return s;
  }
  for (int i = 0; i < 100; ++i) {
    HttpConnection probe(s.port);
    if (probe.exchange(httpRequest("GET", "/sheet.pdf"))) return s;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(s.pid, SIGQUIT);
  waitpid(s.pid, nullptr, 0);
  s.pid = -1;
  return s;
}

// 8 clients for `seconds` against nginx serving the PDF kirune-serve draws, then against kirune-serve.
void measureAgainstNginx(const std::string& binary, const std::string& nginx, int clients, double seconds) {
  const Server server = startServer(binary);
  HttpConnection warm(server.port);
  const auto sample = warm.exchange(kPdf);
  if (!sample || sample->result_int() != 200) return;
  const StaticServer web = startNginx(nginx, sample->body());
  if (web.pid < 0) {
    std::printf("nginx did not start\n");
    stopServer(server);
    return;
  }
  auto run = [&](int port, const std::string& request) {
    Busy busy;
    busy.request = request;
    const auto start = Clock::now();
    busy.start(port, clients,
               start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)));
    busy.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    std::sort(busy.latencies.begin(), busy.latencies.end());
    return std::array<double, 4>{static_cast<double>(busy.latencies.size()) / elapsed,
                                 percentile(busy.latencies, 0.5), percentile(busy.latencies, 0.99),
                                 static_cast<double>(busy.failures.load())};
  };
  const auto still = run(web.port, httpRequest("GET", "/sheet.pdf"));
  const auto drawn = run(server.port, kPdf);
  kill(web.pid, SIGQUIT);
  waitpid(web.pid, nullptr, 0);
  stopServer(server);
  std::filesystem::remove_all(web.dir);
  std::printf("| nginx, the PDF as a static file | %.0f | %.1f | %.1f | %.0f |\n", still[0], still[1],
              still[2], still[3]);
  std::printf("| kirune-serve, drawing it each time | %.0f | %.1f | %.1f | %.0f |\n", drawn[0], drawn[1],
              drawn[2], drawn[3]);
  std::printf("\nkirune-serve: %.2f x nginx's requests a second\n", still[0] > 0 ? drawn[0] / still[0] : 0.0);
  (void)std::fflush(stdout);
}

// One device keeps every worker busy within its cap (8 requests at once, back to back); another device
// asks for a one-sheet PDF every 100 ms. Its latencies show whether it waits its turn or behind the
// whole of the first device's queue.
void measureFairTurn(const std::string& binary, double seconds) {
  const Server server = startServer(binary);
  {
    HttpConnection warm(server.port);
    warm.exchange(kPdf);
  }
  const auto end =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  Busy busy;
  busy.start(server.port, 8, end, true);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::vector<double> other;
  int failed = 0;
  const std::string oneSheet = httpRequest("GET", "/sheets.pdf?preset=BitBtn1");
  while (Clock::now() < end) {
    HttpConnection c(server.port, "127.0.9.2", 30);
    const auto t0 = Clock::now();
    const auto res = c.exchange(oneSheet);
    if (!res || res->result_int() != 200) ++failed;
    other.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  busy.join();
  stopServer(server);
  std::sort(other.begin(), other.end());
  std::sort(busy.latencies.begin(), busy.latencies.end());
  std::printf("| %zu | %.1f | %.1f | %.1f | %d | %zu | %.1f | %d |\n", other.size(), percentile(other, 0.5),
              percentile(other, 0.99), other.empty() ? 0.0 : other.back(), failed, busy.latencies.size(),
              percentile(busy.latencies, 0.5), busy.failures.load());
  (void)std::fflush(stdout);
}

// Two prints of 100 sheets with answers on `queue` (CUPS_SERVER names the spooler), the second waiting
// for the first, while another device asks for a one-sheet PDF every 25 ms until both have ended.
void measureBesidePrints(const std::string& binary, const std::string& queue) {
  const Server server = startServer(binary, {"--printer", queue});
  {
    HttpConnection warm(server.port);
    warm.exchange(kPdf);
  }
  const std::string print =
      httpRequest("POST", "/print", "X-Kirune-Page: 1\r\nContent-Type: application/x-www-form-urlencoded\r\n",
                  "preset=BitBtn13&sheets=100&answers=1");
  std::vector<std::string> ids;
  for (int i = 0; i < 2; ++i) {
    HttpConnection c(server.port, "127.0.9.3", 120);
    const auto res = c.exchange(print);
    if (!res || res->result_int() != 202) {
      std::printf("the print was not taken: %s\n", res ? res->body().c_str() : "no answer");
      stopServer(server);
      return;
    }
    const std::string& body = res->body();
    const auto at = body.find("\"id\":\"");
    ids.push_back(body.substr(at + 6, 32));
  }
  const auto start = Clock::now();
  std::vector<double> other;
  int failed = 0;
  const std::string oneSheet = httpRequest("GET", "/sheets.pdf?preset=BitBtn1");
  auto printsDone = [&] {
    for (const std::string& id : ids) {
      HttpConnection c(server.port, "127.0.9.3", 30);
      const auto res = c.exchange(httpRequest("GET", "/print/status?id=" + id));
      if (!res || res->body().find("\"final\":true") == std::string::npos) return false;
    }
    return true;
  };
  while (Clock::now() - start < std::chrono::minutes(10)) {
    for (int i = 0; i < 10; ++i) {
      HttpConnection c(server.port, "127.0.9.2", 30);
      const auto t0 = Clock::now();
      const auto res = c.exchange(oneSheet);
      if (!res || res->result_int() != 200) ++failed;
      other.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    if (printsDone()) break;
  }
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  stopServer(server);
  std::sort(other.begin(), other.end());
  std::printf("| %.0f | %zu | %.1f | %.1f | %.1f | %d |\n", elapsed, other.size(), percentile(other, 0.5),
              percentile(other, 0.99), other.empty() ? 0.0 : other.back(), failed);
  (void)std::fflush(stdout);
}

// One abuse: `setUp` opens its connections, `keepUp` runs on its own thread until told to stop.
struct Abuse {
  const char* name;
  std::function<void(int port, std::vector<HttpConnection>& held)> setUp;
  std::function<void(int port, std::vector<HttpConnection>& held, const std::atomic<bool>& stop)> keepUp;
  int busyClients = 8;  // the busy clients besides
  bool atOnce = true;   // part of the load of every abuse at once
};

void measureAbuse(const std::string& binary, const Abuse& abuse, double seconds) {
  const Server server = startServer(binary);
  {
    HttpConnection warm(server.port);
    warm.exchange(kPdf);
  }
  const auto end =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  Busy busy;
  busy.start(server.port, abuse.busyClients, end);
  std::vector<HttpConnection> held;
  abuse.setUp(server.port, held);
  std::atomic<bool> stop{false};
  std::thread keeper;
  if (abuse.keepUp) keeper = std::thread([&] { abuse.keepUp(server.port, held, stop); });
  // Another device's health check, every 100 ms while the abuse goes on.
  std::vector<double> health;
  int unanswered = 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  while (Clock::now() < end) {
    const auto t0 = Clock::now();
    HttpConnection c(server.port, "127.0.9.1", 10);
    const auto res = c.exchange(httpRequest("GET", "/healthz"));
    if (!res || res->result_int() != 200) ++unanswered;
    health.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  stop = true;
  if (keeper.joinable()) keeper.join();
  busy.join();
  const double peak = peakMegabytes(server.pid);
  held.clear();
  stopServer(server);
  std::sort(health.begin(), health.end());
  std::printf("| %s | %zu | %.1f | %.1f | %d | %.1f |\n", abuse.name, health.size(), percentile(health, 0.5),
              health.empty() ? 0.0 : health.back(), unanswered, peak);
  (void)std::fflush(stdout);
}

std::vector<Abuse> abuses() {
  const std::string slowStart = "GET /sheets.pdf?preset=BitBtn13 HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
  std::string ranges = "Range: bytes=0-";
  for (int i = 0; i < 399; ++i) ranges += ",0-";
  ranges += "\r\n";
  return {
      {"none but 64 busy kept-alive clients", [](int, std::vector<HttpConnection>&) {}, {}, 64},
      {"900 idle sockets",
       [](int port, std::vector<HttpConnection>& held) {
         for (int i = 0; i < 900; ++i) held.emplace_back(port, device(100 + i).c_str());
       },
       {}},
      {"100 slowloris connections (a byte every 200 ms)",
       [slowStart](int port, std::vector<HttpConnection>& held) {
         for (int i = 0; i < 100; ++i) {
           held.emplace_back(port, device(100 + i).c_str());
           held.back().send(slowStart);
         }
       },
       [](int, std::vector<HttpConnection>& held, const std::atomic<bool>& stop) {
         while (!stop) {
           for (HttpConnection& c : held) c.send("a");
           std::this_thread::sleep_for(std::chrono::milliseconds(200));
         }
       }},
      {"3 connections sending 8 KB header lines without end", [](int, std::vector<HttpConnection>&) {},
       [](int port, std::vector<HttpConnection>&, const std::atomic<bool>& stop) {
         const std::string line = "X-Flood: " + std::string(8192, 'a') + "\r\n";
         std::vector<std::thread> floods;
         floods.reserve(3);
         for (int i = 0; i < 3; ++i) {
           floods.emplace_back([&, i] {
             while (!stop) {
               HttpConnection c(port, device(300 + i).c_str(), 5);
               c.send("GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n");
               while (!stop && c.send(line)) {
               }
             }
           });
         }
         for (std::thread& t : floods) t.join();
       }},
      {"128 connections from 16 devices asking for 100-sheet PDFs with answers and never reading",
       [](int port, std::vector<HttpConnection>& held) {
         const std::string request = httpRequest("GET", "/sheets.pdf?preset=BitBtn1&sheets=100&answers=1");
         for (int i = 0; i < 128; ++i) {
           held.emplace_back(port, device(300 + i / 8).c_str());
           const int small = 4096;
           setsockopt(held.back().fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
           held.back().send(request);
         }
       },
       {},
       8,
       // The PDFs it asked for are the server's to hold until read: its own row shows what they take.
       false},
      {"8 connections asking for 400 byte ranges of a PDF", [](int, std::vector<HttpConnection>&) {},
       [ranges](int port, std::vector<HttpConnection>&, const std::atomic<bool>& stop) {
         std::vector<std::thread> floods;
         floods.reserve(8);
         for (int i = 0; i < 8; ++i) {
           floods.emplace_back([&, i] {
             HttpConnection c(port, device(300 + i).c_str(), 60);
             const std::string request =
                 httpRequest("GET", "/sheets.pdf?preset=BitBtn1&sheets=5&answers=1", ranges);
             while (!stop) {
               if (!c.exchange(request)) c = HttpConnection(port, device(300 + i).c_str(), 60);
             }
           });
         }
         for (std::thread& t : floods) t.join();
       }},
  };
}

// The server's peak memory under the heaviest loads a school's network could bring, against its goal.
constexpr double kPeakGoalMb = 150;

void printPeakRow(const char* load, double peak) {
  std::printf("| %s | %.1f | %.0f | %s |\n", load, peak, kPeakGoalMb, peak <= kPeakGoalMb ? "met" : "missed");
  (void)std::fflush(stdout);
}

// Every abuse of abuses() marked atOnce, together and for `seconds`, with the most busy clients any of
// them has besides.
void measureEveryAbuseAtOnce(const std::string& binary, double seconds) {
  const Server server = startServer(binary);
  {
    HttpConnection warm(server.port);
    warm.exchange(kPdf);
  }
  std::vector<Abuse> all = abuses();
  std::erase_if(all, [](const Abuse& a) { return !a.atOnce; });
  int busyClients = 0;
  for (const Abuse& a : all) busyClients = std::max(busyClients, a.busyClients);
  const auto end =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  Busy busy;
  busy.start(server.port, busyClients, end);
  std::vector<std::vector<HttpConnection>> held(all.size());
  std::atomic<bool> stop{false};
  std::vector<std::thread> keepers;
  for (std::size_t i = 0; i < all.size(); ++i) {
    all[i].setUp(server.port, held[i]);
    if (all[i].keepUp) keepers.emplace_back([&, i] { all[i].keepUp(server.port, held[i], stop); });
  }
  std::this_thread::sleep_until(end);
  stop = true;
  for (std::thread& t : keepers) t.join();
  busy.join();
  const double peak = peakMegabytes(server.pid);
  held.clear();
  stopServer(server);
  printPeakRow("every abuse above at once but the never-reading one, 64 busy clients besides", peak);
}

// Half-sent requests with 8 KB header lines: 100 from one device (which keeps 64 of them), then 9,800
// from 2,000 devices (the server keeps 1,024 in all), and another device's PDF during the flood.
void measureHalfRequestFlood(const std::string& binary) {
  const char* load = "100 half-sent requests from one device, then 9,800 from 2,000 devices";
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);
  if (files.rlim_cur < 12000) {
    std::printf("| %s | too few file descriptors | | |\n", load);
    return;
  }
  // Started after the limit is raised: the server takes it over.
  const Server server = startServer(binary);
  {
    HttpConnection warm(server.port);
    warm.exchange(kPdf);
  }
  const std::string half =
      "GET /sheets.pdf?preset=BitBtn13 HTTP/1.1\r\nHost: 127.0.0.1\r\nX-A: " + std::string(8000, 'a');
  const auto flood = [&](int count, const std::function<std::string(int)>& from) {
    std::vector<HttpConnection> sockets;
    sockets.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      sockets.emplace_back(server.port, from(i).c_str(), 10);
      sockets.back().send(half);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return sockets;
  };
  flood(100, [](int) { return std::string("127.0.0.5"); });
  std::vector<HttpConnection> many = flood(9800, [](int i) {
    return "127.0." + std::to_string(1 + i / 250 % 8) + "." + std::to_string(1 + i % 250);
  });
  HttpConnection other(server.port, "127.0.9.4", 30);
  other.exchange(httpRequest("GET", "/sheets.pdf?preset=BitBtn1&seed=2"));
  many.clear();
  const double peak = peakMegabytes(server.pid);
  stopServer(server);
  printPeakRow(load, peak);
}

// Clients that trickle a header line a byte every 100 ms, from a device each: how long after its
// first byte each is answered 408, against --request-timeout 1.
void measureTrickleCut(const std::string& binary) {
  const Server server = startServer(binary, {"--request-timeout", "1"});
  struct Slow {
    HttpConnection c;
    Clock::time_point opened;
    double cutMs = -1;
  };
  std::vector<Slow> slow;
  for (int i = 0; i < 16; ++i) {
    slow.push_back({HttpConnection(server.port, device(400 + i).c_str(), 10), Clock::now()});
    slow.back().c.send("GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ");
  }
  int wrong = 0;
  const auto giveUp = Clock::now() + std::chrono::seconds(10);
  for (bool anyOpen = true; anyOpen && Clock::now() < giveUp;) {
    anyOpen = false;
    for (Slow& s : slow) {
      if (s.cutMs >= 0) continue;
      pollfd p{s.c.fd(), POLLIN, 0};
      if (poll(&p, 1, 0) > 0) {
        s.cutMs = std::chrono::duration<double, std::milli>(Clock::now() - s.opened).count();
        const auto res = s.c.read();
        if (!res || res->result_int() != 408) ++wrong;
        continue;
      }
      s.c.send("a");
      anyOpen = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  stopServer(server);
  std::vector<double> cuts;
  for (const Slow& s : slow) {
    if (s.cutMs >= 0) cuts.push_back(s.cutMs);
  }
  std::sort(cuts.begin(), cuts.end());
  std::printf("| %zu | %.0f | %.0f | %.0f | %d |\n", cuts.size(), cuts.empty() ? 0.0 : cuts.front(),
              percentile(cuts, 0.5), cuts.empty() ? 0.0 : cuts.back(),
              wrong + static_cast<int>(slow.size() - cuts.size()));
  (void)std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: kirune_bench_serve KIRUNE_SERVE [SECONDS] [CLIENTS...]\n";
    return 2;
  }
  (void)std::signal(SIGPIPE, SIG_IGN);
  // The server draws with Qt's fonts and needs no display.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);  // NOLINT(concurrency-mt-unsafe): no other thread runs yet
  const std::string binary = argv[1];
  const double seconds = argc > 2 ? std::strtod(argv[2], nullptr) : 10.0;
  std::vector<int> counts;
  for (int i = 3; i < argc; ++i) {
    if (const auto count = kirune::parseInteger<int>(argv[i])) counts.push_back(*count);
  }
  if (counts.empty()) counts = {8, 64};
  std::printf("kirune-serve, %u cores: two-page PDFs (BitBtn1, 20 problems, answers), %.0f s per row\n\n",
              std::thread::hardware_concurrency(), seconds);
  std::printf("| clients | PDFs | PDFs/s | median ms | p99 ms | server peak MB | failed |\n");
  std::printf("|---|---|---|---|---|---|---|\n");
  for (const int n : counts) measure(binary, n, seconds);

  // The same PDF from Debian's nginx as a static file, and from kirune-serve, in the same run.
  for (const char* nginx : {"/usr/sbin/nginx", "/usr/bin/nginx"}) {
    if (access(nginx, X_OK) != 0) continue;
    std::printf("\nAgainst Debian's nginx, the same two-page PDF, 8 clients, %.0f s each\n\n", seconds);
    std::printf("| server | PDFs/s | median ms | p99 ms | failed |\n|---|---|---|---|---|\n");
    measureAgainstNginx(binary, nginx, 8, seconds);
    break;
  }
  if (std::getenv("KIRUNE_BENCH_NO_ABUSE")) return 0;  // the load rows only, for comparing builds
  std::printf(
      "\nFair turns: one device with 8 requests at once back to back (two pages each), another device's "
      "one-sheet PDF every 100 ms, %.0f s\n\n",
      seconds);
  std::printf(
      "| other's PDFs | median ms | p99 ms | slowest ms | failed | busy device's PDFs | its median ms | "
      "its failed |\n");
  std::printf("|---|---|---|---|---|---|---|---|\n");
  measureFairTurn(binary, seconds);
  // With a spooler and a queue to spend 400 jobs on (the printing tests' private one, for example).
  if (const char* queue = std::getenv("KIRUNE_BENCH_PRINTER")) {
    std::printf(
        "\nBeside printing: two prints of 100 sheets with answers on %s, another device's one-sheet PDF "
        "every 25 ms until both have ended\n\n",
        queue);
    std::printf("| seconds | PDFs | median ms | p99 ms | slowest ms | failed |\n|---|---|---|---|---|---|\n");
    measureBesidePrints(binary, queue);
  }
  if (std::getenv("KIRUNE_BENCH_FAIR_ONLY")) return 0;
  std::printf(
      "\nUnder abuse, with 8 busy clients besides (64 in the first row); another device's /healthz every "
      "100 ms, %.0f s per row\n\n",
      seconds);
  std::printf("| abuse | health checks | median ms | slowest ms | unanswered | server peak MB |\n");
  std::printf("|---|---|---|---|---|---|\n");
  for (const Abuse& a : abuses()) measureAbuse(binary, a, seconds);
  std::printf(
      "\nPeak memory under the heaviest loads, a fresh server for each, against its goal of %.0f MB\n\n",
      kPeakGoalMb);
  std::printf("| load | server peak MB | goal MB | |\n|---|---|---|---|\n");
  measureEveryAbuseAtOnce(binary, seconds);
  measureHalfRequestFlood(binary);
  std::printf(
      "\nTrickling clients (a header byte every 100 ms, 16 devices) against --request-timeout 1: from the "
      "first byte to the 408\n\n");
  std::printf("| cut | first ms | median ms | last ms | not cut or not 408 |\n|---|---|---|---|---|\n");
  measureTrickleCut(binary);
  return 0;
}
