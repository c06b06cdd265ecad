// Path operations on directory texts, aware of double-byte characters: a
// trail byte 0x5C is never taken for a backslash.
#ifndef DIRSWEEP_TEXT_PATH_TEXT_H_
#define DIRSWEEP_TEXT_PATH_TEXT_H_

#include <string>

namespace text {

// |path| without any trailing backslashes; a text of backslashes alone
// gives the empty text.
std::string StripTrailingBackslashes(const std::string& path);
// |path| ending in exactly one backslash.
std::string WithTrailingBackslash(const std::string& path);

}  // namespace text

#endif  // DIRSWEEP_TEXT_PATH_TEXT_H_
