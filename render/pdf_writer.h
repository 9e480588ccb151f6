#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "render/page_canvas.h"
#include "render/pdf_file.h"

namespace kirune {

class ImageSet;

/// True when every picture of the built-in set that can go on paper is grey (the window's icon and
/// button pictures never do). Known from the samples made when the program was built: nothing is decoded.
bool paperPicturesAreGrey();

/// The page of a PdfWriter: the paper in points, and where on it the drawing area (the canvas) lies.
struct PdfPage {
  double width = 0;  ///< paper, points
  double height = 0;
  double left = 0;  ///< the drawing area's top-left corner, points from the paper's top-left
  double top = 0;
  int areaWidth = 0;  ///< the drawing area, 600 dpi pixels
  int areaHeight = 0;
};

/// The document information of a file.
struct PdfInfo {
  std::string title;         ///< UTF-8
  std::string producer;      ///< UTF-8
  std::string creationDate;  ///< as a PDF date, "D:20240401093000+09'00'"
};

/// A page canvas that writes PDF itself, in one pass: each document a page, in DeviceGray only, the
/// pictures as image XObjects written once per file from the samples compressed when the program was
/// built, the text in the embedded subset of Klee One, content streams deflated. Pages go to the
/// output as they end, so a run of any length holds one page in memory.
///
/// What a reader needs first comes first, so that a file cut short (a broken download, a full disk)
/// still shows the pages it holds: the catalog, and the page tree when planPages() said how many pages
/// come; each picture and the font before the first page that uses them; each page with resources
/// naming only what it draws. A file ends with finishFile() (the page tree when it was not known at
/// the start, the information and its XMP copy, the cross-reference table, a trailer with an /ID made
/// from the file's bytes); the next document then starts a new file on the same output. The text's
/// font name is not looked at: the one font a PDF carries is the hand.
class PdfWriter final : public PageCanvas {
 public:
  PdfWriter(PdfOutput& out, const PdfPage& page);
  ~PdfWriter() override;

  int pageHeight() const override { return page_.areaHeight; }
  int pageWidth() const override { return page_.areaWidth; }
  void beginDoc(const DocumentInfo& info) override;
  void endDoc() override;
  void stretchDraw(const Rect& rect, const Picture& picture) override;
  void setPenWidth(int width) override { penWidth_ = width; }
  void moveTo(int x, int y) override;
  void lineTo(int x, int y) override;
  void setFontName(const std::string&) override {}
  void setFontHeight(int height) override { fontHeight_ = height; }
  void textOut(int x, int y, const std::string& text) override;

  /// Threads that deflate the pages' content beside the drawing (see PdfFile::setHelpers); the bytes
  /// written do not depend on it.
  void setHelperThreads(int threads) { file_.setHelpers(threads); }
  /// The information written with the file; may change until finishFile().
  void setInfo(PdfInfo info) { info_ = std::move(info); }
  /// Ends the open page if any, then writes the rest of the file. Nothing when no page was begun.
  void finishFile();
  /// Pages in the file being written.
  int pageCount() const { return static_cast<int>(pages_.size()); }
  /// How many pages the next file will hold, when the caller knows (0: not known). Its page tree is then
  /// written at its start; a file that ends up with another count still gets a right tree at its end.
  void planPages(int pages) { planned_ = std::max(pages, 0); }

 private:
  struct Box {
    int left, top, right, bottom;
  };
  /// A string in the font: its glyphs in hex, its width in font units.
  struct TextRun {
    std::string glyphs;
    long advance = 0;
  };
  using Bands = std::vector<std::vector<Box>>;

