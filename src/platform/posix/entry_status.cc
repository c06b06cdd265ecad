#include "platform/posix/entry_status.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/platform.h"
#include "platform/posix/directory_listing.h"
#include "platform/posix/file_time.h"
#include "platform/posix/unix_path.h"

namespace posix {

namespace {

using platform::kAttributeArchive;
using platform::kAttributeDirectory;
using platform::kAttributeHidden;
using platform::kAttributeReadOnly;
using platform::kAttributeReparsePoint;
using platform::kAttributeSystem;

// A status that failed as it does for an entry that is not there (any
// more): the entry is left out, not the search failed. A stale handle is
// an entry deleted on a file server since it was listed.
bool IsGone(int error) {
  return error == ENOENT || error == ENOTDIR || error == ESTALE;
}

// The hidden and system bits of a user.DOSATTRIB value of |length|
// bytes read into |value| (which has room for one more): "0x" and hex
// digits, as Wine and Samba write it; 0 for anything else.
std::uint32_t StoredBits(char* value, ssize_t length) {
  if (length <= 2 || value[0] != '0' || value[1] != 'x') return 0;
  value[length] = '\0';
  char* end = nullptr;
  unsigned long stored = std::strtoul(value, &end, 16);
  if (*end != '\0') return 0;
  return static_cast<std::uint32_t>(stored) &
         (kAttributeHidden | kAttributeSystem);
}

// The length of the user.DOSATTRIB value that |get| (getxattr or
// fgetxattr with the buffer and its room) reads into |value| of |room|
// bytes, as get would answer with that buffer: -1 with errno ERANGE where
// the value is longer. The value's length is asked first, with no
// buffer: most entries have none, and the kernel then takes no room for
// one.
template <typename Get>
ssize_t ReadStoredValue(Get get, char* value, std::size_t room) {
  ssize_t length = get(nullptr, 0);
  if (length <= 0) return length;
  if (static_cast<std::size_t>(length) > room) {
    errno = ERANGE;
    return -1;
  }
  return get(value, room);
}

// The hidden and system bits stored for |unix_path| into |bits|; false
// when the path could not be reached (not when it has no bits stored).
bool ReadStoredAttributes(const char* unix_path, std::uint32_t& bits) {
  char value[64];
  ssize_t length = ReadStoredValue(
      [&](char* into, std::size_t room) {
        return getxattr(unix_path, "user.DOSATTRIB", into, room);
      },
      value, sizeof value - 1);
  bits = StoredBits(value, length);
  return length >= 0 || !IsGone(errno);
}

// The bits stored for the entry |name| of |at|. Through the open
// directory, the name is the one lookup the file system is asked for; by
// the whole path, a file server would be asked for every directory on
// the way again.
std::uint32_t StoredAttributesAt(DirectoryAt& at, const char* name) {
  int fd = at.Descriptor();
  std::uint32_t bits = 0;
  if (fd >= 0) {
    std::string via_fd = "/proc/self/fd/" + std::to_string(fd) + "/" + name;
    if (ReadStoredAttributes(via_fd.c_str(), bits)) return bits;
  }
  const std::string& directory = at.UnixDirectory();
  if (directory.empty()) return bits;
  std::string path = directory + name;
  ReadStoredAttributes(path.c_str(), bits);
  return bits;
}

// The file systems, by device, that answered that they keep no extended
// attributes (ENOTSUP): a directory's own bits are not asked of them
// again, where on a file server each question is a round trip. A few
// devices are remembered; those past them are asked as ever.
constexpr int kMostWithoutAttributes = 8;
std::atomic<int> devices_without_count{0};
std::atomic<dev_t> devices_without[kMostWithoutAttributes];
std::mutex devices_without_lock;  // taken to add one

// The device of the file open as |fd|, from what the kernel knows of it
// already: no file server is asked (AT_STATX_DONT_SYNC, no field asked).
bool DeviceOf(int fd, dev_t& device) {
  struct statx status;
  if (statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, 0, &status) != 0)
    return false;
  device = makedev(status.stx_dev_major, status.stx_dev_minor);
  return true;
}

bool KeepsNoAttributes(dev_t device) {
  int count = devices_without_count.load(std::memory_order_acquire);
  for (int i = 0; i < count; ++i)
    if (devices_without[i].load(std::memory_order_relaxed) == device)
      return true;
  return false;
}

void RememberKeepsNone(dev_t device) {
  std::lock_guard<std::mutex> lock(devices_without_lock);
  if (KeepsNoAttributes(device)) return;
  int count = devices_without_count.load(std::memory_order_relaxed);
  if (count == kMostWithoutAttributes) return;
  devices_without[count].store(device, std::memory_order_relaxed);
  devices_without_count.store(count + 1, std::memory_order_release);
}

std::uint32_t OwnStoredAttributes(DirectoryAt& at) {
  int fd = at.Descriptor();
  if (fd < 0) return 0;
  // The device is looked at only once some file system said it keeps
  // none: where all of them keep them, nothing is asked beyond the
  // attribute itself.
  dev_t device = 0;
  bool known = false;
  if (devices_without_count.load(std::memory_order_acquire) > 0) {
    known = DeviceOf(fd, device);
    if (known && KeepsNoAttributes(device)) return 0;
  }
  char value[64];
  ssize_t length = ReadStoredValue(
      [&](char* into, std::size_t room) {
        return fgetxattr(fd, "user.DOSATTRIB", into, room);
      },
      value, sizeof value - 1);
  if (length < 0 && errno == ENOTSUP && (known || DeviceOf(fd, device)))
    RememberKeepsNone(device);
  return StoredBits(value, length);
}

}  // namespace

