/*
 * Turns paper names and Qt page layouts into the 600 dpi pixel sizes and the PdfPage geometry the
 * PDF writer draws on. paperSize picks a Qt size and paperLayout adds the fixed margins.
 * drawingArea and pdfPage(layout) read that layout back as pixels and points. fullPageLayout and
 * pdfPage(QSize) give borderless pages sized by pointsCovering.
 */
#include "printing/paper.h"

#include <QRect>
#include <QRectF>

#include "printing/file_outputs.h"

namespace kirune {
namespace {

// The PDF page in whole points that covers `pixels` at 600 dpi.
QPageSize pdfPageSize(QSize pixels) {
  // ExactMatch keeps Qt from snapping the points to a nearby standard size; by pointsCovering,
  // 4958 x 7017 px gives 595 x 842 pt.
  return QPageSize(QSize(pointsCovering(pixels.width()), pointsCovering(pixels.height())), QString(),
                   QPageSize::ExactMatch);
}

}  // namespace

QSize a4PagePixels() { return QPageSize(QPageSize::A4).sizePixels(kDotsPerInch); }

QPageSize paperSize(std::string_view name) {
  struct Paper {
    std::string_view name;
    QPageSize::PageSizeId id;
  };
  static constexpr Paper kPapers[] = {{"A4", QPageSize::A4},      {"A3", QPageSize::A3},
                                      {"A5", QPageSize::A5},      {"B4", QPageSize::JisB4},
                                      {"B5", QPageSize::JisB5},   {"Letter", QPageSize::Letter},
                                      {"Legal", QPageSize::Legal}};
  for (const Paper& p : kPapers) {
    if (p.name == name) return {p.id};
  }
  // An unknown or empty name falls back to A4.
  return {QPageSize::A4};
}

QPageLayout paperLayout(const QPageSize& paper) {
  return {paper, QPageLayout::Portrait,
          QMarginsF(kPaperMarginMm, kPaperMarginMm, kPaperMarginMm, kPaperMarginMm), QPageLayout::Millimeter};
}

QPageLayout fullPageLayout(QSize pixels) { return {pdfPageSize(pixels), QPageLayout::Portrait, QMarginsF()}; }

QSize drawingArea(const QPageLayout& layout) { return layout.paintRectPixels(kDotsPerInch).size(); }

PdfPage pdfPage(const QPageLayout& layout) {
  const QRectF paper = layout.fullRect(QPageLayout::Point);
  // In millimetres: Qt rounds a layout's rectangles in points to whole points.
  const QRectF area = layout.paintRect(QPageLayout::Millimeter);
  // Points per millimetre (72 per inch over 25.4 mm per inch): the 5 mm margin becomes about 14.17
  // pt.
  const double mm = 72 / 25.4;
  const QSize pixels = drawingArea(layout);
  return {paper.width(), paper.height(), area.left() * mm, area.top() * mm, pixels.width(), pixels.height()};
}

PdfPage pdfPage(QSize pixels) { return fullPdfPage(pixels.width(), pixels.height()); }

}  // namespace kirune
