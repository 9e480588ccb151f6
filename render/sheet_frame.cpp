/*
 * Runs every engine's sheets in one fixed order; the engine supplies only layout values, cell
 * origins and cell drawing through SheetEngine's function pointers. printSheets opens a problem
 * document for each sheet, draws its heading, then deals and draws the problems. With answers on,
 * it then opens an answer document drawn from the records the dealing left in the pool's
 * sheetProblems. drawHeading orders name header and clip-art per document kind, and layoutHeight
 * sizes glyphs for an A4-shaped area on tall paper.
 */
#include "render/sheet_frame.h"

#include <algorithm>

#include "render/clip_art.h"
#include "render/sheet_count.h"

namespace kirune {

namespace {

// A problem document draws a new clip-art; its answer document repeats the one in `cut`.
void drawHeading(Session& session, PageCanvas& canvas, const PageMetrics& metrics,
                 const SheetHeading& heading, bool newClipArt) {
  // Each part is drawn only when its check box is on; with CheckBox2 off, print03Click is not
  // called here either.
  const Settings& settings = session.settings;
  const auto clipArt = [&] {
    if (!settings.CheckBox2) return;
    if (newClipArt) print03Click(session);
    drawClipArt(session, canvas, metrics, heading.clipArtTop);
  };
  const auto name = [&] {
    if (settings.CheckBox1) drawNameHeader(session, canvas, metrics, heading.headerTop);
  };
  if (heading.nameFirst) {
    name();
    clipArt();
  } else {
    clipArt();
    name();
  }
}

}  // namespace

SheetLayout gridSheetLayout(const PageMetrics& metrics, bool nameFirstOnProblems) {
  SheetLayout layout;
  layout.metrics = metrics;
  layout.answers = {metrics.glyphWidth + metrics.glyphHeight, metrics.rowPitch + metrics.glyphHeight, false};
  layout.problems = layout.answers;
  layout.problems.nameFirst = nameFirstOnProblems;
  return layout;
}

int layoutHeight(int pageWidth, int pageHeight) {
  constexpr long long kA4Height = 6783;
  constexpr long long kA4Width = 4724;
  // Example: Letter's 4866-pixel width gives 4866 * 6783 / 4724 = 6986, above its 6366 height, so
  // 6366 is kept; Legal's 8166 is cut to 6986. The long long product cannot overflow int.
  return static_cast<int>(std::min<long long>(pageHeight, pageWidth * kA4Height / kA4Width));
}

void printSheets(const SheetEngine& engine, Session& session, PageCanvas& canvas) {
  Settings& settings = session.settings;
  if (!settings.CheckBox3) return;

  print03Click(session);
  // Label6 is true only while the run lasts; Label7 is false both at its start and at its end.
  settings.Label6 = true;
  settings.Label7 = false;
  session.pageHeight = canvas.pageHeight();
  session.pageWidth = canvas.pageWidth();

  const int item = settings.mondaisuu();
  // Glyph sizes come from the possibly shortened height; when it was shortened, only the row pitch
  // is taken again from a layout built for the full page height.
  SheetLayout layout = engine.layout(settings, layoutHeight(session.pageWidth, session.pageHeight));
  // The rows still spread over the whole page.
  if (layoutHeight(session.pageWidth, session.pageHeight) < session.pageHeight)
    layout.metrics.rowPitch = engine.layout(settings, session.pageHeight).metrics.rowPitch;
  const PageMetrics& metrics = layout.metrics;

  const int sheets = settings.SpinEdit1;
  for (int sheet = 0; sheet < sheets; ++sheet) {
    DocumentInfo info{
        DocumentKind::Problems, sheet + 1, sheets, session.title, documentTotal(sheets, settings.CheckBox15),
        settings.CheckBox15};
    canvas.beginDoc(info);
    if (layout.problemFontHeight) canvas.setFontHeight(*layout.problemFontHeight);
    if (layout.problemPenWidth) canvas.setPenWidth(*layout.problemPenWidth);
    drawHeading(session, canvas, metrics, layout.problems, true);

    startSheet(settings, session.pool, session.rng);
    const int n = settings.SpinEdit3();
    for (int k = 0; k < n; ++k) {
      // Positions passed to dealNext are 1-based, like the sheetProblems slots; slot 0 is used
      // neither by this loop nor by the answer span below.
      const ProblemRecord* dealt = dealNext(session.pool, session.rng, k + 1);
      if (dealt == nullptr) break;  // an empty pool deals nothing
      const ProblemRecord record = *dealt;
      if (engine.keepForAnswers != nullptr) {
        session.pool.sheetProblems[static_cast<std::size_t>(k + 1)] = engine.keepForAnswers(record);
      }
      const CellOrigin o = engine.problemOrigin(metrics, session.pageWidth, item, k);
      engine.drawProblem(session, canvas, metrics, record, o.x, o.y);
    }

    if (settings.CheckBox16) drawTimeField(session, canvas, metrics);
    canvas.endDoc();

    if (settings.CheckBox15) {
      info.kind = DocumentKind::Answers;
      canvas.beginDoc(info);
      drawHeading(session, canvas, metrics, layout.answers, false);
      // Answers are limited to the problems actually dealt, so a pool that ran out early gives
      // fewer answer cells; the outer max keeps the count from going negative.
      const int answers = std::max(0, std::min(settings.SpinEdit3(), session.pool.dealtCount));
      const std::span<const ProblemRecord> records(session.pool.sheetProblems.data() + 1,
                                                   static_cast<std::size_t>(answers));
      const PageMetrics cellMetrics = engine.answerCellMetrics != nullptr
                                          ? engine.answerCellMetrics(metrics, session.pageWidth, records)
                                          : metrics;
      for (int k = 0; k < answers; ++k) {
        const CellOrigin o = engine.answerOrigin(metrics, session.pageWidth, item, k);
        engine.drawAnswer(session, canvas, cellMetrics, records[static_cast<std::size_t>(k)], o.x, o.y);
      }
      canvas.endDoc();
    }
  }

  settings.Label7 = false;
  settings.Label6 = false;
}

}  // namespace kirune
