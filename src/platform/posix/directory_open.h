// Opening a directory below one that is held open, by the names on the way
// down to it: in pieces that each stay within the system's path limit, so
// that any depth is reached, and following no link on the way, so that
// what is opened is the directory those names led to when they were
// listed. Only the last name may be followed, where the caller says so.
#ifndef DIRSWEEP_PLATFORM_POSIX_DIRECTORY_OPEN_H_
#define DIRSWEEP_PLATFORM_POSIX_DIRECTORY_OPEN_H_

#include <string>
#include <vector>

#include "platform/posix/process_state.h"

namespace posix {

// A directory opened, or not: its descriptor (-1 where it was not opened);
// whether its entries are known to be reachable already; whether its last
// name was found to be a link where one was refused; and, where the open
// failed, the errno value and whether it failed on the way, before the
// last name.
struct Opened {
  int fd = -1;
  bool reachable = false;
  bool became_link = false;
  int error = 0;
  bool on_the_way = false;
};

// Opens for reading the directory that |names| (at least one, each one
// name in the disk's bytes, none with a slash) lead to from the directory
// open as |from|. A name on the way that is a link stops the open (ELOOP
// or ENOTDIR, on_the_way); the last name, where it is a link, is refused
// with |refuse_link| (became_link) and followed otherwise. Each call to
// the system is given a path within PATH_MAX.
Opened OpenDown(int from, const std::vector<std::string>& names,
                bool refuse_link);

// The directory that |name| (names one backslash apart, as the listings
// on the way gave them) leads to from the directory open as |from|, or
// |from| itself when |name| is empty, opened for reading as OpenDown
// opens it. Nothing opened and no error where |from| is -1 or a name has
// no bytes in |names|' charset: the caller takes the path.
Opened OpenFrom(int from, const std::u16string& name, const NameText& names,
                bool refuse_link);

// 0 when the entries of the directory open as |fd| can be looked at, else
// the errno value: a directory that may be read but not searched (mode
// r--) gives its names but no status.
int EntriesReachable(int fd);

}  // namespace posix

#endif  // DIRSWEEP_PLATFORM_POSIX_DIRECTORY_OPEN_H_
