#include "platform/posix/terminal_text.h"

#include <iconv.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

namespace posix {

namespace {

bool IsJapaneseLead(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// Whether |codeset| is 932 itself (glibc's SHIFT_JIS differs from it only
// in 0x5C and 0x7E, which the texts use as backslash and tilde).
bool IsCodePage932(const std::string& codeset) {
  std::string upper;
  for (char c : codeset)
    if (c != '-' && c != '_')
      upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper == "SHIFTJIS" || upper == "SJIS" || upper == "CP932" ||
         upper == "WINDOWS31J" || upper == "MSKANJI";
}

// Appends the 932 bytes of |data| converted by |convert|; a character it
// cannot convert (or a charset iconv does not know: |convert| -1) gives
// "?", ASCII always itself.
void AppendConverted(iconv_t convert, const char* data, std::size_t size,
                     std::string& out) {
  const char* in = data;
  std::size_t left = size;
  char buffer[256];
  while (left > 0) {
    auto byte = static_cast<unsigned char>(*in);
    if (convert == reinterpret_cast<iconv_t>(-1)) {
      std::size_t length = IsJapaneseLead(byte) && left > 1 ? 2 : 1;
      out += byte < 0x80 ? static_cast<char>(byte) : '?';
      in += length;
      left -= length;
      continue;
    }
    char* to = buffer;
    std::size_t room = sizeof buffer;
    std::size_t result =
        iconv(convert, const_cast<char**>(&in), &left, &to, &room);
    out.append(buffer, static_cast<std::size_t>(to - buffer));
    if (result != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
    // EILSEQ or EINVAL: a character the charset lacks, or one cut off.
    std::size_t length =
        IsJapaneseLead(static_cast<unsigned char>(*in)) && left > 1 ? 2 : 1;
    out += '?';
    in += length;
    left -= length;
  }
}

}  // namespace

bool IsTerminal(int fd) { return fd >= 0 && isatty(fd) == 1; }

std::string TerminalBytes(const platform::PagedText* texts, std::size_t count,
                          const std::string& codeset) {
  std::string out;
  bool as_they_are = IsCodePage932(codeset);
  iconv_t convert = reinterpret_cast<iconv_t>(-1);
  bool opened = false;
  for (std::size_t i = 0; i < count; ++i) {
    const platform::PagedText& text = texts[i];
    if (as_they_are || text.code_page != platform::kJapaneseCodePage) {
      out.append(text.data, text.size);
      continue;
    }
    if (!opened) convert = iconv_open(codeset.c_str(), "CP932");
    opened = true;
    AppendConverted(convert, text.data, text.size, out);
    if (convert != reinterpret_cast<iconv_t>(-1))
      iconv(convert, nullptr, nullptr, nullptr, nullptr);
  }
  if (convert != reinterpret_cast<iconv_t>(-1)) iconv_close(convert);
  return out;
}

}  // namespace posix