std::uint32_t StoredAttributes(const char* unix_path) {
  std::uint32_t bits = 0;
  ReadStoredAttributes(unix_path, bits);
  return bits;
}

bool IsHiddenByName(const char* name) {
  return name[0] == '.' && !IsDotName(name);
}

std::uint32_t AttributesOfStatus(const struct stat& target, bool is_link) {
  std::uint32_t attributes =
      S_ISDIR(target.st_mode) ? kAttributeDirectory : kAttributeArchive;
  if (S_ISDIR(target.st_mode) && is_link) attributes |= kAttributeReparsePoint;
  if (!(target.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)))
    attributes |= kAttributeReadOnly;
  return attributes;
}

const std::string& DirectoryAt::UnixDirectory() {
  if (unix_directory.empty() && dos != nullptr) {
    if (UnixPathOf(*dos, *names, unix_directory) != 0) unix_directory.clear();
    else if (unix_directory.empty() || unix_directory.back() != '/')
      unix_directory += '/';
    dos = nullptr;
  }
  return unix_directory;
}

int DirectoryAt::Descriptor() {
  if (fd < 0 && !UnixDirectory().empty())
    fd = open(unix_directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return fd;
}

DirectoryAt::~DirectoryAt() {
  if (fd >= 0) close(fd);
}

namespace {

// Adds to |record| the bits that the name |name| of an entry of |at| (a
// directory or not) and its stored attributes give. Apart, so that the
// description of an entry that needs none of them takes no frame.
__attribute__((noinline)) void AddNamedBits(DirectoryAt& at,
                                            const char* name, bool directory,
                                            EntryRecord& record) {
  bool dot_name = name[0] == '.' && IsDotName(name);
  if (name[0] == '.' && !dot_name) record.attributes |= kAttributeHidden;
  // "." and ".." get no stored bits: the walk enters no name that begins
  // with a dot, and they would cost two queries in every directory.
  if (directory && (at.details & platform::kDirectoryAttributes) && !dot_name)
    record.attributes |= StoredAttributesAt(at, name);
  // The directory's own bits, from the descriptor it is read by: no
  // lookup at all.
  if ((at.details & platform::kOwnAttributes) && name[0] == '.' &&
      name[1] == '\0')
    record.attributes |= OwnStoredAttributes(at);
}

// DescribeEntry where a status may be read.
__attribute__((noinline)) Described DescribeByStatus(DirectoryAt& at,
                                                     const char* name,
                                                     unsigned char type,
                                                     EntryRecord& record,
                                                     int& error) {
  struct stat status;
  bool known = false;  // |status| holds the entry's target
  bool is_link = type == DT_LNK;
  // The entry's own status; a failure other than a vanished entry fails
  // the search.
  auto own_status = [&]() {
    if (fstatat(at.Descriptor(), name, &status, AT_SYMLINK_NOFOLLOW) == 0)
      return Described::kListed;
    error = errno;
    return IsGone(error) ? Described::kLeftOut : Described::kFailed;
  };
  if (type == DT_UNKNOWN) {
    Described own = own_status();
    if (own != Described::kListed) return own;
    is_link = S_ISLNK(status.st_mode);
    known = !is_link;
  }
  if (is_link) {
    // A link whose target cannot be reached is left out, as Wine leaves
    // it, unless the link itself cannot be looked at.
    if (fstatat(at.Descriptor(), name, &status, 0) != 0) {
      Described own = own_status();
      return own == Described::kListed ? Described::kLeftOut : own;
    }
    known = true;
  }
  bool directory = known ? S_ISDIR(status.st_mode) : type == DT_DIR;
  if (!known && !directory && (at.details & platform::kSizesAndTimes)) {
    Described own = own_status();
    if (own != Described::kListed) return own;
    known = true;
    directory = S_ISDIR(status.st_mode);
  }
  record = EntryRecord();
  record.attributes = directory ? kAttributeDirectory : kAttributeArchive;
  if (known) {
    record.attributes = AttributesOfStatus(status, is_link);
    record.size = S_ISREG(status.st_mode)
                      ? static_cast<std::uint64_t>(status.st_size)
                      : 0;
    record.last_write = FileTimeOf(status.st_mtim);
  }
  AddNamedBits(at, name, directory, record);
  return Described::kListed;
}

}  // namespace

Described DescribeEntry(DirectoryAt& at, const char* name, unsigned char type,
                        EntryRecord& record, int& error) {
  // Asked of every entry listed: a directory, or a file where no size is
  // asked for, as getdents told its type, is described by its name alone.
  if (type == DT_DIR ||
      (type == DT_REG && !(at.details & platform::kSizesAndTimes))) {
    bool directory = type == DT_DIR;
    record = EntryRecord();
    record.attributes = directory ? kAttributeDirectory : kAttributeArchive;
    if (name[0] == '.' ||
        (directory && (at.details & platform::kDirectoryAttributes)))
      AddNamedBits(at, name, directory, record);
    return Described::kListed;
  }
  return DescribeByStatus(at, name, type, record, error);
}

}  // namespace posix
