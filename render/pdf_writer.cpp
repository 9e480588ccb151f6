#include "render/pdf_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <span>

#include "render/decimal_text.h"
#include "render/errors.h"
#include "render/glyphs.h"
#include "render/image_set.h"
#include "render/pdf_font.h"
#include "render/pdf_samples.h"
#include "render/picture_names.h"
#include "render/utf8.h"

namespace kirune {

namespace {

constexpr int kBandHeight = 256;
// Kids per node of the page tree: a tree of 8,400 pages is three levels deep.
constexpr std::size_t kTreeFanOut = 32;

// The XML text of `utf8`.
std::string xmlText(std::string_view utf8) {
  std::string out;
  for (char c : utf8) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// "D:20240401093000+09'00'" as XMP writes a date, "2024-04-01T09:30:00+09:00"; empty when it is not one.
std::string xmpDate(std::string_view pdf) {
  if (pdf.size() < 16 || pdf.substr(0, 2) != "D:") return {};
  const std::string_view d = pdf.substr(2);
  std::string out;
  out.append(d.substr(0, 4)) += '-';
  out.append(d.substr(4, 2)) += '-';
  out.append(d.substr(6, 2)) += 'T';
  out.append(d.substr(8, 2)) += ':';
  out.append(d.substr(10, 2)) += ':';
  out.append(d.substr(12, 2));
  const std::string_view zone = d.substr(14);
  if (zone.size() >= 7 && (zone[0] == '+' || zone[0] == '-')) {
    out += zone[0];
    out.append(zone.substr(1, 2)) += ':';
    out.append(zone.substr(4, 2));
  } else {
    out += 'Z';
  }
  return out;
}

// The information as XMP, which readers that look for a title or date there find; written
// uncompressed, as programs that read it without a PDF parser expect.
std::string xmpPacket(const PdfInfo& info) {
  std::string xmp =
      "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
      "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
      "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
      "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">\n"
      "<dc:format>application/pdf</dc:format>\n"
      "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" +
      xmlText(info.title) +
      "</rdf:li></rdf:Alt></dc:title>\n"
      "<dc:language><rdf:Bag><rdf:li>ja</rdf:li></rdf:Bag></dc:language>\n"
      "<pdf:Producer>" +
      xmlText(info.producer) + "</pdf:Producer>\n";
  if (const std::string date = xmpDate(info.creationDate); !date.empty())
    xmp += "<xmp:CreateDate>" + date + "</xmp:CreateDate>\n";
  xmp += "</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"r\"?>";
  return xmp;
}

void put(std::string& s, long long v) {
  char b[24];
  const auto r = std::to_chars(b, b + sizeof b, v);
  s.append(b, static_cast<std::size_t>(r.ptr - b));
}

void put(std::string& s, int v) { put(s, static_cast<long long>(v)); }

// A number with at most `decimals` places, no trailing zeros.
void put(std::string& s, double v, int decimals = 3) { appendDecimal(s, v, decimals); }

// Operators of a content stream are built in a small buffer and appended whole: thousands of them make
// a page, and one append each costs less than one per number and word.
class Ops {
 public:
  Ops& operator<<(std::string_view text) {
    std::memcpy(at_, text.data(), text.size());
    at_ += text.size();
    return *this;
  }
  Ops& operator<<(char c) {
    *at_++ = c;
    return *this;
  }
  Ops& operator<<(int v) {
    at_ = std::to_chars(at_, end(), v).ptr;
    return *this;
  }
  /// `v` with at most two decimals, no trailing zeros.
  Ops& hundredths(double v) {
    long long n = std::llround(v * 100);
    if (n < 0) {
      *at_++ = '-';
      n = -n;
    }
    at_ = std::to_chars(at_, end(), n / 100).ptr;
    if (const int f = static_cast<int>(n % 100); f != 0) {
      *at_++ = '.';
      *at_++ = static_cast<char>('0' + f / 10);
      if (f % 10 != 0) *at_++ = static_cast<char>('0' + f % 10);
    }
    return *this;
  }
  void appendTo(std::string& s) const { s.append(buffer_, static_cast<std::size_t>(at_ - buffer_)); }

 private:
  char* end() { return buffer_ + sizeof buffer_; }
  char buffer_[160];
  char* at_ = buffer_;
};

// A text string of the PDF: UTF-16BE with its byte order mark, in hex.
std::string textString(std::string_view utf8) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "<FEFF";
  const auto unit = [&out](unsigned u) {
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(u >> shift) & 0xF];
  };
  forEachCodepoint(utf8, [&unit](char32_t c) {
    if (c >= 0x10000) {
      c -= 0x10000;
      unit(0xD800 + (c >> 10));
      unit(0xDC00 + (c & 0x3FF));
    } else {
      unit(c);
    }
  });
  return out + '>';
}

}  // namespace

