// Conversions between UTF-16 and the bytes of a charset, for the POSIX
// backend (names on the disk, the locale's "ANSI" text) and for the unit
// tests' fake platform (a code page of the test's choice).
#ifndef DIRSWEEP_PLATFORM_POSIX_WIDE_CONVERSION_H_
#define DIRSWEEP_PLATFORM_POSIX_WIDE_CONVERSION_H_

#include <cstddef>
#include <string>

namespace posix {

// |bytes| of |charset| (an iconv name; "UTF-8" is converted here) as
// UTF-16. A byte that begins no valid sequence becomes the lone surrogate
// U+DC00 + byte, as Python's "surrogateescape" does, so a name that is not
// valid in the charset still spells back to its own bytes. (Bytes below
// 0x80 are ASCII in every charset taken here: the escapes are
// U+DC80-U+DCFF.) ISO-8859-1 is converted here too.
std::u16string WideFromBytes(const std::string& bytes,
                             const std::string& charset);
// WideFromBytes of the |size| bytes at |bytes|, into |wide|, whose storage
// serves again: a search converts every name into one entry.
void AssignWideFromBytes(const char* bytes, std::size_t size,
                         const std::string& charset, std::u16string& wide);

// |text| in |charset|. A lone surrogate U+DC01-U+DCFF gives its byte back
// when |escapes_to_bytes| (U+DC80-U+DCFF as WideFromBytes makes them, the
// rest as SystemNameOf does; never a slash or a NUL), and "?" otherwise;
// every other character that the charset lacks gives "?". |lossless| (if
// given) tells whether nothing became "?".
std::string BytesFromWide(const std::u16string& text,
                          const std::string& charset, bool escapes_to_bytes,
                          bool* lossless = nullptr);

// The name by which the system reaches the entry |name| (as WideFromBytes
// gives it) again when |name| cannot stand in a Windows path: each unit
// that a path takes for a separator or refuses (U+0001-U+001F and
// \ * ? " < > |) becomes the lone surrogate U+DC00 + unit, which
// WideFromBytes never gives (ASCII bytes are valid in every charset taken
// here) and BytesFromWide gives back as that byte. Empty when |name|
// serves as it is.
std::u16string SystemNameOf(const std::u16string& name);

}  // namespace posix

#endif  // DIRSWEEP_PLATFORM_POSIX_WIDE_CONVERSION_H_
