// Byte strings in the ANSI code page and the double-byte rules that every
// scan for a backslash, colon or full stop goes through. Positions are
// 1-based where a function says "position"; 0 means "not found".
#ifndef DIRSWEEP_TEXT_BYTE_TEXT_H_
#define DIRSWEEP_TEXT_BYTE_TEXT_H_

#include <cstddef>
#include <string>

namespace text {

// Fixes the set of lead bytes from the platform's ANSI code page. Called
// once at start-up; the unit tests call it again after changing the fake
// code page.
void InitializeLeadBytes();
// Makes no byte a lead byte, as for UTF-8 text.
void ForgetLeadBytes();
// Whether |byte| begins a double-byte character; false for every byte of a
// single-byte code page.
bool IsLeadByte(unsigned char byte);
bool HasLeadBytes();

// Whether the byte at |index| (from 0) is the second byte of a double-byte
// character: false for index 0 and for a NUL byte; otherwise true when an
// odd number of lead bytes stands right before it.
bool IsTrailByte(const std::string& text, std::size_t index);

// The 1-based position of the first occurrence of |needle| in |text| that
// does not start on a trail byte; 0 when either is empty or none exists.
std::size_t MbcsPos(const std::string& needle, const std::string& text);

// |text| lower-cased by the code page's own mapping.
std::string ToLowerAnsi(const std::string& text);

// |text| with blanks in front (PadLeft) or after it (PadRight) up to
// |width| bytes; never cut, unchanged for a width not above its length.
std::string PadLeft(const std::string& text, long long width);
std::string PadRight(const std::string& text, long long width);

// How many filling blanks bring |length| bytes up to |width|: 0 when the
// width is not above the length.
std::size_t FillingBlanks(std::size_t length, long long width);

}  // namespace text

#endif  // DIRSWEEP_TEXT_BYTE_TEXT_H_
