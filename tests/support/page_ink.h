#pragma once

#include <QImage>

namespace kirune::test {

/// Where a rasterised page has ink: any pixel darker than a 2 % grey (no printer puts a dot for one).
struct PageInk {
  int pixels = 0;     ///< ink pixels in all
  int nearEdge = 0;   ///< of them, those whose centre lies within `band` pixels of an edge
  int lowestRow = 0;  ///< the lowest row with ink
};

inline PageInk pageInk(const QImage& image, double band) {
  const QImage page = image.convertToFormat(QImage::Format_Grayscale8);
  const auto near = [band](int p, int side) { return p + 0.5 < band || side - p - 0.5 < band; };
  PageInk ink;
  for (int y = 0; y < page.height(); ++y) {
    const uchar* row = page.constScanLine(y);
    for (int x = 0; x < page.width(); ++x) {
      if (row[x] >= 250) continue;
      ++ink.pixels;
      ink.lowestRow = y;
      if (near(x, page.width()) || near(y, page.height())) ++ink.nearEdge;
    }
  }
  return ink;
}

}  // namespace kirune::test
