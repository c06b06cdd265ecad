// Windows paths and the Unix paths they stand for, as Wine maps them: the
// Unix root is drive Z:, "\" separates, and a name that is not found as
// spelled is looked for again ignoring letter case.
#ifndef DIRSWEEP_PLATFORM_POSIX_UNIX_PATH_H_
#define DIRSWEEP_PLATFORM_POSIX_UNIX_PATH_H_

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/posix/process_state.h"

namespace posix {

// |text| in the disk's bytes, each escaped byte given back; false when a
// character has no bytes in the charset, so no name on the disk holds it.
bool DiskBytes(const std::u16string& text, const NameText& names,
               std::string& bytes);
// DiskBytes of the |size| units at |text|, as a part of a longer text.
bool DiskBytes(const char16_t* text, std::size_t size, const NameText& names,
               std::string& bytes);

// |unix_path| as a path on drive Z:, its slashes made backslashes.
std::u16string DosPathOf(const std::string& unix_path, const NameText& names);

// The process's current directory, however long; empty when it is gone or
// cannot be read.
std::string CurrentUnixDirectory();

// The Unix path, in the disk's bytes, of the absolute Windows path |dos| on
// drive Z: (also in the \\?\ or \\.\ form), its backslashes made slashes
// and the escapes of a system name given back as their bytes. 0, or the
// error code Wine gives: another drive, a share or a device is no path
// here, and a character no name may hold makes an invalid name.
std::uint32_t UnixPathOf(const std::u16string& dos, const NameText& names,
                         std::string& unix_path);

// |unix_path| with every component that does not exist as spelled replaced
// by the first entry in its directory's own order that differs from it only
// in letter case, as Wine takes a directory on a path.
std::string ResolveIgnoringCase(const std::string& unix_path,
                                const TextRules& rules);

// Runs |attempt| (which gives 0 or an errno value) on |unix_path| as it is
// spelled, and once more on its case-blind spelling when some component was
// not found: the walk's own paths are spelled as on the disk, so they cost
// nothing more.
template <typename Attempt>
int WithCaseBlindRetry(const std::string& unix_path, const TextRules& rules,
                       Attempt attempt) {
  int error = attempt(unix_path);
  if (error != ENOENT && error != ENOTDIR) return error;
  std::string resolved = ResolveIgnoringCase(unix_path, rules);
  if (resolved == unix_path) return error;
  return attempt(resolved);
}

// Opens the directory at |unix_path| for reading, spelled ignoring case if
// need be, and gives the path it was found at; 0 or the errno value.
int OpenDirectory(const std::string& unix_path, const TextRules& rules,
                  int& fd, std::string& opened_path);

}  // namespace posix

#endif  // DIRSWEEP_PLATFORM_POSIX_UNIX_PATH_H_
