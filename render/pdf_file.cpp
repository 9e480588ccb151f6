#include "render/pdf_file.h"

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <exception>
#ifndef __EMSCRIPTEN__
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#endif

#include "render/errors.h"

namespace kirune {

namespace {

// Small writes gather in a buffer that stays below malloc's mmap threshold, so it is made once and
// reused; a run this long or longer (a picture, the font) goes out directly, without being copied.
constexpr std::size_t kFlushBytes = 1 << 16;
constexpr std::size_t kDirectBytes = 1 << 13;

void put(std::string& s, long long v) {
  char b[24];
  const auto r = std::to_chars(b, b + sizeof b, v);
  s.append(b, static_cast<std::size_t>(r.ptr - b));
}

}  // namespace

void appendRef(std::string& s, int number) {
  put(s, number);
  s += " 0 R";
}

std::string pdfDeflated(std::string_view data, int level) {
  // A deflate state is a quarter of a megabyte, and a server makes thousands of small files a second on
  // the same threads: each thread keeps one between calls, reset, rather than map and fault in a fresh
  // one each time. A reset stream writes what compress2 would.
  struct Packer {
    int level = -1;
    z_stream z{};
    Packer() = default;
    Packer(const Packer&) = delete;
    Packer& operator=(const Packer&) = delete;
    ~Packer() {
      if (level >= 0) deflateEnd(&z);
    }
  };
  thread_local Packer packer;
  if (packer.level != level) {
    if (packer.level >= 0) deflateEnd(&packer.z);
    packer.level = -1;
    packer.z = {};
    if (deflateInit(&packer.z, level) != Z_OK)
      throw PrinterError("PDF のページを縮められません（メモリが足りません）");
    packer.level = level;
  } else {
    deflateReset(&packer.z);
  }
  z_stream& z = packer.z;
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw PrinterError("PDF のページを縮められません");
  out.resize(z.total_out);
  return out;
}

// Content streams are the same few operators over and over, their numbers the only news. Level 9's
// matching with its hash chain cut from 4,096 to 64, and the Huffman codes fitted to short matches
// (Z_FILTERED), pack a 200-page run's pages 3.4% smaller than a chain of 32 for a tenth more time in
// deflate, which keeps the file within 3% of level 9's whole search; that search costs nearly twice
// the time, and the greedy levels 1 to 3 cost half as much but make the file 5 to 10% larger.
struct PdfFile::Deflater {
  static constexpr int kGoodLength = 32;
  static constexpr int kMaxLazy = 258;
  static constexpr int kNiceLength = 258;
  static constexpr int kMaxChain = 64;

  Deflater() {
    if (deflateInit2(&z, 6, Z_DEFLATED, 15, 8, Z_FILTERED) != Z_OK)
      throw PrinterError("PDF のページを縮められません（メモリが足りません）");
  }
  ~Deflater() { deflateEnd(&z); }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  std::string_view pack(std::string_view data) {
    // A reset keeps the stream's tables, so a page costs no allocation; it also restores the level's
    // own tuning, hence the tuning each time.
    deflateReset(&z);
    deflateTune(&z, kGoodLength, kMaxLazy, kNiceLength, kMaxChain);
    out.resize(deflateBound(&z, static_cast<uLong>(data.size())));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw PrinterError("PDF のページを縮められません");
    return {out.data(), static_cast<std::size_t>(z.total_out)};
  }

  z_stream z{};
  std::string out;
};

// A stream to deflate, and what became of it.
struct PdfFile::Job {
  std::string data;
  std::string packed;
  std::exception_ptr failure;
  bool done = false;  // set under the helpers' lock when helpers run

