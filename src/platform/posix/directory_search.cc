#include "platform/posix/directory_search.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include "platform/posix/directory_listing.h"
#include "platform/posix/directory_open.h"
#include "platform/posix/entry_status.h"
#include "platform/posix/error_codes.h"
#include "platform/posix/status_in_parallel.h"
#include "platform/posix/unix_path.h"
#include "platform/posix/wide_conversion.h"

namespace posix {

namespace {

// An entry found, its name in the listing's pool.
struct Found {
  std::uint32_t name_offset = 0;
  std::uint32_t name_size = 0;
  EntryRecord record;
  std::uint32_t status_error = 0;  // see FindEntry::status_error
  bool plain = false;              // see Listing::Name::plain
};

// Whether |pattern| holds a character that never stands in a name: a
// separator, or a NUL.
bool HasSeparator(const std::u16string& pattern) {
  return pattern.find_first_of(u"\\/", 0, 2) != std::u16string::npos ||
         pattern.find(u'\0') != std::u16string::npos;
}

// Appends |found| to |list|, its name in |pool| converted where it is not
// plain: a plain name's bytes are its units, and are kept as they are, at
// |plain_end| in |list.plain|, which has room for them.
void AppendFound(const Found& found, const char* pool, const NameText& names,
                 std::u16string& wide, platform::EntryList& list,
                 std::size_t& plain_end) {
  const char* bytes = pool + found.name_offset;
  platform::EntryList::Entry entry;
  entry.attributes = found.record.attributes;
  entry.size = found.record.size;
  entry.last_write = found.record.last_write;
  entry.status_error = found.status_error;
  entry.plain_name = found.plain;
  if (found.plain) {
    entry.name_offset = static_cast<std::uint32_t>(plain_end);
    entry.name_size = found.name_size;
    std::memcpy(&list.plain[plain_end], bytes, found.name_size);
    plain_end += found.name_size;
  } else {
    AssignWideFromBytes(bytes, found.name_size, names.charset, wide);
    entry.name_offset = static_cast<std::uint32_t>(list.wide.size());
    entry.name_size = static_cast<std::uint32_t>(wide.size());
    list.wide += wide;
    std::u16string system_name = SystemNameOf(wide);
    if (!system_name.empty()) {
      entry.system_offset = static_cast<std::uint32_t>(list.wide.size());
      entry.system_size = static_cast<std::uint32_t>(system_name.size());
      list.wide += system_name;
    }
  }
  list.entries.push_back(entry);
}

// A name that matches, then described: on several threads where the
// statuses wait for a server.
struct Candidate {
  Found found;
  unsigned char type;  // d_type
  Described described;
};

// What a thread's listings keep from one directory to the next, so that
// a directory of a few names asks malloc for nothing: one listing at a
// time (a search started while another's storage is taken takes storage
// of its own), its storage given back where a large directory made it large.
struct ListingStorage {
  Listing listing;
  std::vector<Candidate> matching;
  std::u16string wide;  // a name converted, before it goes into the list
  bool in_use = false;
};
constexpr std::size_t kStorageKeptBytes = 256 << 10;

// The thread's ListingStorage while it is taken, or storage of its own.
class TakenStorage {
 public:
  TakenStorage() : taken_(!kept_.in_use) {
    if (taken_) kept_.in_use = true;
  }
  ~TakenStorage() {
    if (!taken_) return;
    ListingStorage& kept = kept_;
    if (kept.listing.pool.capacity() > kStorageKeptBytes ||
        kept.matching.capacity() * sizeof(Candidate) > kStorageKeptBytes) {
      kept.listing = Listing();
      kept.matching = std::vector<Candidate>();
    }
    kept.in_use = false;
  }
  TakenStorage(const TakenStorage&) = delete;
  TakenStorage& operator=(const TakenStorage&) = delete;
  ListingStorage& Get() { return taken_ ? kept_ : own_; }

