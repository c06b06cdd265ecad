// Windows path forms worked out on text alone, the way Wine's path
// functions do it, so that the POSIX backend expands and normalizes paths
// exactly like the Windows build running under Wine.
#ifndef DIRSWEEP_PLATFORM_POSIX_DOS_PATH_H_
#define DIRSWEEP_PLATFORM_POSIX_DOS_PATH_H_

#include <string>

namespace posix {

// The absolute form of |path| (GetFullPathNameW): resolved against
// |current_directory|, an absolute path ending with one backslash, whose
// names (on a drive) are kept as the system has them; "/"
// turned into "\", doubled backslashes, "." and ".." collapsed, trailing
// dots and blanks dropped, device names such as NUL made "\\.\NUL", a Unix
// path made a path on drive Z:. Empty for an empty or all-blank path. No
// length limit is applied here.
std::u16string FullDosPath(const std::u16string& path,
                           const std::u16string& current_directory);

// Whether FullDosPath resolves |path| against the current directory: a
// relative path, or one relative to a drive's current directory ("Z:x").
bool NeedsCurrentDirectory(const std::u16string& path);

// Whether the last component of |path| names a DOS device (CON, PRN, AUX,
// NUL, COM1-9, LPT1-9, with any extension).
bool IsDosDeviceName(const std::u16string& path);

}  // namespace posix

#endif  // DIRSWEEP_PLATFORM_POSIX_DOS_PATH_H_
