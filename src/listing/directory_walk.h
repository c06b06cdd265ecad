// The walk of a directory tree: each directory's subdirectories first, each
// subtree as its directory is met, then the directory's own files.
#ifndef DIRSWEEP_LISTING_DIRECTORY_WALK_H_
#define DIRSWEEP_LISTING_DIRECTORY_WALK_H_

#include "platform/platform.h"

namespace listing {

// Walks |dir| (absolute, ending in one backslash) and writes one listing
// line for each file that matches the search pattern, with the data its
// directory's search returned. Hidden and system directories, and names
// beginning with a full stop, are passed over, and so is a link back into
// a directory that the walk is already inside. A directory that cannot be
// searched gets a notice on standard error and the walk goes on. The walk
// keeps no search open while it descends and holds its levels on the
// heap, so only the system's path limit bounds its depth.
void ListDirectory(const platform::WideText& dir);

}  // namespace listing

#endif  // DIRSWEEP_LISTING_DIRECTORY_WALK_H_
