#include "platform/posix/wide_conversion.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <map>

#include "platform/unicode_units.h"

namespace posix {

namespace {

using platform::AppendUtf16;
using platform::AppendUtf8;

// Asked for every name converted: by the length first, so that a charset
// that is none of them costs no comparison of its bytes.
bool IsUtf8(const std::string& charset) {
  switch (charset.size()) {
    case 5: return charset == "UTF-8" || charset == "utf-8";
    case 4: return charset == "UTF8" || charset == "utf8";
    default: return false;
  }
}

// The length of the valid UTF-8 sequence at |at|, 0 when none begins there.
std::size_t Utf8SequenceLength(const char* bytes, std::size_t size,
                               std::size_t at, char32_t& code) {
  unsigned char first = static_cast<unsigned char>(bytes[at]);
  std::size_t length;
  char32_t minimum;
  if (first < 0x80) {
    code = first;
    return 1;
  } else if (first >= 0xC2 && first <= 0xDF) {
    length = 2, code = first & 0x1F, minimum = 0x80;
  } else if (first >= 0xE0 && first <= 0xEF) {
    length = 3, code = first & 0x0F, minimum = 0x800;
  } else if (first >= 0xF0 && first <= 0xF4) {
    length = 4, code = first & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  if (at + length > size) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    unsigned char next = static_cast<unsigned char>(bytes[at + i]);
    if ((next & 0xC0) != 0x80) return 0;
    code = (code << 6) | (next & 0x3F);
  }
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000))
    return 0;
  return length;
}

// ISO-8859-1 gives every byte the character of the same number: converted
// here, without iconv, since the C locale's names take that way.
bool IsLatin1(const std::string& charset) {
  switch (charset.size()) {
    case 10: return charset == "ISO-8859-1";
    case 9: return charset == "ISO8859-1";
    case 6: return charset == "LATIN1";
    default: return false;
  }
}

// The iconv descriptors of one thread, per direction and charset, opened
// on first use and closed when the thread ends: a descriptor holds the
// state of a conversion, so no two threads may share one.
class Converters {
 public:
  ~Converters() {
    for (auto& converter : converters_)
      if (converter.second != reinterpret_cast<iconv_t>(-1))
        iconv_close(converter.second);
  }
  iconv_t Get(const std::string& to, const std::string& from) {
    std::string key = to + "<" + from;
    auto found = converters_.find(key);
    if (found != converters_.end()) return found->second;
    iconv_t converter = iconv_open(to.c_str(), from.c_str());
    converters_[key] = converter;
    return converter;
  }

 private:
  std::map<std::string, iconv_t> converters_;
};

iconv_t Converter(const std::string& to, const std::string& from) {
  thread_local Converters converters;
  return converters.Get(to, from);
}

// Whether |code| is a byte's escape that BytesFromWide gives back: any byte
// but a NUL and a slash, which no name holds.
bool IsByteEscape(char32_t code) {
  return code > 0xDC00 && code < 0xDD00 && code != 0xDC00 + u'/';
}

// Asked of every unit of every name listed: U+0001-U+001F and
// " * ? < > \ |, by comparisons alone.
bool NeedsSystemName(char16_t unit) {
  return (unit < 0x20) | (unit == u'"') | (unit == u'*') | (unit == u'?') |
         ((unit | 2) == u'>') |         // < and >
         ((unit & 0xFFDF) == u'\\');    // \ and |
}

// Whether any of the |size| units at |units| needs a system name. Two
// accumulators of unsigned, not one bool: GCC otherwise merges the
// comparisons into a bit test of 64-bit words and leaves the loop a unit
// a step; this way it takes 8 units at a time.
bool AnyNeedsSystemName(const char16_t* units, std::size_t size) {
  unsigned low = 0;
  unsigned marks = 0;
  for (std::size_t at = 0; at < size; ++at) {
    unsigned unit = units[at];
    low |= (unit < 0x20) | (unit == u'"') | (unit == u'*');
    marks |= (unit == u'?') | ((unit | 2) == u'>') |
             ((unit & 0xFFDF) == u'\\');
  }
  return (low | marks) != 0;
}

// Converts one character's bytes with |converter|; false when it refuses.
bool ConvertPiece(iconv_t converter, const char* data, std::size_t size,
                  char* out, std::size_t& out_size) {
  if (converter == reinterpret_cast<iconv_t>(-1)) return false;
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  char* in = const_cast<char*>(data);
  std::size_t in_left = size;
  char* at = out;
  std::size_t out_left = out_size;
  if (iconv(converter, &in, &in_left, &at, &out_left) == static_cast<std::size_t>(-1) ||
      in_left != 0)
    return false;
  out_size = out_size - out_left;
  return true;
}

}  // namespace

