#include "render/page_layout.h"

#include <algorithm>

#include "render/picture_names.h"

namespace kirune {

PageMetrics metricsFromRow(const MetricsRow& row, int pageHeight) {
  PageMetrics m;
  m.rowPitch = pageHeight / row.pitchDivisor;
  if (row.pitchLessDivisor != 0)
    m.rowPitch = pageHeight / row.pitchDivisor - pageHeight / row.pitchLessDivisor;
  m.glyphHeight = pageHeight / row.heightDivisor;
  m.glyphWidth = (m.glyphHeight / row.widthDivisor) * 10;
  m.rowsPerColumn = row.rowsPerColumn;
  m.columnCount = row.columnCount;
  return m;
}

PageMetrics metricsForItem(std::span<const MetricsRow> rows, int mondaisuu, int pageHeight) {
  for (const MetricsRow& row : rows) {
    if (row.item == mondaisuu) return metricsFromRow(row, pageHeight);
  }
  return PageMetrics{};
}

void drawClipArt(Session& session, PageCanvas& canvas, const PageMetrics& metrics, int top) {
  if (session.cut == nullptr) return;
  const int left = 2 * metrics.glyphWidth;
  const int side = 3 * metrics.glyphHeight;
  canvas.stretchDraw(Rect{left, top, left + side, top + side}, *session.cut);
}

void drawNameHeader(Session& session, PageCanvas& canvas, const PageMetrics& metrics, int y0) {
  const int gh = metrics.glyphHeight;
  const int gw = metrics.glyphWidth;
  const int W = session.pageWidth;
  const int nameX = W / 4;
  canvas.stretchDraw(Rect{nameX, y0, nameX + 3 * gh, y0 + gh}, session.images.get(pictures::kNameLabel));
  // The parentheses keep their own shape at the line's height: a third of a glyph's width squeezed
  // them to three quarters of it. The space after "(" and after ")" holds the difference.
  const Picture& open = session.images.get(pictures::kOpenParen);
  const Picture& close = session.images.get(pictures::kCloseParen);
  const auto parenWidth = [gh, gw](const Picture& p) {
    return p.height > 0 ? std::max(gw / 3, p.width * gh / p.height) : gw / 3;
  };
  const int openX = W / 4 + 3 * gh;
  canvas.stretchDraw(Rect{openX, y0, openX + parenWidth(open), y0 + gh}, open);
  const int closeX = (W / 10) * 9;
  canvas.stretchDraw(Rect{closeX, y0, std::min(W, closeX + parenWidth(close)), y0 + gh}, close);
}

void drawTimeField(Session& session, PageCanvas& canvas, const PageMetrics& metrics) {
  const int gh = metrics.glyphHeight;
  const int gw = metrics.glyphWidth;
  const int W = session.pageWidth;
  const int H = session.pageHeight;
  const int top = H - (2 * gh) / 3;
  const int minutesX = W - 5 * gw - gw / 2;
  // The words keep their written shape inside their places.
  const Picture& minutes = session.images.get(pictures::kMinutes);
  const Picture& seconds = session.images.get(pictures::kSeconds);
  canvas.stretchDraw(aspectRect(Rect{minutesX, top, minutesX + gw, H}, minutes), minutes);
  canvas.stretchDraw(aspectRect(Rect{W - 2 * gw, top, W, H}, seconds), seconds);
}

}  // namespace kirune
