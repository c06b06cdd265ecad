// Paths of any length: Linux refuses a path of PATH_MAX bytes or more as a
// whole, so such a path is opened in pieces, each below the limit, each
// opened from the directory the one before it reached.
#ifndef DIRSWEEP_PLATFORM_POSIX_LONG_PATH_H_
#define DIRSWEEP_PLATFORM_POSIX_LONG_PATH_H_

#include <sys/stat.h>

#include <string>

namespace posix {

// open(2) of the absolute |unix_path| with |flags|, however long: a path
// past the limit is opened in pieces, from the current directory where it
// lies below it (its names are then not looked up again, and a directory
// above it that may not be searched stands in no way), else from "/".
// The descriptor, or -1 with errno set.
int OpenPath(const std::string& unix_path, int flags);

// stat(2) of |unix_path| into |info| however long, lstat(2) where a link
// is not to be followed; 0 or the errno value.
int StatPath(const std::string& unix_path, struct stat& info,
             bool follow_link = true);

}  // namespace posix

#endif  // DIRSWEEP_PLATFORM_POSIX_LONG_PATH_H_
