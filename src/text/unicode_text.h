// UTF-8 and UTF-16 on their own terms: conversion between the two and the
// number of terminal columns a text takes.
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

}  // namespace text

#endif  // DIRSWEEP_TEXT_UNICODE_TEXT_H_
