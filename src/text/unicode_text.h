// UTF-8 and UTF-16 on their own terms: conversion between the two, the
// number of terminal columns a text takes, and the characters that only
// what reads Unicode takes for controls.
#ifndef DIRSWEEP_TEXT_UNICODE_TEXT_H_
#define DIRSWEEP_TEXT_UNICODE_TEXT_H_

#include <cstddef>
#include <string>

namespace text {

// |text| in UTF-8. A lone surrogate (a name that is not valid UTF-16,
// which NTFS allows) becomes U+FFFD; nothing else is ever replaced.
std::string Utf8FromWide(const std::u16string& text);

// Decodes the UTF-8 in |bytes| into |out| (appended). A sequence cut off
// at the end is left undecoded: its length is returned, so the caller can
// carry it over to the next piece. A byte that begins no valid sequence
// becomes U+FFFD.
std::size_t AppendWideFromUtf8(const std::string& bytes,
                               std::u16string& out);

// How many terminal columns |text| takes: East Asian wide and fullwidth
// characters two, combining marks none, every other character one.
std::size_t DisplayColumns(const std::u16string& text);
std::size_t DisplayColumnsOfUtf8(const std::string& text);

// Whether |unit| is a control or a line end only to what reads Unicode: a
// C1 control (U+0080-U+009F: NEL ends a line, CSI starts a terminal's
// control sequence) or the line and paragraph separators U+2028 and
// U+2029, which Unicode line readers split lines at.
constexpr bool IsUnicodeOnlyControl(char16_t unit) {
  return (unit >= 0x80 && unit <= 0x9F) || unit == 0x2028 || unit == 0x2029;
}

}  // namespace text

#endif  // DIRSWEEP_TEXT_UNICODE_TEXT_H_
