// The program's texts on a terminal: the listing is already in the
// locale's charset, but the help, the report and the notice hold texts of
// code page 932 whatever the locale.
#ifndef DIRSWEEP_PLATFORM_POSIX_TERMINAL_TEXT_H_
#define DIRSWEEP_PLATFORM_POSIX_TERMINAL_TEXT_H_

#include <cstddef>
#include <string>

#include "platform/platform.h"

namespace posix {

// Whether |fd| is a terminal (false for -1).
bool IsTerminal(int fd);

// The |count| texts as a terminal in the charset |codeset| (an iconv name)
// shows them: each 932 text converted into it, "?" for every character it
// lacks, the other texts as they are.
std::string TerminalBytes(const platform::PagedText* texts, std::size_t count,
                          const std::string& codeset);

}  // namespace posix

#endif  // DIRSWEEP_PLATFORM_POSIX_TERMINAL_TEXT_H_