bool paperPicturesAreGrey() {
  static const bool grey = [] {
    const std::span<const PdfSamples> all = builtInPdfSamples();
    return std::all_of(all.begin(), all.end(),
                       [](const PdfSamples& p) { return !goesOnPaper(p.name) || p.grey; });
  }();
  return grey;
}

const PdfFontGlyph* pdfGlyphOf(char32_t codepoint) {
  const std::span<const PdfFontGlyph> glyphs = builtInPdfFont().glyphs;
  const auto at = std::lower_bound(glyphs.begin(), glyphs.end(), codepoint,
                                   [](const PdfFontGlyph& g, char32_t c) { return g.codepoint < c; });
  return at != glyphs.end() && at->codepoint == codepoint ? &*at : nullptr;
}

PdfWriter::~PdfWriter() = default;

PdfWriter::PdfWriter(PdfOutput& out, const PdfPage& page)
    : page_(page),
      painted_(static_cast<std::size_t>(std::max(page.areaHeight, 0) / kBandHeight + 1)),
      builtIn_(builtInPdfSamples().size() == ImageSet::builtIn().size() ? &ImageSet::builtIn() : nullptr),
      file_(out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (int code = 0; code < kGlyphCodeCount; ++code) {
    const std::vector<char32_t> chars = utf8Codepoints(glyphCharacter(code));
    const PdfFontGlyph* g = chars.size() == 1 ? pdfGlyphOf(chars[0]) : nullptr;
    GlyphText t{{'0', '0', '0', '0'}, g != nullptr ? g->advance : 0u};
    for (int i = 0; i < 4 && g != nullptr; ++i) t.hex[i] = kHex[(g->glyph >> (12 - 4 * i)) & 0xF];
    glyphTexts_.push_back(t);
  }
  if (builtIn_ == nullptr) return;
  glyphCodes_.assign(builtIn_->size(), -1);
  for (int code = 0; code < kGlyphCodeCount; ++code) {
    const Picture* p = builtIn_->find(glyphPictureName(code));
    if (p != nullptr) glyphCodes_[static_cast<std::size_t>(builtIn_->indexOf(*p))] = code;
  }
}

void PdfWriter::startFile() {
  file_.begin();
  images_.assign(builtInPdfSamples().size(), 0);
  catalog_ = file_.reserve();
  pagesRoot_ = file_.reserve();
  metadata_ = file_.reserve();
  std::string s = "<< /Type /Catalog /Pages ";
  appendRef(s, pagesRoot_);
  s += " /Metadata ";
  appendRef(s, metadata_);
  s += " /Lang (ja) /ViewerPreferences << /DisplayDocTitle true >> >>";
  file_.object(catalog_, s);
  // A file whose page count is known gets its whole page tree now: a reader of a file cut short finds
  // the pages through it.
  const auto planned = static_cast<std::size_t>(planned_);
  planned_ = 0;
  plannedPages_.clear();
  leaves_.clear();
  earlyNodes_.clear();
  flatTree_ = planned <= kTreeFanOut;
  if (planned == 0) return;
  std::vector<std::vector<int>> leafKids;
  for (std::size_t i = 0; i < planned; ++i) {
    plannedPages_.push_back(file_.reserve());
    if (!flatTree_) {
      if (i % kTreeFanOut == 0) {
        leaves_.push_back(file_.reserve());
        leafKids.emplace_back();
      }
      leafKids.back().push_back(plannedPages_.back());
    }
  }
  earlyNodes_ = writeTree(leafKids, flatTree_ ? plannedPages_ : std::vector<int>{});
}

