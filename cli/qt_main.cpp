// kirune-print-qt: the part of kirune-print that needs Qt, PNG pages and printers. kirune-print hands
// its process over to this program with the same arguments, so this one reads them again, and says
// and exits as kirune-print.

#include <QGuiApplication>
#include <QPageLayout>
#include <QSize>
#include <QString>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli/options.h"
#include "cli/report.h"
#include "printing/document_sinks.h"
#include "printing/fonts.h"
#include "printing/output_file.h"
#include "printing/print_output.h"
#include "printing/print_run.h"
#include "render/errors.h"
#include "render/presets.h"

namespace {

using kirune::cli::kBadArguments;
using kirune::cli::kWriteFailed;
using kirune::cli::Options;
using kirune::cli::Output;
using kirune::cli::say;

// Qt's notes about its runtime directory under a headless run are not the user's business.
void quietHandler(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtDebugMsg || type == QtInfoMsg) return;
  if (message.startsWith(QLatin1String("QStandardPaths:"))) return;
  // A failed PNG write is reported with the file and its cause; libpng's own words add nothing.
  if (message.startsWith(QLatin1String("libpng error:"))) return;
  std::cerr << message.toStdString() << '\n';
}

// The signal that asked a run to a printer to stop (SIGINT, SIGTERM), 0 while none did.
volatile std::sig_atomic_t stopSignal = 0;

void onStopSignal(int sig) { stopSignal = sig; }

// A run to a printer is not killed by SIGINT or SIGTERM: it stops before the next problem sheet (or at
// once while it waits for the spooler), takes back from the printer the jobs that have not started, says
// what printed and exits 128 + the signal. A second signal ends it at once.
void stopPrintingOnSignals() {
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = static_cast<int>(SA_RESETHAND);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

// Stops the run at the start of a problem sheet once a stop signal came, so a sheet keeps its answers.
class StopBeforeSheet final : public kirune::ForwardingCanvas {
 public:
  using ForwardingCanvas::ForwardingCanvas;
  void beginDoc(const kirune::DocumentInfo& info) override {
    if (info.kind == kirune::DocumentKind::Problems && stopSignal != 0) throw kirune::PrintCancelled();
    ForwardingCanvas::beginDoc(info);
  }
};

// After a stop signal: the jobs not started are withdrawn, and what became of the sheets is said.
int stopped(kirune::PrintRun& run, kirune::Delivery& delivery) {
  if (!run.madeNothing()) delivery.cancelRun();
  const QString notice = delivery.cancelledNotice();
  say(notice.isEmpty() ? std::string("中止しました。") : notice.toStdString());
  if (const QString saved = delivery.savedNotice(); !saved.isEmpty()) say(saved.toStdString());
  return 128 + static_cast<int>(stopSignal);
}

// The one output of the run.
std::unique_ptr<kirune::PrintRun> makeRun(const Options& options) {
  if (options.output == Output::Png) {
    // A paper is drawn inside the margins of files made without a printer; --page is drawn to its edges.
    const QSize page = options.pageWidth == 0
                           ? kirune::drawingArea(kirune::paperLayout(kirune::paperSize(options.paper)))
                           : QSize(options.pageWidth, options.pageHeight);
    // The folder is named by the argument's bytes as they are, so a name that is not UTF-8 is kept.
    return kirune::pngRun(options.target, page);
  }
  // Each document its own job on the printer, confirmed by the spooler; without any printer, PDF
  // files in a new folder, named on standard error.
  return kirune::queueRun(options.target == "default" ? QString() : QString::fromStdString(options.target));
}

// The run onto its output: PNG pages, or the printer with the stop signals watched; the exit status.
int runToOutput(const Options& options) {
  // A refused document ends the run with the message of which sheets went out (exit 1); the fallback
  // to files loses nothing, so it exits 0 and says where the files are.
  try {
    kirune::Settings settings;
    for (const kirune::ControlValue& set : options.sets) set.applyTo(settings);
    const std::unique_ptr<kirune::PrintRun> run = makeRun(options);
    kirune::Delivery* const delivery = run->delivery();
    if (delivery != nullptr) {
      stopPrintingOnSignals();
      delivery->setWhileWaiting([] { return stopSignal != 0; });
      StopBeforeSheet canvas(run->canvas());
      try {
        kirune::runPresetOnto(*options.preset, settings, options.seed, canvas);
        if (stopSignal != 0) return stopped(*run, *delivery);
        run->finish();
      } catch (const kirune::PrintCancelled&) {
        return stopped(*run, *delivery);
      }
    } else {
      kirune::runPresetOnto(*options.preset, settings, options.seed, run->canvas());
      run->finish();
    }
    if (run->madeNothing()) return kirune::cli::noDocuments();
    if (delivery != nullptr) {
      if (const QString notice = delivery->savedNotice(); !notice.isEmpty()) say(notice.toStdString());
    }
    return EXIT_SUCCESS;
  } catch (const std::exception& e) {
    return kirune::cli::failed(e);
  }
}

}  // namespace

int main(int argc, char** argv) {
  auto parsed = kirune::cli::parseArguments(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed) {
    say(parsed.error());
    return kBadArguments;
  }
  const Options options = std::move(parsed).value();
  if (options.help || options.version || options.listPresets ||
      (options.output != Output::Png && options.output != Output::Printer)) {
    say("kirune-print-qt は kirune-print が PNG と印刷のために使います。kirune-print を使ってください");
    return kBadArguments;
  }

  // Pages of an earlier run would be mixed with this one's: refused before anything is written.
  if (options.output == Output::Png) {
    if (const auto folder = kirune::checkPngFolder(options.target); !folder) {
      say(folder.error());
      return kBadArguments;
    }
  }
  // A PDF records the local time with its offset; a seeded run records a fixed date in UTC, and its
  // bytes must not depend on where it runs.
  if (options.seed) {
    setenv("TZ", "UTC", 1);  // NOLINT(concurrency-mt-unsafe): no other thread runs yet
    tzset();
  }
  kirune::removeOutputsOnSignals();

  // Qt draws the PNG pages with the installed fonts and makes the printer's page layout, which needs
  // a GUI application (a headless run needs no display for it).
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qInstallMessageHandler(quietHandler);
  static int qtArgc = 1;
  static char* qtArgv[] = {argv[0], nullptr};
  const QGuiApplication app(qtArgc, qtArgv);
  kirune::installFontSubstitutions();
  if (options.output == Output::Png) {
    if (const QString notice = kirune::missingFontsNotice(false); !notice.isEmpty())
      say(notice.toStdString());
  }

  return runToOutput(options);
}
