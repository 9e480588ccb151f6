#include "render/decimal_text.h"

#include <cstdio>
#include <string_view>

namespace kirune {

void appendDecimal(std::string& out, double v, int decimals) {
  // Not std::to_chars: not every standard library has it for floating point (WebAssembly's does not).
  char small[64];
  const int n = std::snprintf(small, sizeof small, "%.*f", decimals, v);
  if (n <= 0) return;
  std::string large;
  if (static_cast<std::size_t>(n) >= sizeof small) {  // a huge number, or many places
    large.resize(static_cast<std::size_t>(n) + 1);
    (void)std::snprintf(large.data(), large.size(), "%.*f", decimals, v);
  }
  const std::string_view b = large.empty() ? std::string_view(small, static_cast<std::size_t>(n))
                                           : std::string_view(large.data(), static_cast<std::size_t>(n));
  std::string text;
  bool point = false;
  for (const char c : b) {
    if ((c >= '0' && c <= '9') || c == '-') {
      text += c;
    } else if (!point) {  // the locale's decimal point, one byte or several
      text += '.';
      point = true;
    }
  }
  if (point) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  if (text == "-0") text = "0";
  out += text;
}

}  // namespace kirune
