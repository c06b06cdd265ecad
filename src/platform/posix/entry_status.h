// What the POSIX backend tells of one directory entry, as Wine tells it:
// the attribute bits, the size and the last-write time, asking the file
// system only for what the search needs beyond getdents' type.
#ifndef DIRSWEEP_PLATFORM_POSIX_ENTRY_STATUS_H_
#define DIRSWEEP_PLATFORM_POSIX_ENTRY_STATUS_H_

#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "platform/posix/directory_listing.h"
#include "platform/posix/process_state.h"

namespace posix {

// The hidden and system bits that Wine and Samba keep in user.DOSATTRIB
// of |unix_path| (links followed), in the text form "0x" and hexadecimal
// digits; 0 when there is none.
std::uint32_t StoredAttributes(const char* unix_path);

// Whether Wine hides |name|: every name that begins with a dot, but for
// "." and "..".
bool IsHiddenByName(const char* name);

// The bits that the status |target| (links followed) of an entry gives,
// with the reparse-point bit of a link to a directory, as Wine shows it.
std::uint32_t AttributesOfStatus(const struct stat& target, bool is_link);

// The directory whose entries are described: its Unix path and the
// search's details; |fd| is the directory opened, or -1 until a status
// needs it.
struct DirectoryAt {
  // Its Unix path, ending with a slash; empty until UnixDirectory() makes
  // it from |dos| where that is given.
  std::string& unix_directory;
  unsigned details = 0;
  int fd = -1;
  // Where the directory was opened from a held one by the names below it,
  // its DOS path: the Unix one is seldom needed then (only where a status
  // is read by the path), and is made only when it is.
  const std::u16string* dos = nullptr;
  const NameText* names = nullptr;

  // Its Unix path, ending with a slash; empty where it has none.
  const std::string& UnixDirectory();
  // The directory's descriptor, opened on first use.
  int Descriptor();
  ~DirectoryAt();
};

// An entry as described.
struct EntryRecord {
  std::uint32_t attributes = 0;  // Windows attribute bits
  std::uint64_t size = 0;        // 0 unless a status was read
  std::uint64_t last_write = 0;  // a file time; 0 unless a status was read
};

enum class Described {
  kListed,
  // Not listed: a dangling link or a loop of links (Wine leaves them out),
  // or an entry gone since the directory was read (a stale handle too).
  kLeftOut,
  // The entry's status could not be read for another reason (an I/O
  // error, a file server's refusal): the search gives it with the error.
  kFailed,
};

// Whether DescribeEntry describes the entry |name| whose type getdents
// gave as |type| by its name and type, in a directory read with
// |details|: it asks the file system nothing, but for the directory's own
// bits where "." is to tell them (a query that never fails the entry).
inline bool DescribedByNameAlone(unsigned details, const char* name,
                                 unsigned char type) {
  if (type == DT_DIR)
    return !(details & platform::kDirectoryAttributes) || IsDotName(name);
  return type == DT_REG && !(details & platform::kSizesAndTimes);
}

// Fills |record| for the entry |name| of |at| whose type getdents gave as
// |type|, asking the file system only for what |at.details| needs. The
// read-only bit is known only where a status was read anyway; the walk
// never looks at it. FIFOs, sockets and devices are plain files of size 0.
// |error| gets the errno value when kFailed.
Described DescribeEntry(DirectoryAt& at, const char* name, unsigned char type,
                        EntryRecord& record, int& error);

}  // namespace posix

#endif  // DIRSWEEP_PLATFORM_POSIX_ENTRY_STATUS_H_
