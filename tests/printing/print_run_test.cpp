/*
 * Runs built-in presets through each kind of print run, namely PDF into memory or into a file, a
 * folder of PNGs, and a trace into a stream or a file. It checks that each run makes the number of
 * documents plannedDocuments predicts, that a run with nothing to make leaves the former file as
 * it was, that a run into memory writes nothing to disk, and that the same run gives the same
 * bytes whichever way it goes out. runOn is the shared driver: it seeds a session, maps a Case
 * onto three settings, draws the preset onto the run's canvas and then calls finish. The Qt-free
 * shownValue, paper pages and PDF dates are also checked against what Qt gives.
 */
#include "printing/print_run.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>
#include <functional>
#include <sstream>
#include <string>

#include "printing/document_sinks.h"
#include "printing/output_file.h"
#include "problems/random.h"
#include "problems/shown_value.h"
#include "render/errors.h"
#include "render/image_set.h"
#include "render/presets.h"
#include "render/session.h"
#include "render/sheet_pdf.h"
#include "render/trace_canvas.h"
#include "tests/support/program.h"

namespace kirune {
namespace {

// The trace reference below builds its TraceCanvas from this same width and height, so its output
// can be compared with the trace run's.
constexpr QSize kPage(600, 850);

class PrintRunTest : public ::testing::Test {
 protected:
  // Each test gets a fresh QTemporaryDir, which is removed with the fixture, so files never carry
  // over between tests.
  QString path(const QString& name) const { return dir.filePath(name); }

