#include "listing/directory_read.h"

#include <atomic>
#include <utility>

#include "listing/read_storage.h"
#include "listing/subdirectory_names.h"
#include "text/unicode_text.h"
#include "text/wide_text.h"

namespace listing {

namespace {

using platform::WideText;

// Directories with any of these bits are never entered.
constexpr std::uint32_t kNotEntered = platform::kAttributeHidden |
                                      platform::kAttributeSystem |
                                      platform::kAttributeVolumeLabel;
// Entries with any of these bits are no files.
constexpr std::uint32_t kNoFile =
    platform::kAttributeVolumeLabel | platform::kAttributeDirectory;

constexpr std::uint32_t kHiddenOrSystem =
    platform::kAttributeHidden | platform::kAttributeSystem;

// Whether the directory at |system|, which could not be listed, is one the
// walk would not have entered had its parent told its bits.
bool IsHiddenOrSystem(const WideText& system) {
  std::uint32_t attributes = platform::FileAttributes(system);
  return attributes != platform::kInvalidAttributes &&
         (attributes & kHiddenOrSystem);
}

using platform::EntryList;

// Whether the walk passes the entry over by its name: one that begins
// with a full stop ("." and ".." among them).
bool SkippedName(const EntryList& list, const EntryList::Entry& entry) {
  return entry.name_size == 0 || platform::FirstUnitOf(list, entry) == u'.';
}

// Whether the entry is the directory's own ".".
bool IsOwnEntry(const EntryList& list, const EntryList::Entry& entry) {
  return entry.name_size == 1 && platform::FirstUnitOf(list, entry) == u'.';
}

// Whether Windows cannot spell |name| in a path: a Unix directory may be
// called so, and Wine then lists it but cannot search it.
bool HasCharacterWindowsCannotSpell(const WideText& name) {
  for (char16_t unit : name) {
    if (unit < 0x20) return true;
    switch (unit) {
      case u'*': case u'?': case u'"': case u'<': case u'>': case u'|':
      case u'\\':
        return true;
      default:
        break;
    }
  }
  return false;
}

// Whether a search of |system| that could not start means more than
// "nothing matches": a directory gone since its parent was read is passed
// over in silence, as a pattern that matches nothing is.
bool IsSearchFailure(const WideText& system, const WideText& name,
                     std::uint32_t error) {
  if (error == platform::kErrorFileNotFound ||
      error == platform::kErrorNoMoreFiles)
    return false;
  // Wine says "path not found", or "invalid name" while a directory on the
  // way is being renamed. A name it cannot spell fails the same way, and
  // so does the attribute query that would tell whether it is gone.
  if (error == platform::kErrorPathNotFound ||
      error == platform::kErrorInvalidName) {
    if (HasCharacterWindowsCannotSpell(name)) return true;
    return platform::FileAttributes(system) != platform::kInvalidAttributes;
  }
  return true;
}

bool IsListedFile(const EntryList& list, const EntryList::Entry& entry) {
  return !(entry.attributes & kNoFile) && !SkippedName(list, entry);
}

// Makes the name of |entry| of |list| showable in place, as MakeShowable
// does: a plain name needs nothing.
void MakeEntryShowable(EntryList& list, const EntryList::Entry& entry) {
  if (!entry.plain_name)
    MakeShowable(&list.wide[entry.name_offset], entry.name_size);
}

// Whether |entry| of |list| is a file that |request| lists; |name| is
// room for its name where the pattern is matched.
bool MatchesRequest(const EntryList& list, const EntryList::Entry& entry,
                    const ReadRequest& request, WideText& name) {
  if (!IsListedFile(list, entry)) return false;
  if (request.every_name) return true;
  platform::AssignName(list, entry, name);
  return platform::PatternMatches(name, request.pattern);
}

// Bytes are taken from a SharedFileBytes in pieces of at least this many,
// so that a read asks it a few times, not once for each file.
constexpr std::size_t kSharedPiece = 64u << 10;

// Takes from |shared| (where there is one) enough for |budget| to hold
// |needed| bytes, within its most for a read, counting it into |taken|;
// whether it could.
bool TakeShared(SharedFileBytes* shared, std::size_t needed,
                std::size_t& budget, std::size_t& taken) {
  if (!shared || needed > shared->most_a_read) return false;
  std::size_t want = needed - budget;
  if (want < kSharedPiece) want = kSharedPiece;
  if (want > shared->most_a_read - budget)
    want = shared->most_a_read - budget;
  std::size_t left = shared->left.load(std::memory_order_relaxed);
  do {
    if (left < want) return false;
  } while (!shared->left.compare_exchange_weak(left, left - want,
                                               std::memory_order_relaxed));
  budget += want;
  taken += want;
  return true;
}

// Makes |start| where a listing of |system| starts from |above|: the
// directory held, and the names from it down to |system| (none where it
// is |system| itself), put into the room |start.name| has.
void StartFrom(const HeldAbove& above, const WideText& system,
               platform::ListingStart& start) {
  start.from = nullptr;
  start.name.clear();
  if (!above.hold || above.system_length > system.size()) return;
  start.from = above.hold.get();
  if (above.system_length < system.size())
    start.name.assign(system, above.system_length,
                      system.size() - above.system_length - 1);
}

bool SameIdentity(const platform::FileIdentity& left,
                  const platform::FileIdentity& right) {
  return left.volume == right.volume && left.file == right.file;
}

}  // namespace

DirectoryContent::DirectoryContent() = default;
DirectoryContent::~DirectoryContent() = default;
DirectoryContent::DirectoryContent(DirectoryContent&& other) noexcept =
    default;
DirectoryContent& DirectoryContent::operator=(
    DirectoryContent&& other) noexcept = default;

void GiveBack(SharedFileBytes& shared, std::size_t bytes) {
  shared.left.fetch_add(bytes, std::memory_order_relaxed);
}

void MakeShowable(char16_t* units, std::size_t size) {
  // Most names have nothing to mask: told in one pass that takes several
  // units a step (an unsigned, as a bool keeps GCC from it; U+0000 is in
  // no name).
  unsigned odd = 0;
  for (std::size_t at = 0; at < size; ++at)
    odd |= (units[at] < 0x20) | (units[at] == u'\\') | (units[at] >= 0x80);
  if (odd == 0) return;
  bool unicode = text::ShowsUnicode();
  for (std::size_t at = 0; at < size; ++at) {
    char16_t& unit = units[at];
    if ((unit >= 0x01 && unit <= 0x1F) || unit == u'\\' ||
        (unicode && text::IsUnicodeOnlyControl(unit)))
      unit = u'?';
  }
}

void MakeShowable(WideText& name) {
  if (!name.empty()) MakeShowable(&name[0], name.size());
}

WideText ShowableName(const WideText& name) {
  WideText showable = name;
  MakeShowable(showable);
  return showable;
}

std::size_t ContentBytes(const DirectoryContent& content) {
  std::size_t bytes = content.file_bytes;
  bytes += content.subdirectories.size() * sizeof(Subdirectory) +
           content.subdirectory_names.units.size() * sizeof(char16_t) +
           content.subdirectory_names.shown.size();
  return bytes;
}

void DropHeldFiles(DirectoryContent& content) {
  content.files_read = false;
  content.files = HeldFiles();
  content.file_bytes = 0;
}

namespace {

// Reads the directory as ReadDirectory says into |content|, made empty,
// counting what it takes of |shared| into |taken|.
void ReadWithin(const WideText& system, const WideText& name,
                const ReadRequest& request, std::size_t file_budget,
                const HeldAbove& above, bool hold, bool refuse_link,
                const platform::AdmitDirectory* admit, SharedFileBytes* shared,
                std::size_t& taken, DirectoryContent& content) {
  TakeContentStorage(content);
  bool keep_files = request.files_with_subdirectories;
  bool tells_own = request.own_attributes && !name.empty();
  unsigned details = request.own_attributes ? platform::kOwnAttributes
                                            : platform::kDirectoryAttributes;
  if (keep_files) details |= request.file_details;
  bool visited = false;
  TakenReadStorage storage;
  ReadStorage& read_storage = storage.Get();
  platform::ListingStart start;
  // The names from the directory held are put into room kept for reads.
  start.name.swap(read_storage.start_name);
  start.name.clear();
  if (!name.empty()) StartFrom(above, system, start);
  start.refuse_link = refuse_link && !name.empty();
  platform::DirectoryHold held;
  if (hold) start.hold = &held;
  // The identity decided on, kept for the search of the files.
  bool asked = false;
  platform::AdmitDirectory decide;
  if (admit) {
    decide = [&](const platform::FileIdentity& opened) {
      asked = true;
      content.identity = opened;
      return (*admit)(opened);
    };
    start.admit = &decide;
  }
  EntryList& list = read_storage.list;
  std::vector<std::uint32_t>& files = read_storage.files;
  files.clear();
  std::vector<std::uint32_t>& subdirectories = read_storage.subdirectories;
  subdirectories.clear();
  std::uint32_t error =
      platform::ListEntries(system, u"*", details, list, start);
  start.name.swap(read_storage.start_name);
  visited = !list.entries.empty();
  content.entries = list.entries.size();
  for (std::size_t i = 0; i < list.entries.size(); ++i) {
    const EntryList::Entry& entry = list.entries[i];
    if (tells_own && IsOwnEntry(list, entry) &&
        (entry.attributes & kHiddenOrSystem)) {
      content.passed_over = true;
      break;
    }
    if (entry.attributes & platform::kAttributeDirectory) {
      if (!(entry.attributes & kNotEntered) && !SkippedName(list, entry))
        subdirectories.push_back(static_cast<std::uint32_t>(i));
      continue;
    }
    if (!keep_files ||
        !MatchesRequest(list, entry, request, read_storage.name))
      continue;
    MakeEntryShowable(list, entry);
    files.push_back(static_cast<std::uint32_t>(i));
  }
  if (!subdirectories.empty() && !content.passed_over)
    HoldSubdirectories(list, subdirectories, read_storage.places, content);
  if (keep_files && !files.empty()) {
    // The files are held as places in the listing, which is held whole.
    HoldFiles(list, files, content.files);
    std::size_t cost = HeldBytes(content.files);
    if (cost > file_budget &&
        !TakeShared(shared, cost, file_budget, taken)) {
      // Too many to hold: they are searched for again when the walk
      // comes back to this directory.
      keep_files = false;
      DropHeldFiles(content);
    } else {
      content.file_bytes = cost;
    }
  }
  if (error == platform::kErrorBecameLink && !visited) {
    content = DirectoryContent();
    content.became_link = true;
    return;
  }
  bool refused = error == platform::kErrorNotAdmitted && !visited;
  bool listed = visited || error == 0 ||
                error == platform::kErrorFileNotFound ||
                error == platform::kErrorNoMoreFiles;
  if (admit && !asked && listed) {
    // A backend that lists by the path, and so cannot tell what it
    // opened, is decided on by the identity the path leads to.
    platform::FileIdentity identity;
    refused = !platform::DirectoryIdentity(system, identity) ||
              !decide(identity);
  }
  if (refused) {
    content = DirectoryContent();
    content.not_admitted = true;
    return;
  }
  content.admitted = admit != nullptr;
  if (content.passed_over || (error != 0 && !visited && tells_own &&
                              IsHiddenOrSystem(system))) {
    content = DirectoryContent();
    content.passed_over = true;
    return;
  }
  if (error != 0 && !visited) {
    if (IsSearchFailure(system, name, error)) {
      content.error = error;
      return;
    }
    error = 0;
  }
  if (error != 0) {
    // Cut off in the middle: the files are searched for on their own, as
    // they would be without the shared listing.
    content.broken_off = error;
    keep_files = false;
    DropHeldFiles(content);
  }
  content.files_read = keep_files;
  // Held for the subdirectories' listings only: a directory without any
  // gives its descriptor back at once, and is reached again, for its
  // files, from the one it was reached from.
  if (!content.subdirectories.empty() && held) {
    content.held.hold = std::move(held);
    content.held.system_length = system.size();
  } else if (start.from) {
    content.held = above;
  }
}

}  // namespace

DirectoryContent ReadDirectory(const WideText& system, const WideText& name,
                               const ReadRequest& request,
                               std::size_t file_budget,
                               const HeldAbove& above, bool hold,
                               bool refuse_link,
                               const platform::AdmitDirectory* admit,
                               SharedFileBytes* shared) {
  std::size_t taken = 0;
  DirectoryContent content;
  try {
    ReadWithin(system, name, request, file_budget, above, hold, refuse_link,
               admit, shared, taken, content);
  } catch (...) {
    if (taken > 0) GiveBack(*shared, taken);
    throw;
  }
  // What the files hold beyond the read's own budget stays taken; the
  // rest of the pieces goes back at once.
  std::size_t kept = 0;
  if (content.files_read && content.file_bytes > file_budget)
    kept = content.file_bytes - file_budget;
  if (kept > taken) kept = taken;
  if (taken > kept) GiveBack(*shared, taken - kept);
  content.shared_bytes = kept;
  return content;
}

std::uint32_t SearchFiles(const WideText& system, const WideText& name,
                          const ReadRequest& request,
                          const DirectoryContent& content, HeldFiles& found) {
  found = HeldFiles();
  platform::ListingStart start;
  StartFrom(content.held, system, start);
  // Opened by names again, it is searched only while it is the directory
  // read: no link where it was none, the same identity where a link led
  // to it.
  platform::AdmitDirectory same;
  if (!start.name.empty()) {
    if (content.admitted) {
      same = [&](const platform::FileIdentity& opened) {
        return SameIdentity(opened, content.identity);
      };
      start.admit = &same;
    } else {
      start.refuse_link = true;
    }
  }
  TakenReadStorage storage;
  EntryList& list = storage.Get().list;
  std::vector<std::uint32_t>& files = storage.Get().files;
  files.clear();
  std::uint32_t error = platform::ListEntries(
      system, request.pattern, request.file_details, list, start);
  bool visited = !list.entries.empty();
  for (std::size_t i = 0; i < list.entries.size(); ++i) {
    const EntryList::Entry& entry = list.entries[i];
    if (!IsListedFile(list, entry)) continue;
    MakeEntryShowable(list, entry);
    files.push_back(static_cast<std::uint32_t>(i));
  }
  if (!files.empty()) HoldFiles(list, files, found);
  if (error == 0) return 0;
  if (!visited) {
    // Another directory is there now: the files of the one read are not.
    if (error == platform::kErrorBecameLink ||
        error == platform::kErrorNotAdmitted)
      return 0;
    return IsSearchFailure(system, name, error) ? error : 0;
  }
  return error;
}

}  // namespace listing
