// The path of one directory relative to another, as /R and /C show it.
#ifndef DIRSWEEP_LISTING_RELATIVE_PATH_H_
#define DIRSWEEP_LISTING_RELATIVE_PATH_H_

#include <string>

namespace listing {

// The path of directory |to| seen from directory |from|, both ending in a
// backslash: empty for the same directory, otherwise ending in a
// backslash and beginning with one ..\ per level to climb. |to| whole when
// the drives (C:) or shares (\\server\share) differ. Components compare
// without regard to letter case.
std::string RelativePath(const std::string& from, const std::string& to);

// The drive part of |path|: "C:", "\\server\share", or empty.
std::string DrivePart(const std::string& path);

}  // namespace listing

#endif  // DIRSWEEP_LISTING_RELATIVE_PATH_H_