  QTemporaryDir dir;
};

// In runOn, sheets goes to SpinEdit1, answers to CheckBox15 and printSwitch to CheckBox3.
struct Case {
  const char* preset;
  int sheets;
  bool answers;
  bool printSwitch;
};

// Runs the preset on `run` as kirune-print does: run, finish.
void runOn(const Case& c, PrintRun& run) {
  // A fixed seed gives the same problems on every run of a case, which the byte-for-byte
  // comparisons rely on.
  Random rng(11);
  Session session(ImageSet::builtIn(), rng);
  session.settings.SpinEdit1 = c.sheets;
  session.settings.CheckBox15 = c.answers;
  session.settings.CheckBox3 = c.printSwitch;
  const Preset& preset = *findPreset(c.preset);
  runPreset(preset, session, run.canvas());
  run.finish();
}

// Works out the expected document count from the preset and the same three settings, without
// drawing anything.
std::int64_t planned(const Case& c) {
  Settings s;
  s.SpinEdit1 = c.sheets;
  s.CheckBox15 = c.answers;
  s.CheckBox3 = c.printSwitch;
  return plannedDocuments(*findPreset(c.preset), s);
}

// Pages of a PDF as poppler reads them; -1 when it cannot.
int pdfPages(const QString& file) {
  const test::Ran info = test::run(QStringLiteral("pdfinfo"), {file}, 0);
  if (!info.ok) return -1;
  // The multiline option lets ^ match at the start of the "Pages:" line within pdfinfo's full
  // output: a line "Pages:     4" yields 4.
  const auto match =
      QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption)
          .match(QString::fromStdString(info.out));
  return match.hasMatch() ? match.captured(1).toInt() : -1;
}

TEST_F(PrintRunTest, PdfAndPngRunsMakeThePlannedDocumentsAndAnEmptyRunKeepsTheFormerFile) {
  // The fifth case turns the print switch off, and the last one asks for zero sheets.
  const Case cases[] = {
      {"BitBtn75", 2, false, true},  {"BitBtn136", 1, true, true}, {"BitBtn119", 2, true, true},
      {"BitBtn133", 3, false, true}, {"BitBtn75", 2, true, false}, {"BitBtn119", 0, true, true},
  };
  for (const Case& c : cases) {
    const std::string name = std::string(c.preset) + " x" + std::to_string(c.sheets) +
                             (c.answers ? " answers" : "") + (c.printSwitch ? "" : " switched off");
    const std::int64_t want = planned(c);

    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    const auto pdf = pdfRun(buffer, kPage);
    runOn(c, *pdf);
    EXPECT_EQ(pdf->madeNothing(), want == 0) << name;

    const QString file = path(QStringLiteral("sheet.pdf"));
    {
      QFile former(file);
      ASSERT_TRUE(former.open(QIODevice::WriteOnly));
      former.write("former");
    }
    const auto pdfFile = pdfFileRun(file, kPage);
    runOn(c, *pdfFile);
    EXPECT_EQ(pdfFile->madeNothing(), want == 0) << name;
    if (want == 0) {
      QFile kept(file);
      ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
      EXPECT_EQ(kept.readAll().toStdString(), "former") << name;
    } else {
      EXPECT_EQ(pdfPages(file), want) << name;
      // The in-memory PDF is written out only so that pdfinfo can count its pages too.
      QFile device(path(QStringLiteral("device.pdf")));
      ASSERT_TRUE(device.open(QIODevice::WriteOnly));
      device.write(buffer.data());
      device.close();
      EXPECT_EQ(pdfPages(device.fileName()), want) << name;
    }

    // Each case's folder is named by its index in cases, so PNGs left by an earlier case cannot
    // add to this count.
    const QString pngs = path(QStringLiteral("pages-") + QString::fromStdString(std::to_string(&c - cases)));
    const auto png = pngRun(pngs, kPage);
    runOn(c, *png);
    EXPECT_EQ(png->madeNothing(), want == 0) << name;
    EXPECT_EQ(QDir(pngs).entryList(QDir::Files).size(), want) << name;
  }
}

TEST_F(PrintRunTest, APdfIntoMemoryWritesNothingToDisk) {
  // kirune-serve answers with PDFs made this way and promises to write nothing to disk.
  const QByteArray formerTmp = qgetenv("TMPDIR");
  // TMPDIR points at the empty test folder for the duration of the run, so any temporary file the
  // run made would land there; Hidden in the check below also catches dot files.
  qputenv("TMPDIR", dir.path().toUtf8());
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  const auto pdf = pdfRun(buffer, kPage);
  runOn({"BitBtn1", 2, true, true}, *pdf);
  qputenv("TMPDIR", formerTmp);
  EXPECT_TRUE(QDir(dir.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
  EXPECT_TRUE(buffer.data().startsWith("%PDF-"));
  EXPECT_GT(buffer.size(), 1000);
}

TEST_F(PrintRunTest, TraceRunsWriteExactlyTheTraceCanvasOutput) {
  // runOn sets sheets and the print switch from the case, but the direct reference sets only the
  // answers.
  const Case c{"BitBtn119", 1, true, true};
  std::ostringstream direct;
  {
    Random rng(11);
    Session session(ImageSet::builtIn(), rng);
    session.settings.CheckBox15 = true;
    // The reference draws straight onto a TraceCanvas with the same seed, with no print run in
    // between, so any difference the run wrapper adds to the stream shows up in the comparison.
    TraceCanvas canvas(direct, kPage.width(), kPage.height());
    runPreset(*findPreset(c.preset), session, canvas);
  }
  ASSERT_FALSE(direct.str().empty());

  std::ostringstream streamed;
  // The label given here is the place the error message names when the stream cannot be written,
  // as the test below expects.
  const auto toStream = traceRun(streamed, kPage, "標準出力");
  runOn(c, *toStream);
  EXPECT_EQ(streamed.str(), direct.str());
  EXPECT_FALSE(toStream->madeNothing());

  const auto toFile = traceFileRun(path(QStringLiteral("t")), kPage);
  runOn(c, *toFile);
  QFile file(path(QStringLiteral("t")));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll().toStdString(), direct.str());
}

// A file run has the kernel copy each picture's samples from the program's file; a run into memory
// copies them from memory. Both must come to the same bytes.
TEST_F(PrintRunTest, APdfFileHoldsTheBytesTheSameRunMakesInMemory) {
  const Case c{"BitBtn108", 3, true, true};  // with clip-art
  // Both runs get the same fixed creation date, so the PDFs' date fields cannot make them differ.
  const QDateTime date(QDate(2024, 4, 1), QTime(9, 30), QTimeZone(9 * 3600));
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  runOn(c, *pdfRun(buffer, kPage, date));
  // Over 10000 bytes ensures there is real content to compare, not two near-empty files.
  ASSERT_GT(buffer.size(), 10000);
  const QString file = path(QStringLiteral("sheet.pdf"));
  runOn(c, *pdfFileRun(file, kPage, date));
  QFile written(file);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_TRUE(written.readAll() == buffer.data());
}

// Paths and values in messages read as Qt converts their bytes (the output files no longer link Qt):
// each invalid byte one U+FFFD, then cut after 80 characters, never inside one, with "…".
TEST(ShownValue, ReadsAsQtConvertsTheBytesCutAfterEightyCharacters) {
  // Models Qt's reading: decode with QString::fromUtf8, then step over up to 80 characters,
  // counting a surrogate pair as one. An ellipsis is added only when text is left over. With 79
  // a's and two clefs, the first clef is the 80th character and covers units 79 and 80, so the
  // text is cut at 81 units with that clef kept whole; with 78 a's and two clefs, exactly 80
  // characters fit and nothing is cut.
  const auto qtShown = [](const std::string& path) {
    const QString text = QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
    qsizetype units = 0;
    for (int characters = 0; characters < 80 && units < text.size(); ++characters) {
      units += text[units].isHighSurrogate() && units + 1 < text.size() && text[units + 1].isLowSurrogate()
                   ? 2
                   : 1;
    }
    return (units == text.size() ? text : text.left(units) + QChar(0x2026)).toStdString();
  };
  const std::string clef = "\xf0\x9d\x84\x9e";  // one character, two UTF-16 units
  // Fixed cases at and just past the 80-character limit, plus malformed byte sequences that each
  // must read as Qt reads them.
  std::vector<std::string> paths = {"",
                                    "/tmp/sheet.pdf",
                                    std::string(80, 'a'),
                                    std::string(81, 'a'),
                                    std::string(78, 'a') + clef + clef,
                                    std::string(79, 'a') + clef + clef,
                                    "\xff\xfe\xe3\x81x.pdf",
                                    "\xc0\xaf",
                                    "\xe0\x80\xaf",
                                    "\xed\xa0\x80",
                                    "\xf4\x90\x80\x80",
                                    "\xf8\x88\x80\x80\x80",
                                    "\xef\xbf\xbe",
                                    "\xf0\x9d\x84"};
  // And many made of those pieces (one to three characters each), around the limit.
  const std::vector<std::string> pieces = {"a",    "\xc3\xa9", "\xe3\x81\x82", clef,           "\xff",
                                           "\x80", "\xe3\x81", "\xf0\x9d",     "\xed\xb0\x80", "\xc1\xbf"};
  // Seed 1 makes the 2000 random paths the same on every run, so a failure can be reproduced.
  Random rng(1);
  for (int i = 0; i < 2000; ++i) {
    std::string path;
    for (int count = 50 + rng.random(40); count > 0; --count) {
      path += pieces[static_cast<std::size_t>(rng.random(static_cast<int>(pieces.size())))];
    }
    paths.push_back(path);
  }
  for (const std::string& path : paths) EXPECT_EQ(shownValue(path), qtShown(path)) << path;
}

TEST_F(PrintRunTest, TraceThatCannotBeWrittenThrowsNamingWhere) {
  const Case c{"BitBtn75", 1, false, true};
  std::ostringstream broken;
  // With badbit set, every write to the stream fails.
  broken.setstate(std::ios::badbit);
  const auto toStream = traceRun(broken, kPage, "標準出力");
  try {
    runOn(c, *toStream);
    ADD_FAILURE() << "no error";
  } catch (const PrinterError& e) {
    EXPECT_STREQ(e.what(), "トレースを標準出力に書けません");
  }

  try {
    // The file is opened before the run, so a run that cannot write draws nothing.
    const auto toFile = traceFileRun(path(QStringLiteral("missing/t")), kPage);
    runOn(c, *toFile);
    ADD_FAILURE() << "no error";
  } catch (const PrinterError& e) {
    EXPECT_TRUE(
        std::string(e.what()).starts_with("トレースを書き込めません: " + path("missing/t").toStdString()))
        << e.what();
  }
}

TEST_F(PrintRunTest, PapersByName) {
  // Letter measures 612 by 792 points, and an unknown name falls back to A4.
  EXPECT_EQ(paperSize("Letter").sizePoints(), QSize(612, 792));
  EXPECT_EQ(paperSize("B4").id(), QPageSize::JisB4);
  EXPECT_EQ(paperSize("no such paper").id(), QPageSize::A4);
}

// The browser build has no Qt: its pages and dates must be those Qt gives kirune-print and the server.
TEST_F(PrintRunTest, QtFreePapersAndDatesAreQts) {
  for (const char* name : {"A4", "A3", "A5", "B4", "B5", "Letter", "Legal", "no such paper"}) {
    SCOPED_TRACE(name);
    // The Qt-free page must match Qt's layout in all six fields, and the unknown name must fall
    // back the same way.
    const PdfPage qt = pdfPage(paperLayout(paperSize(name)));
    const PdfPage own = paperPdfPage(name);
    EXPECT_EQ(own.width, qt.width);
    EXPECT_EQ(own.height, qt.height);
    EXPECT_EQ(own.left, qt.left);
    EXPECT_EQ(own.top, qt.top);
    EXPECT_EQ(own.areaWidth, qt.areaWidth);
    EXPECT_EQ(own.areaHeight, qt.areaHeight);
  }
  // The list includes zero, a negative value and values far from the epoch, so pdfDateUtc must
  // agree with Qt's UTC formatting before 1970 and well after it.
  for (const qint64 seconds : {qint64{0}, qint64{-1}, qint64{951868799}, qint64{1709251199},
                               qint64{4107542400}, qint64{-2208988801}}) {
    EXPECT_EQ(pdfDateUtc(seconds), pdfDate(QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc())))
        << seconds;
  }
}

}  // namespace
}  // namespace kirune
