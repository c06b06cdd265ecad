// Windows path forms worked out on text alone, the way Wine's path
// functions do it, so that the POSIX backend expands and normalizes paths
// exactly like the Windows build running under Wine.
#ifndef DIRSWEEP_PLATFORM_POSIX_DOS_PATH_H_
#define DIRSWEEP_PLATFORM_POSIX_DOS_PATH_H_

#include <string>

#include "platform/posix/name_rules.h"

namespace posix {

// The absolute form of |path| (GetFullPathName): resolved against
// |current_directory|, an absolute path ending with one backslash; "/"
// turned into "\", doubled backslashes, "." and ".." collapsed, trailing
// dots and blanks dropped, device names such as NUL made "\\.\NUL", a Unix
// path made a path on drive Z:. Empty for an empty or all-blank path. No
// length limit is applied here. A double-byte character of |rules| is one
// character: its second byte never separates.
std::string FullDosPath(const std::string& path,
                        const std::string& current_directory,
                        const TextRules& rules);

// Whether the last component of |path| names a DOS device (CON, PRN, AUX,
// NUL, COM1-9, LPT1-9, with any extension).
bool IsDosDeviceName(const std::string& path, const TextRules& rules);

}  // namespace posix

#endif  // DIRSWEEP_PLATFORM_POSIX_DOS_PATH_H_
