/*
 * Turns wide text into the bytes that are shown, and trims paths on UTF-16 units. Three shared
 * values steer it: the chosen encoding, whether the ANSI page is UTF-8, and whether output is a
 * console. SetShownEncoding also replaces the lead-byte table, so byte scans follow the encoding
 * of the shown text.
 */
#include "text/wide_text.h"

#include "text/byte_text.h"
#include "text/unicode_text.h"

namespace text {

namespace {

ShownEncoding shown_encoding = ShownEncoding::kAnsi;
bool ansi_is_utf8 = false;
bool shown_on_console = false;

}  // namespace

void SetShownEncoding(ShownEncoding encoding) {
  shown_encoding = encoding;
  // Kept until the next call, so ShowsUnicode does not notice a code page that changes in between.
  ansi_is_utf8 = platform::AnsiCodePage() == platform::kUtf8CodePage;
  if (encoding == ShownEncoding::kUtf8)
    ForgetLeadBytes();
  else
    InitializeLeadBytes();
}

bool ShowsUtf8() { return shown_encoding == ShownEncoding::kUtf8; }

void SetShownOnConsole(bool console) { shown_on_console = console; }

bool ShowsUnicode() { return ShowsUtf8() || ansi_is_utf8 || shown_on_console; }

WideText MaskUnicodeOnlyControls(const WideText& name) {
  WideText masked = name;
  if (!ShowsUnicode()) return masked;
  for (char16_t& unit : masked)
    if (IsUnicodeOnlyControl(unit)) unit = u'?';
  return masked;
}

std::string Shown(const WideText& text) {
  std::string shown;
  AppendShown(text, shown);
  return shown;
}

void AppendShown(const WideText& text, std::string& shown) {
  // ASCII is its own bytes in UTF-8 and in every code page that can be the
  // ANSI one; most names are ASCII alone, and need no conversion.
  std::size_t start = shown.size();
  // Room for one byte per unit is made before the pointer is taken, since resizing can move the
  // buffer.
  shown.resize(start + text.size());
  char* out = &shown[0] + start;
  for (char16_t unit : text) {
    if (unit >= 0x80) {
      // Drops the units copied so far, leaving the caller's text, then converts the whole text at
      // once, so surrogate pairs stay together.
      shown.resize(start);
      if (ShowsUtf8()) {
        shown += Utf8FromWide(text);
      } else {
        bool lossless = true;
        shown += platform::ToAnsi(text, lossless);
      }
      return;
    }
    *out++ = static_cast<char>(unit);
  }
}

bool FitsCodePage(const WideText& text) {
  if (ShowsUtf8()) return true;
  bool lossless = true;
  // Converted only for the flag; the bytes are dropped.
  platform::ToAnsi(text, lossless);
  return lossless;
}

WideText WideFromAscii(const std::string& text) {
  return WideText(text.begin(), text.end());
}

WideText StripTrailingBackslashes(const WideText& path) {
  // No trail-byte check is needed: a UTF-16 unit equal to a backslash is never half of a
  // character.
  std::size_t end = path.size();
  while (end > 0 && path[end - 1] == u'\\') --end;
  return path.substr(0, end);
}

WideText WithTrailingBackslash(const WideText& path) {
  return StripTrailingBackslashes(path) + u'\\';
}

WideText FullPath(const WideText& path) {
  return platform::FullPathName(path);
}

WideText TrimmedPattern(const WideText& pattern) {
  std::size_t end = pattern.size();
  while (end > 0 && (pattern[end - 1] == u' ' || pattern[end - 1] == u'.'))
    --end;
  return pattern.substr(0, end);
}

}  // namespace text
