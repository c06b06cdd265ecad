// The path of one directory relative to another, as /R and /C show it.
#ifndef DIRSWEEP_LISTING_RELATIVE_PATH_H_
#define DIRSWEEP_LISTING_RELATIVE_PATH_H_

#include <cstddef>
#include <vector>

#include "platform/platform.h"

namespace listing {

using platform::WideText;

// The path of directory |to| seen from directory |from|, both ending in a
// backslash: empty for the same directory, otherwise ending in a
// backslash and beginning with one ..\ per level to climb. |to| whole when
// the drives (C:) or shares (\\server\share) differ, which compare
// without regard to letter case. Components are compared as wide text, so
// two names that are shown alike ("caf?") are still told apart; two that
// differ in letter case alone are one only where the paths up to them
// lead to the same directory (DirectoryIdentity).
WideText RelativePath(const WideText& from, const WideText& to);

// What RelativePath learnt of the directories it asked the system about,
// kept from one call to the next: every directory below two that differ
// in case alone asks about the two again.
struct SameDirectories {
  struct Answer {
    WideText left;
    WideText right;
    bool same;
  };
  static constexpr std::size_t kKept = 8;
  std::vector<Answer> answers;  // the last kKept, the oldest first
};

// RelativePath, with what |known| remembers of earlier calls.
WideText RelativePath(const WideText& from, const WideText& to,
                      SameDirectories& known);

// The drive part of |path|: "C:", "\\server\share", or empty.
WideText DrivePart(const WideText& path);

}  // namespace listing

#endif  // DIRSWEEP_LISTING_RELATIVE_PATH_H_
