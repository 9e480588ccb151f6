#include "server/request_log.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace kirune::serve {
namespace {

std::string utcNow() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  char text[40];
  const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
  (void)std::snprintf(text + n, sizeof text - n, ".%03dZ", static_cast<int>(ms));
  return text;
}

// Characters that valid UTF-8 can carry and that still break or disguise a line where it is read: C1
// controls (U+0080-009F, NEL among them), the line and paragraph separators U+2028/2029, and the
// bidirectional overrides and isolates U+202A-202E, U+2066-2069, which turn the text after them around.
// Each byte of them as %XX, as the other unsafe bytes are.
std::string escapeInvisible(const std::string& line) {
  std::string out;
  out.reserve(line.size());
  const auto byte = [&](std::size_t i) { return i < line.size() ? static_cast<unsigned char>(line[i]) : 0; };
  for (std::size_t i = 0; i < line.size();) {
    std::size_t n = 0;
    if (byte(i) == 0xC2 && byte(i + 1) >= 0x80 && byte(i + 1) <= 0x9F) n = 2;
    if (byte(i) == 0xE2 && byte(i + 1) == 0x80 && byte(i + 2) >= 0xA8 && byte(i + 2) <= 0xAE) n = 3;
    if (byte(i) == 0xE2 && byte(i + 1) == 0x81 && byte(i + 2) >= 0xA6 && byte(i + 2) <= 0xA9) n = 3;
    if (n == 0) {
      out += line[i++];
      continue;
    }
    for (std::size_t k = 0; k < n; ++k) {
      char hex[4];
      (void)std::snprintf(hex, sizeof hex, "%%%02X", byte(i + k));
      out += hex;
    }
    i += n;
  }
  return out;
}

}  // namespace

RequestLog::RequestLog(double perSecond, double burst)
    : perSecond_(perSecond), burst_(burst), tokens_(burst), refilled_(std::chrono::steady_clock::now()) {}

void RequestLog::write(const std::string& line) {
  const std::lock_guard lock(mutex_);
  const auto now = std::chrono::steady_clock::now();
  tokens_ = std::min(burst_, tokens_ + std::chrono::duration<double>(now - refilled_).count() * perSecond_);
  refilled_ = now;
  // The note of lines left out is a line too, and counts against the rate.
  const double cost = skipped_ > 0 ? 2 : 1;
  if (tokens_ < cost) {
    ++skipped_;
    return;
  }
  tokens_ -= cost;
  std::string out;
  if (skipped_ > 0) {
    out = utcNow() + " kirune-serve: 多すぎるため " + std::to_string(skipped_) + " 行を記録しませんでした\n";
    skipped_ = 0;
  }
  out += utcNow() + " " + escapeInvisible(line) + "\n";
  // One write per line, so lines from several threads never mix.
  // A journal that cannot be written has nowhere to say so.
  (void)std::fwrite(out.data(), 1, out.size(), stderr);
  (void)std::fflush(stderr);
}

}  // namespace kirune::serve