int PdfWriter::pageNumber(std::size_t index) {
  return index < plannedPages_.size() ? plannedPages_[index] : file_.reserve();
}

int PdfWriter::pageParent(std::size_t index) {
  if (!plannedPages_.empty()) {
    // Pages beyond the plan hang from the root.
    if (flatTree_ || index >= plannedPages_.size()) return pagesRoot_;
    return leaves_[index / kTreeFanOut];
  }
  while (leaves_.size() <= index / kTreeFanOut) leaves_.push_back(file_.reserve());
  return leaves_[index / kTreeFanOut];
}

std::vector<int> PdfWriter::writeTree(const std::vector<std::vector<int>>& leafKids,
                                      const std::vector<int>& rootPages) {
  struct Node {
    int number;
    int parent;
    long long count;
    std::vector<int> kids;
  };
  std::vector<Node> nodes;
  std::vector<std::size_t> level;  // places in `nodes` of the level being grouped
  for (std::size_t j = 0; j < leafKids.size(); ++j) {
    if (leafKids[j].empty()) continue;
    level.push_back(nodes.size());
    nodes.push_back({leaves_[j], pagesRoot_, static_cast<long long>(leafKids[j].size()), leafKids[j]});
  }
  while (level.size() + rootPages.size() > kTreeFanOut) {
    std::vector<std::size_t> above;
    for (std::size_t i = 0; i < level.size(); i += kTreeFanOut) {
      Node node{file_.reserve(), pagesRoot_, 0, {}};
      for (std::size_t k = i; k < std::min(level.size(), i + kTreeFanOut); ++k) {
        nodes[level[k]].parent = node.number;
        node.kids.push_back(nodes[level[k]].number);
        node.count += nodes[level[k]].count;
      }
      above.push_back(nodes.size());
      nodes.push_back(std::move(node));
    }
    if (above.size() == level.size()) break;  // only the root's own pages are too many
    level = std::move(above);
  }
  Node root{pagesRoot_, 0, static_cast<long long>(rootPages.size()), {}};
  for (std::size_t k : level) {
    root.kids.push_back(nodes[k].number);
    root.count += nodes[k].count;
  }
  root.kids.insert(root.kids.end(), rootPages.begin(), rootPages.end());
  std::vector<int> written;
  std::string s;
  const auto write = [&](const Node& node) {
    s = "<< /Type /Pages";
    if (node.parent != 0) {
      s += " /Parent ";
      appendRef(s, node.parent);
    }
    s += " /Count ";
    put(s, node.count);
    s += " /Kids [";
    for (std::size_t i = 0; i < node.kids.size(); ++i) {
      s += i % 10 == 0 ? "\n" : " ";
      appendRef(s, node.kids[i]);
    }
    s += "\n] >>";
    file_.object(node.number, s);
  };
  write(root);
  for (const Node& node : nodes) {
    write(node);
    written.push_back(node.number);
  }
  return written;
}

