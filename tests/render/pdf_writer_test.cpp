// Kirune's own PDF writer: the files read back with qpdf and poppler's tools, and the font subset
// checked against every text the presets draw.
#include "render/pdf_writer.h"

#include <gtest/gtest.h>

#include <zlib.h>
#include <charconv>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "problems/random.h"
#include "render/decimal_text.h"
#include "render/glyphs.h"
#include "render/image_set.h"
#include "render/pdf_font.h"
#include "render/pdf_samples.h"
#include "render/presets.h"
#include "render/session.h"
#include "render/trace_canvas.h"
#include "render/utf8.h"
#include "tests/render/trace_fixture.h"
#include "tests/support/program.h"

namespace kirune {
namespace {

// Every preset with every sheet part and every guard box on, on two pages and two seeds: each
// character of each text it draws is in the subset made when the program was built.
TEST(PdfFont, SubsetCoversEveryTextThePresetsDraw) {
  std::set<std::string> texts;
  for (const Preset& preset : presets()) {
    for (std::uint64_t seed : {1u, 2u}) {
      for (auto [width, height] : {std::pair{4724, 6783}, std::pair{3266, 4724}}) {
        Random rng{seed};
        Session session{ImageSet::builtIn(), rng};
        Settings& s = session.settings;
        s.SpinEdit1 = 2;
        s.CheckBox1 = s.CheckBox2 = s.CheckBox15 = s.CheckBox16 = true;
        for (auto box : Settings::timesRowBoxes) s.*box = true;
        for (auto box : Settings::decomposeBoxes) s.*box = true;
        std::ostringstream out;
        TraceCanvas canvas{out, width, height};
        runPreset(preset, session, canvas);
        for (const testing::Op& op : testing::parseTrace(out.str())) {
          if (op.kind == "text") texts.insert(op.text);
        }
      }
    }
  }
  // The underlay of every glyph code: digits and the four signs and the equals sign.
  EXPECT_EQ(texts.size(), 15u);
  for (int code = 0; code < 64; ++code) {
    if (!underlayText(code).empty()) texts.insert(std::string(underlayText(code)));
  }
  for (const std::string& text : texts) {
    for (char32_t c : utf8Codepoints(text)) EXPECT_NE(pdfGlyphOf(c), nullptr) << text;
  }
  EXPECT_EQ(pdfGlyphOf(U'あ'), nullptr);
  const PdfFont& font = builtInPdfFont();
  EXPECT_TRUE(std::regex_match(std::string(font.baseFont), std::regex("[A-Z]{6}\\+KleeOne-Regular")));
}

using test::run;

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class PdfWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("kirune-pdf-writer-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::string save(const std::string& name, const std::string& bytes) {
    const std::string path = (dir / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  std::filesystem::path dir;
  // A4 with margins of 5 mm.
  const PdfPage a4{595.2756, 841.8898, 14.1732, 14.1732, 4724, 6783};
};

void drawSheet(PdfWriter& pdf, const Picture& picture, int doc) {
  pdf.beginDoc({});
  for (int i = 0; i < 5; ++i) pdf.stretchDraw({100 + 600 * i, 100, 550 + 600 * i, 700}, picture);
  pdf.setPenWidth(6);
  pdf.moveTo(100, 1000);
  pdf.lineTo(4000, 1000);
  pdf.setFontHeight(300);
  if (doc == 1) pdf.textOut(500, 2000, "7＋5＝");
  pdf.endDoc();
}

TEST_F(PdfWriterTest, OneRevisionEachPictureOnceGreyTextInTheSubsetFont) {
  const Picture& picture = ImageSet::builtIn().get("TForm2.Image20");
  PdfString out;
  PdfWriter pdf(out, a4);
  for (int doc = 0; doc < 3; ++doc) drawSheet(pdf, picture, doc);
  EXPECT_EQ(pdf.pageCount(), 3);
  pdf.setInfo({"くりあがり ２０", "Kirune 6.2.0", "D:20240401093000+09'00'"});
  pdf.finishFile();
  EXPECT_EQ(pdf.pageCount(), 0);
  const std::string path = save("a.pdf", out.text);

  const test::Ran check = run({"qpdf", "--check", path}, 0);
  EXPECT_NE(check.out.find("No syntax or stream encoding errors"), std::string::npos) << check.out;
  EXPECT_EQ(count(out.text, "startxref"), 1u);
  EXPECT_EQ(count(out.text, "%%EOF"), 1u);
  EXPECT_TRUE(std::regex_search(out.text, std::regex("/ID \\[<[0-9A-F]{32}> <[0-9A-F]{32}>\\]")));

  // pdfimages lists every use; the object number tells whether the picture was stored once.
  std::istringstream rows(run({"pdfimages", "-list", path}, 0).out);
  std::string row;
  std::set<std::string> objects;
  int uses = 0;
  for (int n = 0; std::getline(rows, row); ++n) {
    std::istringstream cols(row);
    std::vector<std::string> c{std::istream_iterator<std::string>(cols), {}};
    if (n < 2 || c.size() < 11) continue;
    ++uses;
    objects.insert(c[10]);
    EXPECT_EQ(c[5], "gray") << row;
  }
  EXPECT_EQ(uses, 15);
  EXPECT_EQ(objects.size(), 1u);

  const std::string info = run({"pdfinfo", path}, 0).out;
  EXPECT_NE(info.find("Title:           くりあがり ２０\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Producer:        Kirune 6.2.0\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Pages:           3\n"), std::string::npos) << info;
  EXPECT_NE(info.find("595.276 x 841.89 pts (A4)"), std::string::npos) << info;
  EXPECT_NE(info.find("CreationDate:    Mon Apr  1 00:30:00 2024 UTC"), std::string::npos) << info;
  // The text survives, in the Klee One subset, on its page only.
  const auto words = [&path](int page) {
    const std::string p = std::to_string(page);
    std::istringstream text(run({"pdftotext", "-f", p, "-l", p, path, "-"}, 0).out);
    return std::vector<std::string>{std::istream_iterator<std::string>(text), {}};
  };
  // Each glyph picture carries its character as invisible text, so the row of zeros reads too.
  EXPECT_EQ(words(2), (std::vector<std::string>{"00000", "7＋5＝"}));
  EXPECT_EQ(words(1), std::vector<std::string>{"00000"});
  const std::string fonts = run({"pdffonts", path}, 0).out;
  EXPECT_TRUE(std::regex_search(
      fonts, std::regex("[A-Z]{6}\\+KleeOne-Regular +CID TrueType +Identity-H +yes yes yes")))
      << fonts;
}

// The kids of every page tree node of a PDF written by PdfWriter (its objects are not compressed).
std::vector<std::size_t> treeNodeKids(const std::string& pdf) {
  std::vector<std::size_t> kids;
  for (std::size_t at = pdf.find("/Type /Pages"); at != std::string::npos;
       at = pdf.find("/Type /Pages", at + 1)) {
    const std::size_t open = pdf.find("/Kids [", at);
    const std::size_t close = pdf.find(']', open);
    kids.push_back(count(pdf.substr(open, close - open), " 0 R"));
  }
  return kids;
}

// The page tree is written at the file's start when the count is planned, and is right whatever the
// plan: pages beyond it, fewer than it, none planned. No node has more than 32 kids, so a run of 4,200
// sheets with answers is three levels deep, not 8,400 kids under the root.
TEST_F(PdfWriterTest, ThePageTreeIsBalancedAndRightWhateverThePlan) {
  const Picture& picture = ImageSet::builtIn().get("TForm2.Image20");
  struct Case {
    int planned;
    int written;
    bool treeFirst;  // the whole tree before the first page
  };
  for (const Case c : {Case{0, 1, false}, Case{0, 70, false}, Case{40, 40, true}, Case{40, 35, false},
                       Case{3, 5, false}, Case{8400, 8400, true}}) {
    SCOPED_TRACE(std::to_string(c.planned) + " planned, " + std::to_string(c.written) + " written");
    PdfString out;
    PdfWriter pdf(out, a4);
    pdf.planPages(c.planned);
    for (int doc = 0; doc < c.written; ++doc) {
      pdf.beginDoc({});
      pdf.stretchDraw({100, 100, 300, 400}, picture);
      pdf.endDoc();
    }
    pdf.finishFile();
    const std::string path = save("t.pdf", out.text);
    const test::Ran check = run({"qpdf", "--check", path}, 0);
    EXPECT_NE(check.out.find("No syntax or stream encoding errors"), std::string::npos) << check.out;
    EXPECT_EQ(check.err, "");
    EXPECT_EQ(run({"qpdf", "--show-npages", path}, 0).out, std::to_string(c.written) + "\n");
    const std::string root = "2 0 obj\n<< /Type /Pages /Count " + std::to_string(c.written) + " ";
    // Page dictionaries go packed in object streams.
    const std::size_t firstPage = out.text.find("/Type /ObjStm");
    ASSERT_NE(firstPage, std::string::npos);
    if (c.treeFirst) {
      EXPECT_LT(out.text.find(root), firstPage);
      EXPECT_EQ(out.text.find("/Type /Pages", firstPage), std::string::npos);
    } else {
      EXPECT_GT(out.text.rfind(root), firstPage);
    }
    for (std::size_t kids : treeNodeKids(out.text)) EXPECT_LE(kids, 32u);
  }
}

// The print jobs: each document a file of its own on the same output, each complete; identical
// content gives identical bytes, other content another /ID.
TEST_F(PdfWriterTest, EachFileIsCompleteAndIdentifiedByItsBytes) {
  const Picture& picture = ImageSet::builtIn().get("TForm2.Image20");
  std::vector<std::string> files;
  for (int doc : {0, 0, 1}) {
    PdfString out;
    PdfWriter pdf(out, a4);
    drawSheet(pdf, picture, doc);
    pdf.finishFile();
    files.push_back(out.text);
  }
  EXPECT_EQ(files[0], files[1]);
  const auto id = [](const std::string& pdf) { return pdf.substr(pdf.find("/ID [")); };
  EXPECT_NE(id(files[0]), id(files[2]));

  PdfString out;
  PdfWriter pdf(out, a4);
  pdf.finishFile();
  EXPECT_TRUE(out.text.empty());  // no page, no file
  drawSheet(pdf, picture, 0);
  pdf.finishFile();
  const std::size_t first = out.text.size();
  drawSheet(pdf, picture, 1);
  pdf.finishFile();
  EXPECT_EQ(out.text.substr(0, first), files[0]);
  EXPECT_EQ(out.text.substr(first), files[2]);
  run({"qpdf", "--check", save("b.pdf", out.text.substr(first))}, 0);
}

// The identity is crc32, adler32 and length of every byte before the cross-reference table, however
// the bytes went out: gathered or written straight (a large picture made here, the built-in pictures).
TEST_F(PdfWriterTest, TheIdentityIsTheChecksumOfTheBytesBeforeTheTable) {
  Picture noise{"TForm2.Noise", StoredFormat::Bmp8Grey, 256, 256, 1, {}};
  std::uint32_t state = 12345;
  for (int i = 0; i < 256 * 256; ++i) {
    state = state * 1103515245u + 12345u;
    noise.pixels.push_back(static_cast<std::uint8_t>(state >> 24));
  }
  PdfString out;
  PdfWriter pdf(out, a4);
  drawSheet(pdf, ImageSet::builtIn().get("TForm2.Image20"), 1);
  drawSheet(pdf, noise, 0);
  drawSheet(pdf, ImageSet::builtIn().get("TForm2.Image41"), 1);
  pdf.finishFile();
  ASSERT_GT(out.text.size(), 64u * 1024u);  // more than one buffer's worth, the noise written straight

  const std::size_t table = std::stoull(out.text.substr(out.text.rfind("startxref\n") + 10));
  ASSERT_TRUE(std::regex_search(out.text.substr(table, 40), std::regex("^\\d+ 0 obj\n<< /Type /XRef ")));
  const auto* bytes = reinterpret_cast<const Bytef*>(out.text.data());
  const auto size = static_cast<uInt>(table);
  char id[40];
  (void)std::snprintf(id, sizeof id, "%08lX%08lX%016llX", crc32(crc32(0L, Z_NULL, 0), bytes, size),
                      adler32(adler32(0L, Z_NULL, 0), bytes, size), static_cast<unsigned long long>(table));
  EXPECT_NE(out.text.find("/ID [<" + std::string(id) + "> <" + id + ">]"), std::string::npos)
      << out.text.substr(out.text.find("/ID"), 80) << " against " << id;
  run({"qpdf", "--check", save("n.pdf", out.text)}, 0);
}

// Text is opaque, as on a printer canvas: its cell covers a picture drawn before it; where nothing is
// drawn there is no cell to see. A picture drawn after the text covers it.
TEST_F(PdfWriterTest, TextCellsCoverWhatLiesBeneathAndLaterPicturesCoverText) {
  const Picture black{"TForm2.Test", StoredFormat::Bmp8Grey, 1, 1, 1, {0}};
  PdfString out;
  PdfWriter pdf(out, {72, 72, 0, 0, 600, 600});  // an inch: 600 pixels, one point each 8.33
  pdf.beginDoc({});
  pdf.stretchDraw({0, 0, 600, 300}, black);
  pdf.setFontHeight(200);
  pdf.textOut(100, 50, "1");   // over the black band
  pdf.textOut(100, 350, "1");  // on white
  pdf.stretchDraw({400, 350, 600, 600}, black);
  pdf.textOut(420, 370, "8");  // over the second picture, then covered by a third
  pdf.stretchDraw({400, 350, 600, 600}, black);
  pdf.endDoc();
  pdf.finishFile();
  const std::string path = save("c.pdf", out.text);
  ASSERT_EQ(run({"pdftoppm", "-r", "600", "-gray", path, (dir / "r").string()}, 0).exitCode, 0);
  std::ifstream in(dir / "r-1.pgm", std::ios::binary);
  std::string magic;
  int width = 0, height = 0, max = 0;
  in >> magic >> width >> height >> max;
  in.get();
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  in.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
  ASSERT_EQ(width, 600);
  const auto at = [&](int x, int y) { return pixels[static_cast<std::size_t>(y * width + x)]; };
  // Bottom of the first cell, below the digit's stroke: white inside the band, black beside it.
  EXPECT_GT(at(105, 240), 250);
  EXPECT_LT(at(300, 240), 5);
  EXPECT_GT(at(105, 540), 250);
  // The digit itself is drawn: some pixel of its cell is dark.
  int dark = 0;
  for (int y = 350; y < 550; ++y) {
    for (int x = 100; x < 200; ++x) dark += at(x, y) < 128;
  }
  EXPECT_GT(dark, 100);
  for (int y = 360; y < 590; ++y) EXPECT_LT(at(450, y), 5) << y;
}

// Nothing drawn outside the drawing area shows, as a printer's page and a PNG page cut it.
TEST_F(PdfWriterTest, EachPageIsClippedToItsDrawingArea) {
  const Picture black{"TForm2.Test", StoredFormat::Bmp8Grey, 1, 1, 1, {0}};
  PdfString out;
  PdfWriter pdf(out, {144, 144, 36, 36, 600, 600});  // two inches, the area the middle inch
  pdf.beginDoc({});
  pdf.stretchDraw({-300, -300, 900, 900}, black);
  pdf.endDoc();
  pdf.finishFile();
  const std::string path = save("clip.pdf", out.text);
  ASSERT_EQ(run({"pdftoppm", "-r", "100", "-gray", path, (dir / "r").string()}, 0).exitCode, 0);
  std::ifstream in(dir / "r-1.pgm", std::ios::binary);
  std::string magic;
  int width = 0, height = 0, max = 0;
  in >> magic >> width >> height >> max;
  in.get();
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  in.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
  ASSERT_EQ(width, 200);
  const auto at = [&](int x, int y) { return pixels[static_cast<std::size_t>(y * width + x)]; };
  EXPECT_LT(at(100, 100), 5);  // inside
  for (int p : {10, 45, 155, 190}) {
    EXPECT_GT(at(p, 100), 250) << p;
    EXPECT_GT(at(100, p), 250) << p;
  }
}

class FailingOutput final : public PdfOutput {
 public:
  void write(std::string_view) override { throw PrinterError("full"); }
};

TEST_F(PdfWriterTest, AnOutputThatFailsStopsTheFile) {
  FailingOutput out;
  PdfWriter pdf(out, a4);
  // The first write fails, whether a picture goes out straight while drawing or the rest at the end.
  EXPECT_THROW(
      {
        drawSheet(pdf, ImageSet::builtIn().get("TForm2.Image20"), 1);
        pdf.finishFile();
      },
      PrinterError);
}

// Numbers in a PDF as std::to_chars writes them, without it (WebAssembly's library lacks it for
// floating point).
TEST(DecimalText, RoundsAsToCharsDoesAndDropsTrailingZeros) {
  for (const double v : {0.0, -0.0, 595.0, 14.173228346456693, -0.0004, 0.0005, 2.0005, 1e-9, 123456789.125,
                         -7.25, 0.1 + 0.2, 1.0 / 3, 2.5e15, -1e300}) {
    for (const int decimals : {0, 2, 3, 6, 80}) {
      char b[512];
      const auto r = std::to_chars(b, b + sizeof b, v, std::chars_format::fixed, decimals);
      ASSERT_EQ(r.ec, std::errc());
      std::string expected(b, r.ptr);
      if (expected.find('.') != std::string::npos) {
        while (expected.back() == '0') expected.pop_back();
        if (expected.back() == '.') expected.pop_back();
      }
      if (expected == "-0") expected = "0";
      std::string written = "x";
      appendDecimal(written, v, decimals);
      EXPECT_EQ(written, "x" + expected) << v << " " << decimals;
    }
  }
}

}  // namespace
}  // namespace kirune
