// The code units of UTF-8 and UTF-16 for one code point, and the code
// point at a place in UTF-16: the one encoding that the POSIX backend (names
// on the disk) and the text layer (what /U shows) both write. It lives
// here, the lowest layer, so that both reach it; inline, so that every
// build has it whichever backend it links.
#ifndef DIRSWEEP_PLATFORM_UNICODE_UNITS_H_
#define DIRSWEEP_PLATFORM_UNICODE_UNITS_H_

#include <cstddef>
#include <string>

namespace platform {

// Whether |code| is a surrogate, the half of a pair or a lone one.
inline bool IsSurrogate(char32_t code) {
  return code >= 0xD800 && code < 0xE000;
}

// The code point at |at| of |text|, stepping past it: a high and a low
// surrogate make one; a lone surrogate stands for itself.
inline char32_t NextCodePoint(const std::u16string& text, std::size_t& at) {
  char32_t unit = text[at++];
  if (unit >= 0xD800 && unit < 0xDC00 && at < text.size() &&
      text[at] >= 0xDC00 && text[at] < 0xE000)
    return 0x10000 + ((unit - 0xD800) << 10) + (text[at++] - 0xDC00);
  return unit;
}

// Appends |code| (at most U+10FFFF) in UTF-8; a surrogate is encoded as
// the three bytes of its number.
inline void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Appends |code| (at most U+10FFFF) in UTF-16: one unit, or a pair of
// surrogates beyond U+FFFF.
inline void AppendUtf16(std::u16string& out, char32_t code) {
  if (code < 0x10000) {
    out += static_cast<char16_t>(code);
  } else {
    code -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (code >> 10));
    out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
  }
}

}  // namespace platform

#endif  // DIRSWEEP_PLATFORM_UNICODE_UNITS_H_
