// Reads the parameters of a listing run into the settings: the base
// directory, the search file, the options and the order of the columns.
#ifndef DIRSWEEP_MAIN_LISTING_PARAMETERS_H_
#define DIRSWEEP_MAIN_LISTING_PARAMETERS_H_

#include <string>

#include "platform/platform.h"

namespace program {

// Fills the settings from every parameter in order and settles the column
// order. A bad search file, a base directory that does not exist, or
// either of them holding a character outside the code page (which could
// not be shown) ends the run with exit code 99 before anything is written;
// a width too large for 32 bits ends it with the "EConvertError" report.
void ReadListingParameters();

// Parameter |n| without its first two bytes; empty for n < 1.
std::string OptionTail(int n);
// Whether |text| is non-empty and made of the ASCII digits 0-9 alone.
bool IsAllDigits(const std::string& text);
// Whether |text| can be a search file: not empty and free of \ / : , ; " <
// > | (a trail byte of a double-byte character does not count).
bool IsPlainFileName(const std::string& text);
// Whether the absolute |path| names an existing directory.
bool IsExistingDirectory(const platform::WideText& path);
// The value of an all-digit width; raises "EConvertError" above 2147483647.
int ParseWidth(const std::string& digits);

}  // namespace program

#endif  // DIRSWEEP_MAIN_LISTING_PARAMETERS_H_