void PdfWriter::beginDoc(const DocumentInfo& /*info*/) {
  if (inPage_) endDoc();
  if (!file_.isOpen()) startFile();
  inPage_ = true;
  contentPen_ = -1;
  pageImages_.clear();
  pageFont_ = false;
  heldText_ = {};
  hidden_.clear();
  word_ = {};
  hiddenState_ = {};
  line_ = {};
  imageRun_ = {};
  for (std::vector<Box>& band : painted_) band.clear();
  content_.clear();
  // Device pixels at 600 dpi, y downwards, from the drawing area's top-left corner; square line ends
  // as the raster path draws them; black (DeviceGray 0) and mitred joins are what a page starts with.
  content_ += "0.12 0 0 -0.12 ";
  put(content_, page_.left);
  content_ += ' ';
  put(content_, page_.height - page_.top);
  // Nothing drawn outside the drawing area shows, as on a printer's page.
  content_ += " cm 2 J 0 0 ";
  put(content_, page_.areaWidth);
  content_ += ' ';
  put(content_, page_.areaHeight);
  content_ += " re W n\n";
}

void PdfWriter::endDoc() {
  if (!inPage_) return;
  settleText(nullptr);
  settleLine(nullptr);
  closeWord();
  closeImages();
  if (!hidden_.empty()) {
    // Invisible (render mode 3): it shows nothing and makes the page searchable as it reads.
    content_ += "BT 3 Tr\n";
    content_ += hidden_;
    content_ += "ET\n";
    if (font_ == 0) writeFont();
    pageFont_ = true;
  }
  inPage_ = false;
  const int contents = file_.deferredStream(std::move(content_));
  content_.clear();
  const int page = pageNumber(pages_.size());
  std::string s = "<< /Type /Page /Parent ";
  appendRef(s, pageParent(pages_.size()));
  s += " /MediaBox [0 0 ";
  put(s, page_.width);
  s += ' ';
  put(s, page_.height);
  // Each page names only what it draws, so a page taken out alone carries nothing else.
  s += "] /Resources <<";
  if (!pageImages_.empty()) {
    s += " /XObject <<";
    for (int object : pageImages_) {
      s += " /I";
      put(s, object);
      s += ' ';
      appendRef(s, object);
    }
    s += " >>";
  }
  if (pageFont_) {
    s += " /Font << /F1 ";
    appendRef(s, font_);
    s += " >>";
  }
  s += " >> /Contents ";
  appendRef(s, contents);
  s += " >>";
  // Page dictionaries are much alike: they go out packed together, a leaf's worth at a time.
  file_.pack(page, std::move(s));
  if (file_.packedCount() == kTreeFanOut) file_.writeObjectStream();
  pages_.push_back(page);
}

int PdfWriter::imageOf(const Picture& picture) {
  // The place of `picture` in the built-in set when its samples were made at build time, or -1.
  const std::ptrdiff_t index = builtIn_ ? builtIn_->indexOf(picture) : -1;
  int* slot = index >= 0 ? &images_[static_cast<std::size_t>(index)] : &otherImages_[&picture];
  if (*slot != 0) return *slot;

  int width = picture.width;
  int height = picture.height;
  bool grey = true;
  std::string made;
  std::span<const std::uint8_t> samples;
  if (index >= 0) {
    const PdfSamples& p = builtInPdfSamples()[static_cast<std::size_t>(index)];
    width = p.width;
    height = p.height;
    grey = p.grey;
    samples = p.deflated;
  } else {
    // A picture not of the built-in set (tests give such): compressed here, once per file.
    const std::size_t pixels =
        static_cast<std::size_t>(std::max(width, 0)) * static_cast<std::size_t>(std::max(height, 0));
    if (pixels == 0 || (picture.channels != 1 && picture.channels != 3) ||
        picture.pixels.size() < pixels * static_cast<std::size_t>(picture.channels)) {
      return 0;
    }
    std::string raw;
    raw.reserve(pixels);
    for (std::size_t i = 0; i < pixels && grey; ++i) {
      if (picture.channels == 1) {
        raw += static_cast<char>(picture.pixels[i]);
      } else {
        const std::uint8_t* p = &picture.pixels[i * 3];
        grey = p[0] == p[1] && p[0] == p[2];
        raw += static_cast<char>(p[0]);
      }
    }
    if (!grey) raw.assign(reinterpret_cast<const char*>(picture.pixels.data()), pixels * 3);
    made = pdfDeflated(raw, 6);
    samples = {reinterpret_cast<const std::uint8_t*>(made.data()), made.size()};
  }
  std::string s = "/Type /XObject /Subtype /Image /Width ";
  put(s, width);
  s += " /Height ";
  put(s, height);
  s += grey ? " /BitsPerComponent 8 /ColorSpace /DeviceGray" : " /BitsPerComponent 8 /ColorSpace /DeviceRGB";
  // Smoothed when enlarged on a screen; a printer's resolution is above the pictures' anyway.
  s += " /Interpolate true /Filter /FlateDecode";
  const int object = file_.stream({s, {}}, {reinterpret_cast<const char*>(samples.data()), samples.size()});
  *slot = object;
  return object;
}

