// The size and last-write time columns. Each field makes its own lookup of
// the file, so it shows the file as it is when its line is written.
#ifndef DIRSWEEP_LISTING_FILE_FIELDS_H_
#define DIRSWEEP_LISTING_FILE_FIELDS_H_

#include <cstdint>
#include <string>

namespace listing {

// Reads the locale's digit-grouping symbol; once, at start-up.
void InitializeDigitGroupSymbol();
// The symbol between groups of three digits; the byte 0 for none.
char DigitGroupSymbol();
void SetDigitGroupSymbol(char symbol);

// |value| in decimal with the grouping symbol between groups of three.
std::string FormatGroupedNumber(std::int64_t value);

// The size of the file at |path| (0 when no file is found there) as
// grouped digits, without alignment.
std::string SizeText(const std::string& path);
// SizeText right-aligned to the size width.
std::string SizeField(const std::string& path);

// The file's last-write time in local time as an MS-DOS date (high 16
// bits) and time (low 16 bits); -1 when it has none: no file is found, it
// is a directory, or its local time lies outside 1980 to 2107.
std::int32_t LastWriteStamp(const std::string& path);
// A stamp as yyyy/mm/dd hh:mm:ss; "----/--/-- --:--:--" for -1.
std::string StampText(std::int32_t stamp);
// StampText of the file's LastWriteStamp.
std::string TimeField(const std::string& path);

}  // namespace listing

#endif  // DIRSWEEP_LISTING_FILE_FIELDS_H_