 private:
  static thread_local ListingStorage kept_;
  bool taken_;
  ListingStorage own_;
};
thread_local ListingStorage TakenStorage::kept_;

// The entries of |at| whose names match the wildcards of |mask_bytes|,
// from a listing of the directory open as |fd|. Every entry is described
// before the first goes into |list|. One whose status cannot be read costs only
// itself: it is given with the error (the directory's entries were found
// reachable before), the others as they are.
std::uint32_t ListMatching(DirectoryAt& at, int fd, bool at_root,
                           const std::string& mask_bytes,
                           const NameText& names,
                           platform::EntryList& list) {
  TakenStorage storage;
  Listing& listing = storage.Get().listing;
  int read_error = ReadListing(fd, at_root, names.rules, listing);
  // The walk's listings ask for "*", which every name matches: its mask
  // is not folded.
  bool every_name = mask_bytes == "*";
  std::vector<std::uint32_t> mask;
  if (!every_name) {
    mask = FoldedCharacters(mask_bytes, names.rules);
    every_name = MatchesEveryName(mask);
  }
  // Where every name matches and no entry but "." and ".." asks the file
  // system anything (the walk's listings on a local disk), each entry is
  // described as it goes into the list: there is nothing to time or to
  // share out among threads.
  bool by_names = every_name;
  for (std::size_t i = 0; i < listing.names.size() && by_names; ++i) {
    const Listing::Name& name = listing.names[i];
    by_names = DescribedByNameAlone(at.details, listing.NameAt(name),
                                    name.type);
  }
  // Room for every entry and every plain name at once: the pool holds
  // them all.
  std::size_t plain_end = list.plain.size();
  list.plain.resize(plain_end + listing.pool.size());
  std::u16string& wide = storage.Get().wide;
  bool any = false;
  if (by_names) {
    list.entries.reserve(listing.names.size());
    for (const Listing::Name& name : listing.names) {
      Found found;
      found.name_offset = name.offset;
      found.name_size = name.size;
      found.plain = name.plain;
      int error = 0;
      Described described = DescribeEntry(at, listing.NameAt(name),
                                          name.type, found.record, error);
      if (described == Described::kLeftOut) continue;
      if (described == Described::kFailed) {
        found.record = EntryRecord();
        found.status_error = WindowsError(error);
      }
      any = true;
      AppendFound(found, listing.pool.data(), names, wide, list, plain_end);
    }
    list.plain.resize(plain_end);
    if (read_error != 0) return WindowsError(read_error);
    return any ? 0 : kErrorFileNotFound;
  }
  std::vector<std::uint32_t> folded;
  std::vector<Candidate>& matching = storage.Get().matching;
  matching.clear();
  matching.reserve(listing.names.size());
  for (const Listing::Name& name : listing.names) {
    if (!every_name) {
      folded.clear();
      AppendFoldedCharacters(listing.NameAt(name), name.size, names.rules,
                             folded);
      if (!MatchesFoldedMask(mask.data(), mask.size(), folded.data(),
                             folded.size()))
        continue;
    }
    Candidate candidate{Found(), name.type, Described::kLeftOut};
    candidate.found.name_offset = name.offset;
    candidate.found.name_size = name.size;
    candidate.found.plain = name.plain;
    matching.push_back(candidate);
  }
  struct Context {
    DirectoryAt* at;
    const char* pool;
    std::vector<Candidate>* matching;
    std::atomic<bool> out_of_memory;
  } context{&at, listing.pool.data(), &matching, {false}};
  std::size_t own = 0;  // "." and "..", first where they are listed
  while (own < matching.size() &&
         IsDotName(listing.pool.data() + matching[own].found.name_offset))
    ++own;
  DescribeAll(
      matching.size(), own,
      [](void* argument, std::size_t i) {
        Context& context = *static_cast<Context*>(argument);
        Candidate& candidate = (*context.matching)[i];
        Found& found = candidate.found;
        int error = 0;
        try {
          candidate.described =
              DescribeEntry(*context.at, context.pool + found.name_offset,
                            candidate.type, found.record, error);
        } catch (...) {
          // Told on the listing's own thread, which handles it.
          context.out_of_memory.store(true);
          return;
        }
        if (candidate.described == Described::kFailed) {
          found.record = EntryRecord();
          found.status_error = WindowsError(error);
        }
      },
      &context);
  if (context.out_of_memory.load()) throw std::bad_alloc();
  list.entries.reserve(matching.size());
  for (const Candidate& candidate : matching) {
    if (candidate.described == Described::kLeftOut) continue;
    any = true;
    AppendFound(candidate.found, listing.pool.data(), names, wide, list,
                plain_end);
  }
  list.plain.resize(plain_end);
  if (read_error != 0) return WindowsError(read_error);
  return any ? 0 : kErrorFileNotFound;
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

// The entry of |at| named |name| ignoring case, put into |list|. 0, or
// the error code of the search: 2 when no such entry is listed.
std::uint32_t LookUpName(DirectoryAt& at, const std::string& name,
                         const NameText& names, platform::EntryList& list) {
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
  if (described == Described::kLeftOut) return kErrorFileNotFound;
  if (described == Described::kFailed) {
    each.record = EntryRecord();
    each.status_error = WindowsError(error);
  }
  each.name_size = static_cast<std::uint32_t>(spelled.size());
  std::u16string wide;
  std::size_t plain_end = 0;  // the name is never taken for plain here
  AppendFound(each, spelled.c_str(), names, wide, list, plain_end);
  return 0;
}

// Whether the directory at |unix_directory| (ending with a slash) is a
// link now, its last name looked at as it is: the path's own open follows
// it, as a trailing slash makes any lookup do.
bool PathIsLink(const std::string& unix_directory) {
  std::string trimmed = unix_directory;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  struct stat status;
  return lstat(trimmed.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

// The search of the open directory |at| once it is found reachable.
std::uint32_t SearchOpen(DirectoryAt& at, bool at_root,
                         bool reachable, const std::u16string& pattern,
                         const NameText& names,
                         platform::EntryList& list) {
  if (!reachable) {
    if (int failure = EntriesReachable(at.fd)) return WindowsError(failure);
  }
  std::string mask;
  // A character that the charset lacks is in no name on the disk.
  if (pattern.empty() || !DiskBytes(pattern, names, mask))
    return kErrorFileNotFound;
  if (HasSeparator(pattern)) return kErrorInvalidName;
  if (!HasWildcards(mask)) return LookUpName(at, mask, names, list);
  return ListMatching(at, at.fd, at_root, mask, names, list);
}

}  // namespace

std::uint32_t ListEntries(const std::u16string& directory,
                          const std::u16string& pattern, unsigned details,
                          const NameText& names,
                          platform::EntryList& list, int from,
                          const std::u16string& name, int* keep,
                          bool refuse_link,
                          const platform::AdmitDirectory* admit) {
  if (keep) *keep = -1;
  platform::ClearEntries(list);
  std::string unix_directory;
  // A directory below a held one is opened by the names from there: its
  // whole path, asked for every directory of a walk, is made only where it
  // is needed. The held directory's path was good and the names come from
  // the listings on the way, so the path is a good one, however long.
  bool by_name = from >= 0 && !name.empty();
  auto make_unix_directory = [&]() -> std::uint32_t {
    if (std::uint32_t error = UnixPathOf(directory, names, unix_directory))
      return error;
    if (unix_directory.empty() || unix_directory.back() != '/')
      unix_directory += '/';
    return 0;
  };
  if (!by_name) {
    if (std::uint32_t error = make_unix_directory()) return error;
  }
  std::string reopened;  // the path opened by, where it was opened by path
  Opened opened = OpenFrom(from, name, names, refuse_link);
  if (opened.became_link) return platform::kErrorBecameLink;
  if (opened.fd < 0) {
    if (by_name) {
      if (std::uint32_t error = make_unix_directory()) return error;
      by_name = false;
    }
    // Not reached from |from|: by the path, which tells the failure as a
    // search by path does, but for a path the system would not take and
    // a link met on the way or at the end, which the path would follow.
    if (opened.error != 0 &&
        (unix_directory.size() >= PATH_MAX || opened.error == ELOOP))
      return DirectoryError(opened.error);
    if (refuse_link && PathIsLink(unix_directory))
      return platform::kErrorBecameLink;
    if (int failure = OpenDirectory(unix_directory, names.rules, opened.fd,
                                    reopened))
      return DirectoryError(failure);
    opened.reachable = false;
  }
  std::string& opened_path = reopened.empty() ? unix_directory : reopened;
  DirectoryAt at{opened_path, details, opened.fd};
  if (by_name) {
    at.dos = &directory;
    at.names = &names;
  }
  if (admit) {
    // Decided on what was opened: the identity of the open descriptor.
    struct stat status;
    if (fstat(at.fd, &status) != 0) return WindowsError(errno);
    platform::FileIdentity identity;
    identity.volume = static_cast<std::uint64_t>(status.st_dev);
    identity.file = static_cast<std::uint64_t>(status.st_ino);
    if (!(*admit)(identity)) return platform::kErrorNotAdmitted;
  }
  // Opened by a name below a held directory, it is no root.
  bool at_root = !by_name && opened_path.find_first_not_of('/') ==
                                 std::string::npos;
  std::uint32_t result =
      SearchOpen(at, at_root, opened.reachable, pattern, names, list);
  if (keep && (result == 0 || result == kErrorFileNotFound)) {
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
  if (!pattern_fits) return false;
  // ASCII is its own bytes in every charset names are kept in: most
  // names need no conversion.
  unsigned wide_units = 0;
  for (char16_t unit : name) wide_units |= unit >= 0x80;
  if (wide_units == 0) {
    bytes.resize(name.size());
    for (std::size_t at = 0; at < name.size(); ++at)
      bytes[at] = static_cast<char>(name[at]);
  } else if (!DiskBytes(name, names, bytes)) {
    return false;
  }
  AppendFoldedCharacters(bytes.data(), bytes.size(), names.rules, folded);
  return MatchesFoldedMask(folded_mask.data(), folded_mask.size(),
                           folded.data(), folded.size());
}

}  // namespace posix
