// A directory's names as the POSIX backend reads them: through glibc's
// getdents64 (so a shim preloaded in front of glibc sees every read), then
// sorted in the order in which Wine lists a directory.
#ifndef DIRSWEEP_PLATFORM_POSIX_DIRECTORY_LISTING_H_
#define DIRSWEEP_PLATFORM_POSIX_DIRECTORY_LISTING_H_

#include <dirent.h>
#include <errno.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/posix/name_rules.h"

namespace posix {

// Whether |name| is "." or "..".
inline bool IsDotName(const char* name) {
  return name[0] == '.' &&
         (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// The position a directory's reading goes on from after its last entry
// (d_off) where the file system says that it is at the end: the largest
// offset, which is where a seek to the end puts a directory that is read
// in hash order (ext4, tmpfs) and which no entry can stand at.
constexpr off64_t kEndOfDirectory = INT64_MAX;

// Calls |visit| with the name and the d_type of every entry of the
// directory open as |fd|, read with getdents64 into one buffer (opendir
// would first ask for the descriptor's status, once more per directory).
// A read whose last entry goes on from kEndOfDirectory ends the listing:
// the read after it could only answer that nothing follows. Returns 0 at
// the end, or the errno value of a read that failed, after the entries
// read before it were visited.
template <typename Visit>
int ForEachEntry(int fd, Visit visit) {
  alignas(struct dirent64) char buffer[32768];
  for (;;) {
    ssize_t size = getdents64(fd, buffer, sizeof buffer);
    if (size == 0) return 0;
    if (size < 0) return errno != 0 ? errno : EIO;
    off64_t next = 0;
    for (ssize_t at = 0; at < size;) {
      const struct dirent64* entry =
          reinterpret_cast<const struct dirent64*>(buffer + at);
      visit(entry->d_name, entry->d_type);
      next = entry->d_off;
      at += entry->d_reclen;
    }
    if (next == kEndOfDirectory) return 0;
  }
}

// A directory's names in listing order: "." and ".." first (a drive root
// has neither), then the rest sorted as Wine sorts them. Every name lies
// in one pool, each ending with a NUL for the calls that take it; the
// pool has at least 16 bytes to spare past the last name's, so that a
// name may be read a word at a time.
struct Listing {
  struct Name {
    std::uint32_t offset;
    std::uint32_t size;
    unsigned char type;  // d_type
    // The name is ASCII alone, with no control and none of \ * ? " < > |
    // (see platform::FindEntry::plain_name).
    bool plain;
  };
  std::string pool;
  std::vector<Name> names;  // in listing order

  // The bytes of |name|, ending with a NUL.
  const char* NameAt(const Name& name) const {
    return pool.data() + name.offset;
  }
};

// Reads the directory open as |fd| into |listing|, sorted by |rules|;
// |at_root| leaves out "." and "..". Returns 0, or the errno value of a
// read that failed, with what was read before it listed and sorted.
int ReadListing(int fd, bool at_root, const TextRules& rules,
                Listing& listing);

}  // namespace posix

#endif  // DIRSWEEP_PLATFORM_POSIX_DIRECTORY_LISTING_H_
