// Content streams deflated by helper threads: the file is the same, byte for byte, whoever deflated
// them and however fast, and a writer dropped mid-run leaves no thread behind.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "problems/settings.h"
#include "render/pdf_writer.h"
#include "render/presets.h"
#include "render/sheet_pdf.h"

namespace kirune {
namespace {

const PdfPage kA4 = paperPdfPage("A4");

// Two files of `sheets` sheets with answers (more pages than deferred streams in flight) on one
// writer; `helpers` given before the first, `later` after the first file's fifth page.
std::vector<std::string> twoFiles(int sheets, int helpers, int later) {
  Settings settings;
  settings.SpinEdit1 = sheets;
  settings.CheckBox15 = true;
  PdfString out;
  PdfWriter writer(out, kA4);
  writer.setHelperThreads(helpers);
  std::vector<std::string> files;
  for (const char* button : {"BitBtn108", "BitBtn132"}) {
    PdfRunCanvas canvas(writer, [&](int documents) {
      if (documents == 5) writer.setHelperThreads(later);
    });
    EXPECT_TRUE(runPresetOnto(*findPreset(button), settings, 11, canvas));
    writer.setInfo({"t", "p", "D:20260101000000Z"});
    writer.finishFile();
    files.push_back(out.text);
    out.text.clear();
  }
  return files;
}

TEST(PdfHelpers, TheBytesDoNotDependOnWhoDeflates) {
  const std::vector<std::string> alone = twoFiles(12, 0, 0);
  ASSERT_EQ(alone.size(), 2U);
  EXPECT_GT(alone[0].size(), 100000U);
  EXPECT_EQ(twoFiles(12, 3, 3), alone);
  EXPECT_EQ(twoFiles(12, 1, 0), alone);  // helpers let go mid-file
  EXPECT_EQ(twoFiles(12, 0, 2), alone);  // helpers taken on mid-file
}

TEST(PdfHelpers, AWriterDroppedMidRunStopsItsHelpers) {
  Settings settings;
  settings.SpinEdit1 = 30;
  PdfString out;
  {
    PdfWriter writer(out, kA4);
    writer.setHelperThreads(2);
    PdfRunCanvas canvas(writer, [](int documents) {
      if (documents == 20) throw std::runtime_error("stopped");
    });
    EXPECT_THROW(runPresetOnto(*findPreset("BitBtn108"), settings, 3, canvas), std::runtime_error);
  }
  // The pages that went out before the stop are whole: the file so far begins as a PDF.
  EXPECT_EQ(out.text.rfind("%PDF-1.5", 0), 0U);
}

}  // namespace
}  // namespace kirune
