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
  if (ShowsUtf8()) return Utf8FromWide(text);
  bool lossless = true;
  return platform::ToAnsi(text, lossless);
}

bool FitsCodePage(const WideText& text) {
  if (ShowsUtf8()) return true;
  bool lossless = true;
  platform::ToAnsi(text, lossless);
  return lossless;
}

WideText WideFromAscii(const std::string& text) {
  return WideText(text.begin(), text.end());
}

WideText StripTrailingBackslashes(const WideText& path) {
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
