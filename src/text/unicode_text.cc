#include "text/unicode_text.h"

#include <algorithm>
#include <iterator>

namespace text {

namespace {

struct CodePointRange {
  char32_t first;
  char32_t last;
};

#include "text/display_width_table.inc"

template <std::size_t N>
bool InRanges(const CodePointRange (&ranges)[N], char32_t code) {
  const CodePointRange* found = std::upper_bound(
      std::begin(ranges), std::end(ranges), code,
      [](char32_t value, const CodePointRange& range) {
        return value < range.first;
      });
  return found != std::begin(ranges) && code <= (found - 1)->last;
}

std::size_t ColumnsOf(char32_t code) {
  if (code < 0x300) return 1;  // ASCII and Latin-1: never wide or combining
  if (InRanges(kZeroWidth, code)) return 0;
  return InRanges(kDoubleWidth, code) ? 2 : 1;
}

bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit < 0xDC00; }
bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit < 0xE000; }

// The code point at |at| of |text|, stepping past it; a lone surrogate is
// U+FFFD.
char32_t NextCodePoint(const std::u16string& text, std::size_t& at) {
  char32_t unit = text[at++];
  if (IsHighSurrogate(unit) && at < text.size() &&
      IsLowSurrogate(text[at]))
    return 0x10000 + ((unit - 0xD800) << 10) + (text[at++] - 0xDC00);
  if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) return 0xFFFD;
  return unit;
}

void AppendUtf16(std::u16string& out, char32_t code) {
  if (code < 0x10000) {
    out += static_cast<char16_t>(code);
  } else {
    code -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (code >> 10));
    out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
  }
}

}  // namespace

std::string Utf8FromWide(const std::u16string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  for (std::size_t at = 0; at < text.size();) {
    char32_t code = NextCodePoint(text, at);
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
  return out;
}

std::size_t AppendWideFromUtf8(const std::string& bytes,
                               std::u16string& out) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    unsigned char first = static_cast<unsigned char>(bytes[at]);
    std::size_t length = first < 0x80                    ? 1
                         : first >= 0xC2 && first <= 0xDF ? 2
                         : first >= 0xE0 && first <= 0xEF ? 3
                         : first >= 0xF0 && first <= 0xF4 ? 4
                                                          : 0;
    if (length == 0) {
      out += u'\uFFFD';
      ++at;
      continue;
    }
    if (at + length > bytes.size()) {
      // Cut off at the end, or broken: only the first can be carried over.
      bool continues = true;
      for (std::size_t i = at + 1; i < bytes.size(); ++i)
        continues &= (static_cast<unsigned char>(bytes[i]) & 0xC0) == 0x80;
      if (continues) return bytes.size() - at;
    }
    char32_t code = length == 1 ? first
                    : length == 2 ? first & 0x1F
                    : length == 3 ? first & 0x0F
                                  : first & 0x07;
    std::size_t i = 1;
    for (; i < length && at + i < bytes.size(); ++i) {
      unsigned char next = static_cast<unsigned char>(bytes[at + i]);
      if ((next & 0xC0) != 0x80) break;
      code = (code << 6) | (next & 0x3F);
    }
    if (i < length) {
      out += u'\uFFFD';
      at += i;
      continue;
    }
    AppendUtf16(out, code);
    at += length;
  }
  return 0;
}

std::size_t DisplayColumns(const std::u16string& text) {
  std::size_t columns = 0;
  for (std::size_t at = 0; at < text.size();)
    columns += ColumnsOf(NextCodePoint(text, at));
  return columns;
}

std::size_t DisplayColumnsOfUtf8(const std::string& text) {
  std::u16string wide;
  AppendWideFromUtf8(text, wide);
  return DisplayColumns(wide);
}

}  // namespace text