  void startFile();
  /// The object number and the parent of page `index` (0-based) of the file.
  int pageNumber(std::size_t index);
  int pageParent(std::size_t index);
  /// Writes the page tree: leaves_[j] over `leafKids[j]` (empty leaves left out), then nodes above them
  /// numbered by reserveObject(), then the root over those and `rootPages`. Returns the nodes written.
  std::vector<int> writeTree(const std::vector<std::vector<int>>& leafKids,
                             const std::vector<int>& rootPages);
  void writeFont();
  /// The image object of `picture` in this file, written when first asked for.
  int imageOf(const Picture& picture);
  /// Writes the open page's underlay text, unless `cover` (a picture being drawn) hides all its ink.
  void settleText(const Rect* cover);
  /// Adds the character of glyph picture `code` drawn into `rect` to the page's invisible text, in
  /// the word of the glyphs drawn just before it on the same row, so that a number reads as one.
  void addHiddenGlyph(const Rect& rect, int code);
  void closeWord();
  /// Writes the held line, if any; with `cover`, only when the white of `cover` would lie over it.
  void settleLine(const Box* cover);
  void paintedBox(const Box& box);
  bool overlapsPainted(const Box& box) const;
  void setStroke(bool stroke);
  /// Ends the open run of pictures (its "q"), before anything else is drawn.
  void closeImages();

  PdfPage page_;
  Bands painted_;
  // The built-in pictures, looked up once: every placement asks whether its picture is one of them.
  const ImageSet* builtIn_;
  PdfInfo info_;

  // The file being written.
  PdfFile file_;
  int catalog_ = 0;
  int pagesRoot_ = 0;
  int metadata_ = 0;  // named by the catalog, written last, once the title is final
  std::vector<int> pages_;
  int planned_ = 0;                // pages the next file will hold; 0: not known
  std::vector<int> plannedPages_;  // numbers reserved for the planned pages
  bool flatTree_ = false;          // the planned pages hang from the root itself
  std::vector<int> leaves_;        // the page tree's lowest nodes, each over kTreeFanOut pages
  std::vector<int> earlyNodes_;    // nodes written at the file's start
  int font_ = 0;                   // the Type0 font, once written
  std::vector<int> glyphCodes_;    // the glyph code of each built-in picture; -1 for the others
  struct GlyphText {
    char hex[4];       // the glyph of the code's character in the font
    unsigned advance;  // font units; 0: the font lacks the character
  };
  std::vector<GlyphText> glyphTexts_;  // by glyph code
  std::vector<int> pageImages_;        // image objects the open page draws
  bool pageFont_ = false;              // the open page writes text
  std::vector<int> images_;            // image objects by place in the built-in set; 0 where not written
  std::unordered_map<const Picture*, int> otherImages_;

  // The page being drawn.
  bool inPage_ = false;
  std::string content_;
  int contentPen_ = -1;  // the line width the content stream has set
  // The last underlay text, held until the next operation shows whether a picture hides it.
  struct HeldText {
    const std::string* glyphs = nullptr;  // in textRuns_; nullptr: none held
    int x = 0;
    double baseline = 0;
    int em = 0;
    Box ink{};
  } heldText_;
  // The last line drawn, held so that a line drawn next from or to one of its ends joins it in one
  // path (a cherry's two stems meet at an apex without a notch). Lines are black, as text is; only
  // a white cell or a picture over it must wait for it.
  struct Line {
    bool held = false;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0, width = 0;
    Box box{};
  } line_;
  // Pictures drawn one after another share one "q": each next one of the same size whose cell lies a
  // whole number of cells away is placed by a step in the last one's units, half the bytes of a full
  // placement, and content streams are mostly pictures. Anything else drawn ends the run.
  struct ImageRun {
    bool open = false;
    int width = 0, height = 0, left = 0, bottom = 0;  // the last picture's placement
  } imageRun_;
  // The page's invisible text: one word per row of adjoining glyph pictures, written at the page's end.
  std::string hidden_;
  struct Word {
    bool open = false;
    int top = 0, bottom = 0, right = 0;
    long long stretch = 0;  // Tz, hundredths of a percent
    std::string glyphs;     // of the string being gathered, in hex
  } word_;
  // The text state the invisible text has set on the open page: its size, stretch and line origin.
  struct HiddenState {
    int size = 0;
    long long stretch = 0;
    bool placed = false;
    int x = 0, y = 0;
  } hiddenState_;

  std::unordered_map<std::string, TextRun> textRuns_;  // by the UTF-8 text, kept across files

  // Canvas state, kept across documents.
  int penWidth_ = 1;
  int x_ = 0;
  int y_ = 0;
  int fontHeight_ = 0;
};

}  // namespace kirune
