// kirune-serve: the preset buttons as a web page and an HTTP interface, for every device of a school
// network. Stateless: every request carries its settings, so several servers can share one address.

#include <pthread.h>
#include <sys/resource.h>
#include <QFile>
#include <QGuiApplication>
#include <QString>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "kirune/version.h"
#include "render/image_set.h"
#include "server/engine_files.h"
#include "server/http_service.h"
#include "server/listen_addresses.h"
#include "server/serve_options.h"

namespace {

constexpr int kBadArguments = 2;

void say(const std::string& message) { std::cerr << "kirune-serve: " << message << '\n'; }

void quietHandler(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtDebugMsg || type == QtInfoMsg) return;
  if (message.startsWith(QLatin1String("QStandardPaths:"))) return;
  std::cerr << message.toStdString() << '\n';
}

std::string resource(const char* path) {
  QFile f(QString::fromLatin1(path));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll().toStdString();
}

// Before any other thread exists: PDFs dated in UTC, the stop signals blocked (returned for the thread
// that waits for them), SIGPIPE ignored and as many descriptors as allowed.
sigset_t prepareProcess() {
  // PDFs record their date with the local offset; in UTC a seeded request gives the same bytes as
  // kirune-print --seed wherever the server runs, and the dates of its other PDFs stay right.
  setenv("TZ", "UTC", 1);  // NOLINT(concurrency-mt-unsafe): no other thread runs yet
  tzset();

  // SIGTERM (systemd), SIGINT and SIGHUP (a closed terminal, or a wish to start afresh) end the server
  // through one thread that waits for them, and the requests under way are finished first. Blocked here,
  // before any other thread exists, so no other thread receives them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGHUP);
  // A client that goes away mid-answer must not end the server.
  (void)std::signal(SIGPIPE, SIG_IGN);  // cannot fail for SIGPIPE
  // Every open connection is a descriptor; idle ones cost little else, so allow as many as permitted.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  return stopSignals;
}

// The page, with the browser build's engine where there is one: named with --web it must be whole; the
// installed one is used when it is there. Without it the page asks this server for every PDF.
kirune::expected<kirune::serve::PageFiles, std::string> loadPage(const kirune::serve::ServeOptions& options) {
  kirune::serve::PageFiles page{
      resource(":/page/index.html"), resource(":/page/kirune.css"), resource(":/page/kirune.js"), {}};
  const bool webNamed = options.web.has_value();
  const std::string webDir = options.web.value_or(std::string(kirune::serve::kInstalledWebDir));
  if (webDir.empty()) return page;
  auto engine = kirune::serve::readEngineFiles(webDir);
  if (engine) {
    page.engine = std::move(engine).value();
    page.html = kirune::serve::pageWithEngine(page.html);
  } else if (webNamed || QFile::exists(QString::fromStdString(webDir))) {
    return kirune::unexpected(std::move(engine).error());
  }
  return page;
}

// Answers until a stop signal has come and the requests under way are done; the exit status.
int serveUntilStopped(kirune::serve::HttpService& service, const sigset_t& stopSignals) {
  int stoppedBy = 0;
  std::thread stopper([&service, &stoppedBy, stopSignals] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    stoppedBy = signal;
    service.stop();
  });
  service.run();
  stopper.join();
  // A hang-up asks for a fresh start: a status that is not 0 makes systemd's Restart=on-failure start
  // the server again, which then reads its printer queue and everything else anew.
  return stoppedBy == SIGHUP ? 128 + SIGHUP : EXIT_SUCCESS;
}

// The server from its command line to its exit status.
int serve(int argc, char** argv) {
  auto parsed = kirune::serve::parseServeArguments(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed) {
    say(parsed.error());
    return kBadArguments;
  }
  const kirune::serve::ServeOptions options = std::move(parsed).value();
  if (options.help) {
    std::cout << kirune::serve::serveUsage();
    return EXIT_SUCCESS;
  }
  if (options.version) {
    std::cout << "kirune-serve (" << kirune::kVersionLine << ")\n";
    return EXIT_SUCCESS;
  }
  const sigset_t stopSignals = prepareProcess();

  // The print queue's paper and copies come from QPrinter, which needs a GUI application; it needs no
  // display. PDFs are Kirune's own and use no Qt font.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qInstallMessageHandler(quietHandler);
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  QGuiApplication app(qtArgc, qtArgv);
  try {
    kirune::ImageSet::builtIn();  // the catalogue now; PDFs carry build-time samples and decode nothing
  } catch (const std::exception& e) {
    say(e.what());
    return EXIT_FAILURE;
  }

  auto page = loadPage(options);
  if (!page) {
    say(page.error());
    return kBadArguments;
  }
  kirune::serve::HttpService service(options, std::move(page).value());
  const auto bound = service.bind();
  if (!bound) {
    say(bound.error());
    return EXIT_FAILURE;
  }
  for (const std::string& url : kirune::serve::openableUrls(options.host, *bound))
    std::cout << "kirune-serve: " << url << '\n';
  std::cout.flush();
  return serveUntilStopped(service, stopSignals);
}

}  // namespace

int main(int argc, char** argv) {
  // A fault (no memory, no thread left) ends the server with its message instead of an abort.
  try {
    return serve(argc, argv);
  } catch (const std::exception& e) {
    say(e.what());
    return EXIT_FAILURE;
  }
}