void PdfWriter::paintedBox(const Box& box) {
  const int last = static_cast<int>(painted_.size()) - 1;
  const int first = std::clamp(std::max(box.top, 0) / kBandHeight, 0, last);
  const int end = std::clamp(std::max(box.bottom - 1, 0) / kBandHeight, 0, last);
  for (int b = first; b <= end; ++b) painted_[static_cast<std::size_t>(b)].push_back(box);
}

bool PdfWriter::overlapsPainted(const Box& box) const {
  const int last = static_cast<int>(painted_.size()) - 1;
  const int first = std::clamp(std::max(box.top, 0) / kBandHeight, 0, last);
  const int end = std::clamp(std::max(box.bottom - 1, 0) / kBandHeight, 0, last);
  for (int b = first; b <= end; ++b) {
    for (const Box& o : painted_[static_cast<std::size_t>(b)]) {
      if (box.left < o.right && o.left < box.right && box.top < o.bottom && o.top < box.bottom) return true;
    }
  }
  return false;
}

void PdfWriter::settleText(const Rect* cover) {
  if (heldText_.glyphs == nullptr) return;
  const Box& ink = heldText_.ink;
  const bool hidden = cover != nullptr && cover->left <= ink.left && ink.right <= cover->right &&
                      cover->top <= ink.top && ink.bottom <= cover->bottom;
  // A picture over the text hides it on paper; the invisible text of the picture's glyph stands for it.
  if (!hidden) {
    closeImages();
    Ops ops;
    ops << "BT /F1 " << heldText_.em << " Tf 1 0 0 -1 " << heldText_.x << ' ';
    ops.hundredths(heldText_.baseline) << " Tm <";
    ops.appendTo(content_);
    content_ += *heldText_.glyphs;
    content_ += "> Tj ET\n";
  }
  heldText_.glyphs = nullptr;
}

void PdfWriter::closeWord() {
  if (!word_.glyphs.empty()) {
    hidden_ += '<';
    hidden_ += word_.glyphs;
    hidden_ += "> Tj\n";
  }
  word_ = {};
}

