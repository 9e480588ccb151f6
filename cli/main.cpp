// kirune-print: runs one preset button headless and writes its documents to a PDF, PNG files or a
// trace. Other tools read its command line and its output, so both stay as they are.
//
// This program links no Qt, so that it starts as fast as any command-line tool: the PDF and the trace
// are Kirune's own. PNG pages and printers need Qt; for those it hands the process over to
// kirune-print-qt (qt_main.cpp) with the same arguments.

#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli/options.h"
#include "cli/report.h"
#include "kirune/version.h"
#include "printing/file_outputs.h"
#include "printing/output_file.h"
#include "problems/shown_value.h"
#include "render/errors.h"
#include "render/presets.h"
#include "render/sheet_pdf.h"

namespace {

using kirune::cli::kBadArguments;
using kirune::cli::kWriteFailed;
using kirune::cli::Options;
using kirune::cli::Output;
using kirune::cli::say;

void listPresets() {
  std::cout << "button\trow title\tcaption\tkind\tcount item\tengine\ttiles\n";
  for (const kirune::Preset& p : kirune::presets()) {
    std::cout << p.button << '\t' << p.rowTitle << '\t' << p.caption << '\t' << p.kind << '\t' << p.countItem
              << '\t' << kirune::engineName(p.engine) << '\t' << (p.tiles ? 1 : 0) << '\n';
  }
}

// kirune-print-qt beside this program (a build folder), else where the package installs it.
std::string qtProgram() {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path folder = fs::read_symlink("/proc/self/exe", error).parent_path();
  const fs::path beside = folder / "kirune-print-qt";
  if (fs::exists(beside, error)) return beside.string();
  return (folder / KIRUNE_PRINT_QT_FROM_BINDIR).lexically_normal().string();
}

// The same arguments, argv[0] included, so that the other program's messages, outputs and exit status
// are this one's. Returns only when it cannot be started.
int handOver(char** argv) {
  const std::string program = qtProgram();
  ::execv(program.c_str(), argv);
  say("PNG と印刷のためのプログラムを起動できません: " + kirune::shownValue(program) + "（" +
      kirune::reasonFor(errno) + "）");
  return kWriteFailed;
}

// The one output of the run. A PDF file is written only when the run makes a document; a trace on
// standard output is written as it is made, into a file at the end.
std::unique_ptr<kirune::FileOutput> makeOutput(const Options& options) {
  // A paper is drawn inside the margins of files made without a printer; --page is drawn to its edges.
  const kirune::PdfPage page = options.pageWidth == 0
                                   ? kirune::paperPdfPage(options.paper)
                                   : kirune::fullPdfPage(options.pageWidth, options.pageHeight);
  // File names are the argument's bytes as they are, so a name that is not UTF-8 is kept. A PDF
  // records the local time with its offset; a seeded run records a fixed date in UTC, and its bytes
  // must not depend on where it runs.
  if (options.output == Output::Trace) {
    return options.target == "-" ? kirune::traceOutput(std::cout, page.areaWidth, page.areaHeight, "標準出力")
                                 : kirune::traceFileOutput(options.target, page.areaWidth, page.areaHeight);
  }
  return kirune::pdfFileOutput(options.target, page,
                               options.seed
                                   ? kirune::PdfDate([date = kirune::reproduciblePdfDate()] { return date; })
                                   : kirune::PdfDate(kirune::pdfDateNow));
}

// The run into a PDF file or a trace; the exit status.
int writeFile(const Options& options) {
  kirune::removeOutputsOnSignals();
  try {
    kirune::Settings settings;
    for (const kirune::ControlValue& set : options.sets) set.applyTo(settings);
    const std::unique_ptr<kirune::FileOutput> output = makeOutput(options);
    kirune::runPresetOnto(*options.preset, settings, options.seed, output->canvas());
    output->finish();
    if (output->madeNothing()) return kirune::cli::noDocuments();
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
  if (options.help) {
    std::cout << kirune::cli::usage();
    return EXIT_SUCCESS;
  }
  if (options.version) {
    std::cout << "kirune-print (" << kirune::kVersionLine << ")\n";
    return EXIT_SUCCESS;
  }
  if (options.listPresets) {
    listPresets();
    return EXIT_SUCCESS;
  }
  if (options.output == Output::Png || options.output == Output::Printer) return handOver(argv);
  return writeFile(options);
}
