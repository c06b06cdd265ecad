#include "platform/posix/directory_open.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "platform/posix/unix_path.h"

namespace posix {

namespace {

// The longest relative path given to one open: room is left for the "/."
// that makes the open also check that the entries can be looked at, and
// for the NUL.
constexpr std::size_t kMostPiece = PATH_MAX - 3;

// Set once the kernel has said it has no openat2.
std::atomic<bool> no_openat2{false};

// openat2 of |path| below |from| with |flags|, following no link on the
// way (RESOLVE_NO_SYMLINKS); -1 with |missing| set where the kernel has
// no openat2.
int OpenNoLinks(int from, const char* path, int flags, bool& missing) {
  missing = false;
  if (!no_openat2.load(std::memory_order_relaxed)) {
    struct open_how how = {};
    how.flags = static_cast<unsigned>(flags | O_CLOEXEC);
    how.resolve = RESOLVE_NO_SYMLINKS;
    int fd = static_cast<int>(
        syscall(SYS_openat2, from, path, &how, sizeof how));
    if (fd >= 0 || errno != ENOSYS) return fd;
    no_openat2.store(true, std::memory_order_relaxed);
  }
  missing = true;
  return -1;
}

// |joined| made the names from |first| up to |last| joined by slashes,
// then |end|, written in place. Each caller's |joined| is a thread's own
// that serves again, so that a directory's open asks malloc for nothing.
const std::string& Join(std::string& joined,
                        const std::vector<std::string>& names,
                        std::size_t first, std::size_t last,
                        std::string_view end = std::string_view()) {
  std::size_t size = end.size() + (last - first - 1);
  for (std::size_t at = first; at < last; ++at) size += names[at].size();
  joined.resize(size);
  char* out = &joined[0];
  for (std::size_t at = first; at < last; ++at) {
    if (at != first) *out++ = '/';
    std::memcpy(out, names[at].data(), names[at].size());
    out += names[at].size();
  }
  if (!end.empty()) std::memcpy(out, end.data(), end.size());
  return joined;
}

// Whether the entry |name| of the directory open as |from| is a link.
bool IsLinkAt(int from, const char* name) {
  struct stat status;
  return fstatat(from, name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISLNK(status.st_mode);
}

// The directory that the names from |first| up to |last| (at least one,
// together within kMostPiece) lead to from |from|, opened as a path only
// and following no link: with one openat2, or name by name with
// O_NOFOLLOW where there is none. -1 with errno.
int OpenThrough(int from, const std::vector<std::string>& names,
                std::size_t first, std::size_t last) {
  thread_local std::string through;
  bool missing = false;
  int fd = OpenNoLinks(from, Join(through, names, first, last).c_str(),
                       O_PATH | O_DIRECTORY, missing);
  if (!missing) return fd;
  int at = from;
  for (std::size_t name = first; name < last; ++name) {
    int next = openat(at, names[name].c_str(),
                      O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    int saved = errno;
    // A link met: told as openat2 tells it.
    if (next < 0 && saved == ENOTDIR && IsLinkAt(at, names[name].c_str()))
      saved = ELOOP;
    if (at != from) close(at);
    if (next < 0) {
      errno = saved;
      return -1;
    }
    at = next;
  }
  return at;
}

// Whether |error| is what an open gives where a link stops it.
bool StoppedByLink(int error) { return error == ELOOP || error == ENOTDIR; }

// Opens the one name of |size| bytes at |path| below the directory open
// as |parent|, as OpenRest opens a last name; |path| has room for 3 bytes
// more. The common case, a directory opened below its held parent, with
// no string made.
Opened OpenOne(int parent, char* path, std::size_t size, bool refuse_link) {
  Opened opened;
  std::memcpy(path + size, "/.", 3);
  if (!refuse_link) {
    opened.fd = openat(parent, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (opened.fd >= 0) opened.reachable = true;
    else opened.error = errno;
    return opened;
  }
  bool missing = true;
  opened.fd = OpenNoLinks(parent, path, O_RDONLY | O_DIRECTORY, missing);
  if (opened.fd >= 0) {
    opened.reachable = true;
    return opened;
  }
  if (!missing) opened.error = errno;
  if (!missing && !StoppedByLink(opened.error)) return opened;
  path[size] = '\0';
  if (missing) {
    // Without openat2: the name opened without following a link, its
    // entries checked apart.
    opened.fd = openat(parent, path,
                       O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (opened.fd < 0) opened.error = errno;
  }
  // A link stopped the open, even where it is gone again by now (a
  // directory and a link swapped back and forth), and the listing is not
  // to follow it.
  if (opened.fd < 0 &&
      (opened.error == ELOOP ||
       (opened.error == ENOTDIR && IsLinkAt(parent, path))))
    opened.became_link = true;
  return opened;
}

// Opens the names from |first| to the last (together within kMostPiece)
// below the directory open as |at|. Opening "name/." resolves "." below
// the name, which needs the permission to search it, as looking at any
// entry does: one call opens and checks. Where a link is refused, that is
// one openat2 for all the names; where the last is followed, the names on
// the way are opened first.
Opened OpenRest(int at, const std::vector<std::string>& names,
                std::size_t first, bool refuse_link) {
  std::size_t count = names.size();
  if (first + 1 == count) {
    char path[kMostPiece + 3];
    std::memcpy(path, names[first].data(), names[first].size());
    return OpenOne(at, path, names[first].size(), refuse_link);
  }
  Opened opened;
  const std::string& last = names[count - 1];
  bool missing = true;
  if (refuse_link) {
    thread_local std::string rest;
    opened.fd = OpenNoLinks(at, Join(rest, names, first, count, "/.").c_str(),
                            O_RDONLY | O_DIRECTORY, missing);
    if (opened.fd >= 0) {
      opened.reachable = true;
      return opened;
    }
    if (!missing) opened.error = errno;
    if (!missing && !StoppedByLink(opened.error)) return opened;
  }
  // The directory the last name is in: the names on the way opened
  // without following a link.
  int parent = OpenThrough(at, names, first, count - 1);
  if (parent < 0) {
    opened.error = errno;
    opened.on_the_way = true;
    return opened;
  }
  char path[kMostPiece + 3];
  std::memcpy(path, last.data(), last.size());
  if (!refuse_link || missing) {
    opened = OpenOne(parent, path, last.size(), refuse_link);
  } else {
    // The names on the way followed no link: a link stopped the open at
    // the last, even where it is gone again by now, and the listing is
    // not to follow it.
    path[last.size()] = '\0';
    if (opened.error == ELOOP ||
        (opened.error == ENOTDIR && IsLinkAt(parent, path)))
      opened.became_link = true;
  }
  close(parent);
  return opened;
}

// |name|, names one backslash apart, as the disk's bytes of each into
// |below|; false where one has no bytes in the charset, is empty or holds
// a slash. |below| and its strings serve again: a name below a held
// parent, as most are, is converted into the string the last one took.
bool NamesBelow(const std::u16string& name, const NameText& names,
                std::vector<std::string>& below) {
  const char16_t* units = name.data();
  std::size_t size = name.size();
  below.resize(1 + static_cast<std::size_t>(
                       std::count(name.begin(), name.end(), u'\\')));
  std::size_t start = 0;
  for (std::string& bytes : below) {
    std::size_t end = start;
    while (end < size && units[end] != u'\\') ++end;
    if (!DiskBytes(units + start, end - start, names, bytes) ||
        bytes.empty() || std::memchr(bytes.data(), '/', bytes.size()))
      return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

Opened OpenDown(int from, const std::vector<std::string>& names,
                bool refuse_link) {
  int at = from;  // open above the names from |first| on
  std::size_t first = 0;
  std::size_t count = names.size();
  for (;;) {
    // As many names as one open takes; the rest, the last name with them,
    // where they all fit.
    std::size_t size = 0;
    std::size_t last = first;
    while (last < count && size + names[last].size() + 1 <= kMostPiece)
      size += names[last++].size() + 1;
    if (last == count) break;
    Opened opened;
    if (last == first) {
      // A name longer than any path: no file system holds one.
      opened.error = ENAMETOOLONG;
      opened.on_the_way = first + 1 < count;
      if (at != from) close(at);
      return opened;
    }
    int next = OpenThrough(at, names, first, last);
    int saved = errno;
    if (at != from) close(at);
    if (next < 0) {
      opened.error = saved;
      opened.on_the_way = true;
      return opened;
    }
    at = next;
    first = last;
  }
  Opened opened = OpenRest(at, names, first, refuse_link);
  if (at != from) close(at);
  return opened;
}

Opened OpenFrom(int from, const std::u16string& name, const NameText& names,
                bool refuse_link) {
  Opened opened;
  if (from < 0) return opened;
  if (name.empty()) {
    opened.fd = openat(from, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    opened.reachable = opened.fd >= 0;
    if (opened.fd < 0) opened.error = errno;
    return opened;
  }
  // Asked for every directory of a walk, most often for one name of
  // ASCII units below a held parent: its units are its bytes, written on
  // the stack with the "/." after them.
  if (name.size() <= kMostPiece) {
    char path[kMostPiece + 3];
    unsigned high = 0;
    unsigned separators = 0;
    for (std::size_t at = 0; at < name.size(); ++at) {
      unsigned unit = name[at];
      high |= unit;
      separators |= (unit == u'\\') | (unit == u'/');
      path[at] = static_cast<char>(unit);
    }
    if (high < 0x80 && separators == 0)
      return OpenOne(from, path, name.size(), refuse_link);
  }
  // The names' storage is the thread's, kept from one to the next (no
  // listing starts while another of the thread's is being opened).
  thread_local std::vector<std::string> below;
  if (!NamesBelow(name, names, below)) return opened;
  return OpenDown(from, below, refuse_link);
}

int EntriesReachable(int fd) {
  // Looking up "." below the directory needs the permission to search it,
  // as any entry does; opened as a path only, it asks the file system for
  // nothing, where a status would be one more round trip to a server.
  int probe = openat(fd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (probe < 0) return errno;
  close(probe);
  return 0;
}

}  // namespace posix
