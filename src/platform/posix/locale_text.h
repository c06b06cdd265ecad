// The locale's text services as the POSIX backend gives them in the place
// of the Windows code pages: the locale's charset stands for the ANSI code
// page, its letter case and grouping symbol for the Windows locale's.
#ifndef DIRSWEEP_PLATFORM_POSIX_LOCALE_TEXT_H_
#define DIRSWEEP_PLATFORM_POSIX_LOCALE_TEXT_H_

#include <string>

#include "platform/posix/process_state.h"

namespace posix {

// |text| in the charset of |state|; an escaped byte of a name, which is no
// character of it, has no bytes there either. |lossless| as for ToAnsi.
std::string AnsiOf(const std::u16string& text, const ProcessState& state,
                   bool& lossless);

// |text| lower-cased: ASCII letters, and single bytes as the locale
// lower-cases them; the partner of a lead byte is never a letter.
std::string LowerAnsiOf(const std::string& text, const ProcessState& state);

// |text| lower-cased: ASCII letters, and the rest of the BMP as the locale
// lower-cases it (the walk compares names lower-cased, and no finer mapping
// is needed here).
std::u16string LowerWideOf(const std::u16string& text,
                           const ProcessState& state);

// Whether the texts are equal after both are upper-cased unit by unit, as
// the Windows file system compares names: ASCII, and the rest of the BMP
// as the locale upper-cases it.
bool SameUpperCased(const std::u16string& left, const std::u16string& right,
                    const ProcessState& state);

// The locale's grouping symbol asked for with a buffer of two bytes, the
// way the Windows build asks: the count with its terminator, or 0 when the
// symbol needs more room; |first_byte| its first byte. The C and POSIX
// locales have none, and Windows' own default "," stands in.
int GroupingSymbol(const ProcessState& state, char& first_byte);

// The same in UTF-16 units with a buffer of two.
int GroupingSymbolWide(const ProcessState& state, char16_t& first_unit);

}  // namespace posix

#endif  // DIRSWEEP_PLATFORM_POSIX_LOCALE_TEXT_H_
