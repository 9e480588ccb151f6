#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kirune {

/// Where a PDF's bytes go, in order. write() throws PrinterError when it cannot keep them.
class PdfOutput {
 public:
  virtual ~PdfOutput() = default;
  virtual void write(std::string_view bytes) = 0;
};

/// PdfOutput into a string.
class PdfString final : public PdfOutput {
 public:
  void write(std::string_view bytes) override { text.append(bytes); }
  std::string text;
};

/// Appends a reference to object `number`: "12 0 R".
void appendRef(std::string& s, int number);

/// `data` as one zlib stream at `level`. Throws PrinterError when zlib has no memory.
std::string pdfDeflated(std::string_view data, int level);

/// Helper threads worth giving the PDF of a program that makes one file at a time: 0 on one core.
int pdfHelperThreads();

/// The objects of PDF files written front to back on one output: their numbers, the place each
/// begins, streams that state their own length, dictionaries packed into object streams, and the
/// cross-reference stream and trailer that end a file. Bytes gather in a buffer; the file's /ID is
/// made from them as they pass, so identical files have identical bytes.
class PdfFile {
 public:
  explicit PdfFile(PdfOutput& out);
  ~PdfFile();
  PdfFile(const PdfFile&) = delete;
  PdfFile& operator=(const PdfFile&) = delete;

  /// Between begin() and end().
  bool isOpen() const { return open_; }
  /// Writes a new file's header.
  void begin();
  /// A number for an object written later; one never written is free in the table.
  int reserve();
  /// Writes object `number` (reserved) whose whole body is `body` ("<< ... >>").
  void object(int number, std::string_view body);
  /// Writes a new object; returns its number.
  int object(std::string_view body);

  /// A stream's dictionary: the entries before the /Length the file writes, and those after it.
  struct StreamDict {
    std::string_view before;
    std::string_view after;
  };
  /// Writes a new stream object holding `bytes` as they are; returns its number.
  int stream(StreamDict dict, std::string_view bytes);
  /// Writes stream object `number` (reserved) holding `bytes` as they are.
  void stream(int number, StreamDict dict, std::string_view bytes);
  /// Threads that deflate streams beside the caller, from the next deferred stream on; 0 (the
  /// default): the caller deflates them itself. The file's bytes are the same either way.
  void setHelpers(int threads);
  /// A new stream object that will hold `data` deflated ("<< /Length n /Filter /FlateDecode >>");
  /// returns its number. Its bytes go out kDeferredStreams deferred streams later, or at
  /// writeDeferred() or end(): a fixed place, so that the file does not depend on how fast the
  /// helpers are. Content streams are this kind.
  int deferredStream(std::string data);
  /// Writes every deferred stream, in order.
  void writeDeferred();
  /// Deferred streams in flight at most: enough to keep the helpers busy while pages are drawn, few
  /// enough that a file cut short loses little and a run holds little in memory.
  static constexpr std::size_t kDeferredStreams = 8;

  /// Holds the dictionary `body` as object `number` (reserved) for the next object stream.
  void pack(int number, std::string body);
  /// Dictionaries held for the next object stream.
  std::size_t packedCount() const { return packed_.size(); }
  /// Writes the held dictionaries as one object stream.
  void writeObjectStream();
  /// Leaves object `number` out of the table: written once and superseded, or planned and not used.
  void drop(int number);

  /// Writes the held dictionaries, the cross-reference stream and the trailer naming `root` and `info`;
  /// the next begin() starts another file on the same output.
  void end(int root, int info);

 private:
  struct Deflater;
  class Helpers;
  struct Job;

  void writeOldestDeferred();
  /// The deflater of the calling thread, made at its first stream and kept for its next files.
  static std::unique_ptr<Deflater>& callerDeflater();

  void send(std::string_view bytes);
  void flush();
  /// Adds `bytes` to the file's checksums and hands them to the output.
  void checkAndWrite(std::string_view bytes);
  void beginObject(int number);
  /// The cross-reference table's rows, each object's offset in `offsetBytes` bytes, predicted.
  std::string tableRows(int offsetBytes);

  PdfOutput& out_;
  bool open_ = false;
  std::uint64_t written_ = 0;
  std::uint32_t crc_ = 0;
  std::uint32_t adler_ = 1;
  std::vector<std::uint64_t> offsets_;               // of object n at n - 1; 0: not in the file
  std::vector<std::pair<int, int>> packedIn_;        // of object n at n - 1: its object stream and place
  std::vector<std::pair<int, std::string>> packed_;  // dictionaries not yet written, by number
  std::string buffer_;                               // bytes not yet handed to the output
  std::unique_ptr<Helpers> helpers_;                 // none: the caller deflates
  std::deque<std::pair<int, std::shared_ptr<Job>>> deferred_;  // by number, oldest first
};

}  // namespace kirune