void PdfWriter::addHiddenGlyph(const Rect& rect, int code) {
  const GlyphText& g = glyphTexts_[static_cast<std::size_t>(code)];
  if (g.advance == 0) {
    closeWord();
    return;
  }
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  const int size = std::max(1, height * 3 / 4);
  // Each glyph's advance stretched to its picture's width, so that the glyphs of a row adjoin and a
  // reader finds no space inside a number.
  const long long stretch =
      (static_cast<long long>(width) * 10'000'000 + static_cast<long long>(g.advance) * size / 2) /
      (static_cast<long long>(g.advance) * size);
  if (!word_.open || rect.top != word_.top || rect.bottom != word_.bottom || rect.left != word_.right) {
    closeWord();
    word_.open = true;
    word_.top = rect.top;
    word_.bottom = rect.bottom;
    // Only what changed: the size, and the move from the last word's start.
    HiddenState& h = hiddenState_;
    const int baseline = rect.top + height * 4 / 5;
    Ops ops;
    if (size != h.size) ops << "/F1 " << size << " Tf ";
    if (h.placed) {
      ops << rect.left - h.x << ' ' << h.y - baseline << " Td\n";  // the line matrix is flipped
    } else {
      ops << "1 0 0 -1 " << rect.left << ' ' << baseline << " Tm\n";
    }
    ops.appendTo(hidden_);
    h = {size, h.stretch, true, rect.left, baseline};
  }
  // A glyph stretched otherwise (a full-width sign) starts another string; the digits of a number
  // always share one.
  if (!word_.glyphs.empty() && stretch != word_.stretch) {
    hidden_ += '<';
    hidden_ += word_.glyphs;
    hidden_ += "> Tj ";
    word_.glyphs.clear();
  }
  if (word_.glyphs.empty()) {
    if (stretch != hiddenState_.stretch) {
      Ops ops;
      ops.hundredths(static_cast<double>(stretch) / 100.0) << " Tz ";
      ops.appendTo(hidden_);
      hiddenState_.stretch = stretch;
    }
    word_.stretch = stretch;
  }
  word_.glyphs.append(g.hex, 4);
  word_.right = rect.right;
}

void PdfWriter::stretchDraw(const Rect& rect, const Picture& picture) {
  if (!inPage_ || rect.right <= rect.left || rect.bottom <= rect.top) return;
  settleText(&rect);
  const Box covered{rect.left, rect.top, rect.right, rect.bottom};
  settleLine(&covered);
  const int object = imageOf(picture);
  if (object == 0) return;
  const std::ptrdiff_t index = builtIn_ ? builtIn_->indexOf(picture) : -1;
  const int code = index >= 0 ? glyphCodes_[static_cast<std::size_t>(index)] : -1;
  if (code >= 0) {
    addHiddenGlyph(rect, code);
  } else {
    closeWord();
  }
  if (std::find(pageImages_.begin(), pageImages_.end(), object) == pageImages_.end())
    pageImages_.push_back(object);
  // The image's first row goes to the rectangle's top: the y axis already points down.
  const int width = rect.right - rect.left;
  const int height = rect.top - rect.bottom;
  Ops ops;
  ImageRun& run = imageRun_;
  if (run.open && width == run.width && height == run.height && (rect.left - run.left) % width == 0 &&
      (rect.bottom - run.bottom) % height == 0) {
    // The next cell of a row or column of pictures of one size: a step in the last picture's own units.
    ops << "1 0 0 1 " << (rect.left - run.left) / width << ' ' << (rect.bottom - run.bottom) / height
        << " cm /I" << object << " Do\n";
  } else {
    closeImages();
    ops << "q " << width << " 0 0 " << height << ' ' << rect.left << ' ' << rect.bottom << " cm /I" << object
        << " Do\n";
    run.open = true;
  }
  run.width = width;
  run.height = height;
  run.left = rect.left;
  run.bottom = rect.bottom;
  ops.appendTo(content_);
  paintedBox({rect.left, rect.top, rect.right, rect.bottom});
}

void PdfWriter::closeImages() {
  if (!imageRun_.open) return;
  content_ += "Q\n";
  imageRun_.open = false;
}

void PdfWriter::moveTo(int x, int y) {
  x_ = x;
  y_ = y;
}

void PdfWriter::settleLine(const Box* cover) {
  if (!line_.held) return;
  if (cover != nullptr && !(cover->left < line_.box.right && line_.box.left < cover->right &&
                            cover->top < line_.box.bottom && line_.box.top < cover->bottom)) {
    return;
  }
  closeImages();
  Ops ops;
  if (line_.width != contentPen_) {
    ops << line_.width << " w ";
    contentPen_ = line_.width;
  }
  ops << line_.x1 << ' ' << line_.y1 << " m " << line_.x2 << ' ' << line_.y2 << " l S\n";
  ops.appendTo(content_);
  line_.held = false;
}

