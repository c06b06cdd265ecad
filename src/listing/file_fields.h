// The size and last-write time columns, from the data that the directory
// search returned for the file: the file as it was when its directory was
// read.
#ifndef DIRSWEEP_LISTING_FILE_FIELDS_H_
#define DIRSWEEP_LISTING_FILE_FIELDS_H_

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace listing {

// Reads the locale's digit-grouping symbol; once, at start-up.
void InitializeDigitGroupSymbol();
// The symbol between groups of three digits; the byte 0 for none.
char DigitGroupSymbol();
void SetDigitGroupSymbol(char symbol);
// How many columns |text| takes where the listing aligns it: bytes in the
// code page, display columns in UTF-8 (a wide character takes two).
std::size_t ColumnsOf(const std::string& text);
std::size_t ColumnsOf(const std::string& text, const platform::WideText& wide);

// |value| in decimal with the grouping symbol between groups of three.
std::string FormatGroupedNumber(std::int64_t value);

// The size of a file as grouped digits, without alignment (the line
// aligns it, its filling blanks held as a count).
std::string SizeText(std::uint64_t size);

// The last-write time (UTC) of an entry with |attributes| in local time as
// an MS-DOS date (high 16 bits) and time (low 16 bits); -1 when it has
// none: it is a directory, or its local time lies outside 1980 to 2107.
std::int32_t LastWriteStamp(std::uint64_t last_write,
                            std::uint32_t attributes);
// A stamp as yyyy/mm/dd hh:mm:ss; "----/--/-- --:--:--" for -1.
std::string StampText(std::int32_t stamp);
// StampText of the LastWriteStamp of |last_write| and |attributes|.
std::string TimeField(std::uint64_t last_write, std::uint32_t attributes);

}  // namespace listing

#endif  // DIRSWEEP_LISTING_FILE_FIELDS_H_