  // With `deflater`, made here at its first job. A failure is kept for the writer to throw.
  void run(std::unique_ptr<Deflater>& deflater) noexcept {
    try {
      if (!deflater) deflater = std::make_unique<Deflater>();
      packed = deflater->pack(data);
    } catch (...) {
      failure = std::current_exception();
    }
    data = {};
  }
};

#ifdef __EMSCRIPTEN__
// The browser build draws in a worker of its own and has no threads to give.
class PdfFile::Helpers {
 public:
  void submit(const std::shared_ptr<Job>&) {}
  void wait(const Job&, std::unique_ptr<Deflater>&) {}
};

void PdfFile::setHelpers(int) {}

int pdfHelperThreads() { return 0; }
#else
// Threads taking deferred streams in turn, each with its own compressor.
class PdfFile::Helpers {
 public:
  explicit Helpers(int threads) {
    try {
      for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      stop();
      throw;
    }
  }
  ~Helpers() { stop(); }
  Helpers(const Helpers&) = delete;
  Helpers& operator=(const Helpers&) = delete;

  void submit(std::shared_ptr<Job> job) {
    {
      const std::lock_guard lock(mutex_);
      queue_.push_back(std::move(job));
    }
    wake_.notify_one();
  }

  // Until `job` is done, the caller deflates what no helper has taken yet, newest first, with its own
  // `deflater`: drawing and deflating then share the cores, instead of the caller waiting idle.
  void wait(const Job& job, std::unique_ptr<Deflater>& deflater) {
    std::unique_lock lock(mutex_);
    while (!job.done) {
      if (queue_.empty()) {
        finished_.wait(lock);
        continue;
      }
      const std::shared_ptr<Job> next = std::move(queue_.back());
      queue_.pop_back();
      lock.unlock();
      next->run(deflater);
      lock.lock();
      next->done = true;
    }
  }

 private:
  void work() {
    std::unique_ptr<Deflater> deflater;
    for (;;) {
      std::shared_ptr<Job> job;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        job = std::move(queue_.front());
        queue_.pop_front();
      }
      job->run(deflater);
      {
        const std::lock_guard lock(mutex_);
        job->done = true;
      }
      finished_.notify_all();
    }
  }

