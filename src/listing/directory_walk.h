// The walk of a directory tree: each directory's subdirectories first, each
// subtree as its directory is met, then the directory's own files.
#ifndef DIRSWEEP_LISTING_DIRECTORY_WALK_H_
#define DIRSWEEP_LISTING_DIRECTORY_WALK_H_

#include <string>

namespace listing {

// Walks |dir| (absolute, ending in one backslash) and writes one listing
// line for each file that matches the search pattern. Hidden and system
// directories, and names beginning with a full stop, are passed over.
// Every failure of the file system is silent: a search that cannot start
// lists nothing, an entry whose attributes cannot be read is skipped.
void ListDirectory(const std::string& dir);

}  // namespace listing

#endif  // DIRSWEEP_LISTING_DIRECTORY_WALK_H_
