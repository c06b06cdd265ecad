/*
 * Converts between UTF-8 and UTF-16 and measures text in terminal columns. Both directions walk
 * the text with an index that each decoding step moves on, and put U+FFFD for a lone surrogate or
 * a broken sequence. Widths are looked up per code point in two range tables, and UTF-8 is made
 * wide before it is measured.
 */
#include "text/unicode_text.h"

#include <algorithm>
#include <iterator>

#include "platform/unicode_units.h"

namespace text {

namespace {

struct CodePointRange {
  char32_t first;
  char32_t last;
};

#include "text/display_width_table.inc"

template <std::size_t N>
bool InRanges(const CodePointRange (&ranges)[N], char32_t code) {
  // The search gives the first range that starts after the code, so only the one before it can
  // hold the code. This needs ranges sorted and not overlapping, with an inclusive last.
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

// The code point at |at| of |text|, stepping past it; a lone surrogate is
// U+FFFD.
char32_t NextCodePoint(const std::u16string& text, std::size_t& at) {
  char32_t code = platform::NextCodePoint(text, at);
  return platform::IsSurrogate(code) ? 0xFFFD : code;
}

}  // namespace

std::string Utf8FromWide(const std::u16string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  for (std::size_t at = 0; at < text.size();) {
    platform::AppendUtf8(out, NextCodePoint(text, at));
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
    // Too few bytes remain: E6 97 at the end returns 2, but E6 78 is already broken and goes on to
    // the replacement below.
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
      // E6 97 A5 gives 6, then 0x197, then 0x65E5.
      code = (code << 6) | (next & 0x3F);
    }
    // Resuming at the byte that broke the sequence, not after it, keeps that byte: E6 78 gives
    // U+FFFD and then "x".
    if (i < length) {
      out += u'\uFFFD';
      at += i;
      continue;
    }
    platform::AppendUtf16(out, code);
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
  // The count of undecoded bytes is dropped, so a sequence cut off at the end takes no columns.
  AppendWideFromUtf8(text, wide);
  return DisplayColumns(wide);
}

}  // namespace text