  void stop() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable finished_;
  std::deque<std::shared_ptr<Job> > queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

void PdfFile::setHelpers(int threads) {
  // Those already asked finish first: a stream is deflated by whoever took it.
  if (helpers_) {
    for (const auto& entry : deferred_) helpers_->wait(*entry.second, callerDeflater());
  }
  helpers_.reset();
  if (threads <= 0) return;
  try {
    helpers_ = std::make_unique<Helpers>(threads);
  } catch (const std::system_error&) {
    // No threads to be had: the caller deflates, as it would with none asked for.
  }
}

int pdfHelperThreads() {
  // One core draws, the others deflate: a page's deflate takes about twice its drawing, so beyond three
  // helpers the drawing holds them up. On two cores one helper beats two, which would share a core.
  const unsigned cores = std::thread::hardware_concurrency();
  return cores < 2 ? 0 : static_cast<int>(std::min(cores - 1, 3U));
}
#endif

PdfFile::PdfFile(PdfOutput& out) : out_(out) {}

std::unique_ptr<PdfFile::Deflater>& PdfFile::callerDeflater() {
  // Kept by the thread from file to file, for the reason pdfDeflated keeps its own.
  thread_local std::unique_ptr<Deflater> deflater;
  return deflater;
}

PdfFile::~PdfFile() = default;

void PdfFile::send(std::string_view bytes) {
  written_ += bytes.size();
  if (bytes.size() >= kDirectBytes) {
    flush();
    checkAndWrite(bytes);
    return;
  }
  buffer_.append(bytes);
  if (buffer_.size() >= kFlushBytes) flush();
}

void PdfFile::flush() {
  if (buffer_.empty()) return;
  checkAndWrite(buffer_);
  buffer_.clear();
}

void PdfFile::checkAndWrite(std::string_view bytes) {
  const auto* data = reinterpret_cast<const Bytef*>(bytes.data());
  const auto size = static_cast<uInt>(bytes.size());
  crc_ = static_cast<std::uint32_t>(crc32(crc_, data, size));
  adler_ = static_cast<std::uint32_t>(adler32(adler_, data, size));
  out_.write(bytes);
}

void PdfFile::begin() {
  open_ = true;
  buffer_.reserve(kFlushBytes + kDirectBytes);
  // The second line's high bytes mark the file as binary for programs that guess.
  send("%PDF-1.5\n%\xE2\xE3\xCF\xD3\n");
}

int PdfFile::reserve() {
  offsets_.push_back(0);
  return static_cast<int>(offsets_.size());
}

void PdfFile::beginObject(int number) {
  offsets_[static_cast<std::size_t>(number - 1)] = written_;
  std::string head;
  put(head, number);
  head += " 0 obj\n";
  send(head);
}

void PdfFile::object(int number, std::string_view body) {
  beginObject(number);
  std::string s(body);
  s += "\nendobj\n";
  send(s);
}

int PdfFile::object(std::string_view body) {
  const int number = reserve();
  object(number, body);
  return number;
}

void PdfFile::stream(int number, StreamDict dict, std::string_view bytes) {
  beginObject(number);
  std::string s = "<<";
  if (!dict.before.empty()) (s += ' ') += dict.before;
  s += " /Length ";
  put(s, static_cast<long long>(bytes.size()));
  if (!dict.after.empty()) (s += ' ') += dict.after;
  s += " >>\nstream\n";
  send(s);
  send(bytes);
  send("\nendstream\nendobj\n");
}

int PdfFile::stream(StreamDict dict, std::string_view bytes) {
  const int number = reserve();
  stream(number, dict, bytes);
  return number;
}

int PdfFile::deferredStream(std::string data) {
  const int number = reserve();
  auto job = std::make_shared<Job>();
  job->data = std::move(data);
  if (helpers_) {
    helpers_->submit(job);
  } else {
    job->run(callerDeflater());
    job->done = true;
  }
  deferred_.emplace_back(number, std::move(job));
  while (deferred_.size() > kDeferredStreams) writeOldestDeferred();
  return number;
}

void PdfFile::writeOldestDeferred() {
  const auto [number, job] = std::move(deferred_.front());
  deferred_.pop_front();
  if (helpers_) helpers_->wait(*job, callerDeflater());
  if (job->failure) std::rethrow_exception(job->failure);
  stream(number, {{}, "/Filter /FlateDecode"}, job->packed);
}

void PdfFile::writeDeferred() {
  while (!deferred_.empty()) writeOldestDeferred();
}

void PdfFile::pack(int number, std::string body) { packed_.emplace_back(number, std::move(body)); }

void PdfFile::writeObjectStream() {
  if (packed_.empty()) return;
  std::string head;
  std::string body;
  for (const auto& [number, dict] : packed_) {
    put(head, number);
    head += ' ';
    put(head, static_cast<long long>(body.size()));
    head += ' ';
    body += dict;
    body += '\n';
  }
  const int holder = reserve();
  if (packedIn_.size() < offsets_.size()) packedIn_.resize(offsets_.size(), {0, 0});
  for (std::size_t i = 0; i < packed_.size(); ++i)
    packedIn_[static_cast<std::size_t>(packed_[i].first - 1)] = {holder, static_cast<int>(i)};
  std::string entries = "/Type /ObjStm /N ";
  put(entries, static_cast<long long>(packed_.size()));
  entries += " /First ";
  put(entries, static_cast<long long>(head.size()));
  // A few kilobytes per 32 pages: the smallest costs nothing to speak of.
  stream(holder, {entries, "/Filter /FlateDecode"}, pdfDeflated(head + body, 9));
  packed_.clear();
}

void PdfFile::drop(int number) { offsets_[static_cast<std::size_t>(number - 1)] = 0; }

std::string PdfFile::tableRows(int offsetBytes) {
  // The table is a stream, as the packed dictionaries need: per object its kind (0 free, 1 at an
  // offset, 2 packed), the offset or the stream holding it, and the generation or place in that stream.
  // Each row goes as its difference from the row above (PNG's Up predictor): neighbouring rows differ
  // in a byte or two, which leaves deflate mostly zeros.
  packedIn_.resize(offsets_.size(), {0, 0});
  const std::size_t columns = 1 + static_cast<std::size_t>(offsetBytes) + 2;
  std::string rows;
  std::string above(columns, '\0');
  std::string current;
  const auto row = [&](int kind, std::uint64_t field, unsigned last) {
    current.clear();
    current += static_cast<char>(kind);
    for (int shift = 8 * (offsetBytes - 1); shift >= 0; shift -= 8)
      current += static_cast<char>((field >> shift) & 0xFF);
    current += static_cast<char>((last >> 8) & 0xFF);
    current += static_cast<char>(last & 0xFF);
    rows += '\2';  // the row's filter: Up
    for (std::size_t i = 0; i < columns; ++i) rows += static_cast<char>(current[i] - above[i]);
    above.swap(current);
  };
  // Numbers reserved and never used are free, linked from object 0 in order.
  const auto nextFree = [this](std::size_t after) {
    for (std::size_t n = after + 1; n <= offsets_.size(); ++n)
      if (offsets_[n - 1] == 0 && packedIn_[n - 1].first == 0) return n;
    return std::size_t{0};
  };
  row(0, nextFree(0), 0xFFFF);
  for (std::size_t n = 1; n <= offsets_.size(); ++n) {
    if (packedIn_[n - 1].first != 0) {
      row(2, static_cast<std::uint64_t>(packedIn_[n - 1].first),
          static_cast<unsigned>(packedIn_[n - 1].second));
    } else if (offsets_[n - 1] != 0) {
      row(1, offsets_[n - 1], 0);
    } else {
      row(0, nextFree(n), 1);
    }
  }
  return rows;
}

void PdfFile::end(int root, int info) {
  writeDeferred();
  writeObjectStream();
  // Flushed, so the checksums cover every byte before the cross-reference table.
  flush();
  const std::uint64_t xref = written_;
  // The file's identity, made from its bytes: identical files have it identical.
  char id[40];
  std::snprintf(id, sizeof id, "%08X%08X%016llX", crc_, adler_, static_cast<unsigned long long>(written_));
  const int table = reserve();
  offsets_[static_cast<std::size_t>(table - 1)] = xref;
  const int offsetBytes = xref > 0xFFFFFFFFull ? 8 : 4;
  const std::size_t columns = 1 + static_cast<std::size_t>(offsetBytes) + 2;
  const std::string packedRows = pdfDeflated(tableRows(offsetBytes), 9);
  std::string s;
  put(s, table);
  s += " 0 obj\n<< /Type /XRef /Size ";
  put(s, static_cast<long long>(offsets_.size()) + 1);
  s += " /W [1 ";
  put(s, offsetBytes);
  s += " 2] /Root ";
  appendRef(s, root);
  s += " /Info ";
  appendRef(s, info);
  s += " /ID [<";
  s += id;
  s += "> <";
  s += id;
  s += ">] /Filter /FlateDecode /DecodeParms << /Columns ";
  put(s, static_cast<long long>(columns));
  s += " /Predictor 12 >> /Length ";
  put(s, static_cast<long long>(packedRows.size()));
  s += " >>\nstream\n";
  s += packedRows;
  s += "\nendstream\nendobj\nstartxref\n";
  put(s, static_cast<long long>(xref));
  s += "\n%%EOF\n";
  out_.write(s);

  open_ = false;
  written_ = 0;
  crc_ = 0;
  adler_ = 1;
  offsets_.clear();
  packedIn_.clear();
}

}  // namespace kirune
