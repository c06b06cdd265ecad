// Wide (UTF-16) names and paths, and their conversion into the text that
// the program shows. The file system is always reached by the wide text;
// what is shown is derived from it, never the other way round.
#ifndef DIRSWEEP_TEXT_WIDE_TEXT_H_
#define DIRSWEEP_TEXT_WIDE_TEXT_H_

#include <string>

#include "platform/platform.h"

namespace text {

using platform::WideText;

// The encoding of what the program shows: the ANSI code page, or UTF-8
// (with /U), in which no byte is the lead byte of a pair.
enum class ShownEncoding { kAnsi, kUtf8 };
void SetShownEncoding(ShownEncoding encoding);
bool ShowsUtf8();

// Notes whether standard output is a console, which is given the shown
// text as UTF-16 (the POSIX backend: a terminal); set before any name is
// shown, and only then, as the walk's readers read it.
void SetShownOnConsole(bool console);
// Whether names reach the output as Unicode, so that a character for which
// IsUnicodeOnlyControl holds is shown as "?": with /U, where the ANSI code
// page is UTF-8 (the native build in a UTF-8 charset), or on a console.
// Elsewhere the ANSI code page's conversion decides, as for any character.
bool ShowsUnicode();
// |name| with each character for which IsUnicodeOnlyControl holds as "?"
// where ShowsUnicode(), judged on its UTF-16 units before any conversion
// (as bytes 0x80-0x9F are lead bytes in 932 and letters in 1252); |name|
// as it is elsewhere.
WideText MaskUnicodeOnlyControls(const WideText& name);

// |text| as the program shows it: in the ANSI code page, a character that
// the page lacks as "?"; or in UTF-8, whole.
std::string Shown(const WideText& text);
// Appends Shown(|text|) to |shown|.
void AppendShown(const WideText& text, std::string& shown);
// Whether every character of |text| has its own bytes in the shown
// encoding (always so in UTF-8).
bool FitsCodePage(const WideText& text);

// |text| (ASCII) as wide text.
WideText WideFromAscii(const std::string& text);

// |path| without its trailing backslashes, and ending in exactly one.
WideText StripTrailingBackslashes(const WideText& path);
WideText WithTrailingBackslash(const WideText& path);

// The absolute form of |path| as the system expands it; empty on failure.
WideText FullPath(const WideText& path);

// |pattern| as the system's path rules trim a last component: without
// trailing blanks and full stops.
WideText TrimmedPattern(const WideText& pattern);

}  // namespace text

#endif  // DIRSWEEP_TEXT_WIDE_TEXT_H_