void PdfWriter::lineTo(int x, int y) {
  if (inPage_) {
    settleText(nullptr);
    closeWord();
    const int width = std::max(penWidth_, 1);
    const int reach = width / 2 + 2;
    const Box box{std::min(x_, x) - reach, std::min(y_, y) - reach, std::max(x_, x) + reach,
                  std::max(y_, y) + reach};
    // A line meeting the held one at an end: the two as one path, mitred where they meet.
    int a[2], b[2], c[2];
    bool joined = false;
    if (line_.held && line_.width == width) {
      if (line_.x2 == x_ && line_.y2 == y_) {  // going on from its end
        a[0] = line_.x1, a[1] = line_.y1, b[0] = x_, b[1] = y_, c[0] = x, c[1] = y;
        joined = true;
      } else if (line_.x2 == x && line_.y2 == y) {  // coming to its end
        a[0] = line_.x1, a[1] = line_.y1, b[0] = x, b[1] = y, c[0] = x_, c[1] = y_;
        joined = true;
      }
    }
    if (joined) {
      closeImages();
      Ops ops;
      if (width != contentPen_) {
        ops << width << " w ";
        contentPen_ = width;
      }
      ops << a[0] << ' ' << a[1] << " m " << b[0] << ' ' << b[1] << " l " << c[0] << ' ' << c[1] << " l S\n";
      ops.appendTo(content_);
      line_.held = false;
    } else {
      settleLine(nullptr);
      line_ = {true, x_, y_, x, y, width, box};
    }
    paintedBox(box);
  }
  x_ = x;
  y_ = y;
}

void PdfWriter::textOut(int x, int y, const std::string& text) {
  if (!inPage_ || text.empty()) return;
  settleText(nullptr);
  const PdfFont& font = builtInPdfFont();
  const int cellUnits = font.ascent + font.descent;
  // The height given is the whole character cell; the em is smaller, in whole pixels as on the screen.
  const double em = std::max(1.0, std::round(static_cast<double>(fontHeight_) * font.unitsPerEm / cellUnits));
  const double scale = em / font.unitsPerEm;
  // The engines write the same few strings (digits, signs) thousands of times a run.
  const auto [found, added] = textRuns_.try_emplace(text);
  auto& run = found->second;
  if (added) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    forEachCodepoint(text, [&](char32_t c) {
      const PdfFontGlyph* g = pdfGlyphOf(c);
      // A character the subset lacks shows as the font's empty box, as a missing glyph does on screen.
      const unsigned id = g ? g->glyph : 0;
      run.advance += g ? g->advance : font.unitsPerEm / 2;
      for (int shift = 12; shift >= 0; shift -= 4) run.glyphs += kHex[(id >> shift) & 0xF];
    });
  }
  const double width = static_cast<double>(run.advance) * scale;
  const double height = cellUnits * scale;
  const Box cell{x, y, x + static_cast<int>(std::ceil(width)), y + static_cast<int>(std::ceil(height))};
  Ops ops;
  // Opaque text, as on a printer canvas: its cell covers what is beneath it. Where nothing is drawn
  // yet, white on the white page would change nothing.
  if (overlapsPainted(cell)) {
    settleLine(&cell);
    closeImages();
    ops << "1 g " << x << ' ' << y << ' ';
    ops.hundredths(width) << ' ';
    ops.hundredths(height) << " re f 0 g\n";
  }
  ops.appendTo(content_);
  // The glyphs wait: a picture drawn next over them hides them, and the text layer then takes the
  // picture's own character instead.
  heldText_.glyphs = &run.glyphs;
  heldText_.x = x;
  heldText_.baseline = y + font.ascent * scale;
  heldText_.em = static_cast<int>(em);
  heldText_.ink = {x, y + static_cast<int>(std::floor((font.ascent - font.bbox[3]) * scale)),
                   x + static_cast<int>(std::ceil(width)),
                   // the digits and signs sit on the baseline, overshooting it a little
                   y + static_cast<int>(std::ceil(font.ascent * scale + em / 20))};
  if (font_ == 0) writeFont();
  pageFont_ = true;
  paintedBox(cell);
}