void AssignWideFromBytes(const char* bytes, std::size_t size,
                         const std::string& charset, std::u16string& wide) {
  // Most names are ASCII throughout, their own units in every charset:
  // those are widened in one step, without a check of room for each.
  unsigned high = 0;
  for (std::size_t at = 0; at < size; ++at)
    high |= static_cast<unsigned char>(bytes[at]);
  std::size_t ascii = size;
  if (high >= 0x80) {
    ascii = 0;
    while (static_cast<unsigned char>(bytes[ascii]) < 0x80) ++ascii;
  }
  wide.resize(ascii);
  for (std::size_t at = 0; at < ascii; ++at)
    wide[at] = static_cast<char16_t>(bytes[at]);
  if (ascii == size) return;
  // The rest converted after the ASCII units, which every branch keeps.
  if (IsLatin1(charset)) {
    for (std::size_t at = ascii; at < size; ++at)
      wide += static_cast<char16_t>(static_cast<unsigned char>(bytes[at]));
    return;
  }
  if (IsUtf8(charset)) {
    for (std::size_t at = ascii; at < size;) {
      unsigned char byte = static_cast<unsigned char>(bytes[at]);
      if (byte < 0x80) {  // the common case first
        wide += static_cast<char16_t>(byte);
        ++at;
        continue;
      }
      char32_t code = 0;
      std::size_t length = Utf8SequenceLength(bytes, size, at, code);
      if (length == 0) {
        wide += static_cast<char16_t>(0xDC00 + byte);
        ++at;
      } else {
        AppendUtf16(wide, code);
        at += length;
      }
    }
    return;
  }
  iconv_t converter = Converter("UTF-32LE", charset);
  for (std::size_t at = ascii; at < size;) {
    unsigned char byte = static_cast<unsigned char>(bytes[at]);
    if (byte < 0x80) {
      wide += static_cast<char16_t>(byte);
      ++at;
      continue;
    }
    // A character of one or two bytes: try the pair first.
    bool done = false;
    for (std::size_t length : {std::size_t{2}, std::size_t{1}}) {
      if (at + length > size) continue;
      char out[8];
      std::size_t out_size = sizeof out;
      if (ConvertPiece(converter, bytes + at, length, out, out_size) &&
          out_size == 4) {
        char32_t code = static_cast<unsigned char>(out[0]) |
                        static_cast<unsigned char>(out[1]) << 8 |
                        static_cast<unsigned char>(out[2]) << 16 |
                        static_cast<char32_t>(static_cast<unsigned char>(out[3])) << 24;
        AppendUtf16(wide, code);
        at += length;
        done = true;
        break;
      }
    }
    if (!done) {
      wide += static_cast<char16_t>(0xDC00 + byte);
      ++at;
    }
  }
}

std::u16string WideFromBytes(const std::string& bytes,
                             const std::string& charset) {
  std::u16string wide;
  wide.reserve(bytes.size());
  AssignWideFromBytes(bytes.data(), bytes.size(), charset, wide);
  return wide;
}

std::string BytesFromWide(const std::u16string& text,
                          const std::string& charset, bool escapes_to_bytes,
                          bool* lossless) {
  std::string bytes;
  // Most names are ASCII throughout: those units are their own bytes in
  // every charset.
  std::size_t ascii = 0;
  while (ascii < text.size() && text[ascii] < 0x80) ++ascii;
  bytes.assign(text.begin(), text.begin() + ascii);
  if (ascii == text.size()) {
    if (lossless != nullptr) *lossless = true;
    return bytes;
  }
  bool whole = true;
  bool utf8 = IsUtf8(charset);
  bool latin1 = IsLatin1(charset);
  iconv_t converter =
      utf8 || latin1 ? nullptr : Converter(charset, "UTF-32LE");
  for (std::size_t at = ascii; at < text.size();) {
    std::size_t start = at;
    char32_t code = platform::NextCodePoint(text, at);
    if (code < 0x80) {
      bytes += static_cast<char>(code);
    } else if (platform::IsSurrogate(code)) {
      if (escapes_to_bytes && IsByteEscape(code)) {
        bytes += static_cast<char>(code - 0xDC00);
      } else {
        bytes += '?';
        whole = false;
      }
    } else if (utf8) {
      AppendUtf8(bytes, code);
    } else if (latin1) {
      if (code < 0x100) {
        bytes += static_cast<char>(code);
      } else {
        bytes += '?';
        whole = false;
      }
    } else {
      char in[4] = {static_cast<char>(code & 0xFF),
                    static_cast<char>((code >> 8) & 0xFF),
                    static_cast<char>((code >> 16) & 0xFF),
                    static_cast<char>((code >> 24) & 0xFF)};
      char out[8];
      std::size_t out_size = sizeof out;
      // iconv converts some characters to look-alikes (CP932 gives a yen
      // sign the backslash's byte): only bytes that convert back to the
      // same character count.
      if (ConvertPiece(converter, in, 4, out, out_size) &&
          WideFromBytes(std::string(out, out_size), charset) ==
              std::u16string(text, start, at - start)) {
        bytes.append(out, out_size);
      } else {
        // One "?" per UTF-16 unit, as Windows converts: a character beyond
        // the BMP gives two.
        bytes.append(at - start, '?');
        whole = false;
      }
    }
  }
  if (lossless != nullptr) *lossless = whole;
  return bytes;
}

std::u16string SystemNameOf(const std::u16string& name) {
  const char16_t* units = name.data();
  std::size_t size = name.size();
  if (!AnyNeedsSystemName(units, size)) return std::u16string();
  std::size_t first = 0;
  while (!NeedsSystemName(units[first])) ++first;
  std::u16string system = name;
  for (std::size_t at = first; at < system.size(); ++at)
    if (NeedsSystemName(system[at]))
      system[at] = static_cast<char16_t>(0xDC00 + system[at]);
  return system;
}

}  // namespace posix
