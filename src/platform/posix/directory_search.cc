#include "platform/posix/directory_search.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <vector>

#include "platform/posix/directory_listing.h"
#include "platform/posix/entry_status.h"
#include "platform/posix/error_codes.h"
#include "platform/posix/unix_path.h"
#include "platform/posix/wide_conversion.h"

namespace posix {

namespace {

using platform::FindEntry;

// An entry found, its name in the listing's pool.
struct Found {
  std::uint32_t name_offset = 0;
  std::uint32_t name_size = 0;
  EntryRecord record;
};

// Whether |pattern| holds a character that never stands in a name: a
// separator, or a NUL.
bool HasSeparator(const std::u16string& pattern) {
  return pattern.find_first_of(u"\\/", 0, 2) != std::u16string::npos ||
         pattern.find(u'\0') != std::u16string::npos;
}

// Gives each of |found| to |visit|, its name in |pool| converted.
void VisitFound(const std::vector<Found>& found, const char* pool,
                const NameText& names, const platform::EntryVisitor& visit) {
  FindEntry entry;
  for (const Found& each : found) {
    AssignWideFromBytes(pool + each.name_offset, each.name_size,
                        names.charset, entry.name);
    entry.system_name = SystemNameOf(entry.name);
    entry.attributes = each.record.attributes;
    entry.size = each.record.size;
    entry.last_write = each.record.last_write;
    visit(entry);
  }
}

// The entries of |at| whose names match the wildcards of |mask_bytes|,
// from a listing of the directory open as |fd|. Every entry is described
// before the first is visited, so a directory whose entries cannot be
// looked at fails as a whole.
std::uint32_t ListMatching(DirectoryAt& at, int fd, bool at_root,
                           const std::string& mask_bytes,
                           const NameText& names,
                           const platform::EntryVisitor& visit) {
  Listing listing;
  int read_error = ReadListing(fd, at_root, names.rules, listing);
  std::vector<std::uint32_t> mask = FoldedCharacters(mask_bytes, names.rules);
  bool every_name = MatchesEveryName(mask);
  std::vector<std::uint32_t> folded;
  std::vector<Found> found;
  found.reserve(listing.names.size());
  for (const Listing::Name& name : listing.names) {
    const char* bytes = listing.NameAt(name);
    if (!every_name) {
      folded.clear();
      AppendFoldedCharacters(bytes, name.size, names.rules, folded);
      if (!MatchesFoldedMask(mask.data(), mask.size(), folded.data(),
                             folded.size()))
        continue;
    }
    Found each;
    int error = 0;
    Described described =
        DescribeEntry(at, bytes, name.type, each.record, error);
    if (described == Described::kFailed) return WindowsError(error);
    if (described == Described::kLeftOut) continue;
    each.name_offset = name.offset;
    each.name_size = name.size;
    found.push_back(each);
  }
  VisitFound(found, listing.pool.data(), names, visit);
  if (read_error != 0) return WindowsError(read_error);
  return found.empty() ? kErrorFileNotFound : 0;
}

// The first name of the directory open as |fd|, in listing order, that is
// |name| but for letter case, as Wine finds the name a search looks for;
// empty when none is. |read_error| gets the errno value of a failed read.
std::string FirstNameIgnoringCase(int fd, const std::string& name,
                                  const TextRules& rules, int& read_error) {
  std::string found;
  read_error = ForEachEntry(fd, [&](const char* entry, unsigned char) {
    if (SameNameIgnoringCase(entry, name, rules) &&
        (found.empty() || ListsBefore(entry, found, rules)))
      found = entry;
  });
  return found;
}

// The entry of |at| named |name| ignoring case, given to |visit|. 0, or
// the error code of the search: 2 when no such entry is listed.
std::uint32_t LookUpName(DirectoryAt& at, const std::string& name,
                         const NameText& names,
                         const platform::EntryVisitor& visit) {
  std::string spelled = name;
  struct stat status;
  if (fstatat(at.Descriptor(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) !=
      0) {
    // A name longer than any name the file system holds matches none, as
    // on Windows, rather than failing the search.
    if (errno == ENAMETOOLONG) return kErrorFileNotFound;
    if (errno != ENOENT) return WindowsError(errno);
    int read_error = 0;
    spelled = FirstNameIgnoringCase(at.Descriptor(), name, names.rules,
                                    read_error);
    if (read_error != 0) return WindowsError(read_error);
    if (spelled.empty()) return kErrorFileNotFound;
  }
  Found each;
  int error = 0;
  Described described =
      DescribeEntry(at, spelled.c_str(), DT_UNKNOWN, each.record, error);
  if (described == Described::kFailed) return WindowsError(error);
  if (described == Described::kLeftOut) return kErrorFileNotFound;
  each.name_size = static_cast<std::uint32_t>(spelled.size());
  VisitFound({each}, spelled.c_str(), names, visit);
  return 0;
}

// Whether the entries of the directory open as |fd| can be looked at: a
// directory that may be read but not searched (mode r--) gives its names
// but no status, and Wine then fails the search as a whole.
int EntriesReachable(int fd) {
  // Looking up "." below the directory needs the permission to search it,
  // as any entry does; opened as a path only, it asks the file system for
  // nothing, where a status would be one more round trip to a server.
  int probe = openat(fd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (probe < 0) return errno;
  close(probe);
  return 0;
}

// The directory |name| of the directory open as |from|, or |from| itself
// when |name| is empty, opened for reading; -1 where it cannot be reached
// so, and the whole path is to be taken. No name on the way is looked up
// again: on a file server each is a round trip.
int OpenFrom(int from, const std::u16string& name, const NameText& names,
             std::size_t path_size) {
  // A path too long to open is not reached this way either, so that how
  // deep the walk goes does not depend on what is held.
  if (from < 0 || path_size >= PATH_MAX) return -1;
  std::string bytes = ".";
  if (!name.empty() && (!DiskBytes(name, names, bytes) || bytes.empty() ||
                        bytes.find('/') != std::string::npos))
    return -1;
  return openat(from, bytes.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Whether the descriptor |fd| may be held: descriptors are numbered from
// the lowest free one, so one past half the process's limit means that
// many are open, and the rest are left for the listings themselves.
bool LeavesRoomToHold(int fd) {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  return limit.rlim_cur == RLIM_INFINITY ||
         static_cast<rlim_t>(fd) < limit.rlim_cur / 2;
}

// The search of the open directory |at| once it is found reachable.
std::uint32_t SearchOpen(DirectoryAt& at, const std::string& opened,
                         const std::u16string& pattern,
                         const NameText& names,
                         const platform::EntryVisitor& visit) {
  if (int failure = EntriesReachable(at.fd)) return WindowsError(failure);
  std::string mask;
  // A character that the charset lacks is in no name on the disk.
  if (pattern.empty() || !DiskBytes(pattern, names, mask))
    return kErrorFileNotFound;
  if (HasSeparator(pattern)) return kErrorInvalidName;
  if (!HasWildcards(mask)) return LookUpName(at, mask, names, visit);
  bool at_root = opened.find_first_not_of('/') == std::string::npos;
  return ListMatching(at, at.fd, at_root, mask, names, visit);
}

}  // namespace

std::uint32_t ListEntries(const std::u16string& directory,
                          const std::u16string& pattern, unsigned details,
                          const NameText& names,
                          const platform::EntryVisitor& visit, int from,
                          const std::u16string& name, int* keep) {
  if (keep) *keep = -1;
  std::string unix_directory;
  if (std::uint32_t error = UnixPathOf(directory, names, unix_directory))
    return error;
  if (unix_directory.empty() || unix_directory.back() != '/')
    unix_directory += '/';
  std::string opened = unix_directory;
  int fd = OpenFrom(from, name, names, unix_directory.size());
  if (fd < 0) {
    if (int failure = OpenDirectory(unix_directory, names.rules, fd, opened))
      return DirectoryError(failure);
  }
  DirectoryAt at{opened, details, fd};
  std::uint32_t result = SearchOpen(at, opened, pattern, names, visit);
  if (keep && (result == 0 || result == kErrorFileNotFound) &&
      LeavesRoomToHold(at.fd)) {
    *keep = at.fd;
    at.fd = -1;
  }
  return result;
}

bool PatternMatchesByName(const std::u16string& pattern,
                          const NameText& names) {
  std::string mask;
  return !pattern.empty() && DiskBytes(pattern, names, mask) &&
         !HasSeparator(pattern) && HasWildcards(mask);
}

bool PatternMatches(const std::u16string& name, const std::u16string& pattern,
                    const NameText& names) {
  // Asked once for each entry of a listing, always with the same pattern:
  // the pattern is folded once a thread.
  thread_local std::u16string last_pattern;
  thread_local std::string last_charset;
  thread_local bool pattern_fits = false;
  thread_local std::vector<std::uint32_t> folded_mask;
  if (pattern != last_pattern || names.charset != last_charset ||
      folded_mask.empty()) {
    std::string mask;
    pattern_fits = DiskBytes(pattern, names, mask);
    folded_mask = FoldedCharacters(mask, names.rules);
    last_pattern = pattern;
    last_charset = names.charset;
  }
  thread_local std::string bytes;
  thread_local std::vector<std::uint32_t> folded;
  bytes.clear();
  folded.clear();
  if (!pattern_fits || !DiskBytes(name, names, bytes)) return false;
  AppendFoldedCharacters(bytes.data(), bytes.size(), names.rules, folded);
  return MatchesFoldedMask(folded_mask.data(), folded_mask.size(),
                           folded.data(), folded.size());
}

}  // namespace posix
