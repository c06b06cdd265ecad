// Reading one directory of the walk: its subdirectories, and its files
// when one listing can give both. Safe on any thread: it only asks the
// platform and shows names, and writes nothing.
#ifndef DIRSWEEP_LISTING_DIRECTORY_READ_H_
#define DIRSWEEP_LISTING_DIRECTORY_READ_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "listing/held_files.h"
#include "platform/platform.h"

namespace listing {

// A subdirectory the walk will enter: its name as the system reaches it,
// and as it is shown and put into the walk's paths, as views into its
// directory's SubdirectoryNames.
struct Subdirectory {
  const char16_t* name = nullptr;
  std::uint32_t name_size = 0;
  // |name| with ShowableName's replacements
  const char16_t* path_name = nullptr;
  std::uint32_t path_size = 0;
  const char* shown_name = nullptr;
  std::uint32_t shown_size = 0;
  bool is_link = false;
};

// The names of a directory's subdirectories, one after another: storage
// that keeps its place as the content that owns it moves, so that a
// subdirectory costs no allocation of its own.
struct SubdirectoryNames {
  std::vector<char16_t> units;
  std::vector<char> shown;
};

// What the walk asks of one read.
struct ReadRequest {
  platform::WideText pattern;  // the search file, trimmed
  unsigned file_details = platform::kNamesAndKinds;
  // Whether the files may come from the listing of the subdirectories.
  bool files_with_subdirectories = false;
  // Whether each directory tells its own hidden and system bits, rather
  // than its parent's listing those of its subdirectories (see
  // platform::AttributesCostARequestEach).
  bool own_attributes = false;
  // Whether the pattern is "*" or "*.*", which every name matches.
  bool every_name = false;
};

// The deepest directory held open at or above a directory of the walk,
// and the length of its system path: the directory, and any below it, is
// reached from it by the names that follow in its own system path, never
// by the whole path. No hold where none is held.
struct HeldAbove {
  platform::DirectoryHold hold;
  std::size_t system_length = 0;
};

// One directory as read. It moves, and is never copied: its
// subdirectories point into its own storage.
struct DirectoryContent {
  // Made, moved and destroyed in one place, not inlined where contents
  // pass through.
  DirectoryContent();
  ~DirectoryContent();
  DirectoryContent(DirectoryContent&& other) noexcept;
  DirectoryContent& operator=(DirectoryContent&& other) noexcept;
  DirectoryContent(const DirectoryContent&) = delete;
  DirectoryContent& operator=(const DirectoryContent&) = delete;

  // The error that made the directory count as unsearchable (the notice's
  // code), or 0. When the first search fails, nothing else is read.
  std::uint32_t error = 0;
  // An error met after some entries were given: the listing is cut off.
  std::uint32_t broken_off = 0;
  std::vector<Subdirectory> subdirectories;  // in listing order
  SubdirectoryNames subdirectory_names;      // what they point into
  // The files, when they came with the subdirectories; names already in
  // ShowableName's form.
  bool files_read = false;
  HeldFiles files;
  std::size_t file_bytes = 0;  // what |files| takes in memory
  std::size_t entries = 0;     // every entry the listing gave
  // A hidden or system directory, known so only from its own listing:
  // the walk passes over it as if its parent had not listed it.
  bool passed_over = false;
  // A directory that its parent listed as no link and that is one now
  // (read with |refuse_link|): nothing was read, and the walk decides on
  // it as on any link.
  bool became_link = false;
  // A directory that a link led to, whose identity the link rules
  // refused (read with |admit|): nothing was read, and the walk passes it
  // over as a link it does not enter.
  bool not_admitted = false;
  // Where the directory was read with |admit|: the identity of the
  // directory opened, which its files are searched for in again.
  bool admitted = false;
  platform::FileIdentity identity;
  // Where it and its subdirectories are reached from: itself held where
  // it has subdirectories and was to be held; otherwise the directory
  // held above that it was reached from.
  HeldAbove held;
  // What |files| took of a SharedFileBytes beyond the read's own budget:
  // given back by whoever takes the content over.
  std::size_t shared_bytes = 0;
};

// Bytes that reads on several threads share for the files they hold
// beyond their own budgets: what they hold together stays bounded, and
// yet one of them may hold a large directory's files whole, rather than
// leave them to be read again. Any thread.
struct SharedFileBytes {
  std::atomic<std::size_t> left{0};
  // The most one read may hold in all, its own budget included.
  std::size_t most_a_read = 0;
};

// Gives back |bytes| that a read took from |shared|.
void GiveBack(SharedFileBytes& shared, std::size_t bytes);

// |name| as it may be shown: a control character (U+0001-U+001F), a
// backslash, and where the output is Unicode a C1 control or U+2028/U+2029
// (text::MaskUnicodeOnlyControls) inside a name becomes "?", so that no
// name can break a line or pose as a path.
platform::WideText ShowableName(const platform::WideText& name);
// The same done to |name| in place: no copy for each name listed.
void MakeShowable(platform::WideText& name);
// The same done to the |size| units at |units|.
void MakeShowable(char16_t* units, std::size_t size);

// Drops the files |content| holds: they are searched for again with
// SearchFiles when the walk comes back to the directory.
void DropHeldFiles(DirectoryContent& content);

// Reads the directory |system| (as SystemPath gives it) whose last name
// is |name| (empty for the base, which is never passed over), reached from
// |above| where a directory above it is held, and held itself when |hold|
// says so; with |refuse_link|, only while it is no link (see
// became_link); with |admit|, following a link in its place and only
// where |admit| accepts the identity of the directory opened (see
// not_admitted). Files are held only while |file_budget| bytes suffice;
// otherwise |files_read| stays false and they are searched for again with
// SearchFiles; with |shared|, bytes beyond |file_budget| are taken from
// it first (content.shared_bytes). A file whose status could not be read
// is held (or found again) with its status_error.
DirectoryContent ReadDirectory(const platform::WideText& system,
                               const platform::WideText& name,
                               const ReadRequest& request,
                               std::size_t file_budget,
                               const HeldAbove& above = HeldAbove(),
                               bool hold = false, bool refuse_link = false,
                               const platform::AdmitDirectory* admit = nullptr,
                               SharedFileBytes* shared = nullptr);

// Searches the directory |system| that |content| was read from for the
// files of |request| into |found| (emptied first), their names in
// ShowableName's form, from the directory held at or above it: there only
// while it is still the directory read (no link where it was none, the
// identity admitted where it was entered as a link), and otherwise
// nothing is found. Returns the notice's code for the directory: 0, the
// error of a search that could not start (as the first search would
// count it), or one that broke off.
std::uint32_t SearchFiles(const platform::WideText& system,
                          const platform::WideText& name,
                          const ReadRequest& request,
                          const DirectoryContent& content, HeldFiles& found);

// What |content| takes in memory, roughly: its files and subdirectories.
std::size_t ContentBytes(const DirectoryContent& content);

// Keeps the room of |content|'s subdirectories, names and files, emptied,
// for a read to come (TakeContentStorage), so that reading a directory
// allocates nothing that a directory before it allocated; gives it up
// where it is large or enough is kept. |content| is left without its
// subdirectories and files, its other fields as they were. Any thread.
void KeepContentStorage(DirectoryContent&& content);

// Gives |content|, whose subdirectories, names and files have no room,
// the room some KeepContentStorage kept, where there is some: they stay
// empty. Any thread.
void TakeContentStorage(DirectoryContent& content);


}  // namespace listing

#endif  // DIRSWEEP_LISTING_DIRECTORY_READ_H_
