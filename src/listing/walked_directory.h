// A directory of the walk in its three spellings.
#ifndef DIRSWEEP_LISTING_WALKED_DIRECTORY_H_
#define DIRSWEEP_LISTING_WALKED_DIRECTORY_H_

#include <string>

#include "platform/platform.h"

namespace listing {

struct WalkedDirectory {
  // The base's expansion followed by the names the walk found, each with a
  // backslash: never expanded again, so a name such as "x." stays as found.
  platform::WideText path;
  std::string shown;          // |path| as the listing shows it
  platform::WideText system;  // |path| as the system is asked for it
};

// The directory |path| (ending in one backslash) in all three spellings.
WalkedDirectory MakeWalkedDirectory(const platform::WideText& path);
}  // namespace listing

#endif  // DIRSWEEP_LISTING_WALKED_DIRECTORY_H_
