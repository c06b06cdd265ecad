// The path of one directory relative to another, as /R and /C show it.
#ifndef DIRSWEEP_LISTING_RELATIVE_PATH_H_
#define DIRSWEEP_LISTING_RELATIVE_PATH_H_

#include "platform/platform.h"

namespace listing {

using platform::WideText;

// The path of directory |to| seen from directory |from|, both ending in a
// backslash: empty for the same directory, otherwise ending in a
// backslash and beginning with one ..\ per level to climb. |to| whole when
// the drives (C:) or shares (\\server\share) differ. Components are
// compared as wide text without regard to letter case, so two names that
// are shown alike ("caf?") are still told apart.
WideText RelativePath(const WideText& from, const WideText& to);

// The drive part of |path|: "C:", "\\server\share", or empty.
WideText DrivePart(const WideText& path);

}  // namespace listing

#endif  // DIRSWEEP_LISTING_RELATIVE_PATH_H_
