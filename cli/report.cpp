/*
 * Writes each message to standard error after the program's name, and turns a failed or empty run
 * into the exit status to return.
 */
#include "cli/report.h"

#include <cstdlib>
#include <iostream>

#include "render/errors.h"

namespace kirune::cli {

void say(const std::string& message) { std::cerr << "kirune-print: " << message << '\n'; }

int failed(const std::exception& e) {
  if (dynamic_cast<const PrinterError*>(&e) != nullptr) {
    say(e.what());
  } else {
    say(std::string("失敗しました: ") + e.what());
  }
  return kWriteFailed;
}

int noDocuments() {
  say("文書は一つも出ませんでした（CheckBox3 が 0、SpinEdit1 が 0 "
      "以下、または段・分解する数が一つも選ばれていません）");
  // A run that made no documents still exits 0; only the notice tells it apart from a run that
  // made some.
  return EXIT_SUCCESS;
}

}  // namespace kirune::cli
