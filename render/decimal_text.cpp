#include "render/decimal_text.h"

#include <cstdio>

namespace kirune {

void appendDecimal(std::string& out, double v, int decimals) {
  // Not std::to_chars: not every standard library has it for floating point (WebAssembly's does not).
  char b[352];
  const int n = std::snprintf(b, sizeof b, "%.*f", decimals, v);
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof b) return;
  std::string text;
  bool point = false;
  for (int i = 0; i < n; ++i) {
    const char c = b[i];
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
