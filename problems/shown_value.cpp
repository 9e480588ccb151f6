/*
 * Rewrites arbitrary bytes as bounded, well-formed UTF-8 for quoting. shownValue walks the text
 * one character at a time and asks utf8SequenceLength for the length of the next well-formed
 * character. It copies that character, or writes kReplacement for one bad byte, and stops after
 * kShownCharacters characters.
 */
#include "problems/shown_value.h"

namespace kirune {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The length of the well-formed UTF-8 character `text` starts with, 0 when it starts with none: no
// overlong form, no surrogate, nothing beyond U+10FFFF.
std::size_t utf8SequenceLength(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  char32_t code = 0;
  char32_t least = 0;
  // Leads C0 and C1 could only start overlong two-byte forms, so the range begins at C2; `least`
  // catches overlong three- and four-byte forms, e.g. E0 80 80 decodes to 0, below 0x800, and is
  // refused.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07, least = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text counts as malformed.
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i) & 0x3F);
  }
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

std::string shownValue(std::string_view text) {
  std::string shown;
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++characters) {
    // The check runs only while another character remains, so a text of exactly kShownCharacters
    // characters comes back without the ellipsis.
    if (characters == kShownCharacters) return shown + "…";
    const std::size_t length = utf8SequenceLength(text.substr(i));
    shown += length == 0 ? kReplacement : text.substr(i, length);
    // A bad byte advances by one, so the byte after it is tried as a lead again rather than
    // swallowed.
    i += length == 0 ? 1 : length;
  }
  return shown;
}

}  // namespace kirune
