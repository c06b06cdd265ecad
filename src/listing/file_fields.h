// The size and last-write time columns, from the data that the directory
// search returned for the file: the file as it was when its directory was
// read.
#ifndef DIRSWEEP_LISTING_FILE_FIELDS_H_
#define DIRSWEEP_LISTING_FILE_FIELDS_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "listing/listed_file.h"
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
// The columns of |file|'s shown name: its bytes where it is plain.
std::size_t NameColumns(const ListedFile& file);
// The columns of |size| bytes of |text|, a size as FormatSize writes it.
std::size_t SizeColumns(const char* text, std::size_t size);

// |value| in decimal with the grouping symbol between groups of three.
std::string FormatGroupedNumber(std::int64_t value);

// Room for any grouped number of FormatGroupedDigits and FormatSize.
constexpr std::size_t kGroupedNumberRoom = 64;
// FormatGroupedNumber into |out|, of kGroupedNumberRoom bytes; returns the
// number of bytes written.
std::size_t FormatGroupedDigits(std::int64_t value, char* out);

// A file's size (|size|, the full 64-bit size) as grouped digits, without
// alignment (the line aligns it, its filling blanks held as a count), into
// |out| of kGroupedNumberRoom bytes; the number of bytes written.
std::size_t FormatSize(std::uint64_t size, char* out);
// The same as a string.
std::string SizeText(std::uint64_t size);

// The last-write time |last_write| (UTC) of a file with |attributes| in
// local time as an MS-DOS date (high 16 bits) and time (low 16 bits); -1
// when it has none: it is a directory, or its local time lies outside 1980
// to 2107.
std::int32_t LastWriteStamp(std::uint64_t last_write,
                            std::uint32_t attributes);
// The length of StampText's texts.
constexpr std::size_t kStampTextSize = 19;
// A stamp as yyyy/mm/dd hh:mm:ss; "----/--/-- --:--:--" for -1.
std::string StampText(std::int32_t stamp);
// StampText into |out|, of kStampTextSize bytes.
void FormatStamp(std::int32_t stamp, char* out);
// StampText of LastWriteStamp(|last_write|, |attributes|).
std::string TimeField(std::uint64_t last_write, std::uint32_t attributes);

}  // namespace listing

#endif  // DIRSWEEP_LISTING_FILE_FIELDS_H_