void PdfWriter::writeFont() {
  const PdfFont& font = builtInPdfFont();
  const auto scaled = [&font](int units) {
    return static_cast<int>(std::lround(units * 1000.0 / font.unitsPerEm));
  };
  std::string s = "/Length1 ";
  put(s, static_cast<long long>(font.programLength));
  s += " /Filter /FlateDecode";
  const int program =
      file_.stream({{}, s}, {reinterpret_cast<const char*>(font.program.data()), font.program.size()});

  s = "<< /Type /FontDescriptor /FontName /";
  s += font.baseFont;
  s += " /Flags 4 /FontBBox [";
  for (int v : font.bbox) {
    put(s, scaled(v));
    s += ' ';
  }
  // The subset's glyphs reach less high and low than the whole font's line: its ascent and descent
  // are given within their box, as a descriptor's must be.
  s += "] /ItalicAngle 0 /Ascent ";
  put(s, scaled(std::min(font.ascent, font.bbox[3])));
  s += " /Descent ";
  put(s, -scaled(std::min(font.descent, -font.bbox[1])));
  s += " /CapHeight ";
  put(s, scaled(font.capHeight));
  s += " /StemV 80 /FontFile2 ";
  appendRef(s, program);
  s += " >>";
  const int descriptor = file_.object(s);

  s = "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /";
  s += font.baseFont;
  s += " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor ";
  appendRef(s, descriptor);
  s += " /CIDToGIDMap /Identity /DW 1000 /W ";
  s += font.widths;
  s += " >>";
  const int cidFont = file_.object(s);

  const int toUnicode = file_.stream({}, font.toUnicode);

  s = "<< /Type /Font /Subtype /Type0 /BaseFont /";
  s += font.baseFont;
  s += " /Encoding /Identity-H /DescendantFonts [";
  appendRef(s, cidFont);
  s += "] /ToUnicode ";
  appendRef(s, toUnicode);
  s += " >>";
  font_ = file_.object(s);
}

void PdfWriter::finishFile() {
  if (inPage_) endDoc();
  if (!file_.isOpen()) return;
  file_.writeDeferred();
  file_.writeObjectStream();
  // The page tree, unless the one written at the start holds exactly the pages written.
  if (plannedPages_.size() != pages_.size()) {
    const std::size_t planned = std::min(plannedPages_.size(), pages_.size());
    std::vector<std::vector<int>> leafKids(leaves_.size());
    std::vector<int> rootPages;
    for (std::size_t i = 0; i < pages_.size(); ++i) {
      const int parent = pageParent(i);
      if (parent == pagesRoot_) {
        rootPages.push_back(pages_[i]);
      } else {
        leafKids[i / kTreeFanOut].push_back(pages_[i]);
      }
    }
    // What the start planned and no page filled stays out of the file's table.
    for (int node : earlyNodes_) file_.drop(node);
    for (std::size_t i = planned; i < plannedPages_.size(); ++i) file_.drop(plannedPages_[i]);
    writeTree(leafKids, rootPages);
  }

  std::string s = "<< /Title " + textString(info_.title) + " /Producer " + textString(info_.producer);
  if (!info_.creationDate.empty()) s += " /CreationDate (" + info_.creationDate + ')';
  s += " >>";
  const int info = file_.object(s);

  file_.stream(metadata_, {"/Type /Metadata /Subtype /XML", {}}, xmpPacket(info_));

  file_.end(catalog_, info);
  pages_.clear();
  images_.clear();
  otherImages_.clear();
  plannedPages_.clear();
  leaves_.clear();
  earlyNodes_.clear();
  font_ = 0;
}

}  // namespace kirune
